// A fake proxy server on 127.0.0.1 for tests: SOCKS4, SOCKS5 (CONNECT and UDP ASSOCIATE with
// a working UDP relay) or HTTP (CONNECT, GET, Basic and NTLM challenges). After a successful
// handshake it relays bytes to the destination, which must be on 127.0.0.0/8. The script
// makes it refuse, stay silent, or answer a chosen request with raw bytes, and every request
// it received is kept for the test to look at.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace zmtest {

enum class ProxyKind { Socks4, Socks5, Http };
enum class HttpAuth { None, Basic, Ntlm };

struct ProxyScript {
    // Requests are numbered across all connections of the proxy, from 0: for SOCKS each
    // message of the handshake (greeting, user/password, connect), for HTTP each request head.
    int silentAt = -1;        // this request is read but never answered (the connection stays open)
    std::map<int, std::string> rawReplies;  // these requests get these bytes, then the connection closes
    bool relay = true;        // relay to the destination after success (false: grant without connecting)

    uint8_t socks4Code = 0x5A;        // SOCKS4 reply code (0x5A granted, 0x5B refused)
    uint8_t socks5Method = 0x00;      // method the SOCKS5 proxy picks: 0x00, 0x02 or 0xFF
    uint8_t socks5Reply = 0x00;       // reply code to CONNECT and UDP ASSOCIATE
    uint8_t socks5BoundType = 0x01;   // address type of the bound address in replies: 1, 3 or 4
    bool socks5ZeroRelay = false;     // answer UDP ASSOCIATE with the relay address 0.0.0.0

    std::string user;                 // SOCKS5 user/password and HTTP Basic credentials accepted
    std::string password;

    HttpAuth httpAuth = HttpAuth::None;
    bool refuseConnect = false;       // CONNECT gets 405 without a scheme: the client probes with GET
    std::string ntlmChallenge;        // Base64 challenge sent in answer to an NTLM negotiation
    std::string challengeBody = "Proxy authentication required.";  // body of every 407
};

class FakeProxy {
public:
    explicit FakeProxy(ProxyKind kind, ProxyScript script = {});
    ~FakeProxy();
    FakeProxy(const FakeProxy&) = delete;
    FakeProxy& operator=(const FakeProxy&) = delete;

    uint16_t port() const;
    int connections() const;
    // Every request received so far, in arrival order (raw bytes; HTTP: the request head).
    std::vector<std::string> Requests() const;
    // Value of the last "Proxy-Authorization" header received, without the scheme word.
    std::string LastAuthorization(const std::string& scheme) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// Base64 helpers for building challenges and checking what the client sent.
std::string Base64Encode(const std::string& bytes);
std::string Base64Decode(const std::string& text);

}  // namespace zmtest
