#include "clientcommon/WebRequest/RequestOperate.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>

#include "clientcommon/WebRequest/WebRequestLog.h"

namespace webrequest {

namespace {

bool HasCrOrLf(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

bool StartsWithNoCase(const std::string& s, const char* prefix) {
    size_t n = std::char_traits<char>::length(prefix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower((unsigned char)s[i]) != std::tolower((unsigned char)prefix[i])) return false;
    return true;
}

}  // namespace

bool RequestCopy::Assign(const Request& request) {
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
            if (item.length > kMaxHeaderLine) return false;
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
    return true;
}


CRequestOperateImp::CRequestOperateImp(uint32_t id, const RequestCopy* request) : m_id(id), m_request(request) {
    m_reply.reserve(1024);
}

CRequestOperateImp::~CRequestOperateImp() { Done(); }

bool CRequestOperateImp::InitOprate(void* easy, void* share) {
    Done();
    m_curl = easy;
    m_reply.clear();
    m_header.clear();
    m_error.clear();
    m_status = 0;
    m_result = RESPOND_NO_REPLY;
    m_tooLarge = false;
    m_curlError[0] = 0;
    if (!m_curl) {
        m_error = "cannot create a transfer";
        return false;
    }
    SetProxy();
    SetHeader();
    SetRequestOpt(share);
    if (!SetRequestParam()) {
        m_result = RESPOND_BAD_REQUEST;
        m_error = "unknown method";
        return false;
    }
    return true;
}

void CRequestOperateImp::SetProxy() {
    CURL* c = (CURL*)m_curl;
    if (!m_request->hasProxy) {
        // No proxy of our own: ignore proxy variables of the environment as well.
        curl_easy_setopt(c, CURLOPT_PROXY, "");
        return;
    }
    // SOCKS proxies get the host name and resolve it themselves: the name may not resolve
    // (or resolve elsewhere) on the client's side of the proxy.
    long type = CURLPROXY_HTTP;
    switch (m_request->proxyKind) {
    case PROXY_SOCKS4: type = CURLPROXY_SOCKS4A; break;
    case PROXY_SOCKS5: type = CURLPROXY_SOCKS5_HOSTNAME; break;
    default: type = CURLPROXY_HTTP; break;
    }
    curl_easy_setopt(c, CURLOPT_PROXY, m_request->proxyHost.c_str());
    curl_easy_setopt(c, CURLOPT_PROXYPORT, (long)m_request->proxyPort);
    curl_easy_setopt(c, CURLOPT_PROXYTYPE, type);
    if (!m_request->proxyUser.empty()) {
        curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, m_request->proxyUser.c_str());
        curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, m_request->proxyPassword.c_str());
    }
}

void CRequestOperateImp::SetHeader() {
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
    if (!hasContentType && m_request->type != REQUEST_GET && m_request->bodyKind == BODY_JSON)
        m_headers = curl_slist_append(m_headers, "Content-Type: application/json");
    m_headers = curl_slist_append(m_headers, "Expect:");
    curl_easy_setopt((CURL*)m_curl, CURLOPT_HTTPHEADER, m_headers);
}

void CRequestOperateImp::SetRequestOpt(void* share) {
    CURL* c = (CURL*)m_curl;
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_request->caBundle.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, m_request->caBundle.c_str());
    if (share) curl_easy_setopt(c, CURLOPT_SHARE, (CURLSH*)share);
    if (!m_request->resolves.empty()) {
        for (const std::string& r : m_request->resolves) m_resolves = curl_slist_append(m_resolves, r.c_str());
        curl_easy_setopt(c, CURLOPT_RESOLVE, m_resolves);
    }
    const uint32_t timeoutMs = std::max<uint32_t>(m_request->timeoutMs, 1);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, (long)timeoutMs);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, (long)std::min(timeoutMs, kConnectTimeoutMs));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, (long)std::clamp<uint32_t>(timeoutMs / 1000, 1, kLowSpeedSeconds));
    curl_easy_setopt(c, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, m_curlError);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &CRequestOperateImp::OnHeaderLine);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &CRequestOperateImp::OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, this);
}

bool CRequestOperateImp::SetRequestParam() {
    CURL* c = (CURL*)m_curl;
    const std::string& body = m_request->param;
    m_url = m_request->url;
    switch (m_request->type) {
    case REQUEST_GET:
        // A GET carries no body: a form goes into the query string, anything else is dropped.
        if (!body.empty()) {
            if (m_request->bodyKind == BODY_FORM)
                m_url += (m_url.find('?') == std::string::npos ? "?" : "&") + body;
            else
                WR_LOG("Request[%u] GET without its body.\n", m_id);
        }
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
        break;
    case REQUEST_POST: break;
    case REQUEST_DELETE: curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "DELETE"); break;
    case REQUEST_PUT: curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "PUT"); break;
    default: return false;
    }
    // POST and PUT always carry a body (maybe empty); DELETE only when there is one.
    if (m_request->type != REQUEST_GET &&
        (!body.empty() || m_request->type == REQUEST_POST || m_request->type == REQUEST_PUT)) {
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t)body.size());
        curl_easy_setopt(c, CURLOPT_COPYPOSTFIELDS, body.c_str());
    }
    curl_easy_setopt(c, CURLOPT_URL, m_url.c_str());
    return true;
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

namespace {

// Failures that happen before any byte of the request reached the server.
bool FailedBeforeSending(CURL* c, CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_PROXY: return true;
    default: break;
    }
    long sent = 0;
    return curl_easy_getinfo(c, CURLINFO_REQUEST_SIZE, &sent) == CURLE_OK && sent == 0;
}

}  // namespace

AttemptEnd CRequestOperateImp::Excute(int code, uint32_t attempt, uint32_t maxAttempts) {
    CURL* c = (CURL*)m_curl;
    const CURLcode done = (CURLcode)code;
    long status = 0;
    if (c && done == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (m_tooLarge) {
        m_error = "reply too large";
        m_reply.clear();
        m_header.clear();
        m_result = RESPOND_TOO_LARGE;
        return AttemptEnd::Final;
    }
    if (done == CURLE_OK && status > 0) {
        m_status = (uint32_t)status;
        m_result = RESPOND_OK;
        return AttemptEnd::Reply;
    }
    m_error = m_curlError[0] ? m_curlError : curl_easy_strerror(done);
    m_reply.clear();
    m_header.clear();
    m_status = 0;
    m_result = done == CURLE_OPERATION_TIMEDOUT ? RESPOND_TIMED_OUT : RESPOND_NO_REPLY;
    if (attempt >= maxAttempts || !c) return AttemptEnd::Final;
    // Only a GET may be sent again after the server may have seen it: POST, PUT and DELETE
    // could act twice.
    if (m_request->type == REQUEST_GET || FailedBeforeSending(c, done)) return AttemptEnd::Retry;
    return AttemptEnd::Final;
}

void CRequestOperateImp::Done() {
    if (m_curl) {
        // The handle goes back to its owner; nothing of this attempt may stay pointed to.
        curl_easy_setopt((CURL*)m_curl, CURLOPT_HTTPHEADER, nullptr);
        curl_easy_setopt((CURL*)m_curl, CURLOPT_RESOLVE, nullptr);
        curl_easy_setopt((CURL*)m_curl, CURLOPT_ERRORBUFFER, nullptr);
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
