// The socket layer as a component interface. Every operation forwards to the WNET_ function
// of the same name (WNetwork.h) with the same arguments and result.
#pragma once

#include <cstdint>

#include "framecore/base/WBaseMsg.h"
#include "framecore/framework/FrameUnknown.h"
#include "framecore/wnetwork/WNetworkDef.h"

// {ECAE2E31-47F3-4365-9552-158C0C727CFB}
inline constexpr _GUID IID_IWNetwork = {0xECAE2E31, 0x47F3, 0x4365, {0x95, 0x52, 0x15, 0x8C, 0x0C, 0x72, 0x7C, 0xFB}};

struct IWNetwork : public IUnknown {
    virtual uint32_t SetProxy(WNET_PROXY* proxy) = 0;
    virtual uint32_t TestProxy(WNET_PROXY* proxy, char* host, uint16_t port) = 0;
    virtual uint32_t TCP_AddListen(uint32_t ip, uint16_t port, WBASE_NOTIFY* notify) = 0;
    virtual uint32_t TCP_RemoveListen(uint32_t listenID) = 0;
    virtual uint32_t TCP_Connect(uint32_t ip, uint16_t port, uint32_t timeoutMs, WBASE_NOTIFY* notify, uint64_t userData) = 0;
    virtual uint32_t TCP_SetNotify(uint32_t id, WBASE_NOTIFY* notify) = 0;
    virtual uint32_t TCP_PauseRead(uint32_t id, bool pause) = 0;
    virtual uint32_t TCP_SetUserData(uint32_t id, uint64_t userData) = 0;
    virtual uint32_t TCP_Send(uint32_t id, char* data, int32_t length) = 0;
    virtual WNET_EVENT* TCP_PopupMsg(uint32_t id, uint32_t reserved) = 0;
    virtual uint32_t TCP_FreeMsg(uint32_t id, WNET_EVENT* event) = 0;
    virtual uint32_t TCP_SetParam(uint32_t id, int32_t param, void* value, int32_t* length) = 0;
    virtual uint32_t TCP_GetParam(uint32_t id, int32_t param, void* value, int32_t* length) = 0;
    virtual uint32_t TCP_Close(uint32_t id) = 0;
    virtual uint32_t UDP_Create(uint32_t ip, uint16_t port, bool sendThread, WBASE_NOTIFY* notify, uint64_t userData) = 0;
    virtual uint32_t UDP_SetNotify(uint32_t id, WBASE_NOTIFY* notify) = 0;
    virtual uint32_t UDP_SetUserData(uint32_t id, uint64_t userData) = 0;
    virtual uint32_t UDP_JoinGroup(uint32_t id, uint32_t group) = 0;
    virtual uint32_t UDP_LeaveGroup(uint32_t id, uint32_t group) = 0;
    virtual uint32_t UDP_Send(uint32_t id, char* data, int32_t length, uint32_t ip, uint16_t port) = 0;
    virtual WNET_EVENT* UDP_PopupMsg(uint32_t id, uint32_t reserved) = 0;
    virtual uint32_t UDP_FreeMsg(uint32_t id, WNET_EVENT* event) = 0;
    virtual uint32_t UDP_SetParam(uint32_t id, int32_t param, void* value, int32_t* length) = 0;
    virtual uint32_t UDP_GetParam(uint32_t id, int32_t param, void* value, int32_t* length) = 0;
    virtual uint32_t UDP_Close(uint32_t id) = 0;
    virtual uint32_t UDP_SetPacedCtr(bool paced, uint32_t bitrate) = 0;
    virtual uint32_t Ping(uint32_t ip, WBASE_NOTIFY* notify) = 0;
    virtual uint32_t GetPingResult(uint32_t ip, uint32_t* minimum, uint32_t* maximum, uint32_t* average) = 0;
    virtual uint32_t RemovePing(uint32_t ip, WBASE_NOTIFY* notify) = 0;
    virtual WNET_EVENT* TCP_AllocMsg() = 0;
    virtual WNET_EVENT* UDP_AllocMsg() = 0;
    virtual uint32_t GetProxy(WNET_PROXY* out) = 0;
    virtual uint32_t TCP_SendOOB(uint32_t id, char* data, int32_t length) = 0;
    virtual uint32_t GetUdpLocalIpAndPort(uint32_t* localIP, uint16_t* localPort, uint32_t* remoteIP, uint16_t* remotePort) = 0;
    virtual uint32_t GetNetworkStat(NetworkStat* tcp, NetworkStat* udp) = 0;
};
