#include "onlinemanager/OnlineManager.h"

#include <mutex>

#include "ZODudu/wmultiavmp/zbp_port/ZbpConnectionImpl.h"
#include "framecore/framework/log/LogBindings.h"
#include "onlinemanager/GwConnectionImp.h"
#include "onlinemanager/OnlineLog.h"
#include "onlinemanager/OnlineManagerModule.h"
#include "onlinemanager/PaasOnlineImp.h"

namespace onlinemanager {

namespace {

constexpr HRESULT kOmNoFactory = 1;
constexpr HRESULT kOmMisuse = 1;

}  // namespace

FRAMEWORKSDK::INonDelegatingUnknown* OnlineManager::CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                                   int32_t* result) {
    if (result == nullptr) return nullptr;
    ONLINE_LOG(2, "OnlineManager::CreateInstance.\n");
    OnlineManager* object = new OnlineManager(outer, factory);
    if (factory == nullptr) {
        *result = E_FAIL;
        delete object;
        object = nullptr;
    } else {
        *result = S_OK;
    }
    ONLINE_LOG(2, "OnlineManager::CreateInstance :%p.\n", static_cast<void*>(object));
    return object;
}

OnlineManager::OnlineManager(IUnknown* outer, IComponentFactory* factory)
    : CFrameUnknown("OnlineManager", outer, factory), m_factory(factory) {}

OnlineManager::~OnlineManager() {
    if (m_factory != nullptr) Destroy();
}

HRESULT OnlineManager::NonDelegatingQueryInterface(REFIID iid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (iid == IID_OnlineManager) return GetComponentInterface(static_cast<IOnlineManager*>(this), ppv);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
}

HRESULT OnlineManager::CreateConnection(avcore::IZbpConnection** out) {
    return m_factory->CreateComponent(zbp_port::CLSID_ZbpConnection, avcore::IID_IZbpConnection, nullptr,
                                      reinterpret_cast<void**>(out));
}

int32_t OnlineManager::Initialize(IUnknown* webRequest) {
    ONLINE_LOG(2, "OnlineManager::Initialize.\n");
    if (m_factory == nullptr) return kOmNoFactory;
    HRESULT hr = S_OK;
    if (m_zbp_connect == nullptr) {
        hr = CreateConnection(&m_zbp_connect);
        if (hr < 0) {
            m_zbp_connect = nullptr;
            ONLINE_LOG(2, "OnlineManager::Initialize Create Zbp Connection Component Fail.\n");
            return hr;
        }
    }
    IReconnectionNotify* reconnection = nullptr;
    if (m_paas_online == nullptr) {
        m_paas_online = new PaasOnlineImp(m_zbp_connect, webRequest);
        m_paas_online->InitModel(m_factory);
        reconnection = m_paas_online;
    }
    if (m_gw_zbp_connect == nullptr) {
        hr = CreateConnection(&m_gw_zbp_connect);
        if (hr < 0) {
            m_gw_zbp_connect = nullptr;
            ONLINE_LOG(2, "OnlineManager::GetMeetingTunnel Create Gw Connection Component Fail.\n");
            return hr;
        }
    }
    if (m_gw_connection == nullptr) {
        m_gw_connection = new GwConnectionImp(m_gw_zbp_connect, reconnection);
        m_gw_connection->InitModel();
    }
    return hr;
}

HRESULT OnlineManager::GetZbpConnectionForAVMP(IUnknown** out) {
    ONLINE_LOG(2, "OnlineManager::GetZbpConnectionForAVMP, tunnel=%d.\n", int(m_tunnelType));
    if (m_factory == nullptr) return kOmNoFactory;
    if (out == nullptr) {
        ONLINE_LOG(2, "OnlineManager::GetZbpConnectionForAVMP invalid argument.\n");
        return kOmMisuse;
    }
    if (m_tunnelType == kTunnelPlatform) {
        *out = m_zbp_connect;
        return S_OK;
    }
    if (m_tunnelType == kTunnelGateway) {
        *out = m_gw_zbp_connect;
        return S_OK;
    }
    *out = nullptr;
    ONLINE_LOG(2, "[error] You must first call GetMeetingTunnel(&ptr) and ptr->JoinMeeting().");
    return E_FAIL;
}

HRESULT OnlineManager::GetPaasOnline(IPaasOnline** out) {
    if (m_factory == nullptr) return kOmNoFactory;
    if (out == nullptr) {
        ONLINE_LOG(2, "OnlineManager::GetPaasOnline invalid argument.\n");
        return kOmMisuse;
    }
    if (m_paas_online == nullptr) {
        ONLINE_LOG(2, "OnlineManager::GetPaasOnline m_pass_online = nullptr.\n");
        return S_OK;
    }
    *out = m_paas_online;
    return S_OK;
}

HRESULT OnlineManager::GetMeetingTunnel(TunnelType type, IMeetingTunnel** out) {
    ONLINE_LOG(2, "%s()\n", "GetMeetingTunnel");
    if (m_factory == nullptr) return kOmNoFactory;
    if (out == nullptr) {
        ONLINE_LOG(2, "OnlineManager::GetMeetingTunnel invalid argument.\n");
        return kOmMisuse;
    }
    m_tunnelType = type;
    if (type == kTunnelPlatform) {
        if (m_paas_online == nullptr) {
            ONLINE_LOG(2, "OnlineManager::GetMeetingTunnel m_paas_online = nullptr.\n");
            return kOmMisuse;
        }
        IMeetingTunnel* tunnel = nullptr;
        if (m_paas_online->GetMeetingTunnel(&tunnel) != S_OK || tunnel == nullptr) {
            ONLINE_LOG(2, "OnlineManager::GetMeetingTunnel GetMeetingTunnel failed from paas.\n");
            return kOmMisuse;
        }
        *out = tunnel;
        return S_OK;
    }
    if (m_gw_zbp_connect == nullptr || m_gw_connection == nullptr) {
        ONLINE_LOG(2, "OnlineManager::GetMeetingTunel m_gw_zbp_connect = nullptr.\n");
        return kOmMisuse;
    }
    *out = m_gw_connection;
    return S_OK;
}

HRESULT OnlineManager::Destroy() {
    ONLINE_LOG(2, "OnlineManager::Destroy.\n");
    if (m_factory == nullptr) return kOmNoFactory;
    if (m_paas_online != nullptr) m_paas_online->UninitModel();
    if (m_gw_connection != nullptr) m_gw_connection->UninitModel();
    delete m_paas_online;
    m_paas_online = nullptr;
    delete m_gw_connection;
    m_gw_connection = nullptr;
    if (m_zbp_connect != nullptr) m_zbp_connect->Release();
    m_zbp_connect = nullptr;
    if (m_gw_zbp_connect != nullptr) m_gw_zbp_connect->Release();
    m_gw_zbp_connect = nullptr;
    return S_OK;
}

}  // namespace onlinemanager

const ComponentTemplate g_ComponentTemplates_OnlineManager[] = {
    {"OnlineManager", &onlinemanager::CLSID_OnlineManager, nullptr, &onlinemanager::OnlineManager::CreateInstance},
};
const int32_t g_cComponentTemplates_OnlineManager = 1;

namespace {

std::mutex g_moduleLogLock;
IWLog* g_moduleLog = nullptr;  // the module's log "OnlineManager", under g_moduleLogLock

void BindModuleLog(IComponentFactory* factory) {
    std::lock_guard<std::mutex> g(g_moduleLogLock);
    if (g_moduleLog != nullptr || factory == nullptr) return;
    IWLog* log = nullptr;
    if (SUCCEEDED(FWInitExLogger(factory, L"OnlineManager", 3, 3, &log)) && log != nullptr) {
        g_moduleLog = log;
        onlinemanager::SetOnlineModuleLog(log);
    }
}

void ReleaseModuleLog() {
    std::lock_guard<std::mutex> g(g_moduleLogLock);
    if (g_moduleLog == nullptr) return;
    onlinemanager::SetOnlineModuleLog(nullptr);
    FWReleaseExLogger(g_moduleLog);
    g_moduleLog = nullptr;
}

}  // namespace

HRESULT WDllGetInfo_OnlineManager(uint32_t* version, uint32_t* count, uint32_t* flags) {
    return CPDllGetInfo(version, count, flags);
}

HRESULT WDllGetComponentObject_OnlineManager(const ComponentTemplate** table, int32_t* count) {
    if (table != nullptr) *table = g_ComponentTemplates_OnlineManager;
    if (count != nullptr) *count = g_cComponentTemplates_OnlineManager;
    return S_OK;
}

HRESULT WDllCanUnloadNow_OnlineManager() {
    const HRESULT hr = CPDllCanUnloadNow();
    ReleaseModuleLog();
    return hr;
}

HRESULT WDllCreateComponent_OnlineManager(REFCLSID clsid, REFIID iid, IUnknown* outer, IComponentFactory* factory,
                                          void** ppv) {
    BindModuleLog(factory);
    return CPDllCreateComponent2(clsid, iid, outer, factory, ppv, g_ComponentTemplates_OnlineManager,
                                 g_cComponentTemplates_OnlineManager);
}

HRESULT ZMDll_OnlineManager(ComponentDll* table) {
    if (table == nullptr) return E_POINTER;
    if (table->cbSize != COMPONENTDLL_MODULE_SIZE) return E_FAIL;
    table->GetInfo = WDllGetInfo_OnlineManager;
    table->GetComponentObject = WDllGetComponentObject_OnlineManager;
    table->CanUnloadNow = WDllCanUnloadNow_OnlineManager;
    table->CreateComponent = WDllCreateComponent_OnlineManager;
    return S_OK;
}
