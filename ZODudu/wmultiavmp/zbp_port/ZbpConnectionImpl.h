// The component "ZbpConnection": the client's one long-lived connection to the platform's
// signalling server. It finds the server through the access-server query, opens one TCP session
// through the session base, logs in (BASE 10000), joins and leaves one group, keeps the login
// alive across failures (a 1 s tick checks the reconnector) and hands the JSON messages of every
// business to its handlers. The same class logs in to an older media gateway with XML commands
// (LoginOldGw; server types 0 and 1).
//
// Threads: the interface's callers; the connection's executor thread (session events, the
// reader, the tick's check); the timer thread (OnTimer, which only posts); the access query's
// thread (its completion, OnCpQueryCb).
// Locks: m_lock (recursive) guards the listener set and the business registry. Every listener
// call and every offer to a registered business is made while it is held, so a listener may
// call the connection again on the same thread, but must not wait there for another thread
// that needs the lock. A listener on the executor thread may release the last reference to the
// connection: each session handler and the tick's check hold a reference of their own while
// they run (when the object is counted and not aggregated), so the object is destroyed when the
// handler returns, on the executor thread, with no handler left to wait for. The access
// query's completion (OnLoginResult(30) on the query thread) holds none: a listener must not
// release the last reference there.
// The status and the three flags are atomics; the stored strings are
// written by the login calls before the work that reads them starts.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include <rapidjson/document.h>

#include "ZODudu/wmultiavmp/BaseSession.h"
#include "ZODudu/wmultiavmp/GlobalInterface.h"
#include "ZODudu/wmultiavmp/zbp_port/AccessQueryThread.h"
#include "ZODudu/wmultiavmp/zbp_port/AvBusinessImpl.h"
#include "ZODudu/wmultiavmp/zbp_port/IZbpConnection.h"
#include "ZODudu/wmultiavmp/zbp_port/OnlineBusinessImpl.h"
#include "ZODudu/wmultiavmp/zbp_port/TMsgBusinessImpl.h"
#include "ZODudu/wmultiavmp/zbp_port/ZbpListenerSet.h"
#include "framecore/base/WLock.h"
#include "framecore/framework/ITimerManager.h"

class TiXmlElement;

namespace zbp_port {

// {633B9917-776A-4267-AE8E-B67D29366CB5}
inline constexpr _GUID CLSID_ZbpConnection = {0x633B9917, 0x776A, 0x4267, {0xAE, 0x8E, 0xB6, 0x7D, 0x29, 0x36, 0x6C, 0xB5}};

// The text with the string values of "token", "publish_token" and "subscribe_token" and the
// "val" of the gateway's PublishToken and SubscribeToken fields replaced by "***", for log lines.
std::string MaskSecretValues(const char* text, size_t length);

class ZbpConnectionImpl : public avcore::IZbpConnection,
                          public FRAMEWORKSDK::CFrameUnknown,
                          public wmultiavmp::CBaseSession,
                          public IWTimer {
public:
    enum ConnectionStatus : int32_t {
        CONN_STATUS_UNCONNECT = 0,
        CONN_STATUS_ACCESSQUERYING = 1,
        CONN_STATUS_CP_CONNECTING = 2,
        CONN_STATUS_CP_CONNECTED = 3,
        CONN_STATUS_LOGINED = 4,
        CONN_STATUS_GROUPJOING = 5,
        CONN_STATUS_GROUPJOINED = 6,
    };
    enum ServerType : uint32_t { ZBP_SERVER_OLDGW = 0, ZBP_SERVER_ZBPGW = 1, ZBP_SERVER_CP = 2 };
    // The custom message the tick posts to the executor thread.
    static constexpr uint32_t kTickMsg = 10;
    static constexpr uint32_t kTickMs = 1000;
    static constexpr size_t kMaxIdLength = 511;

    // The create function of the component row: null for a null result pointer or when the
    // constructor failed (no factory), else the non-delegating unknown.
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                               int32_t* result);

    ZbpConnectionImpl(IUnknown* outer, IComponentFactory* factory, HRESULT* result);
    ~ZbpConnectionImpl() override;

    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override;

    // avcore::IZbpConnection
    HRESULT AddListener(avcore::IZbpConnectionListener* listener) override;
    HRESULT RemoveListener(avcore::IZbpConnectionListener* listener) override;
    HRESULT Login(const char* serverAddr, avcore::IZbpHttpClient* httpClient, const char* appId, const char* token,
                  const char* deviceId, const char* companyId, const char* userId, const char* mutexType,
                  const char* extendInfo, bool forceLogin, bool registeredUser) override;
    HRESULT LoginOldGw(const _GUID& groupId, const char* userId, uint32_t checkCode, uint16_t gwAppId,
                       const char* serverAddr) override;
    HRESULT Logout() override;
    int32_t GetCurrentStatus() override;
    int32_t GetServerType() override { return int32_t(m_serverType.load()); }
    WBASELIB::TStringBase<char> GetServerAddr() override;
    WBASELIB::TStringBase<char> GetCurrentAppId() override;
    WBASELIB::TStringBase<char> GetCurrentUserId() override;
    WBASELIB::TStringBase<char> GetCurrentGroupId() override;
    uint16_t GetGwApplicationId() override { return m_gwAppId.load(); }
    WBASELIB::TStringBase<char> GetGwMixerUserId() override;
    WBASELIB::TStringBase<char> GetCurrentDeviceId() override;
    avcore::ZbpPortErrCode JoinGroup(const char* groupId) override;
    HRESULT LeaveGroup() override;
    HRESULT RegistZbpBusiness(avcore::IZbpBusinessBase* business) override;
    HRESULT UnRegistZbpBusiness(avcore::IZbpBusinessBase* business) override;
    HRESULT GetZbpBusiness(const _GUID& iid, void** business) override;
    HRESULT SendBusinessCmd(const rapidjson::Document& doc) override;
    HRESULT SendBusinessCmdRaw(const char* data, int length) override;

    // The access URL asked when Login gets an empty server address; there is none by default,
    // and such a login then fails.
    void SetDefaultAccessUrl(const std::string& url);

    // The internal status (0 to 6).
    ConnectionStatus GetInternalStatus() const { return m_status.load(); }
    // Whether the tick timer runs.
    uint32_t GetTickTimerId() const { return m_tickTimer.load(); }

    // Session base
    void OnSessionClosed(uint16_t sessionId) override;
    void OnSessionReconnected(uint16_t sessionId) override;
    void OnSessionReconnecting(uint16_t sessionId) override;
    void OnSessionCreatFailed(uint16_t sessionId) override;
    void OnSessionCreated(uint16_t sessionId) override;
    void OnSessionSend(uint16_t) override {}
    bool OnSessionData(uint8_t* data, uint32_t length, uint16_t sessionId) override;
    void OnCustomSessionMsg(uint32_t value) override;

    // IWTimer: the tick posts kTickMsg to the executor thread.
    HRESULT OnTimer(uint32_t timerId) override;

    // The access query's completion; also called directly for a session address.
    void OnCpQueryCb(const std::string& address);

private:
    bool DoStartLogin();
    void DoConnectServer(const std::string& address);
    void ChangeToStatus(ConnectionStatus status, avcore::ZbpPortErrCode code);
    bool SendJsonDocument(const rapidjson::Document& doc);
    bool SendXmlElement(const TiXmlElement& element);
    bool SendBytes(const char* data, uint32_t length);
    void SendLoginRequest();
    void SendGwLogin();
    avcore::ZbpPortErrCode DoJoinGroup(const std::string& groupId);
    bool ProcessCpConnBusiness(const rapidjson::Document& doc, int id);
    bool ProcessOldGwCmd(TiXmlElement* element);
    void ReadJson(const char* data, uint32_t length);
    void ReadXml(const char* data, uint32_t length);
    void OnNotProcessed(const char* text);
    void StopTickTimer();

    template <typename Call>
    void Notify(Call&& call) {
        WBASELIB::WAutoLock g(&m_lock);
        m_listeners.ForEach(call);
    }

    WBASELIB::WLock m_lock;
    ZbpListenerSet<avcore::IZbpConnectionListener> m_listeners;  // under m_lock
    std::set<avcore::IZbpBusinessBase*> m_businesses;            // under m_lock

    std::atomic<ConnectionStatus> m_status{CONN_STATUS_UNCONNECT};
    std::atomic<uint32_t> m_serverType{ZBP_SERVER_CP};
    std::atomic<uint16_t> m_gwAppId{0};
    std::atomic<bool> m_loggedOut{false};
    std::atomic<bool> m_reconnecting{false};
    std::atomic<bool> m_loggedInOnce{false};
    std::atomic<bool> m_sessionReconnecting{false};

    // The login's values, written by Login and LoginOldGw; m_valuesLock guards them and the
    // group id and conflict texts, which other threads change.
    mutable std::mutex m_valuesLock;
    std::string m_serverAddr, m_groupId, m_userId, m_appId, m_token, m_companyId, m_mutexType, m_deviceId,
        m_extendInfo, m_defaultAccessUrl;
    std::string m_conflictGuid, m_conflictState, m_conflictExtend;
    std::atomic<uint32_t> m_checkCode{0};
    std::atomic<uint32_t> m_mixerUserId{0};
    std::atomic<bool> m_forceLogin{false};
    std::atomic<bool> m_registeredUser{false};
    avcore::IZbpHttpClient* m_httpClient = nullptr;

    ISessionManager2* m_sessionManager = nullptr;
    // Whether this connection owns the executor's binding to m_sessionManager (see CheckInit).
    bool m_executorOwner = false;
    ITimerAllocator* m_timerAllocator = nullptr;
    std::mutex m_reconnectorLock;  // the reconnector's state; nothing is called under it
    wmultiavmp::CReconnectorState m_reconnector{true};
    std::atomic<uint32_t> m_tickTimer{0};
    // Session handlers and the tick's check under way on the executor; the destructor waits
    // for none to be left.
    std::atomic<int> m_handlersRunning{0};
    // One handler call: counted in m_handlersRunning and holding a reference (see the top of
    // this file). On leaving, the reference is given back first without destroying anything;
    // the count then goes down as the scope's last touch of the connection, since a destructor
    // running on another thread may go on the moment it does; and only when that reference was
    // the last one does the scope destroy the connection, finding no handler left to wait for.
    class HandlerScope {
    public:
        explicit HandlerScope(ZbpConnectionImpl* connection);
        ~HandlerScope();
        HandlerScope(const HandlerScope&) = delete;
        HandlerScope& operator=(const HandlerScope&) = delete;

    private:
        ZbpConnectionImpl* m_connection;
        bool m_held;
    };
    // A reference for a running handler: none for an aggregated object (its outer decides its
    // life) or one nobody counted yet (owned outside the reference count); false then.
    // Given back with DropReference; when that was the last reference the handler's scope
    // deletes the connection.
    bool HoldForHandler();

    AccessQueryThread m_query;
    AvBusinessImpl m_av;
    OnlineBusinessImpl m_online;
    TMsgBusinessImpl m_tmsg;
    wmultiavmp::CGlobalInterface m_global;
};

}  // namespace zbp_port
