#include "onlinemanager/GwConnectionImp.h"

#include <string>

#include "onlinemanager/OnlineLog.h"

namespace onlinemanager {

GwConnectionImp::GwConnectionImp(avcore::IZbpConnection* const& connection, IReconnectionNotify* reconnection)
    : m_zbp_connection(connection), m_reconnection(reconnection) {}

GwConnectionImp::~GwConnectionImp() { m_reconnection = nullptr; }

bool GwConnectionImp::InitModel() {
    ONLINE_LOG(2, "%s()\n", "InitModel");
    if (avcore::IZbpConnection* connection = m_zbp_connection) {
        connection->AddListener(this);
        ONLINE_LOG(2, "GwConnectionImp Register zbp connection listen successed.\n");
    }
    return true;
}

bool GwConnectionImp::UninitModel() {
    ONLINE_LOG(2, "%s()\n", "UninitModel");
    if (avcore::IZbpConnection* connection = m_zbp_connection) {
        connection->RemoveListener(this);
        ONLINE_LOG(2, "GwConnectionImp Unregister zbp connection listen successed.\n");
    }
    return true;
}

bool GwConnectionImp::JoinMeeting(JoinData data) {
    ONLINE_LOG(2, "%s()\n", "JoinMeeting");
    avcore::IZbpConnection* connection = m_zbp_connection;
    if (connection == nullptr) {
        ONLINE_LOG(2, "GwConnectionImp::JoinMeeting m_zbp_connection = nullptr.\n");
        return false;
    }
    const std::string userId = std::to_string(data.dwUserID);
    // Pending before the request goes out: its result may be handled before LoginOldGw returns.
    m_joinPending = true;
    if (connection->LoginOldGw(data.guidMeeting, userId.c_str(), data.dwCheckCode, data.wAppID,
                               data.strSrvAddr.c_str()) < 0) {
        m_joinPending = false;
        ONLINE_LOG(2, "GwConnectionImp::JoinMeeting LoginOldGw failed.\n");
        return false;
    }
    std::lock_guard<std::mutex> g(m_joinLock);
    if (m_joinPending) m_state = kJoining;  // unless the result is in already
    return true;
}

bool GwConnectionImp::LeaveMeeting() {
    ONLINE_LOG(2, "%s()\n", "LeaveMeeting");
    avcore::IZbpConnection* connection = m_zbp_connection;
    if (connection == nullptr) {
        ONLINE_LOG(2, "GwConnectionImp::LeaveMeeting m_zbp_connection = nullptr.\n");
        return false;
    }
    m_state = kOutside;
    if (connection->Logout() < 0) {
        ONLINE_LOG(2, "GwConnectionImp::LeaveMeeting Logout failed.\n");
        return false;
    }
    m_joinPending = false;
    return true;
}

void GwConnectionImp::OnLoginResult(avcore::ZbpPortErrCode err, const char*, const char*, const char*) {
    ONLINE_LOG(2, "GwConnectionImp::OnJoinMeeting, errCode=%d.\n", int(err));
    {
        std::lock_guard<std::mutex> g(m_joinLock);
        m_joinPending = false;
        m_state = err == avcore::ZBP_PORT_OK ? kInMeeting : kOutside;
    }
    m_listeners.Dispatch([&](IMeetingTunnelNotify* l) { l->OnTunnelStateChanged(ErrCode(err)); });
}

void GwConnectionImp::OnLogouted(avcore::ZbpPortErrCode err) {
    ONLINE_LOG(2, "GwConnectierrCodeonImp::OnLeaveMeeting, errCode=%d.\n", int(err));
    m_state = kOutside;
    m_listeners.Dispatch([&](IMeetingTunnelNotify* l) { l->OnLeaveMeetingResult(ErrCode(err)); });
}

int GwConnectionImp::OnReconnectStart() {
    ReportJoinCutOff("OnReconnectStart");
    const int32_t state = m_state.load();
    if (state == kOutside) return IReconnectionStrategy::kStop;
    if (state == kInMeeting) {
        ONLINE_LOG(2, "%s()\n", "OnReconnectStart");
        m_state = kJoining;
        if (m_reconnection != nullptr) m_reconnection->OnReadyReconnect(kType);
    }
    if (m_reconnection != nullptr) m_reconnection->OnReconnectStart(kType);
    return IReconnectionStrategy::kReconnect;
}

void GwConnectionImp::OnReconnectSucess() {
    ONLINE_LOG(2, "%s()\n", "OnReconnectSucess");
    m_state = kInMeeting;
    if (m_reconnection != nullptr) m_reconnection->OnReconnectSucess(kType);
}

void GwConnectionImp::OnReconnectFail(avcore::ZbpPortErrCode err, const char*) {
    if (m_reconnection != nullptr) m_reconnection->OnReconnectFail(kType, ErrCode(err));
}

void GwConnectionImp::OnGroupUserJoined(const char* userId) {
    const uint32_t id = LeadingDecimalU32(userId);
    if (id == 0) {
        ONLINE_LOG(2, "GwConnectionImp::OnGroupUserJoined param error.\n");
        return;
    }
    m_listeners.Dispatch([&](IMeetingTunnelNotify* l) { l->OnMeetingUserJoined(id); });
}

void GwConnectionImp::OnGroupUserLeaved(const char* userId) {
    const uint32_t id = LeadingDecimalU32(userId);
    if (id == 0) {
        ONLINE_LOG(2, "GwConnectionImp::OnGroupUserLeaved param error.\n");
        return;
    }
    m_listeners.Dispatch([&](IMeetingTunnelNotify* l) { l->OnMeetingUserLeaved(id); });
}

}  // namespace onlinemanager
