#include "peers/sessionserver/KcpSessionClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "framecore/base/WTime.h"
#include "framecore/sessionmanager/SessionPacket.h"
#include "framecore/sessionmanager/ikcp.h"

namespace zmpeer {

namespace {

constexpr uint16_t kClientId = 0x4B43;
constexpr uint32_t kConv = 0x11223344;

std::string Be16(uint16_t v) { return std::string{char(v >> 8), char(v & 0xFF)}; }
uint16_t Be16At(const char* p) { return uint16_t((uint8_t(p[0]) << 8) | uint8_t(p[1])); }
std::string Header(size_t size, uint16_t dst, uint8_t type) {
    return Be16(uint16_t(size)) + Be16(dst) + char((type << 4) | kSessionProtocolVersion);
}

}  // namespace

KcpSessionClient::KcpSessionClient(uint16_t serverPort, uint16_t appId) : m_serverPort(serverPort), m_appId(appId) {
    m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    m_kcp = ikcp_create(kConv, this);
    m_kcp->output = &KcpSessionClient::Output;
    ikcp_wndsize(m_kcp, 128, 128);
    ikcp_nodelay(m_kcp, 1, 10, 2, 1);
    m_kcp->rx_minrto = 30;
    m_kcp->fastresend = 1;
}

KcpSessionClient::~KcpSessionClient() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    ikcp_release(m_kcp);
    ::close(m_fd);
}

void KcpSessionClient::SendPacket(const std::string& bytes) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(m_serverPort);
    ::sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
}

bool KcpSessionClient::Connect() {
    // Request: session type 0, offering the security types 0, 1 and 2.
    const std::string offered("\x00\x01\x02", 3);
    std::string request = Header(kSessionRequestBaseSize + offered.size(), 0, SESSION_PACKET_REQUEST);
    request += char((offered.size() << 4) | SESSIONTYPE_0);
    request += Be16(m_appId) + Be16(kClientId) + offered;
    char buf[64];
    for (int attempt = 0; attempt < 20 && m_serverId == 0; ++attempt) {
        SendPacket(request);
        pollfd pf{m_fd, POLLIN, 0};
        if (::poll(&pf, 1, 250) <= 0) continue;
        ssize_t n = ::recv(m_fd, buf, sizeof(buf), 0);
        if (n == ssize_t(kSessionAckSize) && (uint8_t(buf[4]) >> 4) == SESSION_PACKET_ACK && (buf[5] & 0x0F) == 0 &&
            Be16At(buf + 2) == kClientId)
            m_serverId = Be16At(buf + 6);
    }
    if (m_serverId == 0) return false;
    SendPacket(Header(kSessionHeaderSize, m_serverId, SESSION_PACKET_HEARTBEAT));
    {
        std::lock_guard<std::mutex> g(m_lock);
        ikcp_update(m_kcp, WBASELIB::GetTickCount());
    }
    m_thread = std::thread([this] { Loop(); });
    return true;
}

int KcpSessionClient::Output(const char* data, int length, IKCPCB*, void* user) {
    auto* self = static_cast<KcpSessionClient*>(user);
    // A type-0 data packet: header, a sequence field that does not advance, the segment.
    std::string p = Header(kSessionDataHeaderSize + size_t(length), self->m_serverId, SESSION_PACKET_DATA);
    p += Be16(0);
    p.append(data, size_t(length));
    self->SendPacket(p);
    return 0;
}

bool KcpSessionClient::Send(const std::string& message) {
    std::lock_guard<std::mutex> g(m_lock);
    return ikcp_send(m_kcp, message.data(), int(message.size())) == 0;
}

std::vector<std::string> KcpSessionClient::Received() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_received;
}

size_t KcpSessionClient::ReceivedCount() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_received.size();
}

void KcpSessionClient::Loop() {
    std::vector<char> buf(65536);
    while (!m_stop) {
        pollfd pf{m_fd, POLLIN, 0};
        if (::poll(&pf, 1, 5) > 0) {
            ssize_t n = ::recv(m_fd, buf.data(), buf.size(), 0);
            if (n >= ssize_t(kSessionHeaderSize) && Be16At(buf.data()) == n) {
                const uint8_t type = uint8_t(buf[4]) >> 4;
                if (type == SESSION_PACKET_HEARTBEAT) {
                    SendPacket(Header(kSessionHeaderSize, m_serverId, SESSION_PACKET_HEARTBEAT_ACK));
                } else if (type == SESSION_PACKET_DATA && n > ssize_t(kSessionDataHeaderSize)) {
                    std::lock_guard<std::mutex> g(m_lock);
                    ikcp_input(m_kcp, buf.data() + kSessionDataHeaderSize, long(n - kSessionDataHeaderSize));
                }
            }
        }
        std::lock_guard<std::mutex> g(m_lock);
        ikcp_update(m_kcp, WBASELIB::GetTickCount());
        for (int size; (size = ikcp_peeksize(m_kcp)) > 0;) {
            std::string m(size_t(size), '\0');
            ikcp_recv(m_kcp, m.data(), size);
            m_received.push_back(std::move(m));
        }
    }
}

}  // namespace zmpeer
