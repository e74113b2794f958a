// The socket layer's flat interface: process-wide singletons (TCP manager with the listen
// manager, UDP manager, ping service, settings) created by WNET_Init and destroyed by
// WNET_Release, and one function per operation. Until WNET_Init (or for a side it was started
// without) every operation that needs a manager answers WNET_ERR_NOT_INITIALIZED (17), null
// or 0 for operations that return an object or an id.
//
// WNET_Init and WNET_Release run while nothing else uses the layer; every other function may
// be called from any thread. Notification callbacks run on the layer's threads and must only
// post work elsewhere.
#pragma once

#include <cstdint>

#include "framecore/base/WBaseMsg.h"
#include "framecore/framework/log/ZbLog.h"
#include "framecore/wnetwork/WNetworkDef.h"

uint32_t WNET_Init(bool tcp, bool udp, uint32_t maxTcp, uint32_t maxUdp, const char* logPath);
uint32_t WNET_Release();
uint32_t WNET_SetLogLevel(ZbMeeting::LogLevel level);
uint32_t WNET_SetLogInfo(ZbMeeting::ILogMgr* mgr, int64_t loggerID);

// Settings.
uint32_t WNET_SetProxy(WNET_PROXY* proxy);
uint32_t WNET_TestProxy(WNET_PROXY* proxy, char* host, uint16_t port);
uint32_t WNET_GetProxy(WNET_PROXY* out);

// TCP sockets and listeners (listener ids 1 to 255, socket ids 256 and up).
uint32_t WNET_TCP_AddListen(uint32_t ip, uint16_t port, WBASE_NOTIFY* notify);
uint32_t WNET_TCP_RemoveListen(uint32_t listenID);
uint32_t WNET_TCP_Connect(uint32_t ip, uint16_t port, uint32_t timeoutMs, WBASE_NOTIFY* notify, uint64_t userData);
uint32_t WNET_TCP_SetNotify(uint32_t id, WBASE_NOTIFY* notify);
uint32_t WNET_TCP_PauseRead(uint32_t id, bool pause);
uint32_t WNET_TCP_SetUserData(uint32_t id, uint64_t userData);
uint32_t WNET_TCP_Send(uint32_t id, char* data, int32_t length);
uint32_t WNET_TCP_SendOOB(uint32_t id, char* data, int32_t length);
WNET_EVENT* WNET_TCP_PopupMsg(uint32_t id, uint32_t reserved);
uint32_t WNET_TCP_FreeMsg(uint32_t id, WNET_EVENT* event);
WNET_EVENT* WNET_TCP_AllocMsg();
uint32_t WNET_TCP_SetParam(uint32_t id, int32_t param, void* value, int32_t* length);
uint32_t WNET_TCP_GetParam(uint32_t id, int32_t param, void* value, int32_t* length);
uint32_t WNET_TCP_Close(uint32_t id);

// UDP sockets (ids 1 and up, a number space of their own).
uint32_t WNET_UDP_Create(uint32_t ip, uint16_t port, bool sendThread, WBASE_NOTIFY* notify, uint64_t userData);
uint32_t WNET_UDP_SetNotify(uint32_t id, WBASE_NOTIFY* notify);
uint32_t WNET_UDP_SetUserData(uint32_t id, uint64_t userData);
uint32_t WNET_UDP_JoinGroup(uint32_t id, uint32_t group);
uint32_t WNET_UDP_LeaveGroup(uint32_t id, uint32_t group);
uint32_t WNET_UDP_Send(uint32_t id, char* data, int32_t length, uint32_t ip, uint16_t port);
WNET_EVENT* WNET_UDP_PopupMsg(uint32_t id, uint32_t reserved);
uint32_t WNET_UDP_FreeMsg(uint32_t id, WNET_EVENT* event);
WNET_EVENT* WNET_UDP_AllocMsg();
uint32_t WNET_UDP_SetParam(uint32_t id, int32_t param, void* value, int32_t* length);
uint32_t WNET_UDP_GetParam(uint32_t id, int32_t param, void* value, int32_t* length);
uint32_t WNET_UDP_Close(uint32_t id);
uint32_t WNET_UDP_SetPacedCtr(bool paced, uint32_t bitrate);

// Ping.
uint32_t WNET_Ping(uint32_t ip, WBASE_NOTIFY* notify);
uint32_t WNET_GetPingResult(uint32_t ip, uint32_t* minimum, uint32_t* maximum, uint32_t* average);
uint32_t WNET_RemovePing(uint32_t ip, WBASE_NOTIFY* notify);

// The local address the system would use towards remote (1 = done, 0 = not; see the source).
uint32_t WNET_GetUdpLocalIpAndPort(uint32_t* localIP, uint16_t* localPort, uint32_t* remoteIP, uint16_t* remotePort);
// 0 when both are filled; 1 otherwise (a null out, or a side that is not running).
uint32_t WNET_GetNetworkStat(NetworkStat* tcp, NetworkStat* udp);

namespace WNET_NETWORK {
class CEventTcpManager;
class CListenManager;
class CEventUdpManager;
class CPing;
// The running singletons, null when absent; for the layer's own tests and diagnostics.
CEventTcpManager* WNET_GetTcpManager();
CListenManager* WNET_GetListenManager();
CEventUdpManager* WNET_GetUdpManager();
CPing* WNET_GetPing();
}  // namespace WNET_NETWORK
