#include "tests/peers/vnc/VncSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include <dirent.h>

#include "ZODudu/rfb/Exception.h"
#include "ZODudu/rfb/StringUtil.h"
#include "tests/support/TestSupport.h"

namespace network {

namespace {
sockaddr_in localAddr(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    return a;
}

int boundSocket(int* port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw rdr::SystemException("socket", errno);
    sockaddr_in a = localAddr(0);
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        int err = errno;
        ::close(fd);
        throw rdr::SystemException("bind", err);
    }
    *port = ntohs(a.sin_port);
    return fd;
}
}  // namespace

TcpSocket::TcpSocket(int fd_, int timeoutms)
    : Socket(new rdr::FdInStream(fd_, timeoutms), new rdr::FdOutStream(fd_, timeoutms)), fd(fd_) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

TcpSocket::~TcpSocket() {
    delete outstream;
    delete instream;
    outstream = nullptr;
    instream = nullptr;
    ::close(fd);
}

std::unique_ptr<TcpSocket> TcpSocket::connectLocal(int port, int timeoutms) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw rdr::SystemException("socket", errno);
    sockaddr_in a = localAddr(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        int err = errno;
        ::close(fd);
        throw rdr::SystemException("connect", err);
    }
    return std::make_unique<TcpSocket>(fd, timeoutms);
}

void TcpSocket::shutdown() {
    Socket::shutdown();
    ::shutdown(fd, SHUT_RDWR);
}

namespace {
sockaddr_in endOf(int fd, bool peer) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (peer)
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len);
    else
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return a;
}

char* addressText(const sockaddr_in& a) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    return rfb::strDup(text);
}

char* endpointText(const sockaddr_in& a) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    return rfb::strDup((std::string(text) + "::" + std::to_string(ntohs(a.sin_port))).c_str());
}
}  // namespace

char* TcpSocket::getMyAddress() { return addressText(endOf(fd, false)); }
int TcpSocket::getMyPort() { return ntohs(endOf(fd, false).sin_port); }
char* TcpSocket::getMyEndpoint() { return endpointText(endOf(fd, false)); }
char* TcpSocket::getPeerAddress() { return addressText(endOf(fd, true)); }
int TcpSocket::getPeerPort() { return ntohs(endOf(fd, true).sin_port); }
char* TcpSocket::getPeerEndpoint() { return endpointText(endOf(fd, true)); }

TcpListener::TcpListener() {
    fd = boundSocket(&port_);
    if (::listen(fd, 4) != 0) {
        int err = errno;
        ::close(fd);
        throw rdr::SystemException("listen", err);
    }
}

TcpListener::~TcpListener() { ::close(fd); }

std::unique_ptr<TcpSocket> TcpListener::accept(int timeoutms) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutms);
    for (;;) {
        long left = long(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        pollfd p{fd, POLLIN, 0};
        int rc;
        do rc = ::poll(&p, 1, int(left > 0 ? left : 0));
        while (rc < 0 && errno == EINTR);
        if (rc == 0) throw rdr::TimedOut();
        if (rc < 0) throw rdr::SystemException("poll", errno);
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        int c = ::accept4(fd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
        if (c < 0) throw rdr::SystemException("accept", errno);
        if (holdsLocalPort(int(::getpid()), ntohs(peer.sin_port))) return std::make_unique<TcpSocket>(c, timeoutms);
        ::close(c);
    }
}

int freeLocalPort() { return zmtest::FreeTcpPort(); }

bool holdsLocalPort(int pid, int port) {
    // The kernel's table of IPv4 TCP sockets: local address and port in hex (127.0.0.1 is
    // 0100007F), and the socket's inode in the tenth column.
    char local[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", unsigned(port));
    std::set<std::string> inodes;
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the column names
    while (std::getline(table, line)) {
        char addr[64], inode[32];
        if (std::sscanf(line.c_str(), "%*s %63s %*s %*s %*s %*s %*s %*s %*s %31s", addr, inode) == 2 &&
            std::string(addr) == local)
            inodes.insert(std::string("socket:[") + inode + "]");
    }
    if (inodes.empty()) return false;
    std::string fdDir = "/proc/" + std::to_string(pid) + "/fd";
    DIR* d = ::opendir(fdDir.c_str());
    if (!d) return false;
    bool held = false;
    while (dirent* e = ::readdir(d)) {
        char target[64];
        ssize_t n = ::readlink((fdDir + "/" + e->d_name).c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        target[n] = '\0';
        if (inodes.count(target)) {
            held = true;
            break;
        }
    }
    ::closedir(d);
    return held;
}

}  // namespace network
