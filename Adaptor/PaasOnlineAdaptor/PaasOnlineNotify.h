// The platform login object's listener: turns its events into PaasOnlineDelegate calls on a
// delegate it holds weakly (the PaasOnlineAdaptor that made it).
//
// Threads: events arrive on the presence client's connection threads (platform and gateway) and
// on TriggerNotify's thread, possibly on several at once; each is passed on synchronously on the
// thread that raised it. A delegate that has gone (or is going) turns the event into nothing.
//
// Lock: m_delegateLock guards the weak reference only; it is never held while the delegate is
// called, so the delegate may do anything, destroy itself included.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "onlinemanager/IPaasOnline.h"

// The platform login's events as the app sees them (error codes widened to 64 bits).
class PaasOnlineDelegate {
public:
    virtual ~PaasOnlineDelegate() = default;
    virtual void OnOnline() = 0;
    virtual void OnOffline(uint64_t errCode) = 0;
    virtual void OnReadyReconnect() = 0;
    virtual void OnReconnectStart() = 0;
    virtual void OnReconnectSucess() = 0;
    virtual void OnReconnectFail(uint64_t errCode) = 0;
};

class PaasOnlineNotify : public onlinemanager::IPaasOnlineNotify {
public:
    PaasOnlineNotify() = default;
    virtual ~PaasOnlineNotify() = default;

    void setDelegate(std::weak_ptr<PaasOnlineDelegate> delegate);
    std::shared_ptr<PaasOnlineDelegate> delegate() const;

    // The presence client reports reconnections only through the tunnel-typed operations: they
    // take the same road as the untyped ones (the tunnel type is not passed on).
    void OnReadyReconnect(onlinemanager::TunnelType type) override;
    void OnReconnectStart(onlinemanager::TunnelType type) override;
    void OnReconnectSucess(onlinemanager::TunnelType type) override;
    void OnReconnectFail(onlinemanager::TunnelType type, onlinemanager::ErrCode code) override;

    void OnOnline() override;
    void OnOffline(onlinemanager::ErrCode code) override;
    void OnReadyReconnect() override;
    void OnReconnectStart() override;
    void OnReconnectSucess() override;
    void OnReconnectFail(onlinemanager::ErrCode code) override;

private:
    mutable std::mutex m_delegateLock;
    std::weak_ptr<PaasOnlineDelegate> m_delegate;
};
