#include "framecore/sessionmanager/SessionGlobalConfig.h"

#include <sys/msg.h>

#include <cstring>

#include "framecore/framework/FrameUnknown.h"
#include "framecore/framework/IMemoryAllocator.h"
#include "framecore/framework/ITimerManager.h"
#include "framecore/framework/configcenter/ConfigCenter.h"
#include "framecore/sessionmanager/ServerSelector.h"
#include "framecore/sessionmanager/SessionLog.h"
#include "framecore/wnetwork/IWNetwork.h"

namespace zmsession {

uint32_t CSessionNetworkAdapter::TCP_Send(uint32_t socketId, const char* data, int32_t length) {
    if (!m_network) return WNET_ERR_NOT_INITIALIZED;
    return m_network->TCP_Send(socketId, const_cast<char*>(data), length);
}

uint32_t CSessionNetworkAdapter::TCP_SendOOB(uint32_t socketId, const char* data, int32_t length) {
    if (!m_network) return WNET_ERR_NOT_INITIALIZED;
    return m_network->TCP_SendOOB(socketId, const_cast<char*>(data), length);
}

uint32_t CSessionNetworkAdapter::UDP_Send(uint32_t socketId, const char* data, int32_t length, uint32_t ipv4,
                                          uint16_t port) {
    if (!m_network) return WNET_ERR_NOT_INITIALIZED;
    return m_network->UDP_Send(socketId, const_cast<char*>(data), length, ipv4, port);
}

}  // namespace zmsession

CGlobalConfig::CGlobalConfig() = default;

CGlobalConfig::~CGlobalConfig() { Release(); }

namespace {

template <typename T>
HRESULT QueryService(IComponentFactory* factory, REFIID iid, T** out) {
    void* p = nullptr;
    HRESULT hr = factory->QueryInterface(iid, &p);
    if (FAILED(hr)) return hr;
    if (!p) return E_NOINTERFACE;
    *out = static_cast<T*>(p);
    return S_OK;
}

template <typename T>
void ReleaseRef(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

}  // namespace

HRESULT CGlobalConfig::Init(IComponentFactory* factory, bool server) {
    if (!factory) return E_POINTER;
    // Interfaces obtained before a failure stay until Release.
    HRESULT hr = QueryService(factory, IID_IWNetwork, &m_pNetwork);
    if (FAILED(hr)) return hr;
    hr = QueryService(factory, IID_IMemoryAllocator, &m_pMemoryAllocator);
    if (FAILED(hr)) return hr;
    hr = QueryService(factory, IID_ITimerAllocator, &m_pTimerAllocator);
    if (FAILED(hr)) return hr;
    hr = QueryService(factory, IID_IConfigCenter, &m_pConfigCenter);
    if (FAILED(hr)) return hr;
    hr = QueryService(factory, IID_IZbTimerManager, &m_pTimerManager);
    if (FAILED(hr)) return hr;
    return SetUp(server);
}

HRESULT CGlobalConfig::InitParts(IWNetwork* network, IMemoryAllocator* allocator, IZbTimerManager* timerManager,
                                 ITimerAllocator* timerAllocator, IConfigCenter* configCenter, bool server) {
    if (!network || !allocator) return E_POINTER;
    m_pNetwork = network;
    m_pNetwork->AddRef();
    m_pMemoryAllocator = allocator;
    m_pMemoryAllocator->AddRef();
    if ((m_pTimerManager = timerManager)) m_pTimerManager->AddRef();
    if ((m_pTimerAllocator = timerAllocator)) m_pTimerAllocator->AddRef();
    if ((m_pConfigCenter = configCenter)) m_pConfigCenter->AddRef();
    // Started from parts (tools and tests on one host): the selector's ping socket stays on
    // the loopback address.
    m_selectorBindAddr = 0x0100007F;
    return SetUp(server);
}

HRESULT CGlobalConfig::SetUp(bool server) {
    m_sessionNetwork.Bind(m_pNetwork);
    if (!m_msgWriter.Init(&m_sessionNetwork, m_pMemoryAllocator)) return E_FAIL;
    m_bServer = server;
    m_pServerSelector = new CServerSelector;
    m_pServerSelector->SetPingSocketAddress(m_selectorBindAddr);
    if (!m_pServerSelector->Init(m_pNetwork, &m_msgWriter, &m_msgPool, m_pConfigCenter)) return E_FAIL;
    if (!m_pServerSelector->Start()) return E_FAIL;
    return S_OK;
}

void CGlobalConfig::Release() {
    if (m_pServerSelector) {
        m_pServerSelector->Release();
        delete m_pServerSelector;
        m_pServerSelector = nullptr;
    }
    m_msgWriter.Release();
    m_sessionNetwork.Bind(nullptr);
    // Every record handed out must have come back: the pools are emptied.
    m_eventPool.Clear();
    m_msgPool.Clear();
    ReleaseRef(m_pNetwork);
    ReleaseRef(m_pMemoryAllocator);
    ReleaseRef(m_pTimerAllocator);
    ReleaseRef(m_pTimerManager);
    ReleaseRef(m_pConfigCenter);
}

SESSION_EVENT2* CGlobalConfig::AllocEvent() {
    SESSION_EVENT2* e = m_eventPool.Alloc();
    if (e) *e = SESSION_EVENT2{};
    return e;
}

void CGlobalConfig::FreeEvent(SESSION_EVENT2* event) {
    if (!event) return;
    if (event->pBuffer) {
        event->pBuffer->Release();
        event->pBuffer = nullptr;
    }
    if (event->pNetEvent) {
        if (m_pNetwork) {
            if (event->bTcp)
                m_pNetwork->TCP_FreeMsg(event->dwSock, event->pNetEvent);
            else
                m_pNetwork->UDP_FreeMsg(event->dwSock, event->pNetEvent);
        }
        event->pNetEvent = nullptr;
    }
    m_eventPool.Free(event);
}

void CGlobalConfig::SetSecurityKeys(const SessionSecurityKeys& keys) {
    WBASELIB::WAutoLock guard(&m_keysLock);
    m_keys = keys;
}

SessionSecurityKeys CGlobalConfig::GetSecurityKeys() {
    WBASELIB::WAutoLock guard(&m_keysLock);
    return m_keys;
}
