// A TCP connection on 127.0.0.1 with the RFB core's descriptor streams over it, and a listener
// on a free port of 127.0.0.1. Every wait is bounded by the time-out given.
#pragma once

#include <memory>

#include "ZODudu/rfb/FdInStream.h"
#include "ZODudu/rfb/FdOutStream.h"
#include "ZODudu/rfb/Socket.h"

namespace network {

// A TCP connection on 127.0.0.1: the server's socket type over a descriptor of its own.
class TcpSocket : public Socket {
public:
    // Takes ownership of the connected descriptor fd.
    TcpSocket(int fd, int timeoutms);
    ~TcpSocket() override;

    // Connects to 127.0.0.1:port; throws rdr::SystemException when that fails.
    static std::unique_ptr<TcpSocket> connectLocal(int port, int timeoutms);

    int getFd() const { return fd; }
    // Ends both directions; the peer's reads see the end.
    void shutdown() override;

    char* getMyAddress() override;
    int getMyPort() override;
    char* getMyEndpoint() override;
    char* getPeerAddress() override;
    int getPeerPort() override;
    char* getPeerEndpoint() override;
    bool sameMachine() override { return true; }

private:
    int fd;
};

class TcpListener {
public:
    // Listens on 127.0.0.1 at a port the system picks.
    TcpListener();
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;
    int port() const { return port_; }
    // The next connection made by this process; throws rdr::TimedOut when none comes within
    // timeoutms. Connections from other programs on 127.0.0.1 (a port scanner, another test run)
    // are closed unanswered, so they cannot take the place of the peer a test waits for.
    std::unique_ptr<TcpSocket> accept(int timeoutms);

private:
    int fd;
    int port_ = 0;
};

// A port of 127.0.0.1 that was free a moment ago (for a peer program that takes a port number):
// zmtest::FreeTcpPort, outside the ports the system hands out. Check with holdsLocalPort that
// the program got it.
int freeLocalPort();

// Whether process pid holds a TCP socket bound to 127.0.0.1:port.
bool holdsLocalPort(int pid, int port);

}  // namespace network
