#include "framecore/sessionmanager/SessionPacket.h"

namespace zmsession {

const char* PacketErrorText(PacketError error) {
    switch (error) {
        case PacketError::Ok: return "ok";
        case PacketError::TooShort: return "packet too short";
        case PacketError::SizeMismatch: return "packet size disagrees with its length";
        case PacketError::WrongVersion: return "wrong protocol version";
        case PacketError::UnknownType: return "unknown packet type";
        case PacketError::BadSecurityCount: return "session request length disagrees with its security count";
        case PacketError::BadAckCount: return "data ack count is not 1";
        case PacketError::TooLarge: return "packet larger than 65535 bytes";
    }
    return "unknown error";
}

SessionPacketHeader ReadSessionHeader(const uint8_t* p) {
    SessionPacketHeader h;
    h.size = GetBE16(p);
    h.dstSessionId = GetBE16(p + 2);
    h.version = p[4] & 0x0F;
    h.type = p[4] >> 4;
    return h;
}

namespace {
// Fixed whole-packet size of each type; 0 where the size varies.
uint32_t FixedSize(uint8_t type) {
    switch (type) {
        case SESSION_PACKET_ACK: return kSessionAckSize;
        case SESSION_PACKET_BYE:
        case SESSION_PACKET_HEARTBEAT:
        case SESSION_PACKET_HEARTBEAT_ACK: return kSessionHeaderSize;
        case SESSION_PACKET_REREQUEST: return kSessionRerequestSize;
        case SESSION_PACKET_DATA_ACK: return kSessionDataAckSize;
        case SESSION_PACKET_PING:
        case SESSION_PACKET_PING_REP: return kSessionPingSize;
        default: return 0;
    }
}
}  // namespace

PacketError CheckSessionPacket(const uint8_t* p, size_t len, int expectedVersion, SessionPacketHeader* header) {
    if (!p || len < kSessionHeaderSize) return PacketError::TooShort;
    if (len > kSessionMaxPacketSize) return PacketError::TooLarge;
    const SessionPacketHeader h = ReadSessionHeader(p);
    if (header) *header = h;
    if (h.size < kSessionHeaderSize) return PacketError::TooShort;
    if (h.size != len) return PacketError::SizeMismatch;
    if (expectedVersion >= 0 && h.version != expectedVersion) return PacketError::WrongVersion;
    if (h.type >= kSessionPacketTypeCount) return PacketError::UnknownType;
    const uint32_t fixed = FixedSize(h.type);
    if (fixed && h.size != fixed) return PacketError::SizeMismatch;
    if (h.type == SESSION_PACKET_REQUEST) {
        if (h.size < kSessionRequestBaseSize) return PacketError::SizeMismatch;
        if (h.size != kSessionRequestBaseSize + (p[5] >> 4)) return PacketError::BadSecurityCount;
    }
    if (h.type == SESSION_PACKET_DATA_ACK && (p[5] & 0x0F) != 1) return PacketError::BadAckCount;
    return PacketError::Ok;
}

namespace {
PacketError CheckType(const uint8_t* p, size_t len, uint8_t type, SessionPacketHeader& h) {
    PacketError e = CheckSessionPacket(p, len, -1, &h);
    if (e != PacketError::Ok) return e;
    return h.type == type ? PacketError::Ok : PacketError::UnknownType;
}
}  // namespace

PacketError ParseSessionRequest(const uint8_t* p, size_t len, SessionRequest& out) {
    SessionPacketHeader h;
    PacketError e = CheckType(p, len, SESSION_PACKET_REQUEST, h);
    if (e != PacketError::Ok) return e;
    out.sessionType = p[5] & 0x0F;
    out.securityCount = p[5] >> 4;
    out.dstAppId = GetBE16(p + 6);
    out.srcSessionId = GetBE16(p + 8);
    out.securities = p + 10;
    return PacketError::Ok;
}

PacketError ParseSessionAck(const uint8_t* p, size_t len, SessionAck& out) {
    SessionPacketHeader h;
    PacketError e = CheckType(p, len, SESSION_PACKET_ACK, h);
    if (e != PacketError::Ok) return e;
    out.dstSessionId = h.dstSessionId;
    out.result = p[5] & 0x0F;
    out.securityType = p[5] >> 4;
    out.responderSessionId = GetBE16(p + 6);
    out.lastRecvSeq = GetBE16(p + 8);
    return PacketError::Ok;
}

PacketError ParseSessionRerequest(const uint8_t* p, size_t len, SessionRerequest& out) {
    SessionPacketHeader h;
    PacketError e = CheckType(p, len, SESSION_PACKET_REREQUEST, h);
    if (e != PacketError::Ok) return e;
    out.dstSessionId = h.dstSessionId;
    out.version = h.version;
    out.sessionType = p[5] & 0x0F;
    out.securityType = p[5] >> 4;
    out.dstAppId = GetBE16(p + 6);
    out.srcSessionId = GetBE16(p + 8);
    out.lastRecvSeq = GetBE16(p + 10);
    return PacketError::Ok;
}

PacketError ParseSessionDataAck(const uint8_t* p, size_t len, uint16_t& seq) {
    SessionPacketHeader h;
    PacketError e = CheckType(p, len, SESSION_PACKET_DATA_ACK, h);
    if (e != PacketError::Ok) return e;
    seq = GetBE16(p + 6);
    return PacketError::Ok;
}

PacketError ParseSessionPing(const uint8_t* p, size_t len, SessionPing& out) {
    SessionPacketHeader h;
    PacketError e = CheckSessionPacket(p, len, -1, &h);
    if (e != PacketError::Ok) return e;
    if (h.type != SESSION_PACKET_PING && h.type != SESSION_PACKET_PING_REP) return PacketError::UnknownType;
    out.ip = GetBE32(p + 5);
    out.tick = GetBE32(p + 9);
    return PacketError::Ok;
}

PacketError ParseSessionData(const uint8_t* p, size_t len, bool withoutSeq, uint16_t& seq, const uint8_t*& payload,
                             size_t& payloadLen) {
    SessionPacketHeader h;
    PacketError e = CheckType(p, len, SESSION_PACKET_DATA, h);
    if (e != PacketError::Ok) return e;
    const size_t hl = withoutSeq ? kSessionHeaderSize : kSessionDataHeaderSize;
    if (len < hl) return PacketError::TooShort;
    seq = withoutSeq ? 0 : GetBE16(p + 5);
    payload = p + hl;
    payloadLen = len - hl;
    return PacketError::Ok;
}

}  // namespace zmsession
