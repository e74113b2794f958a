#include "peers/sessionserver/TcpRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zmpeer {

TcpRelay::TcpRelay(uint16_t targetPort) : m_target(targetPort) {
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    ::listen(m_listen, 16);
    socklen_t len = sizeof(a);
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    m_acceptThread = std::thread([this] { AcceptLoop(); });
}

TcpRelay::~TcpRelay() {
    m_stop = true;
    Cut();
    if (m_acceptThread.joinable()) m_acceptThread.join();
    ::close(m_listen);
    std::vector<std::thread> pumps;
    {
        std::lock_guard<std::mutex> g(m_lock);
        pumps.swap(m_pumps);
    }
    for (auto& t : pumps) t.join();
}

void TcpRelay::Cut() {
    std::lock_guard<std::mutex> g(m_lock);
    for (auto& p : m_pairs) {
        ::shutdown(p.a, SHUT_RDWR);
        ::shutdown(p.b, SHUT_RDWR);
    }
    m_pairs.clear();
}

void TcpRelay::AcceptLoop() {
    while (!m_stop) {
        pollfd pf{m_listen, POLLIN, 0};
        if (::poll(&pf, 1, 50) <= 0) continue;
        int a = ::accept(m_listen, nullptr, nullptr);
        if (a < 0) continue;
        int b = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in t{};
        t.sin_family = AF_INET;
        t.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        t.sin_port = htons(m_target);
        if (::connect(b, reinterpret_cast<sockaddr*>(&t), sizeof(t)) != 0) {
            ::close(a);
            ::close(b);
            continue;
        }
        ++m_accepted;
        std::lock_guard<std::mutex> g(m_lock);
        m_pairs.push_back(Pair{a, b});
        m_pumps.emplace_back([this, a, b] { Pump(a, b); });
    }
}

void TcpRelay::Pump(int a, int b) {
    char buf[65536];
    pollfd pf[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    for (;;) {
        if (::poll(pf, 2, 100) < 0) break;
        if (m_stop) break;
        bool done = false;
        for (int i = 0; i < 2 && !done; ++i) {
            if (!(pf[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = ::recv(pf[i].fd, buf, sizeof(buf), 0);
            if (n <= 0) {
                done = true;
                break;
            }
            int to = pf[1 - i].fd;
            for (ssize_t off = 0; off < n;) {
                ssize_t w = ::send(to, buf + off, size_t(n - off), MSG_NOSIGNAL);
                if (w <= 0) {
                    done = true;
                    break;
                }
                off += w;
            }
        }
        if (done) break;
    }
    ::shutdown(a, SHUT_RDWR);
    ::shutdown(b, SHUT_RDWR);
    {
        std::lock_guard<std::mutex> g(m_lock);
        for (auto it = m_pairs.begin(); it != m_pairs.end(); ++it)
            if (it->a == a) {
                m_pairs.erase(it);
                break;
            }
    }
    ::close(a);
    ::close(b);
}

}  // namespace zmpeer
