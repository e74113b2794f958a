#include "clientcommon/WebRequest/RequestTaskManager.h"

#include <curl/curl.h>

#include "clientcommon/WebRequest/WebRequestLog.h"

namespace webrequest {

namespace {
// Longest sleep of an idle loop; every hand-over and every stop wakes it at once.
constexpr int kIdleWaitMs = 60000;
}  // namespace

CTransferLoop::CTransferLoop(CurlShare* share, ITransferSink* sink) : m_share(share), m_sink(sink) {
    CurlGlobalInit();
    CURLM* multi = curl_multi_init();
    if (multi) {
        curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, (long)kMaxRunning);
        m_multi = multi;
    }
}

CTransferLoop::~CTransferLoop() {
    StopLoop();
    for (void* easy : m_idleHandles) curl_easy_cleanup((CURL*)easy);
    m_idleHandles.clear();
    if (m_multi) curl_multi_cleanup((CURLM*)m_multi);
}

bool CTransferLoop::Hand(CRequestTask* task) {
    if (!m_multi || !task) return false;
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (IsStopRequested() || !IsStarted()) return false;
        m_handed.push_back(task);
        ++m_load;
    }
    curl_multi_wakeup((CURLM*)m_multi);
    return true;
}

void CTransferLoop::SetStop() {
    {
        // Under the lock: a task handed over from now on is refused, not left behind.
        std::lock_guard<std::mutex> g(m_lock);
        WThread::SetStop();
    }
    if (m_multi) curl_multi_wakeup((CURLM*)m_multi);
}

void CTransferLoop::StopLoop() {
    StopThread();
    std::deque<CRequestTask*> handed;
    {
        std::lock_guard<std::mutex> g(m_lock);
        handed.swap(m_handed);
    }
    // The thread has ended: what it ran is ours now. Abandon the transfers under way.
    for (auto& [easy, task] : m_active) {
        curl_multi_remove_handle((CURLM*)m_multi, (CURL*)easy);
        task->Finish();
        curl_easy_cleanup((CURL*)easy);
    }
    m_active.clear();
    m_waiting.clear();
    m_load = 0;
}

void CTransferLoop::StartWaiting() {
    {
        std::lock_guard<std::mutex> g(m_lock);
        while (!m_handed.empty()) {
            m_waiting.push_back(m_handed.front());
            m_handed.pop_front();
        }
    }
    while (!m_waiting.empty() && m_active.size() < kMaxRunning) {
        CRequestTask* task = m_waiting.front();
        m_waiting.pop_front();
        CURL* easy = nullptr;
        if (!m_idleHandles.empty()) {
            easy = (CURL*)m_idleHandles.back();
            m_idleHandles.pop_back();
        } else {
            easy = curl_easy_init();
        }
        m_active[easy] = task;
        if (!easy || !task->StartAttempt(easy, m_share ? m_share->Handle() : nullptr)) {
            // Nothing can be sent: the task completes with its failure at once.
            Ended(easy, -1);
            continue;
        }
        if (curl_multi_add_handle((CURLM*)m_multi, easy) != CURLM_OK) Ended(easy, -1);
    }
}

void CTransferLoop::Recycle(void* easy) {
    if (!easy) return;
    if (m_idleHandles.size() >= kMaxIdleHandles) {
        curl_easy_cleanup((CURL*)easy);
        return;
    }
    // A reset handle keeps its connections, TLS sessions and name lookups.
    curl_easy_reset((CURL*)easy);
    m_idleHandles.push_back(easy);
}

void CTransferLoop::Ended(void* easy, int code) {
    auto it = m_active.find(easy);
    if (it == m_active.end()) return;
    CRequestTask* task = it->second;
    if (code >= 0) curl_multi_remove_handle((CURLM*)m_multi, (CURL*)easy);
    AttemptEnd end = code < 0 ? AttemptEnd::Final : task->EndAttempt(code);
    if (end == AttemptEnd::Retry) {
        task->ReleaseHandle();  // the handle is prepared afresh for the next attempt
        curl_easy_reset((CURL*)easy);
        if (task->StartAttempt(easy, m_share ? m_share->Handle() : nullptr) &&
            curl_multi_add_handle((CURLM*)m_multi, (CURL*)easy) == CURLM_OK)
            return;
        end = AttemptEnd::Final;
    }
    m_active.erase(it);
    task->Finish();
    Recycle(easy);
    --m_load;
    if (IsStopRequested()) return;  // stopping: report nothing more
    if (end == AttemptEnd::Reply) {
        const std::string& header = task->ReplyHeader();
        m_sink->OnTaskEvent(task, EVENT_HEADER, header.c_str(), (uint32_t)header.size());
        const char* data = nullptr;
        uint32_t length = 0;
        task->GetRespondData(nullptr, &data, &length);
        if (data) m_sink->OnTaskEvent(task, EVENT_DATA, data, length);
    }
    const char* data = nullptr;
    uint32_t length = 0;
    task->GetRespondData(nullptr, &data, &length);
    m_sink->OnTaskEvent(task, EVENT_COMPLETE, data, length);
    WR_LOG("Request[%u] Over!\n", task->GetId());
    m_sink->OnTaskOver(task);
}

uint32_t CTransferLoop::ThreadProcEx() {
    CURLM* multi = (CURLM*)m_multi;
    if (!multi) return 0;
    while (!IsStopRequested()) {
        StartWaiting();
        int running = 0;
        curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg == CURLMSG_DONE) Ended(msg->easy_handle, msg->data.result);
            if (IsStopRequested()) return 0;
        }
        if (IsStopRequested()) break;
        // Attempts that ended may have freed room for waiting tasks, and retries were added:
        // go round again before sleeping.
        bool more = false;
        {
            std::lock_guard<std::mutex> g(m_lock);
            more = !m_handed.empty();
        }
        if (more || (!m_waiting.empty() && m_active.size() < kMaxRunning)) continue;
        curl_multi_poll(multi, nullptr, 0, kIdleWaitMs, nullptr);
    }
    return 0;
}

}  // namespace webrequest
