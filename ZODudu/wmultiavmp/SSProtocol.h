// The media protocol a media session speaks with a media server, in its two forms. A session
// uses one form for everything it writes and reads; one message is the data of one send.
//
// TLV form (avqos_transfer::CTlvPacket): every message has tag 10, its type, and then:
//
//   type 10 send login request     20 stream id, 21 publish token, 22 client token, 23 version
//   type 12 receive login request  20 stream id, 21 subscribe token, 22 client token, 23 version
//   type 11, 13 login replies      11 result (0 success); other tags are not read
//   type 20 AV data                30 the audio or video data unit
//   type 21 QoS data               31 the QoS payload
//   type 24 VNC data               40 the screen-share data
//
// V0 form: byte 0 is the type, numbers are big-endian.
//
//   1, 2    send / receive login request: type, 0, channel id (u32), check code (u32); 10 bytes
//   3, 4    send / receive logout: type and one byte that carries nothing
//   5, 6    AV data / QoS data: type and the payload, at most 1430 bytes in all
//   17, 18  send / receive login reply: type, result (0 success), 4 bytes not read; 6 bytes
#pragma once

#include <cstdint>

#include "ZODudu/avqostransfer/TlvPacket.h"

namespace wmultiavmp {

enum SSTag : uint8_t {
    SS_TAG_MSG_TYPE = 10,
    SS_TAG_RESULT = 11,
    SS_TAG_STREAM_ID = 20,
    SS_TAG_STREAM_TOKEN = 21,
    SS_TAG_CLIENT_TOKEN = 22,
    SS_TAG_CLIENT_VERSION = 23,
    SS_TAG_AV_DATA = 30,
    SS_TAG_QOS_DATA = 31,
    SS_TAG_VNC_DATA = 40,
};

enum SSMsgType : uint8_t {
    SS_MSG_SEND_LOGIN_REQ = 10,
    SS_MSG_SEND_LOGIN_REP = 11,
    SS_MSG_RECV_LOGIN_REQ = 12,
    SS_MSG_RECV_LOGIN_REP = 13,
    SS_MSG_AV_DATA = 20,
    SS_MSG_QOS_DATA = 21,
    SS_MSG_VNC_DATA = 24,
};

enum V0MsgType : uint8_t {
    V0_MSG_SEND_LOGIN_REQ = 1,
    V0_MSG_RECV_LOGIN_REQ = 2,
    V0_MSG_SEND_LOGOUT = 3,
    V0_MSG_RECV_LOGOUT = 4,
    V0_MSG_AV_DATA = 5,
    V0_MSG_QOS_DATA = 6,
    V0_MSG_SEND_LOGIN_REP = 17,
    V0_MSG_RECV_LOGIN_REP = 18,
};

// The client version every TLV login carries.
inline constexpr char kSSClientVersion[] = "3.17.2.5_B1809_all";
// The longest V0 message, type byte included.
inline constexpr uint32_t kV0MaxMessage = 1430;
inline constexpr uint32_t kV0LoginBytes = 10;
inline constexpr uint32_t kV0LoginReplyBytes = 6;

// Fills or reads a caller's packet; keeps nothing. Every operation returns true on success.
class SSProtocol {
public:
    using Packet = avqos_transfer::CTlvPacket;

    // Puts the type, the three texts (null reads as "") and the version, then serialises.
    static bool SerializeLoginSSSendReq(const char* streamId, const char* streamToken, const char* clientToken,
                                        Packet& packet);
    static bool SerializeLoginSSRecvReq(const char* streamId, const char* streamToken, const char* clientToken,
                                        Packet& packet);

    // Put the type and an empty reference element under the data tag.
    static bool InitAvDataPacket(Packet& packet);
    static bool InitAvQosDataPacket(Packet& packet);
    static bool InitVncDataPacket(Packet& packet);
    // Point the data tag at the caller's bytes (no copy); false when the packet was not
    // initialised for that kind or data is null with a length above 0.
    static bool UpdateAvDataPacket(const uint8_t* data, uint32_t length, Packet& packet);
    static bool UpdateAvQosDataPacket(const uint8_t* data, uint32_t length, Packet& packet);
    static bool UpdateVncDataPacket(const uint8_t* data, uint32_t length, Packet& packet);

    static bool GetMsgType(const Packet& packet, uint8_t& type);
    static bool GetResCode(const Packet& packet, uint8_t& result);
    // The data element in place.
    static bool GetAVData(const Packet& packet, const uint8_t*& data, uint32_t& length);
    static bool GetAVQosData(const Packet& packet, const uint8_t*& data, uint32_t& length);
    static bool GetVNCData(const Packet& packet, const uint8_t*& data, uint32_t& length);
};

}  // namespace wmultiavmp
