#include "clientcommon/WebRequest/RequestTask.h"

#include <curl/curl.h>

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
    RequestCopy copy;
    if (!copy.Assign(request)) return nullptr;
    copy.caBundle = settings.caBundle;
    copy.resolves = settings.resolves;
    std::lock_guard<std::mutex> g(g_createLock);
    uint32_t id = g_nextId++;
    if (g_nextId == 0) g_nextId = 1;  // 0 means "no request" to callers
    if (https) return new CUrlHttpsRequestTask(id, copy, settings);
    return new CUrlHttpRequestTask(id, copy, settings);
}

CRequestTask::CRequestTask(uint32_t id, const RequestCopy& request, const TaskSettings&, uint32_t protocol)
    : m_id(id), m_request(request) {
    m_request.protocol = protocol;
    m_operate = std::make_unique<CRequestOperateImp>(id, &m_request);
    WR_LOG("Request[%u] Begin ------>\n", m_id);
}

CRequestTask::~CRequestTask() = default;

bool CRequestTask::StartAttempt(void* easy, void* share) {
    ++m_attempt;
    return m_operate->InitOprate(easy, share);
}

AttemptEnd CRequestTask::EndAttempt(int code) {
    AttemptEnd end = m_operate->Excute(code, m_attempt, kMaxAttempts);
    if (end == AttemptEnd::Retry)
        WR_LOG("Rquest[%u] Failed! Failed Count:%u! ErrorInfo:%s.\n", m_id, m_attempt, m_operate->ErrorText().c_str());
    return end;
}

void CRequestTask::ReleaseHandle() { m_operate->Done(); }

void CRequestTask::Finish() {
    m_operate->Done();
    commonutil::VerifyUrlResolveUtil(m_request.url).ResetUrlResolve();
    WR_LOG("Request[%u] retCode:%u.\n", m_id, m_operate->Result());
}

void CRequestTask::GetRespondData(uint32_t* result, const char** data, uint32_t* length) const {
    const uint32_t code = m_operate->Result();
    if (result) *result = code;
    const std::string& body = m_operate->ReplyBody();
    const bool hasBody = code == RESPOND_OK && !body.empty();
    if (data) *data = hasBody ? body.c_str() : nullptr;
    if (length) *length = hasBody ? (uint32_t)body.size() : 0;
}

uint32_t CRequestTask::GetHttpStatus() const { return m_operate->HttpStatus(); }

void CurlGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlShare::CurlShare() {
    CurlGlobalInit();
    CURLSH* share = curl_share_init();
    if (!share) return;
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &CurlShare::Lock);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &CurlShare::Unlock);
    curl_share_setopt(share, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    m_share = share;
}

CurlShare::~CurlShare() {
    if (m_share) curl_share_cleanup((CURLSH*)m_share);
}

void CurlShare::Lock(void*, int data, int, void* self) {
    static_cast<CurlShare*>(self)->m_locks[(unsigned)data % 8].lock();
}

void CurlShare::Unlock(void*, int data, void* self) {
    static_cast<CurlShare*>(self)->m_locks[(unsigned)data % 8].unlock();
}

}  // namespace webrequest
