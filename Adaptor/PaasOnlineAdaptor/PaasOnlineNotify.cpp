#include "Adaptor/PaasOnlineAdaptor/PaasOnlineNotify.h"

namespace {

// Error codes are signed on the presence client's side; the app sees them widened unsigned
// (a negative code keeps its 32-bit pattern).
uint64_t Widen(onlinemanager::ErrCode code) { return static_cast<uint32_t>(code); }

}  // namespace

void PaasOnlineNotify::setDelegate(std::weak_ptr<PaasOnlineDelegate> delegate) {
    std::lock_guard<std::mutex> g(m_delegateLock);
    m_delegate = std::move(delegate);
}

std::shared_ptr<PaasOnlineDelegate> PaasOnlineNotify::delegate() const {
    std::weak_ptr<PaasOnlineDelegate> weak;
    {
        std::lock_guard<std::mutex> g(m_delegateLock);
        weak = m_delegate;
    }
    return weak.lock();
}

void PaasOnlineNotify::OnReadyReconnect(onlinemanager::TunnelType) { OnReadyReconnect(); }
void PaasOnlineNotify::OnReconnectStart(onlinemanager::TunnelType) { OnReconnectStart(); }
void PaasOnlineNotify::OnReconnectSucess(onlinemanager::TunnelType) { OnReconnectSucess(); }
void PaasOnlineNotify::OnReconnectFail(onlinemanager::TunnelType, onlinemanager::ErrCode code) {
    OnReconnectFail(code);
}

void PaasOnlineNotify::OnOnline() {
    if (auto d = delegate()) d->OnOnline();
}
void PaasOnlineNotify::OnOffline(onlinemanager::ErrCode code) {
    if (auto d = delegate()) d->OnOffline(Widen(code));
}
void PaasOnlineNotify::OnReadyReconnect() {
    if (auto d = delegate()) d->OnReadyReconnect();
}
void PaasOnlineNotify::OnReconnectStart() {
    if (auto d = delegate()) d->OnReconnectStart();
}
void PaasOnlineNotify::OnReconnectSucess() {
    if (auto d = delegate()) d->OnReconnectSucess();
}
void PaasOnlineNotify::OnReconnectFail(onlinemanager::ErrCode code) {
    if (auto d = delegate()) d->OnReconnectFail(Widen(code));
}
