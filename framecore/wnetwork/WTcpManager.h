// The TCP manager: owns every TCP socket of the layer, gives them ids (256 + their slot in
// the socket table), spreads them over work threads of 63 sockets each, closes sockets that
// stay silent past their idle time-out, counts traffic and wraps connections the listen
// manager accepted.
//
// Lock order: the table lock, then a work thread's list lock, then a socket's own locks.
// Notification callbacks run on work threads, the idle-check thread or the caller of Send
// while some of these locks are held: they must only post work elsewhere.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "framecore/base/WElementAllocator.h"
#include "framecore/base/WRWLock.h"
#include "framecore/base/WLock.h"
#include "framecore/base/WTimerManager.h"
#include "framecore/wnetwork/WSockWorkThread.h"
#include "framecore/wnetwork/WTcpInterfaces.h"
#include "framecore/wnetwork/WTcpSock.h"
#include "framecore/wnetwork/WTrafficCounters.h"

namespace WBASELIB {
class WMemoryAllocator;
}

namespace WNET_NETWORK {

// Period of the idle check, ms.
constexpr uint32_t kTcpIdleCheckPeriod = 30000;
// Socket objects are made this many at a time.
constexpr uint32_t kTcpSockPoolBatch = 100;

template <class SOCK>
class CTcpManagerImp : public WBASELIB::ITimer, public ITcpManager, public ITcpBatchedWriter {
public:
    CTcpManagerImp();
    ~CTcpManagerImp() override;

    // The pool events are taken from and given back to. Set before Start; without one the
    // manager uses the settings' event pool, or one of its own when the settings have none.
    // Listeners and sockets of one layer share one pool.
    void SetEventAllocator(WNetEventPool* pool) { m_pEventPool = pool; }
    WNetEventPool* GetEventAllocator();
    // Gives an event popped from this manager (or a listener sharing its pool) back.
    void FreeMsg(WNET_EVENT* ev) { FreeNetEvent(GetEventAllocator(), ev); }
    // The timer manager the idle check is added to. Set before Start; without one the
    // manager uses the settings' timer manager, and without that there is no idle check.
    void SetTimerManager(WBASELIB::WTimerManager* timers) { m_pTimers = timers; }

    // The idle check, run every 30 s with the manager's own timer id. Always 0 (keep the
    // timer).
    int OnTimer(uint32_t timerID) override;

    // IListenCallback
    uint32_t CreateSock(const AcceptItem& item) override;
    void AcceptSock(uint32_t sockID, bool accept) override;
    bool HasReceived(uint32_t sockID) override;

    // ITcpManager
    uint32_t Stop() override;
    uint32_t Start(WBASELIB::WMemoryAllocator* allocator, uint32_t maxSockets) override;
    uint32_t PauseRead(uint32_t sockID, bool pause) override;
    uint32_t SetUserData(uint32_t sockID, uint64_t userData) override;
    uint32_t GetParam(uint32_t sockID, int32_t param, void* value, int32_t* length) override;
    uint32_t SetParam(uint32_t sockID, int32_t param, void* value, int32_t* length) override;
    uint32_t Send(uint32_t sockID, char* data, int32_t length, bool force) override;
    WNET_EVENT* PopupMsg(uint32_t sockID, uint32_t reserved) override;
    uint32_t SetNotify(uint32_t sockID, WBASE_NOTIFY* notify) override;
    uint32_t Close(uint32_t sockID) override;
    uint32_t Connect(uint32_t ip, uint16_t port, uint32_t timeoutMs, WBASE_NOTIFY* notify, uint64_t userData) override;
    uint32_t GetNetworkStat(uint32_t* sends, uint32_t* receives, uint32_t* bytesSent, uint32_t* bytesReceived) override;

    // ITcpBatchedWriter: writes what the calling thread's send batch queued on the socket,
    // under the table's read lock like a send (nothing for an id closed meanwhile).
    void WriteBatched(uint32_t sockID) override;

    // Write calls the socket made on its descriptor so far; 0 for an unknown id.
    uint32_t GetWriteCalls(uint32_t sockID);
    // Events waiting in the socket's queue for the owner to pop; 0 for an unknown id.
    uint32_t GetQueuedEvents(uint32_t sockID);

    bool IsRunning() const { return m_bRunning.load(std::memory_order_acquire); }
    uint32_t GetOpenSockets() const { return m_dwOpen.load(std::memory_order_acquire); }
    uint32_t GetTimerID() const { return m_dwTimerID.load(std::memory_order_acquire); }

protected:
    virtual void InternalCloseSock(SOCK* sock) = 0;
    virtual void InternalConnecting(SOCK* sock) = 0;
    virtual void InternalAccepting(SOCK* sock) = 0;
    virtual uint32_t InternalStart() = 0;
    virtual void InternalStop() = 0;

    uint32_t GetMaxSockets() const { return m_dwMax; }

private:
    // Result of the id checks shared by the per-socket operations: 0 and the slot index, or
    // the error code.
    uint32_t CheckID(uint32_t sockID, uint32_t* index) const;
    // The socket in a slot, null for an empty or out-of-range one. Under the table lock.
    SOCK* SockAt(uint32_t index) const { return index < m_table.size() ? m_table[index] : nullptr; }
    // Checks the id, takes the table lock (write or read) and runs call on the socket while
    // holding it; the id check's error, or WNET_ERR_FAILED for an empty slot.
    template <class CALL>
    uint32_t WithSock(uint32_t sockID, bool write, CALL&& call);
    // A socket object with an id, counted as open; null when none. Takes the write lock.
    SOCK* TakeSock();
    // Gives back an object TakeSock handed out that never reached the table.
    void ReturnSock(SOCK* sock);
    // Puts a socket set up outside the lock into its slot, handing it to the work threads as
    // an accepted or a connecting one; false, with the object back in the pool, when the
    // manager stopped meanwhile. Under the write lock.
    bool PlaceSock(SOCK* sock, bool accepted);

    std::atomic<bool> m_bRunning{false};
    uint32_t m_dwNextID = WNET_TCP_SOCKID_BASE;
    WBASELIB::WMemoryAllocator* m_pAllocator = nullptr;
    WBASELIB::WElementAllocator<SOCK> m_sockPool{kTcpSockPoolBatch};
    WBASELIB::WRWLock m_tableLock;
    std::vector<SOCK*> m_table;
    uint32_t m_dwMax = 0;
    // The idle check's timer; Stop removes it before the table goes (removal waits for a
    // check in progress, so Stop must not hold the table lock then).
    std::atomic<uint32_t> m_dwTimerID{0};
    WBASELIB::WTimerManager* m_pTimers = nullptr;
    WBASELIB::WTimerManager* m_pActiveTimers = nullptr;
    WTrafficCounters m_traffic;
    std::atomic<uint32_t> m_dwOpen{0};
    WNetEventPool m_ownEventPool{10};
    WNetEventPool* m_pEventPool = nullptr;
};

class CEventTcpManager : public CTcpManagerImp<CEventTcpSock> {
public:
    CEventTcpManager() = default;
    ~CEventTcpManager() override;

    // Work threads started so far (they start with the first socket of their id range).
    uint32_t GetStartedWorkThreads();
    // Sockets the work thread serving this id serves; 0 for an id outside the table.
    uint32_t GetWorkThreadSockCount(uint32_t sockID);

protected:
    void InternalCloseSock(CEventTcpSock* sock) override;
    void InternalConnecting(CEventTcpSock* sock) override;
    void InternalAccepting(CEventTcpSock* sock) override;
    uint32_t InternalStart() override;
    void InternalStop() override;

private:
    uint32_t PushWorking(CEventTcpSock* sock, int32_t mask);
    // The work thread serving a socket id and the id's slot in it; null for an id past the
    // threads.
    CSockWorkThread* ThreadFor(uint32_t sockID, uint32_t* slot);

    std::vector<std::unique_ptr<CSockWorkThread>> m_threads;
};

extern template class CTcpManagerImp<CEventTcpSock>;

}  // namespace WNET_NETWORK
