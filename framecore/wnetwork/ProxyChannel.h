// Proxy tunnels: blocking handshakes with SOCKS4, SOCKS5 (TCP connect and UDP associate)
// and HTTP proxies (CONNECT, or a GET probe when CONNECT is refused without an
// authentication scheme; Basic or NTLM authentication). Each function connects to the proxy
// (a dotted IPv4 text), performs the handshake and returns the connected descriptor, ready to
// carry the application's bytes, or -1. Every wait for the proxy (the connect and each reply)
// is bounded by the proxy time-out; a silent proxy ends the attempt with -1.
#pragma once

#include <cstdint>

namespace WNET_NETWORK {

// Bound in ms of each wait for a proxy (connect, every reply); default 15000.
constexpr uint32_t kDefaultProxyTimeout = 15000;
void SetProxyTimeout(uint32_t ms);
uint32_t GetProxyTimeout();

// Longest user name or password a tunnel accepts (SOCKS5 carries their lengths in one byte).
constexpr int kMaxProxyCredential = 255;

}  // namespace WNET_NETWORK

// How an HTTP tunnel authenticated (out value of HttpCreateProxyChannel).
enum : uint32_t {
    WNET_PROXY_AUTH_NONE = 0,
    WNET_PROXY_AUTH_BASIC = 1,
    WNET_PROXY_AUTH_NTLM = 2,
};

// SOCKS4 CONNECT to destination (dotted IPv4) through the proxy.
int Sock4CreateProxyChannel(const char* proxyHost, uint16_t proxyPort, const char* destination,
                            uint16_t destinationPort);

// SOCKS5 CONNECT, offering no authentication and user name/password (user and password
// may be null: empty).
int Sock5CreateTcpProxyChannel(const char* proxyHost, uint16_t proxyPort, const char* user,
                               const char* password, const char* destination, uint16_t destinationPort);

// SOCKS5 UDP ASSOCIATE for the local UDP port. Returns the control connection (the
// association lasts while it stays open) and the relay's address (dotted text into
// relayAddress, which must hold 16 bytes) and port. A relay address of 0.0.0.0 in the reply
// means the proxy's own address.
int Sock5CreateUdpProxyChannel(uint16_t localUdpPort, const char* proxyHost, uint16_t proxyPort,
                               const char* user, const char* password, char* relayAddress,
                               uint16_t& relayPort);

// HTTP tunnel to destination:port. authentication = WNET_PROXY_AUTH_* on success. Only a
// reply whose status line says 200 counts as success.
int HttpCreateProxyChannel(const char* proxyHost, uint16_t proxyPort, const char* user,
                           const char* password, const char* destination, uint16_t destinationPort,
                           uint32_t& authentication);
