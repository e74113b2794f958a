#include "ZODudu/wmultiavmp/zbp_port/ZbpConnectionImpl.h"

#include <cctype>
#include <chrono>
#include <cstring>
#include <thread>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <tinyxml.h>

#include "ZODudu/wmultiavmp/MediaLog.h"
#include "ZODudu/wmultiavmp/zbp_port/ZbpJsonWrite.h"
#include "framecore/base/WGuid.h"
#include "framecore/base/WTextConv.h"
#include "framecore/base/WXmlParser.h"

namespace zbp_port {

namespace {

const char* const kStatusNames[] = {"CONN_STATUS_UNCONNECT",      "CONN_STATUS_ACCESSQUERYING",
                                    "CONN_STATUS_CP_CONNECTING",  "CONN_STATUS_CP_CONNECTED",
                                    "CONN_STATUS_LOGINED",        "CONN_STATUS_GROUPJOING",
                                    "CONN_STATUS_GROUPJOINED"};

const char* StatusName(int32_t s) { return s >= 0 && s <= 6 ? kStatusNames[s] : "CONN_STATUS_UNKNOWN"; }

bool Empty(const char* s) { return s == nullptr || *s == '\0'; }

std::string Str(const char* s) { return s != nullptr ? s : ""; }

constexpr HRESULT kInvalidArg = HRESULT(0x80070057);
constexpr HRESULT kPointer = HRESULT(0x80004003);
constexpr HRESULT kFail = HRESULT(0x80004005);
constexpr HRESULT kNotImpl = HRESULT(0x80004001);

}  // namespace

std::string MaskSecretValues(const char* text, size_t length) {
    std::string out(text, length);
    static const char* const kKeys[] = {"\"token\"", "\"publish_token\"", "\"subscribe_token\""};
    for (const char* key : kKeys) {
        const size_t keyLen = std::strlen(key);
        size_t pos = 0;
        while ((pos = out.find(key, pos)) != std::string::npos) {
            size_t p = pos + keyLen;
            while (p < out.size() && std::isspace(static_cast<unsigned char>(out[p]))) ++p;
            if (p >= out.size() || out[p] != ':') {
                pos = p;
                continue;
            }
            ++p;
            while (p < out.size() && std::isspace(static_cast<unsigned char>(out[p]))) ++p;
            if (p >= out.size() || out[p] != '"') {
                pos = p;
                continue;
            }
            size_t end = p + 1;
            while (end < out.size() && out[end] != '"') end += out[end] == '\\' ? 2 : 1;
            end = std::min(end, out.size());
            out.replace(p + 1, end - (p + 1), "***");
            pos = p + 4;
        }
    }
    // The gateway's commands carry the stream tokens as <PublishToken val="..."/>.
    static const char* const kElements[] = {"<PublishToken", "<SubscribeToken"};
    for (const char* element : kElements) {
        const size_t nameLen = std::strlen(element);
        size_t pos = 0;
        while ((pos = out.find(element, pos)) != std::string::npos) {
            size_t p = pos + nameLen;
            pos = p;
            if (p >= out.size() || !std::isspace(static_cast<unsigned char>(out[p]))) continue;
            while (p < out.size() && std::isspace(static_cast<unsigned char>(out[p]))) ++p;
            if (out.compare(p, 3, "val") != 0) continue;
            p += 3;
            while (p < out.size() && std::isspace(static_cast<unsigned char>(out[p]))) ++p;
            if (p >= out.size() || out[p] != '=') continue;
            ++p;
            while (p < out.size() && std::isspace(static_cast<unsigned char>(out[p]))) ++p;
            if (p >= out.size() || (out[p] != '"' && out[p] != '\'')) continue;
            const size_t end = std::min(out.find(out[p], p + 1), out.size());
            out.replace(p + 1, end - (p + 1), "***");
            pos = p + 4;
        }
    }
    return out;
}

FRAMEWORKSDK::INonDelegatingUnknown* ZbpConnectionImpl::CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                                      int32_t* result) {
    if (result == nullptr) return nullptr;
    HRESULT hr = S_OK;
    auto* object = new ZbpConnectionImpl(outer, factory, &hr);
    *result = hr;
    if (FAILED(hr)) {
        delete object;
        return nullptr;
    }
    return static_cast<FRAMEWORKSDK::INonDelegatingUnknown*>(object);
}

ZbpConnectionImpl::ZbpConnectionImpl(IUnknown* outer, IComponentFactory* factory, HRESULT* result)
    : CFrameUnknown("ZbpConnectionImpl", outer, factory),
      CBaseSession(wmultiavmp::SESSION_USAGE_SIGNALLING, SESSIONTYPE_0),
      m_query([this](const std::string& address) { OnCpQueryCb(address); }),
      m_av(this),
      m_online(this),
      m_tmsg(this) {
    if (factory == nullptr) {
        *result = kFail;
        return;
    }
    factory->QueryInterface(IID_ISessionManager2, reinterpret_cast<void**>(&m_sessionManager));
    factory->QueryInterface(IID_ITimerAllocator, reinterpret_cast<void**>(&m_timerAllocator));
    m_global.m_pSessionManager = m_sessionManager;
    if (m_sessionManager != nullptr) m_sessionManager->DisableDetectNetcardType();
    SetGlobalInterface(&m_global);
    wmultiavmp::CSessionExecutorCenter::GetInstance().CheckInit(m_sessionManager, &m_executorOwner);
    AVMP_LOG(2, "Construct ZbpConnection Finish");
    *result = S_OK;
}

ZbpConnectionImpl::~ZbpConnectionImpl() {
    if (m_pFactory != nullptr) {
        Logout();
        m_query.Stop();
    }
    Detach();
    wmultiavmp::CSessionExecutorCenter::GetInstance().DeleteBaseSession(this);
    // A handler that closed its own session (a refused login, a bye) may still be running on
    // the executor: closing found no session to wait for, so wait for it here.
    while (m_handlersRunning.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (m_timerAllocator != nullptr) m_timerAllocator->Release();
    // The session is closed and no handler runs: the executor lets the manager go with us.
    if (m_executorOwner) wmultiavmp::CSessionExecutorCenter::GetInstance().ReleaseSessionManager(m_sessionManager);
    if (m_sessionManager != nullptr) m_sessionManager->Release();
    m_global.m_pSessionManager = nullptr;
}

ZbpConnectionImpl::HandlerScope::HandlerScope(ZbpConnectionImpl* connection)
    : m_connection(connection), m_held(false) {
    ++m_connection->m_handlersRunning;
    m_held = m_connection->HoldForHandler();
}

ZbpConnectionImpl::HandlerScope::~HandlerScope() {
    ZbpConnectionImpl* const connection = m_connection;
    // The handler's listener may have released the last other reference.
    uint32_t left = 0;
    const bool destroy = m_held && connection->DropReference(&left);
    // Past this a destructor under way on another thread may free the connection.
    --connection->m_handlersRunning;
    if (destroy) delete connection;
}

bool ZbpConnectionImpl::HoldForHandler() {
    if (IsAggregated()) return false;
    // While the object is being destroyed the count stands at 1, so a hold taken then is given
    // back without a second destruction.
    WBASELIB::WAutoLock g(&this->CFrameUnknown::m_lock);
    if (m_cRef == 0) return false;
    ++m_cRef;
    return true;
}

HRESULT ZbpConnectionImpl::NonDelegatingQueryInterface(REFIID iid, void** ppv) {
    if (ppv == nullptr) return kPointer;
    if (iid == avcore::IID_IZbpConnection) return GetComponentInterface(static_cast<avcore::IZbpConnection*>(this), ppv);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
}

HRESULT ZbpConnectionImpl::AddListener(avcore::IZbpConnectionListener* listener) {
    if (listener == nullptr) return kInvalidArg;
    WBASELIB::WAutoLock g(&m_lock);
    m_listeners.Add(listener);
    return S_OK;
}

HRESULT ZbpConnectionImpl::RemoveListener(avcore::IZbpConnectionListener* listener) {
    if (listener == nullptr) return kInvalidArg;
    WBASELIB::WAutoLock g(&m_lock);
    m_listeners.Remove(listener);
    return S_OK;
}

HRESULT ZbpConnectionImpl::Login(const char* serverAddr, avcore::IZbpHttpClient* httpClient, const char* appId,
                                 const char* token, const char* deviceId, const char* companyId, const char* userId,
                                 const char* mutexType, const char* extendInfo, bool forceLogin, bool registeredUser) {
    if (Empty(appId) || Empty(token) || Empty(userId) || std::strlen(appId) > kMaxIdLength ||
        std::strlen(userId) > kMaxIdLength)
        return kInvalidArg;
    Logout();
    if (serverAddr == nullptr) return kPointer;
    {
        std::lock_guard<std::mutex> g(m_valuesLock);
        m_httpClient = httpClient;
        m_serverAddr = serverAddr;
        m_appId = appId;
        m_token = token;
        m_deviceId = Str(deviceId);
        m_companyId = Str(companyId);
        m_userId = userId;
        m_mutexType = Str(mutexType);
        m_extendInfo = Str(extendInfo);
    }
    m_serverType = ZBP_SERVER_CP;
    m_gwAppId = 1;
    m_forceLogin = forceLogin;
    m_registeredUser = registeredUser;
    SetClientVersion(true);
    AVMP_LOG(2, "start do login serveraddr %s, userid %s, deviceid %s", serverAddr, userId, Str(deviceId).c_str());
    return DoStartLogin() ? S_OK : kFail;
}

HRESULT ZbpConnectionImpl::LoginOldGw(const _GUID& groupId, const char* userId, uint32_t checkCode, uint16_t gwAppId,
                                      const char* serverAddr) {
    if (Empty(userId)) return kInvalidArg;
    Logout();
    if (serverAddr == nullptr) return kPointer;
    m_serverType = ZBP_SERVER_OLDGW;
    m_gwAppId = gwAppId;
    m_checkCode = checkCode;
    AVMP_LOG(2, "LoginOldGw serveraddr %s, userid %s", serverAddr, userId);
    {
        std::lock_guard<std::mutex> g(m_valuesLock);
        m_userId = userId;
        m_serverAddr = serverAddr;
        wchar_t wide[64] = {};
        char utf8[256] = {};
        if (WBASELIB::StringFromGUID2(groupId, wide, 64) > 0 &&
            WBASELIB::ConvertUnicodeToUtf8(wide, utf8, int(sizeof(utf8))) > 0)
            m_groupId = utf8;
        for (char& c : m_groupId) c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return DoStartLogin() ? S_OK : kFail;
}

void ZbpConnectionImpl::SetDefaultAccessUrl(const std::string& url) {
    std::lock_guard<std::mutex> g(m_valuesLock);
    m_defaultAccessUrl = url;
}

bool ZbpConnectionImpl::DoStartLogin() {
    Stop();
    {
        std::lock_guard<std::mutex> g(m_reconnectorLock);
        m_reconnector.OnConnectStart();
    }
    m_loggedOut = false;
    std::string address, urls, appId, userId, companyId, token;
    avcore::IZbpHttpClient* client = nullptr;
    {
        std::lock_guard<std::mutex> g(m_valuesLock);
        address = m_serverAddr;
        urls = address.empty() ? m_defaultAccessUrl : address;
        appId = m_appId;
        userId = m_userId;
        companyId = m_companyId;
        token = m_token;
        client = m_httpClient;
    }
    if (!address.empty() && !AccessQueryThread::IsAccessUrlAddress(address)) {
        OnCpQueryCb(address);
        return true;
    }
    if (m_serverType != ZBP_SERVER_CP) {
        AVMP_LOG(2, "not cp serve type, but addr is http");
        return false;
    }
    if (client == nullptr) {
        AVMP_LOG(2, "http client is null");
        return false;
    }
    if (urls.empty()) {
        AVMP_LOG(2, "no access url is set");
        return false;
    }
    ChangeToStatus(CONN_STATUS_ACCESSQUERYING, avcore::ZBP_PORT_OK);
    if (!m_query.Start(client, urls.c_str(), appId.c_str(), userId.c_str(), companyId.c_str(), token.c_str())) {
        ChangeToStatus(CONN_STATUS_UNCONNECT, avcore::ZBP_PORT_CONNECT_FAIL);
        return false;
    }
    return true;
}

void ZbpConnectionImpl::OnCpQueryCb(const std::string& address) {
    if (address.empty()) {
        ChangeToStatus(CONN_STATUS_UNCONNECT, avcore::ZBP_PORT_CONNECT_FAIL);
        return;
    }
    ChangeToStatus(CONN_STATUS_CP_CONNECTING, avcore::ZBP_PORT_OK);
    DoConnectServer(address);
}

void ZbpConnectionImpl::DoConnectServer(const std::string& address) {
    AVMP_LOG(2, "DoConnectServer addr=%s, serverType=%d", address.c_str(), int(m_serverType.load()));
    if (Start(m_gwAppId.load(), address.c_str(), 0)) {
        AVMP_LOG(2, "DoConnectServer sucess sessionid %d", int(GetSessionID()));
        return;
    }
    AVMP_LOG(2, "DoConnectServer start session fail.");
    Stop();
    ChangeToStatus(CONN_STATUS_UNCONNECT, avcore::ZBP_PORT_CONNECT_FAIL);
}

void ZbpConnectionImpl::OnSessionCreated(uint16_t sessionId) {
    const HandlerScope scope(this);
    m_sessionReconnecting = false;
    CBaseSession::OnSessionCreated(sessionId);
    ChangeToStatus(CONN_STATUS_CP_CONNECTED, avcore::ZBP_PORT_OK);
    if (m_serverType == ZBP_SERVER_CP) SendLoginRequest();
    else SendGwLogin();
}

void ZbpConnectionImpl::OnSessionCreatFailed(uint16_t sessionId) {
    const HandlerScope scope(this);
    m_sessionReconnecting = false;
    ChangeToStatus(CONN_STATUS_UNCONNECT, avcore::ZBP_PORT_CONNECT_FAIL);
    CBaseSession::OnSessionCreatFailed(sessionId);
    std::lock_guard<std::mutex> g(m_reconnectorLock);
    m_reconnector.OnConnectFail();
}

void ZbpConnectionImpl::OnSessionClosed(uint16_t sessionId) {
    const HandlerScope scope(this);
    m_sessionReconnecting = false;
    ChangeToStatus(CONN_STATUS_UNCONNECT, avcore::ZBP_PORT_CONNECT_FAIL);
    {
        std::lock_guard<std::mutex> g(m_reconnectorLock);
        m_reconnector.OnConnectFail();
    }
    CBaseSession::OnSessionClosed(sessionId);
}

void ZbpConnectionImpl::OnSessionReconnecting(uint16_t sessionId) {
    const HandlerScope scope(this);
    m_sessionReconnecting = true;
    CBaseSession::OnSessionReconnecting(sessionId);
}

void ZbpConnectionImpl::OnSessionReconnected(uint16_t sessionId) {
    const HandlerScope scope(this);
    m_sessionReconnecting = false;
    CBaseSession::OnSessionReconnected(sessionId);
}

void ZbpConnectionImpl::SendLoginRequest() {
    rapidjson::Document doc;
    ZbpCpProtocol::CpCmdInit(&doc, "BASE", 10000);
    auto& a = doc.GetAllocator();
    {
        std::lock_guard<std::mutex> g(m_valuesLock);
        ZbpAddString(doc, "app_id", m_appId.c_str(), a);
        ZbpAddString(doc, "token", m_token.c_str(), a);
        ZbpAddString(doc, "user_id", m_userId.c_str(), a);
        ZbpAddString(doc, "protocol_version", "0.0.2", a);
        ZbpAddString(doc, "company_id", m_companyId.c_str(), a);
        ZbpAddString(doc, "mutex_type", m_mutexType.c_str(), a);
        ZbpAddString(doc, "extend_info", m_extendInfo.c_str(), a);
        ZbpAddInt(doc, "force_login", m_forceLogin && !m_reconnecting ? 1 : 0, a);
        ZbpAddInt(doc, "registered_user", m_registeredUser ? 1 : 0, a);
        ZbpAddString(doc, "os_type", "ios", a);
        ZbpAddString(doc, "client_guid", m_deviceId.c_str(), a);
    }
    SendJsonDocument(doc);
}

void ZbpConnectionImpl::SendGwLogin() {
    TiXmlElement cmd("cmd");
    WXmlParser_SetCommand(&cmd, 8701);
    std::string group, user;
    {
        std::lock_guard<std::mutex> g(m_valuesLock);
        group = m_groupId;
        user = m_userId;
    }
    auto add = [&](const char* name, const std::string& value) {
        TiXmlElement field(name);
        field.SetAttribute("val", value.c_str());
        cmd.InsertEndChild(field);
    };
    add("Guid", group);
    add("FrontUserID", user);
    add("CheckCode", std::to_string(int32_t(m_checkCode.load())));
    add("ClientVersion", "gwcp");
    SendXmlElement(cmd);
}

void ZbpConnectionImpl::ChangeToStatus(ConnectionStatus status, avcore::ZbpPortErrCode code) {
    const ConnectionStatus old = m_status.load();
    AVMP_LOG(2, "ChangeToStatus old status: %s, new status: %s", StatusName(old), StatusName(status));
    if (old == status) return;
    m_status = status;
    if (status == CONN_STATUS_UNCONNECT) {
        std::lock_guard<std::mutex> g(m_reconnectorLock);
        m_reconnector.OnConnectFail();
    }
    if (old == CONN_STATUS_CP_CONNECTED && status == CONN_STATUS_LOGINED) {
        m_loggedOut = false;
        if (m_tickTimer == 0 && m_timerAllocator != nullptr) {
            const WBASE_NOTIFY notify = ZbTimerNotify::ForObject(this).ToNotify();
            m_tickTimer = m_timerAllocator->AddTimer(kTickMs, &notify);
        }
        // The login is recorded before anyone hears of it: a listener (or a caller woken by it)
        // that logs out or logs in again must find it recorded, not have it recorded after its
        // own login started, which would make that login's refusal read as a failed reconnection.
        {
            std::lock_guard<std::mutex> g(m_reconnectorLock);
            m_reconnector.OnConnectEstablished();
        }
        m_loggedInOnce = true;
        if (m_reconnecting) {
            std::string group;
            {
                std::lock_guard<std::mutex> g(m_valuesLock);
                group = m_groupId;
            }
            if (!group.empty() && m_serverType == ZBP_SERVER_CP) {
                JoinGroup(group.c_str());
            } else {
                Notify([](avcore::IZbpConnectionListener* l) { l->OnReconnectSucess(); });
                m_reconnecting = false;
            }
        } else {
            Notify([](avcore::IZbpConnectionListener* l) { l->OnLoginResult(avcore::ZBP_PORT_OK, nullptr, nullptr, nullptr); });
        }
        return;
    }
    if (status == CONN_STATUS_UNCONNECT && old >= CONN_STATUS_ACCESSQUERYING && old <= CONN_STATUS_CP_CONNECTED) {
        std::string guid, state, extend;
        {
            std::lock_guard<std::mutex> g(m_valuesLock);
            guid = m_conflictGuid;
            state = m_conflictState;
            extend = m_conflictExtend;
        }
        if (m_loggedOut) Notify([&](avcore::IZbpConnectionListener* l) { l->OnLogouted(code); });
        else if (m_loggedInOnce)
            Notify([&](avcore::IZbpConnectionListener* l) { l->OnReconnectFail(code, guid.c_str()); });
        else
            Notify([&](avcore::IZbpConnectionListener* l) {
                l->OnLoginResult(code, guid.c_str(), state.c_str(), extend.c_str());
            });
        return;
    }
    if (status == CONN_STATUS_UNCONNECT && old >= CONN_STATUS_LOGINED) {
        if (m_loggedOut) Notify([&](avcore::IZbpConnectionListener* l) { l->OnLogouted(code); });
        return;
    }
    if (old == CONN_STATUS_GROUPJOINED && status == CONN_STATUS_LOGINED) {
        Notify([&](avcore::IZbpConnectionListener* l) { l->OnLeaveGroupResult(code); });
        return;
    }
    if (old == CONN_STATUS_GROUPJOING && status == CONN_STATUS_LOGINED) {
        if (m_reconnecting) {
            Stop();
            {
                std::lock_guard<std::mutex> g(m_reconnectorLock);
                m_reconnector.OnConnectFail();
            }
            ChangeToStatus(CONN_STATUS_UNCONNECT, avcore::ZBP_PORT_REJOIN_FAIL);
        } else {
            Notify([&](avcore::IZbpConnectionListener* l) { l->OnJoinGroupResult(code); });
        }
        return;
    }
    if (status == CONN_STATUS_GROUPJOINED) {
        if (m_reconnecting) {
            Notify([](avcore::IZbpConnectionListener* l) { l->OnReconnectSucess(); });
            m_reconnecting = false;
        } else {
            Notify([&](avcore::IZbpConnectionListener* l) { l->OnJoinGroupResult(code); });
        }
    }
}

void ZbpConnectionImpl::StopTickTimer() {
    const uint32_t id = m_tickTimer.exchange(0);
    if (id != 0 && m_timerAllocator != nullptr) m_timerAllocator->RemoveTimer(id);
}

HRESULT ZbpConnectionImpl::Logout() {
    AVMP_LOG(2, "Logout Call, ServerType %u", m_serverType.load());
    StopTickTimer();
    m_query.Stop();
    LeaveGroup();
    m_loggedOut = true;
    m_reconnecting = false;
    m_loggedInOnce = false;
    {
        std::lock_guard<std::mutex> g(m_reconnectorLock);
        m_reconnector.Reset();
    }
    m_online.OnLogouted();
    if (m_serverType == ZBP_SERVER_CP) {
        rapidjson::Document doc;
        ZbpCpProtocol::CpCmdInit(&doc, "BASE", 10002);
        SendJsonDocument(doc);
    }
    Stop();
    if (m_status != CONN_STATUS_UNCONNECT) ChangeToStatus(CONN_STATUS_UNCONNECT, avcore::ZBP_PORT_OK);
    return S_OK;
}

int32_t ZbpConnectionImpl::GetCurrentStatus() {
    switch (m_status.load()) {
    case CONN_STATUS_UNCONNECT:
        return 0;
    case CONN_STATUS_LOGINED:
    case CONN_STATUS_GROUPJOING:
        return 2;
    case CONN_STATUS_GROUPJOINED:
        return 3;
    default:
        return 1;
    }
}

WBASELIB::TStringBase<char> ZbpConnectionImpl::GetServerAddr() {
    std::lock_guard<std::mutex> g(m_valuesLock);
    return WBASELIB::TStringBase<char>(m_serverAddr.c_str());
}
WBASELIB::TStringBase<char> ZbpConnectionImpl::GetCurrentAppId() {
    std::lock_guard<std::mutex> g(m_valuesLock);
    return WBASELIB::TStringBase<char>(m_appId.c_str());
}
WBASELIB::TStringBase<char> ZbpConnectionImpl::GetCurrentUserId() {
    std::lock_guard<std::mutex> g(m_valuesLock);
    return WBASELIB::TStringBase<char>(m_userId.c_str());
}
WBASELIB::TStringBase<char> ZbpConnectionImpl::GetCurrentGroupId() {
    std::lock_guard<std::mutex> g(m_valuesLock);
    return WBASELIB::TStringBase<char>(m_groupId.c_str());
}
WBASELIB::TStringBase<char> ZbpConnectionImpl::GetGwMixerUserId() {
    return WBASELIB::TStringBase<char>(std::to_string(m_mixerUserId.load()).c_str());
}
WBASELIB::TStringBase<char> ZbpConnectionImpl::GetCurrentDeviceId() {
    std::lock_guard<std::mutex> g(m_valuesLock);
    return WBASELIB::TStringBase<char>(m_deviceId.c_str());
}

avcore::ZbpPortErrCode ZbpConnectionImpl::JoinGroup(const char* groupId) {
    if (Empty(groupId)) return avcore::ZBP_PORT_INVALID_ARG;
    AVMP_LOG(2, "JoinGroup %s curStatus: %s", groupId, StatusName(m_status.load()));
    if (std::strlen(groupId) > kMaxIdLength) return avcore::ZBP_PORT_INVALID_ARG;
    if (m_status != CONN_STATUS_LOGINED) return avcore::ZBP_PORT_NOT_LOGGED_IN;
    if (m_serverType != ZBP_SERVER_CP) {
        AVMP_LOG(2, "ZBP_SERVER_CP server mode not support joingroup");
        return avcore::ZBP_PORT_WRONG_MODE;
    }
    ChangeToStatus(CONN_STATUS_GROUPJOING, avcore::ZBP_PORT_OK);
    return DoJoinGroup(groupId);
}

avcore::ZbpPortErrCode ZbpConnectionImpl::DoJoinGroup(const std::string& groupId) {
    rapidjson::Document doc;
    ZbpCpProtocol::CpCmdInit(&doc, "GS", 14100);
    ZbpAddString(doc, "group_id", groupId.c_str(), doc.GetAllocator());
    if (SendJsonDocument(doc)) {
        std::lock_guard<std::mutex> g(m_valuesLock);
        m_groupId = groupId;
        return avcore::ZBP_PORT_OK;
    }
    ChangeToStatus(CONN_STATUS_LOGINED, avcore::ZBP_PORT_CONNECT_FAIL);
    return avcore::ZBP_PORT_CONNECT_FAIL;
}

HRESULT ZbpConnectionImpl::LeaveGroup() {
    AVMP_LOG(2, "LeaveGroup curStatus: %s", StatusName(m_status.load()));
    {
        std::lock_guard<std::mutex> g(m_valuesLock);
        m_groupId.clear();
    }
    if (m_status != CONN_STATUS_GROUPJOINED || m_serverType != ZBP_SERVER_CP) return kFail;
    rapidjson::Document doc;
    ZbpCpProtocol::CpCmdInit(&doc, "GS", 14102);
    return SendJsonDocument(doc) ? S_OK : kFail;
}

HRESULT ZbpConnectionImpl::RegistZbpBusiness(avcore::IZbpBusinessBase* business) {
    if (business == nullptr) return kInvalidArg;
    WBASELIB::WAutoLock g(&m_lock);
    m_businesses.insert(business);
    return S_OK;
}

HRESULT ZbpConnectionImpl::UnRegistZbpBusiness(avcore::IZbpBusinessBase* business) {
    if (business == nullptr) return kInvalidArg;
    WBASELIB::WAutoLock g(&m_lock);
    m_businesses.erase(business);
    return S_OK;
}

HRESULT ZbpConnectionImpl::GetZbpBusiness(const _GUID& iid, void** business) {
    if (business == nullptr) return kPointer;
    if (iid == avcore::IID_IZbpOnline) *business = static_cast<avcore::IZbpOnline*>(&m_online);
    else if (iid == avcore::IID_IZbpAv) *business = static_cast<IZbpAv*>(&m_av);
    else if (iid == avcore::IID_IZbpTMsg) *business = static_cast<avcore::IZbpTMsg*>(&m_tmsg);
    else return kNotImpl;
    return S_OK;
}

bool ZbpConnectionImpl::SendBytes(const char* data, uint32_t length) {
    const HRESULT hr =
        m_sessionManager->Send(GetSessionID(), reinterpret_cast<unsigned char*>(const_cast<char*>(data)), length);
    if (hr == S_OK) return true;
    AVMP_LOG(2, "Send protocol Fail[0x%x]", unsigned(hr));
    CloseSession();
    return false;
}

bool ZbpConnectionImpl::SendJsonDocument(const rapidjson::Document& doc) {
    const ConnectionStatus status = m_status.load();
    if (status < CONN_STATUS_CP_CONNECTED || m_sessionReconnecting || m_sessionManager == nullptr) return false;
    if (status == CONN_STATUS_CP_CONNECTED && ZbpCpProtocol::CpCmdGetInt(doc, "id", -1) != 10000) return false;
    rapidjson::StringBuffer text;
    rapidjson::Writer<rapidjson::StringBuffer> writer(text);
    doc.Accept(writer);
    AVMP_LOG(4, "Send sessionid=%d, data=%s", int(GetSessionID()),
             MaskSecretValues(text.GetString(), text.GetSize()).c_str());
    return SendBytes(text.GetString(), uint32_t(text.GetSize()));
}

bool ZbpConnectionImpl::SendXmlElement(const TiXmlElement& element) {
    if (m_status < CONN_STATUS_CP_CONNECTED || m_sessionManager == nullptr) return false;
    std::string text;
    text << element;
    return SendBytes(text.c_str(), uint32_t(text.size()));
}

HRESULT ZbpConnectionImpl::SendBusinessCmd(const rapidjson::Document& doc) {
    if (m_sessionManager == nullptr) {
        AVMP_LOG(2, "sessionmanager is null");
        return kFail;
    }
    return SendJsonDocument(doc) ? S_OK : kFail;
}

HRESULT ZbpConnectionImpl::SendBusinessCmdRaw(const char* data, int length) {
    if (m_sessionManager == nullptr) {
        AVMP_LOG(2, "sessionmanager is null");
        return kFail;
    }
    if (data == nullptr || length <= 0) return kInvalidArg;
    if (m_status <= CONN_STATUS_CP_CONNECTING || m_sessionReconnecting) return kFail;
    return SendBytes(data, uint32_t(length)) ? S_OK : kFail;
}

bool ZbpConnectionImpl::OnSessionData(uint8_t* data, uint32_t length, uint16_t sessionId) {
    const HandlerScope scope(this);
    if (data == nullptr || length <= 2) return true;
    const char* text = reinterpret_cast<const char*>(data);
    AVMP_LOG(4, "Recv sessionId=%d, data=%s", int(sessionId), MaskSecretValues(text, length).c_str());
    if (m_serverType == ZBP_SERVER_CP) ReadJson(text, length);
    else ReadXml(text, length);
    return true;
}

void ZbpConnectionImpl::ReadJson(const char* data, uint32_t length) {
    rapidjson::Document doc;
    // Iterative: a message nested as deep as a packet allows must not exhaust the stack.
    doc.Parse<rapidjson::kParseIterativeFlag>(data, length);
    const std::string masked = MaskSecretValues(data, length);
    if (doc.HasParseError() || !doc.IsObject()) {
        AVMP_LOG(2, "parse json error %s", masked.c_str());
        return;
    }
    const char* business = ZbpCpProtocol::CpCmdGetString(doc, "business");
    if (business == nullptr) {
        AVMP_LOG(2, "json no business %s", masked.c_str());
        return;
    }
    const rapidjson::Value* idValue = ZbpCpProtocol::CpCmdFind(doc, "id");
    if (idValue == nullptr || !idValue->IsInt()) {
        AVMP_LOG(2, "json no cmdid %s", masked.c_str());
        return;
    }
    const int id = idValue->GetInt();
    const std::string b = business;
    bool handled = false;
    if (b == "BASE" || b == "GS") handled = ProcessCpConnBusiness(doc, id);
    if (b == "PS" || b == "GS") handled = m_online.ProcessBusinessCmd(business, id, doc) || handled;
    if (b == "SS") handled = m_av.ProcessBusinessCmd(business, id, doc);
    if (b == "SG") handled = m_tmsg.ProcessBusinessCmd(business, id, doc);
    if (!handled) {
        WBASELIB::WAutoLock g(&m_lock);
        const std::vector<avcore::IZbpBusinessBase*> registered(m_businesses.begin(), m_businesses.end());
        for (avcore::IZbpBusinessBase* r : registered) {
            if (m_businesses.count(r) != 0 && r->ProcessBusinessCmd(business, id, doc)) {
                handled = true;
                break;
            }
        }
    }
    if (!handled) OnNotProcessed(masked.c_str());
}

void ZbpConnectionImpl::OnNotProcessed(const char* text) {
    if (m_status == CONN_STATUS_CP_CONNECTED) {
        AVMP_LOG(2, "in login but protocol not processed:%s", text);
        ChangeToStatus(CONN_STATUS_UNCONNECT, avcore::ZBP_PORT_UNKNOWN);
    }
    AVMP_LOG(2, "not process data:%s", text);
}

bool ZbpConnectionImpl::ProcessCpConnBusiness(const rapidjson::Document& doc, int id) {
    switch (id) {
    case 10001: {
        const int result = ZbpCpProtocol::CpCmdGetResultCode(doc);
        const std::string guid = Str(ZbpCpProtocol::CpCmdGetString(doc, "logined_client_guid"));
        const std::string state = Str(ZbpCpProtocol::CpCmdGetString(doc, "logined_custom_state"));
        const std::string extend = Str(ZbpCpProtocol::CpCmdGetString(doc, "logined_extend_info"));
        {
            std::lock_guard<std::mutex> g(m_valuesLock);
            m_conflictGuid = guid;
            m_conflictState = state;
            m_conflictExtend = extend;
        }
        AVMP_LOG(2, "passloginrep result: %d, %s, %s, %s", result, guid.c_str(), state.c_str(), extend.c_str());
        if (result != 0) {
            CloseSession();
            ChangeToStatus(CONN_STATUS_UNCONNECT, ZbpCpProtocol::CpResult2PortErrCode(result));
        } else if (m_status != CONN_STATUS_LOGINED) {
            ChangeToStatus(CONN_STATUS_LOGINED, avcore::ZBP_PORT_OK);
        }
        return true;
    }
    case 10003:
        CloseSession();
        AVMP_LOG(2, "logout rsp received");
        ChangeToStatus(CONN_STATUS_UNCONNECT, avcore::ZBP_PORT_OK);
        return true;
    case 10004: {
        {
            std::lock_guard<std::mutex> g(m_reconnectorLock);
            m_reconnector.Reset();
        }
        CloseSession();
        AVMP_LOG(2, "force logout rsp received");
        m_loggedOut = true;
        ChangeToStatus(CONN_STATUS_UNCONNECT, avcore::ZBP_PORT_LOGIN_CONFLICT);
        return true;
    }
    case 14101: {
        const int result = ZbpCpProtocol::CpCmdGetResultCode(doc);
        AVMP_LOG(2, "pass joingruop result: %d", result);
        const avcore::ZbpPortErrCode code = ZbpCpProtocol::CpResult2PortErrCode(result);
        ChangeToStatus(code == avcore::ZBP_PORT_OK ? CONN_STATUS_GROUPJOINED : CONN_STATUS_LOGINED, code);
        return true;
    }
    case 14103: {
        const int result = ZbpCpProtocol::CpCmdGetResultCode(doc);
        AVMP_LOG(2, "pass leavegroup result: %d", result);
        ChangeToStatus(CONN_STATUS_LOGINED, ZbpCpProtocol::CpResult2PortErrCode(result));
        return true;
    }
    case 14109: {
        const rapidjson::Value* users = ZbpCpProtocol::CpCmdFind(doc, "user_info");
        if (users == nullptr || !users->IsArray()) return true;
        WBASELIB::Vector<WBASELIB::TStringBase<char>> ids;
        WBASELIB::Vector<avcore::ZbpMediaInfo> media;
        for (const auto& u : users->GetArray()) {
            const char* userId = ZbpCpProtocol::CpCmdGetString(u, "user_id");
            const rapidjson::Value* mediaInfo = ZbpCpProtocol::CpCmdFind(u, "media_info");
            if (mediaInfo != nullptr && mediaInfo->IsArray()) {
                for (const auto& m : mediaInfo->GetArray()) {
                    avcore::ZbpMediaInfo info;
                    info.user_id = WBASELIB::TStringBase<char>(Str(userId).c_str());
                    info.media_type = ZbpCpProtocol::CpCmdGetInt(m, "media_type", -1);
                    info.media_id = WBASELIB::TStringBase<char>(Str(ZbpCpProtocol::CpCmdGetString(m, "media_id")).c_str());
                    media.Add(std::move(info));
                }
            }
            ids.Add(WBASELIB::TStringBase<char>(Str(userId).c_str()));
        }
        {
            std::lock_guard<std::mutex> g(m_valuesLock);
            ids.Add(WBASELIB::TStringBase<char>(m_userId.c_str()));
        }
        Notify([&](avcore::IZbpConnectionListener* l) { l->OnGroupUserSync(ids, media, true); });
        return true;
    }
    case 14110: {
        const char* user = ZbpCpProtocol::CpCmdGetString(doc, "user_id");
        Notify([&](avcore::IZbpConnectionListener* l) { l->OnGroupUserJoined(user); });
        return true;
    }
    case 14111: {
        const char* user = ZbpCpProtocol::CpCmdGetString(doc, "user_id");
        Notify([&](avcore::IZbpConnectionListener* l) { l->OnGroupUserLeaved(user); });
        return true;
    }
    default:
        return false;
    }
}

void ZbpConnectionImpl::ReadXml(const char* data, uint32_t length) {
    TiXmlElement element("cmd");
    const std::string masked = MaskSecretValues(data, length);
    if (WXmlParser_LoadCommand(element, data, int(length)) == nullptr) {
        AVMP_LOG(2, "parse xml error %s", masked.c_str());
        return;
    }
    if (!ProcessOldGwCmd(&element)) OnNotProcessed(masked.c_str());
}

bool ZbpConnectionImpl::ProcessOldGwCmd(TiXmlElement* element) {
    uint16_t id = 0;
    if (WXmlParser_GetCommand(element, id) == nullptr) return false;
    if (id == 8709) {
        AVMP_LOG(2, "OnBye,sessionid = %d", int(GetSessionID()));
        CloseSession();
        ChangeToStatus(CONN_STATUS_UNCONNECT, avcore::ZBP_PORT_OK);
        return true;
    }
    if (id == 8702) {
        int result = 0;
        int mixer = 0;
        WXmlParser_GetFieldValue(element, "Result", result);
        WXmlParser_GetFieldValue(element, "MixerUserID", mixer);
        char version[128] = {};
        const char* cpVersion = WXmlParser_GetFieldValue(element, "CpVersion", version, sizeof(version));
        if (cpVersion != nullptr && version[0] != '\0') {
            SetClientVersion(true);
            m_serverType = ZBP_SERVER_ZBPGW;
            AVMP_LOG(2, "server type set to zbpgw, cpversion:%s", version);
        }
        m_mixerUserId = uint32_t(mixer);
        AVMP_LOG(2, "gw login rep,sessionid=%d,result=%d,cpversion=%s", int(GetSessionID()), result, version);
        if (result != 0) {
            CloseSession();
            ChangeToStatus(CONN_STATUS_UNCONNECT, avcore::ZBP_PORT_UNKNOWN);
        } else {
            ChangeToStatus(CONN_STATUS_LOGINED, avcore::ZBP_PORT_OK);
        }
        return true;
    }
    return m_av.ProcessGwCmdElement(element);
}

HRESULT ZbpConnectionImpl::OnTimer(uint32_t timerId) {
    if (timerId != 0 && timerId == m_tickTimer.load())
        wmultiavmp::CSessionExecutorCenter::GetInstance().PostCustomMsg2BaseSession(this, kTickMsg);
    return S_OK;
}

void ZbpConnectionImpl::OnCustomSessionMsg(uint32_t value) {
    const HandlerScope scope(this);
    if (value != kTickMsg) return;
    bool need = false;
    {
        std::lock_guard<std::mutex> g(m_reconnectorLock);
        need = m_reconnector.NeedConnect();
    }
    if (need) {
        bool none = false, stop = false, allNonZero = true;
        {
            WBASELIB::WAutoLock g(&m_lock);
            none = m_listeners.Empty();
            m_listeners.ForEach([&](avcore::IZbpConnectionListener* l) {
                const int answer = l->OnReconnectStart();
                if (answer == 2) stop = true;
                if (answer == 0) allNonZero = false;
            });
        }
        if (none || (!stop && allNonZero)) {
            m_reconnecting = true;
            DoStartLogin();
        } else if (stop) {
            AVMP_LOG(2, "stop reconnect logout");
            // The connection is down already, so Logout itself reports nothing; the listeners
            // still learn that the login has ended.
            const bool down = m_status == CONN_STATUS_UNCONNECT;
            Logout();
            if (down) Notify([](avcore::IZbpConnectionListener* l) { l->OnLogouted(avcore::ZBP_PORT_OK); });
        }
    }
    m_online.On1SecondTimer();
    m_av.OnOneSecondTimer();
}

}  // namespace zbp_port
