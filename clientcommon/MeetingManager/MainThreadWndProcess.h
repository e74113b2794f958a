// Delivery of request results on the application's main thread (message 101: deliver the
// result of the task whose id is wParam).
#pragma once

#include <cstdint>
#include <functional>

namespace meetingmanager {

class IRequestTask;
class CMainThreadWndProcess;

constexpr uint32_t MSG_DELIVER_TASK = 101;

// Carries (message, wParam, target) over to the main thread without waiting. How a call reaches
// the main thread is set by the application (its run loop); without a poster the calls are
// queued and run by RunPending on the thread that acts as the main thread.
class CRunToUIThreadHelper {
public:
    using Poster = std::function<void(std::function<void()>)>;
    static void SetPoster(Poster poster);
    static void RunToUIThread(uint32_t message, uint64_t wParam, CMainThreadWndProcess* target);
    // Runs the queued calls; returns how many ran.
    static size_t RunPending();
};

class CMainThreadWndProcess {
public:
    static CMainThreadWndProcess* GetInstance();
    bool IsWindow() const { return true; }
    void RunToMainThread(IRequestTask* task);
    // On the main thread: delivers the task's result unless it was cancelled, then forgets and
    // destroys the task. False for other messages, unknown tasks and cancelled ones.
    bool OnMessage(uint32_t message, uint64_t wParam, int64_t lParam);
};

}  // namespace meetingmanager
