// One HTTP attempt of a request over libcurl: the operation object a request task runs up to
// four times. Certificates and host names are verified (with the component's CA bundle when
// one is set); the attempt is bounded by the request's time-out measured on the drivable clock
// and ends early when its task is being stopped.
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
    void Assign(const Request& request);
};

// What the operation reports to its task while an attempt runs.
class IRequestTaskSink {
public:
    virtual void Header_Respond_Data(const char* text, uint32_t size) = 0;
    virtual void Respond_Data(const char* text, uint32_t size) = 0;
    virtual bool IsStopping() const = 0;

protected:
    ~IRequestTaskSink() = default;
};

class CRequestOperate {
public:
    virtual ~CRequestOperate() = default;
    virtual int InitOprate(const Request* request) = 0;
    virtual int SetProxy() = 0;
    virtual int SetHeader() = 0;
    virtual int SetRequestOpt() = 0;
    virtual int SetRequestParam() = 0;
    virtual uint32_t Excute() = 0;
    virtual void Done() = 0;
};

class CRequestOperateImp : public CRequestOperate {
public:
    // Replies above this many bytes are refused (RESPOND_TOO_LARGE).
    static constexpr size_t kMaxReplyBytes = 8u * 1024u * 1024u;

    CRequestOperateImp(IRequestTaskSink* task, uint32_t id, const RequestCopy* request);
    ~CRequestOperateImp() override;

    int InitOprate(const Request* request) override;
    int SetProxy() override;
    int SetHeader() override;
    int SetRequestOpt() override;
    int SetRequestParam() override;
    uint32_t Excute() override;
    void Done() override;

    // The last attempt's reply: body bytes (a NUL follows them), HTTP status (0 without reply).
    const std::string& ReplyBody() const { return m_reply; }
    const std::string& ReplyHeader() const { return m_header; }
    uint32_t HttpStatus() const { return m_status; }
    const std::string& ErrorText() const { return m_error; }

    // libcurl's callback for each received header line (self is the operation); it keeps the
    // header block of the last response. Public so that it can be fed directly.
    static size_t OnHeaderLine(char* data, size_t size, size_t n, void* self);

private:
    static size_t OnBody(char* data, size_t size, size_t n, void* self);

    IRequestTaskSink* m_task;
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
    bool m_tooLarge = false;
    char m_curlError[256] = {0};
};

}  // namespace webrequest
