#include "framecore/framework/TimerManager.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framecore/base/WTime.h"
#include "framecore/framework/FrameLog.h"

namespace {
constexpr uint32_t kPassMs = 5;
constexpr uint32_t kMinAllocatorIntervalMs = 100;
constexpr uint32_t kPrintedBuckets = 18000;
}  // namespace

ZbTimerNotify ZbTimerNotify::From(const WBASE_NOTIFY& notify, uint64_t extra) {
    ZbTimerNotify z;
    z.nNotifyMode = notify.nNotifyMode;
    static_assert(sizeof(z.pCallback) == 8 && sizeof(notify.pCallback) == 8, "8-byte delivery target");
    std::memcpy(static_cast<void*>(&z.pCallback), &notify.pCallback, 8);
    z.nMsgID = notify.nMsgID;
    z.dwUserData = notify.dwUserData;
    z.qwExtraParam = extra;
    return z;
}

ZbTimerNotify ZbTimerNotify::ForObject(IWTimer* target) {
    ZbTimerNotify z;
    z.nNotifyMode = ZBTIMER_NOTIFY_OBJECT;
    z.pTimerObject = target;
    return z;
}

WBASE_NOTIFY ZbTimerNotify::ToNotify() const {
    WBASE_NOTIFY n;
    std::memset(static_cast<void*>(&n), 0, sizeof(n));
    n.nNotifyMode = nNotifyMode;
    std::memcpy(static_cast<void*>(&n.pCallback), &pCallback, 8);
    n.nMsgID = nMsgID;
    n.dwUserData = dwUserData;
    return n;
}

class TimerManager::CTimer : public IZbTimer {
public:
    CTimer(TimerManager* manager, int32_t slot)
        : m_manager(manager), m_alive(manager->m_alive), m_slot(slot),
          m_id(ZBTIMER_SINGLE_ID_BASE + static_cast<uint32_t>(slot)) {}
    ~CTimer() override {
        if (Alive()) m_manager->FreeSlot(m_slot, kOwnerTimerObject);
    }
    bool Start(uint32_t mode, uint32_t intervalMs, const ZbTimerNotify* notify) override {
        return Alive() && m_manager->StartSlot(m_slot, mode, intervalMs, notify);
    }
    bool Stop() override { return Alive() && m_manager->StopSlot(m_slot); }
    bool IsRunning() override { return Alive() && m_manager->IsSlotRunning(m_slot); }
    bool IsTimer(uint32_t timerId) override { return timerId == m_id; }

private:
    bool Alive() const { return m_alive->load(std::memory_order_acquire); }
    TimerManager* m_manager;
    std::shared_ptr<std::atomic<bool>> m_alive;
    int32_t m_slot;
    uint32_t m_id;
};

class TimerManager::CGroupTimer : public IZbGroupTimer {
public:
    CGroupTimer(TimerManager* manager, uint32_t row) : m_manager(manager), m_alive(manager->m_alive), m_row(row) {}
    ~CGroupTimer() override {
        if (Alive()) m_manager->ReleaseGroup(m_row);
    }
    bool Start(uint32_t index, uint32_t mode, uint32_t intervalMs, const ZbTimerNotify* notify) override {
        return Alive() && m_manager->StartGroupMember(m_row, index, mode, intervalMs, notify);
    }
    bool Stop(uint32_t index) override { return Alive() && m_manager->StopGroupMember(m_row, index); }
    bool IsRunning(uint32_t index) override { return Alive() && m_manager->IsGroupMemberRunning(m_row, index); }
    bool IsGroupTimer(uint32_t timerId) override { return (timerId >> 24) == m_row; }
    uint32_t GetTimerIndex(uint32_t timerId) override { return timerId & 0xFFFF; }

private:
    bool Alive() const { return m_alive->load(std::memory_order_acquire); }
    TimerManager* m_manager;
    std::shared_ptr<std::atomic<bool>> m_alive;
    uint32_t m_row;
};

TimerManager::TimerManager(IUnknown* outer, IComponentFactory* factory)
    : CFrameUnknown("TimerManager", outer, factory), m_alive(std::make_shared<std::atomic<bool>>(true)) {
    // The lock is there from the start, so no operation can run unlocked.
    SetLock(&m_wheelLock);
}

TimerManager::~TimerManager() {
    StopThread();
    m_alive->store(false, std::memory_order_release);
}

HRESULT TimerManager::NonDelegatingQueryInterface(REFIID iid, void** ppv) {
    if (ppv && iid == IID_IZbTimerManager) return GetComponentInterface(static_cast<IZbTimerManager*>(this), ppv);
    if (ppv && iid == IID_ITimerAllocator) return GetComponentInterface(static_cast<ITimerAllocator*>(this), ppv);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
}

bool TimerManager::StartTimerService() {
    SetCurrentPosition();
    SetTimeOutCallback(CTimerOutCallBack);
    SetLock(&m_wheelLock);
    return StartThread();
}

uint32_t TimerManager::ThreadProcEx() {
    // Real sleeps: the pass reads the (possibly driven) clock itself.
    while (!IsStopRequested()) {
        WBASELIB::Sleep(kPassMs);
        if (IsStopRequested()) break;
        Advance();
    }
    return 0;
}

std::shared_ptr<IZbTimer> TimerManager::CreateTimer() {
    int32_t slot = AllocSlot(kOwnerTimerObject);
    if (slot < 0) return nullptr;
    return std::make_shared<CTimer>(this, slot);
}

std::shared_ptr<IZbGroupTimer> TimerManager::CreateGroupTimer(uint32_t row, uint32_t count) {
    if (!ReserveGroup(row, count)) return nullptr;
    return std::make_shared<CGroupTimer>(this, row);
}

void TimerManager::ReleaseTimer(std::shared_ptr<IZbTimer>& timer) { timer.reset(); }

// Both dumps go to the framework log; the lines are taken under the lock and written after it.
void TimerManager::PrintFreeTimerCount() {
    int32_t freeCount;
    {
        Guard g(this);
        freeCount = m_freeCount;
    }
    FRAME_LOG(2, "\r\nFree Timer node num = %d--------------\r\n", freeCount);
}

void TimerManager::PrintTimerTable() {
    std::vector<std::string> rows;
    {
        Guard g(this);
        for (uint32_t i = 0; i < kPrintedBuckets; ++i) {
            uint32_t b = (m_position + i) & kBucketMask;
            for (int32_t s = m_bucketHead[b]; s >= 0; s = m_slots[s].bucketNext) {
                const Slot& slot = m_slots[s];
                char row[96];
                std::snprintf(row, sizeof(row), "  %7d  %6d  %7d  %7d  %7d\r\n", static_cast<int>(b),
                              static_cast<int>(slot.group), static_cast<int>(slot.groupIndex), static_cast<int>(s),
                              slot.intervalTicks * 10);
                rows.emplace_back(row);
            }
        }
    }
    FRAME_LOG(2, "\r\n  trackid  grpnum  grp-idx  timerid  len(ms)\r");
    for (const std::string& row : rows) FRAME_LOG(2, "%s", row.c_str());
}

uint32_t TimerManager::AddTimer(uint32_t intervalMs, const WBASE_NOTIFY* notify) {
    if (intervalMs == 0 || !notify) return 0;
    if (intervalMs <= kMinAllocatorIntervalMs) intervalMs = kMinAllocatorIntervalMs;
    ZbTimerNotify z = ZbTimerNotify::From(*notify);
    if (z.nNotifyMode == ZBTIMER_NOTIFY_CALLBACK) {
        z.qwExtraParam = reinterpret_cast<uint64_t>(notify->pCallback);
        z.pCallback = WrapperMsgCallback;
    }
    Guard g(this);
    int32_t slot = AllocSlot(kOwnerAllocator);
    if (slot < 0) return 0;
    if (!StartSlot(slot, 1, intervalMs, &z)) {
        FreeSlot(slot);
        return 0;
    }
    return ZBTIMER_SINGLE_ID_BASE + static_cast<uint32_t>(slot);
}

HRESULT TimerManager::RemoveTimer(uint32_t timerId) {
    // Only ids of single timers made by AddTimer: a group member's or a timer object's slot
    // stays with its owner.
    if (timerId == 0 || (timerId & 0xFF000000u) != ZBTIMER_SINGLE_ID_BASE) return E_UNEXPECTED;
    return FreeSlot(static_cast<int32_t>(timerId & 0xFFFFFF), kOwnerAllocator) ? S_OK : E_UNEXPECTED;
}

int TimerManager::WrapperMsgCallback(uint32_t, uint64_t timerId, int64_t function, uint32_t, uint64_t userData) {
    WBASE_NOTIFY_CALLBACK callback = reinterpret_cast<WBASE_NOTIFY_CALLBACK>(function);
    if (callback) callback(static_cast<uint32_t>(timerId), userData, 0, 0, 0);
    return 1;
}

void TimerManager::CTimerOutCallBack(uint8_t group, uint32_t index, const ZbTimerNotify& notify) {
    uint32_t timerId = static_cast<uint32_t>(group) * 0x1000000u + index;
    bool delivered = false;
    switch (notify.nNotifyMode) {
    case ZBTIMER_NOTIFY_OBJECT:
        delivered = notify.pTimerObject && notify.pTimerObject->OnTimer(timerId) == 0;
        break;
    case ZBTIMER_NOTIFY_CALLBACK:
    case ZBTIMER_NOTIFY_MSGQUEUE: {
        WBASE_NOTIFY n = notify.ToNotify();
        delivered = WBASELIB::DeliverNotify(&n, timerId, static_cast<int64_t>(notify.qwExtraParam));
        break;
    }
    default:
        break;
    }
    if (!delivered)
        FRAME_LOG(2, "Failed to notify timer out event, Notify.nNotifyMode: %d, groupnum = %d, id_idx = %d, result: %d.\n",
                  static_cast<int>(notify.nNotifyMode), static_cast<int>(group), static_cast<int>(index), 0);
}
