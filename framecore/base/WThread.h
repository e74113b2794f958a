// The worker thread of every native core: a POSIX thread object that owns a bounded queue of
// WBASE_MSG records (10000), held by value in a preallocated ring: a post or a take costs one
// lock of that queue, and a post wakes the thread only when it sleeps. Other threads post messages;
// the body (ThreadProcEx) waits on its queue with a time-out and so doubles as its own timer:
//
//     for (;;) {
//         WBASE_MSG m;
//         uint32_t r = WaitForThreadMsg(tickMs, &m);
//         if (r == 0) break;            // asked to stop (SetStop, message 199)
//         if (r == 1) Handle(m);        // a message
//         else PeriodicWork();          // 2: time-out
//     }
//
// A subclass whose body waits on anything but this queue or the stop flag overrides SetStop
// to wake it, and calls StopThread in its own destructor (the base destructor can only set
// the flag, post 199 and wait).
#pragma once

#include "framecore/base/WBaseMsg.h"
#include "framecore/base/WElementAllocator.h"
#include "framecore/base/WLock.h"
#include "framecore/base/WMsgQueue.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace WBASELIB {

constexpr uint32_t WTHREAD_WAIT_INFINITE = 0xFFFFFFFFu;
constexpr uint32_t WTHREAD_QUEUE_CAPACITY = 10000;
constexpr uint32_t WTHREAD_POOL_BATCH = 100;

// Results of WaitForThreadMsg and WaitForThreadExit.
constexpr uint32_t WTHREAD_WAIT_STOP = 0;
constexpr uint32_t WTHREAD_WAIT_MSG = 1;
constexpr uint32_t WTHREAD_WAIT_TIMEOUT = 2;

class WThread {
public:
    WThread();
    // Never leaves a running thread behind: a thread that still runs is asked to stop and
    // waited for (from the thread itself, as with auto-delete, it is detached instead).
    virtual ~WThread();
    WThread(const WThread&) = delete;
    WThread& operator=(const WThread&) = delete;

    // Creates the thread (arguments unused). While a thread exists: true, nothing changes.
    virtual bool StartThread(bool suspended = false, void* reserved = nullptr);
    // When set, the thread deletes the object after ThreadProcEx returns.
    virtual void SetAutoDelete(bool autoDelete);
    virtual int Suspend();                  // does nothing, 0
    virtual int Resume();                   // does nothing, 0
    virtual int SetPriority(int priority);  // does nothing, 0
    // Writes the last ThreadProcEx result (0 before any); always returns 1.
    virtual int GetExitCode(uint32_t* exitCode);
    // SetStop, wait for the thread to end, empty the queue; the object can be started again.
    // Called from the thread itself it only asks (a thread cannot wait for its own end).
    virtual void StopThread();
    // When a thread exists: sets the stop flag and posts message 199 to the own queue.
    virtual void SetStop();
    // The body; the base body returns 0 at once.
    virtual uint32_t ThreadProcEx();
    // The thread handle, 0 when none.
    virtual pthread_t GetThreadID();
    virtual bool IsStarted();

    // Queues a message on target. False when target is null, its pool yields nothing, or its
    // queue is full (10000 waiting) or stopped. The thread need not run.
    static bool PostThreadMessage(WThread* target, uint32_t msgID, uint64_t wParam, int64_t lParam);
    // Queues msgs[0..n) on target in order with one take of its queue's lock, as far as they
    // fit: a sleeping target is woken once for the run. The number queued.
    static uint32_t PostThreadMessages(WThread* target, const WBASE_MSG* msgs, uint32_t n);
    // The same, to this thread.
    bool PostThreadMessage(uint32_t msgID, uint64_t wParam, int64_t lParam) {
        return PostThreadMessage(this, msgID, wParam, lParam);
    }

    // 1: a message was taken (copied to out when given); 0: the stop flag is set (a message
    // taken then is dropped unseen); 2: time-out. 0xFFFFFFFF waits without limit, 0 tries once.
    uint32_t WaitForThreadMsg(uint32_t timeoutMs, WBASE_MSG* out);
    // Takes one message without waiting; true when one was taken. The stop flag is not read.
    bool PeekMessage(WBASE_MSG* out, void* reserved = nullptr, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0);
    // An interruptible sleep for bodies: 0 once the stop flag is set, 2 when the time passed.
    uint32_t WaitForThreadExit(uint32_t timeoutMs);
    // Drops every queued message back into the pool.
    void ClearMsgQueue();

    // A mode-5 record whose delivery posts (msgID, event, source) to this thread.
    void GetThreadMsgNotify(WBASE_NOTIFY& out, uint32_t msgID);
    static int ThreadMsgCallback(uint32_t msgID, uint64_t event, int64_t source, uint32_t reserved, uint64_t userData);

    // Whether the thread has been asked to stop.
    bool IsStopRequested() const { return m_bStop.load(std::memory_order_acquire); }

protected:
    std::atomic<bool> m_bAutoDelete{false};
    std::atomic<uint32_t> m_dwExitCode{0};
    std::atomic<bool> m_bStop{false};

private:
    static void* ThreadEntry(void* arg);
    void PostQuit();

    std::atomic<pthread_t> m_hThread{0};
    WLock m_startLock;  // serialises StartThread against the new thread's first steps
    WWaitQueue<WBASE_MSG> m_msgQueue;
};

}  // namespace WBASELIB
