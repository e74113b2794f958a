#include "framecore/framework/startup/MonitorAgent.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

#include <rapidjson/document.h>

#include "framecore/base/WTime.h"
#include "framecore/framework/FrameLog.h"
#include "framecore/framework/LogJson.h"
#include "framecore/sessionmanager/ISessionManager2.h"
#include "framecore/sessionmanager/ServerAddr.h"
#include "framecore/wnetwork/IWNetwork.h"

namespace {

void PutBE32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

uint32_t GetBE32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

}  // namespace

MonitorAgent::MonitorAgent(IUnknown* outer, IComponentFactory* factory)
    : FRAMEWORKSDK::CFrameUnknown("MonitorAgent", outer, factory) {}

MonitorAgent::~MonitorAgent() { Stop(); }

HRESULT MonitorAgent::NonDelegatingQueryInterface(REFIID iid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (iid == IID_IMonitorAgent) return GetComponentInterface(static_cast<IMonitorAgent*>(this), ppv);
    return FRAMEWORKSDK::CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
}

void MonitorAgent::SetConfig(IComponentFactory* factory) {
    WBASELIB::WAutoLock guard(&m_agentLock);
    m_pConfigFactory = factory;
}

int MonitorAgent::GetState() {
    WBASELIB::WAutoLock guard(&m_agentLock);
    return m_state;
}

bool MonitorAgent::Start(const char* host, int port, const char* appId, const char* token, const char* userId) {
    {
        WBASELIB::WAutoLock guard(&m_agentLock);
        if (!host || !appId || !token || !userId || !m_pConfigFactory) return false;
        if (IsStarted()) return false;

        IComponentFactory* f = m_pConfigFactory;
        const char* failure = nullptr;
        if (FAILED(f->QueryInterface(IID_IWNetwork, reinterpret_cast<void**>(&m_pNetwork))) || !m_pNetwork) {
            m_pNetwork = nullptr;
            failure = "QueryInterface IWNetwork Component failed.";
        } else if (FAILED(f->QueryInterface(IID_ISessionManager2, reinterpret_cast<void**>(&m_pSessionManager))) ||
                   !m_pSessionManager) {
            m_pSessionManager = nullptr;
            failure = "QueryInterface ISessionManager2 Component failed.";
        } else if (FAILED(f->QueryInterface(IID_IZbTimerManager, reinterpret_cast<void**>(&m_pTimerManager))) ||
                   !m_pTimerManager) {
            m_pTimerManager = nullptr;
            failure = "QueryInterface ITimerManager Component failed.";
        } else if (!(m_timer = m_pTimerManager->CreateTimer())) {
            failure = "MallocTimer failed.";
        }
        if (!failure) {
            m_sendBuffer.reset(new uint8_t[BUFFER_SIZE]);
            m_recvBuffer.reset(new uint8_t[BUFFER_SIZE]);
            m_recvLength = 0;
            if (!StartThread()) failure = "StartThread failed.";
        }
        if (!failure) {
            GetThreadMsgNotify(m_sockNotify, MSG_SOCKET);
            m_addrLink = std::string("TCP:") + host + ":" + std::to_string(port);
            m_appId = appId;
            m_token = token;
            m_userId = userId;
            ConnectLB();
            return true;
        }
        FRAME_LOG(2, "%s\n", failure);
    }
    Stop();
    return false;
}

bool MonitorAgent::Stop() {
    {
        WBASELIB::WAutoLock guard(&m_agentLock);
        if (IsStarted()) Close();
    }
    // The thread's handlers take the agent's lock: wait for it with the lock released.
    StopThread();
    WBASELIB::WAutoLock guard(&m_agentLock);
    if (m_timer) {
        m_timer->Stop();
        m_timer.reset();
    }
    ++m_timerGeneration;
    m_state = STATE_IDLE;
    m_recvLength = 0;
    ReleaseServices();
    m_sendBuffer.reset();
    m_recvBuffer.reset();
    return true;
}

void MonitorAgent::ReleaseServices() {
    if (m_pNetwork) {
        m_pNetwork->Release();
        m_pNetwork = nullptr;
    }
    if (m_pSessionManager) {
        m_pSessionManager->Release();
        m_pSessionManager = nullptr;
    }
    if (m_pTimerManager) {
        m_pTimerManager->Release();
        m_pTimerManager = nullptr;
    }
}

bool MonitorAgent::Put(const char* payload, const char* destination) {
    WBASELIB::WAutoLock guard(&m_agentLock);
    if (!payload || !destination || m_state != STATE_ONLINE) return false;
    char dest[512];
    snprintf(dest, sizeof(dest), "/service/analysis/%s", destination);
    ZbMeeting::LogJson json;
    json.StartObject();
    json.AddInt("msgId", MSGID_PUT);
    json.AddString("dest", dest);
    json.AddString("payload", payload);
    json.EndObject();
    return SendMsg(MSGID_PUT, json);
}

void MonitorAgent::ArmTimer(uint32_t ms) {
    if (!m_timer) return;
    ++m_timerGeneration;
    ZbTimerNotify notify;
    WBASE_NOTIFY n{};
    GetThreadMsgNotify(n, MSG_TIMER);
    notify = ZbTimerNotify::From(n, m_timerGeneration);
    m_timer->Start(0, ms, &notify);
}

void MonitorAgent::DropSocket() {
    if (m_sockId && m_pNetwork) m_pNetwork->TCP_Close(m_sockId);
    m_sockId = 0;
    m_recvLength = 0;
    ++m_connGeneration;
}

void MonitorAgent::ConnectLB() {
    DropSocket();
    SESSIONSRVADDRITEM* items = nullptr;
    uint32_t count = 0;
    if (m_pSessionManager) count = m_pSessionManager->ParseAndSortAddrLink(m_addrLink.c_str(), 1, 0, nullptr, &items);
    if (count > 0 && items) {
        m_sockId = m_pNetwork->TCP_Connect(items[0].dwIP, items[0].wPort, 0, &m_sockNotify, 0);
    }
    if (items) m_pSessionManager->FreeSrvAddrItem(items);
    m_state = m_sockId ? STATE_CONNECTING_LB : STATE_WAIT_RECONNECT;
    ArmTimer(STEP_TIMEOUT_MS);
}

void MonitorAgent::GetNode() {
    ZbMeeting::LogJson json;
    json.StartObject();
    json.AddInt("msgId", MSGID_GETNODE);
    json.AddString("appid", m_appId.c_str());
    json.AddString("userid", m_userId.c_str());
    json.AddInt("type", 4);
    json.EndObject();
    SendMsg(MSGID_GETNODE, json);
    m_state = STATE_NODE_REQUESTED;
    ArmTimer(STEP_TIMEOUT_MS);
}

void MonitorAgent::OnGetNode(uint32_t ip, uint16_t port) {
    DropSocket();
    m_sockId = m_pNetwork->TCP_Connect(ip, port, 0, &m_sockNotify, 0);
    m_state = m_sockId ? STATE_CONNECTING_NODE : STATE_WAIT_RECONNECT;
    ArmTimer(STEP_TIMEOUT_MS);
}

void MonitorAgent::Auth() {
    ZbMeeting::LogJson json;
    json.StartObject();
    json.AddInt("msgId", MSGID_AUTH);
    json.AddString("appid", m_appId.c_str());
    json.AddString("token", m_token.c_str());
    json.AddString("userid", m_userId.c_str());
    json.AddInt("type", 4);
    json.EndObject();
    SendMsg(MSGID_AUTH, json);
    m_state = STATE_AUTH_SENT;
    ArmTimer(STEP_TIMEOUT_MS);
}

void MonitorAgent::Keepalive() {
    if (WBASELIB::GetTickCount() - m_lastAckTime > KEEPALIVE_LOST_MS) {
        Close();
        return;
    }
    ZbMeeting::LogJson json;
    json.StartObject();
    json.AddInt("msgId", MSGID_KEEPALIVE);
    json.EndObject();
    SendMsg(MSGID_KEEPALIVE, json);
    ArmTimer(KEEPALIVE_INTERVAL_MS);
}

void MonitorAgent::Close() {
    if (m_state == STATE_AUTH_SENT || m_state == STATE_ONLINE) {
        ZbMeeting::LogJson json;
        json.StartObject();
        json.AddInt("msgId", MSGID_LOGOUT);
        json.AddString("appid", m_appId.c_str());
        json.EndObject();
        SendMsg(MSGID_LOGOUT, json);
    }
    DropSocket();
    m_state = STATE_WAIT_RECONNECT;
    ArmTimer(STEP_TIMEOUT_MS);
}

bool MonitorAgent::SendMsg(uint32_t msgId, ZbMeeting::LogJson& json) {
    size_t length = json.Length();
    if (length > MAX_JSON_LENGTH) {
        FRAME_LOG(2, "MonitorAgent::SendMsg,message %u too long,length = %zu.\n", msgId, length);
        return false;
    }
    if (!m_sendBuffer || !m_pNetwork || !m_sockId) return false;
    PutBE32(m_sendBuffer.get(), uint32_t(length) + 4);
    PutBE32(m_sendBuffer.get() + 4, msgId);
    memcpy(m_sendBuffer.get() + 8, json.ToString(), length);
    return m_pNetwork->TCP_Send(m_sockId, reinterpret_cast<char*>(m_sendBuffer.get()), int32_t(length + 8)) == 0;
}

uint32_t MonitorAgent::ThreadProcEx() {
    for (;;) {
        WBASE_MSG msg;
        uint32_t r = WaitForThreadMsg(1000, &msg);
        if (r == WBASELIB::WTHREAD_WAIT_STOP) break;
        if (r != WBASELIB::WTHREAD_WAIT_MSG) continue;
        if (msg.nMsgID == MSG_SOCKET) {
            OnSocketMsg(uint32_t(msg.lParam));
        } else if (msg.nMsgID == MSG_TIMER) {
            OnTimerMsg(uint64_t(msg.lParam));
        }
    }
    return 0;
}

void MonitorAgent::OnSocketMsg(uint32_t sockId) {
    WBASELIB::WAutoLock guard(&m_agentLock);
    if (!m_pNetwork) return;
    while (WNET_EVENT* event = m_pNetwork->TCP_PopupMsg(sockId, 0)) {
        if (event->nSockID == m_sockId && m_sockId != 0) OnSocketEvent(*event);
        m_pNetwork->TCP_FreeMsg(sockId, event);
    }
}

void MonitorAgent::OnSocketEvent(const WNET_EVENT& event) {
    switch (event.nEventType) {
        case WNET_EVENT_TCP_CONNECTED:
            if (m_state == STATE_CONNECTING_NODE) {
                Auth();
            } else if (m_state == STATE_CONNECTING_LB) {
                GetNode();
            }
            break;
        case WNET_EVENT_TCP_CONNECT_FAILED:
        case WNET_EVENT_TCP_CLOSED:
            // The socket is gone: no log-out can be sent on it.
            DropSocket();
            m_state = STATE_WAIT_RECONNECT;
            ArmTimer(STEP_TIMEOUT_MS);
            break;
        case WNET_EVENT_TCP_RECV_COMPLETE:
            OnReceived(event.pData, event.nDataLen);
            break;
        default:
            break;
    }
}

void MonitorAgent::OnReceived(const uint8_t* data, uint32_t length) {
    if (!m_recvBuffer || !data) return;
    if (uint64_t(m_recvLength) + length > BUFFER_SIZE) {
        FRAME_LOG(2, "MonitorAgent::OnReceived,buffer overflow,buffered = %u,received = %u.\n", m_recvLength, length);
        Close();
        return;
    }
    memcpy(m_recvBuffer.get() + m_recvLength, data, length);
    m_recvLength += length;

    uint64_t conn = m_connGeneration;
    while (m_recvLength >= 8) {
        uint32_t frameLength = GetBE32(m_recvBuffer.get());
        if (frameLength < 4) {
            FRAME_LOG(2, "MonitorAgent::OnReceived,bad frame length = %u.\n", frameLength);
            Close();
            return;
        }
        if (uint64_t(frameLength) + 4 > m_recvLength) break;
        uint32_t msgId = GetBE32(m_recvBuffer.get() + 4);
        OnFrame(msgId, reinterpret_cast<const char*>(m_recvBuffer.get() + 8), frameLength - 4);
        // The frame may have closed or replaced the connection: what is left belongs to it.
        if (conn != m_connGeneration) return;
        uint32_t used = frameLength + 4;
        memmove(m_recvBuffer.get(), m_recvBuffer.get() + used, m_recvLength - used);
        m_recvLength -= used;
    }
}

void MonitorAgent::OnFrame(uint32_t msgId, const char* json, uint32_t length) {
    if (msgId != MSGID_ACK) return;
    rapidjson::Document doc;
    doc.Parse(json, length);
    if (doc.HasParseError() || !doc.IsObject()) {
        FRAME_LOG(2, "MonitorAgent::OnFrame,acknowledgement is not a JSON object.\n");
        Close();
        return;
    }
    auto action = doc.FindMember("action");
    auto result = doc.FindMember("result");
    if (action == doc.MemberEnd() || !action->value.IsInt() || result == doc.MemberEnd() || !result->value.IsInt()) {
        FRAME_LOG(2, "MonitorAgent::OnFrame,acknowledgement without integer action and result.\n");
        Close();
        return;
    }
    int act = action->value.GetInt();
    int res = result->value.GetInt();
    if (act == MSGID_GETNODE) {
        if (res != 0) {
            Close();
            return;
        }
        auto ip = doc.FindMember("ip");
        auto port = doc.FindMember("port");
        if (ip == doc.MemberEnd() || !ip->value.IsString() || port == doc.MemberEnd() || !port->value.IsInt()) {
            FRAME_LOG(2, "MonitorAgent::OnFrame,node reply without ip or port.\n");
            Close();
            return;
        }
        in_addr addr{};
        if (inet_pton(AF_INET, ip->value.GetString(), &addr) != 1) {
            FRAME_LOG(2, "MonitorAgent::OnFrame,node reply with bad ip %s.\n", ip->value.GetString());
            Close();
            return;
        }
        OnGetNode(addr.s_addr, uint16_t(port->value.GetInt()));
    } else if (act == MSGID_AUTH) {
        if (res != 0) {
            Close();
            return;
        }
        m_state = STATE_ONLINE;
        ArmTimer(KEEPALIVE_INTERVAL_MS);
        m_lastAckTime = WBASELIB::GetTickCount();
    } else if (act == MSGID_KEEPALIVE) {
        m_lastAckTime = WBASELIB::GetTickCount();
    }
}

void MonitorAgent::OnTimerMsg(uint64_t generation) {
    WBASELIB::WAutoLock guard(&m_agentLock);
    if (generation != m_timerGeneration) return;   // armed again since
    switch (m_state) {
        case STATE_CONNECTING_LB:
        case STATE_NODE_REQUESTED:
        case STATE_CONNECTING_NODE:
        case STATE_AUTH_SENT:
            Close();
            break;
        case STATE_ONLINE:
            Keepalive();
            break;
        case STATE_WAIT_RECONNECT:
            ConnectLB();
            break;
        default:
            break;
    }
}
