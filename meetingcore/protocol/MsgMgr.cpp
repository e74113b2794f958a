#include "meetingcore/protocol/MsgMgr.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "meetingcore/protocol/ConfProtocolLog.h"

// A thread's free records (see the header). Plain data, so that it stays usable until the
// thread's storage goes away; the closer below gives it back when the thread ends.
struct MsgMgrRecordCache {
    static constexpr uint32_t kBatch = 32;
    enum : uint8_t { kUnused, kInUse, kClosed };

    MsgMgrRecord* items[2 * kBatch];
    uint32_t count;
    uint8_t state;

    // Every cached record back to the pool; the cache is closed for the rest of the thread.
    static void Close();
};

namespace {

thread_local MsgMgrRecordCache t_cache{};
// Outermost dispatches of this thread on the stack, plus the nested ones.
thread_local int t_dispatchDepth = 0;
// The hub exists: a thread ending after it was destroyed keeps its records.
std::atomic<bool> g_hubAlive{false};

struct CacheCloser {
    bool armed = false;
    ~CacheCloser() { MsgMgrRecordCache::Close(); }
};
thread_local CacheCloser t_closer;

// True when this thread's cache may be used, arming its closing at the first use.
inline bool CacheOpen(MsgMgrRecordCache& cache) {
    if (cache.state == MsgMgrRecordCache::kInUse) return true;
    if (cache.state == MsgMgrRecordCache::kClosed) return false;
    t_closer.armed = true;  // constructs the closer, which runs when the thread ends
    cache.state = MsgMgrRecordCache::kInUse;
    return true;
}

}  // namespace

void MsgMgrRecordCache::Close() {
    MsgMgrRecordCache& cache = t_cache;
    cache.state = kClosed;
    if (cache.count > 0 && g_hubAlive.load()) MsgMgr::getInstance()->m_pool.Free(cache.items, cache.count);
    cache.count = 0;
}

MsgMgr* MsgMgr::getInstance() {
    static MsgMgr instance;
    return &instance;
}

MsgMgr::MsgMgr() : m_pBridge(new MsgToUIThread(this, BridgeDrop<&MsgMgr::DropRecord>{})) { g_hubAlive.store(true); }

MsgMgr::~MsgMgr() {
    g_hubAlive.store(false);
    // The bridge goes first: posts still queued on the main loop then find no handler.
    delete m_pBridge;
    m_pBridge = nullptr;
}

MsgMgrRecord* MsgMgr::TakeRecord() {
    MsgMgrRecordCache& cache = t_cache;
    if (cache.count > 0) return cache.items[--cache.count];
    if (CacheOpen(cache) && RefillCache(cache)) return cache.items[--cache.count];
    return m_pool.Alloc();
}

void MsgMgr::GiveBackRecord(MsgMgrRecord* record) {
    MsgMgrRecordCache& cache = t_cache;
    if (!CacheOpen(cache)) {
        m_pool.Free(record);
        return;
    }
    if (cache.count == 2 * MsgMgrRecordCache::kBatch) SpillCache(cache);
    cache.items[cache.count++] = record;
}

bool MsgMgr::RefillCache(MsgMgrRecordCache& cache) {
    std::lock_guard<std::mutex> guard(m_freeLock);
    const size_t n = std::min<size_t>(MsgMgrRecordCache::kBatch, m_free.size());
    if (n == 0) return false;
    std::copy(m_free.end() - n, m_free.end(), cache.items);
    m_free.resize(m_free.size() - n);
    cache.count = static_cast<uint32_t>(n);
    return true;
}

void MsgMgr::SpillCache(MsgMgrRecordCache& cache) {
    constexpr uint32_t kBatch = MsgMgrRecordCache::kBatch;
    MsgMgrRecord** upper = cache.items + kBatch;
    cache.count = kBatch;
    {
        std::lock_guard<std::mutex> guard(m_freeLock);
        try {
            m_free.insert(m_free.end(), upper, upper + kBatch);
            return;
        } catch (...) {
        }
    }
    // No memory to keep them in the shared list: straight back to the pool.
    m_pool.Free(upper, kBatch);
}

bool MsgMgr::sendMsg(uint32_t nMsgID, uint64_t wParam, int64_t lParam, int64_t lParam2) {
    if (nMsgID == 0) {
        ConfProtocolLog("MsgMgr::sendMsg: message id 0 refused.\n");
        return false;
    }
    MsgMgrRecord* record = TakeRecord();
    if (!record) {
        ConfProtocolLog("MsgMgr::sendMsg: no record for message %u.\n", nMsgID);
        return false;
    }
    record->nMsgID = nMsgID;
    record->wParam = wParam;
    record->lParam = lParam;
    record->lParam2 = lParam2;
    if (!m_pBridge || !m_pBridge->SendMsgToMainThread(record)) {
        // Nobody runs the main thread: the record goes straight back to the pool.
        ConfProtocolLog("MsgMgr::sendMsg: message %u not posted, no main loop.\n", nMsgID);
        record->nMsgID = 0;
        GiveBackRecord(record);
        return false;
    }
    return true;
}

void MsgMgr::DropRecord(void* record) {
    if (!record || !g_hubAlive.load()) return;
    MsgMgrRecord* msg = static_cast<MsgMgrRecord*>(record);
    if (msg->nMsgID == MSGMGR_RUN_TASK) delete reinterpret_cast<MsgMgrTask*>(static_cast<uintptr_t>(msg->wParam));
    msg->nMsgID = 0;
    getInstance()->GiveBackRecord(msg);
}

void MsgMgr::addMsgHandler(MsgHandler* handler) {
    if (!handler) return;
    std::lock_guard<std::mutex> guard(m_lock);
    m_handlers.push_back(handler);
    m_generation.fetch_add(1);
}

void MsgMgr::removeMsgHandler(MsgHandler* handler) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto end = std::remove(m_handlers.begin(), m_handlers.end(), handler);
        if (end == m_handlers.end()) return;
        m_handlers.erase(end, m_handlers.end());
        // Ordered before the look at m_dispatching below: a dispatch either sees the change
        // before it calls the handler, or is seen running and waited for.
        m_generation.fetch_add(1);
    }
    // On the dispatching thread the handler is at most on this very stack.
    if (t_dispatchDepth == 0) WaitForDispatch();
}

void MsgMgr::WaitForDispatch() {
    const uint64_t done = m_dispatched.load();
    // Removal while records flow is rare; a long handler is waited for without spinning hot.
    for (unsigned spins = 0; m_dispatching.load() != 0 && m_dispatched.load() == done; ++spins) {
        if (spins < 100)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

void MsgMgr::cloneMsgHandlerList(const HandlerList& source, HandlerList& destination) {
    destination.insert(destination.end(), source.begin(), source.end());
}

size_t MsgMgr::GetHandlerCount() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_handlers.size();
}

bool MsgMgr::IsRegistered(MsgHandler* handler) {
    std::lock_guard<std::mutex> guard(m_lock);
    return std::find(m_handlers.begin(), m_handlers.end(), handler) != m_handlers.end();
}

namespace {

// One dispatch on this thread's stack; the outermost one holds the hub's dispatch mark.
class DispatchScope {
public:
    DispatchScope(std::atomic<uint32_t>& dispatching, std::atomic<uint64_t>& dispatched)
        : m_dispatching(dispatching), m_dispatched(dispatched), m_outermost(t_dispatchDepth == 0) {
        if (m_outermost) {
            uint32_t idle = 0;
            while (!m_dispatching.compare_exchange_weak(idle, 1)) {
                idle = 0;
                std::this_thread::yield();  // another thread dispatches (not the main loop's way)
            }
        }
        ++t_dispatchDepth;
    }
    ~DispatchScope() {
        --t_dispatchDepth;
        if (m_outermost) {
            m_dispatched.store(m_dispatched.load(std::memory_order_relaxed) + 1, std::memory_order_release);
            m_dispatching.store(0, std::memory_order_release);
        }
    }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;
    bool Outermost() const { return m_outermost; }

private:
    std::atomic<uint32_t>& m_dispatching;
    std::atomic<uint64_t>& m_dispatched;
    const bool m_outermost;
};

}  // namespace

int MsgMgr::handleMsg(void* record) {
    if (!record) return 0;
    MsgMgrRecord* msg = static_cast<MsgMgrRecord*>(record);
    int handled = 0;
    if (msg->nMsgID == MSGMGR_RUN_TASK) {
        // Tasks are for the hub alone; no handler sees a 1126 record.
        MsgMgrTask* task = reinterpret_cast<MsgMgrTask*>(static_cast<uintptr_t>(msg->wParam));
        if (task) {
            task->Run(msg);
            delete task;
            handled = 1;
        } else {
            ConfProtocolLog("MsgMgr::handleMsg: task message without a task.\n");
        }
    } else if (msg->nMsgID != 0) {
        DispatchScope scope(m_dispatching, m_dispatched);
        // The outermost dispatch keeps one copy of the list and makes it anew only after the
        // list changed; a dispatch nested in a handler gets its own, as the outer one is still
        // walking the kept copy.
        HandlerList nested;
        HandlerList& handlers = scope.Outermost() ? m_snapshot : nested;
        uint64_t generation = m_generation.load();
        if (!scope.Outermost() || m_snapshotGeneration != generation) {
            std::lock_guard<std::mutex> guard(m_lock);
            handlers.clear();
            cloneMsgHandlerList(m_handlers, handlers);
            generation = m_generation.load(std::memory_order_relaxed);
            if (scope.Outermost()) m_snapshotGeneration = generation;
        }
        for (size_t i = 0; i < handlers.size(); ++i) {
            MsgHandler* handler = handlers[i];
            // A handler unregistered during this record (by an earlier handler or another
            // thread) is skipped.
            if (m_generation.load() != generation && !IsRegistered(handler)) continue;
            if (handler->handleMsg(msg) != 0) handled = 1;
        }
        if (!handled) ConfProtocolLog("MsgMgr::handleMsg: message %u taken by no handler.\n", msg->nMsgID);
    }
    msg->nMsgID = 0;
    GiveBackRecord(msg);
    return handled;
}
