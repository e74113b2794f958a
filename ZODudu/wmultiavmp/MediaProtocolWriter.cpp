#include "ZODudu/wmultiavmp/MediaProtocolWriter.h"

#include <cstring>

#include "ZODudu/wmultiavmp/MediaLog.h"
#include "framecore/sessionmanager/ISessionManager2.h"

namespace wmultiavmp {

CMediaProtocolWriter::CMediaProtocolWriter() {
    SSProtocol::InitAvDataPacket(m_avPacket);
    SSProtocol::InitAvQosDataPacket(m_qosPacket);
    SSProtocol::InitVncDataPacket(m_vncPacket);
}

CMediaProtocolWriter::~CMediaProtocolWriter() = default;

bool CMediaProtocolWriter::Send(uint16_t sessionId, const uint8_t* data, uint32_t length) {
    ISessionManager2* manager = GetSessionManager();
    if (manager == nullptr) {
        AVMP_LOG(ZbMeeting::ZBLOG_TRACE, "ERR: no session manager.\n");
        return false;
    }
    const HRESULT hr = manager->Send(sessionId, const_cast<uint8_t*>(data), length);
    if (hr == S_OK) return true;
    AVMP_LOG(ZbMeeting::ZBLOG_ERROR, "SessoinSend Fail[0x%x], sessoinid:%d", static_cast<unsigned>(hr), sessionId);
    return false;
}

bool CMediaProtocolWriter::WriteLogin(bool send, uint32_t channelId, uint32_t checkCode, uint16_t sessionId) {
    uint8_t message[kV0LoginBytes];
    message[0] = send ? V0_MSG_SEND_LOGIN_REQ : V0_MSG_RECV_LOGIN_REQ;
    message[1] = 0;
    zmsession::PutBE32(message + 2, channelId);
    zmsession::PutBE32(message + 6, checkCode);
    return Send(sessionId, message, sizeof message);
}

bool CMediaProtocolWriter::WriteSendLoginReq(uint32_t channelId, uint32_t checkCode, uint16_t sessionId) {
    return WriteLogin(true, channelId, checkCode, sessionId);
}

bool CMediaProtocolWriter::WriteRecvLoginReq(uint32_t channelId, uint32_t checkCode, uint16_t sessionId) {
    return WriteLogin(false, channelId, checkCode, sessionId);
}

bool CMediaProtocolWriter::WriteSendLoginReqNC(const char* streamId, const char* streamToken, const char* clientToken,
                                               uint16_t sessionId) {
    avqos_transfer::CTlvPacket packet;
    return SSProtocol::SerializeLoginSSSendReq(streamId, streamToken, clientToken, packet) &&
           Send(sessionId, packet.GetSerializedBuffer(), packet.GetSerializedLength());
}

bool CMediaProtocolWriter::WriteRecvLoginReqNC(const char* streamId, const char* streamToken, const char* clientToken,
                                               uint16_t sessionId) {
    avqos_transfer::CTlvPacket packet;
    return SSProtocol::SerializeLoginSSRecvReq(streamId, streamToken, clientToken, packet) &&
           Send(sessionId, packet.GetSerializedBuffer(), packet.GetSerializedLength());
}

bool CMediaProtocolWriter::WriteV0Data(uint8_t type, const uint8_t* data, uint32_t length, uint16_t sessionId) {
    if (data == nullptr && length > 0) return false;
    WBASELIB::WAutoLock guard(&m_lock);
    m_v0[0] = type;
    if (length > 0) std::memcpy(m_v0 + 1, data, length);
    return Send(sessionId, m_v0, length + 1);
}

bool CMediaProtocolWriter::WriteAVData(const uint8_t* data, uint32_t length, uint16_t sessionId) {
    if (length >= kV0MaxMessage) {
        AVMP_LOG(ZbMeeting::ZBLOG_TRACE, "ERR: data too long[%d].\n", static_cast<int>(length));
        return false;
    }
    if (data == nullptr && length > 0) return false;
    if (WriteV0Data(V0_MSG_AV_DATA, data, length, sessionId)) return true;
    AVMP_LOG(ZbMeeting::ZBLOG_ERROR, "send data[%d] fail sessionid:%d", static_cast<int>(length + 1), sessionId);
    return false;
}

bool CMediaProtocolWriter::WriteQosData(const uint8_t* data, uint32_t length, uint16_t sessionId) {
    if (length >= kV0MaxMessage) return false;
    return WriteV0Data(V0_MSG_QOS_DATA, data, length, sessionId);
}

bool CMediaProtocolWriter::BuildData(avqos_transfer::CTlvPacket& packet, uint8_t tag, const uint8_t* data,
                                     uint32_t length) {
    return packet.UpdateBytes(tag, data, length, true) && packet.Serialize();
}

bool CMediaProtocolWriter::WriteTlvData(avqos_transfer::CTlvPacket& packet, uint8_t tag, const uint8_t* data,
                                        uint32_t length, uint16_t sessionId) {
    WBASELIB::WAutoLock guard(&m_lock);
    return BuildData(packet, tag, data, length) &&
           Send(sessionId, packet.GetSerializedBuffer(), packet.GetSerializedLength());
}

bool CMediaProtocolWriter::WriteAVDataNC(const uint8_t* data, uint32_t length, uint16_t sessionId) {
    return WriteTlvData(m_avPacket, SS_TAG_AV_DATA, data, length, sessionId);
}

bool CMediaProtocolWriter::WriteQosDataNC(const uint8_t* data, uint32_t length, uint16_t sessionId) {
    return WriteTlvData(m_qosPacket, SS_TAG_QOS_DATA, data, length, sessionId);
}

HRESULT CMediaProtocolWriter::WriteVncDataNC(const uint8_t* data, uint32_t length, uint16_t sessionId) {
    WBASELIB::WAutoLock guard(&m_lock);
    HRESULT hr = E_FAIL;
    if (BuildData(m_vncPacket, SS_TAG_VNC_DATA, data, length)) {
        ISessionManager2* manager = GetSessionManager();
        if (manager == nullptr) {
            AVMP_LOG(ZbMeeting::ZBLOG_TRACE, "ERR: Send no session manager.\n");
        } else {
            hr = manager->Send(sessionId, const_cast<uint8_t*>(m_vncPacket.GetSerializedBuffer()),
                               m_vncPacket.GetSerializedLength());
            if (hr != S_OK && hr != E_PENDING)
                AVMP_LOG(ZbMeeting::ZBLOG_TRACE, "ERR: Send Fail[0x%x].\n", static_cast<unsigned>(hr));
        }
    }
    return hr;
}

}  // namespace wmultiavmp
