// Records, numbers and ids shared by every part of the socket layer: socket id ranges, the
// queued event record, event kinds, result codes, parameter ids, the proxy record and the
// traffic counters, and the notification routine. Cheap to include.
#pragma once

#include <cstdint>

#include "framecore/base/WBaseMsg.h"

namespace WBASELIB {
class WBuffer;
}

// ---------------------------------------------------------------------------------------
// Socket ids (u32). TCP listeners use 1 to 255 (only 1 to 63 are handed out); TCP sockets
// are 256 + their slot in the TCP socket table; UDP sockets have a number space of their own
// (1 and up) used only by the UDP_ operations. The id 0 never names a socket: every
// operation that creates something returns 0 for failure.
// ---------------------------------------------------------------------------------------
enum : uint32_t {
    WNET_INVALID_SOCKID = 0,
    WNET_LISTEN_ID_MIN = 1,
    WNET_LISTEN_ID_MAX = 255,
    WNET_MAX_LISTEN_COUNT = 63,
    WNET_TCP_SOCKID_BASE = 256,
};

// True when a TCP_ id names a listener (and goes to the listen manager) rather than a socket.
inline bool WNET_IsListenID(uint32_t id) { return id >= WNET_LISTEN_ID_MIN && id <= WNET_LISTEN_ID_MAX; }

// Event kinds. TCP side on sockets and listeners, UDP side, and the ping result that is only
// notified (never queued).
enum WNET_EVENT_TYPE : uint32_t {
    WNET_EVENT_TCP_CONNECTED = 4096,
    WNET_EVENT_TCP_CONNECT_FAILED = 4097,
    WNET_EVENT_TCP_SEND_COMPLETE = 4098,
    WNET_EVENT_TCP_RECV_COMPLETE = 4099,
    WNET_EVENT_TCP_CLOSED = 4101,
    WNET_EVENT_TCP_ACCEPTED = 4102,
    WNET_EVENT_TCP_LISTEN_FAILED = 4103,

    WNET_EVENT_UDP_CLOSED = 4352,
    WNET_EVENT_UDP_RECV_COMPLETE = 4353,

    WNET_EVENT_PING_RESULT = 4608,
};

// Result codes (u32) of every operation of the layer.
enum WNET_RESULT : uint32_t {
    WNET_OK = 0,
    WNET_ERR_FAILED = 1,            // manager not running, socket/listener not found, or failed
    WNET_ERR_INVALID_SOCK = 3,      // id outside the table; address unusable for the family
    WNET_ERR_NO_POOL = 4,           // a UDP socket without its packet pool
    WNET_ERR_INVALID_PARAM = 5,     // required argument missing or out of range
    WNET_ERR_NO_MEMORY = 6,         // no buffer from the memory allocator
    WNET_ERR_UNSUPPORTED = 7,       // unknown or unsupported parameter id
    WNET_ERR_BUFFER_FULL = 8,       // send queue over its limit; nothing queued
    WNET_ERR_SOCKET = 9,            // a socket call failed
    WNET_ERR_NOT_CONNECTED = 16,    // the socket is not connected yet
    WNET_ERR_NOT_INITIALIZED = 17,  // the manager this operation needs does not exist
};

// Parameter ids of TCP_/UDP_ SetParam and GetParam. The value is always an i32 passed
// through void*, its length through i32*.
enum WNET_PARAM_ID : int32_t {
    WNET_PARAM_SEND_BUFFER_SIZE = 8192,  // limit of queued unsent bytes
    WNET_PARAM_RECV_BUFFER_SIZE = 8193,  // not supported
    WNET_PARAM_TIMEOUT = 8194,           // TCP receive idle time-out in ms, 0xFFFFFFFF = none
    WNET_PARAM_MULTICAST_TTL = 8195,     // UDP: IP_MULTICAST_TTL
    WNET_PARAM_MULTICAST_LOOP = 8196,    // UDP: IP_MULTICAST_LOOP
    WNET_PARAM_BROADCAST = 8197,         // UDP: SO_BROADCAST
    WNET_PARAM_ACCEPT_TIMEOUT = 8198,    // listener: ms an accepted connection may wait for data
    WNET_PARAM_SO_SNDBUF = 8199,         // kernel send buffer size
    WNET_PARAM_SO_RCVBUF = 8200,         // kernel receive buffer size
};

// Defaults of the TCP socket parameters.
enum : uint32_t {
    WNET_DEFAULT_TCP_SEND_LIMIT = 262144,
    WNET_DEFAULT_TCP_IDLE_TIMEOUT = 900000,
    WNET_TIMEOUT_NONE = 0xFFFFFFFFu,
    WNET_DEFAULT_ACCEPT_TIMEOUT = 15000,
};

// One queued socket event. The caller pops it (TCP_PopupMsg/UDP_PopupMsg) and gives it back
// with TCP_FreeMsg/UDP_FreeMsg, which releases the buffer and returns the record to its pool.
struct WNET_EVENT {
    uint32_t nEventType;        // WNET_EVENT_TYPE
    uint32_t nSockID;           // the socket; the new socket for ACCEPTED, the listener for LISTEN_FAILED
    uint8_t* pData;             // received bytes, null for events without data
    uint32_t nDataLen;          // number of received bytes, 0 otherwise
    uint32_t nRemoteIP;         // IPv4, network byte order
    uint32_t nLocalIP;          // IPv4, network byte order
    uint16_t nRemotePort;       // host byte order
    uint16_t nLocalPort;        // host byte order
    uint64_t nUserData;         // the socket's user data when popped (listener events: 0)
    uint8_t reserved[8];        // zero in every event the layer produces
    WBASELIB::WBuffer* pBuffer; // owner of the data bytes, null when there are none
};

// Proxy types of WNET_PROXY::nType.
enum WNET_PROXY_TYPE : uint32_t {
    WNET_PROXY_NONE = 0x4000,
    WNET_PROXY_HTTP = 0x4001,
    WNET_PROXY_SOCKS4 = 0x4002,
    WNET_PROXY_SOCKS5 = 0x4003,
};

// The proxy settings used by new TCP connections and UDP sockets.
struct WNET_PROXY {
    uint32_t nType;         // WNET_PROXY_TYPE
    char szHost[32];        // dotted IPv4 text, NUL-terminated
    uint16_t nPort;         // host byte order
    char szUser[64];        // NUL-terminated, may be empty
    char szPassword[64];    // NUL-terminated, may be empty
};

// Traffic counters of one side (TCP or UDP). Only grow until WNET_Release.
struct NetworkStat {
    uint32_t nSendPackets;
    uint32_t nRecvPackets;
    uint32_t nSendBytes;
    uint32_t nRecvBytes;
};

namespace WNET_NETWORK {

using ::NetworkStat;
using ::WNET_EVENT;
using ::WNET_PROXY;

// The pooled form of an event: the record followed by the pool's link to the next free one.
// TCP_FreeMsg turns a WNET_EVENT* handed out by the layer back into its WNET_EVENT2.
struct WNET_EVENT2 : WNET_EVENT {
    WNET_EVENT2* pNext;
};

inline WNET_EVENT2* ToEvent2(WNET_EVENT* ev) { return static_cast<WNET_EVENT2*>(ev); }

// Delivers (event kind, socket id) through notify by the WBASE_NOTIFY rule. A null record
// delivers nothing and returns false silently; any other failure is logged with errno.
bool WNET_Notify(uint32_t sockID, int32_t eventType, const WBASE_NOTIFY* notify);

}  // namespace WNET_NETWORK
