// UDP event sockets: a non-blocking datagram socket bound to a local address and port, with a
// queue of outgoing datagrams, a queue of events for its owner, an optional SOCKS5 UDP relay
// and an optional thread of its own that does the sending. Received datagrams become
// WNET_EVENT_UDP_RECV_COMPLETE events; the owner is told through its WBASE_NOTIFY and pops them.
//
// Sending: Send queues the datagram (payload in a pooled buffer, never copied again) and then
// one of three senders drains the queue: the paced send thread when the socket is paced, the
// socket's own send thread when it was created with the send-thread flag, otherwise the
// caller's thread. What the kernel does not take at once waits and is sent when the work
// thread sees the descriptor writable.
//
// Locks of a socket: the drain lock (one sender at a time, the descriptor for sending), the
// send lock (the send queue), the receive lock (reading, the receive buffer, the owner's
// notify record and the data notifications). Order: drain lock before send lock, and the
// paced sender's lock (a leaf) under the send lock; Close takes the receive lock before the
// drain lock; nothing takes the receive lock while holding another. Notification callbacks
// run with the receive lock held and must only post work.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "framecore/base/WBaseMsg.h"
#include "framecore/base/WElementAllocator.h"
#include "framecore/base/WLock.h"
#include "framecore/base/WMsgQueue.h"
#include "framecore/base/WThread.h"
#include "framecore/wnetwork/WNetAddress.h"
#include "framecore/wnetwork/WNetworkDef.h"
#include "framecore/wnetwork/WSockWorkThread.h"
#include "framecore/wnetwork/WTcpInterfaces.h"

namespace WBASELIB {
class WBuffer;
class WMemoryAllocator;
}  // namespace WBASELIB

namespace WNET_NETWORK {

class PacedSender;
class CUdpPackAllocator;

// Size limits of UDP sockets.
constexpr uint32_t kUdpMaxPayload = 1440;        // a datagram as sent (relay header included)
constexpr uint32_t kUdpRelayHeader = 10;         // SOCKS5 UDP request header
constexpr uint32_t kUdpRecvBufferSize = 1500;    // a received datagram is read into this
constexpr uint32_t kUdpMaxEvents = 8000;         // events waiting per socket
constexpr uint32_t kUdpDefaultSendLimit = 524288;
// A datagram whose sendto fails with a non-transient error this many times is dropped.
constexpr uint32_t kUdpMaxSendTries = 3;
// Interval of the rate-limited log lines (buffer full, send failures), ms.
constexpr uint32_t kUdpLogInterval = 60000;
// A pop after this long without received data reads the descriptor first, ms.
constexpr uint32_t kUdpLateReadAfter = 5000;
// Message that wakes a socket's own send thread.
constexpr uint32_t kUdpSendThreadMsg = 200;

// One queued datagram. Pooled: Release of the last reference hands the payload buffer back
// and returns the packet to its pool.
class CUdpPacket {
public:
    void AddRef();
    void Release();

    std::atomic<int32_t> m_nRef{1};
    CUdpPacket* m_pNextQueued = nullptr;
    CUdpPackAllocator* m_pOwner = nullptr;
    WBASELIB::WBuffer* m_pPayload = nullptr;
    uint32_t m_dwDestIP = 0;     // network byte order
    uint16_t m_wDestPort = 0;    // host byte order
    uint32_t m_dwFailures = 0;   // non-transient sendto failures so far
};

// The pool of packets of one manager and the memory allocator their payloads come from.
class CUdpPackAllocator {
public:
    CUdpPackAllocator() : m_packets(100) {}
    void SetMemoryAllocator(WBASELIB::WMemoryAllocator* allocator) { m_pMemory = allocator; }
    WBASELIB::WMemoryAllocator* GetMemoryAllocator() const { return m_pMemory; }
    // A packet with a payload buffer of size bytes (data length set to size); null when
    // either cannot be had.
    CUdpPacket* Alloc(uint32_t size);
    void Free(CUdpPacket* packet);
    // Deletes every packet: shutdown only, while no socket holds one.
    void Clear() { m_packets.Clear(); }

private:
    WBASELIB::WMemoryAllocator* m_pMemory = nullptr;
    WBASELIB::WElementAllocator<CUdpPacket> m_packets;
};

class CEventUdpSock;

// The sending thread of a socket created with the send-thread flag (and not paced).
class CUdpSendThread : public WBASELIB::WThread {
public:
    explicit CUdpSendThread(CEventUdpSock* owner) : m_owner(owner) {}
    ~CUdpSendThread() override { StopThread(); }
    uint32_t ThreadProcEx() override;

private:
    CEventUdpSock* m_owner;
};

// Served by a socket work thread (read and write readiness) and, when paced, by a paced send
// thread.
class CUdpSock : public IWSock, public IPacedSendSock {
public:
    CUdpSock();
    ~CUdpSock() override;
    CUdpSock(const CUdpSock&) = delete;
    CUdpSock& operator=(const CUdpSock&) = delete;

    // What a socket work thread calls. A negative result makes it call OnClose and stop
    // serving the socket.
    int32_t OnConnect() override { return 0; }
    int32_t OnAccept() override { return 0; }
    int32_t OnRead() override { return IsClosed() ? 0 : TryRead(); }
    int32_t OnWrite() override { return IsClosed() ? 0 : TrySend(); }
    int32_t OnClose() override;
    int32_t GetSocket() override { return m_nSock.load(std::memory_order_acquire); }
    void WaitForEmpty() override;
    uint32_t GetSockID() override { return m_dwSockID; }
    uint32_t GetEvent() override;
    uint32_t GetGeneration() override { return m_dwGeneration.load(std::memory_order_acquire); }
    // The send-thread flag given to Create.
    bool GetSendMode() override { return m_bSendThread != 0; }

    uint32_t SetUserData(uint64_t userData);
    WNET_EVENT* PopupMsg(uint32_t reserved);
    uint32_t LeaveGroup(uint32_t group);
    uint32_t JoinGroup(uint32_t group);
    uint32_t GetLocalIP() const { return m_dwLocalIP; }
    uint16_t GetLocalPort() const { return m_wLocalPort; }
    void SetSockID(uint32_t id) { m_dwSockID = id; }
    uint32_t GetParam(int32_t id, void* value, int32_t* length);
    uint32_t SetParam(int32_t id, void* value, int32_t* length);
    // Sends one datagram at once, bypassing the queue: 0 sent (or the kernel was busy), -1 failed.
    int32_t DirectSend(const char* data, int32_t length, uint32_t ip, uint16_t port);
    uint32_t Send(const char* data, int32_t length, uint32_t ip, uint16_t port);
    uint32_t Close();
    uint32_t SetNotify(const WBASE_NOTIFY* notify);
    uint32_t Create(uint32_t ip, uint16_t port, bool sendThread, const WBASE_NOTIFY* notify, uint64_t userData);
    uint32_t Init(CUdpPackAllocator* pool, PacedSender* paced);
    bool IsClosed() const { return m_bClosed.load(std::memory_order_acquire) != 0; }
    bool IsAsyncSend() const { return m_bSendThread != 0; }
    bool IsRelayed() const { return m_bRelayed != 0; }
    PacedSender* GetPacedSender() const { return m_pPaced; }

    // Drains the send queue on the calling thread (paced send thread, work thread, caller);
    // true when at least one packet went out.
    bool RealSend() override;

    // The paced send thread the manager added the socket to, -1 for none.
    void SetPacedThread(int index) { m_nPacedThread = index; }
    int GetPacedThread() const { return m_nPacedThread; }

    // Bytes and events waiting; for the owner's flow control and for tests.
    uint32_t GetQueuedBytes() const { return m_dwQueuedBytes.load(std::memory_order_acquire); }
    uint32_t GetQueuedEvents() const { return m_dwEventCount.load(std::memory_order_acquire); }
    uint32_t GetSendLimit() const { return m_dwSendLimit.load(std::memory_order_acquire); }

protected:
    virtual void InternalPopupMsg() {}
    virtual void InternalClose() {}
    virtual void InternalCreate() {}
    virtual int32_t TryRead() { return 0; }
    virtual int32_t TrySend() { return 0; }
    virtual int32_t InternalTrySend() { return 0; }
    virtual int32_t InternalTryRead() { return 0; }
    void InternalOnRecvedData(uint32_t ip, uint16_t port);
    // Renotifies the owner when events wait (after SetNotify).
    void TryRenotify();

    // Send queue.
    CUdpPacket* PopFront();
    void PushFront(CUdpPacket* packet);
    // Resolves dest into out (through the cache when useCache). False after logging.
    bool ResolveDest(uint32_t ip, uint16_t port, bool useCache, SockAddr* out, socklen_t* len, const char* what);
    // After a failed sendto of packet: true when it shall be put back (transient error or
    // tries left), false when it was dropped (and released).
    bool HandleSendFailure(CUdpPacket* packet, int err);

    // The descriptor is opened by Create and closed by Close under both the receive lock and
    // the drain lock: a read or a send that holds either sees a descriptor of this socket or
    // -1, never one that was closed (and perhaps reused by another socket) meanwhile.
    std::atomic<int32_t> m_nSock{-1};
    std::atomic<uint32_t> m_dwGeneration{0};
    uint32_t m_dwSockID = 0;
    std::atomic<uint8_t> m_bClosed{1};
    std::atomic<uint8_t> m_bCloseNotified{1};
    std::atomic<uint64_t> m_qwUserData{0};
    uint8_t m_bSendThread = 0;
    WBASE_NOTIFY m_notify{};
    uint32_t m_dwLocalIP = 0;
    uint16_t m_wLocalPort = 0;
    CUdpPackAllocator* m_pPackPool = nullptr;
    WBASELIB::WLock m_sendLock;
    // Held while a thread drains the queue or sends directly: keeps datagrams in order and
    // guards the destination cache, the send-failure log and the descriptor against Close.
    WBASELIB::WLock m_drainLock;
    CUdpPacket* m_pHead = nullptr;
    CUdpPacket* m_pTail = nullptr;
    PacedSender* m_pPaced = nullptr;
    std::atomic<uint32_t> m_dwSendLimit{kUdpDefaultSendLimit};
    std::atomic<uint32_t> m_dwQueuedBytes{0};
    uint32_t m_dwQueuedPackets = 0;
    uint32_t m_dwLastBufferFullLog = 0;  // under the send lock
    uint8_t m_bBufferFullLogged = 0;     // under the send lock
    WBASELIB::WLock m_recvLock;
    std::atomic<uint32_t> m_dwLastRecv{0};
    WBASELIB::WBuffer* m_pRecvBuffer = nullptr;
    WBASELIB::SimpleMsgQueue<WNET_EVENT> m_events;
    std::atomic<uint32_t> m_dwEventCount{0};
    std::atomic<uint8_t> m_bEventsOpen{0};
    uint8_t m_bRelayed = 0;
    int32_t m_nRelaySock = -1;
    uint32_t m_dwRelayIP = 0;
    uint16_t m_wRelayPort = 0;
    uint32_t m_dwLastSendFailLog = 0;  // these three under the drain lock
    uint8_t m_bSendFailLogged = 0;
    uint32_t m_dwSendFailures = 0;
    uint8_t m_bDataNotified = 0;
    uint8_t m_bCloseQueued = 0;  // the close event waits in the event queue
    std::atomic<uint8_t> m_bIdle{1};     // the send thread has drained since last woken
    std::atomic<uint8_t> m_bBlocked{0};  // the send thread's last attempt was refused
    uint32_t m_dwFamily = 0;
    uint16_t m_wCachedPort = 0;
    uint32_t m_dwCachedIP = 0;
    SockAddr m_cachedAddr{};
    socklen_t m_cachedLen = 0;
    uint8_t m_bCacheValid = 0;
    int m_nPacedThread = -1;
};

class CEventUdpSock : public CUdpSock {
public:
    CEventUdpSock() = default;
    ~CEventUdpSock() override;

    // Drains the queue on the socket's own send thread: every destination is resolved afresh.
    void SendThreadDrain();
    uint32_t SendThreadWait(WBASE_MSG* msg);

protected:
    void InternalPopupMsg() override;
    void InternalClose() override;
    void InternalCreate() override;
    int32_t TryRead() override { return InternalTryRead(); }
    int32_t TrySend() override { return InternalTrySend(); }
    int32_t InternalTrySend() override;
    int32_t InternalTryRead() override;

private:
    friend class CUdpSendThread;
    std::unique_ptr<CUdpSendThread> m_sendThread;
};

}  // namespace WNET_NETWORK
