// The component "OnlineManager": creates the platform and gateway signalling connections
// through the component factory, the platform login object and the gateway tunnel, and hands
// out their interfaces. Its operations run on the conference core's thread and take no lock.
// The module's five entry functions are declared in OnlineManagerModule.h.
#pragma once

#include "ZODudu/wmultiavmp/zbp_port/IZbpConnection.h"
#include "framecore/framework/ComponentDll.h"
#include "onlinemanager/IOnlineManager.h"

namespace onlinemanager {

class GwConnectionImp;
class PaasOnlineImp;

class OnlineManager : public IOnlineManager, public FRAMEWORKSDK::CFrameUnknown {
public:
    // The row of the module's template table: null for a null result pointer and for a missing
    // factory (*result E_FAIL).
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                               int32_t* result);

    OnlineManager(IUnknown* outer, IComponentFactory* factory);
    // Undoes what Initialize made when the owner did not call Destroy.
    ~OnlineManager() override;

    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override;

    int32_t Initialize(IUnknown* webRequest) override;
    HRESULT GetZbpConnectionForAVMP(IUnknown** out) override;
    HRESULT GetPaasOnline(IPaasOnline** out) override;
    HRESULT GetMeetingTunnel(TunnelType type, IMeetingTunnel** out) override;
    HRESULT Destroy() override;

private:
    // A signalling connection from the factory, or the framework's error.
    HRESULT CreateConnection(avcore::IZbpConnection** out);

    IComponentFactory* m_factory = nullptr;  // not counted
    avcore::IZbpConnection* m_zbp_connect = nullptr;
    avcore::IZbpConnection* m_gw_zbp_connect = nullptr;
    PaasOnlineImp* m_paas_online = nullptr;
    GwConnectionImp* m_gw_connection = nullptr;
    TunnelType m_tunnelType = TunnelType(0);
};

}  // namespace onlinemanager

extern const ComponentTemplate g_ComponentTemplates_OnlineManager[];
extern const int32_t g_cComponentTemplates_OnlineManager;
