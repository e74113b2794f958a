// The answering end of sessions: session requests over TCP (a session at once on the
// connection) and UDP (an accept item first; the session is made when the peer's first data
// or heartbeat packet arrives, so a lost ack only costs a repeated request), the time-out of
// UDP accept items, and the refusing answer to reconnect requests for unknown sessions.
#include <string>

#include "framecore/base/WAddress.h"
#include "framecore/base/WTime.h"
#include "framecore/sessionmanager/SessionLog.h"
#include "framecore/sessionmanager/SessionPacket.h"
#include "framecore/sessionmanager/WSessionManager.h"
#include "framecore/wnetwork/IWNetwork.h"

namespace {

constexpr uint8_t kAckAccepted = 0;
constexpr uint8_t kAckRefused = 0xFF;

}  // namespace

using zmsession::IpText;

bool CWSessionManager::ProcessSessionReq(uint32_t sock, WNET_EVENT* event) {
    const uint8_t* p = event->pData;
    const uint32_t len = event->nDataLen;
    const bool tcp = event->nEventType == WNET_EVENT_TCP_RECV_COMPLETE;
    if (!p || len < kSessionRequestBaseSize) {
        ZMNET_LOG("Session req too small,sock = %d,datalen = %d.\n", sock, len);
        return false;
    }
    const uint8_t offered = p[5] >> 4;
    if (zmsession::GetBE16(p) != len || len != kSessionRequestBaseSize + offered) {
        ZMNET_LOG("Invalid session req size,sock = %d,datalen = %d.\n", sock, len);
        return false;
    }
    const uint8_t version = p[4] & 0x0F;
    const uint8_t sessionType = p[5] & 0x0F;
    const uint16_t appId = zmsession::GetBE16(p + 6);
    const uint16_t peerId = zmsession::GetBE16(p + 8);

    uint8_t chosen = 0;
    WBASE_NOTIFY notify{};
    uint16_t acceptedId = 0;
    bool verified = m_apps.VerifySessionReq(appId, offered, p + kSessionRequestBaseSize, chosen, notify);
    if (!verified) {
        ZMNET_LOG("Failed to verify session request,sock = %d,src sessionid = %d,app id = %d, bAppSecurityType = %d.\n",
                  sock, peerId, appId, chosen);
    } else if (sessionType > SESSIONTYPE_2) {
        // No session of that type can exist: refused like a failed verification, so the
        // requester moves on instead of waiting.
        ZMNET_LOG("Invalid session type in session req,sock = %d,src sessionid = %d,session type = %d.\n", sock, peerId,
                  sessionType);
    } else if (tcp) {
        IManagedSession* session = AllocSession();
        CSessionEventQueue* queue = session ? AllocQueue(session) : nullptr;
        uint16_t slot = 0;
        if (session && queue && InitSession(session, queue, &slot) &&
            session->Accept(peerId, version, sessionType, chosen, &notify, true, sock, event->nLocalIP,
                            event->nLocalPort, event->nRemoteIP, event->nRemotePort, appId)) {
            acceptedId = session->GetSessionID();
            AddSession(session, queue, slot);
            session->NotifyExternal(static_cast<int32_t>(SESSION_EVENT_ACCEPTED));
        } else {
            if (queue) FreeSessionQueue(queue);
            if (session) FreeSession(session);
        }
    } else {
        bool repeated = false;
        size_t fromAddress = 0, pending = 0;
        WBASELIB::WAutoLock guard(&m_acceptLock);
        for (auto& [id, item] : m_acceptItems) {
            if (item.sock == sock && item.remoteIP == event->nRemoteIP && item.remotePort == event->nRemotePort &&
                item.peerSessionId == peerId && item.appId == appId) {
                item.time = WBASELIB::GetTickCount();
                acceptedId = item.localSessionId;
                repeated = true;
            }
        }
        if (!repeated) {
            auto counted = m_acceptsPerAddress.find(event->nRemoteIP);
            fromAddress = counted == m_acceptsPerAddress.end() ? 0 : counted->second;
            pending = m_acceptItems.size();
            // Each pending request holds a session id for up to 30 s: a sender of many requests
            // (from one address, or from many) is refused before the ids run out.
            if (fromAddress >= kMaxUdpAcceptsPerAddress || pending >= kMaxUdpAccepts) {
                ZMNET_LOG("Udp session request refused,too many pending,sock = %d,RemoteIP = %s,RemotePort = %d,"
                          "pending from address = %d,pending = %d.\n",
                          sock, IpText(event->nRemoteIP).c_str(), event->nRemotePort, static_cast<int>(fromAddress),
                          static_cast<int>(pending));
            } else {
                acceptedId = AllocSessionID();
            }
            if (acceptedId != 0) {
                ZMNET_LOG("Received udp session request,local sessionid = %d,peer sessionid = %d,session type = %d,"
                          "sock = %d,LocalIP = %s,LocalPort = %d,RemoteIP = %s,RemotePort = %d.\n",
                          acceptedId, peerId, sessionType, sock, IpText(event->nLocalIP).c_str(), event->nLocalPort,
                          IpText(event->nRemoteIP).c_str(), event->nRemotePort);
                UdpAcceptItem item;
                item.sock = sock;
                item.remoteIP = event->nRemoteIP;
                item.remotePort = event->nRemotePort;
                item.localIP = event->nLocalIP;
                item.localPort = event->nLocalPort;
                item.time = WBASELIB::GetTickCount();
                item.localSessionId = acceptedId;
                item.peerSessionId = peerId;
                item.appId = appId;
                item.version = version;
                item.sessionType = sessionType;
                item.securityType = chosen;
                item.notify = notify;
                m_acceptItems[acceptedId] = item;
                ++m_acceptsPerAddress[item.remoteIP];
            }
        }
    }
    m_config.GetMsgWriter()->WriteSessionAck(peerId, acceptedId, acceptedId ? kAckAccepted : kAckRefused, chosen, 0,
                                             sock, tcp ? 1 : 0, event->nRemoteIP, event->nRemotePort);
    return acceptedId != 0;
}

void CWSessionManager::AcceptUdpSession(uint32_t sock, WNET_EVENT* event, bool* free) {
    *free = true;
    if (!event || !event->pData || event->nDataLen < kSessionHeaderSize) return;
    const uint8_t* p = event->pData;
    if (zmsession::GetBE16(p) != event->nDataLen) return;
    const uint8_t type = p[4] >> 4;
    if (type != SESSION_PACKET_DATA && type != SESSION_PACKET_HEARTBEAT) return;
    const uint16_t id = zmsession::GetBE16(p + 2);
    UdpAcceptItem item;
    {
        WBASELIB::WAutoLock guard(&m_acceptLock);
        auto it = m_acceptItems.find(id);
        // A packet for an id accepted on another socket, or from another address than the
        // request's (the id in the ack is no secret), is dropped; the item waits for its own.
        if (it == m_acceptItems.end() || it->second.sock != sock || it->second.remoteIP != event->nRemoteIP ||
            it->second.remotePort != event->nRemotePort)
            return;
        item = it->second;
        ForgetAcceptItem(it);
    }
    IManagedSession* session = TakeSession(id);
    if (!session) return;
    CSessionEventQueue* queue = AllocQueue(session);
    uint16_t slot = 0;
    if (!InitSession(session, queue, &slot) ||
        !session->Accept(item.peerSessionId, item.version, item.sessionType, item.securityType, &item.notify, false,
                         sock, event->nLocalIP, event->nLocalPort, event->nRemoteIP, event->nRemotePort,
                         item.appId)) {
        FreeSessionQueue(queue);
        FreeSession(session);
        return;
    }
    session->KcpSetNotify(m_kcpNotify);
    AddSession(session, queue, slot);
    session->NotifyExternal(static_cast<int32_t>(SESSION_EVENT_ACCEPTED));
    // The packet that completed the accept is the session's first (unless the application
    // closed it at once).
    WithSession(id, [&](IManagedSession* s) { s->OnUdpRecvComplete(sock, event, free); });
}

void CWSessionManager::CheckUdpAccept() {
    const uint32_t now = WBASELIB::GetTickCount();
    {
        WBASELIB::WAutoLock guard(&m_acceptLock);
        for (auto it = m_acceptItems.begin(); it != m_acceptItems.end();) {
            const UdpAcceptItem& item = it->second;
            if (now - item.time >= kUdpAcceptTimeoutMs) {
                ZMNET_LOG("Udp accept item timeout,local sessionid = %d,peer sessionid = %d,sessiontype = %d,sock = %d,"
                          "RemoteIP = %s,RemotePort = %d.\n",
                          item.localSessionId, item.peerSessionId, item.sessionType, item.sock,
                          IpText(item.remoteIP).c_str(), item.remotePort);
                // The id lock is innermost: freed here so that no moment exists where the
                // item is gone but its id still looks taken.
                FreeSessionID(item.localSessionId);
                it = ForgetAcceptItem(it);
            } else {
                ++it;
            }
        }
    }
}

void CWSessionManager::RefuseReconnect(uint32_t sock, const WNET_EVENT* event, bool tcp) {
    const uint8_t* p = event->pData;
    const uint16_t requester = zmsession::GetBE16(p + 8);
    const uint16_t asked = zmsession::GetBE16(p + 2);
    m_config.GetMsgWriter()->WriteSessionAck(requester, asked, kAckRefused, 0, 0, sock, tcp ? 1 : 0, event->nRemoteIP,
                                             event->nRemotePort);
}

std::map<uint16_t, CWSessionManager::UdpAcceptItem>::iterator CWSessionManager::ForgetAcceptItem(
    std::map<uint16_t, UdpAcceptItem>::iterator it) {
    auto counted = m_acceptsPerAddress.find(it->second.remoteIP);
    if (counted != m_acceptsPerAddress.end() && --counted->second == 0) m_acceptsPerAddress.erase(counted);
    return m_acceptItems.erase(it);
}
