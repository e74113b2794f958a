// Address records of server selection: what a parsed address link yields and what callers
// receive in order of preference.
#pragma once

#include <cstdint>

// Address types; the same values form the masks of accepted types.
enum : uint16_t {
    SESSION_ADDR_TCP = 1,
    SESSION_ADDR_UDP = 2,
    SESSION_ADDR_HTTP = 4,
    SESSION_ADDR_KCP = 8,
};

// One server address as handed to callers.
struct SESSIONSRVADDRITEM {
    uint32_t dwIP;       // IPv4, network byte order
    uint16_t wPort;      // host byte order
    uint16_t wAddrType;  // 1, 2, 4 or 8
};
static_assert(sizeof(SESSIONSRVADDRITEM) == 8, "SESSIONSRVADDRITEM layout");

using ServerAddrItem = SESSIONSRVADDRITEM;

// Ping value of an address that has not been measured.
constexpr uint32_t kPingValueNone = 60000;

// The working record of parsing and ordering.
struct ServerAddrInner {
    uint32_t dwIP = 0;
    uint16_t wPort = 0;
    uint16_t wAddrType = 0;
    uint32_t dwPingValue = kPingValueNone;
    uint8_t bAbleConnected = 1;
    uint8_t bPreferred = 0;
    uint8_t fromDomain = 0;
    uint32_t dwLastPingTime = 0;
};

// Room for a host name including its terminator.
constexpr uint32_t kDomainNameSize = 260;

// A host name of an address link waiting for resolution.
struct DomainAddrItem {
    char szDomain[kDomainNameSize];
    uint16_t wPort;
    uint16_t wAddrType;
};
