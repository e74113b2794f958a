#include "peers/proxy/FakeProxy.h"

#include <arpa/inet.h>
#include <mbedtls/base64.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace zmtest {

std::string Base64Encode(const std::string& bytes) {
    std::string out(((bytes.size() + 2) / 3) * 4 + 1, '\0');
    size_t n = 0;
    mbedtls_base64_encode(reinterpret_cast<unsigned char*>(&out[0]), out.size(), &n,
                          reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    out.resize(n);
    return out;
}

std::string Base64Decode(const std::string& text) {
    std::string out(text.size(), '\0');
    size_t n = 0;
    if (mbedtls_base64_decode(reinterpret_cast<unsigned char*>(&out[0]), out.size(), &n,
                              reinterpret_cast<const unsigned char*>(text.data()), text.size()) != 0)
        return std::string();
    out.resize(n);
    return out;
}

namespace {

bool IsLoopback(uint32_t ipNet) { return (ntohl(ipNet) >> 24) == 127; }

// Connects to a loopback destination; -1 for any other address or when nobody listens.
int ConnectLoopback(uint32_t ipNet, uint16_t port) {
    if (!IsLoopback(ipNet) || port == 0) return -1;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = ipNet;
    a.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

std::string HeaderValue(const std::string& head, const char* name) {
    size_t pos = 0;
    size_t n = std::strlen(name);
    while ((pos = head.find("\r\n", pos)) != std::string::npos) {
        pos += 2;
        if (::strncasecmp(head.c_str() + pos, name, n) == 0 && head[pos + n] == ':') {
            size_t v = pos + n + 1;
            while (v < head.size() && head[v] == ' ') ++v;
            return head.substr(v, head.find("\r\n", v) - v);
        }
    }
    return std::string();
}

}  // namespace

struct FakeProxy::Impl {
    ProxyKind kind;
    ProxyScript script;
    std::atomic<bool> stop{false};
    std::atomic<int> conns{0};
    mutable std::mutex lock;
    std::vector<std::string> requests;
    std::unique_ptr<RawTcpPeer> peer;

    int Record(const std::string& req) {
        std::lock_guard<std::mutex> g(lock);
        requests.push_back(req);
        return int(requests.size()) - 1;
    }

    // Waits until the client closes or the proxy stops.
    void Hold(RawConn& c) {
        while (!stop.load()) {
            pollfd p{c.fd(), POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) {
                char b[512];
                if (::recv(c.fd(), b, sizeof b, 0) <= 0) return;
            }
        }
    }

    // Answers request idx with reply unless the script overrides it; false when the
    // connection must not go on.
    bool Answer(RawConn& c, int idx, const std::string& reply) {
        if (idx == script.silentAt) {
            Hold(c);
            return false;
        }
        auto raw = script.rawReplies.find(idx);
        if (raw != script.rawReplies.end()) {
            if (!raw->second.empty()) c.Write(raw->second);
            c.Close();
            return false;
        }
        return c.Write(reply);
    }

    void Relay(RawConn& c, int dest) {
        char buf[16384];
        while (!stop.load()) {
            pollfd p[2] = {{c.fd(), POLLIN, 0}, {dest, POLLIN, 0}};
            if (::poll(p, 2, 20) <= 0) continue;
            for (int i = 0; i < 2; ++i) {
                if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                ssize_t n = ::recv(p[i].fd, buf, sizeof buf, 0);
                if (n <= 0) {
                    ::close(dest);
                    return;
                }
                int to = i == 0 ? dest : c.fd();
                if (::send(to, buf, size_t(n), MSG_NOSIGNAL) != n) {
                    ::close(dest);
                    return;
                }
            }
        }
        ::close(dest);
    }

    // Answers a connect request; once the reply is out and the request granted, relays to
    // dest (an open loopback connection) or, without one, holds the client. Closes dest
    // otherwise.
    void AnswerThenRelay(RawConn& c, int idx, const std::string& reply, bool granted, int dest) {
        if (!Answer(c, idx, reply) || !granted) {
            if (dest >= 0) ::close(dest);
            return;
        }
        if (dest >= 0)
            Relay(c, dest);
        else
            Hold(c);
    }

    void Serve(RawConn& c) {
        ++conns;
        switch (kind) {
            case ProxyKind::Socks4: ServeSocks4(c); break;
            case ProxyKind::Socks5: ServeSocks5(c); break;
            case ProxyKind::Http: ServeHttp(c); break;
        }
    }

    void ServeSocks4(RawConn& c) {
        auto head = c.ReadExact(8);
        if (!head) return;
        std::string req = *head;
        for (;;) {  // user id up to its NUL
            auto b = c.ReadExact(1);
            if (!b) return;
            req += *b;
            if ((*b)[0] == '\0' || req.size() > 300) break;
        }
        int idx = Record(req);
        uint16_t port = uint16_t((uint8_t(req[2]) << 8) | uint8_t(req[3]));
        uint32_t ip;
        std::memcpy(&ip, req.data() + 4, 4);
        uint8_t code = script.socks4Code;
        int dest = -1;
        if (code == 0x5A && script.relay && (dest = ConnectLoopback(ip, port)) < 0) code = 0x5B;
        std::string reply = {char(0x00), char(code), req[2], req[3], req[4], req[5], req[6], req[7]};
        AnswerThenRelay(c, idx, reply, code == 0x5A, dest);
    }

    std::string Socks5Reply(uint8_t code, uint32_t ipNet, uint16_t port) const {
        std::string r = {char(0x05), char(code), char(0x00), char(script.socks5BoundType)};
        if (script.socks5BoundType == 0x03) {
            r += char(9);
            r += "localhost";
        } else if (script.socks5BoundType == 0x04) {
            std::string v6(16, '\0');
            v6[15] = 1;
            r += v6;
        } else {
            r.append(reinterpret_cast<const char*>(&ipNet), 4);
        }
        r += char(port >> 8);
        r += char(port & 0xFF);
        return r;
    }

    void ServeSocks5(RawConn& c) {
        auto g = c.ReadExact(2);
        if (!g) return;
        auto methods = c.ReadExact(uint8_t((*g)[1]));
        if (!methods) return;
        int idx = Record(*g + *methods);
        if (!Answer(c, idx, std::string{char(0x05), char(script.socks5Method)}) || script.socks5Method == 0xFF) return;

        if (script.socks5Method == 0x02) {
            auto v = c.ReadExact(2);
            if (!v) return;
            auto user = c.ReadExact(uint8_t((*v)[1]));
            auto plen = user ? c.ReadExact(1) : std::nullopt;
            auto pass = plen ? c.ReadExact(uint8_t((*plen)[0])) : std::nullopt;
            if (!pass) return;
            idx = Record(*v + *user + *plen + *pass);
            bool ok = *user == script.user && *pass == script.password;
            if (!Answer(c, idx, std::string{char(0x01), char(ok ? 0x00 : 0x01)}) || !ok) return;
        }

        auto h = c.ReadExact(4);
        if (!h) return;
        std::string req = *h;
        uint8_t atyp = uint8_t(req[3]);
        size_t addrLen = atyp == 0x01 ? 4 : atyp == 0x04 ? 16 : 0;
        if (atyp == 0x03) {
            auto l = c.ReadExact(1);
            if (!l) return;
            req += *l;
            addrLen = uint8_t((*l)[0]);
        }
        auto rest = c.ReadExact(addrLen + 2);
        if (!rest) return;
        req += *rest;
        idx = Record(req);
        uint32_t ip = 0;
        if (atyp == 0x01) std::memcpy(&ip, req.data() + 4, 4);
        uint16_t port = uint16_t((uint8_t(req[req.size() - 2]) << 8) | uint8_t(req[req.size() - 1]));
        uint8_t cmd = uint8_t(req[1]);

        if (cmd == 0x03) {
            ServeUdpAssociate(c, idx, ip, port);
            return;
        }
        uint8_t code = script.socks5Reply;
        int dest = -1;
        if (cmd != 0x01) code = 0x07;
        if (code == 0x00 && script.relay && (dest = ConnectLoopback(ip, port)) < 0) code = 0x05;
        AnswerThenRelay(c, idx, Socks5Reply(code, htonl(INADDR_LOOPBACK), 1080), code == 0x00, dest);
    }

    // UDP relay: datagrams from the client carry the 10-byte request header and go to their
    // loopback destination; datagrams from anyone else go back to the client wrapped in it.
    void ServeUdpAssociate(RawConn& c, int idx, uint32_t clientIp, uint16_t clientPort) {
        int u = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(u, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t al = sizeof a;
        ::getsockname(u, reinterpret_cast<sockaddr*>(&a), &al);
        uint16_t relayPort = ntohs(a.sin_port);
        uint8_t code = script.socks5Reply;
        uint32_t bound = script.socks5ZeroRelay ? 0 : htonl(INADDR_LOOPBACK);
        if (!Answer(c, idx, Socks5Reply(code, bound, relayPort)) || code != 0x00) {
            ::close(u);
            return;
        }
        if (clientIp == 0) clientIp = htonl(INADDR_LOOPBACK);
        char buf[2048];
        while (!stop.load()) {
            pollfd p[2] = {{c.fd(), POLLIN, 0}, {u, POLLIN, 0}};
            if (::poll(p, 2, 20) <= 0) continue;
            if (p[0].revents) {
                if (::recv(c.fd(), buf, sizeof buf, 0) <= 0) break;  // control connection closed
            }
            if (!(p[1].revents & POLLIN)) continue;
            sockaddr_in from{};
            socklen_t fl = sizeof from;
            ssize_t n = ::recvfrom(u, buf + 10, sizeof buf - 10, 0, reinterpret_cast<sockaddr*>(&from), &fl);
            if (n <= 0) continue;
            if (from.sin_addr.s_addr == clientIp && ntohs(from.sin_port) == clientPort) {
                const char* d = buf + 10;
                if (n < 10 || d[3] != 0x01) continue;
                sockaddr_in to{};
                to.sin_family = AF_INET;
                std::memcpy(&to.sin_addr.s_addr, d + 4, 4);
                std::memcpy(&to.sin_port, d + 8, 2);
                if (!IsLoopback(to.sin_addr.s_addr)) continue;
                ::sendto(u, d + 10, size_t(n - 10), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            } else {
                buf[0] = buf[1] = buf[2] = 0;
                buf[3] = 0x01;
                std::memcpy(buf + 4, &from.sin_addr.s_addr, 4);
                std::memcpy(buf + 8, &from.sin_port, 2);
                sockaddr_in to{};
                to.sin_family = AF_INET;
                to.sin_addr.s_addr = clientIp;
                to.sin_port = htons(clientPort);
                ::sendto(u, buf, size_t(n + 10), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            }
        }
        ::close(u);
    }

    // Reads one request head; empty when the client closed or nothing came in time.
    std::string ReadHead(RawConn& c) {
        std::string head;
        while (head.find("\r\n\r\n") == std::string::npos) {
            if (stop.load() || head.size() > 65536) return std::string();
            auto b = c.ReadExact(1, std::chrono::milliseconds(100));
            if (!b) {
                pollfd p{c.fd(), POLLIN, 0};
                if (::poll(&p, 1, 0) > 0) return std::string();  // readable but no byte: closed
                continue;
            }
            head += *b;
        }
        return head;
    }

    std::string Challenge407(const std::string& schemeLine) const {
        return "HTTP/1.1 407 Proxy Authentication Required\r\n" + schemeLine +
               "Content-Length: " + std::to_string(script.challengeBody.size()) + "\r\n\r\n" + script.challengeBody;
    }

    void ServeHttp(RawConn& c) {
        while (!stop.load()) {
            std::string head = ReadHead(c);
            if (head.empty()) return;
            int idx = Record(head);

            bool isConnect = head.compare(0, 8, "CONNECT ") == 0;
            bool isGet = head.compare(0, 4, "GET ") == 0;
            // Destination "d:p" from "CONNECT d:p ..." or "GET http://d:p/...".
            size_t s = isConnect ? 8 : head.find("://") == std::string::npos ? 0 : head.find("://") + 3;
            size_t e = head.find_first_of(" /", s);
            std::string target = head.substr(s, e == std::string::npos ? 0 : e - s);
            uint32_t ip = 0;
            uint16_t port = 0;
            size_t colon = target.find(':');
            if (colon != std::string::npos) {
                inet_pton(AF_INET, target.substr(0, colon).c_str(), &ip);
                port = uint16_t(std::atoi(target.c_str() + colon + 1));
            }

            if (!isConnect && !isGet) {
                Answer(c, idx, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
                return;
            }
            if (isConnect && script.refuseConnect) {
                if (!Answer(c, idx, "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")) return;
                continue;
            }

            std::string auth = HeaderValue(head, "Proxy-Authorization");
            bool granted = false;
            std::string reply;
            switch (script.httpAuth) {
                case HttpAuth::None: granted = true; break;
                case HttpAuth::Basic:
                    granted = auth == "Basic " + Base64Encode(script.user + ":" + script.password);
                    if (!granted) reply = Challenge407("Proxy-Authenticate: Basic realm=\"fake\"\r\n");
                    break;
                case HttpAuth::Ntlm: {
                    std::string msg = auth.compare(0, 5, "NTLM ") == 0 ? Base64Decode(auth.substr(5)) : std::string();
                    uint8_t type = msg.size() >= 12 && msg.compare(0, 8, std::string("NTLMSSP\0", 8)) == 0 ? uint8_t(msg[8]) : 0;
                    if (type == 3) {
                        granted = true;
                    } else if (type == 1) {
                        reply = Challenge407("Proxy-Authenticate: NTLM " + script.ntlmChallenge + "\r\n");
                    } else {
                        reply = Challenge407("Proxy-Authenticate: NTLM\r\nProxy-Connection: close\r\n");
                    }
                    break;
                }
            }
            if (!granted) {
                if (!Answer(c, idx, reply)) return;
                continue;
            }

            int dest = script.relay ? ConnectLoopback(ip, port) : -1;
            if (script.relay && dest < 0) {
                Answer(c, idx, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
                return;
            }
            std::string ok = isConnect ? "HTTP/1.1 200 Connection established\r\n\r\n"
                                       : "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
            AnswerThenRelay(c, idx, ok, true, dest);
            return;
        }
    }
};

FakeProxy::FakeProxy(ProxyKind kind, ProxyScript script) : m(new Impl) {
    m->kind = kind;
    m->script = std::move(script);
    Impl* impl = m.get();
    m->peer = std::make_unique<RawTcpPeer>([impl](RawConn& c) { impl->Serve(c); });
}

FakeProxy::~FakeProxy() {
    m->stop = true;
    m->peer->Stop();
}

uint16_t FakeProxy::port() const { return m->peer->port(); }
int FakeProxy::connections() const { return m->conns.load(); }

std::vector<std::string> FakeProxy::Requests() const {
    std::lock_guard<std::mutex> g(m->lock);
    return m->requests;
}

std::string FakeProxy::LastAuthorization(const std::string& scheme) const {
    std::lock_guard<std::mutex> g(m->lock);
    for (auto it = m->requests.rbegin(); it != m->requests.rend(); ++it) {
        std::string v = HeaderValue(*it, "Proxy-Authorization");
        if (v.compare(0, scheme.size() + 1, scheme + " ") == 0) return v.substr(scheme.size() + 1);
    }
    return std::string();
}

}  // namespace zmtest
