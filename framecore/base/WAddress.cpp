#include "framecore/base/WAddress.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <vector>

namespace WBASELIB {

namespace {

bool SystemLookup(const char* host, sockaddr_storage* out) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &result) != 0 || result == nullptr)
        return false;
    bool found = false;
    for (addrinfo* ai = result; ai != nullptr; ai = ai->ai_next) {
        if ((ai->ai_family == AF_INET || ai->ai_family == AF_INET6) && ai->ai_addrlen <= sizeof(*out)) {
            std::memset(out, 0, sizeof(*out));
            std::memcpy(out, ai->ai_addr, ai->ai_addrlen);
            found = true;
            break;
        }
    }
    freeaddrinfo(result);
    return found;
}

std::atomic<HostLookupFn> g_lookup{&SystemLookup};

}  // namespace

char* IPToString(uint32_t ip, char* out) {
    if (out == nullptr)
        return nullptr;
    const auto* b = reinterpret_cast<const uint8_t*>(&ip);
    std::snprintf(out, IPV4_STRING_SIZE, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    return out;
}

char* IPAddrToString(const in6_addr& addr, char* out) {
    if (out == nullptr)
        return nullptr;
    const uint8_t* b = addr.s6_addr;
    std::snprintf(out, IPV6_STRING_SIZE, "%04X:%04X:%04X:%04X:%04X:%04X:%04X:%04X", (b[0] << 8) | b[1],
                  (b[2] << 8) | b[3], (b[4] << 8) | b[5], (b[6] << 8) | b[7], (b[8] << 8) | b[9],
                  (b[10] << 8) | b[11], (b[12] << 8) | b[13], (b[14] << 8) | b[15]);
    return out;
}

char* IPAddrToString(const sockaddr* addr, char* out) {
    if (out == nullptr)
        return nullptr;
    out[0] = 0;
    if (addr == nullptr)
        return out;
    if (addr->sa_family == AF_INET6)
        return IPAddrToString(reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr, out);
    if (addr->sa_family == AF_INET)
        return IPToString(reinterpret_cast<const sockaddr_in*>(addr)->sin_addr.s_addr, out);
    return out;
}

uint16_t GetAddrPort(const sockaddr* addr) {
    if (addr == nullptr)
        return 0;
    if (addr->sa_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(addr)->sin_port);
    if (addr->sa_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(addr)->sin6_port);
    return 0;
}

int DNSToIPString(const char* host, char* out) {
    if (host == nullptr || out == nullptr)
        return 0;
    out[0] = 0;
    unsigned char parsed[sizeof(in6_addr)];
    const int family = std::strchr(host, ':') != nullptr ? AF_INET6 : AF_INET;
    if (inet_pton(family, host, parsed) == 1) {
        // An address text is at most 45 characters; copy it as it is.
        std::snprintf(out, IP_STRING_SIZE, "%s", host);
        return 1;
    }
    sockaddr_storage ss{};
    HostLookupFn lookup = g_lookup.load();
    if (!lookup(host, &ss))
        return 0;
    IPAddrToString(reinterpret_cast<const sockaddr*>(&ss), out);
    return out[0] != 0 ? 1 : 0;
}

void SetHostLookup(HostLookupFn lookup) { g_lookup.store(lookup != nullptr ? lookup : &SystemLookup); }

bool SetSockNonBlocking(uint32_t sock, bool nonBlocking) {
    if (sock == 0xFFFFFFFFu)
        return false;
    const int fd = static_cast<int>(sock);
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0)
        return false;
    flags = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return fcntl(fd, F_SETFL, flags) == 0;
}

int GetNetCardTypeByIp(uint64_t, void*) { return 2; }

bool GetPhysicalIPList(std::string list[], uint32_t* count, int flags) {
    if (list == nullptr || count == nullptr || *count == 0)
        return false;
    std::vector<std::string> found;
    ifaddrs* ifs = nullptr;
    if (getifaddrs(&ifs) == 0) {
        for (ifaddrs* i = ifs; i != nullptr; i = i->ifa_next) {
            if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET)
                continue;
            char text[IPV4_STRING_SIZE];
            IPToString(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr, text);
            if (std::strcmp(text, "255.255.255.255") == 0)
                continue;
            if (std::strcmp(text, "127.0.0.1") == 0 && (flags & 1) == 0)
                continue;
            found.emplace_back(text);
        }
        freeifaddrs(ifs);
    }
    uint32_t filled = 0;
    for (auto it = found.rbegin(); it != found.rend() && filled < *count; ++it) {
        bool duplicate = false;
        for (uint32_t k = 0; k < filled; ++k)
            duplicate = duplicate || list[k] == *it;
        if (!duplicate)
            list[filled++] = *it;
    }
    *count = filled;
    return true;
}

}  // namespace WBASELIB
