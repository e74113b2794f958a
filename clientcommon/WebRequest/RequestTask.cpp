#include "clientcommon/WebRequest/RequestTask.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "clientcommon/WebRequest/WebRequestLog.h"
#include "framecore/base/WCommonUtil.h"

namespace webrequest {

namespace {
std::mutex g_createLock;
uint32_t g_nextId = 1;
}  // namespace

std::vector<std::string> ResolvesFor(const char* url) {
    std::vector<std::string> out;
    if (!url) return out;
    std::string u(url);
    size_t scheme = u.find("://");
    if (scheme == std::string::npos) return out;
    size_t start = scheme + 3;
    size_t end = u.find_first_of("/?#", start);
    std::string hostPort = u.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string host = hostPort;
    unsigned port = u.compare(0, 8, "https://") == 0 ? 443 : 80;
    size_t colon = hostPort.rfind(':');
    if (colon != std::string::npos && hostPort.find(']') == std::string::npos) {
        host = hostPort.substr(0, colon);
        port = (unsigned)std::strtoul(hostPort.c_str() + colon + 1, nullptr, 10);
    }
    for (char& c : host) c = (char)std::tolower((unsigned char)c);
    if (host.empty() || port == 0) return out;
    for (const std::string& address : commonutil::HostResolveManager::GetInstance()->GetHostResolves(host, port))
        out.push_back(host + ":" + std::to_string(port) + ":" + address);
    return out;
}

void CRequestTask::SetNextId(uint32_t next) {
    std::lock_guard<std::mutex> g(g_createLock);
    g_nextId = next ? next : 1;
}

CRequestTask* CRequestTask::CreateTask(const Request& request, const TaskSettings& settings) {
    if (!request.url || request.type < REQUEST_GET || request.type > REQUEST_PUT) return nullptr;
    const bool https = std::strncmp(request.url, "https://", 8) == 0;
    const bool http = std::strncmp(request.url, "http://", 7) == 0;
    if (!https && !http) return nullptr;
    std::lock_guard<std::mutex> g(g_createLock);
    uint32_t id = g_nextId++;
    if (g_nextId == 0) g_nextId = 1;  // 0 means "no request" to callers
    if (https) return new CUrlHttpsRequestTask(id, request, settings);
    return new CUrlHttpRequestTask(id, request, settings);
}

CRequestTask::CRequestTask(uint32_t id, const Request& request, const TaskSettings& settings, uint32_t protocol)
    : m_id(id) {
    m_request.Assign(request);
    m_request.protocol = protocol;
    m_request.caBundle = settings.caBundle;
    m_request.resolves = settings.resolves;
    m_operate = std::make_unique<CRequestOperateImp>(this, id, &m_request);
}

CRequestTask::~CRequestTask() { StopThread(); }

void CRequestTask::SetManager(const WBASE_NOTIFY& notify, WBASELIB::WThread* manager) {
    m_notify = notify;
    m_manager = manager;
}

void CRequestTask::GetRespondData(uint32_t* result, const char** data, uint32_t* length) const {
    if (result) *result = m_result;
    const std::string& body = m_operate->ReplyBody();
    const bool hasBody = m_result == RESPOND_OK && !body.empty();
    if (data) *data = hasBody ? body.c_str() : nullptr;
    if (length) *length = hasBody ? (uint32_t)body.size() : 0;
}

uint32_t CRequestTask::GetHttpStatus() const { return m_operate->HttpStatus(); }

void CRequestTask::Notify(uint32_t kind, const char* data, uint32_t length) {
    if (m_notify.nNotifyMode != WBASE_NOTIFYMODE_CALLBACK || !m_notify.pCallback) return;
    // The length travels in the callback's reserved argument; the manager reads the completion
    // code from the task itself.
    m_notify.pCallback(m_notify.nMsgID, MakeTaskEvent(m_id, kind), (int64_t)(intptr_t)data, length,
                       m_notify.dwUserData);
}

void CRequestTask::Header_Respond_Data(const char* text, uint32_t size) { Notify(EVENT_HEADER, text, size); }

void CRequestTask::Respond_Data(const char* text, uint32_t size) { Notify(EVENT_DATA, text, size); }

uint32_t CRequestTask::ThreadProcEx() {
    WR_LOG("Request[%u] Begin ------>\n", m_id);
    m_result = RESPOND_NO_REPLY;
    for (uint32_t attempt = 1;; ++attempt) {
        if (IsStopRequested()) return 0;
        if (!m_operate->InitOprate(nullptr)) {
            m_result = RESPOND_NO_REPLY;
            break;
        }
        m_operate->SetProxy();
        m_operate->SetHeader();
        m_operate->SetRequestOpt();
        if (!m_operate->SetRequestParam()) {
            m_result = RESPOND_BAD_REQUEST;
            m_operate->Done();
            break;
        }
        m_result = m_operate->Excute();
        if (IsStopRequested()) {
            m_operate->Done();
            return 0;
        }
        if ((m_result == RESPOND_NO_REPLY || m_result == RESPOND_TIMED_OUT) && attempt < kMaxAttempts) {
            WR_LOG("Rquest[%u] Failed! Failed Count:%u! ErrorInfo:%s.\n", m_id, attempt,
                   m_operate->ErrorText().c_str());
            m_operate->Done();
            continue;
        }
        break;
    }
    commonutil::VerifyUrlResolveUtil(m_request.url).ResetUrlResolve();
    WR_LOG("Request[%u] retCode:%u.\n", m_id, m_result);
    if (IsStopRequested()) return 0;
    const char* data = nullptr;
    uint32_t length = 0;
    GetRespondData(nullptr, &data, &length);
    Notify(EVENT_COMPLETE, data, length);
    m_operate->Done();
    if (!IsStopRequested() && m_manager) {
        WBASELIB::WThread::PostThreadMessage(m_manager, MSG_TASK_OVER, m_id, 0);
        WR_LOG("Request[%u] Over!\n", m_id);
    }
    return 0;
}

}  // namespace webrequest
