#include "support/TestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace zmtest {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path p = fs::temp_directory_path() / ("zmtest-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        std::error_code ec;
        if (fs::create_directory(p, ec)) {
            m_path = p;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

fs::path TempDir::WriteFile(const std::string& relative, const std::string& content) const {
    fs::path p = m_path / relative;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << content;
    return p;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

namespace {

// Whether a socket of this type can take 127.0.0.1:port now (a TCP one must also be able to
// listen there). No SO_REUSEADDR: a port with a connection still in TIME_WAIT counts as taken.
bool PortBinds(int type, uint16_t port) {
    int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (ok && type == SOCK_STREAM) ok = ::listen(fd, 1) == 0;
    ::close(fd);
    return ok;
}

// The port the system picked for a socket bound to port 0, released again.
uint16_t SystemPickedPort(int type) {
    int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        socklen_t len = sizeof a;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) port = ntohs(a.sin_port);
    }
    ::close(fd);
    return port;
}

}  // namespace

PortSpan TestPortSpan(const std::string& localPortRange) {
    // The kernel's own default when the setting cannot be read.
    unsigned low = 32768, high = 60999;
    std::istringstream in(localPortRange);
    unsigned a = 0, b = 0;
    if (in >> a >> b && a >= 1 && a <= b && b <= 65535) {
        low = a;
        high = b;
    }
    constexpr unsigned kFloor = 20000;  // below: the ports of well-known services
    constexpr unsigned kRoom = 1000;    // the fewest ports worth walking
    if (low >= kFloor + kRoom + 1) return {uint16_t(kFloor), uint16_t(low - 1)};
    if (high + kRoom <= 65535) return {uint16_t(high + 1), uint16_t(65535)};
    if (low >= 1024 + kRoom + 1) return {uint16_t(1024), uint16_t(low - 1)};
    return {0, 0};
}

static uint16_t FreePort(int type) {
    static const PortSpan span = [] {
        std::ifstream in("/proc/sys/net/ipv4/ip_local_port_range");
        std::ostringstream text;
        text << in.rdbuf();
        return TestPortSpan(text.str());
    }();
    if (span.first == 0) return SystemPickedPort(type);
    const uint32_t size = uint32_t(span.last) - span.first + 1;
    // Test programs running side by side start far apart (a hash of the process id) and each
    // walks on from where it stopped, so two of them meet only when they try the same port at
    // the same moment.
    static std::atomic<uint32_t> next{uint32_t(::getpid()) * 2654435761u % size};
    for (uint32_t tried = 0; tried < size; ++tried) {
        const uint16_t port = uint16_t(span.first + next.fetch_add(1) % size);
        if (PortBinds(type, port)) return port;
    }
    return SystemPickedPort(type);
}

uint16_t FreeTcpPort() { return FreePort(SOCK_STREAM); }
uint16_t FreeUdpPort() { return FreePort(SOCK_DGRAM); }

// A bound of a second or more waits for work to finish (shorter ones check that something
// does not happen). Sanitizer builds run that work many times slower, and a busy machine can
// stop their threads for seconds: their long bounds are stretched so a slow pass is not taken
// for a hang. Waits end as soon as their condition holds, so a pass costs no more.
std::chrono::milliseconds StretchedBound(std::chrono::milliseconds bound) {
#if defined(__SANITIZE_THREAD__)
    constexpr int kFactor = 6;
#elif defined(__SANITIZE_ADDRESS__)
    constexpr int kFactor = 3;
#else
    constexpr int kFactor = 1;
#endif
    return bound >= std::chrono::seconds(1) ? bound * kFactor : bound;
}

bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds bound) {
    auto deadline = std::chrono::steady_clock::now() + StretchedBound(bound);
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline) return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

int CurrentThreadId() { return static_cast<int>(::gettid()); }

bool WaitUntilAsleep(const std::atomic<int>& tid, std::chrono::milliseconds bound) {
    return WaitUntil(
        [&] {
            const int id = tid.load();
            if (id == 0) return false;
            // The state is the first field after the command name, which is in parentheses
            // and may itself hold spaces and parentheses.
            const std::string stat = ReadFile("/proc/self/task/" + std::to_string(id) + "/stat");
            const size_t close = stat.rfind(')');
            return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S';
        },
        bound);
}

static bool WaitReadable(int fd, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left < 0) left = 0;
        pollfd p{fd, POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(left));
        if (r > 0) return true;
        if (r == 0) return false;
        if (errno != EINTR) return false;
    }
}

RawConn::RawConn(int fd) : m_fd(fd) {}
RawConn::~RawConn() { Close(); }

std::unique_ptr<RawConn> RawConn::Connect(uint16_t port, const char* ip) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return nullptr;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, ip, &a.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return nullptr;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return std::make_unique<RawConn>(fd);
}

std::optional<std::string> RawConn::ReadExact(size_t n, std::chrono::milliseconds bound) {
    auto deadline = std::chrono::steady_clock::now() + bound;
    std::string out;
    out.resize(n);
    size_t got = 0;
    while (got < n) {
        if (!WaitReadable(m_fd, deadline)) return std::nullopt;
        ssize_t r = ::recv(m_fd, out.data() + got, n - got, 0);
        if (r <= 0) {
            if (r < 0 && errno == EINTR) continue;
            return std::nullopt;
        }
        got += static_cast<size_t>(r);
    }
    return out;
}

std::string RawConn::ReadSome(size_t max, std::chrono::milliseconds bound) {
    auto deadline = std::chrono::steady_clock::now() + bound;
    if (!WaitReadable(m_fd, deadline)) return {};
    std::string out(max, '\0');
    ssize_t r = ::recv(m_fd, out.data(), max, 0);
    if (r <= 0) return {};
    out.resize(static_cast<size_t>(r));
    return out;
}

bool RawConn::WaitClosed(std::chrono::milliseconds bound) {
    auto deadline = std::chrono::steady_clock::now() + bound;
    char buf[4096];
    for (;;) {
        if (!WaitReadable(m_fd, deadline)) return false;
        ssize_t r = ::recv(m_fd, buf, sizeof buf, 0);
        if (r == 0) return true;
        if (r < 0 && errno != EINTR && errno != EAGAIN) return true;  // reset counts as closed
    }
}

bool RawConn::Write(const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        ssize_t r = ::send(m_fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        sent += static_cast<size_t>(r);
    }
    return true;
}

void RawConn::Close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void RawConn::Reset() {
    if (m_fd >= 0) {
        linger l{1, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        Close();
    }
}

RawTcpPeer::RawTcpPeer(Script script, uint16_t port) : m_script(std::move(script)) {
    m_listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_listenFd, 64) != 0)
        throw std::runtime_error(std::string("RawTcpPeer: cannot listen: ") + std::strerror(errno));
    socklen_t len = sizeof a;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    m_acceptThread = std::thread([this] { AcceptLoop(); });
}

RawTcpPeer::~RawTcpPeer() { Stop(); }

void RawTcpPeer::Stop() {
    if (m_stop.exchange(true)) return;
    if (m_acceptThread.joinable()) m_acceptThread.join();
    if (m_listenFd >= 0) ::close(m_listenFd);
    m_listenFd = -1;
    std::vector<std::thread> conns;
    {
        std::lock_guard<std::mutex> g(m_lock);
        conns.swap(m_conns);
    }
    for (auto& t : conns) t.join();
}

void RawTcpPeer::AcceptLoop() {
    while (!m_stop.load()) {
        pollfd p{m_listenFd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        int fd = ::accept(m_listenFd, nullptr, nullptr);
        if (fd < 0) continue;
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ++m_accepted;
        std::lock_guard<std::mutex> g(m_lock);
        m_conns.emplace_back([this, fd] {
            RawConn conn(fd);
            m_script(conn);
        });
    }
}

RawUdpPeer::RawUdpPeer(uint16_t port, const char* ip) {
    m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, ip, &a.sin_addr);
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        throw std::runtime_error(std::string("RawUdpPeer: cannot bind: ") + std::strerror(errno));
    socklen_t len = sizeof a;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
}

RawUdpPeer::~RawUdpPeer() {
    if (m_fd >= 0) ::close(m_fd);
}

std::optional<RawUdpPeer::Datagram> RawUdpPeer::Receive(std::chrono::milliseconds bound) {
    auto deadline = std::chrono::steady_clock::now() + bound;
    if (!WaitReadable(m_fd, deadline)) return std::nullopt;
    Datagram d;
    d.data.resize(65536);
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t r = ::recvfrom(m_fd, d.data.data(), d.data.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (r < 0) return std::nullopt;
    d.data.resize(static_cast<size_t>(r));
    d.ip = from.sin_addr.s_addr;
    d.port = ntohs(from.sin_port);
    return d;
}

bool RawUdpPeer::SendTo(const std::string& data, uint16_t port, uint32_t ipNetOrder) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = ipNetOrder;
    return ::sendto(m_fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a) ==
           static_cast<ssize_t>(data.size());
}

}  // namespace zmtest
