// The session base of every connection of the media module to a server (media senders and
// receivers, the signalling connection): CBaseSession opens and closes one session of the
// session manager, drains its events and hands each to a virtual handler, and ticks its owner
// (SendMsgData) while idle. A sender runs on a thread of its own; the signalling connection and
// the receivers share the executor threads of CSessionExecutorCenter (1 to 6: two from
// CheckInit, one more whenever the sessions per running thread exceed 20).
//
// Threads and locks
// - Every handler and SendMsgData of a session runs on its executor (its own thread, or one
//   executor thread shared with other sessions); handlers of the sessions of one executor never
//   run at the same time. Handlers are called with no lock of this file held, except
//   OnCustomSessionMsg (below).
// - CSessionExecutorThread::m_sessionLock (recursive) guards the thread's session table, its
//   count and which session is inside a call (m_delivering, written only under it). m_ackMutex
//   guards the running flag and the wake-up of a closer; it may be taken while the session
//   lock is held, never the other way round, and nothing is called under it.
// - CSessionExecutorThread::m_registryLock (recursive) guards the thread's registry of live
//   sessions. The thread holds it while delivering OnCustomSessionMsg, so a session is never
//   destroyed during that call; OnCustomSessionMsg may therefore not wait for another thread
//   that constructs or destroys a session.
// - Order: a registry lock may be held when a session lock is taken, never the other way round;
//   likewise a registry lock may be held when the centre's m_startLock is taken (a custom
//   message's handler may start a session), never the other way round.
// - Removal: when CloseSession (through StopBaseSession) returns, the session's executor thread
//   no longer touches the session. The session leaves the table at once; only when the
//   executor is inside a call into that very session (a handler or SendMsgData) does a closer
//   on another thread wait, without limit, for that call to return. A closer never waits for
//   other sessions' handlers or for queued messages. Destruction (Detach) waits the same way
//   for a call into the object still under way, even when a handler (OnSessionClosed,
//   OnSessionCreatFailed) already gave the session up and Stop found nothing to close. So any
//   thread (a handler of any executor included) may close any session, provided the closed
//   session's own running handler does not wait for the closer: never close a session while
//   holding a lock its handlers take, and two handlers must not close each other's sessions
//   while both are running.
// - The centre's counters are atomic. Its m_lifeLock (CheckInit, Destroy) may be held when its
//   m_startLock is taken, never the other way round; neither is held while a handler runs,
//   and m_lifeLock is held while the threads are stopped, so no handler takes it (CheckInit
//   and Destroy are not for handlers; ReleaseSessionManager, taking m_startLock only, is).
// - Binding: the executor threads read their session manager at each delivery. An owner
//   releases the manager (ReleaseSessionManager) only after its sessions were stopped, so no
//   delivery into that manager is under way when the last owner lets it go; from then on the
//   threads see no manager until the next CheckInit rebuilds them for the new one.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

#include "framecore/base/WBaseMsg.h"
#include "framecore/base/WLock.h"
#include "framecore/base/WThread.h"
#include "framecore/sessionmanager/ISessionManager2.h"

struct IConfigCenter;

namespace wmultiavmp {

class CGlobalInterface;
class CSessionExecutorThread;

enum SessionUsage : int32_t {
    SESSION_USAGE_SIGNALLING = 0,  // executor thread
    SESSION_USAGE_SENDER = 1,      // a thread of its own
    SESSION_USAGE_RECEIVER = 2,    // executor thread
};

// Thread messages of the session threads.
constexpr uint32_t BASESESSION_MSG_EVENT = 200;     // events queued: (event, session id)
constexpr uint32_t BASESESSION_MSG_ADDED = 203;     // a session was filed: (session id, -)
constexpr uint32_t BASESESSION_MSG_CUSTOM = 205;    // (session pointer, value)

// Session time-out given to the session manager for a session that speaks the TLV form.
constexpr uint32_t BASESESSION_CLIENT_VERSION_TIMEOUT_MS = 15000;

class CBaseSession : public WBASELIB::WThread {
public:
    CBaseSession(SessionUsage usage, SESSIONTYPE type);
    // Detach(): closes the session, stops an own thread and leaves the registries.
    ~CBaseSession() override;

    // Stores the holder; takes config (or the holder's configuration centre) with a reference;
    // then OnGlobalInterfaceSeted.
    void SetGlobalInterface(CGlobalInterface* global, IConfigCenter* config = nullptr);
    // Set by a gateway order on an executor thread, read on the session's own thread.
    void SetClientVersion(bool clientVersion) { m_clientVersion.store(clientVersion); }
    bool GetClientVersion() const { return m_clientVersion.load(); }

    // Stops first, then opens a session to the server: on an executor thread (usages 0 and 2)
    // or on the session's own thread (usage 1). False when it could not be created.
    virtual bool Start(uint16_t appId, const char* serverAddr, uint32_t udpPort);
    // Closes the session; stops an own thread (unless called on it). Idempotent.
    virtual void Stop();
    // Hands one event to its handler; on the executor.
    virtual void ProcessSessionEvent(SESSION_EVENT* event);

    virtual void OnSessionClosed(uint16_t sessionId);
    virtual void OnSessionReconnected(uint16_t sessionId);
    virtual void OnSessionReconnecting(uint16_t sessionId);
    virtual void OnSessionCreatFailed(uint16_t sessionId);
    virtual void OnSessionCreated(uint16_t sessionId);
    virtual void OnSessionSend(uint16_t /*sessionId*/) {}
    virtual void OnGlobalInterfaceSeted() {}
    virtual void OnCustomSessionMsg(uint32_t /*value*/) {}
    // True when the data was consumed.
    virtual bool OnSessionData(uint8_t* /*data*/, uint32_t /*length*/, uint16_t /*sessionId*/) { return false; }
    // The idle tick.
    virtual void SendMsgData() {}

    // Closes an open session first. Filters the address by session type (0: TCP; 2: TCP and
    // KCP; 1: TCP, KCP and UDP); a link with nothing left chooses the type from the raw link
    // ("KCP" 2, else "UDP" 1, else it fails).
    bool CreateSession(uint16_t appId, const char* serverAddr, uint32_t udpPort, WBASE_NOTIFY notify);
    // Leaves every executor thread (waiting for the acknowledgement), then closes the session.
    void CloseSession();

    uint16_t GetSessionID() const { return m_sessionId.load(std::memory_order_acquire); }
    SESSIONTYPE GetSessionType() const { return m_sessionType.load(); }
    SessionUsage GetUsage() const { return m_usage; }
    uint16_t GetAppId() const { return m_appId; }
    const std::string& GetServerAddr() const { return m_serverAddr; }
    uint32_t GetUdpPort() const { return m_udpPort; }
    WBASELIB::WThread* GetExecutor() const { return m_executor.load(); }
    void SetExecutor(WBASELIB::WThread* executor) { m_executor.store(executor); }
    ISessionManager2* GetSessionManager() const;
    IConfigCenter* GetConfigCenter() const { return m_pConfigCenter; }
    CGlobalInterface* GetGlobalInterface() const { return m_pGlobal; }
    void SetOwnThreadWait(uint32_t ms) { m_ownThreadWaitMs.store(ms); }
    uint32_t GetOwnThreadWait() const { return m_ownThreadWaitMs.load(); }

protected:
    uint32_t ThreadProcEx() override;
    // For a derived destructor: the same as the base destructor's work, done while the derived
    // part still exists (so that no handler reaches a half-destroyed object). Idempotent.
    void Detach();

private:
    void DrainEvents(uint16_t sessionId);

    CGlobalInterface* m_pGlobal = nullptr;
    std::atomic<SESSIONTYPE> m_sessionType;
    std::atomic<uint16_t> m_sessionId{0};
    std::atomic<bool> m_creating{false};  // CreateSession is under way
    std::string m_serverAddr;
    uint16_t m_appId = 0;
    uint32_t m_udpPort = 0;
    IConfigCenter* m_pConfigCenter = nullptr;
    std::atomic<uint32_t> m_ownThreadWaitMs;
    std::atomic<bool> m_clientVersion{false};
    const SessionUsage m_usage;
    std::atomic<WBASELIB::WThread*> m_executor{nullptr};
    std::atomic<bool> m_detached{false};
};

// One executor thread: runs the sessions filed in its table.
class CSessionExecutorThread : public WBASELIB::WThread {
public:
    explicit CSessionExecutorThread(int number);
    ~CSessionExecutorThread() override;

    int GetNumber() const { return m_number; }
    void SetSessionManager(ISessionManager2* manager) { m_sessionManager.store(manager); }
    ISessionManager2* GetSessionManager() const { return m_sessionManager.load(); }

    // Makes this thread the session's executor and creates its session; on success files it.
    bool StartBaseSession(CBaseSession* session);
    // Returns once this thread no longer runs the session of that id: at once unless a call
    // into it is under way on this thread. See the header comment.
    void StopBaseSession(uint16_t sessionId);
    int32_t GetSessionCount();
    // Whether the session is filed in this thread's table (the pointer is not dereferenced).
    bool Runs(const CBaseSession* session);

    void NewBaseSession(CBaseSession* session);
    // Leaves the registry, then (off this thread) waits until no call into the session is
    // under way here.
    void DeleteBaseSession(CBaseSession* session);
    void CopyRegistryTo(CSessionExecutorThread& other);
    // Marks the thread running (for the removal handshake) before it starts.
    bool StartThread(bool suspended = false, void* reserved = nullptr) override;

protected:
    uint32_t ThreadProcEx() override;

private:
    bool OnOwnThread();
    void RemoveLocked(uint16_t sessionId);  // with m_sessionLock held
    void SetDelivering(uint16_t sessionId, const CBaseSession* session = nullptr);  // with m_sessionLock held
    void DeliverEvents(uint16_t sessionId);
    void TickSessions();
    void DeliverCustom(CBaseSession* session, uint32_t value);

    const int m_number;
    std::atomic<ISessionManager2*> m_sessionManager{nullptr};

    WBASELIB::WLock m_sessionLock;
    std::unordered_map<uint16_t, CBaseSession*> m_sessions;
    int32_t m_sessionCount = 0;
    // The session being handed an event or ticked, 0 none; read by a waiting closer. The
    // object of that session, read by a waiting destructor (DeleteBaseSession).
    std::atomic<uint16_t> m_delivering{0};
    std::atomic<const CBaseSession*> m_deliveringSession{nullptr};

    std::mutex m_ackMutex;
    std::condition_variable m_ackCond;
    bool m_running = false;

    WBASELIB::WLock m_registryLock;
    std::set<CBaseSession*> m_registry;
};

class CSessionExecutorCenter {
public:
    static constexpr int kThreadCount = 6;
    static constexpr int kSessionsPerThread = 20;

    static CSessionExecutorCenter& GetInstance();

    // Ties the executor to a session manager for its owner (a component holding a reference
    // to that manager), who calls ReleaseSessionManager before letting the manager go. False
    // for a null manager or when initialised already (a further owner of the same manager is
    // counted all the same; another manager is refused while the bound one has owners); else
    // starts threads 1 and 2 on it. Once every owner of the bound manager released it, the next
    // CheckInit rebuilds the threads (as Destroy) and ties them to its manager. *owner (when
    // given) tells whether the caller was counted as an owner, i.e. owes a
    // ReleaseSessionManager. Not to be called from a handler.
    bool CheckInit(ISessionManager2* manager, bool* owner = nullptr);
    // An owner that called CheckInit with this manager lets it go (no effect for a manager the
    // executor is not bound to). When it was the last owner, the executor drops the manager:
    // further starts are refused and the threads deliver no more events, until the next
    // CheckInit. The owner first stops its own sessions; the threads are stopped by the next
    // CheckInit or Destroy, so this may be called from any thread, a handler included.
    void ReleaseSessionManager(ISessionManager2* manager);
    // Hands the session to the least loaded running thread (another thread is started first
    // when the sessions per running thread exceed 20). False before CheckInit, or when the
    // session could not be created.
    bool StartBaseSession(CBaseSession* session);
    void NewBaseSession(CBaseSession* session);
    void DeleteBaseSession(CBaseSession* session);
    // Removes the session (by id) from every executor thread; see StopBaseSession.
    void StopBaseSession(uint16_t sessionId);
    // Posts the value to the thread that runs the session (thread 1 when none does); a session
    // that is gone by then is not called.
    void PostCustomMsg2BaseSession(CBaseSession* session, uint32_t value);
    // Refuses further starts, stops and deletes the threads (new, idle ones take their place);
    // not initialised after. Not to be called from a handler.
    void Destroy();

    CSessionExecutorThread* GetThread(int number);  // 1 to 6
    int32_t GetRunningThreadCount() const { return m_runningThreads.load(); }
    int32_t GetSessionCount() const { return m_sessionCount.load(); }
    void SessionClosed() { m_sessionCount.fetch_sub(1); }
    bool IsInitialized() const { return m_initialized.load(); }
    // For tests of the placement rule: the counted sessions.
    void SetSessionCountForTest(int32_t count) { m_sessionCount.store(count); }

private:
    CSessionExecutorCenter();
    ~CSessionExecutorCenter();

    // Stops and replaces the threads; with m_lifeLock held.
    void RebuildLocked();

    // Serialises CheckInit and Destroy; m_startLock may be taken under it. Destroy (and a
    // CheckInit that rebinds) stops the threads under this lock alone, so handlers may start
    // sessions meanwhile (refused). ReleaseSessionManager takes m_startLock only, never this.
    std::mutex m_lifeLock;
    // Serialises placement (thread start, choice) and guards the binding (m_sessionManager,
    // m_owners, which only change under it).
    std::mutex m_startLock;
    int32_t m_owners = 0;  // owners of m_sessionManager that have not released it
    std::atomic<bool> m_initialized{false};
    std::atomic<int32_t> m_runningThreads{2};
    std::atomic<int32_t> m_sessionCount{0};
    std::atomic<ISessionManager2*> m_sessionManager{nullptr};
    std::atomic<CSessionExecutorThread*> m_threads[kThreadCount];
};

// A small reconnect state machine: 0 idle, 1 connecting, 2 connected, 3 failed.
class CReconnectorState {
public:
    explicit CReconnectorState(bool onlyAfterFirstConnect) : m_onlyAfterFirstConnect(onlyAfterFirstConnect) {}

    void Reset() {
        m_state = 0;
        m_connectedOnce = false;
    }
    void OnConnectStart() { m_state = 1; }
    void OnConnectEstablished() {
        m_state = 2;
        m_connectedOnce = true;
    }
    void OnConnectFail() {
        if (m_state == 1 || m_state == 2) m_state = 3;
    }
    bool NeedConnect() const { return m_state == 3 && (!m_onlyAfterFirstConnect || m_connectedOnce); }
    bool IsOnline() const { return m_state == 2; }
    int32_t GetState() const { return m_state; }

private:
    int32_t m_state = 0;
    bool m_connectedOnce = false;
    const bool m_onlyAfterFirstConnect;
};

}  // namespace wmultiavmp
