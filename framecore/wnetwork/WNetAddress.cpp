#include "framecore/wnetwork/WNetAddress.h"

#include <arpa/inet.h>
#include <cstring>
#include <netdb.h>

#include "framecore/wnetwork/WNetLog.h"

namespace WNET_NETWORK {

char* getIPStr(const char* host) {
    if (host == nullptr) return nullptr;

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // v4-mapped results where the family asks for them, and only families that are configured.
    hints.ai_flags = AI_V4MAPPED | AI_ADDRCONFIG;

    addrinfo* res = nullptr;
    int err = getaddrinfo(host, "http", &hints, &res);
    if (err != 0 || res == nullptr) {
        WNET_LOG("getaddrinfo failed %d\n", err);
        return nullptr;
    }

    char text[INET6_ADDRSTRLEN] = {0};
    const char* ok = nullptr;
    if (res->ai_family == AF_INET) {
        ok = inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr, text, sizeof(text));
    } else if (res->ai_family == AF_INET6) {
        ok = inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(res->ai_addr)->sin6_addr, text, sizeof(text));
    }
    freeaddrinfo(res);
    if (ok == nullptr) return nullptr;

    size_t n = std::strlen(text);
    char* copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    return copy;
}

const char* IPText(uint32_t ip, char (&text)[INET_ADDRSTRLEN]) {
    in_addr a{};
    a.s_addr = ip;
    if (!inet_ntop(AF_INET, &a, text, sizeof(text))) text[0] = 0;
    return text;
}

void ReadV4(const sockaddr_storage& ss, uint32_t* ip, uint16_t* port) {
    *ip = 0;
    *port = 0;
    if (ss.ss_family == AF_INET) {
        const auto* a = reinterpret_cast<const sockaddr_in*>(&ss);
        *ip = a->sin_addr.s_addr;
        *port = ntohs(a->sin_port);
    } else if (ss.ss_family == AF_INET6) {
        const auto* a = reinterpret_cast<const sockaddr_in6*>(&ss);
        *port = ntohs(a->sin6_port);
        if (IN6_IS_ADDR_V4MAPPED(&a->sin6_addr)) std::memcpy(ip, &a->sin6_addr.s6_addr[12], 4);
    }
}

bool ConvertSockAddr(const sockaddr* source, int family, SockAddr* out) {
    if (out == nullptr || source == nullptr) return false;

    if (source->sa_family == family) {
        if (family == AF_INET) {
            std::memcpy(&out->v4, source, sizeof(sockaddr_in));
            return true;
        }
        if (family == AF_INET6) {
            std::memcpy(&out->v6, source, sizeof(sockaddr_in6));
            return true;
        }
        return false;
    }

    if (source->sa_family == AF_INET && family == AF_INET6) {
        const auto* in4 = reinterpret_cast<const sockaddr_in*>(source);
        std::memset(out, 0, sizeof(*out));
        out->v6.sin6_family = AF_INET6;
        out->v6.sin6_port = in4->sin_port;
        uint8_t* b = out->v6.sin6_addr.s6_addr;
        b[10] = 0xFF;
        b[11] = 0xFF;
        std::memcpy(b + 12, &in4->sin_addr, 4);
        return true;
    }
    return false;
}

}  // namespace WNET_NETWORK
