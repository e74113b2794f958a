#include "ZODudu/wmultiavmp/SSProtocol.h"

namespace wmultiavmp {

namespace {

bool SerializeLogin(uint8_t type, const char* streamId, const char* streamToken, const char* clientToken,
                    SSProtocol::Packet& packet) {
    return packet.PutZbUint8(SS_TAG_MSG_TYPE, type) && packet.PutString(SS_TAG_STREAM_ID, streamId) &&
           packet.PutString(SS_TAG_STREAM_TOKEN, streamToken) && packet.PutString(SS_TAG_CLIENT_TOKEN, clientToken) &&
           packet.PutString(SS_TAG_CLIENT_VERSION, kSSClientVersion) && packet.Serialize();
}

bool InitData(uint8_t type, uint8_t tag, SSProtocol::Packet& packet) {
    return packet.PutZbUint8(SS_TAG_MSG_TYPE, type) && packet.PutBytes(tag, nullptr, 0, true);
}

}  // namespace

bool SSProtocol::SerializeLoginSSSendReq(const char* streamId, const char* streamToken, const char* clientToken,
                                         Packet& packet) {
    return SerializeLogin(SS_MSG_SEND_LOGIN_REQ, streamId, streamToken, clientToken, packet);
}

bool SSProtocol::SerializeLoginSSRecvReq(const char* streamId, const char* streamToken, const char* clientToken,
                                         Packet& packet) {
    return SerializeLogin(SS_MSG_RECV_LOGIN_REQ, streamId, streamToken, clientToken, packet);
}

bool SSProtocol::InitAvDataPacket(Packet& packet) { return InitData(SS_MSG_AV_DATA, SS_TAG_AV_DATA, packet); }

bool SSProtocol::InitAvQosDataPacket(Packet& packet) { return InitData(SS_MSG_QOS_DATA, SS_TAG_QOS_DATA, packet); }

bool SSProtocol::InitVncDataPacket(Packet& packet) { return InitData(SS_MSG_VNC_DATA, SS_TAG_VNC_DATA, packet); }

bool SSProtocol::UpdateAvDataPacket(const uint8_t* data, uint32_t length, Packet& packet) {
    return packet.UpdateBytes(SS_TAG_AV_DATA, data, length, true);
}

bool SSProtocol::UpdateAvQosDataPacket(const uint8_t* data, uint32_t length, Packet& packet) {
    return packet.UpdateBytes(SS_TAG_QOS_DATA, data, length, true);
}

bool SSProtocol::UpdateVncDataPacket(const uint8_t* data, uint32_t length, Packet& packet) {
    return packet.UpdateBytes(SS_TAG_VNC_DATA, data, length, true);
}

bool SSProtocol::GetMsgType(const Packet& packet, uint8_t& type) { return packet.GetZbUint8(SS_TAG_MSG_TYPE, type); }

bool SSProtocol::GetResCode(const Packet& packet, uint8_t& result) { return packet.GetZbUint8(SS_TAG_RESULT, result); }

bool SSProtocol::GetAVData(const Packet& packet, const uint8_t*& data, uint32_t& length) {
    return packet.GetBytesPtr(SS_TAG_AV_DATA, data, length);
}

bool SSProtocol::GetAVQosData(const Packet& packet, const uint8_t*& data, uint32_t& length) {
    return packet.GetBytesPtr(SS_TAG_QOS_DATA, data, length);
}

bool SSProtocol::GetVNCData(const Packet& packet, const uint8_t*& data, uint32_t& length) {
    return packet.GetBytesPtr(SS_TAG_VNC_DATA, data, length);
}

}  // namespace wmultiavmp
