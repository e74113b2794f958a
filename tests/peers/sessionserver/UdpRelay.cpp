#include "peers/sessionserver/UdpRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace zmpeer {

namespace {

int BoundSocket(uint16_t* port) {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t len = sizeof(a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    if (port) *port = ntohs(a.sin_port);
    return fd;
}

}  // namespace

UdpRelay::UdpRelay(uint16_t targetPort) : m_target(targetPort) {
    m_front = BoundSocket(&m_port);
    m_thread = std::thread([this] { Loop(); });
}

UdpRelay::~UdpRelay() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    ::close(m_front);
}

void UdpRelay::Loop() {
    struct Flow {
        sockaddr_in client;
        int up;
    };
    std::vector<Flow> flows;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    target.sin_port = htons(m_target);
    std::vector<char> buf(65536);
    while (!m_stop) {
        std::vector<pollfd> fds{{m_front, POLLIN, 0}};
        for (const Flow& f : flows) fds.push_back({f.up, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
        if (fds[0].revents & POLLIN) {
            sockaddr_in from{};
            socklen_t len = sizeof(from);
            ssize_t n = ::recvfrom(m_front, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n >= 0) {
                Flow* flow = nullptr;
                for (Flow& f : flows)
                    if (f.client.sin_addr.s_addr == from.sin_addr.s_addr && f.client.sin_port == from.sin_port)
                        flow = &f;
                if (!flow) {
                    flows.push_back(Flow{from, BoundSocket(nullptr)});
                    flow = &flows.back();
                    ++m_clients;
                }
                if (!m_cut)
                    ::sendto(flow->up, buf.data(), size_t(n), 0, reinterpret_cast<sockaddr*>(&target), sizeof(target));
            }
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            ssize_t n = ::recv(fds[i].fd, buf.data(), buf.size(), 0);
            const Flow& f = flows[i - 1];
            if (n >= 0 && !m_cut)
                ::sendto(m_front, buf.data(), size_t(n), 0, reinterpret_cast<const sockaddr*>(&f.client),
                         sizeof(f.client));
        }
    }
    for (const Flow& f : flows) ::close(f.up);
}

}  // namespace zmpeer
