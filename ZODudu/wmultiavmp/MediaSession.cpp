#include "ZODudu/wmultiavmp/MediaSession.h"

#include "ZODudu/wmultiavmp/GlobalInterface.h"
#include "ZODudu/wmultiavmp/IMultiAVMP.h"
#include "ZODudu/wmultiavmp/MediaLog.h"
#include "ZODudu/wmultiavmp/MediaStrConv.h"
#include "ZODudu/wmultiavmp/SSProtocol.h"
#include "ZODudu/wmultiavmp/zbp_port/IZbpAv.h"
#include "framecore/base/WTime.h"
#include "framecore/framework/configcenter/ConfigCenter.h"

namespace wmultiavmp {

namespace {

std::atomic<uint32_t> g_nextChannelId{0};

}  // namespace

CMediaSession::CMediaSession(SessionUsage usage, SESSIONTYPE type) : CBaseSession(usage, type) {}

CMediaSession::~CMediaSession() {
    Detach();
}

void CMediaSession::SetDataSink(IMediaDataSink* sink, uint64_t userData) {
    {
        WBASELIB::WAutoLock guard(&m_sinkLock);
        m_dataSink = sink;
        m_sinkUserData = userData;
    }
    OnSetDataSink();
}

bool CMediaSession::HasDataSink() {
    WBASELIB::WAutoLock guard(&m_sinkLock);
    return m_dataSink != nullptr;
}

CMediaSession::StreamServerInfo CMediaSession::GetStreamServerInfo() const {
    std::lock_guard<std::mutex> guard(m_streamInfoLock);
    return {m_streamId, m_streamToken, m_clientToken, m_streamServer, m_sendFlag};
}

std::string CMediaSession::GetStreamId() const {
    std::lock_guard<std::mutex> guard(m_streamInfoLock);
    return m_streamId;
}

bool CMediaSession::SetStreamServerInfo(const char* streamId, const char* streamToken, const std::string& clientToken,
                                        const std::string& streamServer, bool send) {
    if (streamId == nullptr || streamToken == nullptr) return false;
    {
        std::lock_guard<std::mutex> guard(m_streamInfoLock);
        m_streamId = streamId;
        m_streamToken = streamToken;
        m_clientToken = clientToken;
        m_streamServer = streamServer;
        m_sendFlag = send;
    }
    // A counter is unique among the live sessions until it wraps past 2^32 starts.
    uint32_t id = g_nextChannelId.fetch_add(1) + 1;
    if (id == 0) id = g_nextChannelId.fetch_add(1) + 1;
    m_channelId = id;
    return true;
}

void CMediaSession::Stop() {
    const uint16_t id = GetSessionID();
    AVMP_LOG(2, "Stop stmid=%d, sessionid=%d", static_cast<int>(m_localStmId), static_cast<int>(id));
    if (m_loggedIn.load() && id != 0) {
        if (m_isSender.load()) {
            const uint8_t logout[2] = {V0_MSG_SEND_LOGOUT, 0};
            m_writer.Send(id, logout, sizeof(logout));
        } else {
            const uint8_t logout[2] = {V0_MSG_RECV_LOGOUT, 0};
            for (int i = 0; i < 3; ++i) m_writer.Send(id, logout, sizeof(logout));
        }
    }
    m_loggedIn.store(false);
    m_lastLoginTime.store(0);
    CBaseSession::Stop();
}

void CMediaSession::OnOneSecondLoginCheck() {
    if (m_loggedIn.load() || GetSessionID() == 0) return;
    const uint32_t now = WBASELIB::timeGetTime();
    uint32_t last = m_lastLoginTime.load();
    if (now - last < MEDIASESSION_LOGIN_INTERVAL_MS) return;
    if (!m_lastLoginTime.compare_exchange_strong(last, now)) return;  // the other check sent it
    SendLoginReq();
}

void CMediaSession::OnMediaData(const uint8_t* data, uint32_t length) {
    WBASELIB::WAutoLock guard(&m_sinkLock);
    IMediaDataSink* sink = m_dataSink;
    if (sink == nullptr) return;
    sink->OnMediaData(m_mediaType, Str2Byte(m_mediaId), data, length, Str2ZbUint32(m_srcUserId), m_sinkUserData);
}

void CMediaSession::OnSessionCreated(uint16_t sessionId) {
    AVMP_LOG(2, "OnSessionCreated stmid[%d] sessionid[%d] srcuserid:[%s] mediaid[%s] mediatype[%d]",
             static_cast<int>(m_localStmId), static_cast<int>(sessionId), m_srcUserId.c_str(), m_mediaId.c_str(),
             static_cast<int>(m_mediaType));
    if (sessionId != GetSessionID()) {
        AVMP_LOG(2, "OnSessionCreated stmid[%d] sessionid[d!=%d] error", static_cast<int>(m_localStmId),
                 static_cast<int>(sessionId));
        return;
    }
    OnOneSecondLoginCheck();
    if (IConfigCenter* config = GetConfigCenter()) {
        bool on = false;
        if (config->GetBool("avcore.trans.audioheader.v1", &on) && on) m_audioHeaderV1 = true;
        on = false;
        if (config->GetBool("avcore.trans.videoheader.v1", &on) && on) m_videoHeaderV1 = true;
    }
    CBaseSession::OnSessionCreated(sessionId);
    AVMP_LOG(2, "OnSessionCreated m_nVideoHeaderVer: %d", static_cast<int>(m_videoHeaderV1.load()));
}

void CMediaSession::OnGlobalInterfaceSeted() {
    m_writer.SetSessionManager(GetSessionManager());
}

bool CMediaSession::OnSessionData(uint8_t* data, uint32_t length, uint16_t sessionId) {
    CBaseSession::OnSessionData(data, length, sessionId);
    if (data == nullptr || length < 3 || sessionId == 0) return true;
    if (GetClientVersion()) {
        ProcessTlv(data, length, sessionId);
    } else {
        ProcessV0(data, length, sessionId);
    }
    return true;
}

void CMediaSession::OnLoginReply(uint8_t result) {
    if (result == 0) {
        m_loggedIn.store(true);
        OnLoginResult(true);
    } else {
        OnLoginResult(m_loggedIn.load());
    }
}

void CMediaSession::ProcessTlv(const uint8_t* data, uint32_t length, uint16_t sessionId) {
    // Parse empties the packet first, so nothing of an earlier message is read for this one.
    if (!m_parsePacket.Parse(data, length)) return;
    uint8_t type = 0;
    if (!SSProtocol::GetMsgType(m_parsePacket, type)) return;
    const uint8_t* payload = nullptr;
    uint32_t payloadLength = 0;
    switch (type) {
        case SS_MSG_SEND_LOGIN_REP:
        case SS_MSG_RECV_LOGIN_REP: {
            uint8_t result = 1;  // a reply without its result is a refusal
            if (!SSProtocol::GetResCode(m_parsePacket, result)) result = 1;
            const bool send = type == SS_MSG_SEND_LOGIN_REP;
            AVMP_LOG(2,
                     send ? "ProcessSessionDataZbp stmid[%d] SEND_RES sessionid[%d] channelid[%d] mediaid[%s] "
                            "mediatype[%d] result[%d]"
                          : "ProcessSessionDataZbp stmid[%d] RECV_RES sessionid[%d] channelid[%d] mediaid[%s] "
                            "mediatype[%d] result[%d]",
                     static_cast<int>(m_localStmId), static_cast<int>(sessionId), static_cast<int>(m_channelId),
                     m_mediaId.c_str(), static_cast<int>(m_mediaType), static_cast<int>(result));
            if (result == 0) m_isSender.store(send);
            OnLoginReply(result);
            if (send) {
                // The platform learns the outcome: 0 while logged in, the refusal's code otherwise.
                const uint8_t told = m_loggedIn.load() ? 0 : result;
                CGlobalInterface* global = GetGlobalInterface();
                if (global != nullptr && global->m_pZbpAv != nullptr) {
                    const StreamServerInfo info = GetStreamServerInfo();
                    global->m_pZbpAv->NotifyMediaSendResponse_Zbp(told, info.streamId.c_str(), info.send);
                }
            }
            break;
        }
        case SS_MSG_AV_DATA:
        case SS_MSG_VNC_DATA:
            if (SSProtocol::GetAVData(m_parsePacket, payload, payloadLength) ||
                SSProtocol::GetVNCData(m_parsePacket, payload, payloadLength))
                OnNetAVData(payload, payloadLength);
            break;
        case SS_MSG_QOS_DATA:
            if (SSProtocol::GetAVQosData(m_parsePacket, payload, payloadLength)) OnNetQosData(payload, payloadLength);
            break;
        default: break;
    }
    m_parsePacket.Clear();  // its elements point into data, which goes after this call
}

void CMediaSession::ProcessV0(const uint8_t* data, uint32_t length, uint16_t sessionId) {
    switch (data[0]) {
        case V0_MSG_AV_DATA: OnNetAVData(data + 1, length - 1); break;
        case V0_MSG_QOS_DATA: OnNetQosData(data + 1, length - 1); break;
        case V0_MSG_SEND_LOGIN_REP:
        case V0_MSG_RECV_LOGIN_REP: {
            if (length != kV0LoginReplyBytes) return;
            const bool send = data[0] == V0_MSG_SEND_LOGIN_REP;
            const uint8_t result = data[1];
            AVMP_LOG(2,
                     send ? "ProcessSessionDataV0 stmid[%d] OnSendLoginRep sessionid[%d] channelid[%d] mediaid[%s] "
                            "mediatype[%d] result[%d]"
                          : "ProcessSessionDataV0 stmid[%d] OnRecvLoginRep sessionid[%d] channelid[%d] mediaid[%s] "
                            "mediatype[%d] result[%d]",
                     static_cast<int>(m_localStmId), static_cast<int>(sessionId), static_cast<int>(m_channelId),
                     m_mediaId.c_str(), static_cast<int>(m_mediaType), static_cast<int>(result));
            // Known before the login is, so a Stop that sees the session logged in sends the
            // logout of the right side.
            m_isSender.store(send);
            OnLoginReply(result);
            break;
        }
        default: break;
    }
}

}  // namespace wmultiavmp
