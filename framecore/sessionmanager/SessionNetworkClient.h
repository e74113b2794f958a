// What the session layer needs from the socket layer to send: the three send calls. This is
// the client side only; the socket layer's network object provides these calls (an adapter
// forwards to it), and tests fake them. Results are the socket layer's WNET_RESULT codes.
#pragma once

#include <cstdint>

#include "framecore/wnetwork/WNetworkDef.h"

namespace zmsession {

class ISessionNetwork {
public:
    virtual ~ISessionNetwork() = default;
    virtual uint32_t TCP_Send(uint32_t socketId, const char* data, int32_t length) = 0;
    // Forced send: queued even beyond the send-queue limit.
    virtual uint32_t TCP_SendOOB(uint32_t socketId, const char* data, int32_t length) = 0;
    // ipv4 in network byte order (first octet in the lowest byte), port in host order.
    virtual uint32_t UDP_Send(uint32_t socketId, const char* data, int32_t length, uint32_t ipv4, uint16_t port) = 0;
};

}  // namespace zmsession
