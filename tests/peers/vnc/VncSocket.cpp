#include "tests/peers/vnc/VncSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "ZODudu/rfb/Exception.h"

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

Socket::Socket(int fd_, int timeoutms)
    : fd(fd_), in(new rdr::FdInStream(fd_, timeoutms)), out(new rdr::FdOutStream(fd_, timeoutms)) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

Socket::~Socket() {
    out.reset();
    in.reset();
    ::close(fd);
}

std::unique_ptr<Socket> Socket::connectLocal(int port, int timeoutms) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw rdr::SystemException("socket", errno);
    sockaddr_in a = localAddr(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        int err = errno;
        ::close(fd);
        throw rdr::SystemException("connect", err);
    }
    return std::make_unique<Socket>(fd, timeoutms);
}

void Socket::shutdown() { ::shutdown(fd, SHUT_RDWR); }

TcpListener::TcpListener() {
    fd = boundSocket(&port_);
    if (::listen(fd, 4) != 0) {
        int err = errno;
        ::close(fd);
        throw rdr::SystemException("listen", err);
    }
}

TcpListener::~TcpListener() { ::close(fd); }

std::unique_ptr<Socket> TcpListener::accept(int timeoutms) {
    pollfd p{fd, POLLIN, 0};
    int rc;
    do rc = ::poll(&p, 1, timeoutms);
    while (rc < 0 && errno == EINTR);
    if (rc == 0) throw rdr::TimedOut();
    if (rc < 0) throw rdr::SystemException("poll", errno);
    int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) throw rdr::SystemException("accept", errno);
    return std::make_unique<Socket>(c, timeoutms);
}

int freeLocalPort() {
    int port = 0;
    ::close(boundSocket(&port));
    return port;
}

}  // namespace network
