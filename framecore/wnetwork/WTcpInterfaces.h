// Faces shared by the TCP sockets, their work threads, the TCP manager and the listen
// manager: what a work thread asks of a socket, the record of an accepted connection, and
// the operations the managers offer each other and the socket-layer interface.
#pragma once

#include <cstdint>

#include "framecore/base/WBaseMsg.h"
#include "framecore/wnetwork/WNetworkDef.h"

namespace WBASELIB {
class WMemoryAllocator;
}

namespace WNET_NETWORK {

// Interest bits a socket gives its work thread on every pass.
enum : uint32_t {
    WSOCK_EVENT_READ = 0x01,
    WSOCK_EVENT_WRITE = 0x02,
    WSOCK_EVENT_ACCEPT = 0x08,
    WSOCK_EVENT_CONNECT = 0x10,
    WSOCK_EVENT_CLOSE = 0x20,
};

// Thread message a socket posts to the listen thread while it is being accepted.
constexpr uint32_t WNET_LISTEN_THREAD_MSG = 200;

// What a socket work thread calls. Handlers returning a negative value make the thread close
// the socket (OnClose) and stop serving it.
class IWSock {
public:
    virtual ~IWSock() = default;
    virtual int32_t OnConnect() = 0;
    virtual int32_t OnAccept() = 0;
    virtual int32_t OnRead() = 0;
    virtual int32_t OnWrite() = 0;
    virtual int32_t OnClose() = 0;
    virtual int32_t GetSocket() = 0;  // -1 when none
    virtual void WaitForEmpty() = 0;
    virtual uint32_t GetSockID() = 0;
    virtual uint32_t GetEvent() = 0;  // WSOCK_EVENT_* bits
    // Changes whenever the object is closed: pooled objects come back with the same address
    // and often the same descriptor number, and a readiness seen for one use must not be
    // taken for the next.
    virtual uint32_t GetGeneration() = 0;
};

// A connection the listen manager accepted, handed to the TCP manager to wrap.
struct AcceptItem {
    int32_t nSock = -1;             // accepted descriptor
    WBASE_NOTIFY ownerNotify{};     // the listener's owner
    uint32_t nLocalIP = 0;          // network byte order
    uint16_t nLocalPort = 0;        // host byte order
    uint32_t nRemoteIP = 0;
    uint16_t nRemotePort = 0;
    uint32_t dwAcceptTime = 0;      // ms
    uint32_t dwAcceptTimeout = 0;   // ms
    WBASE_NOTIFY listenNotify{};    // posts WNET_LISTEN_THREAD_MSG to the listen thread
    uint32_t nListenID = 0;
};

// How the listen manager has accepted descriptors wrapped into sockets and settled.
class IListenCallback {
public:
    virtual ~IListenCallback() = default;
    // The new socket's id, 0 when none could be made (the caller closes the descriptor).
    virtual uint32_t CreateSock(const AcceptItem& item) = 0;
    // accept true hands the socket to its owner; false closes it.
    virtual void AcceptSock(uint32_t sockID, bool accept) = 0;
    // Whether a socket not handed over yet has bytes from its peer, read or still waiting in
    // the kernel: its report may simply not have been seen yet.
    virtual bool HasReceived(uint32_t sockID) = 0;
};

class ITcpManager : public IListenCallback {
public:
    virtual uint32_t Stop() = 0;
    virtual uint32_t Start(WBASELIB::WMemoryAllocator* allocator, uint32_t maxSockets) = 0;
    virtual uint32_t PauseRead(uint32_t sockID, bool pause) = 0;
    virtual uint32_t SetUserData(uint32_t sockID, uint64_t userData) = 0;
    virtual uint32_t GetParam(uint32_t sockID, int32_t param, void* value, int32_t* length) = 0;
    virtual uint32_t SetParam(uint32_t sockID, int32_t param, void* value, int32_t* length) = 0;
    virtual uint32_t Send(uint32_t sockID, char* data, int32_t length, bool force) = 0;
    virtual WNET_EVENT* PopupMsg(uint32_t sockID, uint32_t reserved) = 0;
    virtual uint32_t SetNotify(uint32_t sockID, WBASE_NOTIFY* notify) = 0;
    virtual uint32_t Close(uint32_t sockID) = 0;
    virtual uint32_t Connect(uint32_t ip, uint16_t port, uint32_t timeoutMs, WBASE_NOTIFY* notify,
                             uint64_t userData) = 0;
    virtual uint32_t GetNetworkStat(uint32_t* sends, uint32_t* receives, uint32_t* bytesSent,
                                    uint32_t* bytesReceived) = 0;
};

class IListenManager {
public:
    virtual ~IListenManager() = default;
    virtual uint32_t SetNotify(uint32_t listenID, WBASE_NOTIFY* notify) = 0;
    virtual WNET_EVENT* PopupMsg(uint32_t listenID, uint32_t reserved) = 0;
    virtual uint32_t GetParam(uint32_t listenID, int32_t param, void* value, int32_t* length) = 0;
    virtual uint32_t SetParam(uint32_t listenID, int32_t param, void* value, int32_t* length) = 0;
    virtual uint32_t RemoveListen(uint32_t listenID) = 0;
    virtual uint32_t AddListen(uint32_t ip, uint16_t port, WBASE_NOTIFY* notify) = 0;
    virtual uint32_t Stop() = 0;
    virtual uint32_t Start(IListenCallback* callback) = 0;
};

}  // namespace WNET_NETWORK
