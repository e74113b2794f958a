// Records and callback interfaces of the HTTP request component "WebRequest": the caller's
// description of a request, the blocking call's result and the notify interface that
// receives header, body and completion events.
#pragma once

#include <cstdint>

namespace webrequest {

// HTTP method of a request.
typedef uint32_t RequestType;
enum : uint32_t {
    REQUEST_GET = 1,
    REQUEST_POST = 2,
    REQUEST_DELETE = 3,
    REQUEST_PUT = 4,
};

// How the body in Request::param is to be sent. A form body is sent as it is (its values must
// already be percent-encoded); for GET it goes into the query string. A JSON body is sent with
// "Content-Type: application/json" unless the request's header lines name a content type.
enum : uint32_t {
    BODY_FORM = 0,
    BODY_JSON = 1,
};

// Completion codes.
enum : uint32_t {
    RESPOND_OK = 0,              // a reply (any HTTP status) arrived
    RESPOND_TIMED_OUT = 28,      // no reply: the last attempt ran out of time
    RESPOND_TOO_LARGE = 9997,    // the reply exceeded the component's size limit
    RESPOND_BAD_REQUEST = 9998,  // nothing was sent: bad arguments or the component is not running
    RESPOND_NO_REPLY = 9999,     // no reply after every attempt (refused, unreachable, TLS failure)
};

// Event kinds of the WBASE_NOTIFY form (low 16 bits of the event).
enum : uint32_t {
    EVENT_HEADER = 1,
    EVENT_DATA = 2,
    EVENT_COMPLETE = 3,
};

// Proxy kinds.
enum : uint32_t {
    PROXY_HTTP = 1,
    PROXY_SOCKS4 = 2,
    PROXY_SOCKS5 = 3,
};

// One header line "Name:Value", NUL-terminated; length is the text length without the NUL.
// An item with length 0 or a null text is skipped. A line may hold up to kMaxHeaderLine
// characters (what HTTP servers commonly accept for a header block); a request with a longer
// line is refused.
constexpr uint32_t kMaxHeaderLine = 8192;
struct HeaderItem {
    uint16_t length = 0;
    char* text = nullptr;
};

struct RequestHeader {
    uint8_t count = 0;
    HeaderItem* items = nullptr;
};

// SOCKS proxies are handed the host name: the proxy resolves it, never the client.
struct Proxy {
    uint32_t kind = PROXY_HTTP;
    uint32_t port = 80;
    char* host = nullptr;
    char* user = nullptr;
    char* password = nullptr;
};

// The caller's description of one request; the caller owns it and every string it points to.
// The component copies it before the request call returns.
struct Request {
    RequestType type = REQUEST_GET;
    uint32_t protocol = 2;            // set by the component from the URL scheme
    uint32_t replyKind = 1;
    Proxy* proxy = nullptr;           // null: the proxy stored by SetProxy, if any
    RequestHeader* header = nullptr;  // null: the component's default header lines
    uint32_t timeout = 10;            // seconds per attempt; 0 or above 600 means 10
    const char* url = nullptr;        // "http://..." or "https://..."
    const char* param = nullptr;      // body, NUL-terminated, or null
    uint32_t bodyKind = BODY_FORM;
    uint32_t timeoutMs = 0;           // when not 0, the time-out per attempt in milliseconds
};

// Result of the blocking call. data points into a buffer that stays valid until the calling
// thread's next SynRequest; a NUL follows the length bytes.
struct Respond {
    uint32_t code = RESPOND_NO_REPLY;
    uint32_t length = 0;
    char* data = nullptr;
    uint32_t status = 0;  // HTTP status of the reply, 0 without one
};

// Receives the events of a request on the request's own thread. The header event carries the
// reply's status line and header lines as received; the data event the whole reply body; the
// completion event the completion code and the body again. data is valid only during the call,
// is followed by a NUL, and len counts the bytes received (a body may itself hold NUL bytes).
class IRespondNotify {
public:
    virtual void OnHeaderRespond(uint32_t id, char* data, uint32_t len) = 0;
    virtual void OnDataRespond(uint32_t id, char* data, uint32_t len) = 0;
    virtual void OnCompleteRespond(uint32_t id, uint32_t code, char* data, uint32_t len) = 0;

protected:
    ~IRespondNotify() = default;
};

}  // namespace webrequest
