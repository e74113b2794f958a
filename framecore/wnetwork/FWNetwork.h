// CFWNetwork: the socket layer's component ("WNetwork"), embedded in the framework object,
// which starts the layer through InitNetwork and stops it through ReleaseNetwork. Defined in
// this header only, so that the socket-layer library itself needs no framework library; whoever
// uses it links zm_framework.
#pragma once

#include "framecore/framework/FrameUnknown.h"
#include "framecore/wnetwork/IWNetwork.h"
#include "framecore/wnetwork/WNetwork.h"

class CFWNetwork : public FRAMEWORKSDK::CFrameUnknown, public IWNetwork {
public:
    explicit CFWNetwork(IUnknown* outer = nullptr, IComponentFactory* factory = nullptr)
        : FRAMEWORKSDK::CFrameUnknown("WNetwork", outer, factory) {}
    ~CFWNetwork() override = default;
    FRAME_DECLARE_IUNKNOWN

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (iid == IID_IWNetwork) return GetComponentInterface(static_cast<IWNetwork*>(this), ppv);
        return FRAMEWORKSDK::CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
    }

    // True when WNET_Init with the same arguments succeeded.
    bool InitNetwork(bool tcp, bool udp, uint32_t maxTcp, uint32_t maxUdp, const char* logPath) {
        return WNET_Init(tcp, udp, maxTcp, maxUdp, logPath) == WNET_OK;
    }
    uint32_t ReleaseNetwork() {
        uint32_t r = WNET_Release();
        m_nLoggerID = 0;
        return r;
    }
    void SetLoggerID(int64_t id) { m_nLoggerID = id; }
    int64_t GetLoggerID() const { return m_nLoggerID; }

    uint32_t SetProxy(WNET_PROXY* p) override { return WNET_SetProxy(p); }
    uint32_t TestProxy(WNET_PROXY* p, char* host, uint16_t port) override { return WNET_TestProxy(p, host, port); }
    uint32_t TCP_AddListen(uint32_t ip, uint16_t port, WBASE_NOTIFY* n) override { return WNET_TCP_AddListen(ip, port, n); }
    uint32_t TCP_RemoveListen(uint32_t id) override { return WNET_TCP_RemoveListen(id); }
    uint32_t TCP_Connect(uint32_t ip, uint16_t port, uint32_t timeoutMs, WBASE_NOTIFY* n, uint64_t user) override {
        return WNET_TCP_Connect(ip, port, timeoutMs, n, user);
    }
    uint32_t TCP_SetNotify(uint32_t id, WBASE_NOTIFY* n) override { return WNET_TCP_SetNotify(id, n); }
    uint32_t TCP_PauseRead(uint32_t id, bool pause) override { return WNET_TCP_PauseRead(id, pause); }
    uint32_t TCP_SetUserData(uint32_t id, uint64_t user) override { return WNET_TCP_SetUserData(id, user); }
    uint32_t TCP_Send(uint32_t id, char* data, int32_t len) override { return WNET_TCP_Send(id, data, len); }
    WNET_EVENT* TCP_PopupMsg(uint32_t id, uint32_t r) override { return WNET_TCP_PopupMsg(id, r); }
    uint32_t TCP_FreeMsg(uint32_t id, WNET_EVENT* e) override { return WNET_TCP_FreeMsg(id, e); }
    uint32_t TCP_SetParam(uint32_t id, int32_t p, void* v, int32_t* l) override { return WNET_TCP_SetParam(id, p, v, l); }
    uint32_t TCP_GetParam(uint32_t id, int32_t p, void* v, int32_t* l) override { return WNET_TCP_GetParam(id, p, v, l); }
    uint32_t TCP_Close(uint32_t id) override { return WNET_TCP_Close(id); }
    uint32_t UDP_Create(uint32_t ip, uint16_t port, bool st, WBASE_NOTIFY* n, uint64_t user) override {
        return WNET_UDP_Create(ip, port, st, n, user);
    }
    uint32_t UDP_SetNotify(uint32_t id, WBASE_NOTIFY* n) override { return WNET_UDP_SetNotify(id, n); }
    uint32_t UDP_SetUserData(uint32_t id, uint64_t user) override { return WNET_UDP_SetUserData(id, user); }
    uint32_t UDP_JoinGroup(uint32_t id, uint32_t g) override { return WNET_UDP_JoinGroup(id, g); }
    uint32_t UDP_LeaveGroup(uint32_t id, uint32_t g) override { return WNET_UDP_LeaveGroup(id, g); }
    uint32_t UDP_Send(uint32_t id, char* data, int32_t len, uint32_t ip, uint16_t port) override {
        return WNET_UDP_Send(id, data, len, ip, port);
    }
    WNET_EVENT* UDP_PopupMsg(uint32_t id, uint32_t r) override { return WNET_UDP_PopupMsg(id, r); }
    uint32_t UDP_FreeMsg(uint32_t id, WNET_EVENT* e) override { return WNET_UDP_FreeMsg(id, e); }
    uint32_t UDP_SetParam(uint32_t id, int32_t p, void* v, int32_t* l) override { return WNET_UDP_SetParam(id, p, v, l); }
    uint32_t UDP_GetParam(uint32_t id, int32_t p, void* v, int32_t* l) override { return WNET_UDP_GetParam(id, p, v, l); }
    uint32_t UDP_Close(uint32_t id) override { return WNET_UDP_Close(id); }
    uint32_t UDP_SetPacedCtr(bool paced, uint32_t bitrate) override { return WNET_UDP_SetPacedCtr(paced, bitrate); }
    uint32_t Ping(uint32_t ip, WBASE_NOTIFY* n) override { return WNET_Ping(ip, n); }
    uint32_t GetPingResult(uint32_t ip, uint32_t* mn, uint32_t* mx, uint32_t* avg) override {
        return WNET_GetPingResult(ip, mn, mx, avg);
    }
    uint32_t RemovePing(uint32_t ip, WBASE_NOTIFY* n) override { return WNET_RemovePing(ip, n); }
    WNET_EVENT* TCP_AllocMsg() override { return WNET_TCP_AllocMsg(); }
    WNET_EVENT* UDP_AllocMsg() override { return WNET_UDP_AllocMsg(); }
    uint32_t GetProxy(WNET_PROXY* out) override { return WNET_GetProxy(out); }
    uint32_t TCP_SendOOB(uint32_t id, char* data, int32_t len) override { return WNET_TCP_SendOOB(id, data, len); }
    uint32_t GetUdpLocalIpAndPort(uint32_t* lip, uint16_t* lport, uint32_t* rip, uint16_t* rport) override {
        return WNET_GetUdpLocalIpAndPort(lip, lport, rip, rport);
    }
    uint32_t GetNetworkStat(NetworkStat* tcp, NetworkStat* udp) override { return WNET_GetNetworkStat(tcp, udp); }

private:
    int64_t m_nLoggerID = 0;
};
