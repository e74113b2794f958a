// The framing every session packet shares, whatever the transport: a 5-byte big-endian
// header (packet size, destination session id, type and version nibbles) and ten packet
// types. Parsing helpers here check a packet's fixed layout and give clear reasons for
// refusing it; they never read past the given bytes.
#pragma once

#include <cstddef>
#include <cstdint>

// How a session orders and acknowledges its data.
enum SESSIONTYPE : uint8_t {
    SESSIONTYPE_0 = 0,  // own 16-bit sequence numbers and data acks (KCP on accepted UDP)
    SESSIONTYPE_1 = 1,
    SESSIONTYPE_2 = 2,  // transport ordering only (KCP on UDP)
};

enum SessionPacketType : uint8_t {
    SESSION_PACKET_DATA = 0,
    SESSION_PACKET_REQUEST = 1,
    SESSION_PACKET_ACK = 2,
    SESSION_PACKET_BYE = 3,
    SESSION_PACKET_REREQUEST = 4,
    SESSION_PACKET_DATA_ACK = 5,
    SESSION_PACKET_HEARTBEAT = 6,
    SESSION_PACKET_PING = 7,
    SESSION_PACKET_PING_REP = 8,
    SESSION_PACKET_HEARTBEAT_ACK = 9,
};

constexpr uint8_t kSessionPacketTypeCount = 10;
constexpr uint8_t kSessionProtocolVersion = 3;
constexpr uint32_t kSessionHeaderSize = 5;
constexpr uint32_t kSessionDataHeaderSize = 7;  // header + sequence number (session type 0)
constexpr uint32_t kSessionMaxPacketSize = 65535;
constexpr uint32_t kSessionRequestBaseSize = 10;
constexpr uint32_t kSessionAckSize = 10;
constexpr uint32_t kSessionRerequestSize = 12;
constexpr uint32_t kSessionDataAckSize = 8;
constexpr uint32_t kSessionPingSize = 13;
constexpr uint8_t kSessionAckRefused = 15;

namespace zmsession {

inline uint16_t GetBE16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
inline uint32_t GetBE32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline void PutBE16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void PutBE32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

struct SessionPacketHeader {
    uint16_t size = 0;
    uint16_t dstSessionId = 0;
    uint8_t version = 0;  // low nibble of byte 4
    uint8_t type = 0;     // high nibble of byte 4
};

// Why a packet was refused; Ok when it was not.
enum class PacketError : uint8_t {
    Ok = 0,
    TooShort,          // fewer bytes than a header, or a size field of 4 or less
    SizeMismatch,      // the size field disagrees with the bytes given or the packet type
    WrongVersion,      // not the version expected
    UnknownType,       // types 10 to 15
    BadSecurityCount,  // session request whose length disagrees with its offered count
    BadAckCount,       // data ack whose count is not 1
    TooLarge,          // data that would not fit the 16-bit size field
};

const char* PacketErrorText(PacketError error);

// Reads the 5 header bytes of p (at least kSessionHeaderSize bytes).
SessionPacketHeader ReadSessionHeader(const uint8_t* p);

// Checks one whole packet as it arrived in a datagram (or was cut from a stream): the size
// field equals len, it is more than 4, the type exists, and the type's fixed size holds.
// expectedVersion < 0 skips the version check; requests, acks and pings always carry 3.
PacketError CheckSessionPacket(const uint8_t* p, size_t len, int expectedVersion, SessionPacketHeader* header);

// Parsed bodies. Each parser calls CheckSessionPacket first and then reads the body.
struct SessionRequest {
    uint8_t sessionType = 0;
    uint16_t dstAppId = 0;
    uint16_t srcSessionId = 0;
    uint8_t securityCount = 0;
    const uint8_t* securities = nullptr;  // points into the packet
};
struct SessionAck {
    uint16_t dstSessionId = 0;
    uint8_t result = 0;  // 0 accepted
    uint8_t securityType = 0;
    uint16_t responderSessionId = 0;
    uint16_t lastRecvSeq = 0;
};
struct SessionRerequest {
    uint16_t dstSessionId = 0;
    uint8_t version = 0;
    uint8_t sessionType = 0;
    uint8_t securityType = 0;
    uint16_t dstAppId = 0;
    uint16_t srcSessionId = 0;
    uint16_t lastRecvSeq = 0;
};
struct SessionPing {
    uint32_t ip = 0;    // the address the ping was sent to, as the socket layer's u32
    uint32_t tick = 0;  // the sender's tick count when it built the ping
};

PacketError ParseSessionRequest(const uint8_t* p, size_t len, SessionRequest& out);
PacketError ParseSessionAck(const uint8_t* p, size_t len, SessionAck& out);
PacketError ParseSessionRerequest(const uint8_t* p, size_t len, SessionRerequest& out);
// Data ack: the acknowledged sequence number.
PacketError ParseSessionDataAck(const uint8_t* p, size_t len, uint16_t& seq);
PacketError ParseSessionPing(const uint8_t* p, size_t len, SessionPing& out);  // ping or ping reply
// Data packet: the sequence number (0 when withoutSeq) and the still-transformed payload.
PacketError ParseSessionData(const uint8_t* p, size_t len, bool withoutSeq, uint16_t& seq, const uint8_t*& payload,
                             size_t& payloadLen);

}  // namespace zmsession
