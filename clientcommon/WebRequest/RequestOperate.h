// One HTTP attempt of a request over libcurl: the operation object prepares an easy handle for
// its request, collects the reply while the manager's multi handle drives the transfer, and
// judges how the attempt ended. Certificates and host names are verified (with the
// component's CA bundle when one is set). Each attempt is bounded by the request's time-out,
// a connect time-out and a low-speed limit, all enforced by libcurl itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "clientcommon/WebRequest/WebRequestDefine.h"

struct curl_slist;

namespace webrequest {

// The task's own deep copy of a caller's request.
struct RequestCopy {
    RequestType type = REQUEST_GET;
    uint32_t protocol = 1;
    uint32_t bodyKind = BODY_FORM;
    uint32_t timeoutMs = 10000;
    std::string url;
    bool hasParam = false;
    std::string param;
    std::vector<std::string> headers;
    bool hasProxy = false;
    uint32_t proxyKind = PROXY_HTTP;
    uint32_t proxyPort = 80;
    std::string proxyHost, proxyUser, proxyPassword;
    std::string caBundle;                // empty: the system's trust store
    std::vector<std::string> resolves;   // "host:port:address" entries that replace name lookups

    // Copies the caller's record; header items with length 0 or a null text are skipped.
    // A seconds time-out of 0 or above 600 becomes 10 s; timeoutMs, when set, wins.
    // False when a header line is longer than kMaxHeaderLine.
    bool Assign(const Request& request);
};

// How an attempt ended.
enum class AttemptEnd {
    Reply,  // a reply with an HTTP status arrived (Result() is RESPOND_OK)
    Retry,  // no reply, and sending again cannot make the server act twice
    Final,  // no reply, and no further attempt is made (Result() says why)
};

class CRequestOperateImp {
public:
    // Replies above this many bytes are refused (RESPOND_TOO_LARGE).
    static constexpr size_t kMaxReplyBytes = 8u * 1024u * 1024u;
    // Connect time-out of an attempt (never above the request's own time-out).
    static constexpr uint32_t kConnectTimeoutMs = 10000;
    // A transfer that moves less than one byte a second for this long (at most the request's
    // time-out) is given up.
    static constexpr uint32_t kLowSpeedSeconds = 30;

    CRequestOperateImp(uint32_t id, const RequestCopy* request);
    ~CRequestOperateImp();
    CRequestOperateImp(const CRequestOperateImp&) = delete;
    CRequestOperateImp& operator=(const CRequestOperateImp&) = delete;

    // Prepares the easy handle `easy` (fresh or reset by its owner) for one attempt; share is
    // the component's share handle or null. False when the request cannot be sent (unknown
    // method); Result() then says so.
    bool InitOprate(void* easy, void* share);
    // The handle InitOprate was given (null before).
    void* Handle() const { return m_curl; }
    // Judges the attempt once the multi handle reports it done with `code` (a CURLcode).
    AttemptEnd Excute(int code, uint32_t attempt, uint32_t maxAttempts);
    // Forgets the handle (its owner recycles it) and frees the attempt's lists.
    void Done();

    // The last attempt's outcome: completion code, body bytes (a NUL follows them), the
    // status line and header lines of the reply, HTTP status (0 without reply).
    uint32_t Result() const { return m_result; }
    const std::string& ReplyBody() const { return m_reply; }
    const std::string& ReplyHeader() const { return m_header; }
    uint32_t HttpStatus() const { return m_status; }
    const std::string& ErrorText() const { return m_error; }

    // libcurl's callback for each received header line (self is the operation); it keeps the
    // header block of the last response. Public so that it can be fed directly.
    static size_t OnHeaderLine(char* data, size_t size, size_t n, void* self);

private:
    void SetProxy();
    void SetHeader();
    void SetRequestOpt(void* share);
    bool SetRequestParam();
    static size_t OnBody(char* data, size_t size, size_t n, void* self);

    uint32_t m_id;
    const RequestCopy* m_request;
    void* m_curl = nullptr;
    ::curl_slist* m_headers = nullptr;
    ::curl_slist* m_resolves = nullptr;
    std::string m_url;
    std::string m_reply;
    std::string m_header;
    std::string m_error;
    uint32_t m_status = 0;
    uint32_t m_result = RESPOND_NO_REPLY;
    bool m_tooLarge = false;
    char m_curlError[256] = {0};
};

}  // namespace webrequest
