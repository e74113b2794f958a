// Writes the media protocol's messages (ZODudu/wmultiavmp/SSProtocol.h) on one media session
// through the session manager. Every media session embeds one; its sender's encoder callbacks,
// its QoS client and the session thread may write at the same time.
//
// Lock: m_lock serialises the data writes, which share the V0 buffer and the three reused TLV
// packets. It is held across ISessionManager2::Send, which copies the message before it returns
// and must not call back into this writer. The logins use buffers of their own and take no lock.
// The session manager pointer may be set while other threads write.
#pragma once

#include <atomic>
#include <cstdint>

#include "ZODudu/avqostransfer/TlvPacket.h"
#include "ZODudu/wmultiavmp/SSProtocol.h"
#include "framecore/base/WLock.h"
#include "framecore/base/WTypes.h"

class ISessionManager2;

namespace wmultiavmp {

class CMediaProtocolWriter {
public:
    CMediaProtocolWriter();
    virtual ~CMediaProtocolWriter();
    CMediaProtocolWriter(const CMediaProtocolWriter&) = delete;
    CMediaProtocolWriter& operator=(const CMediaProtocolWriter&) = delete;

    // Set by the owning session once it has its shared components; never released here.
    void SetSessionManager(ISessionManager2* manager) { m_manager.store(manager, std::memory_order_release); }
    ISessionManager2* GetSessionManager() const { return m_manager.load(std::memory_order_acquire); }

    // Sends one message; true when the session manager took it. A full send buffer counts as a
    // failure: the message is lost. Logs "ERR: no session manager.\n" without a manager and
    // "SessoinSend Fail[0x%x], sessoinid:%d" (error level) when the manager refuses.
    virtual bool Send(uint16_t sessionId, const uint8_t* data, uint32_t length);

    // V0 logins: the 10-byte type-1 (send) or type-2 (receive) message.
    bool WriteSendLoginReq(uint32_t channelId, uint32_t checkCode, uint16_t sessionId);
    bool WriteRecvLoginReq(uint32_t channelId, uint32_t checkCode, uint16_t sessionId);
    // TLV logins, each in a packet of its own.
    bool WriteSendLoginReqNC(const char* streamId, const char* streamToken, const char* clientToken,
                             uint16_t sessionId);
    bool WriteRecvLoginReqNC(const char* streamId, const char* streamToken, const char* clientToken,
                             uint16_t sessionId);

    // V0 AV data: a unit of 1430 bytes or more is dropped with "ERR: data too long[%d].\n".
    bool WriteAVData(const uint8_t* data, uint32_t length, uint16_t sessionId);
    // V0 QoS data: a payload above 1429 bytes is dropped silently.
    bool WriteQosData(const uint8_t* data, uint32_t length, uint16_t sessionId);
    // TLV AV and QoS data, of any length: the data is copied once, into the packet's buffer.
    bool WriteAVDataNC(const uint8_t* data, uint32_t length, uint16_t sessionId);
    bool WriteQosDataNC(const uint8_t* data, uint32_t length, uint16_t sessionId);
    // TLV VNC data, sent straight to the session manager: its result (0, or 0x8000000A for a
    // full send buffer, both silent; other failures logged), E_FAIL without a manager or when
    // the message cannot be built.
    HRESULT WriteVncDataNC(const uint8_t* data, uint32_t length, uint16_t sessionId);

    // The data writes report false, sending nothing, for null data with a length above 0.

private:
    bool WriteLogin(bool send, uint32_t channelId, uint32_t checkCode, uint16_t sessionId);
    bool WriteV0Data(uint8_t type, const uint8_t* data, uint32_t length, uint16_t sessionId);
    // Points packet's data tag at data and serialises it; false when it cannot.
    bool BuildData(avqos_transfer::CTlvPacket& packet, uint8_t tag, const uint8_t* data, uint32_t length);
    bool WriteTlvData(avqos_transfer::CTlvPacket& packet, uint8_t tag, const uint8_t* data, uint32_t length,
                      uint16_t sessionId);

    std::atomic<ISessionManager2*> m_manager{nullptr};
    WBASELIB::WLock m_lock;
    avqos_transfer::CTlvPacket m_avPacket;
    avqos_transfer::CTlvPacket m_qosPacket;
    avqos_transfer::CTlvPacket m_vncPacket;
    uint8_t m_v0[kV0MaxMessage];
};

}  // namespace wmultiavmp
