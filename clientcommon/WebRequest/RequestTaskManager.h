// The three request managers. Each is a worker thread that keeps the tasks it started, routes
// their events to the caller's target (a Respond record, an IRespondNotify object or a
// WBASE_NOTIFY record) and releases a task once the task reports that it has ended. Only the
// component's own sources include this header.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "clientcommon/WebRequest/RequestTask.h"
#include "framecore/base/WLock.h"
#include "framecore/base/WThread.h"

namespace webrequest {

template <class Key, class Value>
class CRequestTaskManager : public WBASELIB::WThread {
public:
    CRequestTaskManager() {
        m_notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        m_notify.pCallback = &CRequestTaskManager::TaskCallBack;
        m_notify.nMsgID = MSG_TASK_EVENT;
        m_notify.dwUserData = (uint64_t)(uintptr_t)this;
    }

    ~CRequestTaskManager() override { Shutdown(); }

    // Stops the manager thread, then stops and releases every task it still holds (a task in
    // the middle of an attempt abandons it). Owners call it before destroying the manager.
    void Shutdown() {
        StopThread();
        std::map<Key, std::pair<CRequestTask*, Value>> left;
        {
            WBASELIB::WAutoLock g(&m_lock);
            left.swap(m_tasks);
        }
        for (auto& [id, entry] : left) ReleaseTaskItem(entry);
    }

    uint32_t ThreadProcEx() override {
        for (;;) {
            WBASE_MSG msg;
            uint32_t r = WaitForThreadMsg(50, &msg);
            if (r == WBASELIB::WTHREAD_WAIT_STOP) break;
            if (r != WBASELIB::WTHREAD_WAIT_MSG || msg.nMsgID != MSG_TASK_OVER) continue;
            std::pair<CRequestTask*, Value> entry;
            {
                WBASELIB::WAutoLock g(&m_lock);
                auto it = m_tasks.find((Key)msg.wParam);
                if (it == m_tasks.end()) continue;
                entry = it->second;
                m_tasks.erase(it);
            }
            OnTaskOver(entry);
        }
        return 0;
    }

    // Creates and starts a task for the request; its id, or 0 when the manager is stopping or
    // no task could be made (bad URL or method).
    uint32_t AddTask(const Request& request, const TaskSettings& settings, const Value& target) {
        if (IsStopRequested() || !IsStarted()) return 0;
        CRequestTask* task = CRequestTask::CreateTask(request, settings);
        if (!task) return 0;
        const uint32_t id = task->GetId();
        {
            WBASELIB::WAutoLock g(&m_lock);
            m_tasks[(Key)id] = std::make_pair(task, target);
        }
        task->SetManager(m_notify, this);
        if (!task->StartThread()) {
            WBASELIB::WAutoLock g(&m_lock);
            m_tasks.erase((Key)id);
            delete task;
            return 0;
        }
        return id;
    }

    size_t TaskCount() {
        WBASELIB::WAutoLock g(&m_lock);
        return m_tasks.size();
    }

protected:
    // Hands one event of the task to the caller's target.
    virtual void Deliver(Value& target, CRequestTask* task, uint32_t id, uint32_t kind, const char* data,
                         uint32_t length) = 0;

    virtual void ReleaseTaskItem(std::pair<CRequestTask*, Value>& entry) {
        entry.first->StopThread();
        delete entry.first;
        Released(entry.second);
    }
    virtual void OnTaskOver(std::pair<CRequestTask*, Value>& entry) { ReleaseTaskItem(entry); }
    // The task is gone; targets that wait for that learn it here.
    virtual void Released(Value&) {}

private:
    static int TaskCallBack(uint32_t msgId, uint64_t event, int64_t source, uint32_t length, uint64_t user) {
        if (!user) return 0;
        reinterpret_cast<CRequestTaskManager*>((uintptr_t)user)
            ->CallBackHandle(msgId, event, (const char*)(intptr_t)source, length);
        return 1;
    }

    int CallBackHandle(uint32_t msgId, uint64_t event, const char* data, uint32_t length) {
        if (msgId != MSG_TASK_EVENT) return 0;
        const uint32_t id = (uint32_t)(event >> 16);
        const uint32_t kind = (uint32_t)(event & 0xFFFF);
        std::pair<CRequestTask*, Value> entry;
        {
            WBASELIB::WAutoLock g(&m_lock);
            auto it = m_tasks.find((Key)id);
            if (it == m_tasks.end()) return -1;
            entry = it->second;
        }
        // The task is alive while it reports: it is released only after its task-over message.
        Deliver(entry.second, entry.first, id, kind, data, length);
        return 0;
    }

    WBASE_NOTIFY m_notify{};
    WBASELIB::WLock m_lock;
    std::map<Key, std::pair<CRequestTask*, Value>> m_tasks;
};

// Target of a blocking request: the calling thread waits on it.
struct SynWaiter {
    std::mutex lock;
    std::condition_variable cond;
    bool completed = false;
    bool released = false;
    uint32_t code = RESPOND_NO_REPLY;
    uint32_t status = 0;
    std::string body;
};

class CSynRequestManager : public CRequestTaskManager<uint32_t, std::shared_ptr<SynWaiter>> {
protected:
    void Deliver(std::shared_ptr<SynWaiter>& w, CRequestTask* task, uint32_t, uint32_t kind, const char* data,
                 uint32_t length) override {
        if (kind != EVENT_COMPLETE) return;
        uint32_t code = 0;
        task->GetRespondData(&code, nullptr, nullptr);
        std::lock_guard<std::mutex> g(w->lock);
        w->code = code;
        w->status = task->GetHttpStatus();
        w->body.assign(data ? data : "", data ? length : 0);
        w->completed = true;
        w->cond.notify_all();
    }
    void Released(std::shared_ptr<SynWaiter>& w) override {
        std::lock_guard<std::mutex> g(w->lock);
        w->released = true;
        w->cond.notify_all();
    }
};

class CAsynRequestExManager : public CRequestTaskManager<uint32_t, IRespondNotify*> {
public:
    explicit CAsynRequestExManager(IRespondNotify* defaultNotify) : m_defaultNotify(defaultNotify) {}
    IRespondNotify* GetDefaultNotify() const { return m_defaultNotify; }

protected:
    void Deliver(IRespondNotify*& notify, CRequestTask* task, uint32_t id, uint32_t kind, const char* data,
                 uint32_t length) override {
        switch (kind) {
        case EVENT_HEADER: notify->OnHeaderRespond(id, (char*)data, length); break;
        case EVENT_DATA: notify->OnDataRespond(id, (char*)data, length); break;
        case EVENT_COMPLETE: {
            uint32_t code = 0;
            task->GetRespondData(&code, nullptr, nullptr);
            notify->OnCompleteRespond(id, code, (char*)data, length);
            break;
        }
        default: break;
        }
    }

private:
    IRespondNotify* m_defaultNotify;
};

// WBASE_NOTIFY targets receive (message id, event, data, length, user value) with the event's
// low 16 bits the kind (1 header, 2 body, 3 completion), bits 16 to 31 the completion code
// and bits 32 to 63 the request id.
class CAsynRequestManager : public CRequestTaskManager<uint32_t, WBASE_NOTIFY> {
protected:
    void Deliver(WBASE_NOTIFY& notify, CRequestTask* task, uint32_t id, uint32_t kind, const char* data,
                 uint32_t length) override {
        if (notify.nNotifyMode != WBASE_NOTIFYMODE_CALLBACK || !notify.pCallback) return;
        uint64_t event = ((uint64_t)id << 32) | kind;
        if (kind == EVENT_COMPLETE) {
            uint32_t code = 0;
            task->GetRespondData(&code, nullptr, nullptr);
            event |= (uint64_t)(code & 0xFFFF) << 16;
        }
        notify.pCallback(notify.nMsgID, event, (int64_t)(intptr_t)data, length, notify.dwUserData);
    }
};

}  // namespace webrequest
