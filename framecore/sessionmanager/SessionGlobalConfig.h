// The session layer's shared configuration: one inside the session manager, and every
// session keeps a pointer to it. It holds the framework services the layer uses, the packet
// writer, the server selector and the pools of session events and thread messages.
#pragma once

#include <cstdint>

#include "framecore/base/WBaseMsg.h"
#include "framecore/base/WElementAllocator.h"
#include "framecore/base/WTypes.h"
#include "framecore/sessionmanager/ISessionManager2.h"
#include "framecore/sessionmanager/MsgWriter.h"
#include "framecore/sessionmanager/SessionNetworkClient.h"

struct IComponentFactory;
struct IWNetwork;
struct ITimerAllocator;
struct IZbTimerManager;
struct IMemoryAllocator;
struct IConfigCenter;
class CServerSelector;

namespace zmsession {

// Forwards the session layer's send calls to the socket layer's network object.
class CSessionNetworkAdapter final : public ISessionNetwork {
public:
    void Bind(IWNetwork* network) { m_network = network; }
    uint32_t TCP_Send(uint32_t socketId, const char* data, int32_t length) override;
    uint32_t TCP_SendOOB(uint32_t socketId, const char* data, int32_t length) override;
    uint32_t UDP_Send(uint32_t socketId, const char* data, int32_t length, uint32_t ipv4, uint16_t port) override;

private:
    IWNetwork* m_network = nullptr;
};

}  // namespace zmsession

class CGlobalConfig {
public:
    CGlobalConfig();
    ~CGlobalConfig();
    CGlobalConfig(const CGlobalConfig&) = delete;
    CGlobalConfig& operator=(const CGlobalConfig&) = delete;

    // Queries the factory for the socket layer, memory allocator, timer allocator,
    // configuration centre and timer manager (in that order; the first failure is returned),
    // then sets up the writer and the server selector. E_POINTER for a null factory.
    HRESULT Init(IComponentFactory* factory, bool server);
    // The same from parts already at hand (tests, or a manager without a framework): network
    // and memory allocator are required, the others may be null (no server selector then
    // without a configuration centre is fine; no timers without a timer manager). Takes a
    // reference on each interface given.
    HRESULT InitParts(IWNetwork* network, IMemoryAllocator* allocator, IZbTimerManager* timerManager,
                      ITimerAllocator* timerAllocator, IConfigCenter* configCenter, bool server);
    // Releases the selector and the writer, empties both pools and releases the interfaces.
    void Release();

    IWNetwork* GetNetwork() const { return m_pNetwork; }
    zmsession::ISessionNetwork* GetSessionNetwork() { return &m_sessionNetwork; }
    ITimerAllocator* GetTimerAllocator() const { return m_pTimerAllocator; }
    IZbTimerManager* GetTimerManager() const { return m_pTimerManager; }
    IMemoryAllocator* GetMemoryAllocator() const { return m_pMemoryAllocator; }
    IConfigCenter* GetConfigCenter() const { return m_pConfigCenter; }
    CMsgWriter* GetMsgWriter() { return &m_msgWriter; }
    // Null while the selector is not set up.
    CServerSelector* GetServerSelector() const { return m_pServerSelector; }
    WBASELIB::WElementAllocator<WBASE_MSG>* GetMsgPool() { return &m_msgPool; }
    bool IsServer() const { return m_bServer; }

    // A zeroed event record from the pool; null when none can be had.
    SESSION_EVENT2* AllocEvent();
    // Gives the record back: releases its buffer, gives its socket event back to the socket
    // layer (TCP_FreeMsg or UDP_FreeMsg by the record's tcp flag). Null does nothing.
    void FreeEvent(SESSION_EVENT2* event);

private:
    IWNetwork* m_pNetwork = nullptr;
    ITimerAllocator* m_pTimerAllocator = nullptr;
    IZbTimerManager* m_pTimerManager = nullptr;
    IMemoryAllocator* m_pMemoryAllocator = nullptr;
    IConfigCenter* m_pConfigCenter = nullptr;
    zmsession::CSessionNetworkAdapter m_sessionNetwork;
    CMsgWriter m_msgWriter;
    CServerSelector* m_pServerSelector = nullptr;  // owned
    WBASELIB::WElementAllocator<SESSION_EVENT2> m_eventPool{100};
    WBASELIB::WElementAllocator<WBASE_MSG> m_msgPool{100};
    bool m_bServer = false;
};

// Delivers (event, value) through the notify record: a mode-5 callback whose result has bit 0
// set, or a mode-6 System V message. Logs and returns false when neither succeeds.
// Sessions pass their session id as the value.
bool SessionNotify(const WBASE_NOTIFY& notify, uint16_t value, int32_t event);
