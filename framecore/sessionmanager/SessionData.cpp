// Data transfer of a session: building and writing data packets, the ack buffer of reliable
// TCP sessions with its sequence numbers and data acks, flow control towards the sender, the
// TCP and UDP receive paths, and driving the KCP control block.
#include <algorithm>
#include <cstring>
#include <vector>

#include "framecore/base/WTime.h"
#include "framecore/sessionmanager/MsgWriter.h"
#include "framecore/sessionmanager/SessionLog.h"
#include "framecore/sessionmanager/SessionSecurity.h"
#include "framecore/sessionmanager/WSession.h"
#include "framecore/sessionmanager/ikcp.h"

namespace {

constexpr uint32_t kKcpConv = 0x11223344;
constexpr uint32_t kKcpRecvBufferSize = 65536;
constexpr uint32_t kMaxAckBufferPackets = 50000;
constexpr uint32_t kMinBlockedPackets = 6;
constexpr uint32_t kDataAckInterval = 2000;
constexpr uint32_t kBlockLogInterval = 60000;
constexpr int32_t kUdpSendLimitFloor = 262144;
constexpr int32_t kUdpRecvBufferFloor = 65536;

uint32_t Now() { return WBASELIB::GetTickCount(); }

bool InRangeAfter(uint16_t s, uint16_t from, uint16_t to) {
    if (from <= to) return s > from && s <= to;
    return s > from || s <= to;
}

bool KcpDue(uint32_t next, uint32_t now) {
    int32_t d = static_cast<int32_t>(next - now);
    if (d >= -999999 && d <= 999999) return d <= 0;
    return next >= now;
}

uint64_t DataPacketSize(uint32_t length, bool withoutSeq, const ISessionSecurity* security) {
    uint64_t h = withoutSeq ? kSessionHeaderSize : kSessionDataHeaderSize;
    uint64_t body = length;
    if (security && security->GetSecurityType() == 2) body = 1 + ((uint64_t(length) + 15) / 16) * 16;
    return h + body;
}

// KCP segments a payload of length bytes takes (an empty one takes one).
uint32_t KcpSegments(uint32_t length, uint32_t mss) { return length <= mss ? 1 : (length + mss - 1) / mss; }

uint16_t SeqOf(IWBuffer* b) {
    uint64_t v = 0;
    b->GetUserData(&v);
    return static_cast<uint16_t>(v);
}

}  // namespace

bool CWSession::IsKcp() const { return m_currentServer.wAddrType == zmsession::SESSION_ADDRTYPE_KCP; }

// Flow control (the caller holds the session lock). KCP: the payload's segments must fit the
// control block's send queue, and no more than the ack-buffer limit may wait unacknowledged.
// Reliable TCP: the ack buffer's bytes over the limit in more than 6 packets, or 50000 packets.
bool CWSession::IsBlocked(uint32_t length) {
    if (IsKcp()) {
        WBASELIB::WAutoLock guard(&m_kcpLock);
        if (!m_kcp) return false;
        return static_cast<int64_t>(m_kcp->unacked_bytes) > m_ackBufferLimit ||
               m_kcp->nsnd_que + KcpSegments(length, m_kcp->mss) > IKCP_MAX_SEND_QUEUE;
    }
    WBASELIB::WAutoLock guard(&m_ackLock);
    const size_t n = m_ackBuffer.size();
    return (m_ackBufferBytes > m_ackBufferLimit && n > kMinBlockedPackets) || n >= kMaxAckBufferPackets;
}

bool CWSession::RunsKcp() {
    Guard g(this);
    return IsKcp();
}
uint16_t CWSession::GetPeerSessionID() {
    Guard g(this);
    return m_peerSessionId;
}
uint32_t CWSession::GetSessionTimeout() {
    Guard g(this);
    return m_sessionTimeout;
}
uint32_t CWSession::GetReconnectTimeout() {
    Guard g(this);
    return m_reconnectTimeout;
}
bool CWSession::IsFastHeartbeat() {
    Guard g(this);
    return m_fastHeartbeat;
}
uint16_t CWSession::GetLastRecvSeq() {
    Guard g(this);
    return m_lastRecvSeq;
}
uint32_t CWSession::GetAckBufferPackets() {
    WBASELIB::WAutoLock guard(&m_ackLock);
    return static_cast<uint32_t>(m_ackBuffer.size());
}
int32_t CWSession::GetAckBufferBytes() {
    WBASELIB::WAutoLock guard(&m_ackLock);
    return m_ackBufferBytes;
}
int32_t CWSession::GetSendFailedCount() {
    WBASELIB::WAutoLock guard(&m_ackLock);
    return m_sendFailed;
}
uint16_t CWSession::GetSendSeq() {
    WBASELIB::WAutoLock guard(&m_ackLock);
    return m_sendSeq;
}

HRESULT CWSession::WritePacket(IWBuffer* packet) {
    if (m_tcp) {  // (KCP's output comes here under the KCP lock, over UDP)
        WBASELIB::WAutoLock guard(&m_ackLock);
        const uint32_t length = packet ? packet->DataLen() : 0;
        const uint32_t socket = m_socket.load();
        if (m_heldAckLength > 0 && length > 0 && m_tcp && socket == m_heldAckSocket && m_config &&
            m_config->writer && m_heldAckLength + length <= kJoinedWriteBytes) {
            // The held acks and the packet in one write: the bytes a write of each would make.
            uint8_t joined[kJoinedWriteBytes];
            std::memcpy(joined, m_heldAcks, m_heldAckLength);
            std::memcpy(joined + m_heldAckLength, packet->Buffer(), length);
            const HRESULT hr = m_config->writer->WriteData(reinterpret_cast<const char*>(joined),
                                                           m_heldAckLength + length, socket, true, m_remoteIP,
                                                           m_remotePort, false);
            if (hr == S_OK) {
                m_heldAckLength = 0;
                m_heldAckPackets = 0;
                return S_OK;
            }
            // Refused: the acks go on their own as they would have, the packet's refusal is the
            // caller's to handle.
            FlushHeldAcks();
            return hr;
        }
    }
    FlushHeldAcks();
    return m_config->writer->WriteData(packet, m_socket, m_tcp != 0, m_remoteIP, m_remotePort);
}

// ------------------------------------------------------------------------------------------
// Sending
// ------------------------------------------------------------------------------------------

HRESULT CWSession::Send(const uint8_t* data, uint32_t length) {
    Guard g(this);
    const SessionState st = m_state.load();
    if (m_appClosed || !m_config ||
        (st != SESSION_STATE_CREATED && st != SESSION_STATE_DISCONNECTED && st != SESSION_STATE_RECONNECTING))
        return E_FAIL;
    if (!data && length) return E_INVALIDARG;
    const bool kcp = IsKcp();
    if (!kcp && !(m_sessionType == 0 && m_tcp)) {
        // The socket's send queue decides: TCP says when it drained (OnTcpSendComplete), a
        // UDP socket does not, and the next update pass lets the sender try again.
        m_sendBlocked = false;
        HRESULT hr = InternalSend(data, length);
        if (hr == E_PENDING && !m_tcp) m_udpWouldBlock.store(true);
        return hr;
    }
    // A peer reads KCP messages into a 65536-byte buffer: larger ones could never be taken out.
    if (kcp && length > kKcpRecvBufferSize) {
        ZMNET_LOG("Max data packet,datalen = %d,session = %d.\n", length, m_localSessionId.load());
        return E_INVALIDARG;
    }
    m_sendBlocked = IsBlocked(length);
    if (!m_sendBlocked) return kcp ? KcpSend(data, length) : InternalSend(data, length);
    m_blockedLength = length;
    ++m_blockedCount;
    const uint32_t now = Now();
    if (now - m_lastBlockLogTime > kBlockLogInterval) {
        ZMNET_LOG("AckBuffer blocked %d times,sessionid = %d,ack buffer len = %d,count = %d.\n", m_blockedCount,
                  m_localSessionId.load(), GetAckBufferBytes(), static_cast<int>(GetAckBufferPackets()));
        m_blockedCount = 0;
        m_lastBlockLogTime = now;
    }
    return E_PENDING;
}

HRESULT CWSession::KcpSend(const uint8_t* data, uint32_t length) {
    int r;
    bool wake;
    {
        WBASELIB::WAutoLock guard(&m_kcpLock);
        if (!m_kcp) return E_FAIL;
        // Nothing waiting behind the window: the message can leave now, not at the next
        // update (up to 10 ms away), which stays for acknowledgements and retransmissions.
        const bool idle = m_kcp->nsnd_que == 0 && m_kcp->updated;
        r = ikcp_send(m_kcp, reinterpret_cast<const char*>(data), static_cast<int>(length));
        if (r >= 0 && idle) {
            m_kcp->current = Now();
            ikcp_flush(m_kcp);
            KcpCheck();
        }
        wake = Now() - m_kcpLastUpdate > 10;
    }
    if (r == -1) {
        // The send queue is full after all: a refusal like any other of flow control.
        m_sendBlocked = true;
        m_blockedLength = length;
        return E_PENDING;
    }
    if (r < 0) return E_FAIL;
    if (wake && m_kcpNotify.nNotifyMode != 0)
        zmsession::SessionNotify(m_kcpNotify, m_localSessionId, SESSION_EVENT_KCPUPDATE);
    return S_OK;
}

// Also KCP's output (under the KCP lock): the paths other than reliable TCP take no ack-buffer
// lock; the sequence field they write is the send sequence number as it stands, which only
// reliable TCP sessions advance.
HRESULT CWSession::InternalSend(const uint8_t* data, uint32_t length) {
    Guard g(this);
    if (!m_config || !m_config->writer) return E_FAIL;
    const bool withoutSeq = m_sessionType != 0;
    if (DataPacketSize(length, withoutSeq, m_security) > kSessionMaxPacketSize) {
        ZMNET_LOG("Max data packet,datalen = %d,session = %d.\n", length, m_localSessionId.load());
        return E_INVALIDARG;
    }
    const bool reliableTcp = m_sessionType == 0 && m_tcp && !IsKcp();
    HRESULT hr;
    if (!reliableTcp) {
        IWBuffer* packet = m_config->writer->MakeSessionData(m_peerSessionId, m_version, m_sendSeq, m_security,
                                                             withoutSeq, data, length);
        if (!packet) {
            ZMNET_LOG("Send data failed,out of memory,sessionid = %d,datalen = %d.\n", m_localSessionId.load(), length);
            return E_OUTOFMEMORY;
        }
        hr = WritePacket(packet);
        packet->Release();
        if (m_tcp && hr == E_PENDING) m_lastTcpWouldBlock = true;
    } else {
        WBASELIB::WAutoLock guard(&m_ackLock);
        CheckUnAckPacket();
        if (m_sendFailed > 0) ResendFailedPacket();
        IWBuffer* packet = m_config->writer->MakeSessionData(m_peerSessionId, m_version, m_sendSeq, m_security,
                                                             false, data, length);
        if (!packet) {
            ZMNET_LOG("Send data failed,out of memory,sessionid = %d,datalen = %d.\n", m_localSessionId.load(), length);
            return E_OUTOFMEMORY;
        }
        bool failed = true;
        if (m_sendFailed <= 0) {
            HRESULT w = WritePacket(packet);
            failed = w != S_OK;
            m_lastTcpWouldBlock = w == E_PENDING;
        }
        packet->SetUserData(m_sendSeq);
        if (failed) ++m_sendFailed;
        m_ackBuffer.push_back(packet);  // the builder's reference now belongs to the ack buffer
        m_ackBufferBytes += static_cast<int32_t>(packet->DataLen());
        ++m_sendSeq;
        hr = S_OK;
    }
    if (hr == S_OK) {
        ++m_sentPackets;
        m_sentBytes += length;
        m_lastSendTime = Now();
    } else if (hr == E_PENDING && !m_tcp && m_socket && m_config->network) {
        int32_t size = 0, l = 4;
        m_config->network->UDP_GetParam(m_socket, WNET_PARAM_SEND_BUFFER_SIZE, &size, &l);
        if (size < kUdpSendLimitFloor) {
            int32_t grown = size > 0 ? size * 2 : kUdpSendLimitFloor;
            ZMNET_LOG("Adjust session sock send buffer,sessionid = %d,sock = %d,old size = %d,current size = %d.\n",
                      m_localSessionId.load(), m_socket.load(), size, grown);
            l = 4;
            m_config->network->UDP_SetParam(m_socket, WNET_PARAM_SEND_BUFFER_SIZE, &grown, &l);
        }
    }
    return hr;
}

void CWSession::ResendFailedPacket() {
    WBASELIB::WAutoLock guard(&m_ackLock);
    if (m_sendFailed < 1) return;
    CheckUnAckPacket();
    const int32_t n = static_cast<int32_t>(m_ackBuffer.size());
    if (n < m_sendFailed) {
        ZMNET_LOG("Program exception,sendfailed value too big,sendfailed = %d,ackbuffersize = %d.\n", m_sendFailed, n);
        m_sendFailed = n;
    }
    for (int32_t i = n - m_sendFailed; i < n; ++i) {
        HRESULT hr = WritePacket(m_ackBuffer[static_cast<size_t>(i)]);
        if (hr != S_OK) {
            if (hr == E_PENDING) m_lastTcpWouldBlock = true;
            break;
        }
        m_lastSendTime = Now();
        --m_sendFailed;
    }
}

void CWSession::OnTcpSendComplete() {
    Guard g(this);
    bool ready = false;
    {
        WBASELIB::WAutoLock guard(&m_ackLock);
        if (m_sendFailed >= 1) ResendFailedPacket();
        // Ready once nothing written is left waiting for the socket.
        if (m_lastTcpWouldBlock && m_sendFailed == 0) {
            m_lastTcpWouldBlock = false;
            ready = true;
        }
    }
    if (ready && !m_appClosed) PostEvent(SESSION_EVENT_SENDREADY);
}

void CWSession::CheckUnAckPacket() {
    WBASELIB::WAutoLock guard(&m_ackLock);
    if (m_unAckedRecv <= 0 || !m_config || !m_config->writer) return;
    if (m_unAckedRecv < 3 && Now() - m_lastDataAckTime < kDataAckInterval) return;
    // While acks are held (a read is taken apart, or its acks wait for the application's
    // reply) a due one joins them, behind the older ones it must not overtake.
    if ((m_holdAcks || m_heldAckLength > 0) && m_tcp && m_socket) {
        if (m_heldAckLength > 0 &&
            (m_heldAckSocket != m_socket || m_heldAckLength + kSessionDataAckSize > kHeldAckBytes))
            FlushHeldAcks();
        CMsgWriter::BuildSessionDataAck(m_heldAcks + m_heldAckLength, m_peerSessionId, m_version, m_lastRecvSeq);
        m_heldAckSocket = m_socket;
        m_heldAckLength += kSessionDataAckSize;
        m_heldAckPackets += m_unAckedRecv;
        m_lastDataAckTime = Now();
        m_unAckedRecv = 0;
        return;
    }
    HRESULT hr = m_config->writer->WriteSessionDataAck(m_peerSessionId, m_version, m_lastRecvSeq, m_socket,
                                                       m_tcp != 0, m_remoteIP, m_remotePort);
    if (hr == S_OK) {
        m_lastDataAckTime = Now();
        m_unAckedRecv = 0;
    }
}

void CWSession::FlushHeldAcksOfRead(void* session) {
    auto* s = static_cast<CWSession*>(session);
    Guard g(s);
    s->FlushHeldAcks();
}

void CWSession::FlushHeldAcks() {
    WBASELIB::WAutoLock guard(&m_ackLock);
    if (m_heldAckLength == 0) return;
    const uint32_t length = m_heldAckLength;
    const int32_t packets = m_heldAckPackets;
    m_heldAckLength = 0;
    m_heldAckPackets = 0;
    HRESULT hr = E_HANDLE;
    // Acks for a transport the session has left are dropped: a reconnection tells the peer
    // the last received number anyway.
    if (m_config && m_config->writer && m_tcp && m_socket == m_heldAckSocket)
        hr = m_config->writer->WriteData(reinterpret_cast<const char*>(m_heldAcks), length, m_heldAckSocket, true,
                                         m_remoteIP, m_remotePort);
    if (hr != S_OK) m_unAckedRecv += packets;
}

void CWSession::OnDataAck(uint16_t ack) {
    {
        WBASELIB::WAutoLock guard(&m_ackLock);
        const uint32_t n = static_cast<uint32_t>(m_ackBuffer.size());
        if (n > 0) {
            const uint16_t b = SeqOf(m_ackBuffer.front());
            const uint16_t e = static_cast<uint16_t>(b + n);
            if (static_cast<int32_t>(n) < m_sendFailed) {
                ZMNET_LOG("Program exception:  session : %d AckBuffserSize : %d, SendFailed : %d.\n",
                          m_localSessionId.load(), n, m_sendFailed);
            } else {
                const uint16_t u = static_cast<uint16_t>(e - m_sendFailed);
                if (InRangeAfter(ack, static_cast<uint16_t>(b - 15537), static_cast<uint16_t>(b - 1)))
                    ZMNET_LOG("session : %d receive repeat ack seq num : %d, start seq num : %d,  AckBuffserSize : %d, "
                              "SendFailed : %d",
                              m_localSessionId.load(), ack, b, n, m_sendFailed);
                else if (!InRangeAfter(ack, static_cast<uint16_t>(b - 1), static_cast<uint16_t>(u - 1)))
                    ZMNET_LOG("session : %d Invalid ack seq num : %d, start seq num : %d,  AckBuffserSize : %d, "
                              "SendFailed : \t\t\t\t\t%d.\n",
                              m_localSessionId.load(), ack, b, n, m_sendFailed);
            }
            // Packets never written cannot have been received: an ack never takes them.
            while (m_ackBuffer.size() > static_cast<size_t>(std::max(m_sendFailed, 0))) {
                IWBuffer* first = m_ackBuffer.front();
                if (!InRangeAfter(SeqOf(first), e, ack)) break;
                m_ackBufferBytes -= static_cast<int32_t>(first->DataLen());
                first->Release();
                m_ackBuffer.erase(m_ackBuffer.begin());
            }
        }
    }
    CheckBufferBlock();
    if (m_appClosed && GetAckBufferBytes() == 0 && m_state.load() != SESSION_STATE_CLOSED) {
        ZMNET_LOG("Session recv last data ack packet, so close connection, sessionid = %d.\n", m_localSessionId.load());
        ForceClose();
    }
}

// Send-ready once the refused payload would be taken (KCP: its segments fit again).
void CWSession::CheckBufferBlock() {
    if (!m_sendBlocked) return;
    if (IsBlocked(m_blockedLength)) return;
    m_sendBlocked = false;
    if (!m_appClosed && !PostEvent(SESSION_EVENT_SENDREADY)) m_sendBlocked = true;
}

void CWSession::ClearAckBuffer() {
    WBASELIB::WAutoLock guard(&m_ackLock);
    for (IWBuffer* b : m_ackBuffer) b->Release();
    m_ackBuffer.clear();
    m_ackBufferBytes = 0;
    m_sendFailed = 0;
}

// ------------------------------------------------------------------------------------------
// Receiving
// ------------------------------------------------------------------------------------------

bool CWSession::ProcessTcpData(IWBuffer* packet) {
    if (m_state.load() != SESSION_STATE_CREATED) {
        ZMNET_LOG("Process tcp data packet failed,session isn't created,sessionid = %d,sock = %d.\n",
                  m_localSessionId.load(), m_socket.load());
        return true;
    }
    const uint8_t* p = packet->Buffer();
    const uint32_t len = packet->DataLen();
    const bool seqd = m_sessionType == 0;
    const uint32_t h = seqd ? kSessionDataHeaderSize : kSessionHeaderSize;
    if (len < h) return false;
    const uint16_t seq = seqd ? zmsession::GetBE16(p + 5) : 0;
    // The packet counts as received (and is acknowledged) only once it is stored for the
    // application; a packet that cannot be stored breaks the stream instead.
    auto accept = [&]() {
        if (!seqd) return;
        WBASELIB::WAutoLock guard(&m_ackLock);
        if (m_firstDataReceived && seq != static_cast<uint16_t>(m_lastRecvSeq + 1))
            ZMNET_LOG("Lost packet,sessionid = %d,last recvseqnum = %d,current seqnum = %d.\n", m_localSessionId.load(),
                      m_lastRecvSeq, seq);
        m_lastRecvSeq = seq;
        ++m_unAckedRecv;
        CheckUnAckPacket();
    };
    auto firstData = [&]() {
        if (!m_firstDataReceived) {
            ZMNET_LOG("Received first data packet,sessionid = %d,sock = %d.\n", m_localSessionId.load(),
                      m_socket.load());
            m_firstDataReceived = true;
        }
    };
    if (m_appClosed) {
        accept();
        firstData();
        return true;
    }
    SESSION_EVENT2* ev = m_config->AllocEvent();
    if (!ev) {
        ZMNET_LOG("Process tcp data packet failed,alloca event failed,sessionid = %d,sock = %d.\n",
                  m_localSessionId.load(), m_socket.load());
        return !seqd;
    }
    if (m_security && m_securityType != 0) {
        IWBuffer* plain = nullptr;
        if (FAILED(m_config->allocator->Alloc(len, &plain)) || !plain) {
            ZMNET_LOG("Process tcp data packet failed,alloc decrypt buffer failed,sessionid = %d,sock = %d,datalen = "
                      "%d.\n",
                      m_localSessionId.load(), m_socket.load(), len);
            m_config->FreeEvent(ev);
            return !seqd;
        }
        uint32_t cap = 0, consumed = 0, produced = 0;
        plain->GetBufferSize(&cap);
        if (!m_security->Decrypt(p + h, len - h, consumed, plain->Buffer(), cap, produced) || produced > cap) {
            ZMNET_LOG("Process tcp data packet failed,decrypt data failed,sessionid = %d,sock = %d,datalen = %d.\n",
                      m_localSessionId.load(), m_socket.load(), len);
            plain->Release();
            m_config->FreeEvent(ev);
            return !seqd;
        }
        plain->SetDataLen(produced);
        ev->pBuffer = plain;
        ev->pData = plain->Buffer();
        ev->dwDataLen = produced;
    } else {
        packet->AddRef();
        ev->pBuffer = packet;
        ev->pData = const_cast<uint8_t*>(p) + h;
        ev->dwDataLen = len - h;
    }
    ev->dwSock = m_socket;
    ev->bTcp = true;
    bool pushed = false;
    uint32_t queued = 0;
    // Bytes read from the stream are never refused: reading pauses instead (below).
    PostEvent(ev, SESSION_EVENT_DATA, &pushed, &queued, true);
    if (!pushed) return !seqd;
    accept();
    // Reading pauses while the application lags behind and resumes once it caught up.
    if (SessionEventQueue* queue = m_queue.load()) {
        const uint32_t cap = queue->Capacity();
        WBASELIB::WAutoLock pause(&queue->PauseLock());
        queued = queue->Count();
        if (!queue->IsReadPaused() && queued >= (cap * 6) / 10) {
            if (m_config->network) m_config->network->TCP_PauseRead(m_socket, true);
            queue->SetReadPaused(true);
            ZMNET_LOG("Pause sock read,sock = %d,sessionid = %d.\n", m_socket.load(), m_localSessionId.load());
        } else if (queue->IsReadPaused() && queued < (cap * 2) / 10) {
            OnEventTaken(queued);
        }
    }
    firstData();
    return true;
}

void CWSession::OnEventTaken(uint32_t remaining) {
    SessionEventQueue* queue = m_queue.load();
    if (!queue) return;
    WBASELIB::WAutoLock pause(&queue->PauseLock());
    if (!queue->IsReadPaused() || remaining >= (queue->Capacity() * 2) / 10) return;
    if (m_config && m_config->network && m_tcp && m_socket) m_config->network->TCP_PauseRead(m_socket, false);
    queue->SetReadPaused(false);
    ZMNET_LOG("Restore sock read,sock = %d,sessionid = %d.\n", m_socket.load(), m_localSessionId.load());
}

void CWSession::ProcessUdpDataPacket(uint32_t socket, WNET_EVENT* event, bool* freeEvent) {
    const uint32_t len = event->nDataLen;
    const uint32_t h = m_sessionType == 0 ? kSessionDataHeaderSize : kSessionHeaderSize;
    if (len < h) return;
    const uint8_t* payload = event->pData + h;
    uint32_t payloadLen = len - h;
    IWBuffer* plain = nullptr;
    if (m_securityType != 0 && m_security) {
        if (FAILED(m_config->allocator->Alloc(len, &plain)) || !plain) {
            ZMNET_LOG("Process udp data packet failed,alloc decrypt buffer failed,sessionid = %d,sock = %d,\t\t\t\t\t\t "
                      "datalen = %d.\n",
                      m_localSessionId.load(), socket, len);
            return;
        }
        uint32_t cap = 0, consumed = 0, produced = 0;
        plain->GetBufferSize(&cap);
        if (!m_security->Decrypt(payload, payloadLen, consumed, plain->Buffer(), cap, produced) || produced > cap) {
            plain->Release();
            return;
        }
        plain->SetDataLen(produced);
        payload = plain->Buffer();
        payloadLen = produced;
    }
    if (IsKcp()) {
        m_firstDataReceived = true;
        {
            WBASELIB::WAutoLock guard(&m_kcpLock);
            if (m_kcp) {
                ikcp_input(m_kcp, reinterpret_cast<const char*>(payload), static_cast<long>(payloadLen));
                if (m_version <= 2) InnerHeartbeatAckProc();
                TakeKcpMessages(socket);
            }
        }
        if (plain) plain->Release();
        CheckBufferBlock();
        return;
    }
    m_firstDataReceived = true;
    if (m_appClosed) {
        if (plain) plain->Release();
        return;
    }
    SESSION_EVENT2* ev = m_config->AllocEvent();
    if (!ev) {
        if (plain) plain->Release();
        return;
    }
    ev->dwSock = socket;
    ev->bTcp = false;
    if (plain) {
        ev->pBuffer = plain;
        ev->pData = plain->Buffer();
        ev->dwDataLen = payloadLen;
    } else {
        // The event keeps the datagram: no copy.
        ev->pNetEvent = event;
        ev->pData = event->pData + h;
        ev->dwDataLen = payloadLen;
        if (freeEvent) *freeEvent = false;
    }
    // Plain datagrams are not acknowledged: one the application has no room for is dropped
    // (and given back to the socket layer with its event).
    PostEvent(ev, SESSION_EVENT_DATA, nullptr, nullptr, false);
}

void CWSession::CheckTraffic() {
    const uint32_t now = Now();
    const uint32_t elapsed = now - m_trafficStart;
    if (elapsed < 5000) return;
    const double rate = static_cast<double>(m_recvBytes) * 8.0 / elapsed;
    if (!m_tcp && m_socket && rate >= 500.0 && m_config->network) {
        int32_t size = 0, l = 4;
        m_config->network->UDP_GetParam(m_socket, WNET_PARAM_SO_RCVBUF, &size, &l);
        if (size < kUdpRecvBufferFloor) {
            int32_t want = kUdpRecvBufferFloor;
            ZMNET_LOG("Adjust session sock sorecvbuffer,sessionid = %d,sock = %d,recvbitrate = %.2fkbps,\t\t\t\t\t\t "
                      "old size = %d,current size = %d.\n",
                      m_localSessionId.load(), m_socket.load(), rate, size, want);
            l = 4;
            m_config->network->UDP_SetParam(m_socket, WNET_PARAM_SO_RCVBUF, &want, &l);
        }
    }
    m_recvBytes = m_recvPackets = m_sentBytes = m_sentPackets = 0;
    m_trafficStart = now;
}

// ------------------------------------------------------------------------------------------
// KCP
// ------------------------------------------------------------------------------------------

void CWSession::CreateKcp() {
    WBASELIB::WAutoLock guard(&m_kcpLock);
    m_kcp = ikcp_create(kKcpConv, this);
    if (!m_kcp) return;
    m_kcpActive.store(true);
    m_kcp->output = &SessionUdpOutput;
    ikcp_wndsize(m_kcp, 128, 128);
    ikcp_nodelay(m_kcp, 1, 10, 2, 1);
    m_kcp->rx_minrto = 30;
    m_kcp->fastresend = 1;
    m_kcp->stream = 0;
    const uint32_t now = Now();
    ikcp_update(m_kcp, now);
    m_kcpNextUpdate = now;
    m_kcpLastUpdate = now;
}

void CWSession::ReleaseKcp() {
    WBASELIB::WAutoLock guard(&m_kcpLock);
    m_kcpActive.store(false);
    if (m_kcp) ikcp_release(m_kcp);
    m_kcp = nullptr;
}

void CWSession::KcpSetNotify(const WBASE_NOTIFY& notify) {
    Guard g(this);
    m_kcpNotify = notify;
}

// Takes the messages KCP has put together and queues them for the application. The caller
// holds the KCP lock.
void CWSession::TakeKcpMessages(uint32_t socket) {
    if (!m_kcpRecvBuffer) m_kcpRecvBuffer.reset(new uint8_t[kKcpRecvBufferSize]);
    for (;;) {
        // With the application's queue full the rest stays in KCP, whose window then closes:
        // the peer holds back until the application catches up (KcpUpdate takes them).
        SessionEventQueue* queue = m_queue.load();
        if (!m_appClosed && queue && queue->Count() >= queue->Capacity()) break;
        int size = ikcp_peeksize(m_kcp);
        if (size < 0) break;
        if (static_cast<uint32_t>(size) > kKcpRecvBufferSize) {
            // Cannot be delivered whole: take it out so the link goes on.
            std::vector<char> drop(static_cast<size_t>(size));
            ikcp_recv(m_kcp, drop.data(), size);
            ZMNET_LOG("Process udp data packet failed,kcp message too large,sessionid = %d,datalen = %d.\n",
                      m_localSessionId.load(), size);
            continue;
        }
        int n = ikcp_recv(m_kcp, reinterpret_cast<char*>(m_kcpRecvBuffer.get()), kKcpRecvBufferSize);
        if (n < 1) break;
        IWBuffer* copy = nullptr;
        if (FAILED(m_config->allocator->Alloc(static_cast<uint32_t>(n), &copy)) || !copy) {
            ZMNET_LOG("Process udp data packet failed,alloc real buffer failed,sessionid = %d,sock = "
                      "%d,\t\t\t\t\t\t\t datalen = %d.\n",
                      m_localSessionId.load(), socket, n);
            break;
        }
        copy->SetData(m_kcpRecvBuffer.get(), static_cast<uint32_t>(n));
        if (m_appClosed) {
            copy->Release();
            continue;
        }
        SESSION_EVENT2* ev = m_config->AllocEvent();
        if (!ev) {
            copy->Release();
            continue;
        }
        ev->dwSock = socket;
        ev->bTcp = false;
        ev->pBuffer = copy;
        ev->pData = copy->Buffer();
        ev->dwDataLen = static_cast<uint32_t>(n);
        PostEvent(ev, SESSION_EVENT_DATA, nullptr, nullptr, true);
    }
}

void CWSession::KcpUpdate() {
    if (!m_kcpActive.load() && !m_udpWouldBlock.load()) return;
    Guard g(this);
    if (m_udpWouldBlock.exchange(false) && !m_appClosed && m_state.load() != SESSION_STATE_CLOSED)
        PostEvent(SESSION_EVENT_SENDREADY);
    {
        WBASELIB::WAutoLock guard(&m_kcpLock);
        if (!m_kcp) return;
        const uint32_t now = Now();
        if (!KcpDue(m_kcpNextUpdate, now)) return;
        m_kcpLastUpdate = now;
        ikcp_update(m_kcp, now);
        TakeKcpMessages(m_socket);
        KcpCheck();
    }
    CheckBufferBlock();
}

void CWSession::KcpCheck() {
    // ikcp_check may name "now" while ikcp_update flushes only at its next interval: the next
    // update is left to the update thread's next round rather than run again at once.
    m_kcpNextUpdate = ikcp_check(m_kcp, Now());
}
