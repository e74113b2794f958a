#include "Adaptor/PaasOnlineAdaptor/OnlineMgrAdaptor.h"

#include "Adaptor/PaasOnlineAdaptor/PaasOnlineAdaptor.h"
#include "onlinemanager/IPaasOnline.h"

std::shared_ptr<OnlineMgrAdaptor> OnlineMgrAdaptor::initWithOnlineMgr(onlinemanager::IOnlineManager* onlineMgr) {
    return zmplatform::make<OnlineMgrAdaptor>(onlineMgr);
}

std::shared_ptr<PaasOnlineAdaptor> OnlineMgrAdaptor::paasOnlineAdaptor() {
    std::lock_guard<std::mutex> g(m_lazyLock);
    if (m_paasOnlineAdaptor == nullptr) {
        onlinemanager::IPaasOnline* paasOnline = nullptr;
        if (m_onlineMgr != nullptr) m_onlineMgr->GetPaasOnline(&paasOnline);
        m_paasOnlineAdaptor = PaasOnlineAdaptor::initWithPaasOnline(paasOnline);
    }
    return m_paasOnlineAdaptor;
}

void OnlineMgrAdaptor::setPaasOnlineAdaptor(std::shared_ptr<PaasOnlineAdaptor> adaptor) {
    std::shared_ptr<PaasOnlineAdaptor> old;
    std::lock_guard<std::mutex> g(m_lazyLock);
    old = std::exchange(m_paasOnlineAdaptor, std::move(adaptor));
}

int64_t OnlineMgrAdaptor::getMeetingTunnel(int64_t tunnelType) {
    if (m_onlineMgr == nullptr) return static_cast<int32_t>(E_FAIL);
    onlinemanager::IMeetingTunnel* tunnel = nullptr;
    return static_cast<int32_t>(
        m_onlineMgr->GetMeetingTunnel(static_cast<onlinemanager::TunnelType>(tunnelType), &tunnel));
}

int64_t OnlineMgrAdaptor::destroy() {
    if (m_onlineMgr == nullptr) return static_cast<int32_t>(E_FAIL);
    // The adaptor (and those made from it) may be held elsewhere: it lets go of the objects the
    // component is about to free, and the next read makes one over what the component has then.
    std::shared_ptr<PaasOnlineAdaptor> adaptor;
    {
        std::lock_guard<std::mutex> g(m_lazyLock);
        adaptor = std::move(m_paasOnlineAdaptor);
    }
    if (adaptor != nullptr) adaptor->releasePaasOnline();
    const HRESULT result = m_onlineMgr->Destroy();
    // A component torn down has waited for its calls under way and freed its objects: the sinks
    // made for them can go with the adaptors instead of being kept.
    if (adaptor != nullptr && result == S_OK) adaptor->paasOnlineFreed();
    return static_cast<int32_t>(result);
}
