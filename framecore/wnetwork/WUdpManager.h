// The UDP socket manager: the process-wide owner of the layer's UDP sockets. It hands out
// socket ids (1 to the maximum), keeps the socket table, registers each socket with a work
// thread (63 sockets each) and, while pacing is on, with one of two paced send threads; it
// counts traffic and retries undelivered close notifications every 30 seconds.
//
// Lock order: the table lock, then a work thread's or paced thread's lock, then a socket's own
// locks. Notification callbacks run on work threads, the timer thread or callers' threads while
// some of these locks are held: they must only post work elsewhere.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "framecore/base/WElementAllocator.h"
#include "framecore/base/WLock.h"
#include "framecore/base/WRWLock.h"
#include "framecore/base/WTimerManager.h"
#include "framecore/wnetwork/PacedSender.h"
#include "framecore/wnetwork/WNetworkDef.h"
#include "framecore/wnetwork/WUdpSock.h"
#include "framecore/wnetwork/WSockWorkThread.h"
#include "framecore/wnetwork/WTrafficCounters.h"

namespace WBASELIB {
class WMemoryAllocator;
}

namespace WNET_NETWORK {

constexpr uint32_t kUdpCloseRetryPeriod = 30000;  // ms
constexpr uint32_t kUdpPacedThreads = 2;
constexpr uint32_t kUdpDefaultPacedBitrate = 1073741824;

class IUdpManager {
public:
    virtual ~IUdpManager() = default;
    virtual uint32_t SetUserData(uint32_t id, uint64_t userData) = 0;
    virtual uint32_t GetParam(uint32_t id, int32_t param, void* value, int32_t* length) = 0;
    virtual uint32_t SetParam(uint32_t id, int32_t param, void* value, int32_t* length) = 0;
    virtual WNET_EVENT* PopupMsg(uint32_t id, uint32_t reserved) = 0;
    virtual uint32_t LeaveGroup(uint32_t id, uint32_t group) = 0;
    virtual uint32_t JoinGroup(uint32_t id, uint32_t group) = 0;
    virtual uint32_t SetNotify(uint32_t id, WBASE_NOTIFY* notify) = 0;
    virtual uint32_t Send(uint32_t id, const char* data, int32_t length, uint32_t ip, uint16_t port) = 0;
    virtual uint32_t Close(uint32_t id) = 0;
    virtual uint32_t Create(uint32_t ip, uint16_t port, bool sendThread, WBASE_NOTIFY* notify, uint64_t userData) = 0;
    virtual void Stop() = 0;
    virtual uint32_t Start(WBASELIB::WMemoryAllocator* allocator, WBASELIB::WTimerManager* timers, uint32_t maxSockets) = 0;
    virtual uint32_t SetPacedCtr(bool paced, uint32_t bitrate) = 0;
    virtual uint32_t GetNetworkStat(uint32_t* sent, uint32_t* received, uint32_t* bytesSent, uint32_t* bytesReceived) = 0;
};

template <class SOCK>
class CUdpManagerImp : public WBASELIB::ITimer, public IUdpManager {
public:
    CUdpManagerImp();
    ~CUdpManagerImp() override;

    // Retries close notifications of failed sockets; only for the manager's own timer id.
    int OnTimer(uint32_t timerID) override;

    uint32_t SetUserData(uint32_t id, uint64_t userData) override;
    uint32_t GetParam(uint32_t id, int32_t param, void* value, int32_t* length) override;
    uint32_t SetParam(uint32_t id, int32_t param, void* value, int32_t* length) override;
    uint32_t LeaveGroup(uint32_t id, uint32_t group) override;
    uint32_t JoinGroup(uint32_t id, uint32_t group) override;
    uint32_t SetNotify(uint32_t id, WBASE_NOTIFY* notify) override;
    uint32_t Send(uint32_t id, const char* data, int32_t length, uint32_t ip, uint16_t port) override;
    WNET_EVENT* PopupMsg(uint32_t id, uint32_t reserved) override;
    uint32_t Close(uint32_t id) override;
    uint32_t Create(uint32_t ip, uint16_t port, bool sendThread, WBASE_NOTIFY* notify, uint64_t userData) override;
    void Stop() override;
    uint32_t Start(WBASELIB::WMemoryAllocator* allocator, WBASELIB::WTimerManager* timers, uint32_t maxSockets) override;
    uint32_t SetPacedCtr(bool paced, uint32_t bitrate) override;
    uint32_t GetNetworkStat(uint32_t* sent, uint32_t* received, uint32_t* bytesSent, uint32_t* bytesReceived) override;

    bool IsRunning() const { return m_bRunning.load(std::memory_order_acquire) != 0; }
    uint32_t GetLiveSockets() const { return m_dwLive.load(std::memory_order_acquire); }
    uint32_t GetTimerID() const { return m_dwTimerID.load(std::memory_order_acquire); }
    PacedSender& GetPacedSender() { return m_paced; }
    // The socket behind an id, null when none; for the layer's own diagnostics and tests. The
    // caller must not close the socket while using the pointer.
    SOCK* FindSock(uint32_t id);

protected:
    virtual void InternalCloseSock(SOCK* sock) = 0;
    virtual void InternalCreateSock(SOCK* sock) = 0;
    virtual void InternalStop() = 0;
    virtual void InternalStart() = 0;

    void RemoveOwnTimer();
    uint32_t AllocID();
    void FreeID(uint32_t id);
    // 0 = usable (socket set), else the result code for a bad id.
    uint32_t Lookup(uint32_t id, SOCK** out);
    // Calls fn(socket) for id under the table lock (exclusive or shared) and returns its result,
    // or the Lookup() code when id names no socket.
    template <class F>
    uint32_t WithSock(uint32_t id, bool exclusive, F&& fn);

    std::atomic<uint8_t> m_bRunning{0};
    uint32_t m_dwMax = 0;
    WBASELIB::WLock m_idLock;
    std::unique_ptr<uint8_t[]> m_idMap;
    uint32_t m_dwCursor = 0;
    WBASELIB::WTimerManager* m_pTimers = nullptr;
    WBASELIB::WMemoryAllocator* m_pMemory = nullptr;
    WBASELIB::WElementAllocator<SOCK> m_sockPool;
    CUdpPackAllocator m_packPool;
    std::atomic<uint8_t> m_bPaced{0};
    PacedSender m_paced;
    WBASELIB::WRWLock m_tableLock;
    std::unique_ptr<SOCK*[]> m_table;
    // The close-retry timer; Stop and the destructor remove it before the table goes
    // (removal waits for a pass in progress, so they must not hold the table lock then).
    std::atomic<uint32_t> m_dwTimerID{0};
    WTrafficCounters m_traffic;
    std::atomic<uint32_t> m_dwLive{0};
};

class CEventUdpManager : public CUdpManagerImp<CEventUdpSock> {
public:
    CEventUdpManager() = default;
    ~CEventUdpManager() override;

    // Which paced send thread holds the socket (-1 none); for tests.
    int PacedThreadOf(uint32_t id);
    uint32_t GetStartedWorkThreads();

protected:
    void InternalCloseSock(CEventUdpSock* sock) override;
    void InternalCreateSock(CEventUdpSock* sock) override;
    void InternalStop() override;
    void InternalStart() override;

private:
    std::unique_ptr<CSockWorkThread[]> m_workThreads;
    uint32_t m_dwWorkThreads = 0;
    std::unique_ptr<CEpolSendThread[]> m_sendThreads;
    uint32_t m_dwSendThreads = kUdpPacedThreads;
};

extern template class CUdpManagerImp<CEventUdpSock>;

}  // namespace WNET_NETWORK
