// The session layer's manager. It owns the local session ids and the session objects with one
// event queue each, the layer's shared configuration, the working threads that receive the
// sessions' socket events and the routing of those events (to sessions, to the acceptance of
// incoming sessions, to raw applications), the listens, the registered applications and raw
// applications, and three threads of its own: the manager thread (session timers, periodic
// checks, freeing closed sessions), the KCP update thread and the network-type thread.
// It is a component ("SessionManager") answering ISessionManager and ISessionManager2; the
// framework embeds it as one of its services, so its references land on the framework object.
//
// Locks of the session layer, outermost first (a thread that holds one takes only those
// below it):
//   1. the session table (read-write): read while a session is called (routing, timers, KCP
//      updates, every per-session operation), write only to add or remove sessions;
//   2. a session's lock, then its ack-buffer lock and its KCP lock (WSession.h);
//   3. a queue's pause lock (pausing or resuming a TCP socket's reading with its mark);
//   4. innermost: a queue's own lock, a session's user-word lock, the id map, the pools, the
//      UDP accept items, the closed-session list, the network-type listeners. None is held
//      while another is taken, but for two fixed pairs: the UDP accept items take the id map
//      (an item and its id come and go together) and the queue pool opens a queue it hands out.
//   5. below all of them, the notification gate (zmsession::NotifyTarget, SessionEvent.h):
//      taken for writing by a session's PreClose and SetSessionNotify (under the table and
//      the session's lock), for reading to post notifications with no other layer lock held.
// The queue table is taken with nothing held and holds only 3 and 4 inside it (GetEvent,
// CloseSession after the table, the manager thread's resume of idle reads).
// CloseSession(id) returns once no notification of the session can reach a WThread named as
// its notify any more (held ones are dropped), so the application may delete that thread
// right after; SetSessionNotify promises the same of the thread it replaces.
// No lock is held while the application is called: a notify callback runs once its thread
// has left the layer's locks, so it may call any operation of the manager except Stop.
// Nothing waits for a thread while holding a lock of the layer: sessions are closed (and
// their connector and reconnector threads joined) outside the table.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "framecore/base/WLock.h"
#include "framecore/base/WRWLock.h"
#include "framecore/base/WThread.h"
#include "framecore/framework/FrameUnknown.h"
#include "framecore/framework/ITimerManager.h"
#include "framecore/sessionmanager/AppManager.h"
#include "framecore/sessionmanager/ISessionManager2.h"
#include "framecore/sessionmanager/ListenManager.h"
#include "framecore/sessionmanager/ManagedSession.h"
#include "framecore/sessionmanager/NetTypeUpdate.h"
#include "framecore/sessionmanager/RawApplication.h"
#include "framecore/sessionmanager/SessionEvent.h"
#include "framecore/sessionmanager/SessionGlobalConfig.h"
#include "framecore/sessionmanager/SessionLog.h"
#include "framecore/sessionmanager/WorkingThread.h"

// Thread messages of the manager's threads.
constexpr uint32_t SESSIONMGR_MSG_KCPUPDATE = 200;   // KCP update thread: second parameter = session id
constexpr uint32_t SESSIONMGR_MSG_NETCARD = 204;     // manager thread: second parameter = network type
constexpr uint32_t SESSIONMGR_MSG_TIMER = 210;       // manager thread: first = timer id, second = session id

class CWSessionManager : public ISessionManager,
                         public ISessionManager2,
                         public FRAMEWORKSDK::CFrameUnknown,
                         public WBASELIB::WThread,
                         public IWTimer,
                         public INetworkMsgCallback {
public:
    // How long a UDP session request is remembered without the peer's first packet, how long
    // a closed session object waits before it is reused, and how often the listens are checked.
    static constexpr uint32_t kUdpAcceptTimeoutMs = 15000;
    static constexpr uint32_t kClosedSessionDelayMs = 15000;
    static constexpr uint32_t kListenCheckMs = 10000;
    static constexpr uint32_t kManagerTickMs = 1000;
    // Pending UDP session requests a manager keeps from one address and in all; more are
    // refused (an ack with result 15) until some become sessions or time out.
    static constexpr size_t kMaxUdpAcceptsPerAddress = 128;
    static constexpr size_t kMaxUdpAccepts = 4096;

    // The factory makes the session objects (owned by the caller, must outlive the manager);
    // without one the manager makes client sessions (CWSession). outer and componentFactory
    // are the component's owner and maker (null for a manager of its own).
    explicit CWSessionManager(ISessionFactory* factory = nullptr, IUnknown* outer = nullptr,
                              IComponentFactory* componentFactory = nullptr);
    ~CWSessionManager() override;
    CWSessionManager(const CWSessionManager&) = delete;
    CWSessionManager& operator=(const CWSessionManager&) = delete;

    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override;
    // The manager uses no interval timers of its own.
    HRESULT OnTimer(uint32_t timerId) override;

    // Starts from the framework's services (logger "ZMNet" bound through the factory).
    HRESULT Start(IComponentFactory* factory, bool server) override;
    // Starts from parts at hand (no framework): the socket layer and memory allocator are
    // required, the timer manager is what sessions take their timers from.
    HRESULT StartWithParts(IWNetwork* network, IMemoryAllocator* allocator, IZbTimerManager* timerManager,
                           bool server);
    HRESULT Stop() override;

    uint32_t AddUdpListen(uint32_t ip, uint16_t port) override { return AddUdpListen2(ip, port, true); }
    uint32_t AddTcpListen(uint32_t ip, uint16_t port) override { return AddTcpListen2(ip, port, true); }
    uint32_t AddUdpListen2(uint32_t ip, uint16_t port, bool reopen) override;
    HRESULT RemoveUdpListen(uint32_t listenId) override;
    uint32_t AddTcpListen2(uint32_t ip, uint16_t port, bool reopen) override;
    HRESULT RemoveTcpListen(uint32_t listenId) override;
    HRESULT GetAddrLink(char* out, uint32_t* length, bool tcp, bool udp) override;
    HRESULT RegisterApplication(uint16_t appId, WBASE_NOTIFY* notify, uint8_t securityType) override;
    HRESULT UnRegisterApplication(uint16_t appId) override;
    uint32_t RegisterRawApplication(SESSIONRAWAPP* app, WBASE_NOTIFY* notify) override;
    HRESULT UnRegisterRawApplication(uint32_t rawAppId) override;
    WNET_EVENT* GetRawEvent(uint32_t rawAppId) override;
    HRESULT FreeRawEvent(uint32_t rawAppId, WNET_EVENT* event) override;
    uint16_t CreateSession(const char* addrlink, SESSIONTYPE type, uint16_t dstAppId, WBASE_NOTIFY* notify) override;
    HRESULT Send(uint16_t sessionId, unsigned char* data, uint32_t length) override;
    HRESULT GetSessionInfo(uint16_t sessionId, SESSIONINFO* info) override;
    HRESULT SetSessionNotify(uint16_t sessionId, WBASE_NOTIFY* notify) override;
    HRESULT SetUserData(uint16_t sessionId, uint64_t user1, uint64_t user2) override;
    SESSION_EVENT2* GetEvent(uint16_t sessionId) override;
    HRESULT FreeEvent(uint16_t sessionId, SESSION_EVENT2* event) override;
    HRESULT SetSessionTimeout(uint16_t sessionId, uint32_t ms) override;
    HRESULT SetSessionParam(uint16_t sessionId, int32_t param, const char* value, int32_t length) override;
    HRESULT GetSessionParam(uint16_t sessionId, int32_t param, char* out, int32_t* length) override;
    HRESULT CloseSession(uint16_t sessionId) override;
    HRESULT SetPreferAddr(uint32_t ip) override;
    uint16_t CreateSession2(const char* addrlink, SESSIONTYPE type, uint16_t dstAppId, WBASE_NOTIFY* notify,
                            uint32_t udpListenId) override;
    uint16_t CreateSession3(const char* addrlink, SESSIONTYPE type, uint16_t dstAppId, WBASE_NOTIFY* notify,
                            uint32_t udpListenId, bool shareTcp) override;
    uint32_t ParseAndSortAddrLink(const char* addrlink, uint32_t mask, uint32_t unused, void* unused2,
                                  SESSIONSRVADDRITEM** out) override;
    HRESULT FreeSrvAddrItem(SESSIONSRVADDRITEM* items) override;
    uint32_t InitPacedCtr(bool enable, uint32_t bitrate) override;
    uint16_t GetNetcardType() override;
    // Replaces the network-type thread's lookups (the address link's first server, the local
    // address towards it, its card type) where the given ones are set, and its check period
    // when not 0. Call before the first session is made (tests).
    void SetNetTypeLookups(NetTypeUpdate::Lookups lookups, uint32_t checkPeriodMs = 0);
    bool IsNetTypeThreadRunning() const { return m_netTypeThread.IsRunning(); }
    bool AddNetcardTypeNotify(void* owner, WBASE_NOTIFY notify) override;
    bool RemoveNetcardTypeNotify(void* owner, WBASE_NOTIFY notify) override;
    HRESULT DisableDetectNetcardType() override;

    // INetworkMsgCallback, on the working threads.
    uint32_t OnUdpNetworkMsg(uint32_t sock, WNET_EVENT* event, bool* free) override;
    uint32_t OnTcpNetworkMsg(uint32_t sock, WNET_EVENT* event, bool* free) override;

    // Diagnostics for tests and the benchmark.
    bool IsStarted() const { return m_started; }
    size_t SessionCount();
    size_t PendingUdpAccepts();
    size_t ClosedSessionCount();
    // Whether the id is allocated (in use by a session, a pending accept or a closing object).
    bool IsIdInUse(uint16_t id);
    CGlobalConfig* GetConfig() { return &m_config; }

    // Session id allocation: 1 to 65535, the search starting where the last one ended; 0 when
    // every id is in use.
    uint16_t AllocSessionID();
    void FreeSessionID(uint16_t id);

protected:
    uint32_t ThreadProcEx() override;

private:
    struct UdpAcceptItem {
        uint32_t sock = 0;
        uint32_t remoteIP = 0;
        uint16_t remotePort = 0;
        uint32_t localIP = 0;
        uint16_t localPort = 0;
        uint32_t time = 0;
        uint16_t localSessionId = 0;
        uint16_t peerSessionId = 0;
        uint16_t appId = 0;
        uint8_t version = 0;
        uint8_t sessionType = 0;
        uint8_t securityType = 0;
        WBASE_NOTIFY notify{};
    };

    class KcpFlushThread : public WBASELIB::WThread {
    public:
        explicit KcpFlushThread(CWSessionManager* owner) : m_owner(owner) {}
        uint32_t ThreadProcEx() override;

    private:
        CWSessionManager* m_owner;
    };

    HRESULT StartCommon(IComponentFactory* factory);
    void RandomizeNextIndex();

    IManagedSession* AllocSession();
    // A pooled or new session object carrying id; none, and id freed, when there is none.
    IManagedSession* TakeSession(uint16_t id);
    // Close, free the id, back to the pool.
    void FreeSession(IManagedSession* session);
    CSessionEventQueue* AllocQueue(IManagedSession* owner);
    void FreeSessionQueue(CSessionEventQueue* queue);
    // Gives the session its notifies and Init; false when Init refuses.
    bool InitSession(IManagedSession* session, CSessionEventQueue* queue, uint16_t* slot);
    // Adds a session (made or accepted) and its queue to the tables.
    void AddSession(IManagedSession* session, CSessionEventQueue* queue, uint16_t slot);
    void MoveToClosedList(IManagedSession* session);

    // Acceptance of incoming sessions.
    bool ProcessSessionReq(uint32_t sock, WNET_EVENT* event);
    void AcceptUdpSession(uint32_t sock, WNET_EVENT* event, bool* free);
    void CheckUdpAccept();
    // Removes an accept item and its count for its address; the caller holds the accept lock.
    std::map<uint16_t, UdpAcceptItem>::iterator ForgetAcceptItem(std::map<uint16_t, UdpAcceptItem>::iterator it);
    void RefuseReconnect(uint32_t sock, const WNET_EVENT* event, bool tcp);

    void OnSessionTimer(uint16_t sessionId, uint32_t timerId);
    void OnSessionUpdateNetcard(uint16_t type);
    void StartNetTypeDetection(const char* addrlink);
    void CheckSessionKcpUpdate();
    void KcpUpdateSession(uint16_t sessionId);
    void FreeClosedSessions(bool all);
    void ResumeIdleReads();
    // Resumes reading of the session's TCP socket when its queue is paused and has drained
    // below the resume mark (a fifth of its capacity). The caller holds the queue lock.
    void ResumeDrainedRead(uint16_t sessionId, CSessionEventQueue* queue);
    void CloseSocket(uint32_t sock, bool tcp);
    bool OfferRawUdp(uint32_t sock, WNET_EVENT* event, bool* free);
    // The table's guards; each also holds back application notifications (NotifyHold).
    class ReadGuard {
    public:
        explicit ReadGuard(WBASELIB::WRWLock& l) : m_l(l) { m_l.RDLock(); }
        ~ReadGuard() { m_l.RDUnLock(); }

    private:
        zmsession::NotifyHold m_hold;  // declared first: released after the lock
        WBASELIB::WRWLock& m_l;
    };
    class WriteGuard {
    public:
        explicit WriteGuard(WBASELIB::WRWLock& l) : m_l(l) { m_l.WRLock(); }
        ~WriteGuard() { m_l.WRUnLock(); }

    private:
        zmsession::NotifyHold m_hold;
        WBASELIB::WRWLock& m_l;
    };

    // Calls handle(session) for the session with id under the read lock; false when there is
    // none.
    template <typename Handle>
    bool WithSession(uint16_t id, Handle&& handle) {
        ReadGuard guard(m_sessionLock);
        auto it = m_sessions.find(id);
        if (it == m_sessions.end()) return false;
        handle(it->second);
        return true;
    }

    std::unique_ptr<ISessionFactory> m_ownFactory;  // when the caller gave none
    ISessionFactory* m_factory;
    CGlobalConfig m_config;
    bool m_started = false;
    IComponentFactory* m_componentFactory = nullptr;
    ZbMeeting::ILogMgr* m_logMgr = nullptr;
    int64_t m_loggerId = 0;

    WBASELIB::WLock m_acceptLock;
    std::map<uint16_t, UdpAcceptItem> m_acceptItems;
    std::map<uint32_t, size_t> m_acceptsPerAddress;  // remote IPv4 -> pending items

    CWorkingThreadManager m_workers;
    CAppManager m_apps;
    CRawAppManager m_rawApps;
    CListenManager m_listens;

    WBASELIB::WRWLock m_sessionLock;
    std::unordered_map<uint16_t, IManagedSession*> m_sessions;

    WBASELIB::WLock m_closedLock;
    std::list<std::pair<IManagedSession*, uint32_t>> m_closed;  // object, close tick

    WBASELIB::WLock m_poolLock;
    std::vector<IManagedSession*> m_freeSessions;
    std::vector<std::unique_ptr<IManagedSession>> m_allSessions;

    WBASELIB::WLock m_idLock;
    std::vector<uint8_t> m_idMap;  // 65535 bytes, 1 = in use
    uint32_t m_nextIndex = 0;

    WBASELIB::WLock m_queuePoolLock;
    std::vector<CSessionEventQueue*> m_freeQueues;
    std::vector<std::unique_ptr<CSessionEventQueue>> m_allQueues;
    WBASELIB::WLock m_queueLock;
    std::unordered_map<uint16_t, CSessionEventQueue*> m_queues;

    KcpFlushThread m_kcpThread;
    WBASE_NOTIFY m_kcpNotify{};
    uint32_t m_lastAcceptCheck = 0;
    uint32_t m_lastListenCheck = 0;

    NetTypeUpdate m_netTypeThread;
    NetTypeUpdate::Lookups m_netTypeLookups;
    std::atomic<uint16_t> m_netType{0};
    uint16_t m_detectEnabled = 1;
    void* m_lastListenerOwner = nullptr;
    WBASELIB::WLock m_listenerLock;
    std::map<void*, WBASE_NOTIFY> m_listeners;
};
