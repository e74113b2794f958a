// Raw applications: components that take traffic on the session layer's sockets that is not
// framed as session packets. Each registers a byte pattern that the first bytes of a datagram
// or of a new TCP connection must start with; the first registration whose pattern matches
// receives the socket event through its own event list, and for TCP takes over the
// connection (the socket moves to the application's own working thread and its user data
// becomes the raw application id, 65536 and up, so later events come straight back to it).
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <set>

#include "framecore/base/WBaseMsg.h"
#include "framecore/base/WElementAllocator.h"
#include "framecore/base/WLock.h"
#include "framecore/sessionmanager/ISessionManager2.h"
#include "framecore/sessionmanager/WorkingThread.h"

struct IWNetwork;

class RawApplication : public INetworkMsgCallback {
public:
    // Listed events at which UDP datagrams are dropped and TCP reading is paused.
    static constexpr int32_t kMaxEvents = 5000;
    // Listed events at or below which paused TCP reading resumes.
    static constexpr int32_t kResumeEvents = 2499;

    RawApplication(const SESSIONRAWAPP& app, const WBASE_NOTIFY& notify, uint32_t id, IWNetwork* network);
    ~RawApplication() override;
    RawApplication(const RawApplication&) = delete;
    RawApplication& operator=(const RawApplication&) = delete;

    // Starts the own working thread when the application takes TCP connections.
    bool Start(WBASELIB::WElementAllocator<WBASE_MSG>* pool);
    // Stops the thread, closes the connections it took over (their notify names this
    // application's thread, which is going away) and gives back every listed event.
    void Destroy();
    // A TCP connection now belongs to this application.
    void AdoptSocket(uint32_t sock);

    bool Matches(const WNET_EVENT* event) const;
    bool TakesTcp() const { return m_tcp != 0; }
    bool TakesUdp() const { return m_udp != 0; }
    uint32_t Id() const { return m_id; }
    CWorkingThread& Thread() { return m_thread; }

    uint32_t OnUdpNetworkMsg(uint32_t sockId, WNET_EVENT* event, bool* free) override;
    uint32_t OnTcpNetworkMsg(uint32_t sockId, WNET_EVENT* event, bool* free) override;
    WNET_EVENT* GetRawEvent();
    int32_t EventCount();
    bool IsPaused();

private:
    bool Notify(const WNET_EVENT* event);

    uint8_t m_pattern[32] = {};
    uint32_t m_patternLen = 0;
    uint8_t m_exact = 0;
    uint8_t m_tcp = 0;
    uint8_t m_udp = 0;
    WBASE_NOTIFY m_notify{};
    uint32_t m_id = 0;
    WBASELIB::WLock m_lock;
    std::list<WNET_EVENT*> m_events;
    std::set<uint32_t> m_sockets;
    int32_t m_count = 0;
    bool m_paused = false;
    CWorkingThread m_thread;
    IWNetwork* m_network = nullptr;
};

class CRawAppManager {
public:
    static constexpr uint32_t kFirstRawAppId = 65536;

    CRawAppManager() = default;
    ~CRawAppManager();
    CRawAppManager(const CRawAppManager&) = delete;
    CRawAppManager& operator=(const CRawAppManager&) = delete;

    // False when either is null.
    bool Init(IWNetwork* network, WBASELIB::WElementAllocator<WBASE_MSG>* pool);
    void Release();

    // Raw application id (65536, 65537, ... never reused); 0 when an argument is null, the
    // pattern is longer than 32 bytes, or the manager is not initialised.
    uint32_t RegisterRawApplication(const SESSIONRAWAPP* app, const WBASE_NOTIFY* notify);
    uint32_t UnRegisterRawApplication(uint32_t id);
    WNET_EVENT* GetRawEvent(uint32_t id);
    void FreeRawEvent(uint32_t id, WNET_EVENT* event);

    // True when a raw application took the event (then *free is false).
    bool OnUdpNetworkMsg(uint32_t sockId, WNET_EVENT* event, bool* free);
    bool OnTcpNetworkMsg(uint32_t sockId, WNET_EVENT* event, bool* free);

    // The application's working thread, for tests; null for an unknown id.
    RawApplication* Find(uint32_t id);

private:
    int32_t m_udpCount = 0;
    int32_t m_tcpCount = 0;
    IWNetwork* m_network = nullptr;
    WBASELIB::WElementAllocator<WBASE_MSG>* m_pool = nullptr;
    std::map<uint32_t, RawApplication*> m_apps;
    uint32_t m_nextId = kFirstRawAppId;
    WBASELIB::WLock m_lock;
};
