#include "framecore/sessionmanager/MsgWriter.h"

#include <cstring>

#include "framecore/base/WTime.h"
#include "framecore/sessionmanager/SessionLog.h"
#include "framecore/sessionmanager/SessionSecurity.h"

using namespace zmsession;

namespace {
void PutHeader(uint8_t* p, uint16_t size, uint16_t dst, uint8_t type, uint8_t version) {
    PutBE16(p, size);
    PutBE16(p + 2, dst);
    p[4] = uint8_t((type << 4) | (version & 0x0F));
}

HRESULT MapResult(uint32_t r) {
    switch (r) {
        case WNET_OK: return S_OK;
        case WNET_ERR_INVALID_PARAM: return E_INVALIDARG;
        case WNET_ERR_BUFFER_FULL: return E_PENDING;
        default: return E_FAIL;
    }
}
}  // namespace

bool CMsgWriter::Init(ISessionNetwork* network, IMemoryAllocator* allocator) {
    if (!network || !allocator) return false;
    m_network = network;
    m_allocator = allocator;
    return true;
}

void CMsgWriter::Release() {
    m_network = nullptr;
    m_allocator = nullptr;
}

IWBuffer* CMsgWriter::Alloc(uint32_t size) const {
    IWBuffer* buffer = nullptr;
    if (!m_allocator || FAILED(m_allocator->Alloc(size, &buffer)) || !buffer) return nullptr;
    buffer->SetDataLen(0);
    return buffer;
}

IWBuffer* CMsgWriter::MakeSessionReq(uint16_t dstAppId, uint16_t srcSessionId, SESSIONTYPE type) const {
    uint8_t p[kSessionRequestBaseSize + 15];
    const uint32_t n = CSessionSecurityFacroty::GetSecuritys(p + kSessionRequestBaseSize,
                                                            CSessionSecurityFacroty::GetSupportCount()) & 15;
    const uint32_t size = kSessionRequestBaseSize + n;
    IWBuffer* buffer = Alloc(size);
    if (!buffer) return nullptr;
    PutHeader(p, uint16_t(size), 0, SESSION_PACKET_REQUEST, kSessionProtocolVersion);
    p[5] = uint8_t((n << 4) | (type & 15));
    PutBE16(p + 6, dstAppId);
    PutBE16(p + 8, srcSessionId);
    buffer->SetData(p, size);
    return buffer;
}

IWBuffer* CMsgWriter::MakeSessionRereq(uint16_t dstSessionId, uint8_t version, uint16_t dstAppId,
                                       uint16_t ownSessionId, uint8_t sessionType, uint8_t securityType,
                                       uint16_t lastRecvSeq) const {
    IWBuffer* buffer = Alloc(kSessionRerequestSize);
    if (!buffer) return nullptr;
    uint8_t p[kSessionRerequestSize];
    PutHeader(p, kSessionRerequestSize, dstSessionId, SESSION_PACKET_REREQUEST, version);
    p[5] = uint8_t(((securityType & 15) << 4) | (sessionType & 15));
    PutBE16(p + 6, dstAppId);
    PutBE16(p + 8, ownSessionId);
    PutBE16(p + 10, lastRecvSeq);
    buffer->SetData(p, sizeof(p));
    return buffer;
}

IWBuffer* CMsgWriter::MakeSessionData(uint16_t dstSessionId, uint8_t version, uint16_t seq,
                                      const ISessionSecurity* security, bool withoutSeq, const uint8_t* payload,
                                      uint32_t length) const {
    const uint32_t h = withoutSeq ? kSessionHeaderSize : kSessionDataHeaderSize;
    const int32_t securityType = security ? security->GetSecurityType() : SESSION_SECURITY_NONE;
    const uint64_t size = securityType == SESSION_SECURITY_AES_ECB
                              ? h + CSessionSecurityAesEcb::EncryptedSize(length)
                              : uint64_t(h) + length;
    // The size field has 16 bits: a larger packet would go out with a wrong size and break
    // the peer's framing, so it is refused here.
    if (size > kSessionMaxPacketSize) {
        ZMNET_LOG("MakeSessionData packet too large,dst sessionid = %d,size = %llu.\n", dstSessionId,
                  static_cast<unsigned long long>(size));
        return nullptr;
    }
    if (length && !payload) return nullptr;
    IWBuffer* buffer = Alloc(uint32_t(size));
    if (!buffer) {
        ZMNET_LOG("MakeSessionData alloc memory failed,dst sessionid = %d,size = %d.\n", dstSessionId, int(size));
        return nullptr;
    }
    uint8_t* p = buffer->Buffer();
    PutHeader(p, uint16_t(size), dstSessionId, SESSION_PACKET_DATA, version);
    if (!withoutSeq) {
        PutBE16(p + 5, seq);
        buffer->SetUserData(seq);
    }
    buffer->SetDataLen(h);
    if (security && securityType != SESSION_SECURITY_NONE) {
        uint32_t consumed = 0, produced = 0;
        static const uint8_t kEmpty = 0;
        if (!security->Encrypt(length ? payload : &kEmpty, length, consumed, p + h, uint32_t(size - h), produced) ||
            produced != size - h) {
            ZMNET_LOG("MakeSessionData encrypt data failed,dst sessionid = %d,size = %d,security type = %d.\n",
                      dstSessionId, int(size), securityType);
            buffer->Release();
            return nullptr;
        }
        buffer->SetDataLen(h + produced);
    } else if (length) {
        buffer->AppendData(payload, length);
    }
    return buffer;
}

HRESULT CMsgWriter::WriteData(const char* data, uint32_t length, uint32_t socketId, bool tcp, uint32_t ipv4,
                              uint16_t port, bool forced) const {
    if (socketId == 0) return E_HANDLE;
    if (!m_network) return E_POINTER;
    uint32_t r;
    if (!tcp)
        r = m_network->UDP_Send(socketId, data, int32_t(length), ipv4, port);
    else if (forced)
        r = m_network->TCP_SendOOB(socketId, data, int32_t(length));
    else
        r = m_network->TCP_Send(socketId, data, int32_t(length));
    return MapResult(r);
}

HRESULT CMsgWriter::WriteData(IWBuffer* packet, uint32_t socketId, bool tcp, uint32_t ipv4, uint16_t port) const {
    if (!packet) return E_POINTER;
    return WriteData(reinterpret_cast<const char*>(packet->Buffer()), packet->DataLen(), socketId, tcp, ipv4, port,
                     false);
}

HRESULT CMsgWriter::WriteSessionAck(uint16_t dstSessionId, uint16_t responderSessionId, uint8_t result,
                                    uint8_t securityType, uint16_t lastRecvSeq, uint32_t socketId, int tcp,
                                    uint32_t ipv4, uint16_t port) const {
    uint8_t p[kSessionAckSize];
    PutHeader(p, kSessionAckSize, dstSessionId, SESSION_PACKET_ACK, kSessionProtocolVersion);
    p[5] = uint8_t(((securityType & 15) << 4) | (result & 15));
    PutBE16(p + 6, responderSessionId);
    PutBE16(p + 8, lastRecvSeq);
    return WriteData(reinterpret_cast<const char*>(p), sizeof(p), socketId, tcp != 0, ipv4, port, false);
}

HRESULT CMsgWriter::WriteHeaderOnly(uint8_t type, uint16_t dstSessionId, uint8_t version, uint32_t socketId, bool tcp,
                                    uint32_t ipv4, uint16_t port) const {
    uint8_t p[kSessionHeaderSize];
    PutHeader(p, kSessionHeaderSize, dstSessionId, type, version);
    return WriteData(reinterpret_cast<const char*>(p), sizeof(p), socketId, tcp, ipv4, port, true);
}

HRESULT CMsgWriter::WriteSessionBye(uint16_t dstSessionId, uint8_t version, uint32_t socketId, bool tcp, uint32_t ipv4,
                                    uint16_t port) const {
    return WriteHeaderOnly(SESSION_PACKET_BYE, dstSessionId, version, socketId, tcp, ipv4, port);
}

HRESULT CMsgWriter::WriteSessionHeartbeat(uint16_t dstSessionId, uint8_t version, uint32_t socketId, bool tcp,
                                          uint32_t ipv4, uint16_t port) const {
    return WriteHeaderOnly(SESSION_PACKET_HEARTBEAT, dstSessionId, version, socketId, tcp, ipv4, port);
}

HRESULT CMsgWriter::WriteSessionHeartbeatAck(uint16_t dstSessionId, uint8_t version, uint32_t socketId, bool tcp,
                                             uint32_t ipv4, uint16_t port) const {
    return WriteHeaderOnly(SESSION_PACKET_HEARTBEAT_ACK, dstSessionId, version, socketId, tcp, ipv4, port);
}

void CMsgWriter::BuildSessionDataAck(uint8_t* out, uint16_t dstSessionId, uint8_t version, uint16_t seq) {
    PutHeader(out, kSessionDataAckSize, dstSessionId, SESSION_PACKET_DATA_ACK, version);
    out[5] = 1;
    PutBE16(out + 6, seq);
}

HRESULT CMsgWriter::WriteSessionDataAck(uint16_t dstSessionId, uint8_t version, uint16_t seq, uint32_t socketId,
                                        bool tcp, uint32_t ipv4, uint16_t port) const {
    uint8_t p[kSessionDataAckSize];
    BuildSessionDataAck(p, dstSessionId, version, seq);
    return WriteData(reinterpret_cast<const char*>(p), sizeof(p), socketId, tcp, ipv4, port, false);
}

HRESULT CMsgWriter::WriteSessionPing(uint32_t udpSocketId, uint32_t ipv4, uint16_t port) const {
    return WriteSessionPing(udpSocketId, ipv4, port, WBASELIB::GetTickCount());
}

HRESULT CMsgWriter::WriteSessionPing(uint32_t udpSocketId, uint32_t ipv4, uint16_t port, uint32_t stamp) const {
    uint8_t p[kSessionPingSize];
    PutHeader(p, kSessionPingSize, 0, SESSION_PACKET_PING, kSessionProtocolVersion);
    PutBE32(p + 5, ipv4);
    PutBE32(p + 9, stamp);
    return WriteData(reinterpret_cast<const char*>(p), sizeof(p), udpSocketId, false, ipv4, port, false);
}

HRESULT CMsgWriter::WriteSessionPingRep(uint32_t udpSocketId, uint32_t echoedIp, uint32_t echoedTick, uint32_t ipv4,
                                        uint16_t port) const {
    uint8_t p[kSessionPingSize];
    PutHeader(p, kSessionPingSize, 0, SESSION_PACKET_PING_REP, kSessionProtocolVersion);
    PutBE32(p + 5, echoedIp);
    PutBE32(p + 9, echoedTick);
    return WriteData(reinterpret_cast<const char*>(p), sizeof(p), udpSocketId, false, ipv4, port, false);
}
