// One TCP connection of the socket layer. CTcpSock holds the descriptor, the owner's
// notification record, a byte-limited send queue, a receive buffer and a bounded queue of
// events the owner pops; CEventTcpSock does the non-blocking reads and writes when its work
// thread finds the descriptor ready.
//
// Every socket has TCP_NODELAY set (connected, proxied or accepted): the layer carries small
// interactive messages that Nagle's algorithm would hold behind a delayed acknowledgement. A
// send on an idle socket is written at once; what queues behind it (the kernel took no more)
// is written together, many buffers in one sendmsg call. A thread that holds a send batch
// (TcpSendBatch below) instead queues the bytes of a send on an idle socket and writes them,
// with whatever it sends on that socket until the batch ends, together at its end.
//
// Locks: the send lock guards the send queue and every write to the descriptor (a Send is
// written whole, in call order, even when several threads send at once); the event lock
// guards reading, the decision to announce data events and the connect and close
// announcements (one is ordered before the other). The send and event locks are never held
// together; innermost, taken under either, are the notify lock (the owner's notification
// records) and the event queue's own lock.
// Received data is announced to the owner once the read is over, with neither of the
// socket's locks held: a read pass ends by telling the owner once of everything it queued,
// before any close announcement the same thread makes next, and meanwhile other threads may
// use the socket. The first data of an accepted socket not yet handed over, and connect,
// close and send-complete notifications, run with the event or send lock held.
// Every notification, the data one included, runs on a thread that holds a lock of the
// manager or of a work thread (a work thread's pass holds its list lock, see
// WSockWorkThread.h): the callbacks must only post work elsewhere, never call back into the
// socket layer. Its calls take the manager's table lock, which is ordered before the list
// lock: a callback sending while another thread closes or connects a socket of the same
// work thread would deadlock.
#pragma once

#include <atomic>
#include <cstdint>

#include "framecore/base/WElementAllocator.h"
#include "framecore/base/WLock.h"
#include "framecore/wnetwork/WTcpInterfaces.h"

namespace WBASELIB {
class WBuffer;
class WMemoryAllocator;
}  // namespace WBASELIB

namespace WNET_NETWORK {

using WNetEventPool = WBASELIB::WElementAllocator<WNET_EVENT2>;

// Events a socket queues at most.
constexpr uint32_t kTcpEventQueueCapacity = 1000;
// Sending stops while this many events wait (80%): completions need room in the queue.
constexpr uint32_t kTcpSendEventLimit = kTcpEventQueueCapacity * 8 / 10;
// Reading stops while this many events wait, so that received bytes are never dropped and
// a close or send-complete event always finds room; the kernel then holds the peer back.
constexpr uint32_t kTcpReadEventLimit = kTcpEventQueueCapacity - 8;
constexpr uint32_t kTcpRecvBufferSize = 8192;
// Queued buffers handed to the kernel in one call at most.
constexpr int kTcpSendIovecs = 64;
constexpr int32_t kTcpMaxSendLength = 65535;

// The bounded, polled queue of events a socket or listener hands its owner. Unlike the
// generic message queues it can be closed and reopened, and tells its length and the kind
// of its oldest event.
class WNetEventQueue {
public:
    explicit WNetEventQueue(uint32_t capacity);
    ~WNetEventQueue();
    WNetEventQueue(const WNetEventQueue&) = delete;
    WNetEventQueue& operator=(const WNetEventQueue&) = delete;

    // False when closed or full; countOut gets the number queued after the push.
    bool Push(WNET_EVENT* ev, uint32_t* countOut = nullptr);
    // The oldest event, null when none or closed.
    WNET_EVENT* Pop();
    // The kind of the oldest event, 0 when none.
    uint32_t PeekKind();
    uint32_t Count() const { return m_count.load(std::memory_order_acquire); }
    uint32_t Capacity() const { return m_capacity; }
    bool IsOpen() const { return m_open.load(std::memory_order_acquire); }
    void Open() { m_open.store(true, std::memory_order_release); }
    // Closes the queue and hands back every queued event (buffer released, record to pool).
    void CloseAndDrain(WNetEventPool* pool);

private:
    WBASELIB::WLock m_lock;
    WNET_EVENT** m_ring;
    uint32_t m_capacity;
    uint32_t m_read = 0;
    std::atomic<uint32_t> m_count{0};
    std::atomic<bool> m_open{false};
};

// Something that writes, by socket id, what a thread's send batch queued: the manager the
// sends went through.
class ITcpBatchedWriter {
public:
    virtual void WriteBatched(uint32_t sockID) = 0;

protected:
    virtual ~ITcpBatchedWriter() = default;
};

// A send batch of the calling thread, for a thread that answers many received messages in a
// row: while one is open, a send on a TCP socket with nothing queued queues its bytes rather
// than writing them; when the thread's outermost batch ends, each socket it so queued on is
// written, in the order of their first such send. Everything queued on a socket leaves in
// call order whoever writes it (a work thread may write it first); closing a socket, or
// waiting for its queue to empty, writes what a batch left queued on it first. A batch
// must end before the network layer it sent through stops. The batch is the thread's own:
// it holds no lock and may be nested. A send from a thread without a batch, on a socket where
// only a batch's bytes wait, writes them with its own at once. A send a batch holds back
// returns WNET_OK once queued, as one queued behind other bytes does: it has not tried the
// descriptor, so a connection reset by then shows as the socket's close event, not as an
// error of the send.
class TcpSendBatch {
public:
    TcpSendBatch();
    ~TcpSendBatch();
    TcpSendBatch(const TcpSendBatch&) = delete;
    TcpSendBatch& operator=(const TcpSendBatch&) = delete;

    // Whether the calling thread holds a batch.
    static bool Open();
    // Notes that a send queued on the socket for the thread's batch; the first note of a
    // socket decides its place in the writes at the end.
    static void NoteQueued(ITcpBatchedWriter* writer, uint32_t sockID);
};

// Releases an event's buffer and gives the record back to its pool; null is ignored.
void FreeNetEvent(WNetEventPool* pool, WNET_EVENT* ev);

class CTcpSock : public IWSock {
public:
    CTcpSock();
    ~CTcpSock() override;
    CTcpSock(const CTcpSock&) = delete;
    CTcpSock& operator=(const CTcpSock&) = delete;

    // The pools this socket takes payload buffers and event records from; set by the manager
    // before the socket is used.
    void SetAllocators(WBASELIB::WMemoryAllocator* memory, WNetEventPool* events) {
        m_pAllocator = memory;
        m_pEventPool = events;
    }
    void SetSockID(uint32_t id) { m_nSockID = id; }

    // IWSock
    int32_t OnConnect() override;
    int32_t OnAccept() override { return 0; }
    int32_t OnRead() override { return InternalOnRead(); }
    int32_t OnWrite() override { return InternalOnWrite(); }
    int32_t OnClose() override;
    int32_t GetSocket() override { return m_nSock.load(std::memory_order_acquire); }
    void WaitForEmpty() override;
    uint32_t GetSockID() override { return m_nSockID; }
    uint32_t GetEvent() override;
    uint32_t GetGeneration() override { return m_dwGeneration.load(std::memory_order_acquire); }

    // Opens an outgoing connection. timeoutMs 0: asynchronous (a work thread completes it);
    // 0xFFFFFFFF: a blocking connect; otherwise waits up to that long. connectedNow tells
    // whether the connection is already up.
    uint32_t Connect(uint32_t ip, uint16_t port, uint32_t timeoutMs, WBASE_NOTIFY* notify, uint64_t userData,
                     bool* connectedNow);
    // Wraps a descriptor accepted by the listen manager; 0, or 6 without a receive buffer.
    uint32_t Create(const AcceptItem& item);
    // Hands an accepted socket to its owner.
    void Accept();
    // Releases everything; the object can be used again and keeps its id.
    uint32_t Close();
    // batched: when not null and the thread holds a send batch, a send on an idle socket
    // queues its bytes and sets *batched (the caller notes the socket in the batch).
    uint32_t Send(const char* data, int32_t length, bool force, bool* batched = nullptr);
    // Writes what a send batch left queued (nothing when the socket has been written since).
    void WriteBatched();
    WNET_EVENT* PopupMsg(uint32_t reserved);
    uint32_t SetNotify(const WBASE_NOTIFY* notify);
    uint32_t SetUserData(uint64_t userData) {
        m_qwUserData.store(userData, std::memory_order_release);
        return 0;
    }
    uint32_t PauseRead(bool pause) {
        m_bReadPaused.store(pause, std::memory_order_release);
        return 0;
    }
    uint32_t SetParam(int32_t id, int32_t* value, int32_t* length);
    uint32_t GetParam(int32_t id, int32_t* value, int32_t* length);
    bool IsTimeout();
    void GetLocalAddress();
    int32_t SendDirect(const uint8_t* data, uint32_t length);

    bool IsClosed() const { return m_bClosed.load(std::memory_order_acquire); }
    bool IsConnected() const { return m_bConnected.load(std::memory_order_acquire); }
    uint32_t GetQueuedBytes() const { return m_dwQueuedBytes.load(std::memory_order_acquire); }
    uint32_t GetQueuedEvents() const { return m_events.Count(); }
    // Whether the peer has sent anything: events queued, or bytes waiting in the kernel.
    // Under the event lock, so that bytes being read are found on one side or the other.
    bool HasReceived();
    // Write calls made on the descriptor since the object was made: a statistic.
    uint32_t GetWriteCalls() const { return m_dwWriteCalls.load(std::memory_order_relaxed); }

protected:
    virtual int32_t InternalPreSend(const uint8_t* /*data*/, uint32_t /*length*/) { return 0; }
    virtual void InternalPopupMsg() {}
    virtual void InternalAfterCreate() {}
    virtual void InternalOnClose() {}
    virtual void InternalAfterAccept() {}
    virtual void InternalAfterConnect() {}
    virtual void InternalOnConnect() {}
    virtual int32_t InternalOnRead() { return 0; }
    virtual int32_t InternalOnWrite() { return 0; }
    virtual int32_t InternalTrySend() { return 0; }
    virtual int32_t InternalTryRead() { return 0; }
    virtual void InternalOnRecvedData(const uint8_t* data, uint32_t length, uint32_t, uint16_t);
    virtual void InternalOnSendedData();

    uint32_t ConnectDirect(uint32_t ip, uint16_t port, uint32_t timeoutMs, bool* connectedNow);
    uint32_t ConnectProxy(uint32_t ip, uint16_t port, const WNET_PROXY& proxy, bool* connectedNow);
    // An event record with the socket's addresses and user data filled in; null when the
    // pool gives none.
    WNET_EVENT2* NewEvent(uint32_t kind);
    // Queues an event; false (the record stays the caller's) when the queue refuses it.
    bool PushEvent(WNET_EVENT2* ev, uint32_t* countOut = nullptr);
    void FreeEvent(WNET_EVENT* ev);
    // Queues a send-complete event and notifies the owner; true when delivered.
    bool QueueSendComplete();
    void CountWrite() { m_dwWriteCalls.fetch_add(1, std::memory_order_relaxed); }
    // Tells the owner of data a read queued, if it has to be told; called with no lock held.
    void AnnounceReceived();
    // Delivers an event kind to the owner's record (copied under its lock); true when delivered.
    bool NotifyOwner(uint32_t kind);

    std::atomic<bool> m_bClosed{true};
    std::atomic<bool> m_bCloseNotified{true};
    std::atomic<bool> m_bReadPaused{false};
    std::atomic<bool> m_bSendBlocked{false};
    std::atomic<bool> m_bConnected{false};
    std::atomic<int32_t> m_nSock{-1};
    std::atomic<uint32_t> m_dwGeneration{0};
    uint32_t m_nSockID = 0;
    std::atomic<bool> m_bAccepting{false};
    WBASELIB::WLock m_notifyLock;       // guards both records against a concurrent SetNotify
    WBASE_NOTIFY m_notify{};
    WBASE_NOTIFY m_listenNotify{};
    std::atomic<uint64_t> m_qwUserData{0};

    WBASELIB::WLock m_sendLock;
    WBASELIB::WBuffer* m_pSendHead = nullptr;
    WBASELIB::WBuffer* m_pSendTail = nullptr;
    std::atomic<uint32_t> m_dwQueuedBytes{0};
    std::atomic<uint32_t> m_dwSendLimit{WNET_DEFAULT_TCP_SEND_LIMIT};
    std::atomic<uint32_t> m_dwWriteCalls{0};
    bool m_bBatched = false;  // a send batch queued bytes not yet tried (send lock)

    WBASELIB::WLock m_eventLock;
    std::atomic<uint32_t> m_dwLastActivity{0};
    std::atomic<uint32_t> m_dwIdleTimeout{WNET_DEFAULT_TCP_IDLE_TIMEOUT};
    WBASELIB::WBuffer* m_pRecvBuffer = nullptr;
    WNetEventQueue m_events{kTcpEventQueueCapacity};
    bool m_bCloseQueued = false;        // a close event waits in the queue
    uint32_t m_dwCloseKind = 0;         // its kind, for a repeated notification

    uint32_t m_nRemoteIP = 0;
    uint32_t m_nLocalIP = 0;
    uint16_t m_nRemotePort = 0;
    uint16_t m_nLocalPort = 0;
    WNET_PROXY m_proxy{};
    std::atomic<bool> m_bDataNotified{false};  // the owner heard of the queued data
    bool m_bAnnounceDue = false;                // data queued that AnnounceReceived must tell (event lock)
    uint32_t m_dwAnnounceGeneration = 0;        // the object's generation when it was queued

    WBASELIB::WMemoryAllocator* m_pAllocator = nullptr;
    WNetEventPool* m_pEventPool = nullptr;
};

class CEventTcpSock : public CTcpSock {
protected:
    int32_t InternalPreSend(const uint8_t* data, uint32_t length) override;
    int32_t InternalOnRead() override { return InternalTryRead(); }
    int32_t InternalOnWrite() override { return InternalTrySend(); }
    int32_t InternalTrySend() override;
    int32_t InternalTryRead() override;

private:
    // Reads what the kernel holds into queued events (event lock); -1 when the peer closed or
    // the read failed.
    int32_t ReadAvailable();
};

}  // namespace WNET_NETWORK
