// What a session, its connector and its reconnector use of the session layer around them:
// the socket-layer calls, the server selector, the timer service, buffers, the packet writer
// and the pools of event records. The session manager fills one SessionConfig and hands it to
// every session; tests fill one with fakes or a loopback socket layer.
#pragma once

#include <cstdint>
#include <vector>

#include "framecore/base/WBaseMsg.h"
#include "framecore/base/WElementAllocator.h"
#include "framecore/framework/IMemoryAllocator.h"
#include "framecore/framework/ITimerManager.h"
#include "framecore/sessionmanager/SessionEvent.h"
#include "framecore/sessionmanager/SessionNetworkClient.h"
#include "framecore/sessionmanager/SessionSecurity.h"
#include "framecore/wnetwork/WNetworkDef.h"

class CMsgWriter;

namespace zmsession {

// The socket-layer calls of sessions and their connectors, on top of the sends. Same
// arguments and results as the socket layer's TCP_/UDP_ operations.
class ISessionSocketLayer : public ISessionNetwork {
public:
    virtual uint32_t TCP_Connect(uint32_t ip, uint16_t port, uint32_t timeoutMs, const WBASE_NOTIFY* notify,
                                 uint64_t userData) = 0;
    virtual uint32_t TCP_SetNotify(uint32_t id, const WBASE_NOTIFY* notify) = 0;
    virtual uint32_t TCP_PauseRead(uint32_t id, bool pause) = 0;
    virtual uint32_t TCP_SetUserData(uint32_t id, uint64_t userData) = 0;
    virtual WNET_EVENT* TCP_PopupMsg(uint32_t id) = 0;
    virtual uint32_t TCP_FreeMsg(uint32_t id, WNET_EVENT* event) = 0;
    virtual uint32_t TCP_SetParam(uint32_t id, int32_t param, void* value, int32_t* length) = 0;
    virtual uint32_t TCP_GetParam(uint32_t id, int32_t param, void* value, int32_t* length) = 0;
    virtual uint32_t TCP_Close(uint32_t id) = 0;
    virtual uint32_t UDP_Create(uint32_t ip, uint16_t port, const WBASE_NOTIFY* notify, uint64_t userData) = 0;
    virtual uint32_t UDP_SetNotify(uint32_t id, const WBASE_NOTIFY* notify) = 0;
    virtual WNET_EVENT* UDP_PopupMsg(uint32_t id) = 0;
    virtual uint32_t UDP_FreeMsg(uint32_t id, WNET_EVENT* event) = 0;
    virtual uint32_t UDP_SetParam(uint32_t id, int32_t param, void* value, int32_t* length) = 0;
    virtual uint32_t UDP_GetParam(uint32_t id, int32_t param, void* value, int32_t* length) = 0;
    virtual uint32_t UDP_Close(uint32_t id) = 0;
};

// One server address: IPv4 in network byte order, port in host order, address type 1 TCP,
// 2 UDP, 4 HTTP, 8 KCP. Same layout as the selector's SESSIONSRVADDRITEM.
struct SessionServerAddr {
    uint32_t dwIP = 0;
    uint16_t wPort = 0;
    uint16_t wAddrType = 0;
};

enum : uint16_t {
    SESSION_ADDRTYPE_TCP = 1,
    SESSION_ADDRTYPE_UDP = 2,
    SESSION_ADDRTYPE_HTTP = 4,
    SESSION_ADDRTYPE_KCP = 8,
};

// What the connector and reconnector need of server selection.
class ISessionServerSelector {
public:
    virtual ~ISessionServerSelector() = default;
    // Parses addrlink, keeping the address types of mask. False when nothing usable.
    virtual bool ParseServerAddr(const char* addrlink, uint32_t mask, std::vector<SessionServerAddr>& parsed) = 0;
    // Orders parsed into out (emptied first) without waiting for every ping; entries without
    // a ping value yet may be left out. Blocks until the selector can order them.
    virtual bool SortServer(const std::vector<SessionServerAddr>& parsed, std::vector<SessionServerAddr>& out) = 0;
    // Whether a server answered (a TCP connection opened, or any reply arrived).
    virtual void UpdateAbleConnected(const SessionServerAddr& server, bool able) = 0;
};

// The session layer's shared configuration as sessions see it. Not owned: the pointers.
// Owned: the pool of event records.
class SessionConfig {
public:
    SessionConfig() : m_eventPool(100) {}
    virtual ~SessionConfig() = default;
    SessionConfig(const SessionConfig&) = delete;
    SessionConfig& operator=(const SessionConfig&) = delete;

    ISessionSocketLayer* network = nullptr;
    IZbTimerManager* timerManager = nullptr;
    IMemoryAllocator* allocator = nullptr;
    CMsgWriter* writer = nullptr;
    ISessionServerSelector* selector = nullptr;
    // Server mode: sessions notify the application only when an event lands in an empty queue.
    bool server = false;
    // Keys of the XOR and AES payload protection, for the sessions, their connectors and
    // reconnectors alike.
    SessionSecurityKeys securityKeys;

    // A zeroed event record; null when none could be had. The manager overrides both to use
    // its own pool, so that records it frees came from it.
    virtual SESSION_EVENT2* AllocEvent();
    // Gives the record back, releasing the buffer or socket event that holds its bytes.
    virtual void FreeEvent(SESSION_EVENT2* event);

private:
    WBASELIB::WElementAllocator<SESSION_EVENT2> m_eventPool;
};

}  // namespace zmsession
