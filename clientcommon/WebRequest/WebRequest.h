// The HTTP request component "WebRequest": requests are sent blockingly or asynchronously over
// pooled connections, each with up to four attempts (only a GET, or an attempt that failed
// before anything was sent, is tried again); replies are delivered to a Respond record, an
// IRespondNotify object or a WBASE_NOTIFY record, on the thread of the manager that ran the
// request.
#pragma once

#include <cstdint>

#include "clientcommon/WebRequest/WebRequestDefine.h"
#include "framecore/base/WBaseMsg.h"
#include "framecore/base/WTypes.h"
#include "framecore/framework/ComponentDll.h"
#include "framecore/framework/FrameUnknown.h"

namespace webrequest {

// {2CBDB34D-C74A-4C0F-8D31-17B7A20D4569}
inline constexpr _GUID IID_IWebRequest = {0x2CBDB34D, 0xC74A, 0x4C0F, {0x8D, 0x31, 0x17, 0xB7, 0xA2, 0x0D, 0x45, 0x69}};
// {2CBDB34D-C74A-4C0F-8D31-17B7A20D4570}
inline constexpr _GUID CLSID_WebRequest = {0x2CBDB34D, 0xC74A, 0x4C0F, {0x8D, 0x31, 0x17, 0xB7, 0xA2, 0x0D, 0x45, 0x70}};

class IWebRequest : public IUnknown {
public:
    // Creates the request managers (once) and makes defaultNotify the target of
    // AsynRequest(Request*); a second call keeps the first notify object. Returns 0.
    virtual HRESULT Initialize(IRespondNotify* defaultNotify) = 0;
    // Stores the proxy every later request uses unless it names its own: 0 stored; 1 refused
    // (null record, not initialised, null host, unknown kind) or cleared (empty host, or a null
    // user or password).
    virtual HRESULT SetProxy(const Proxy* proxy) = 0;
    // Makes requests to host:port connect to address instead of resolving the name. Returns 0.
    virtual HRESULT SetHostResolve(const char* host, uint32_t port, const char* address) = 0;
    // Header lines used by requests that bring none; E_FAIL for a null pointer, E_INVALIDARG
    // (nothing changed) for a line longer than kMaxHeaderLine.
    virtual HRESULT SetDefaultHeader(RequestHeader* header) = 0;
    // Sends and waits for the completion, at most as long as all attempts may take. Returns the
    // completion code (RESPOND_BAD_REQUEST for null pointers, a bad URL or method, or a component
    // that is not initialised).
    virtual uint32_t SynRequest(Request* request, Respond* respond) = 0;
    // Asynchronous forms: the request id, or 0 when nothing was started.
    virtual uint32_t AsynRequest(Request* request) = 0;
    virtual uint32_t AsynRequest(Request* request, IRespondNotify* notify) = 0;
    virtual uint32_t AsynRequest(Request* request, WBASE_NOTIFY* notify) = 0;
    // Stops every manager and every request still running. Returns 0.
    virtual HRESULT Uninstall() = 0;
    // CA bundle (PEM file) that server certificates are verified against; null or empty for the
    // system's trust store. Returns 0.
    virtual HRESULT SetCaBundle(const char* path) = 0;

protected:
    virtual ~IWebRequest() = default;
};

}  // namespace webrequest

// The module's entry functions: WDllGetInfo_WebRequest, WDllGetComponentObject_WebRequest,
// WDllCanUnloadNow_WebRequest, WDllCreateComponent_WebRequest and ZMDll_WebRequest.
ZM_DECLARE_COMPONENT_MODULE(WebRequest)
