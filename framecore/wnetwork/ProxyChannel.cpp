#include "framecore/wnetwork/ProxyChannel.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "framecore/base/WBase64.h"
#include "framecore/base/WTextConv.h"
#include "framecore/base/WTime.h"
#include "framecore/wnetwork/NtlmAuth.h"

namespace WNET_NETWORK {

namespace {
std::atomic<uint32_t> g_proxyTimeout{kDefaultProxyTimeout};
}

void SetProxyTimeout(uint32_t ms) { g_proxyTimeout.store(ms); }
uint32_t GetProxyTimeout() { return g_proxyTimeout.load(); }

}  // namespace WNET_NETWORK

namespace {

using WNET_NETWORK::GetProxyTimeout;

// Longest HTTP reply head (and discarded body) read from a proxy.
constexpr size_t kMaxHttpReply = 10240;
// Longest "NTLM ..." header value.
constexpr int kMaxNtlmValue = 1019;

// Owns a descriptor until released to the caller.
class Fd {
public:
    Fd() = default;
    ~Fd() { Close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    void reset(int fd) {
        Close();
        m_fd = fd;
    }
    int release() {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void Close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

// A wait bounded by the proxy time-out, measured on the layer's clock in real slices so that
// a driven test clock is noticed.
class Deadline {
public:
    Deadline() : m_start(WBASELIB::GetTickCount()), m_timeout(GetProxyTimeout()) {}
    // Waits for the events on fd; false when the time-out passed first or poll failed.
    bool Wait(int fd, short events) const {
        for (;;) {
            uint32_t elapsed = WBASELIB::GetTickCount() - m_start;
            if (elapsed >= m_timeout) return false;
            pollfd p{fd, events, 0};
            int n = ::poll(&p, 1, int(WBASELIB::RealWaitSlice(m_timeout - elapsed)));
            if (n > 0) return true;
            if (n < 0 && errno != EINTR) return false;
        }
    }

private:
    uint32_t m_start;
    uint32_t m_timeout;
};

bool ParseIPv4(const char* text, in_addr* out) { return text != nullptr && inet_pton(AF_INET, text, out) == 1; }

// Connects a fresh AF_INET stream socket to the proxy, bounded by the time-out; the
// descriptor is handed back in blocking mode.
bool ConnectProxy(const char* host, uint16_t port, Fd& fd) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (!ParseIPv4(host, &addr.sin_addr) || port == 0) return false;

    fd.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP));
    if (fd.get() < 0) return false;
    Deadline deadline;
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        if (errno != EINPROGRESS && errno != EINTR) return false;
        if (!deadline.Wait(fd.get(), POLLOUT)) return false;
        int err = 0;
        socklen_t len = sizeof(err);
        if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) return false;
    }
    int flags = ::fcntl(fd.get(), F_GETFL, 0);
    return flags >= 0 && ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) == 0;
}

bool SendAll(int fd, const void* data, size_t len) {
    const auto* p = static_cast<const uint8_t*>(data);
    Deadline deadline;
    while (len > 0) {
        ssize_t n = ::send(fd, p, len, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            p += n;
            len -= size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && deadline.Wait(fd, POLLOUT)) continue;
        return false;
    }
    return true;
}
bool SendAll(int fd, const std::string& s) { return SendAll(fd, s.data(), s.size()); }

// Receives exactly n bytes of one reply; false on time-out, error or peer close.
bool RecvExact(int fd, void* buf, size_t n) {
    auto* p = static_cast<uint8_t*>(buf);
    Deadline deadline;
    while (n > 0) {
        if (!deadline.Wait(fd, POLLIN)) return false;
        ssize_t got = ::recv(fd, p, n, MSG_DONTWAIT);
        if (got > 0) {
            p += got;
            n -= size_t(got);
            continue;
        }
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// HTTP replies
// ---------------------------------------------------------------------------------------

struct HttpReply {
    std::string head;  // status line and header lines, up to and including the empty line
    int status = 0;
};

bool StartsWithNoCase(const std::string& s, size_t at, const char* prefix) {
    size_t n = std::strlen(prefix);
    return s.size() >= at + n && ::strncasecmp(s.c_str() + at, prefix, n) == 0;
}

// Status code of "HTTP/x.y NNN ..."; 0 when the status line is not one.
int ParseStatus(const std::string& head) {
    if (!StartsWithNoCase(head, 0, "HTTP/")) return 0;
    size_t sp = head.find(' ');
    size_t eol = head.find("\r\n");
    if (sp == std::string::npos || (eol != std::string::npos && sp > eol)) return 0;
    if (head.size() < sp + 4) return 0;
    int code = 0;
    for (size_t i = sp + 1; i < sp + 4; ++i) {
        char c = head[i];
        if (c < '0' || c > '9') return 0;
        code = code * 10 + (c - '0');
    }
    char after = head.size() > sp + 4 ? head[sp + 4] : '\0';
    if (after != ' ' && after != '\r' && after != '\0') return 0;
    return code;
}

// Values of every header line with the given name (case-insensitive), leading blanks cut.
template <typename F>
void ForEachHeader(const std::string& head, const char* name, F f) {
    size_t pos = head.find("\r\n");
    size_t nameLen = std::strlen(name);
    while (pos != std::string::npos) {
        size_t start = pos + 2;
        size_t end = head.find("\r\n", start);
        if (end == std::string::npos || end == start) break;
        if (end - start > nameLen && ::strncasecmp(head.c_str() + start, name, nameLen) == 0 &&
            head[start + nameLen] == ':') {
            size_t v = start + nameLen + 1;
            while (v < end && (head[v] == ' ' || head[v] == '\t')) ++v;
            f(head.substr(v, end - v));
        }
        pos = end;
    }
}

// The authentication schemes a refusing proxy offers.
struct Schemes {
    bool ntlm = false;
    bool basic = false;
    std::string ntlmChallenge;  // Base64 text after "NTLM ", when the proxy sent one
};

Schemes FindSchemes(const std::string& head) {
    Schemes s;
    auto look = [&s](const std::string& value) {
        if (StartsWithNoCase(value, 0, "NTLM") && (value.size() == 4 || value[4] == ' ')) {
            s.ntlm = true;
            if (s.ntlmChallenge.empty() && value.size() > 5) {
                size_t b = 5;
                while (b < value.size() && value[b] == ' ') ++b;
                size_t e = value.find_first_of(" \t", b);
                s.ntlmChallenge = value.substr(b, e == std::string::npos ? std::string::npos : e - b);
            }
        } else if (StartsWithNoCase(value, 0, "Basic") && (value.size() == 5 || value[5] == ' ')) {
            s.basic = true;
        }
    };
    ForEachHeader(head, "Proxy-Authenticate", look);
    ForEachHeader(head, "WWW-Authenticate", look);
    return s;
}

long ContentLength(const std::string& head) {
    long len = 0;
    ForEachHeader(head, "Content-Length", [&len](const std::string& v) {
        char* end = nullptr;
        long n = std::strtol(v.c_str(), &end, 10);
        if (end != v.c_str() && n > 0) len = n;
    });
    return len;
}

// Reads one reply head without taking any byte beyond its empty line (bytes after it belong
// to the tunnel). With consumeBody the body announced by Content-Length is read and dropped.
// False when nothing or only part of a head arrives in time, or the head is too long.
bool ReadHttpReply(int fd, HttpReply& reply, bool consumeBody) {
    reply = HttpReply();
    Deadline deadline;
    char buf[kMaxHttpReply];
    for (;;) {
        if (!deadline.Wait(fd, POLLIN)) return false;
        size_t room = kMaxHttpReply - reply.head.size();
        if (room == 0) return false;
        ssize_t n = ::recv(fd, buf, room, MSG_PEEK | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n <= 0) return false;  // closed before a whole head arrived

        size_t searchFrom = reply.head.size() >= 3 ? reply.head.size() - 3 : 0;
        std::string joined = reply.head;
        joined.append(buf, size_t(n));
        size_t end = joined.find("\r\n\r\n", searchFrom);
        size_t take = end == std::string::npos ? size_t(n) : end + 4 - reply.head.size();
        ssize_t got = ::recv(fd, buf, take, MSG_DONTWAIT);
        if (got != ssize_t(take)) return false;
        reply.head.append(buf, take);
        if (end != std::string::npos) break;
    }
    reply.status = ParseStatus(reply.head);
    if (consumeBody) {
        long body = ContentLength(reply.head);
        if (body > long(kMaxHttpReply)) return false;
        if (body > 0 && !RecvExact(fd, buf, size_t(body))) return false;
    }
    return true;
}

std::string Base64(const std::string& in) {
    std::string out(size_t(CBase64::GetEncodeLen(int(in.size()))) + 1, '\0');
    int n = CBase64::EncodeBase64(reinterpret_cast<const unsigned char*>(in.data()), int(in.size()),
                                  reinterpret_cast<unsigned char*>(&out[0]), int(out.size()));
    out.resize(n > 0 ? size_t(n) : 0);
    return out;
}

bool CredentialOk(const char* s) { return s == nullptr || std::strlen(s) <= size_t(WNET_NETWORK::kMaxProxyCredential); }

// This host's name, at most 50 bytes, upper-cased.
std::string Workstation() {
    char name[256] = {0};
    if (::gethostname(name, sizeof(name) - 1) != 0) name[0] = '\0';
    name[50] = '\0';
    return WBASELIB::_strupr(name);
}

// "NTLM " + negotiation message.
bool NtlmNegotiateValue(const std::string& workstation, std::string& value) {
    unsigned char out[kMaxNtlmValue + 1];
    CNtlmAuth ntlm;
    int n = ntlm.MakeRequest("", 0, workstation.c_str(), int(workstation.size()), out, sizeof(out));
    if (n <= 0) return false;
    value = "NTLM " + std::string(reinterpret_cast<char*>(out), size_t(n));
    return true;
}

// "NTLM " + authentication message answering the challenge of reply.
bool NtlmResponseValue(const HttpReply& reply, const char* user, const char* password,
                       const std::string& workstation, std::string& value) {
    Schemes s = FindSchemes(reply.head);
    if (s.ntlmChallenge.empty()) return false;
    unsigned char out[kMaxNtlmValue + 1];
    CNtlmAuth ntlm;
    const char* pw = password ? password : "";
    int n = ntlm.MakeResponse(user, int(std::strlen(user)), pw, int(std::strlen(pw)), "", 0, workstation.c_str(),
                              int(workstation.size()), s.ntlmChallenge.c_str(), int(s.ntlmChallenge.size()), out,
                              sizeof(out));
    if (n <= 0) return false;
    value = "NTLM " + std::string(reinterpret_cast<char*>(out), size_t(n));
    return true;
}

// Sends request and reads its reply; true when the reply's status line says 200.
bool Exchange(int fd, const std::string& request, HttpReply& reply, bool consumeBody) {
    return SendAll(fd, request) && ReadHttpReply(fd, reply, consumeBody) && reply.status == 200;
}

bool SendAndRead(int fd, const std::string& request, HttpReply& reply, bool consumeBody) {
    return SendAll(fd, request) && ReadHttpReply(fd, reply, consumeBody);
}

// SOCKS5 method negotiation and, when asked for, the user name/password sub-negotiation.
bool Socks5Greet(int fd, const char* user, const char* password) {
    const uint8_t greeting[4] = {0x05, 0x02, 0x00, 0x02};
    uint8_t reply[2];
    if (!SendAll(fd, greeting, sizeof(greeting)) || !RecvExact(fd, reply, 2)) return false;
    if (reply[1] == 0x00) return true;
    if (reply[1] != 0x02) return false;

    std::string u = user ? user : "", p = password ? password : "";
    std::string sub;
    sub.push_back(char(0x01));
    sub.push_back(char(u.size()));
    sub += u;
    sub.push_back(char(p.size()));
    sub += p;
    return SendAll(fd, sub) && RecvExact(fd, reply, 2) && reply[1] == 0x00;
}

// Reads a SOCKS5 reply (version, code, reserved, address type, bound address, port) whole.
bool Socks5ReadReply(int fd, uint8_t head[4], uint8_t addr[4], uint16_t& port) {
    if (!RecvExact(fd, head, 4) || head[1] != 0x00) return false;
    uint8_t rest[260];
    size_t n = 0;
    switch (head[3]) {
        case 0x01: n = 4 + 2; break;
        case 0x04: n = 16 + 2; break;
        case 0x03: {
            uint8_t len;
            if (!RecvExact(fd, &len, 1)) return false;
            n = size_t(len) + 2;
            break;
        }
        default: return false;
    }
    if (!RecvExact(fd, rest, n)) return false;
    if (head[3] == 0x01) std::memcpy(addr, rest, 4);
    port = uint16_t((rest[n - 2] << 8) | rest[n - 1]);
    return true;
}

}  // namespace

int Sock4CreateProxyChannel(const char* proxyHost, uint16_t proxyPort, const char* destination,
                            uint16_t destinationPort) {
    in_addr dest{};
    if (proxyHost == nullptr || !ParseIPv4(destination, &dest)) return -1;
    Fd fd;
    if (!ConnectProxy(proxyHost, proxyPort, fd)) return -1;

    // Version 4, connect, port, address, empty user id.
    uint8_t req[9] = {0x04, 0x01, uint8_t(destinationPort >> 8), uint8_t(destinationPort), 0, 0, 0, 0, 0x00};
    std::memcpy(req + 4, &dest.s_addr, 4);
    uint8_t reply[8];
    if (!SendAll(fd.get(), req, sizeof(req)) || !RecvExact(fd.get(), reply, sizeof(reply))) return -1;
    if (reply[1] != 0x5A) return -1;
    return fd.release();
}

int Sock5CreateTcpProxyChannel(const char* proxyHost, uint16_t proxyPort, const char* user, const char* password,
                               const char* destination, uint16_t destinationPort) {
    in_addr dest{};
    if (proxyHost == nullptr || !ParseIPv4(destination, &dest)) return -1;
    if (!CredentialOk(user) || !CredentialOk(password)) return -1;
    Fd fd;
    if (!ConnectProxy(proxyHost, proxyPort, fd) || !Socks5Greet(fd.get(), user, password)) return -1;

    uint8_t req[10] = {0x05, 0x01, 0x00, 0x01, 0, 0, 0, 0, uint8_t(destinationPort >> 8), uint8_t(destinationPort)};
    std::memcpy(req + 4, &dest.s_addr, 4);
    uint8_t head[4], addr[4];
    uint16_t port = 0;
    if (!SendAll(fd.get(), req, sizeof(req)) || !Socks5ReadReply(fd.get(), head, addr, port)) return -1;
    return fd.release();
}

int Sock5CreateUdpProxyChannel(uint16_t localUdpPort, const char* proxyHost, uint16_t proxyPort, const char* user,
                               const char* password, char* relayAddress, uint16_t& relayPort) {
    if (proxyHost == nullptr || relayAddress == nullptr) return -1;
    if (!CredentialOk(user) || !CredentialOk(password)) return -1;
    Fd fd;
    if (!ConnectProxy(proxyHost, proxyPort, fd) || !Socks5Greet(fd.get(), user, password)) return -1;

    const uint8_t req[10] = {0x05, 0x03, 0x00, 0x01, 0, 0, 0, 0, uint8_t(localUdpPort >> 8), uint8_t(localUdpPort)};
    uint8_t head[4], addr[4] = {0};
    uint16_t port = 0;
    if (!SendAll(fd.get(), req, sizeof(req)) || !Socks5ReadReply(fd.get(), head, addr, port)) return -1;
    if (head[3] != 0x01) return -1;

    in_addr relay{};
    std::memcpy(&relay.s_addr, addr, 4);
    if (relay.s_addr == 0) ParseIPv4(proxyHost, &relay);  // "any": the proxy itself relays
    char text[INET_ADDRSTRLEN] = {0};
    if (inet_ntop(AF_INET, &relay, text, sizeof(text)) == nullptr) return -1;
    std::memcpy(relayAddress, text, std::strlen(text) + 1);
    relayPort = port;
    return fd.release();
}

int HttpCreateProxyChannel(const char* proxyHost, uint16_t proxyPort, const char* user, const char* password,
                           const char* destination, uint16_t destinationPort, uint32_t& authentication) {
    if (proxyHost == nullptr || user == nullptr || destination == nullptr) return -1;
    if (!CredentialOk(user) || !CredentialOk(password)) return -1;
    in_addr dest{};
    if (!ParseIPv4(destination, &dest)) return -1;

    const std::string target = std::string(destination) + ":" + std::to_string(destinationPort);
    const std::string pw = password ? password : "";
    const std::string tail =
        "\r\nAccept: */*\r\nContent-Type: text/html\r\nProxy-Connection: Keep-Alive\r\nContent-Length: 0\r\n\r\n";

    Fd fd;
    if (!ConnectProxy(proxyHost, proxyPort, fd)) return -1;
    HttpReply first;
    if (!SendAll(fd.get(), "CONNECT " + target + " HTTP/1.1\r\n\r\n") || !ReadHttpReply(fd.get(), first, false))
        return -1;
    if (first.status == 200) {
        authentication = WNET_PROXY_AUTH_NONE;
        return fd.release();
    }

    // Refused: every further attempt runs on a fresh connection.
    if (!ConnectProxy(proxyHost, proxyPort, fd)) return -1;
    Schemes offered = FindSchemes(first.head);
    HttpReply reply;

    if (offered.ntlm) {
        std::string ws = Workstation(), negotiate, response;
        if (!NtlmNegotiateValue(ws, negotiate)) return -1;
        const std::string head = "CONNECT " + target + " HTTP/1.1\r\nProxy-Authorization: ";
        if (!SendAndRead(fd.get(), head + negotiate + "\r\n\r\n", reply, true)) return -1;
        if (!NtlmResponseValue(reply, user, pw.c_str(), ws, response)) return -1;
        if (!Exchange(fd.get(), head + response + "\r\n\r\n", reply, false)) return -1;
        authentication = WNET_PROXY_AUTH_NTLM;
        return fd.release();
    }
    if (offered.basic) {
        std::string credentials = Base64(std::string(user) + ":" + pw);
        if (credentials.empty() && (user[0] || !pw.empty())) return -1;
        if (!Exchange(fd.get(),
                      "CONNECT " + target + " HTTP/1.1\r\nProxy-Authorization: Basic " + credentials + "\r\n\r\n",
                      reply, false))
            return -1;
        authentication = WNET_PROXY_AUTH_BASIC;
        return fd.release();
    }

    // CONNECT refused without a scheme: probe with a GET through the proxy.
    const std::string probe = "GET http://" + target + "/httpproxy.ack HTTP/1.1\r\nHost: " + target;
    if (!SendAndRead(fd.get(), probe + tail, reply, true)) return -1;
    if (reply.status == 200) {
        authentication = WNET_PROXY_AUTH_NONE;
        return fd.release();
    }
    if (!ConnectProxy(proxyHost, proxyPort, fd)) return -1;
    Schemes probed = FindSchemes(reply.head);
    if (probed.ntlm) {
        std::string ws = Workstation(), negotiate, response;
        if (!NtlmNegotiateValue(ws, negotiate)) return -1;
        const std::string root = "GET http://" + target + "/ HTTP/1.1\r\nHost: " + target;
        if (!SendAndRead(fd.get(), root + "\r\nProxy-Authorization: " + negotiate + tail, reply, true)) return -1;
        if (!NtlmResponseValue(reply, user, pw.c_str(), ws, response)) return -1;
        if (!Exchange(fd.get(), probe + "\r\nProxy-Authorization: " + response + tail, reply, true)) return -1;
        authentication = WNET_PROXY_AUTH_NTLM;
        return fd.release();
    }
    if (probed.basic) {
        std::string credentials = Base64(std::string(user) + ":" + pw);
        if (!Exchange(fd.get(), probe + "\r\nProxy-Authorization: Basic " + credentials + tail, reply, true))
            return -1;
        authentication = WNET_PROXY_AUTH_BASIC;
        return fd.release();
    }
    return -1;
}
