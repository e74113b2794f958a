// The platform login as the bridge sees it: IPaasOnline (login, relogin, logout, the connection
// properties, the user-status object and the platform meeting tunnel), its listener
// IPaasOnlineNotify, and the reconnection strategy the bridge supplies.
#pragma once

#include <cstdint>

#include "framecore/framework/FrameUnknown.h"
#include "onlinemanager/IOnlineManager.h"
#include "onlinemanager/PresenceRecords.h"

namespace onlinemanager {

class IUserOnline;

// The reconnection of either tunnel's connection (platform 1, gateway 2).
class IReconnectionNotify {
public:
    virtual void OnReadyReconnect(TunnelType type) = 0;
    virtual void OnReconnectStart(TunnelType type) = 0;
    virtual void OnReconnectSucess(TunnelType type) = 0;
    virtual void OnReconnectFail(TunnelType type, ErrCode code) = 0;

protected:
    ~IReconnectionNotify() = default;
};

// Implemented by the bridge. Calls arrive on the platform connection's thread, the gateway
// connection's thread, or TriggerNotify's own thread. The operations without a tunnel type are
// never called by this component.
class IPaasOnlineNotify : public IReconnectionNotify {
public:
    using IReconnectionNotify::OnReadyReconnect;
    using IReconnectionNotify::OnReconnectFail;
    using IReconnectionNotify::OnReconnectStart;
    using IReconnectionNotify::OnReconnectSucess;

    virtual void OnOnline() = 0;
    virtual void OnOffline(ErrCode code) = 0;
    virtual void OnReadyReconnect() = 0;
    virtual void OnReconnectStart() = 0;
    virtual void OnReconnectSucess() = 0;
    virtual void OnReconnectFail(ErrCode code) = 0;

protected:
    ~IPaasOnlineNotify() = default;
};

// Implemented by the bridge: decides whether a broken platform connection is reconnected.
class IReconnectionStrategy {
public:
    enum Decision : int32_t { kWait = 0, kReconnect = 1, kStop = 2 };

    virtual ~IReconnectionStrategy() = default;
    // 1 reconnect now, 2 stop, any other value: not now (asked again on the next tick).
    virtual int32_t QueryReconnect() = 0;
    // The bridge's own question of the same form; this component never asks it.
    virtual int32_t QueryRelogin() = 0;
};

class IPaasOnline {
public:
    // The listener registry: a null listener is ignored; a listener is kept once.
    virtual void AddNotify(IPaasOnlineNotify* notify) = 0;
    virtual void RmvNotify(IPaasOnlineNotify* notify) = 0;
    virtual void ClearNotify() = 0;
    // The factory is not used.
    virtual bool InitModel(IComponentFactory* factory) = 0;
    virtual bool UninitModel() = 0;
    // True when the login request was sent; the outcome comes as OnOnline or OnOffline.
    virtual bool Login(const LoginParam& param, bool force) = 0;
    // The last Login again: true at once while online, false while a login is under way or
    // before any Login.
    virtual bool Relogin(bool force) = 0;
    virtual bool Logout() = 0;
    // Copies the property's text with its terminating zero; false (buffer untouched) for a
    // null buffer, a size that leaves no room for the zero, or a property with no value.
    virtual bool GetConnectProperty(ConnectProperty key, char* buffer, int size) = 0;
    // Announces the login state again (OnOnline, or OnOffline(30)) on a thread of its own;
    // false when that thread cannot start.
    virtual bool TriggerNotify() = 0;
    // 0 or E_FAIL; the pointers stay owned by this object.
    virtual HRESULT GetUserOnline(IUserOnline** out) = 0;
    virtual HRESULT GetMeetingTunnel(IMeetingTunnel** out) = 0;
    // Null allowed; not owned. Always 0.
    virtual HRESULT SetReconnectionStrategy(IReconnectionStrategy* strategy) = 0;

protected:
    ~IPaasOnline() = default;
};

}  // namespace onlinemanager
