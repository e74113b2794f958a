#include "onlinemanager/HttpHelper.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "clientcommon/WebRequest/WebRequest.h"
#include "framecore/base/WLock.h"
#include "framecore/base/WTime.h"
#include "onlinemanager/OnlineLog.h"

namespace onlinemanager {

namespace {

// Ids of the ways a wait ends, as the log names them.
enum : uint32_t {
    kEndReply = 1,   // a reply with a body
    kEndFailed = 2,  // no reply, or one without a usable body
    kEndClosed = 3,  // HttpClose, or the client went away
    kEndTimedOut = 4,
};

// One request a caller waits for.
struct Pending {
    const HttpHelper* owner = nullptr;
    std::string url;
    std::mutex lock;
    std::condition_variable cond;
    uint32_t end = 0;     // under lock: 0 while waiting
    std::string body;     // under lock, with end kEndReply
    uint32_t status = 0;  // table lock: HTTP status from the reply's header
};

// The status of the last status line of a reply header ("HTTP/1.1 200 OK..."), 0 without one.
// A status line starts a line; "HTTP/" inside a header value (a Via line, say) is not one.
uint32_t StatusOf(const char* data, uint32_t len) {
    const std::string head(data ? data : "", data ? len : 0);
    size_t line = head.rfind("\nHTTP/");
    if (line != std::string::npos)
        ++line;
    else if (head.compare(0, 5, "HTTP/") == 0)
        line = 0;
    else
        return 0;
    const size_t space = head.find(' ', line);
    if (space == std::string::npos || space + 4 > head.size()) return 0;
    uint32_t status = 0;
    for (size_t i = space + 1; i < space + 4; ++i) {
        if (head[i] < '0' || head[i] > '9') return 0;
        status = status * 10 + (uint32_t)(head[i] - '0');
    }
    return status;
}

void Finish(Pending& p, uint32_t end, std::string body = {}) {
    {
        std::lock_guard<std::mutex> g(p.lock);
        if (p.end) return;
        p.end = end;
        p.body = std::move(body);
    }
    p.cond.notify_all();
}

// Hands each completion to the request it belongs to (the component numbers its requests
// across the process). It lives as long as the process: the component may deliver the
// completion of an abandoned request after the client that started it is gone.
class CompletionTable final : public webrequest::IRespondNotify {
public:
    static CompletionTable& Get() {
        static CompletionTable* table = new CompletionTable;
        return *table;
    }

    WBASELIB::WLock* Lock() { return &m_lock; }
    // Under Lock().
    void Add(uint32_t id, std::shared_ptr<Pending> p) { m_pending[id] = std::move(p); }
    void Remove(uint32_t id) {
        WBASELIB::WAutoLock g(&m_lock);
        m_pending.erase(id);
    }
    // Ends the waits of owner's requests, to url only when url is given.
    void Close(const HttpHelper* owner, const char* url) {
        WBASELIB::WAutoLock g(&m_lock);
        for (auto& [id, p] : m_pending)
            if (p->owner == owner && (!url || p->url == url)) Finish(*p, kEndClosed);
    }

    void OnHeaderRespond(uint32_t id, char* data, uint32_t len) override {
        WBASELIB::WAutoLock g(&m_lock);
        auto it = m_pending.find(id);
        if (it != m_pending.end()) it->second->status = StatusOf(data, len);
    }
    void OnDataRespond(uint32_t, char*, uint32_t) override {}
    void OnCompleteRespond(uint32_t id, uint32_t code, char* data, uint32_t len) override {
        ONLINE_LOG(2, "%s()\n", "OnCompleteRespond");
        std::shared_ptr<Pending> p;
        uint32_t status = 0;
        {
            WBASELIB::WAutoLock g(&m_lock);
            auto it = m_pending.find(id);
            if (it == m_pending.end()) return;  // its caller gave up
            p = std::move(it->second);
            status = p->status;
            m_pending.erase(it);
        }
        const bool usable = code == webrequest::RESPOND_OK && status >= 200 && status < 300 && data && len;
        if (usable)
            Finish(*p, kEndReply, std::string(data, len));
        else
            Finish(*p, kEndFailed);
    }

private:
    CompletionTable() = default;
    WBASELIB::WLock m_lock;
    std::map<uint32_t, std::shared_ptr<Pending>> m_pending;  // request id -> its caller's record
};

}  // namespace

HttpHelper::HttpHelper() = default;

HttpHelper::~HttpHelper() {
    CompletionTable::Get().Close(this, nullptr);
    if (m_web) m_web->Release();
}

bool HttpHelper::Init(IUnknown* webRequest) {
    if (!webRequest) return false;
    webrequest::IWebRequest* web = nullptr;
    if (webRequest->QueryInterface(webrequest::IID_IWebRequest, (void**)&web) != S_OK || !web) {
        if (web) web->Release();
        return false;
    }
    if (m_web) m_web->Release();
    m_web = web;
    return true;
}

WBASELIB::TStringBase<char> HttpHelper::HttpPost(const char* url, const char* body) {
    return WaitResponse(webrequest::REQUEST_POST, url, body);
}

WBASELIB::TStringBase<char> HttpHelper::HttpGet(const char* url) {
    return WaitResponse(webrequest::REQUEST_GET, url, nullptr);
}

int32_t HttpHelper::HttpClose(const char* url) {
    if (url) CompletionTable::Get().Close(this, url);
    return 0;
}

WBASELIB::TStringBase<char> HttpHelper::WaitResponse(uint32_t type, const char* url, const char* body) {
    if (!m_web || !url) return {};
    webrequest::Request request;
    request.type = type;
    request.protocol = 2;
    request.replyKind = 1;
    request.header = nullptr;
    request.timeout = kRequestTimeoutSec;
    request.url = url;
    request.param = body;

    auto pending = std::make_shared<Pending>();
    pending->owner = this;
    pending->url = url;
    CompletionTable& table = CompletionTable::Get();
    // Read before the request goes out: a test clock advanced once the server has seen the
    // request counts towards this wait.
    const uint64_t start = WBASELIB::GetTickCount64();
    uint32_t id = 0;
    {
        WBASELIB::WAutoLock g(table.Lock());
        id = m_web->AsynRequest(&request, &table);
        if (id) table.Add(id, pending);
    }
    if (!id) {
        ONLINE_LOG(2, "%s, request refused.\n", "WaitResponse");
        return {};
    }

    const uint64_t bound = (uint64_t)kRequestTimeoutSec * 1000 + kWaitMarginMs;
    std::unique_lock<std::mutex> lk(pending->lock);
    while (!pending->end) {
        const uint64_t elapsed = WBASELIB::GetTickCount64() - start;
        if (elapsed >= bound) {
            pending->end = kEndTimedOut;
            break;
        }
        const uint32_t slice = WBASELIB::RealWaitSlice((uint32_t)std::min<uint64_t>(bound - elapsed, 1000));
        pending->cond.wait_for(lk, std::chrono::milliseconds(std::max<uint32_t>(slice, 1)));
    }
    const uint32_t end = pending->end;
    std::string reply = std::move(pending->body);
    lk.unlock();
    if (end != kEndReply) {
        // Closed or timed out: a completion that still comes finds no entry and is dropped.
        table.Remove(id);
        ONLINE_LOG(2, "%s, msg_id=%u.\n", "WaitResponse", end);
        return {};
    }
    return WBASELIB::TStringBase<char>(reply.data(), reply.size());
}

}  // namespace onlinemanager
