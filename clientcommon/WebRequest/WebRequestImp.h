// The web request component's implementation.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "clientcommon/WebRequest/WebRequest.h"
#include "framecore/base/WLock.h"

namespace webrequest {

class CSynRequestManager;
class CAsynRequestManager;
class CAsynRequestExManager;
struct TaskSettings;
class CurlShare;

class WebRequestImp : public IWebRequest, public FRAMEWORKSDK::CFrameUnknown {
public:
    explicit WebRequestImp(IUnknown* outer = nullptr, IComponentFactory* factory = nullptr);
    ~WebRequestImp() override;

    // The component's creator: null without creating when result is null; E_FAIL and null
    // for a null factory; otherwise S_OK and the new object's non-delegating unknown.
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                               int32_t* result);

    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override;

    HRESULT Initialize(IRespondNotify* defaultNotify) override;
    HRESULT SetProxy(const Proxy* proxy) override;
    HRESULT SetHostResolve(const char* host, uint32_t port, const char* address) override;
    HRESULT SetDefaultHeader(RequestHeader* header) override;
    uint32_t SynRequest(Request* request, Respond* respond) override;
    uint32_t AsynRequest(Request* request) override;
    uint32_t AsynRequest(Request* request, IRespondNotify* notify) override;
    uint32_t AsynRequest(Request* request, WBASE_NOTIFY* notify) override;
    HRESULT Uninstall() override;
    HRESULT SetCaBundle(const char* path) override;

private:
    // Copies the caller's record with the component's default header lines and stored proxy
    // filled in where the record names none; the returned record points into `storage`.
    struct Prepared;
    bool Prepare(const Request* request, Prepared* out);

    // Guards the settings below and the manager pointers. While it is held a request is
    // handed to a manager, which takes the task-id lock, the host table's lock, the manager's
    // and a loop's lock (never the other way round); no event is delivered under it, and
    // stopping the managers happens outside it.
    WBASELIB::WLock m_lock;
    bool m_logBound = false;  // this object holds one use of the module log
    bool m_initialized = false;
    std::unique_ptr<CurlShare> m_share;  // outlives every loop that uses it
    std::unique_ptr<CSynRequestManager> m_syn;
    std::unique_ptr<CAsynRequestManager> m_asyn;
    std::unique_ptr<CAsynRequestExManager> m_asynEx;
    std::vector<std::string> m_defaultHeader;
    bool m_hasProxy = false;
    Proxy m_proxyRecord;
    std::string m_proxyHost, m_proxyUser, m_proxyPassword;
    std::string m_caBundle;
};

}  // namespace webrequest
