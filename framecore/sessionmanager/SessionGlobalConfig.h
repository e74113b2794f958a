// The session layer's shared configuration: one inside the session manager, and every
// session keeps a pointer to it. It holds the framework services the layer uses, the packet
// writer, the server selector and the pools of session events and thread messages.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>

#include "framecore/base/WBaseMsg.h"
#include "framecore/base/WLock.h"
#include "framecore/base/WElementAllocator.h"
#include "framecore/base/WTypes.h"
#include "framecore/sessionmanager/ISessionManager2.h"
#include "framecore/sessionmanager/MsgWriter.h"
#include "framecore/sessionmanager/SessionNetworkClient.h"
#include "framecore/sessionmanager/SessionSecurity.h"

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

// One session's queue of events for the application (capacity 1000 in the manager's pool).
// Besides the events it carries the marks the manager and the session share: closed (the
// application closed the session; nothing more is delivered), reading paused (the session
// paused reading its TCP socket because the queue filled up; the manager resumes it when the
// application has taken enough events) and the owning session.
//
// Capacity() is the nominal size the reading-pause thresholds are taken from (pause at 60 %,
// resume below 20 %). The queue may hold more (Limit()): a TCP socket whose reading is paused
// still hands over the bytes the socket layer had already read. Beyond the limit, a push is
// refused unless the event may not be lost (data read from a TCP stream, a change of state):
// those are queued however many there are. Their number is bounded by what the socket layer
// holds for a paused socket.
//
// Queues are pooled and reused. Each opening gives the queue a new generation; a session
// pushes with the generation of the queue it was given, so that nothing of a closed session
// can reach the queue of the session that took it over. A closed queue refuses every push.
class CSessionEventQueue {
public:
    static constexpr uint32_t kCapacity = 1000;
    static constexpr uint32_t kOverflowFactor = 8;
    // Pushes with this generation are not checked against the queue's own.
    static constexpr uint32_t kAnyGeneration = 0;
    // limit 0: the capacity is also the limit. A new queue is open.
    explicit CSessionEventQueue(uint32_t capacity = kCapacity, uint32_t limit = 0)
        : m_capacity(capacity), m_limit(limit > capacity ? limit : capacity) {}
    CSessionEventQueue(const CSessionEventQueue&) = delete;
    CSessionEventQueue& operator=(const CSessionEventQueue&) = delete;

    uint32_t Capacity() const { return m_capacity; }
    uint32_t Limit() const { return m_limit; }
    // Number of events queued now (may lag a concurrent push or pop by one).
    uint32_t Count() const { return m_count.load(); }

    // Pausing or resuming a socket's reading and marking the queue happen together under this
    // lock: the session (pausing) and the application or manager thread (resuming) could
    // otherwise leave a socket paused with the mark cleared, and nothing would resume it.
    WBASELIB::WLock& PauseLock() { return m_pauseLock; }
    bool IsReadPaused() const { return m_readPaused.load(); }
    void SetReadPaused(bool paused) { m_readPaused.store(paused); }
    bool IsClosed() const { return m_closed.load(); }
    void* GetOwner() const { return m_owner.load(); }
    void SetOwner(void* owner) { m_owner.store(owner); }
    uint32_t Generation() const { return m_generation.load(); }

    // Opens the queue for a new owner under a new generation.
    void Open() {
        WBASELIB::WAutoLock guard(&m_lock);
        Renew();
        m_closed.store(false);
    }
    // Closes the queue (every later push is refused) and hands back what it still holds.
    std::deque<SESSION_EVENT2*> Close() {
        WBASELIB::WAutoLock guard(&m_lock);
        Renew();
        m_closed.store(true);
        std::deque<SESSION_EVENT2*> left;
        left.swap(m_events);
        m_count.store(0);
        return left;
    }

    // Pushes and counts; false when closed, when generation is not the queue's, or at the
    // limit unless beyondLimit is set. countOut receives the number queued.
    bool Push(SESSION_EVENT2* event, uint32_t* countOut = nullptr, bool beyondLimit = false,
              uint32_t generation = kAnyGeneration) {
        WBASELIB::WAutoLock guard(&m_lock);
        if (m_closed.load() || (generation != kAnyGeneration && generation != m_generation.load())) return false;
        if (m_events.size() >= m_limit && !beyondLimit) return false;
        m_events.push_back(event);
        m_count.store(static_cast<uint32_t>(m_events.size()));
        if (countOut) *countOut = static_cast<uint32_t>(m_events.size());
        return true;
    }
    // The oldest event, or null; remainingOut receives the number still queued.
    SESSION_EVENT2* Pop(uint32_t* remainingOut = nullptr) {
        WBASELIB::WAutoLock guard(&m_lock);
        SESSION_EVENT2* e = nullptr;
        if (!m_events.empty()) {
            e = m_events.front();
            m_events.pop_front();
        }
        m_count.store(static_cast<uint32_t>(m_events.size()));
        if (remainingOut) *remainingOut = static_cast<uint32_t>(m_events.size());
        return e;
    }

private:
    void Renew() {
        uint32_t g = m_generation.load() + 1;
        m_generation.store(g == kAnyGeneration ? g + 1 : g);
    }

    uint32_t m_capacity;
    uint32_t m_limit;
    std::atomic<uint32_t> m_count{0};
    std::atomic<bool> m_readPaused{false};
    std::atomic<bool> m_closed{false};
    std::atomic<void*> m_owner{nullptr};
    std::atomic<uint32_t> m_generation{1};
    WBASELIB::WLock m_lock;
    WBASELIB::WLock m_pauseLock;
    std::deque<SESSION_EVENT2*> m_events;
};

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

    // The keys of the XOR and AES payload protection (defaults: what every peer of this
    // system speaks). Sessions made or accepted afterwards, with their connectors and
    // reconnectors, use them; both ends of a session must have the same.
    void SetSecurityKeys(const SessionSecurityKeys& keys);
    SessionSecurityKeys GetSecurityKeys();

    // A zeroed event record from the pool; null when none can be had.
    SESSION_EVENT2* AllocEvent();
    // Gives the record back: releases its buffer, gives its socket event back to the socket
    // layer (TCP_FreeMsg or UDP_FreeMsg by the record's tcp flag). Null does nothing.
    void FreeEvent(SESSION_EVENT2* event);

private:
    HRESULT SetUp(bool server);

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
    uint32_t m_selectorBindAddr = 0;
    WBASELIB::WLock m_keysLock;
    SessionSecurityKeys m_keys;
};
