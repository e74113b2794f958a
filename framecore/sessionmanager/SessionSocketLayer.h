// Forwards the calls sessions and their connectors make to the socket layer's network object.
#pragma once

#include "framecore/sessionmanager/SessionConfig.h"

struct IWNetwork;

namespace zmsession {

class CSessionSocketAdapter final : public ISessionSocketLayer {
public:
    explicit CSessionSocketAdapter(IWNetwork* network = nullptr) : m_network(network) {}
    void Bind(IWNetwork* network) { m_network = network; }

    uint32_t TCP_Send(uint32_t id, const char* data, int32_t length) override;
    uint32_t TCP_SendOOB(uint32_t id, const char* data, int32_t length) override;
    uint32_t UDP_Send(uint32_t id, const char* data, int32_t length, uint32_t ipv4, uint16_t port) override;
    uint32_t TCP_Connect(uint32_t ip, uint16_t port, uint32_t timeoutMs, const WBASE_NOTIFY* notify,
                         uint64_t userData) override;
    uint32_t TCP_SetNotify(uint32_t id, const WBASE_NOTIFY* notify) override;
    uint32_t TCP_PauseRead(uint32_t id, bool pause) override;
    uint32_t TCP_SetUserData(uint32_t id, uint64_t userData) override;
    WNET_EVENT* TCP_PopupMsg(uint32_t id) override;
    uint32_t TCP_FreeMsg(uint32_t id, WNET_EVENT* event) override;
    uint32_t TCP_SetParam(uint32_t id, int32_t param, void* value, int32_t* length) override;
    uint32_t TCP_GetParam(uint32_t id, int32_t param, void* value, int32_t* length) override;
    uint32_t TCP_Close(uint32_t id) override;
    uint32_t UDP_Create(uint32_t ip, uint16_t port, const WBASE_NOTIFY* notify, uint64_t userData) override;
    uint32_t UDP_SetNotify(uint32_t id, const WBASE_NOTIFY* notify) override;
    WNET_EVENT* UDP_PopupMsg(uint32_t id) override;
    uint32_t UDP_FreeMsg(uint32_t id, WNET_EVENT* event) override;
    uint32_t UDP_SetParam(uint32_t id, int32_t param, void* value, int32_t* length) override;
    uint32_t UDP_GetParam(uint32_t id, int32_t param, void* value, int32_t* length) override;
    uint32_t UDP_Close(uint32_t id) override;

private:
    IWNetwork* m_network;
};

}  // namespace zmsession
