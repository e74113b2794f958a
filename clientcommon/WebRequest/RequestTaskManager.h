// The three request managers. Each owns a small, fixed pool of transfer loops: worker threads
// whose libcurl multi handle drives every transfer handed to them, keeps their connections
// (and easy handles) for reuse, and hands each task's events to the caller's target (a
// Respond record, an IRespondNotify object or a WBASE_NOTIFY record). Only the component's
// own sources include this header.
//
// Threads and locks: callers add tasks from any thread; a loop thread runs every attempt of
// its tasks and delivers all their events. Locks: CTransferLoop::m_lock guards the tasks
// handed over but not yet taken by the loop; CRequestTaskManager::m_lock guards the
// id -> target map. Neither is held while the other is taken, nor while an event is
// delivered. A target's event handler runs on a loop thread: it may start further requests
// and do its own work, but it must not call Uninstall (that waits for this very thread).
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "clientcommon/WebRequest/RequestTask.h"
#include "framecore/base/WLock.h"
#include "framecore/base/WThread.h"

namespace webrequest {

// Where a transfer loop reports a task's events and its end.
class ITransferSink {
public:
    // One event of a task that ended: kind EVENT_HEADER, EVENT_DATA or EVENT_COMPLETE.
    virtual void OnTaskEvent(CRequestTask* task, uint32_t kind, const char* data, uint32_t length) = 0;
    // The task has reported its completion: release it.
    virtual void OnTaskOver(CRequestTask* task) = 0;

protected:
    ~ITransferSink() = default;
};

class CTransferLoop : public WBASELIB::WThread {
public:
    // Transfers at once per loop; further tasks wait in order until one ends.
    static constexpr size_t kMaxRunning = 32;
    // Easy handles kept for reuse.
    static constexpr size_t kMaxIdleHandles = 32;

    CTransferLoop(CurlShare* share, ITransferSink* sink);
    ~CTransferLoop() override;

    // Hands a task to the loop; false when the loop does not run (the task stays the caller's).
    bool Hand(CRequestTask* task);
    // Tasks handed to this loop that have not ended yet.
    size_t Load() const { return m_load.load(); }
    void SetStop() override;
    uint32_t ThreadProcEx() override;
    // Stops the thread and ends every transfer still under way without reporting it; the
    // tasks themselves stay with the sink's owner, which releases them.
    void StopLoop();

private:
    void StartWaiting();
    void Ended(void* easy, int code);
    void Recycle(void* easy);

    CurlShare* m_share;
    ITransferSink* m_sink;
    void* m_multi = nullptr;
    std::atomic<size_t> m_load{0};
    std::mutex m_lock;
    std::deque<CRequestTask*> m_handed;  // under m_lock
    // Loop thread only (and StopLoop once the thread has ended):
    std::deque<CRequestTask*> m_waiting;
    std::map<void*, CRequestTask*> m_active;  // easy handle -> its task, one attempt under way
    std::vector<void*> m_idleHandles;
};

template <class Key, class Value>
class CRequestTaskManager : public ITransferSink {
public:
    explicit CRequestTaskManager(CurlShare* share) {
        for (size_t i = 0; i < LoopCount(); ++i) m_loops.push_back(std::make_unique<CTransferLoop>(share, this));
    }
    virtual ~CRequestTaskManager() { Shutdown(); }

    // Starts every transfer loop; false when one could not start.
    bool StartThread() {
        bool ok = true;
        for (auto& loop : m_loops) ok = loop->StartThread() && ok;
        return ok;
    }

    // Stops the loops, then releases every task they still hold (a transfer under way is
    // abandoned and reports nothing). Owners call it before destroying the manager.
    void Shutdown() {
        for (auto& loop : m_loops) loop->StopLoop();
        std::map<Key, std::pair<CRequestTask*, Value>> left;
        {
            WBASELIB::WAutoLock g(&m_lock);
            left.swap(m_tasks);
        }
        for (auto& [id, entry] : left) ReleaseTaskItem(entry);
    }

    // Creates and starts a task for the request on the least busy loop; its id, or 0 when the
    // manager is stopping or no task could be made (bad URL, method or header line).
    uint32_t AddTask(const Request& request, const TaskSettings& settings, const Value& target) {
        CTransferLoop* loop = nullptr;
        for (auto& l : m_loops)
            if (!loop || l->Load() < loop->Load()) loop = l.get();
        if (!loop || loop->IsStopRequested() || !loop->IsStarted()) return 0;
        CRequestTask* task = CRequestTask::CreateTask(request, settings);
        if (!task) return 0;
        const uint32_t id = task->GetId();
        {
            WBASELIB::WAutoLock g(&m_lock);
            m_tasks[(Key)id] = std::make_pair(task, target);
        }
        if (!loop->Hand(task)) {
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

    // Transfer loops per manager: a few, so that TLS work of requests made at once spreads
    // over cores, while requests made one after another stay on one loop and its connections.
    static size_t LoopCount() {
        const unsigned cores = std::thread::hardware_concurrency();
        return std::clamp<size_t>(cores / 2, 1, 4);
    }

protected:
    // Hands one event of the task to the caller's target.
    virtual void Deliver(Value& target, CRequestTask* task, uint32_t id, uint32_t kind, const char* data,
                         uint32_t length) = 0;
    // The task is gone; targets that wait for that learn it here.
    virtual void Released(Value&) {}

private:
    void ReleaseTaskItem(std::pair<CRequestTask*, Value>& entry) {
        delete entry.first;
        Released(entry.second);
    }

    void OnTaskEvent(CRequestTask* task, uint32_t kind, const char* data, uint32_t length) override {
        Value target;
        {
            WBASELIB::WAutoLock g(&m_lock);
            auto it = m_tasks.find((Key)task->GetId());
            if (it == m_tasks.end()) return;
            target = it->second.second;
        }
        Deliver(target, task, task->GetId(), kind, data, length);
    }

    void OnTaskOver(CRequestTask* task) override {
        std::pair<CRequestTask*, Value> entry;
        {
            WBASELIB::WAutoLock g(&m_lock);
            auto it = m_tasks.find((Key)task->GetId());
            if (it == m_tasks.end()) return;
            entry = it->second;
            m_tasks.erase(it);
        }
        ReleaseTaskItem(entry);
    }

    std::vector<std::unique_ptr<CTransferLoop>> m_loops;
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
public:
    using CRequestTaskManager::CRequestTaskManager;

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
    CAsynRequestExManager(CurlShare* share, IRespondNotify* defaultNotify)
        : CRequestTaskManager(share), m_defaultNotify(defaultNotify) {}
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
public:
    using CRequestTaskManager::CRequestTaskManager;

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
