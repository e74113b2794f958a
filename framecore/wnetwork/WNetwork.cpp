#include "framecore/wnetwork/WNetwork.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

#include "framecore/base/WTime.h"
#include "framecore/wnetwork/GlobalConfig.h"
#include "framecore/wnetwork/WListenManager.h"
#include "framecore/wnetwork/WNetLog.h"
#include "framecore/wnetwork/WPing.h"
#include "framecore/wnetwork/WTcpManager.h"
#include "framecore/wnetwork/WUdpManager.h"

using namespace WNET_NETWORK;

namespace {

CEventTcpManager* g_tcpManager = nullptr;
CListenManager* g_listenManager = nullptr;
CEventUdpManager* g_udpManager = nullptr;
CPing* g_ping = nullptr;

// Results of WNET_UDP_Send from every thread, for a periodic log line.
std::atomic<uint32_t> g_udpSendFailed{0};
std::atomic<uint32_t> g_udpSendOk{0};
std::atomic<uint32_t> g_udpSendStart{0};
constexpr uint32_t kUdpSendLogEvery = 1000000;

// Stops and deletes one of the library's managers, if there is one, then logs done when given.
template <class T>
void StopAndDelete(T*& manager, const char* done) {
    if (!manager) return;
    manager->Stop();
    delete manager;
    manager = nullptr;
    if (done) WNET_LOG("%s", done);
}

// Stops and deletes every manager, the listeners before the sockets they hand over; with
// logEach a line for each one stopped.
void DestroySingletons(bool logEach) {
    StopAndDelete(g_listenManager, logEach ? "WNET_Release::Stoped listen manager.\n" : nullptr);
    StopAndDelete(g_tcpManager, logEach ? "WNET_Release::Stoped tcp manager.\n" : nullptr);
    StopAndDelete(g_udpManager, logEach ? "WNET_Release::Stoped udp manager.\n" : nullptr);
    StopAndDelete(g_ping, logEach ? "WNET_Release::Stoped ping manager.\n" : nullptr);
}

// Listener ids (1 to 255) go to the listen manager, everything else to the TCP manager.
bool IsListen(uint32_t id) { return WNET_IsListenID(id); }

uint32_t FailStart(const char* what) {
    WNET_LOG("%s", what);
    WNET_LOG("WNET_Init failed.\n");
    DestroySingletons(false);
    CGlobalConfig::Release();
    return WNET_ERR_FAILED;
}

}  // namespace

namespace WNET_NETWORK {
CEventTcpManager* WNET_GetTcpManager() { return g_tcpManager; }
CListenManager* WNET_GetListenManager() { return g_listenManager; }
CEventUdpManager* WNET_GetUdpManager() { return g_udpManager; }
CPing* WNET_GetPing() { return g_ping; }
}  // namespace WNET_NETWORK

uint32_t WNET_Init(bool tcp, bool udp, uint32_t maxTcp, uint32_t maxUdp, const char*) {
    g_udpSendStart = WBASELIB::GetTickCount();
    uint32_t r = CGlobalConfig::Init(maxTcp <= 1000, nullptr);
    if (r != 0) return r;
    if (tcp && !g_tcpManager) {
        g_tcpManager = new CEventTcpManager();
        if ((r = g_tcpManager->Start(CGlobalConfig::m_pMemoryAllocator, maxTcp)) != 0) {
            FailStart("Start tcp manager failed.\n");
            return r;
        }
        g_listenManager = new CListenManager();
        if ((r = g_listenManager->Start(g_tcpManager)) != 0) {
            FailStart("Start listen manager failed.\n");
            return r;
        }
    }
    if (udp && !g_udpManager) {
        g_udpManager = new CEventUdpManager();
        r = g_udpManager->Start(CGlobalConfig::m_pMemoryAllocator, CGlobalConfig::m_pTimerManager, maxUdp);
        if (r != 0) {
            FailStart("Start udp manager failed.\n");
            return r;
        }
    }
    if (!g_ping) {
        g_ping = new CPing();
        if (!g_ping->Start()) WNET_LOG("Start ping manager failed.\n");
    }
    WNET_LOG("Init network library success,tcp = %d,udp = %d,max tcp count = %d,max udp count = %d.\n", tcp ? 1 : 0,
             udp ? 1 : 0, int(maxTcp), int(maxUdp));
    return WNET_OK;
}

uint32_t WNET_Release() {
    DestroySingletons(true);
    WNET_LOG("WNET_Release::Released success.\n");
    CGlobalConfig::Release();
    return WNET_OK;
}

uint32_t WNET_SetLogLevel(ZbMeeting::LogLevel level) {
    CGlobalConfig::SetLogLevel(level);
    return 0;
}

uint32_t WNET_SetLogInfo(ZbMeeting::ILogMgr* mgr, int64_t loggerID) {
    CGlobalConfig::SetLogInfo(mgr, loggerID);
    return 0;
}

uint32_t WNET_SetProxy(WNET_PROXY* proxy) {
    CGlobalConfig::SetProxy(proxy);
    return 0;
}

uint32_t WNET_TestProxy(WNET_PROXY* proxy, char* host, uint16_t port) { return CGlobalConfig::TestProxy(proxy, host, port); }

uint32_t WNET_GetProxy(WNET_PROXY* out) { return CGlobalConfig::GetProxy(out); }

// ---------------------------------------------------------------------------------------
// TCP
// ---------------------------------------------------------------------------------------

uint32_t WNET_TCP_AddListen(uint32_t ip, uint16_t port, WBASE_NOTIFY* notify) {
    return g_listenManager ? g_listenManager->AddListen(ip, port, notify) : 0;
}

uint32_t WNET_TCP_RemoveListen(uint32_t listenID) {
    return g_listenManager ? g_listenManager->RemoveListen(listenID) : WNET_ERR_NOT_INITIALIZED;
}

uint32_t WNET_TCP_Connect(uint32_t ip, uint16_t port, uint32_t timeoutMs, WBASE_NOTIFY* notify, uint64_t userData) {
    return g_tcpManager ? g_tcpManager->Connect(ip, port, timeoutMs, notify, userData) : 0;
}

uint32_t WNET_TCP_SetNotify(uint32_t id, WBASE_NOTIFY* notify) {
    if (IsListen(id)) return g_listenManager ? g_listenManager->SetNotify(id, notify) : WNET_ERR_NOT_INITIALIZED;
    return g_tcpManager ? g_tcpManager->SetNotify(id, notify) : WNET_ERR_NOT_INITIALIZED;
}

uint32_t WNET_TCP_PauseRead(uint32_t id, bool pause) {
    return g_tcpManager ? g_tcpManager->PauseRead(id, pause) : WNET_ERR_NOT_INITIALIZED;
}

uint32_t WNET_TCP_SetUserData(uint32_t id, uint64_t userData) {
    return g_tcpManager ? g_tcpManager->SetUserData(id, userData) : WNET_ERR_NOT_INITIALIZED;
}

uint32_t WNET_TCP_Send(uint32_t id, char* data, int32_t length) {
    return g_tcpManager ? g_tcpManager->Send(id, data, length, false) : WNET_ERR_NOT_INITIALIZED;
}

uint32_t WNET_TCP_SendOOB(uint32_t id, char* data, int32_t length) {
    return g_tcpManager ? g_tcpManager->Send(id, data, length, true) : WNET_ERR_NOT_INITIALIZED;
}

WNET_EVENT* WNET_TCP_PopupMsg(uint32_t id, uint32_t reserved) {
    if (IsListen(id)) return g_listenManager ? g_listenManager->PopupMsg(id, reserved) : nullptr;
    return g_tcpManager ? g_tcpManager->PopupMsg(id, reserved) : nullptr;
}

uint32_t WNET_TCP_FreeMsg(uint32_t, WNET_EVENT* event) {
    // Listener and socket events share the settings' event pool.
    if (g_tcpManager)
        g_tcpManager->FreeMsg(event);
    else
        CGlobalConfig::FreeEvent(event);
    return 0;
}

WNET_EVENT* WNET_TCP_AllocMsg() { return CGlobalConfig::AllocEvent(); }

uint32_t WNET_TCP_SetParam(uint32_t id, int32_t param, void* value, int32_t* length) {
    if (IsListen(id)) return g_listenManager ? g_listenManager->SetParam(id, param, value, length) : WNET_ERR_NOT_INITIALIZED;
    return g_tcpManager ? g_tcpManager->SetParam(id, param, value, length) : WNET_ERR_NOT_INITIALIZED;
}

uint32_t WNET_TCP_GetParam(uint32_t id, int32_t param, void* value, int32_t* length) {
    if (IsListen(id)) return g_listenManager ? g_listenManager->GetParam(id, param, value, length) : WNET_ERR_NOT_INITIALIZED;
    return g_tcpManager ? g_tcpManager->GetParam(id, param, value, length) : WNET_ERR_NOT_INITIALIZED;
}

uint32_t WNET_TCP_Close(uint32_t id) { return g_tcpManager ? g_tcpManager->Close(id) : WNET_ERR_NOT_INITIALIZED; }

// ---------------------------------------------------------------------------------------
// UDP
// ---------------------------------------------------------------------------------------

uint32_t WNET_UDP_Create(uint32_t ip, uint16_t port, bool sendThread, WBASE_NOTIFY* notify, uint64_t userData) {
    return g_udpManager ? g_udpManager->Create(ip, port, sendThread, notify, userData) : 0;
}

uint32_t WNET_UDP_SetNotify(uint32_t id, WBASE_NOTIFY* notify) {
    return g_udpManager ? g_udpManager->SetNotify(id, notify) : WNET_ERR_NOT_INITIALIZED;
}

uint32_t WNET_UDP_SetUserData(uint32_t id, uint64_t userData) {
    return g_udpManager ? g_udpManager->SetUserData(id, userData) : WNET_ERR_NOT_INITIALIZED;
}

uint32_t WNET_UDP_JoinGroup(uint32_t id, uint32_t group) {
    return g_udpManager ? g_udpManager->JoinGroup(id, group) : WNET_ERR_NOT_INITIALIZED;
}

uint32_t WNET_UDP_LeaveGroup(uint32_t id, uint32_t group) {
    return g_udpManager ? g_udpManager->LeaveGroup(id, group) : WNET_ERR_NOT_INITIALIZED;
}

uint32_t WNET_UDP_Send(uint32_t id, char* data, int32_t length, uint32_t ip, uint16_t port) {
    if (!g_udpManager) return WNET_ERR_NOT_INITIALIZED;
    uint32_t r = g_udpManager->Send(id, data, length, ip, port);
    if (r != 0) {
        g_udpSendFailed.fetch_add(1, std::memory_order_relaxed);
        return r;
    }
    // The sender that completes a round logs it and starts the next one.
    uint32_t ok = g_udpSendOk.fetch_add(1, std::memory_order_relaxed) + 1;
    if (ok == kUdpSendLogEvery) {
        const uint32_t now = WBASELIB::GetTickCount();
        const uint32_t elapsed = now - g_udpSendStart.exchange(now, std::memory_order_relaxed);
        const uint32_t failed = g_udpSendFailed.exchange(0, std::memory_order_relaxed);
        g_udpSendOk.fetch_sub(ok, std::memory_order_relaxed);
        WNET_LOG("Send succceed %d packets, failed %d packets, use %d ms, avg %d pps.\n", int(ok), int(failed),
                 int(elapsed), int(elapsed ? uint64_t(ok) * 1000 / elapsed : 0));
    }
    return r;
}

WNET_EVENT* WNET_UDP_PopupMsg(uint32_t id, uint32_t reserved) {
    return g_udpManager ? g_udpManager->PopupMsg(id, reserved) : nullptr;
}

uint32_t WNET_UDP_FreeMsg(uint32_t, WNET_EVENT* event) {
    CGlobalConfig::FreeEvent(event);
    return 0;
}

WNET_EVENT* WNET_UDP_AllocMsg() { return CGlobalConfig::AllocEvent(); }

uint32_t WNET_UDP_SetParam(uint32_t id, int32_t param, void* value, int32_t* length) {
    return g_udpManager ? g_udpManager->SetParam(id, param, value, length) : WNET_ERR_NOT_INITIALIZED;
}

uint32_t WNET_UDP_GetParam(uint32_t id, int32_t param, void* value, int32_t* length) {
    return g_udpManager ? g_udpManager->GetParam(id, param, value, length) : WNET_ERR_NOT_INITIALIZED;
}

uint32_t WNET_UDP_Close(uint32_t id) { return g_udpManager ? g_udpManager->Close(id) : WNET_ERR_NOT_INITIALIZED; }

uint32_t WNET_UDP_SetPacedCtr(bool paced, uint32_t bitrate) {
    return g_udpManager ? g_udpManager->SetPacedCtr(paced, bitrate) : WNET_ERR_NOT_INITIALIZED;
}

// ---------------------------------------------------------------------------------------
// Ping
// ---------------------------------------------------------------------------------------

uint32_t WNET_Ping(uint32_t ip, WBASE_NOTIFY* notify) { return g_ping ? g_ping->Ping(ip, notify) : WNET_ERR_NOT_INITIALIZED; }

uint32_t WNET_GetPingResult(uint32_t ip, uint32_t* minimum, uint32_t* maximum, uint32_t* average) {
    return g_ping ? g_ping->GetPingResult(ip, minimum, maximum, average) : WNET_ERR_NOT_INITIALIZED;
}

uint32_t WNET_RemovePing(uint32_t ip, WBASE_NOTIFY* notify) {
    if (!notify) return WNET_ERR_INVALID_PARAM;
    return g_ping ? g_ping->RemovePing(ip, notify) : WNET_ERR_NOT_INITIALIZED;
}

// ---------------------------------------------------------------------------------------
// Addresses and counters
// ---------------------------------------------------------------------------------------

uint32_t WNET_GetUdpLocalIpAndPort(uint32_t* localIP, uint16_t* localPort, uint32_t* remoteIP, uint16_t* remotePort) {
    const uint32_t remote = remoteIP ? *remoteIP : 0;
    if (remote == 0) {
        if (localIP) *localIP = 0;
        if (localPort) *localPort = 0;
        return 0;
    }
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        WNET_LOG("Socket create fail.\n");
        return 0;
    }
    if (remote != 0xFFFFFFFFu) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = remote;
        to.sin_port = htons(remotePort ? *remotePort : 0);
        // A datagram socket connects at once (only a route lookup); no route leaves the outs
        // as they were.
        if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            ::close(fd);
            return 1;
        }
    }
    sockaddr_in local{};
    socklen_t len = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0) {
        WNET_LOG("Get socket name fail.\n");
    } else {
        if (localIP) *localIP = local.sin_addr.s_addr;
        if (localPort) *localPort = ntohs(local.sin_port);
    }
    ::close(fd);
    return 1;
}

uint32_t WNET_GetNetworkStat(NetworkStat* tcp, NetworkStat* udp) {
    if (!tcp || !udp || !g_tcpManager || !g_udpManager) return 1;
    uint32_t r1 = g_tcpManager->GetNetworkStat(&tcp->nSendPackets, &tcp->nRecvPackets, &tcp->nSendBytes, &tcp->nRecvBytes);
    uint32_t r2 = g_udpManager->GetNetworkStat(&udp->nSendPackets, &udp->nRecvPackets, &udp->nSendBytes, &udp->nRecvBytes);
    return (r1 != 0 || r2 != 0) ? 1 : 0;
}
