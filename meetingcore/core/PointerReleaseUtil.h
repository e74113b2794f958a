// A worker thread that stops and releases component pointers away from the caller's thread.
// The data container hands it a screen-share viewer when a view stops: the caller gives up the
// pointer at once, and the release runs later on this thread, in the order of the requests.
//
// Lifecycle: not started -> started (first Check) -> stopping (Stop, the destructor) -> ended.
// Requests are taken only while started; a refused request leaves the pointer with the caller.
//
// Threads and locks: producers call ReleaseComoponentPointerLater and PushMessage from the main
// thread; Check, Stop and Release belong to the main thread too. The pool and the queue carry
// their own locks and are the only locks here; m_lifeLock orders starting and stopping against
// the producers (taken before the queue's lock, never held while a release function runs).
// Release functions run on the worker thread and must not touch main-thread state.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "framecore/base/WBaseMsg.h"
#include "framecore/base/WElementAllocator.h"
#include "framecore/base/WLock.h"
#include "framecore/base/WMsgQueue.h"
#include "framecore/base/WThread.h"

struct IUnknown;

class PointerReleaseUtil : public WBASELIB::WThread {
public:
    // Message ids and request types of the worker's queue.
    enum : uint32_t {
        MSG_RELEASE = 1,   // first parameter: the request type; second: the ReleaseInfo
        MSG_STOP = 2,      // second parameter: a running counter
    };
    enum : uint32_t {
        REQUEST_UNKNOWN_POINTER = 1,    // only the release function runs
        REQUEST_COMPONENT_POINTER = 2,  // the release function, or the pointer's Release
    };
    static constexpr uint32_t kMaxWaiting = 1000;
    static constexpr uint32_t kPoolBatch = 100;

    // One release request, owned by the message that carries it until the worker handled it.
    struct ReleaseInfo {
        void* pointer = nullptr;
        std::function<void(void*)> release;   // may be empty
    };

    // The process-wide instance, built on the first call (and again after Release).
    static PointerReleaseUtil* GetInstance();
    // Stops the process-wide instance's thread, after the requests already queued, and destroys
    // the instance. Called once at application exit.
    static void Release();

    PointerReleaseUtil();
    // Stops the thread (see Stop) and frees requests no worker took.
    ~PointerReleaseUtil() override;
    PointerReleaseUtil(const PointerReleaseUtil&) = delete;
    PointerReleaseUtil& operator=(const PointerReleaseUtil&) = delete;

    // 1 when the thread runs, else starts it and returns whether that worked. A stopped
    // instance does not start again.
    int Check();
    // Hands the component pointer to the worker, which runs release(p), or p->Release() when
    // release is empty. 0 (and the caller keeps the pointer) when the thread does not run or
    // is stopping, p is null, or 1000 requests are waiting.
    int ReleaseComoponentPointerLater(IUnknown* p, std::function<void(IUnknown*)> release = {});
    // Queues one message for the worker: 0 when the pool cannot grow, the queue is full, or
    // (for anything but the stop message) stopping began.
    int PushMessage(uint32_t msgID, uint64_t first, int64_t second);
    // Posts the stop message after every queued request and waits for the thread to end.
    void Stop();

    // Requests handled so far (for the tests and the log).
    uint32_t HandledCount() const { return m_handled.load(); }

protected:
    uint32_t ThreadProcEx() override;

private:
    void OnReleaseInstance(uint32_t type, int64_t data);

    static PointerReleaseUtil* m_instance;

    WBASELIB::WElementAllocator<WBASE_MSG> m_pool{kPoolBatch};
    // One place more than the requests that may wait, so that the stop message always fits.
    WBASELIB::WMsgQueue<WBASE_MSG> m_queue{kMaxWaiting + 1};
    WBASELIB::WLock m_lifeLock;
    std::atomic<uint32_t> m_waiting{0};
    std::atomic<uint32_t> m_handled{0};
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_stopping{false};
};
