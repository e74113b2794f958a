// The queue of request tasks: tasks waiting to be sent, tasks out at the HTTP component (by
// request id) and tasks on their way to the main thread. Every operation runs under one
// recursive lock, m_lock. Lock order: m_lock before the token manager's lock, the request
// thread's queue lock, the main loop's post queue and the HTTP component's locks. No
// callback is called while it is held: a pass hands requests to the HTTP component and posts
// results to the main loop under it, and tasks nobody waits for any more are destroyed under
// it (with what their callbacks captured).
//
// A task that waits for a token simply stays in the queue while the token is not valid:
// passes skip it, and the next change of the token state asks for a new pass.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <vector>

#include "clientcommon/MeetingManager/RequestTask.h"
#include "framecore/base/WLock.h"

namespace meetingmanager {

class CRequestTaskMgr {
public:
    static CRequestTaskMgr* GetInstance();

    // Appends the task (InsertTask: puts it at the head) and asks the request thread for a pass.
    void PushTask(IRequestTask* task);
    void InsertTask(IRequestTask* task, int reserved = 0);
    // The waiting tasks in queue order. Only meaningful while the caller holds GetLock().
    std::vector<IRequestTask*> WaitingTasks();
    IRequestTask* GetTaskByRequestID(uint32_t requestId);
    // A task by id: out at the HTTP component, on its way to the main thread, or waiting.
    IRequestTask* GetTask(uint32_t taskId);
    // Moves a waiting task to the running tasks under its request id.
    void PopTask(uint32_t requestId, uint32_t taskId);
    // Sends the task through its sender and, when sent, moves it to the running tasks, both
    // under the lock so that a fast completion always finds it. The request id, or 0.
    uint32_t SendTask(IRequestTask* task);
    // FinishTask, then (unless cancelled) back to the end of the queue in state NORMAL.
    void BackToQueue(IRequestTask* task);
    // Forgets the task wherever it is kept; never destroys it.
    void FinishTask(IRequestTask* task);
    // Keeps a task that ends without a request id findable until the main thread delivers it.
    void HoldForDelivery(IRequestTask* task);
    // Cancels every task that needs a token and every login or refresh, wherever it is kept.
    void DisableAllTask();
    // Removes and returns the waiting tasks that need a token.
    std::vector<IRequestTask*> TakeTokenWaitingTasks();
    // Removes and returns every waiting task.
    std::vector<IRequestTask*> TakeAllWaitingTasks();
    size_t WaitingCount();
    // Cancels the task with this id, wherever it is kept; false when there is none.
    bool CancelTask(uint32_t taskId);
    // The queue's lock: a pass of the request thread holds it throughout, so that no other
    // thread can take or destroy a task the pass is looking at.
    WBASELIB::WLock* GetLock() { return &m_lock; }

private:
    WBASELIB::WLock m_lock;
    std::list<IRequestTask*> m_waitQueue;
    std::map<uint32_t, uint32_t> m_requestIds;          // task id -> request id (0 while waiting)
    std::map<uint32_t, IRequestTask*> m_runningTasks;   // request id -> task
    std::map<uint32_t, IRequestTask*> m_delivering;     // task id -> task ended without a request id
};

}  // namespace meetingmanager
