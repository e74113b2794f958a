// The transport a server connection runs on: a pair of descriptor streams, a shut-down flag and
// the addresses of both ends. Concrete sockets (a TCP connection, the screen-share host's virtual
// socket) derive from it. SocketServer is what a socket's owner calls as input arrives.
#pragma once

#include "ZODudu/rfb/FdInStream.h"
#include "ZODudu/rfb/FdOutStream.h"

namespace network {

class Socket {
public:
    virtual ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    rdr::FdInStream& inStream() { return *instream; }
    rdr::FdOutStream& outStream() { return *outstream; }

    // Sets the shut-down flag; an override ends its transport as well and calls this.
    virtual void shutdown();
    bool isShutdown() const { return isShutdown_; }
    // The connection must be confirmed by the server's query before it is admitted.
    bool requiresQuery() const { return queryConnection; }

    // Address and endpoint texts are new copies freed with rfb::strFree.
    virtual char* getMyAddress() = 0;
    virtual int getMyPort() = 0;
    virtual char* getMyEndpoint() = 0;
    virtual char* getPeerAddress() = 0;
    virtual int getPeerPort() = 0;
    virtual char* getPeerEndpoint() = 0;
    virtual bool sameMachine() = 0;

protected:
    // The streams are owned by the socket.
    Socket(rdr::FdInStream* in, rdr::FdOutStream* out) : instream(in), outstream(out) {}

    rdr::FdInStream* instream;
    rdr::FdOutStream* outstream;
    bool isShutdown_ = false;
    bool queryConnection = false;
};

class SocketServer {
public:
    virtual ~SocketServer() = default;
    // A new connection (outgoing: made by this side) to serve; the socket stays the caller's.
    virtual void addSocket(Socket* sock, bool outgoing = false) = 0;
    // The socket is gone (its owner saw it shut down): forget everything about it.
    virtual void removeSocket(Socket* sock) = 0;
    // Input is waiting on the socket.
    virtual void processSocketEvent(Socket* sock) = 0;
    // Milliseconds until checkTimeouts should run again, 0 for never.
    virtual int checkTimeouts() = 0;
};

}  // namespace network
