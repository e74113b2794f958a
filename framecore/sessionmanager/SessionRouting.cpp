// Socket events of the session layer's sockets, handed over by the working threads: routed to
// the session they name, to the acceptance of new sessions, answered (pings, reconnect
// requests for unknown sessions) or offered to the raw applications.
#include <string>

#include "framecore/sessionmanager/SessionLog.h"
#include "framecore/sessionmanager/SessionPacket.h"
#include "framecore/sessionmanager/WSessionManager.h"
#include "framecore/wnetwork/IWNetwork.h"

using zmsession::IpText;

void CWSessionManager::CloseSocket(uint32_t sock, bool tcp) {
    ZMNET_LOG("CloseSessionOtherSocket,sock = %d,tcp = %d.\n", sock, tcp ? 1 : 0);
    IWNetwork* net = m_config.GetNetwork();
    if (!net) return;
    if (tcp)
        net->TCP_Close(sock);
    else
        net->UDP_Close(sock);
}

bool CWSessionManager::OfferRawUdp(uint32_t sock, WNET_EVENT* event, bool* free) {
    return m_rawApps.OnUdpNetworkMsg(sock, event, free);
}

uint32_t CWSessionManager::OnUdpNetworkMsg(uint32_t sock, WNET_EVENT* event, bool* free) {
    *free = true;
    if (!event) return 1;
    if (event->nEventType == WNET_EVENT_UDP_CLOSED) {
        ZMNET_LOG("Udp Sock Closed,sock = %d,BindIP = %s,BindPort = %d.\n", sock, IpText(event->nLocalIP).c_str(),
                  event->nLocalPort);
        if (event->nUserData != 0) {
            WithSession(static_cast<uint16_t>(event->nUserData), [&](IManagedSession* s) { s->OnUdpSockClosed(sock); });
            CloseSocket(sock, false);
        } else {
            ZMNET_LOG("Listen sock closed.\n");
            bool reopen = true;
            if (m_listens.OnUdpSockClosed(sock, reopen) && !reopen) {
                ReadGuard guard(m_sessionLock);
                for (auto& [id, s] : m_sessions) s->OnUdpSockClosed(sock);
            }
        }
        return 1;
    }
    if (event->nEventType != WNET_EVENT_UDP_RECV_COMPLETE) return 1;

    const uint8_t* p = event->pData;
    const uint32_t len = p ? event->nDataLen : 0;
    if (len < kSessionHeaderSize) {
        ZMNET_LOG("OnUdpRecvComplete,error data,sessionid = %d,sock = %d,datalen = %d.\n",
                  static_cast<int>(event->nUserData), sock, len);
        OfferRawUdp(sock, event, free);
        return 1;
    }
    if (zmsession::GetBE16(p) != len) {
        OfferRawUdp(sock, event, free);
        return 1;
    }
    const uint8_t type = p[4] >> 4;
    switch (type) {
        case SESSION_PACKET_REQUEST:
            ProcessSessionReq(sock, event);
            return 1;
        case SESSION_PACKET_PING_REP:
            return 1;
        case SESSION_PACKET_PING:
            if (len == kSessionPingSize)
                m_config.GetMsgWriter()->WriteSessionPingRep(sock, zmsession::GetBE32(p + 5), zmsession::GetBE32(p + 9),
                                                             event->nRemoteIP, event->nRemotePort);
            else
                OfferRawUdp(sock, event, free);
            return 1;
        default:
            break;
    }
    const uint16_t dst = zmsession::GetBE16(p + 2);
    if (WithSession(dst, [&](IManagedSession* s) { s->OnUdpRecvComplete(sock, event, free); })) return 1;
    if (type == SESSION_PACKET_DATA || type == SESSION_PACKET_HEARTBEAT) {
        AcceptUdpSession(sock, event, free);
    } else if (type == SESSION_PACKET_REREQUEST) {
        if (len >= kSessionRerequestSize) RefuseReconnect(sock, event, false);
    } else {
        OfferRawUdp(sock, event, free);
    }
    return 1;
}

uint32_t CWSessionManager::OnTcpNetworkMsg(uint32_t sock, WNET_EVENT* event, bool* free) {
    *free = true;
    if (!event) return 1;
    if (event->nUserData >= CRawAppManager::kFirstRawAppId) {
        if (!m_rawApps.OnTcpNetworkMsg(sock, event, free)) CloseSocket(sock, true);
        return 1;
    }
    const uint16_t u = static_cast<uint16_t>(event->nUserData);
    switch (event->nEventType) {
        case WNET_EVENT_TCP_SEND_COMPLETE: {
            const bool found = u != 0 && WithSession(u, [](IManagedSession* s) { s->OnTcpSendComplete(); });
            if (!found) CloseSocket(sock, true);
            return 1;
        }
        case WNET_EVENT_TCP_RECV_COMPLETE:
            break;
        case WNET_EVENT_TCP_CLOSED:
            // The session forgets the socket before it is closed (and its id may be reused).
            if (u != 0) WithSession(u, [&](IManagedSession* s) { s->OnTcpClosed(sock); });
            CloseSocket(sock, true);
            return 1;
        case WNET_EVENT_TCP_ACCEPTED:
            ZMNET_LOG("Tcp Accept,sock = %d,LocalIP = %s,LocalPort = %d,RemoteIP = %s,RemotePort = %d.\n", sock,
                      IpText(event->nLocalIP).c_str(), event->nLocalPort, IpText(event->nRemoteIP).c_str(),
                      event->nRemotePort);
            return 1;
        case WNET_EVENT_TCP_LISTEN_FAILED:
            ZMNET_LOG("Tcp Listern Failed,sock = %d,Bind IP = %s,Bind Port = %d.\n", sock,
                      IpText(event->nLocalIP).c_str(), event->nLocalPort);
            m_listens.OnTcpListenFail(sock);
            return 1;
        default:
            return 1;
    }

    // Received bytes.
    if (u != 0) {
        if (!WithSession(u, [&](IManagedSession* s) { s->OnTcpRecvComplete(sock, event, free); })) {
            ZMNET_LOG("OnTcpRecvComplete,not found session,sessionid = %d,sock = %d,datalen = %d.\n", u, sock,
                      event->nDataLen);
            CloseSocket(sock, true);
        }
        return 1;
    }
    // A connection not yet bound to a session: its first segment must hold a whole session
    // request or reconnect request; anything else is offered to the raw applications. The
    // type nibble alone does not tell: a raw frame may carry any byte there (the update
    // check's frame has its length's low byte in it), so the size field must agree too, as
    // it always does for the packets a peer sends (a request alone in the segment, a
    // reconnect request of its fixed size).
    const uint8_t* p = event->pData;
    const uint32_t len = p ? event->nDataLen : 0;
    const uint8_t type = len >= 6 ? (p[4] >> 4) : 0xFF;
    const uint16_t size = len >= 6 ? zmsession::GetBE16(p) : 0;
    if (type == SESSION_PACKET_REQUEST && size == len) {
        if (!ProcessSessionReq(sock, event)) CloseSocket(sock, true);
        return 1;
    }
    if (type == SESSION_PACKET_REREQUEST && size == kSessionRerequestSize && len >= kSessionRerequestSize) {
        const uint16_t dst = zmsession::GetBE16(p + 2);
        if (!WithSession(dst, [&](IManagedSession* s) { s->OnTcpRecvComplete(sock, event, free); })) {
            RefuseReconnect(sock, event, true);
            CloseSocket(sock, true);
            ZMNET_LOG("OnTcpRecvComplete,invalid session rereq,src sessionid = %d,dst sessionid = %d,sock = %d,"
                      "datalen = %d.\n",
                      zmsession::GetBE16(p + 8), dst, sock, len);
        }
        return 1;
    }
    if (!m_rawApps.OnTcpNetworkMsg(sock, event, free)) CloseSocket(sock, true);
    return 1;
}
