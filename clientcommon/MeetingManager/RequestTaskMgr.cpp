#include "clientcommon/MeetingManager/RequestTaskMgr.h"

#include "clientcommon/MeetingManager/MeetingMgrRequestProcess.h"

namespace meetingmanager {

CRequestTaskMgr* CRequestTaskMgr::GetInstance() {
    static CRequestTaskMgr instance;
    return &instance;
}

void CRequestTaskMgr::PushTask(IRequestTask* task) {
    if (!task) return;
    WBASELIB::WAutoLock g(&m_lock);
    m_waitQueue.push_back(task);
    m_requestIds.emplace(task->taskId, 0);
    // Requests for a pass merge: while one is pending this costs nothing.
    CMeetingMgrRequestProcess::GetInstance()->StartTaskProcessNotify();
}

void CRequestTaskMgr::InsertTask(IRequestTask* task, int) {
    if (!task) return;
    WBASELIB::WAutoLock g(&m_lock);
    m_waitQueue.push_front(task);
    m_requestIds.emplace(task->taskId, 0);
    CMeetingMgrRequestProcess::GetInstance()->StartTaskProcessNotify();
}

std::vector<IRequestTask*> CRequestTaskMgr::WaitingTasks() {
    WBASELIB::WAutoLock g(&m_lock);
    return std::vector<IRequestTask*>(m_waitQueue.begin(), m_waitQueue.end());
}

IRequestTask* CRequestTaskMgr::GetTaskByRequestID(uint32_t requestId) {
    WBASELIB::WAutoLock g(&m_lock);
    auto it = m_runningTasks.find(requestId);
    return it == m_runningTasks.end() ? nullptr : it->second;
}

IRequestTask* CRequestTaskMgr::GetTask(uint32_t taskId) {
    WBASELIB::WAutoLock g(&m_lock);
    auto rid = m_requestIds.find(taskId);
    if (rid != m_requestIds.end() && rid->second) {
        auto it = m_runningTasks.find(rid->second);
        if (it != m_runningTasks.end()) return it->second;
    }
    auto d = m_delivering.find(taskId);
    if (d != m_delivering.end()) return d->second;
    for (IRequestTask* t : m_waitQueue)
        if (t->taskId == taskId) return t;
    return nullptr;
}

void CRequestTaskMgr::PopTask(uint32_t requestId, uint32_t taskId) {
    WBASELIB::WAutoLock g(&m_lock);
    for (auto it = m_waitQueue.begin(); it != m_waitQueue.end(); ++it) {
        if ((*it)->taskId != taskId) continue;
        m_requestIds[taskId] = requestId;
        m_runningTasks.emplace(requestId, *it);
        m_waitQueue.erase(it);
        return;
    }
}

uint32_t CRequestTaskMgr::SendTask(IRequestTask* task) {
    if (!task) return 0;
    WBASELIB::WAutoLock g(&m_lock);
    uint32_t requestId = task->DoRequest();
    if (requestId) PopTask(requestId, task->taskId);
    return requestId;
}

void CRequestTaskMgr::BackToQueue(IRequestTask* task) {
    if (!task) return;
    WBASELIB::WAutoLock g(&m_lock);
    FinishTask(task);
    if (task->GetTaskState() == IRequestTask::TASK_STATE_CANCELED) return;
    task->SetStateUnlessCanceled(IRequestTask::TASK_STATE_NORMAL);
    PushTask(task);
}

void CRequestTaskMgr::FinishTask(IRequestTask* task) {
    if (!task) return;
    WBASELIB::WAutoLock g(&m_lock);
    m_delivering.erase(task->taskId);
    auto rid = m_requestIds.find(task->taskId);
    if (rid != m_requestIds.end() && rid->second) {
        m_runningTasks.erase(rid->second);
        m_requestIds.erase(rid);
        return;
    }
    for (auto it = m_waitQueue.begin(); it != m_waitQueue.end(); ++it) {
        if (*it == task) {
            m_waitQueue.erase(it);
            break;
        }
    }
    if (rid != m_requestIds.end()) m_requestIds.erase(rid);
}

void CRequestTaskMgr::HoldForDelivery(IRequestTask* task) {
    if (!task) return;
    WBASELIB::WAutoLock g(&m_lock);
    m_delivering[task->taskId] = task;
}

void CRequestTaskMgr::DisableAllTask() {
    WBASELIB::WAutoLock g(&m_lock);
    auto disable = [](IRequestTask* t) {
        if (t->needToken || t->tokenGeneration != 0) t->Cancel();
    };
    for (IRequestTask* t : m_waitQueue) disable(t);
    for (auto& [rid, t] : m_runningTasks) disable(t);
    for (auto& [id, t] : m_delivering) disable(t);
}

std::vector<IRequestTask*> CRequestTaskMgr::TakeTokenWaitingTasks() {
    WBASELIB::WAutoLock g(&m_lock);
    std::vector<IRequestTask*> out;
    for (auto it = m_waitQueue.begin(); it != m_waitQueue.end();) {
        if ((*it)->needToken) {
            out.push_back(*it);
            m_requestIds.erase((*it)->taskId);
            it = m_waitQueue.erase(it);
        } else {
            ++it;
        }
    }
    return out;
}

std::vector<IRequestTask*> CRequestTaskMgr::TakeAllWaitingTasks() {
    WBASELIB::WAutoLock g(&m_lock);
    std::vector<IRequestTask*> out(m_waitQueue.begin(), m_waitQueue.end());
    for (IRequestTask* t : out) m_requestIds.erase(t->taskId);
    m_waitQueue.clear();
    return out;
}

bool CRequestTaskMgr::CancelTask(uint32_t taskId) {
    WBASELIB::WAutoLock g(&m_lock);
    IRequestTask* task = GetTask(taskId);
    if (!task) return false;
    task->Cancel();
    return true;
}

size_t CRequestTaskMgr::WaitingCount() {
    WBASELIB::WAutoLock g(&m_lock);
    return m_waitQueue.size();
}

}  // namespace meetingmanager
