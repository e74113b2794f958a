// The platform login: logs the client in over the platform signalling connection, keeps the
// login state and the connection properties, announces going online and offline, asks the
// bridge's strategy whether a broken connection is reconnected, and owns what depends on the
// login: the platform meeting tunnel (ZbpTunnel), the user-status object and the HTTP client of
// the access-server query.
//
// Threads: the bridge calls IPaasOnline from its own threads; the connection's events arrive on
// its executor thread (and a failed access query's result on the query's thread), each with the
// connection's lock held; TriggerNotify announces on a short-lived thread of its own, which the
// destructor waits for.
// Locks: m_stateLock (recursive) guards the login state, the saved login, the properties, the
// strategy and the serialiser. It is never held while the connection, the strategy, the
// user-status object or a listener is called, so it always comes after the connection's lock.
// m_threadsLock guards only the count of running announcement threads.
// The strategy is asked on the connection's thread without a lock: one that is replaced may still
// be asked once by a reconnection check already under way, so its owner keeps it alive until the
// login object is gone or no reconnection can run.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "ZODudu/wmultiavmp/zbp_port/IZbpConnection.h"
#include "ZODudu/wmultiavmp/zbp_port/IZbpOnline.h"
#include "framecore/base/WLock.h"
#include "onlinemanager/IPaasOnline.h"
#include "onlinemanager/NotifyRegistry.h"

namespace onlinemanager {

class HttpHelper;
class ISerialization;
class UserOnlineImp;

// The number at the start of a member id text: the value of its leading ASCII digits, 0 when
// it does not start with one or the digits exceed 32 bits.
uint32_t LeadingDecimalU32(const char* text);

// The listener registry of a meeting tunnel, shared by both tunnels.
class MeetingTunnelBase : public IMeetingTunnel {
public:
    void AddNotify(IMeetingTunnelNotify* notify) override { m_listeners.AddNotify(notify); }
    void RmvNotify(IMeetingTunnelNotify* notify) override { m_listeners.RmvNotify(notify); }
    void ClearNotify() override { m_listeners.ClearNotify(); }

protected:
    ~MeetingTunnelBase() = default;
    // A join still waiting for its result is cut off by a reconnection: 50001, once.
    void ReportJoinCutOff(const char* where);

    NotifyRegistry<IMeetingTunnelNotify> m_listeners;
    std::atomic<bool> m_joinPending{false};
};

class PaasOnlineImp : public IPaasOnline, public IReconnectionNotify, public avcore::IZbpConnectionListener {
public:
    // The platform meeting tunnel: the meeting is a group of the signalling server; joining
    // needs the platform login. It receives the platform connection's reconnection events.
    class ZbpTunnel : public MeetingTunnelBase, public avcore::IZbpConnectionListener {
    public:
        static constexpr TunnelType kType = kTunnelPlatform;

        bool JoinMeeting(JoinData data) override;
        bool LeaveMeeting() override;

        void OnLoginResult(avcore::ZbpPortErrCode, const char*, const char*, const char*) override {}
        void OnJoinGroupResult(avcore::ZbpPortErrCode err) override;
        void OnLeaveGroupResult(avcore::ZbpPortErrCode err) override;
        void OnLogouted(avcore::ZbpPortErrCode) override {}
        int OnReconnectStart() override;
        void OnReconnectSucess() override;
        void OnReconnectFail(avcore::ZbpPortErrCode err, const char* conflictDeviceId) override;
        void OnGroupUserJoined(const char* userId) override;
        void OnGroupUserLeaved(const char* userId) override;
        void OnGroupUserSync(const WBASELIB::Vector<WBASELIB::TStringBase<char>>&,
                             const WBASELIB::Vector<avcore::ZbpMediaInfo>&, bool) override {}

    private:
        friend class PaasOnlineImp;
        // The logged-in owner's connection, or null (logging why).
        avcore::IZbpConnection* LoggedInConnection(const char* refusal);

        std::atomic<PaasOnlineImp*> m_owner{nullptr};  // set by InitModel, cleared by UninitModel
    };

    // connection is the presence component's field holding the platform connection (read at
    // every call); webRequest (may be null) serves the access-server query.
    PaasOnlineImp(avcore::IZbpConnection* const& connection, IUnknown* webRequest);
    virtual ~PaasOnlineImp();
    PaasOnlineImp(const PaasOnlineImp&) = delete;
    PaasOnlineImp& operator=(const PaasOnlineImp&) = delete;

    // IPaasOnline
    void AddNotify(IPaasOnlineNotify* notify) override { m_listeners.AddNotify(notify); }
    void RmvNotify(IPaasOnlineNotify* notify) override { m_listeners.RmvNotify(notify); }
    void ClearNotify() override { m_listeners.ClearNotify(); }
    bool InitModel(IComponentFactory* factory) override;
    bool UninitModel() override;
    bool Login(const LoginParam& param, bool force) override;
    bool Relogin(bool force) override;
    bool Logout() override;
    bool GetConnectProperty(ConnectProperty key, char* buffer, int size) override;
    bool TriggerNotify() override;
    HRESULT GetUserOnline(IUserOnline** out) override;
    HRESULT GetMeetingTunnel(IMeetingTunnel** out) override;
    HRESULT SetReconnectionStrategy(IReconnectionStrategy* strategy) override;

    // IReconnectionNotify: passed on to the listeners (the gateway tunnel reports through it).
    void OnReadyReconnect(TunnelType type) override;
    void OnReconnectStart(TunnelType type) override;
    void OnReconnectSucess(TunnelType type) override;
    void OnReconnectFail(TunnelType type, ErrCode code) override;

    // avcore::IZbpConnectionListener (the login's own events; reconnection goes to the tunnel)
    void OnLoginResult(avcore::ZbpPortErrCode err, const char* conflictDeviceId, const char* conflictCustomState,
                       const char* conflictExtendInfo) override;
    void OnJoinGroupResult(avcore::ZbpPortErrCode) override {}
    void OnLeaveGroupResult(avcore::ZbpPortErrCode) override {}
    void OnLogouted(avcore::ZbpPortErrCode err) override;
    int OnReconnectStart() override { return IReconnectionStrategy::kReconnect; }
    void OnReconnectSucess() override {}
    void OnReconnectFail(avcore::ZbpPortErrCode, const char*) override {}
    void OnGroupUserJoined(const char*) override {}
    void OnGroupUserLeaved(const char*) override {}
    void OnGroupUserSync(const WBASELIB::Vector<WBASELIB::TStringBase<char>>&,
                         const WBASELIB::Vector<avcore::ZbpMediaInfo>&, bool) override {}

    // 0 logged out, 1 logging in or reconnecting, 2 online.
    int32_t GetLoginState();

private:
    // The platform connection's reconnection, as the tunnel hands it over.
    int DecideReconnect();
    void ReconnectSucceeded();
    void ReconnectFailed(avcore::ZbpPortErrCode err, const char* conflictDeviceId);
    uint32_t SavedUserId();
    void SetProperty(ConnectProperty key, const std::string& value);
    void SetLoginState(int32_t state);

    NotifyRegistry<IPaasOnlineNotify> m_listeners;
    ZbpTunnel m_tunnel;
    avcore::IZbpConnection* const& m_zbp_connection;
    // The connection's presence business (not counted); set by InitModel, cleared by UninitModel.
    avcore::IZbpOnline* m_business = nullptr;
    int32_t m_loginState = 0;
    LoginParam m_savedLogin;
    std::shared_ptr<ISerialization> m_serializer;
    UserOnlineImp* m_user_online = nullptr;
    IReconnectionStrategy* m_strategy = nullptr;
    HttpHelper* m_http_helper = nullptr;
    std::map<ConnectProperty, std::string> m_properties;
    WBASELIB::WLock m_stateLock;

    std::mutex m_threadsLock;
    std::condition_variable m_threadsDone;
    int m_announcing = 0;  // TriggerNotify threads still running
};

}  // namespace onlinemanager
