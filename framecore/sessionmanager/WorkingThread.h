// The session layer's working threads. Socket events of the session layer are not handled on
// the socket layer's threads: every socket the layer opens notifies one of these threads, which
// pops the socket's queued events and hands each to an INetworkMsgCallback (the session manager
// or a raw application). One thread serves every TCP socket; UDP sockets are spread over up to
// four threads, a further one being started as the number of sessions grows.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>

#include "framecore/base/WElementAllocator.h"
#include "framecore/base/WThread.h"
#include "framecore/wnetwork/IWNetwork.h"

// Receives the socket events drained by a working thread. Implementations write *free for
// every event: true when the working thread shall give the event back to the socket layer,
// false when the callback keeps it and frees it later itself. Called from the TCP thread and
// from every UDP thread at once.
class INetworkMsgCallback {
public:
    virtual uint32_t OnUdpNetworkMsg(uint32_t sockId, WNET_EVENT* event, bool* free) = 0;
    virtual uint32_t OnTcpNetworkMsg(uint32_t sockId, WNET_EVENT* event, bool* free) = 0;

protected:
    virtual ~INetworkMsgCallback() = default;
};

// Thread messages of a working thread; the second parameter is the socket id.
constexpr uint32_t WORKING_MSG_TCP_EVENT = 201;
constexpr uint32_t WORKING_MSG_UDP_EVENT = 202;

class CWorkingThread : public WBASELIB::WThread {
public:
    CWorkingThread() = default;
    ~CWorkingThread() override;

    // False when any argument is null. The message records come from the thread's own pool;
    // the pool argument is checked but its records are not needed.
    bool Start(IWNetwork* network, INetworkMsgCallback* callback, WBASELIB::WElementAllocator<WBASE_MSG>* pool);
    // Ends the thread (also a paused one); nothing when it never started.
    void Stop();
    // While paused the thread holds after the message it just handled.
    void Pause(bool pause) { m_paused.store(pause); }
    bool IsPaused() const { return m_paused.load(); }

    void GetTcpNotify(WBASE_NOTIFY& out) { GetThreadMsgNotify(out, WORKING_MSG_TCP_EVENT); }
    void GetUdpNotify(WBASE_NOTIFY& out) { GetThreadMsgNotify(out, WORKING_MSG_UDP_EVENT); }

    // Drains every event the socket holds now, in a TCP send batch (WTcpSock.h): what the
    // callbacks send on TCP sockets meanwhile is written once the drain is over (or by the
    // socket's work thread at its next pass, within 10 ms, should a callback wait longer).
    // The application notifications made meanwhile that post to an application's thread are
    // posted together, a run per thread with one queue lock (zmsession::NotifyBatch), once
    // the drain is over or kEventsPerHandOff events were handled.
    void ProcessTcpMsg(uint32_t sockId);
    static constexpr uint32_t kEventsPerHandOff = 8;
    void ProcessUdpMsg(uint32_t sockId);

    uint32_t ThreadProcEx() override;

    // Counts messages with an id this thread does not know (ignored otherwise).
    uint64_t UnknownMsgCount() const { return m_unknownMsgs.load(); }

private:
    void HandleMsg(const WBASE_MSG& msg);

    std::atomic<bool> m_paused{false};
    INetworkMsgCallback* m_callback = nullptr;
    IWNetwork* m_network = nullptr;
    std::atomic<uint64_t> m_unknownMsgs{0};
};

class CWorkingThreadManager {
public:
    static constexpr uint32_t kMaxUdpThreads = 4;
    // Another UDP thread starts when sessions / started threads exceeds this.
    static constexpr uint32_t kSessionsPerUdpThread = 20;
    // Slots whose set holds this many sessions are not chosen by size.
    static constexpr uint32_t kFullSlotSessions = 1000;

    CWorkingThreadManager() = default;
    ~CWorkingThreadManager();
    CWorkingThreadManager(const CWorkingThreadManager&) = delete;
    CWorkingThreadManager& operator=(const CWorkingThreadManager&) = delete;

    // Starts the TCP thread and UDP slot 0; false when an argument is null or a thread does not
    // start.
    bool Start(IWNetwork* network, INetworkMsgCallback* callback, WBASELIB::WElementAllocator<WBASE_MSG>* pool);
    void Stop();

    void GetTcpNotify(WBASE_NOTIFY& out);
    // Chooses a UDP slot (starting another thread when the sessions per thread exceed 20),
    // fills out with its notify and writes the slot index.
    void GetUdpNotify(WBASE_NOTIFY& out, uint16_t* slot);
    void GetNotify(WBASE_NOTIFY& tcpOut, WBASE_NOTIFY& udpOut, uint16_t* slot);

    // add: the session joins the set of slot (slots above 3 are ignored); otherwise it leaves
    // whichever set holds it.
    void UpdateRefSessionCount(uint16_t slot, uint16_t sessionId, bool add);

    // Number of live sessions, written by the session manager.
    void SetSessionCount(uint32_t count);
    uint32_t GetSessionCount() const;
    uint32_t GetStartedUdpThreads() const;
    size_t GetSlotSessionCount(uint16_t slot) const;

    CWorkingThread& TcpThread() { return m_tcpThread; }
    CWorkingThread& UdpThread(uint16_t slot) { return m_udp[slot % kMaxUdpThreads].thread; }

private:
    struct UdpSlot {
        CWorkingThread thread;
        std::set<uint16_t> sessions;
    };

    CWorkingThread m_tcpThread;
    UdpSlot m_udp[kMaxUdpThreads];
    uint32_t m_sessionCount = 0;
    uint32_t m_startedUdp = 1;
    IWNetwork* m_network = nullptr;
    INetworkMsgCallback* m_callback = nullptr;
    WBASELIB::WElementAllocator<WBASE_MSG>* m_pool = nullptr;
    // Keeps the slot choice, thread start-up and the sets consistent between callers.
    mutable std::mutex m_lock;
};
