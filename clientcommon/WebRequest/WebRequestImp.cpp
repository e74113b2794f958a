#include "clientcommon/WebRequest/WebRequestImp.h"

#include <algorithm>
#include <cstring>

#include "clientcommon/WebRequest/RequestTaskManager.h"
#include "clientcommon/WebRequest/WebRequestLog.h"
#include "framecore/base/WCommonUtil.h"
#include "framecore/base/WTime.h"

namespace webrequest {

namespace {
// The reply of the last blocking call made on this thread; Respond::data points into it.
thread_local std::string t_synReply;
}  // namespace

struct WebRequestImp::Prepared {
    Request request;
    std::vector<HeaderItem> items;
    std::vector<std::string> lines;
    RequestHeader header;
    Proxy proxy;
    TaskSettings settings;
};

WebRequestImp::WebRequestImp(IUnknown* outer, IComponentFactory* factory)
    : FRAMEWORKSDK::CFrameUnknown("WebRequest", outer, factory) {}

FRAMEWORKSDK::INonDelegatingUnknown* WebRequestImp::CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                                   int32_t* result) {
    if (!result) return nullptr;
    if (!factory) {
        *result = E_FAIL;
        return nullptr;
    }
    auto* web = new WebRequestImp(outer, factory);
    web->m_logBound = true;
    BindModuleLog(factory);
    *result = S_OK;
    return static_cast<FRAMEWORKSDK::INonDelegatingUnknown*>(web);
}

HRESULT WebRequestImp::NonDelegatingQueryInterface(REFIID iid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (iid == IID_IWebRequest) return GetComponentInterface(static_cast<IWebRequest*>(this), ppv);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
}

WebRequestImp::~WebRequestImp() {
    Uninstall();
    commonutil::HostResolveManager::GetInstance()->Release();
    if (m_logBound) ReleaseModuleLog();
}

HRESULT WebRequestImp::Initialize(IRespondNotify* defaultNotify) {
    WBASELIB::WAutoLock g(&m_lock);
    m_initialized = true;
    if (!m_share) m_share = std::make_unique<CurlShare>();
    if (!m_syn) {
        m_syn = std::make_unique<CSynRequestManager>(m_share.get());
        m_syn->StartThread();
    }
    if (!m_asyn) {
        m_asyn = std::make_unique<CAsynRequestManager>(m_share.get());
        m_asyn->StartThread();
    }
    if (!m_asynEx) {
        m_asynEx = std::make_unique<CAsynRequestExManager>(m_share.get(), defaultNotify);
        m_asynEx->StartThread();
    }
    return S_OK;
}

HRESULT WebRequestImp::SetProxy(const Proxy* proxy) {
    WBASELIB::WAutoLock g(&m_lock);
    if (!proxy || !m_initialized || !proxy->host) return 1;
    const bool knownKind = proxy->kind == PROXY_HTTP || proxy->kind == PROXY_SOCKS4 || proxy->kind == PROXY_SOCKS5;
    if (!proxy->host[0] || !proxy->user || !proxy->password || !knownKind) {
        m_hasProxy = false;
        m_proxyHost.clear();
        m_proxyUser.clear();
        m_proxyPassword.clear();
        return 1;
    }
    m_proxyHost = proxy->host;
    m_proxyUser = proxy->user;
    m_proxyPassword = proxy->password;
    m_proxyRecord.kind = proxy->kind;
    m_proxyRecord.port = proxy->port;
    m_hasProxy = true;
    return S_OK;
}

HRESULT WebRequestImp::SetHostResolve(const char* host, uint32_t port, const char* address) {
    if (!host || !address || !*host || !*address || port == 0 || port > 65535) return S_OK;
    WR_LOG("WebRequestImp::SetHostResolve host:%s resolve to:%s:%u.\n", host, address, port);
    commonutil::HostResolveManager::GetInstance()->AddHostResolve(host, port, address);
    return S_OK;
}

HRESULT WebRequestImp::SetDefaultHeader(RequestHeader* header) {
    if (!header) return E_FAIL;
    std::vector<std::string> lines;
    for (uint32_t i = 0; header->items && i < header->count; ++i) {
        const HeaderItem& item = header->items[i];
        if (item.length == 0 || !item.text) continue;
        if (item.length > kMaxHeaderLine) return E_INVALIDARG;
        lines.emplace_back(item.text, strnlen(item.text, item.length));
    }
    WBASELIB::WAutoLock g(&m_lock);
    m_defaultHeader.swap(lines);
    return S_OK;
}

HRESULT WebRequestImp::SetCaBundle(const char* path) {
    WBASELIB::WAutoLock g(&m_lock);
    m_caBundle = path ? path : "";
    return S_OK;
}

bool WebRequestImp::Prepare(const Request* request, Prepared* out) {
    if (!request) return false;
    WBASELIB::WAutoLock g(&m_lock);
    if (!m_initialized) return false;
    out->request = *request;
    if (!request->header) {
        out->lines = m_defaultHeader;
        for (const std::string& line : out->lines) {
            HeaderItem item;
            item.length = (uint16_t)std::min<size_t>(line.size(), kMaxHeaderLine + 1);
            item.text = const_cast<char*>(line.c_str());
            out->items.push_back(item);
        }
        out->header.count = (uint8_t)std::min<size_t>(out->items.size(), 255);
        out->header.items = out->items.data();
        out->request.header = &out->header;
    }
    if (!request->proxy && m_hasProxy) {
        out->proxy.kind = m_proxyRecord.kind;
        out->proxy.port = m_proxyRecord.port;
        out->proxy.host = const_cast<char*>(m_proxyHost.c_str());
        out->proxy.user = const_cast<char*>(m_proxyUser.c_str());
        out->proxy.password = const_cast<char*>(m_proxyPassword.c_str());
        out->request.proxy = &out->proxy;
    }
    out->settings.caBundle = m_caBundle;
    out->settings.resolves = ResolvesFor(request->url);
    return true;
}

uint32_t WebRequestImp::SynRequest(Request* request, Respond* respond) {
    if (!respond) return RESPOND_BAD_REQUEST;
    respond->code = RESPOND_BAD_REQUEST;
    respond->length = 0;
    respond->data = nullptr;
    respond->status = 0;
    Prepared p;
    if (!Prepare(request, &p)) return RESPOND_BAD_REQUEST;
    auto waiter = std::make_shared<SynWaiter>();
    uint32_t id = 0;
    {
        WBASELIB::WAutoLock g(&m_lock);
        if (m_syn) id = m_syn->AddTask(p.request, p.settings, waiter);
    }
    if (!id) return RESPOND_BAD_REQUEST;

    // Every attempt is bounded by the time-out; allow all of them plus a little for the threads.
    RequestCopy copy;
    copy.Assign(p.request);
    const uint64_t bound = (uint64_t)copy.timeoutMs * kMaxAttempts + 2000;
    const uint64_t start = WBASELIB::GetTickCount64();
    std::unique_lock<std::mutex> lk(waiter->lock);
    while (!waiter->completed && !waiter->released) {
        uint64_t elapsed = WBASELIB::GetTickCount64() - start;
        if (elapsed >= bound) break;
        uint32_t slice = WBASELIB::RealWaitSlice((uint32_t)std::min<uint64_t>(bound - elapsed, 1000));
        waiter->cond.wait_for(lk, std::chrono::milliseconds(std::max<uint32_t>(slice, 1)));
    }
    if (!waiter->completed) {
        respond->code = RESPOND_NO_REPLY;
        return respond->code;
    }
    t_synReply = waiter->body;
    respond->code = waiter->code;
    respond->status = waiter->status;
    respond->length = (uint32_t)t_synReply.size();
    respond->data = t_synReply.empty() ? nullptr : t_synReply.data();
    return respond->code;
}

uint32_t WebRequestImp::AsynRequest(Request* request) {
    IRespondNotify* notify = nullptr;
    {
        WBASELIB::WAutoLock g(&m_lock);
        if (m_asynEx) notify = m_asynEx->GetDefaultNotify();
    }
    return AsynRequest(request, notify);
}

uint32_t WebRequestImp::AsynRequest(Request* request, IRespondNotify* notify) {
    if (!notify) return 0;
    Prepared p;
    if (!Prepare(request, &p)) return 0;
    WBASELIB::WAutoLock g(&m_lock);
    return m_asynEx ? m_asynEx->AddTask(p.request, p.settings, notify) : 0;
}

uint32_t WebRequestImp::AsynRequest(Request* request, WBASE_NOTIFY* notify) {
    if (!notify) return 0;
    Prepared p;
    if (!Prepare(request, &p)) return 0;
    WBASELIB::WAutoLock g(&m_lock);
    return m_asyn ? m_asyn->AddTask(p.request, p.settings, *notify) : 0;
}

HRESULT WebRequestImp::Uninstall() {
    std::unique_ptr<CSynRequestManager> syn;
    std::unique_ptr<CAsynRequestManager> asyn;
    std::unique_ptr<CAsynRequestExManager> asynEx;
    {
        WBASELIB::WAutoLock g(&m_lock);
        if (!m_initialized) return S_OK;
        m_initialized = false;
        m_defaultHeader.clear();
        m_hasProxy = false;
        m_proxyHost.clear();
        m_proxyUser.clear();
        m_proxyPassword.clear();
        syn = std::move(m_syn);
        asyn = std::move(m_asyn);
        asynEx = std::move(m_asynEx);
    }
    // Outside the lock: stopping a loop waits for it, and its events may call back into us.
    if (syn) syn->Shutdown();
    if (asyn) asyn->Shutdown();
    if (asynEx) asynEx->Shutdown();
    // The share handle stays for a later Initialize; the destructor frees it after the loops.
    return S_OK;
}

}  // namespace webrequest

static const ComponentTemplate g_ComponentTemplates_WebRequest[] = {
    {"WebRequest", &webrequest::CLSID_WebRequest, nullptr, &webrequest::WebRequestImp::CreateInstance},
};
static const int32_t g_cComponentTemplates_WebRequest = 1;

ZM_IMPLEMENT_COMPONENT_MODULE(WebRequest, nullptr, nullptr)
