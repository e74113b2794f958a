#include "framecore/sessionmanager/SessionSocketLayer.h"

#include "framecore/wnetwork/IWNetwork.h"

namespace zmsession {

namespace {
char* Bytes(const char* p) { return const_cast<char*>(p); }
WBASE_NOTIFY* Notify(const WBASE_NOTIFY* n) { return const_cast<WBASE_NOTIFY*>(n); }
}  // namespace

uint32_t CSessionSocketAdapter::TCP_Send(uint32_t id, const char* data, int32_t length) {
    return m_network ? m_network->TCP_Send(id, Bytes(data), length) : WNET_ERR_NOT_INITIALIZED;
}
uint32_t CSessionSocketAdapter::TCP_SendOOB(uint32_t id, const char* data, int32_t length) {
    return m_network ? m_network->TCP_SendOOB(id, Bytes(data), length) : WNET_ERR_NOT_INITIALIZED;
}
uint32_t CSessionSocketAdapter::UDP_Send(uint32_t id, const char* data, int32_t length, uint32_t ipv4, uint16_t port) {
    return m_network ? m_network->UDP_Send(id, Bytes(data), length, ipv4, port) : WNET_ERR_NOT_INITIALIZED;
}
uint32_t CSessionSocketAdapter::TCP_Connect(uint32_t ip, uint16_t port, uint32_t timeoutMs, const WBASE_NOTIFY* notify,
                                            uint64_t userData) {
    return m_network ? m_network->TCP_Connect(ip, port, timeoutMs, Notify(notify), userData) : 0;
}
uint32_t CSessionSocketAdapter::TCP_SetNotify(uint32_t id, const WBASE_NOTIFY* notify) {
    return m_network ? m_network->TCP_SetNotify(id, Notify(notify)) : WNET_ERR_NOT_INITIALIZED;
}
uint32_t CSessionSocketAdapter::TCP_PauseRead(uint32_t id, bool pause) {
    return m_network ? m_network->TCP_PauseRead(id, pause) : WNET_ERR_NOT_INITIALIZED;
}
uint32_t CSessionSocketAdapter::TCP_SetUserData(uint32_t id, uint64_t userData) {
    return m_network ? m_network->TCP_SetUserData(id, userData) : WNET_ERR_NOT_INITIALIZED;
}
WNET_EVENT* CSessionSocketAdapter::TCP_PopupMsg(uint32_t id) {
    return m_network ? m_network->TCP_PopupMsg(id, 0) : nullptr;
}
uint32_t CSessionSocketAdapter::TCP_FreeMsg(uint32_t id, WNET_EVENT* event) {
    return m_network ? m_network->TCP_FreeMsg(id, event) : WNET_ERR_NOT_INITIALIZED;
}
uint32_t CSessionSocketAdapter::TCP_SetParam(uint32_t id, int32_t param, void* value, int32_t* length) {
    return m_network ? m_network->TCP_SetParam(id, param, value, length) : WNET_ERR_NOT_INITIALIZED;
}
uint32_t CSessionSocketAdapter::TCP_GetParam(uint32_t id, int32_t param, void* value, int32_t* length) {
    return m_network ? m_network->TCP_GetParam(id, param, value, length) : WNET_ERR_NOT_INITIALIZED;
}
uint32_t CSessionSocketAdapter::TCP_Close(uint32_t id) {
    return m_network ? m_network->TCP_Close(id) : WNET_ERR_NOT_INITIALIZED;
}
uint32_t CSessionSocketAdapter::UDP_Create(uint32_t ip, uint16_t port, const WBASE_NOTIFY* notify, uint64_t userData) {
    return m_network ? m_network->UDP_Create(ip, port, false, Notify(notify), userData) : 0;
}
uint32_t CSessionSocketAdapter::UDP_SetNotify(uint32_t id, const WBASE_NOTIFY* notify) {
    return m_network ? m_network->UDP_SetNotify(id, Notify(notify)) : WNET_ERR_NOT_INITIALIZED;
}
WNET_EVENT* CSessionSocketAdapter::UDP_PopupMsg(uint32_t id) {
    return m_network ? m_network->UDP_PopupMsg(id, 0) : nullptr;
}
uint32_t CSessionSocketAdapter::UDP_FreeMsg(uint32_t id, WNET_EVENT* event) {
    return m_network ? m_network->UDP_FreeMsg(id, event) : WNET_ERR_NOT_INITIALIZED;
}
uint32_t CSessionSocketAdapter::UDP_SetParam(uint32_t id, int32_t param, void* value, int32_t* length) {
    return m_network ? m_network->UDP_SetParam(id, param, value, length) : WNET_ERR_NOT_INITIALIZED;
}
uint32_t CSessionSocketAdapter::UDP_GetParam(uint32_t id, int32_t param, void* value, int32_t* length) {
    return m_network ? m_network->UDP_GetParam(id, param, value, length) : WNET_ERR_NOT_INITIALIZED;
}
uint32_t CSessionSocketAdapter::UDP_Close(uint32_t id) {
    return m_network ? m_network->UDP_Close(id) : WNET_ERR_NOT_INITIALIZED;
}

}  // namespace zmsession
