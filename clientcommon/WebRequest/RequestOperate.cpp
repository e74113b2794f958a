#include "clientcommon/WebRequest/RequestOperate.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "clientcommon/WebRequest/WebRequestLog.h"
#include "framecore/base/WTime.h"

namespace webrequest {

namespace {

void GlobalInitOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool HasCrOrLf(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

bool StartsWithNoCase(const std::string& s, const char* prefix) {
    size_t n = std::char_traits<char>::length(prefix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower((unsigned char)s[i]) != std::tolower((unsigned char)prefix[i])) return false;
    return true;
}

}  // namespace

void RequestCopy::Assign(const Request& request) {
    type = request.type;
    bodyKind = request.bodyKind;
    uint32_t seconds = request.timeout;
    if (seconds == 0 || seconds > 600) seconds = 10;
    timeoutMs = request.timeoutMs ? request.timeoutMs : seconds * 1000u;
    url = request.url ? request.url : "";
    hasParam = request.param != nullptr;
    param = request.param ? request.param : "";
    headers.clear();
    if (request.header && request.header->items) {
        for (uint32_t i = 0; i < request.header->count; ++i) {
            const HeaderItem& item = request.header->items[i];
            if (item.length == 0 || item.text == nullptr) continue;
            headers.emplace_back(item.text, strnlen(item.text, item.length));
        }
    }
    hasProxy = request.proxy && request.proxy->host && request.proxy->host[0];
    if (hasProxy) {
        proxyKind = request.proxy->kind;
        proxyPort = request.proxy->port;
        proxyHost = request.proxy->host;
        proxyUser = request.proxy->user ? request.proxy->user : "";
        proxyPassword = request.proxy->password ? request.proxy->password : "";
    }
}

CRequestOperateImp::CRequestOperateImp(IRequestTaskSink* task, uint32_t id, const RequestCopy* request)
    : m_task(task), m_id(id), m_request(request) {
    m_reply.reserve(1024);
    GlobalInitOnce();
}

CRequestOperateImp::~CRequestOperateImp() { Done(); }

int CRequestOperateImp::InitOprate(const Request*) {
    Done();
    m_reply.clear();
    m_header.clear();
    m_error.clear();
    m_status = 0;
    m_tooLarge = false;
    m_curlError[0] = 0;
    m_curl = curl_easy_init();
    if (!m_curl) {
        m_error = "cannot create a transfer";
        return 0;
    }
    return 1;
}

int CRequestOperateImp::SetProxy() {
    CURL* c = (CURL*)m_curl;
    if (!m_request->hasProxy) {
        // No proxy of our own: ignore proxy variables of the environment as well.
        curl_easy_setopt(c, CURLOPT_PROXY, "");
        return 1;
    }
    long type = CURLPROXY_HTTP;
    switch (m_request->proxyKind) {
    case PROXY_SOCKS4: type = CURLPROXY_SOCKS4; break;
    case PROXY_SOCKS5: type = CURLPROXY_SOCKS5; break;
    default: type = CURLPROXY_HTTP; break;
    }
    curl_easy_setopt(c, CURLOPT_PROXY, m_request->proxyHost.c_str());
    curl_easy_setopt(c, CURLOPT_PROXYPORT, (long)m_request->proxyPort);
    curl_easy_setopt(c, CURLOPT_PROXYTYPE, type);
    if (!m_request->proxyUser.empty()) {
        curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, m_request->proxyUser.c_str());
        curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, m_request->proxyPassword.c_str());
    }
    return 1;
}

int CRequestOperateImp::SetHeader() {
    bool hasContentType = false;
    for (const std::string& line : m_request->headers) {
        size_t colon = line.find(':');
        // A line must be "Name:Value"; line breaks would smuggle extra header lines in.
        if (colon == std::string::npos || colon == 0 || HasCrOrLf(line)) continue;
        if (StartsWithNoCase(line, "content-type:")) hasContentType = true;
        std::string out = line;
        // curl drops a header given as "Name:" with nothing after it; "Name;" sends it empty.
        if (colon + 1 == line.size()) out[colon] = ';';
        m_headers = curl_slist_append(m_headers, out.c_str());
    }
    if (!hasContentType && m_request->bodyKind == BODY_JSON)
        m_headers = curl_slist_append(m_headers, "Content-Type: application/json");
    m_headers = curl_slist_append(m_headers, "Expect:");
    curl_easy_setopt((CURL*)m_curl, CURLOPT_HTTPHEADER, m_headers);
    return 1;
}

int CRequestOperateImp::SetRequestOpt() {
    CURL* c = (CURL*)m_curl;
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_request->caBundle.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, m_request->caBundle.c_str());
    if (!m_request->resolves.empty()) {
        for (const std::string& r : m_request->resolves) m_resolves = curl_slist_append(m_resolves, r.c_str());
        curl_easy_setopt(c, CURLOPT_RESOLVE, m_resolves);
    }
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, m_curlError);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &CRequestOperateImp::OnHeaderLine);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &CRequestOperateImp::OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, this);
    return 1;
}

int CRequestOperateImp::SetRequestParam() {
    CURL* c = (CURL*)m_curl;
    const std::string& body = m_request->param;
    m_url = m_request->url;
    bool bodyInUrl = m_request->type == REQUEST_GET && m_request->bodyKind == BODY_FORM;
    if (bodyInUrl) {
        if (!body.empty()) m_url += (m_url.find('?') == std::string::npos ? "?" : "&") + body;
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else {
        switch (m_request->type) {
        case REQUEST_GET: curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "GET"); break;
        case REQUEST_POST: break;
        case REQUEST_DELETE: curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "DELETE"); break;
        case REQUEST_PUT: curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "PUT"); break;
        default: return 0;
        }
        // POST and PUT always carry a body (maybe empty); GET and DELETE only when there is one.
        if (!body.empty() || m_request->type == REQUEST_POST || m_request->type == REQUEST_PUT) {
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t)body.size());
            curl_easy_setopt(c, CURLOPT_COPYPOSTFIELDS, body.c_str());
        }
    }
    curl_easy_setopt(c, CURLOPT_URL, m_url.c_str());
    return 1;
}

size_t CRequestOperateImp::OnHeaderLine(char* data, size_t size, size_t n, void* self) {
    auto* op = static_cast<CRequestOperateImp*>(self);
    size_t len = size * n;
    // A new status line starts the block of the next response (after 100-continue or a
    // proxy's CONNECT reply); only the last block is reported.
    if (len >= 5 && std::equal(data, data + 5, "HTTP/")) op->m_header.clear();
    if (op->m_header.size() + len > 1024 * 1024) return 0;
    op->m_header.append(data, len);
    return len;
}

size_t CRequestOperateImp::OnBody(char* data, size_t size, size_t n, void* self) {
    auto* op = static_cast<CRequestOperateImp*>(self);
    size_t len = size * n;
    if (op->m_reply.size() + len > kMaxReplyBytes) {
        op->m_tooLarge = true;
        return 0;  // aborts the transfer
    }
    op->m_reply.append(data, len);
    return len;
}

uint32_t CRequestOperateImp::Excute() {
    if (!m_curl) return RESPOND_NO_REPLY;
    CURL* c = (CURL*)m_curl;
    CURLM* multi = curl_multi_init();
    if (!multi) {
        m_error = "cannot create a transfer";
        return RESPOND_NO_REPLY;
    }
    curl_multi_add_handle(multi, c);
    const uint64_t start = WBASELIB::GetTickCount64();
    const uint64_t limit = m_request->timeoutMs;
    bool timedOut = false, stopped = false;
    CURLcode done = CURLE_OK;
    bool finished = false;
    while (!finished) {
        int running = 0;
        curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg == CURLMSG_DONE) {
                done = msg->data.result;
                finished = true;
            }
        }
        if (finished || running == 0) {
            finished = true;
            break;
        }
        uint64_t elapsed = WBASELIB::GetTickCount64() - start;
        if (elapsed >= limit) {
            timedOut = true;
            break;
        }
        if (m_task && m_task->IsStopping()) {
            stopped = true;
            break;
        }
        uint32_t slice = WBASELIB::RealWaitSlice((uint32_t)std::min<uint64_t>(limit - elapsed, 50));
        curl_multi_poll(multi, nullptr, 0, (int)std::max<uint32_t>(slice, 1), nullptr);
    }
    long status = 0;
    if (finished && done == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_multi_remove_handle(multi, c);
    curl_multi_cleanup(multi);

    if (m_tooLarge) {
        m_error = "reply too large";
        m_reply.clear();
        return RESPOND_TOO_LARGE;
    }
    if (stopped || timedOut) {
        m_error = stopped ? "stopped" : "timed out";
        m_reply.clear();
        m_header.clear();
        return stopped ? RESPOND_NO_REPLY : RESPOND_TIMED_OUT;
    }
    if (done != CURLE_OK || status <= 0) {
        m_error = m_curlError[0] ? m_curlError : curl_easy_strerror(done);
        m_reply.clear();
        m_header.clear();
        return RESPOND_NO_REPLY;
    }
    m_status = (uint32_t)status;
    if (m_task) {
        m_task->Header_Respond_Data(m_header.c_str(), (uint32_t)m_header.size());
        if (!m_reply.empty()) m_task->Respond_Data(m_reply.c_str(), (uint32_t)m_reply.size());
    }
    return RESPOND_OK;
}

void CRequestOperateImp::Done() {
    if (m_curl) {
        curl_easy_cleanup((CURL*)m_curl);
        m_curl = nullptr;
    }
    if (m_headers) {
        curl_slist_free_all(m_headers);
        m_headers = nullptr;
    }
    if (m_resolves) {
        curl_slist_free_all(m_resolves);
        m_resolves = nullptr;
    }
}

}  // namespace webrequest
