#include "clientcommon/MeetingManager/MainThreadWndProcess.h"

#include "clientcommon/MeetingManager/MeetingMgrLog.h"
#include "clientcommon/MeetingManager/RequestTask.h"
#include "clientcommon/MeetingManager/RequestTaskMgr.h"
#include "platform/MainLoop.h"

namespace meetingmanager {

namespace {

// The message rides in a, the task id in b: a post without allocation.
void RunPosted(void* a, void* b) {
    CMainThreadWndProcess::GetInstance()->OnMessage((uint32_t)(uintptr_t)a, (uint64_t)(uintptr_t)b, 0);
}

void DropPosted(void* a, void* b) {
    CMainThreadWndProcess::GetInstance()->OnDropped((uint32_t)(uintptr_t)a, (uint64_t)(uintptr_t)b);
}

}  // namespace

bool CRunToUIThreadHelper::RunToUIThread(uint32_t message, uint64_t wParam, CMainThreadWndProcess* target) {
    if (!target) return false;
    static_assert(sizeof(void*) >= sizeof(uint64_t), "task ids travel in a pointer");
    if (zmplatform::MainLoop::PostCallToMain(&RunPosted, &DropPosted, (void*)(uintptr_t)message,
                                             (void*)(uintptr_t)wParam))
        return true;
    MM_LOG("no main loop: result of task %llu dropped\n", (unsigned long long)wParam);
    target->OnDropped(message, wParam);
    return false;
}

CMainThreadWndProcess* CMainThreadWndProcess::GetInstance() {
    static CMainThreadWndProcess instance;
    return &instance;
}

void CMainThreadWndProcess::RunToMainThread(IRequestTask* task) {
    if (task) CRunToUIThreadHelper::RunToUIThread(MSG_DELIVER_TASK, task->taskId, this);
}

bool CMainThreadWndProcess::OnMessage(uint32_t message, uint64_t wParam, int64_t) {
    if (message != MSG_DELIVER_TASK || wParam == 0) return false;
    CRequestTaskMgr* mgr = CRequestTaskMgr::GetInstance();
    IRequestTask* task = mgr->GetTask((uint32_t)wParam);
    if (!task) {
        MM_LOG("CMainThreadWndProcess::OnMessage Not Found Task .\n");
        return false;
    }
    bool delivered = false;
    if (task->GetTaskState() != IRequestTask::TASK_STATE_NORMAL) {
        MM_LOG("CMainThreadWndProcess::OnMessage Not Found Task .\n");
    } else {
        task->DoCallback();
        delivered = true;
    }
    mgr->FinishTask(task);
    DestroyRequestTask(task);
    return delivered;
}

void CMainThreadWndProcess::OnDropped(uint32_t message, uint64_t wParam) {
    if (message != MSG_DELIVER_TASK || wParam == 0) return;
    CRequestTaskMgr* mgr = CRequestTaskMgr::GetInstance();
    WBASELIB::WAutoLock g(mgr->GetLock());
    IRequestTask* task = mgr->GetTask((uint32_t)wParam);
    if (!task) return;
    mgr->FinishTask(task);
    DestroyRequestTask(task);
}

}  // namespace meetingmanager
