// Builds session packets and hands them to the socket layer. One writer serves every session
// of the process and keeps no per-packet state, so any thread may use it at the same time.
//
// "Make" operations return a pooled buffer with one reference that the caller owns (null when
// the packet could not be built); "Write" operations build a control packet on the stack and
// send it at once. For TCP the address and port arguments are ignored.
#pragma once

#include <cstdint>

#include "framecore/base/WTypes.h"
#include "framecore/framework/IMemoryAllocator.h"
#include "framecore/sessionmanager/SessionNetworkClient.h"
#include "framecore/sessionmanager/SessionPacket.h"

class ISessionSecurity;

class CMsgWriter {
public:
    virtual ~CMsgWriter() = default;

    // false (nothing stored) when either is null. Neither is owned.
    bool Init(zmsession::ISessionNetwork* network, IMemoryAllocator* allocator);
    void Release();

    // Session request offering every supported security type (0, 1, 2): 13 bytes.
    IWBuffer* MakeSessionReq(uint16_t dstAppId, uint16_t srcSessionId, SESSIONTYPE type) const;
    IWBuffer* MakeSessionRereq(uint16_t dstSessionId, uint8_t version, uint16_t dstAppId, uint16_t ownSessionId,
                               uint8_t sessionType, uint8_t securityType, uint16_t lastRecvSeq) const;
    // Data packet whose payload is transformed by security (null or type 0: unchanged). With a
    // sequence number, the buffer's user data is that number. Null when no buffer, encryption
    // fails, or the packet would exceed 65535 bytes.
    IWBuffer* MakeSessionData(uint16_t dstSessionId, uint8_t version, uint16_t seq, const ISessionSecurity* security,
                              bool withoutSeq, const uint8_t* payload, uint32_t length) const;

    // S_OK; E_HANDLE for socket 0; E_POINTER without a network; E_INVALIDARG, E_PENDING (send
    // queue full: hold the data and retry) or E_FAIL from the socket layer's result.
    HRESULT WriteData(const char* data, uint32_t length, uint32_t socketId, bool tcp, uint32_t ipv4, uint16_t port,
                      bool forced) const;
    HRESULT WriteData(const char* data, uint32_t length, uint32_t socketId, bool tcp, uint32_t ipv4,
                      uint16_t port) const {
        return WriteData(data, length, socketId, tcp, ipv4, port, false);
    }
    // E_POINTER for a null buffer; else sends its bytes, not forced.
    HRESULT WriteData(IWBuffer* packet, uint32_t socketId, bool tcp, uint32_t ipv4, uint16_t port) const;

    HRESULT WriteSessionAck(uint16_t dstSessionId, uint16_t responderSessionId, uint8_t result, uint8_t securityType,
                            uint16_t lastRecvSeq, uint32_t socketId, int tcp, uint32_t ipv4, uint16_t port) const;
    HRESULT WriteSessionBye(uint16_t dstSessionId, uint8_t version, uint32_t socketId, bool tcp, uint32_t ipv4,
                            uint16_t port) const;
    HRESULT WriteSessionHeartbeat(uint16_t dstSessionId, uint8_t version, uint32_t socketId, bool tcp, uint32_t ipv4,
                                  uint16_t port) const;
    HRESULT WriteSessionHeartbeatAck(uint16_t dstSessionId, uint8_t version, uint32_t socketId, bool tcp,
                                     uint32_t ipv4, uint16_t port) const;
    // The 8-byte data ack packet into out.
    static void BuildSessionDataAck(uint8_t* out, uint16_t dstSessionId, uint8_t version, uint16_t seq);
    HRESULT WriteSessionDataAck(uint16_t dstSessionId, uint8_t version, uint16_t seq, uint32_t socketId, bool tcp,
                                uint32_t ipv4, uint16_t port) const;
    // Ping carrying the target address and the current tick count; UDP only.
    HRESULT WriteSessionPing(uint32_t udpSocketId, uint32_t ipv4, uint16_t port) const;
    // The same with the given value in place of the tick count (the reply echoes it unchanged).
    HRESULT WriteSessionPing(uint32_t udpSocketId, uint32_t ipv4, uint16_t port, uint32_t stamp) const;
    HRESULT WriteSessionPingRep(uint32_t udpSocketId, uint32_t echoedIp, uint32_t echoedTick, uint32_t ipv4,
                                uint16_t port) const;

private:
    IWBuffer* Alloc(uint32_t size) const;
    HRESULT WriteHeaderOnly(uint8_t type, uint16_t dstSessionId, uint8_t version, uint32_t socketId, bool tcp,
                            uint32_t ipv4, uint16_t port) const;

    zmsession::ISessionNetwork* m_network = nullptr;
    IMemoryAllocator* m_allocator = nullptr;
};
