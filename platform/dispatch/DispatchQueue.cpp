#include <array>
#include <utility>

#include "platform/dispatch/DispatchCore.h"

namespace zmplatform {

namespace dispatch_detail {

namespace {

thread_local const Frame* t_chain = nullptr;

// How many blocks a drain runs before it queues itself again, so that serial queues share
// the pool's workers.
constexpr int kDrainBatch = 64;
// How long a drain that emptied its queue waits for the next block before it hands its worker
// back (SpinUntil), unless other work waits for a worker: a producer that posts block after
// block then finds the drain still there instead of scheduling (and waking) a new one.
constexpr uint32_t kDrainLingerPauses = 256;

// The main queue: posts go to whichever main loop is installed at the time.
class MainCore : public QueueCore {
public:
    MainCore() : QueueCore(QueueKind::Main, "zm.main", QoS::UserInteractive) {}
    bool Enqueue(DispatchBlock block, const Frame* chain) override {
        if (!block) return false;
        LoopRef loop = MainLoop::Main();
        if (!chain) return loop.Post(std::move(block));
        return loop.Post([this, chain, block = std::move(block)] {
            FrameScope scope(this, chain);
            block();
        });
    }
    bool Alive() const override { return MainLoop::Main().Alive(); }
};

class GlobalCore : public QueueCore {
public:
    GlobalCore(std::string label, QoS qos) : QueueCore(QueueKind::Global, std::move(label), qos) {}
    bool Enqueue(DispatchBlock block, const Frame* chain) override {
        if (!block) return false;
        PoolSubmit(std::move(block), this, qos);
        return true;
    }
    bool Alive() const override { return true; }
};

// Process-wide queues; never destroyed, so that workers and loops may use them at exit.
const std::shared_ptr<QueueCore>& MainQueueCore() {
    static auto* core = new std::shared_ptr<QueueCore>(std::make_shared<MainCore>());
    return *core;
}

const std::shared_ptr<QueueCore>& GlobalQueueCore(QoS qos) {
    static auto* cores = new std::array<std::shared_ptr<QueueCore>, 5>{
        std::make_shared<GlobalCore>("zm.global.background", QoS::Background),
        std::make_shared<GlobalCore>("zm.global.utility", QoS::Utility),
        std::make_shared<GlobalCore>("zm.global.default", QoS::Default),
        std::make_shared<GlobalCore>("zm.global.user-initiated", QoS::UserInitiated),
        std::make_shared<GlobalCore>("zm.global.user-interactive", QoS::UserInteractive),
    };
    size_t index = static_cast<size_t>(qos);
    return (*cores)[index < cores->size() ? index : static_cast<size_t>(QoS::Default)];
}

// A sync's meeting point: the waiting caller and the block that runs elsewhere.
struct SyncWait {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    bool ran = false;

    void Finish(bool didRun) {
        std::lock_guard<std::mutex> lock(mutex);
        if (done) return;
        done = true;
        ran = didRun;
        cv.notify_all();
    }
    bool Wait() {
        BlockingRegion blocking;
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [this] { return done; });
        return ran;
    }
};

// Releases the caller with false when the queued block is destroyed without having run.
struct SyncRelease {
    explicit SyncRelease(std::shared_ptr<SyncWait> w) : wait(std::move(w)) {}
    ~SyncRelease() { wait->Finish(false); }
    SyncRelease(const SyncRelease&) = delete;
    SyncRelease& operator=(const SyncRelease&) = delete;
    std::shared_ptr<SyncWait> wait;
};

}  // namespace

const Frame* CurrentChain() { return t_chain; }

bool ChainHolds(const Frame* chain, const QueueCore* queue) {
    for (; chain; chain = chain->parent)
        if (chain->queue == queue) return true;
    return false;
}

FrameScope::FrameScope(const QueueCore* queue, const Frame* parent) : m_frame{queue, parent}, m_saved(t_chain) {
    t_chain = &m_frame;
}

FrameScope::~FrameScope() { t_chain = m_saved; }

bool SerialCore::Enqueue(DispatchBlock block, const Frame* chain) {
    if (!block) return false;
    {
        std::lock_guard<BriefMutex> lock(m_mutex);
        if (!m_alive) return false;  // block is destroyed by the caller's frame, outside the lock
        m_items.push_back(Item{std::move(block), chain});
        m_count.store(m_items.size(), std::memory_order_relaxed);
        if (m_scheduled) return true;
        m_scheduled = true;
    }
    PoolSubmit([self = shared_from_this()] { self->Drain(); }, nullptr, qos);
    return true;
}

bool SerialCore::Alive() const {
    std::lock_guard<BriefMutex> lock(m_mutex);
    return m_alive;
}

void SerialCore::Drain() {
    for (int i = 0;; ++i) {
        // After a batch the worker goes back to the pool when others wait for one, and the
        // rest of this queue waits behind them; with nobody waiting the drain goes on.
        if (i == kDrainBatch) {
            if (PoolHasQueued()) break;
            i = 0;
        }
        if (m_count.load(std::memory_order_relaxed) == 0 && PoolBeginSpin()) {
            SpinUntil(kDrainLingerPauses,
                      [this] { return m_count.load(std::memory_order_relaxed) != 0 || PoolHasQueued(); });
            PoolEndSpin();
        }
        Item item;
        {
            std::lock_guard<BriefMutex> lock(m_mutex);
            if (m_items.empty()) {
                m_scheduled = false;
                return;
            }
            item = std::move(m_items.front());
            m_items.pop_front();
            m_count.store(m_items.size(), std::memory_order_relaxed);
        }
        FrameScope scope(this, item.chain);
        item.block();
    }
    PoolSubmit([self = shared_from_this()] { self->Drain(); }, nullptr, qos);
}

void SerialCore::Close() {
    std::deque<Item> dropped;
    {
        std::lock_guard<BriefMutex> lock(m_mutex);
        m_alive = false;
        dropped.swap(m_items);
        m_count.store(0, std::memory_order_relaxed);
    }
    // Destroyed here, outside the lock: a block's captures may post again, which is refused.
}

}  // namespace dispatch_detail

using namespace dispatch_detail;

DispatchQueue DispatchQueue::main() { return DispatchQueue(MainQueueCore()); }

DispatchQueue DispatchQueue::global(QoS qos) { return DispatchQueue(GlobalQueueCore(qos)); }

std::string DispatchQueue::currentLabel() {
    if (const Frame* chain = CurrentChain()) return chain->queue->label;
    if (MainLoop::Main().IsLoopThread()) return MainQueueCore()->label;
    return std::string();
}

bool DispatchQueue::async(DispatchBlock block) const {
    return m_core && m_core->Enqueue(std::move(block), nullptr);
}

bool DispatchQueue::sync(const DispatchBlock& block) const {
    if (!m_core || !block || !m_core->Alive()) return false;
    const Frame* chain = CurrentChain();
    if (m_core->kind == QueueKind::Global || isCurrent()) {
        FrameScope scope(m_core.get(), chain);
        block();
        return true;
    }
    // The main loop's thread holds the main queue whether or not it runs a block of it.
    Frame mainFrame{MainQueueCore().get(), chain};
    if (!ChainHolds(chain, mainFrame.queue) && MainLoop::Main().IsLoopThread()) chain = &mainFrame;
    auto wait = std::make_shared<SyncWait>();
    auto release = std::make_shared<SyncRelease>(wait);
    const DispatchBlock* run = &block;
    // The block runs under the caller's chain: the caller waits, so what it holds is held.
    bool queued = m_core->Enqueue(
        [release, run] {
            (*run)();
            release->wait->Finish(true);
        },
        chain);
    release.reset();
    if (!queued) return false;
    return wait->Wait();
}

TimerToken DispatchQueue::after(uint32_t delayMs, DispatchBlock block) const {
    if (!block) return TimerToken();
    return TimerToken(TimerRecord::Start(*this, delayMs, 0, [block = std::move(block)] {
        block();
        return false;
    }));
}

bool DispatchQueue::isCurrent() const {
    if (!m_core) return false;
    if (ChainHolds(CurrentChain(), m_core.get())) return true;
    return m_core->kind == QueueKind::Main && MainLoop::Main().IsLoopThread();
}

bool DispatchQueue::alive() const { return m_core && m_core->Alive(); }

const std::string& DispatchQueue::label() const {
    static const std::string* none = new std::string();
    return m_core ? m_core->label : *none;
}

SerialQueue::SerialQueue(std::string label, QoS qos) : m_core(std::make_shared<SerialCore>(std::move(label), qos)) {}

SerialQueue::~SerialQueue() { m_core->Close(); }

DispatchQueue SerialQueue::queue() const { return DispatchQueue(m_core); }

TimerToken SerialQueue::after(uint32_t delayMs, DispatchBlock block) const {
    return queue().after(delayMs, std::move(block));
}

}  // namespace zmplatform
