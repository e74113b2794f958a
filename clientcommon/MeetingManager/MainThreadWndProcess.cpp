#include "clientcommon/MeetingManager/MainThreadWndProcess.h"

#include <cstdio>
#include <deque>
#include <mutex>

#include "clientcommon/MeetingManager/RequestTask.h"
#include "clientcommon/MeetingManager/RequestTaskMgr.h"

namespace meetingmanager {

namespace {
std::mutex g_lock;
CRunToUIThreadHelper::Poster g_poster;
std::deque<std::function<void()>> g_pending;
}  // namespace

void CRunToUIThreadHelper::SetPoster(Poster poster) {
    std::lock_guard<std::mutex> g(g_lock);
    g_poster = std::move(poster);
}

void CRunToUIThreadHelper::RunToUIThread(uint32_t message, uint64_t wParam, CMainThreadWndProcess* target) {
    std::function<void()> call = [message, wParam, target] {
        if (target) target->OnMessage(message, wParam, 0);
    };
    Poster poster;
    {
        std::lock_guard<std::mutex> g(g_lock);
        if (!g_poster) {
            g_pending.push_back(std::move(call));
            return;
        }
        poster = g_poster;
    }
    poster(std::move(call));
}

size_t CRunToUIThreadHelper::RunPending() {
    size_t ran = 0;
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard<std::mutex> g(g_lock);
            if (g_pending.empty()) return ran;
            call = std::move(g_pending.front());
            g_pending.pop_front();
        }
        call();
        ++ran;
    }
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
        std::printf("CMainThreadWndProcess::OnMessage Not Found Task .\n");
        return false;
    }
    bool delivered = false;
    if (task->GetTaskState() != IRequestTask::TASK_STATE_NORMAL) {
        std::printf("CMainThreadWndProcess::OnMessage Not Found Task .\n");
    } else {
        task->DoCallback();
        delivered = true;
    }
    mgr->FinishTask(task);
    DestroyRequestTask(task);
    return delivered;
}

}  // namespace meetingmanager
