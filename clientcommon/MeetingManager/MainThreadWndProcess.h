// Delivery of request results on the application's main thread (message 101: deliver the
// result of the task whose id is wParam). Results travel to the main loop of platform/
// (zmplatform::MainLoop::Main()); a result that cannot get there (no main loop, or the loop
// ended before running it) is dropped and its task destroyed, never kept anywhere else.
#pragma once

#include <cstdint>

namespace meetingmanager {

class IRequestTask;
class CMainThreadWndProcess;

constexpr uint32_t MSG_DELIVER_TASK = 101;

// Carries (message, wParam, target) over to the main loop without waiting.
class CRunToUIThreadHelper {
public:
    // False when the main loop did not take it; the target has then been told to drop it.
    static bool RunToUIThread(uint32_t message, uint64_t wParam, CMainThreadWndProcess* target);
};

class CMainThreadWndProcess {
public:
    static CMainThreadWndProcess* GetInstance();
    bool IsWindow() const { return true; }
    void RunToMainThread(IRequestTask* task);
    // On the main thread: delivers the task's result unless it was cancelled, then forgets and
    // destroys the task. False for other messages, unknown tasks and cancelled ones.
    bool OnMessage(uint32_t message, uint64_t wParam, int64_t lParam);
    // A message 101 that will never run: forgets and destroys its task without delivering.
    void OnDropped(uint32_t message, uint64_t wParam);
};

}  // namespace meetingmanager
