#include "onlinemanager/PaasOnlineImp.h"

#include <cstring>
#include <strings.h>
#include <system_error>
#include <thread>

#include "framecore/base/WTextConv.h"
#include "onlinemanager/HttpHelper.h"
#include "onlinemanager/JsonSerialization.h"
#include "onlinemanager/OnlineLog.h"
#include "onlinemanager/UserOnlineImp.h"

namespace onlinemanager {

namespace {


const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

// The meeting's group id: the GUID's lower-case text without its braces (36 characters).
std::string GroupIdOf(const _GUID& guid) {
    char text[64] = {};
    std::snprintf(text, sizeof(text), "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", unsigned(guid.Data1),
                  unsigned(guid.Data2), unsigned(guid.Data3), guid.Data4[0], guid.Data4[1], guid.Data4[2],
                  guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

}  // namespace

uint32_t LeadingDecimalU32(const char* text) {
    if (text == nullptr || *text < '0' || *text > '9') return 0;
    uint64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + uint64_t(*text - '0');
        if (value > 0xFFFFFFFFull) return 0;
    }
    return uint32_t(value);
}

void MeetingTunnelBase::ReportJoinCutOff(const char* where) {
    if (!m_joinPending.exchange(false)) return;
    ONLINE_LOG(2, "%s, join result notify\n", where);
    m_listeners.Dispatch([](IMeetingTunnelNotify* l) { l->OnTunnelStateChanged(ErrCode(kErrJoinCutByReconnect)); });
}

// ---- ZbpTunnel ----

avcore::IZbpConnection* PaasOnlineImp::ZbpTunnel::LoggedInConnection(const char* refusal) {
    PaasOnlineImp* owner = m_owner.load();
    avcore::IZbpConnection* connection = owner != nullptr ? owner->m_zbp_connection : nullptr;
    if (connection == nullptr) return nullptr;
    if (owner->SavedUserId() == 0 || owner->GetLoginState() != 2) {
        ONLINE_LOG(2, "%s", refusal);
        return nullptr;
    }
    return connection;
}

bool PaasOnlineImp::ZbpTunnel::JoinMeeting(JoinData data) {
    ONLINE_LOG(2, "%s()\n", "JoinMeeting");
    avcore::IZbpConnection* connection = LoggedInConnection("JoinMeeting failed, current not logged in.\n");
    if (connection == nullptr) return false;
    const std::string groupId = GroupIdOf(data.guidMeeting);
    // Pending before the request goes out: its result may be handled before JoinGroup returns.
    m_joinPending = true;
    const avcore::ZbpPortErrCode code = connection->JoinGroup(groupId.c_str());
    if (code != avcore::ZBP_PORT_OK) {
        m_joinPending = false;
        ONLINE_LOG(2, "JoinMeeting failed, code(%d).\n", int(code));
        return false;
    }
    return true;
}

bool PaasOnlineImp::ZbpTunnel::LeaveMeeting() {
    ONLINE_LOG(2, "%s()\n", "LeaveMeeting");
    avcore::IZbpConnection* connection = LoggedInConnection("LeaveMeeting call failed, current not logged in.\n");
    if (connection == nullptr) return false;
    const HRESULT hr = connection->LeaveGroup();
    if (hr < 0) {
        ONLINE_LOG(2, "JoinMeeting failed, ret(0x%x).\n", unsigned(hr));
        return false;
    }
    m_joinPending = false;
    return true;
}

void PaasOnlineImp::ZbpTunnel::OnJoinGroupResult(avcore::ZbpPortErrCode err) {
    ONLINE_LOG(2, "%s()\n", "OnJoinGroupResult");
    ONLINE_LOG(2, "errCode=%d.\n", int(err));
    m_joinPending = false;
    m_listeners.Dispatch([&](IMeetingTunnelNotify* l) { l->OnTunnelStateChanged(ErrCode(err)); });
}

void PaasOnlineImp::ZbpTunnel::OnLeaveGroupResult(avcore::ZbpPortErrCode err) {
    ONLINE_LOG(2, "%s()\n", "OnLeaveGroupResult");
    ONLINE_LOG(2, "errCode=%d.\n", int(err));
    m_listeners.Dispatch([&](IMeetingTunnelNotify* l) { l->OnLeaveMeetingResult(ErrCode(err)); });
}

void PaasOnlineImp::ZbpTunnel::OnGroupUserJoined(const char* userId) {
    ONLINE_LOG(2, "%s()\n", "OnGroupUserJoined");
    const uint32_t id = LeadingDecimalU32(userId);
    ONLINE_LOG(2, "remoteUserId=%u.\n", id);
    m_listeners.Dispatch([&](IMeetingTunnelNotify* l) { l->OnMeetingUserJoined(id); });
}

void PaasOnlineImp::ZbpTunnel::OnGroupUserLeaved(const char* userId) {
    ONLINE_LOG(2, "%s()\n", "OnGroupUserLeaved");
    const uint32_t id = LeadingDecimalU32(userId);
    ONLINE_LOG(2, "remoteUserId=%u.\n", id);
    m_listeners.Dispatch([&](IMeetingTunnelNotify* l) { l->OnMeetingUserLeaved(id); });
}

int PaasOnlineImp::ZbpTunnel::OnReconnectStart() {
    ReportJoinCutOff("OnReconnectStart");
    PaasOnlineImp* owner = m_owner.load();
    return owner != nullptr ? owner->DecideReconnect() : IReconnectionStrategy::kStop;
}

void PaasOnlineImp::ZbpTunnel::OnReconnectSucess() {
    if (PaasOnlineImp* owner = m_owner.load()) owner->ReconnectSucceeded();
}

void PaasOnlineImp::ZbpTunnel::OnReconnectFail(avcore::ZbpPortErrCode err, const char* conflictDeviceId) {
    if (PaasOnlineImp* owner = m_owner.load()) owner->ReconnectFailed(err, conflictDeviceId);
}

// ---- PaasOnlineImp ----

PaasOnlineImp::PaasOnlineImp(avcore::IZbpConnection* const& connection, IUnknown* webRequest)
    : m_zbp_connection(connection) {
    ONLINE_LOG(2, "%s()\n", "PaasOnlineImp");
    m_http_helper = new HttpHelper;
    if (!m_http_helper->Init(webRequest)) {
        delete m_http_helper;
        m_http_helper = nullptr;
    }
}

PaasOnlineImp::~PaasOnlineImp() {
    if (m_tunnel.m_owner.load() != nullptr) UninitModel();
    {
        // An announcement thread still running reads this object.
        std::unique_lock<std::mutex> lock(m_threadsLock);
        m_threadsDone.wait(lock, [&] { return m_announcing == 0; });
    }
    delete m_http_helper;
}

int32_t PaasOnlineImp::GetLoginState() {
    WBASELIB::WAutoLock g(&m_stateLock);
    return m_loginState;
}

void PaasOnlineImp::SetLoginState(int32_t state) {
    WBASELIB::WAutoLock g(&m_stateLock);
    m_loginState = state;
}

uint32_t PaasOnlineImp::SavedUserId() {
    WBASELIB::WAutoLock g(&m_stateLock);
    return m_savedLogin.userId;
}

void PaasOnlineImp::SetProperty(ConnectProperty key, const std::string& value) {
    WBASELIB::WAutoLock g(&m_stateLock);
    m_properties[key] = value;
}

bool PaasOnlineImp::InitModel(IComponentFactory*) {
    ONLINE_LOG(2, "%s()\n", "InitModel");
    m_tunnel.m_owner = this;
    avcore::IZbpConnection* connection = m_zbp_connection;
    if (connection == nullptr) {
        ONLINE_LOG(2, "PaasOnlineImp::InitModel Failed, m_zbp_connection = nullptr.\n");
        return false;
    }
    connection->AddListener(this);
    connection->AddListener(&m_tunnel);
    if (m_business == nullptr) {
        void* business = nullptr;
        if (connection->GetZbpBusiness(avcore::IID_IZbpOnline, &business) < 0) {
            ONLINE_LOG(2, "PaasOnlineImp::InitModel Get Zbp Online Component Fail.\n");
            return false;
        }
        m_business = static_cast<avcore::IZbpOnline*>(business);
    }
    if (m_user_online != nullptr || m_business == nullptr) return true;
    m_user_online = new UserOnlineImp(m_business);
    if (!m_user_online->InitModel()) {
        ONLINE_LOG(2, "%s, m_user_online=%p, InitModel failed.\n", "InitModel", static_cast<void*>(m_user_online));
        delete m_user_online;
        m_user_online = nullptr;
    }
    return true;
}

bool PaasOnlineImp::UninitModel() {
    if (avcore::IZbpConnection* connection = m_zbp_connection) {
        connection->RemoveListener(this);
        connection->RemoveListener(&m_tunnel);
    }
    if (m_user_online != nullptr) {
        m_user_online->UninitModel();
        delete m_user_online;
        m_user_online = nullptr;
    }
    m_business = nullptr;
    Logout();
    m_tunnel.m_owner = nullptr;
    return true;
}

bool PaasOnlineImp::Login(const LoginParam& param, bool force) {
    ONLINE_LOG(2, "%s()\n", "Login");
    avcore::IZbpConnection* connection = m_zbp_connection;
    if (connection == nullptr || param.serverAddrLink.empty() || param.userId == 0) return false;
    if ((StartsWithNoCase(param.serverAddrLink, "http://") || StartsWithNoCase(param.serverAddrLink, "https://")) &&
        m_http_helper == nullptr) {
        ONLINE_LOG(2, "Login online server address is HTTP protocel, but m_http_helper == nullptr.\n");
        return false;
    }
    const std::string userId = std::to_string(param.userId);
    const std::string companyId = std::to_string(param.companyId);
    std::string extendInfo;
    {
        WBASELIB::WAutoLock g(&m_stateLock);
        if (!m_serializer) m_serializer = std::make_shared<JsonSerialization>();
        extendInfo = m_serializer->FormatLoginExtInfo(param.terminalType);
        m_savedLogin = param;
        m_loginState = 1;
    }
    // The token itself stays out of the log.
    ONLINE_LOG(2, "Paas login param: server=%s, appid=%s, token length=%zu.\n", param.serverAddrLink.c_str(),
               param.appId.c_str(), param.token.size());
    ONLINE_LOG(2, "Paas login param: deviceid=%s, companyid=%s, userid=%s.\n", param.deviceId.c_str(),
               companyId.c_str(), userId.c_str());
    ONLINE_LOG(2, "Paas login param: mutex=%s, ext=%s.\n", param.mutexTerminal.c_str(), extendInfo.c_str());
    ONLINE_LOG(2, "Paas login param: force=%d, registeruser=%d.\n", int(force), int(param.bRegisterUser));
    const HRESULT hr = connection->Login(param.serverAddrLink.c_str(), m_http_helper, param.appId.c_str(),
                                         param.token.c_str(), param.deviceId.c_str(), companyId.c_str(),
                                         userId.c_str(), param.mutexTerminal.c_str(), extendInfo.c_str(), force,
                                         param.bRegisterUser);
    if (hr < 0) {
        ONLINE_LOG(2, "Login PaaS failed, ret(0x%x).\n", unsigned(hr));
        return false;
    }
    return true;
}

bool PaasOnlineImp::Relogin(bool force) {
    LoginParam saved;
    int32_t state = 0;
    {
        WBASELIB::WAutoLock g(&m_stateLock);
        saved = m_savedLogin;
        state = m_loginState;
    }
    if (saved.userId == 0) return false;
    if (state == 2) return true;
    if (state == 1) return false;
    return Login(saved, force);
}

bool PaasOnlineImp::Logout() {
    ONLINE_LOG(2, "%s()\n", "Logout");
    avcore::IZbpConnection* connection = m_zbp_connection;
    if (connection == nullptr) return false;
    if (connection->Logout() < 0) {
        ONLINE_LOG(2, "Logout failed.\n");
        return false;
    }
    return true;
}

bool PaasOnlineImp::GetConnectProperty(ConnectProperty key, char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return false;
    WBASELIB::WAutoLock g(&m_stateLock);
    const auto it = m_properties.find(key);
    if (it == m_properties.end()) return false;
    const std::string& value = it->second;
    if (value.size() >= size_t(size)) return false;
    std::memcpy(buffer, value.c_str(), value.size() + 1);
    buffer[size - 1] = '\0';
    return true;
}

bool PaasOnlineImp::TriggerNotify() {
    {
        std::lock_guard<std::mutex> g(m_threadsLock);
        ++m_announcing;
    }
    try {
        std::thread([this] {
            if (GetLoginState() == 2) {
                m_listeners.Dispatch([](IPaasOnlineNotify* l) { l->OnOnline(); });
            } else {
                m_listeners.Dispatch([](IPaasOnlineNotify* l) { l->OnOffline(ErrCode(kErrNotOnline)); });
            }
            std::lock_guard<std::mutex> g(m_threadsLock);
            --m_announcing;
            m_threadsDone.notify_all();
        }).detach();
    } catch (const std::system_error& e) {
        ONLINE_LOG(2, "TriggerNotify cannot start its thread: %s.\n", e.what());
        std::lock_guard<std::mutex> g(m_threadsLock);
        --m_announcing;
        return false;
    }
    return true;
}

HRESULT PaasOnlineImp::GetUserOnline(IUserOnline** out) {
    if (out == nullptr) {
        ONLINE_LOG(2, "PaasOnlineImp::GetUserOnline param error.\n");
        return E_FAIL;
    }
    if (m_user_online == nullptr) {
        ONLINE_LOG(2, "PaasOnlineImp::GetUserOnline m_user_online = nullptr.\n");
        return E_FAIL;
    }
    *out = m_user_online;
    return S_OK;
}

HRESULT PaasOnlineImp::GetMeetingTunnel(IMeetingTunnel** out) {
    ONLINE_LOG(2, "%s()\n", "GetMeetingTunnel");
    if (out == nullptr) {
        ONLINE_LOG(2, "PaasOnlineImp::GetMeetingTunnel param error.\n");
        return E_FAIL;
    }
    *out = &m_tunnel;
    return S_OK;
}

HRESULT PaasOnlineImp::SetReconnectionStrategy(IReconnectionStrategy* strategy) {
    WBASELIB::WAutoLock g(&m_stateLock);
    m_strategy = strategy;
    return S_OK;
}

void PaasOnlineImp::OnReadyReconnect(TunnelType type) {
    m_listeners.Dispatch([&](IPaasOnlineNotify* l) { l->OnReadyReconnect(type); });
}

void PaasOnlineImp::OnReconnectStart(TunnelType type) {
    m_listeners.Dispatch([&](IPaasOnlineNotify* l) { l->OnReconnectStart(type); });
}

void PaasOnlineImp::OnReconnectSucess(TunnelType type) {
    m_listeners.Dispatch([&](IPaasOnlineNotify* l) { l->OnReconnectSucess(type); });
}

void PaasOnlineImp::OnReconnectFail(TunnelType type, ErrCode code) {
    m_listeners.Dispatch([&](IPaasOnlineNotify* l) { l->OnReconnectFail(type, code); });
}

void PaasOnlineImp::OnLoginResult(avcore::ZbpPortErrCode err, const char* conflictDeviceId,
                                  const char* conflictCustomState, const char* conflictExtendInfo) {
    ONLINE_LOG(2, "%s(), errCode=%d.\n", "OnLoginResult", int(err));
    if (err == avcore::ZBP_PORT_OK) {
        LoginParam saved;
        {
            WBASELIB::WAutoLock g(&m_stateLock);
            m_loginState = 2;
            m_properties[kPropertyOnline] = "true";
            saved = m_savedLogin;
        }
        m_listeners.Dispatch([](IPaasOnlineNotify* l) { l->OnOnline(); });
        if (m_user_online != nullptr) {
            m_user_online->SetLoginUser(saved.userId, saved.terminalType);
            m_user_online->LoginResultNotify(err);
        }
        return;
    }
    {
        WBASELIB::WAutoLock g(&m_stateLock);
        if (err == avcore::ZBP_PORT_LOGIN_CONFLICT) {
            ONLINE_LOG(2, "%s(), szConflictDeviceId=%s.\n", "OnLoginResult", OrEmpty(conflictDeviceId));
            ONLINE_LOG(2, "%s(), szConflictCustomState=%s.\n", "OnLoginResult", OrEmpty(conflictCustomState));
            ONLINE_LOG(2, "%s(), szConflictExtendInfo=%s.\n", "OnLoginResult", OrEmpty(conflictExtendInfo));
            m_properties[kPropertyConflictCustom] = OrEmpty(conflictCustomState);
            m_properties[kPropertyConflictDeviceId] = OrEmpty(conflictDeviceId);
        }
        m_loginState = 0;
        m_properties[kPropertyOnline] = "false";
    }
    m_listeners.Dispatch([&](IPaasOnlineNotify* l) { l->OnOffline(ErrCode(err)); });
    if (m_user_online != nullptr) {
        m_user_online->SetLoginUser(0, zbmeeting::TerminalType(0));
        m_user_online->LoginResultNotify(err);
    }
}

void PaasOnlineImp::OnLogouted(avcore::ZbpPortErrCode err) {
    ONLINE_LOG(2, "%s(), errCode=%d.\n", "OnLogouted", int(err));
    {
        WBASELIB::WAutoLock g(&m_stateLock);
        m_loginState = 0;
        m_properties[kPropertyOnline] = "false";
    }
    if (m_user_online != nullptr) {
        m_user_online->SetLoginUser(0, zbmeeting::TerminalType(0));
        m_user_online->LogoutedNotify();
    }
    const ErrCode code = err == avcore::ZBP_PORT_LOGIN_CONFLICT ? ErrCode(kErrLoginConflict) : ErrCode(err);
    m_listeners.Dispatch([&](IPaasOnlineNotify* l) { l->OnOffline(code); });
}

int PaasOnlineImp::DecideReconnect() {
    IReconnectionStrategy* strategy = nullptr;
    bool wasOnline = false;
    {
        WBASELIB::WAutoLock g(&m_stateLock);
        wasOnline = m_loginState == 2;
        if (wasOnline) m_loginState = 1;
        strategy = m_strategy;
    }
    if (wasOnline) {
        ONLINE_LOG(2, "%s()\n", "OnReconnectStart");
        OnReadyReconnect(ZbpTunnel::kType);
    }
    if (strategy == nullptr) {
        ONLINE_LOG(2, "Reconnect can't work, strategy == nullptr.\n");
    } else {
        const int32_t decision = strategy->QueryReconnect();
        if (decision == IReconnectionStrategy::kReconnect) {
            OnReconnectStart(ZbpTunnel::kType);
            return IReconnectionStrategy::kReconnect;
        }
        if (decision != IReconnectionStrategy::kStop) return IReconnectionStrategy::kWait;
        ONLINE_LOG(2, "Reconnect stoped.\n");
    }
    SetLoginState(0);
    if (m_user_online != nullptr) m_user_online->LogoutedNotify();
    OnReconnectFail(ZbpTunnel::kType, ErrCode(kErrReconnectGivenUp));
    return IReconnectionStrategy::kStop;
}

void PaasOnlineImp::ReconnectSucceeded() {
    ONLINE_LOG(2, "%s()\n", "OnReconnectSucess");
    SetLoginState(2);
    OnReconnectSucess(ZbpTunnel::kType);
    if (m_user_online != nullptr) m_user_online->ReconnectSucessNotify();
}

void PaasOnlineImp::ReconnectFailed(avcore::ZbpPortErrCode err, const char* conflictDeviceId) {
    if (err == avcore::ZBP_PORT_LOGIN_CONFLICT && conflictDeviceId != nullptr)
        SetProperty(kPropertyConflictDeviceId, conflictDeviceId);
    OnReconnectFail(ZbpTunnel::kType, ErrCode(err));
}

}  // namespace onlinemanager
