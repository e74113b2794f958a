// TimerManager: the framework's shared timer service, a RosTimer wheel advanced every
// 5 ms by its own thread, handed out as IZbTimerManager and ITimerAllocator.
#pragma once

#include <atomic>
#include <memory>

#include "framecore/base/WLock.h"
#include "framecore/base/WThread.h"
#include "framecore/framework/ITimerManager.h"
#include "framecore/framework/RosTimer.h"

class TimerManager : public FRAMEWORKSDK::CFrameUnknown,
                     public IZbTimerManager,
                     public ITimerAllocator,
                     public RosTimer<ZbTimerNotify>,
                     public WBASELIB::WThread {
public:
    explicit TimerManager(IUnknown* outer = nullptr, IComponentFactory* factory = nullptr);
    ~TimerManager() override;
    FRAME_DECLARE_IUNKNOWN

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override;

    // Start-up: anchors the wheel at the current time, installs the expiry callback and
    // the lock, and starts the thread. Release: StopThread.
    bool StartTimerService();

    // IZbTimerManager
    std::shared_ptr<IZbTimer> CreateTimer() override;
    std::shared_ptr<IZbGroupTimer> CreateGroupTimer(uint32_t row, uint32_t count) override;
    void PrintFreeTimerCount() override;
    void PrintTimerTable() override;
    void ReleaseTimer(std::shared_ptr<IZbTimer>& timer) override;

    // ITimerAllocator
    uint32_t AddTimer(uint32_t intervalMs, const WBASE_NOTIFY* notify) override;
    HRESULT RemoveTimer(uint32_t timerId) override;

    // Delivers one expiry by the record's mode (4 object, 5 callback, 6 message queue);
    // an undelivered expiry is logged.
    static void CTimerOutCallBack(uint8_t group, uint32_t index, const ZbTimerNotify& notify);
    // Calls the AddTimer caller's mode-5 callback, carried in the extra parameter, with
    // (timer id, user data); returns 1.
    static int WrapperMsgCallback(uint32_t msgID, uint64_t timerId, int64_t function, uint32_t reserved,
                                  uint64_t userData);

    // The wheel's recursive lock.
    class MyLock : public RosLock {
    public:
        void Lock() override { m_lock.Lock(); }
        void UnLock() override { m_lock.UnLock(); }

    private:
        WBASELIB::WLock m_lock;
    };

protected:
    uint32_t ThreadProcEx() override;

private:
    class CTimer;
    class CGroupTimer;
    enum : uint8_t { kOwnerAllocator = 0, kOwnerTimerObject = 1 };

    MyLock m_wheelLock;
    // Cleared when the manager goes: timer objects released later leave the wheel alone.
    std::shared_ptr<std::atomic<bool>> m_alive;
};
