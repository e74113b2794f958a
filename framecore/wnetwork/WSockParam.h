// Parameter handling shared by the TCP and UDP sockets' SetParam and GetParam.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>

#include "framecore/wnetwork/WNetworkDef.h"

namespace WNET_NETWORK {

// The length handshake of a 4-byte parameter value: without a length the call fails; without
// a value or with a length under 4 the caller is told the length needed (4) and the call
// fails. WNET_OK when the value may be read or written.
inline uint32_t CheckIntParam(const void* value, int32_t* length) {
    if (!length) return WNET_ERR_FAILED;
    if (!value || *length < 4) {
        *length = 4;
        return WNET_ERR_FAILED;
    }
    return WNET_OK;
}

// The socket option level and name a parameter id stands for; false for an id that is not a
// plain socket option.
inline bool SockOptOf(int32_t id, int* level, int* opt) {
    switch (id) {
        case WNET_PARAM_MULTICAST_TTL:
            *level = IPPROTO_IP;
            *opt = IP_MULTICAST_TTL;
            return true;
        case WNET_PARAM_MULTICAST_LOOP:
            *level = IPPROTO_IP;
            *opt = IP_MULTICAST_LOOP;
            return true;
        case WNET_PARAM_BROADCAST:
            *level = SOL_SOCKET;
            *opt = SO_BROADCAST;
            return true;
        case WNET_PARAM_SO_SNDBUF:
            *level = SOL_SOCKET;
            *opt = SO_SNDBUF;
            return true;
        case WNET_PARAM_SO_RCVBUF:
            *level = SOL_SOCKET;
            *opt = SO_RCVBUF;
            return true;
        default:
            return false;
    }
}

}  // namespace WNET_NETWORK
