// TCP listeners: up to 63 listening descriptors served by one thread. Each accepted
// connection becomes a socket of the TCP manager that is held back until it has delivered
// its first bytes; only then does the listener's owner learn of it, through an ACCEPTED
// event on the listener. A connection that stays silent past the accept time-out is closed
// without the owner ever seeing it.
//
// Back-pressure: a listener is accepted from only while its owner has room for what it would
// announce. Its event queue counts with the connections accepted and still waiting for their
// first bytes. When the owner's events fill the queue the listener is left out of the wait
// (connections stay in the kernel's backlog), its owner is told once, and the listener is
// watched again as soon as the owner has made room. When connections that have not sent
// yet take the rest, a new connection takes the place of the oldest one that has been silent
// for a second (that one is closed), so connections that never send cannot shut real peers
// out; while all of them are younger the listener waits. A connection whose bytes arrived but
// were not reported yet (its process stood still for that second) is not taken for silent. A listener whose accept failed is
// likewise left out until its owner has popped the failure report.
//
// Lock order: this manager's lock, then the TCP manager's (its table lock, then a socket's
// event lock, when asking whether a socket has received anything). The TCP side reaches this
// manager only through thread messages posted to its thread. Notification callbacks run with
// this manager's lock held: they must only post work elsewhere.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "framecore/base/WLock.h"
#include "framecore/base/WThread.h"
#include "framecore/wnetwork/WTcpInterfaces.h"
#include "framecore/wnetwork/WTcpSock.h"

namespace WNET_NETWORK {

constexpr int kListenPollMs = 10;
constexpr int kListenBacklog = 128;
// A connection silent this long gives its place to a new one when silent connections take
// all the room a listener has, ms.
constexpr uint32_t kListenMakeRoomAfterMs = 1000;

class CListenManager : public WBASELIB::WThread, public IListenManager {
public:
    struct ListenItem {
        int32_t nSock = -1;  // listening descriptor; -1 = free slot
        WBASE_NOTIFY notify{};
        uint32_t nIP = 0;
        uint16_t nPort = 0;
        uint32_t dwAcceptTimeout = WNET_DEFAULT_ACCEPT_TIMEOUT;
        bool bFailed = false;
        bool bFailNotified = false;
        bool bPaused = false;          // no room: left out of the wait until there is
        bool bWaitSilent = false;      // paused for connections that have not sent yet
        bool bFullNotified = false;    // the owner was told that the queue is full
        bool bFailureWaiting = false;  // a failure report waits: left out until it is popped
        uint32_t dwLastAccept = 0;
        WNetEventQueue events{kTcpEventQueueCapacity};
    };

    CListenManager();
    ~CListenManager() override;

    // The pool listener events come from; the TCP manager's, so that one FreeMsg serves
    // both. Set before Start; without one the manager uses the settings' event pool, or one
    // of its own when the settings have none.
    void SetEventAllocator(WNetEventPool* pool) { m_pEventPool = pool; }
    WNetEventPool* GetEventAllocator();

    // IListenManager
    uint32_t SetNotify(uint32_t listenID, WBASE_NOTIFY* notify) override;
    WNET_EVENT* PopupMsg(uint32_t listenID, uint32_t reserved) override;
    uint32_t GetParam(uint32_t listenID, int32_t param, void* value, int32_t* length) override;
    uint32_t SetParam(uint32_t listenID, int32_t param, void* value, int32_t* length) override;
    uint32_t RemoveListen(uint32_t listenID) override;
    uint32_t AddListen(uint32_t ip, uint16_t port, WBASE_NOTIFY* notify) override;
    uint32_t Stop() override;
    uint32_t Start(IListenCallback* callback) override;

    uint32_t ThreadProcEx() override;

    // Sockets accepted and still waiting for their first bytes.
    uint32_t GetPendingCount();
    // How many events a listener's owner may leave waiting before accepting stops (at most
    // the queue's capacity, 1000). For tests, which cannot open thousands of connections.
    void SetEventQueueLimit(uint32_t limit);
    // The listening descriptor of a listener, -1 for none; for the layer's own tests.
    int32_t GetListenDescriptor(uint32_t listenID);
    // Hand-over records kept for sockets recently announced to their owner.
    uint32_t GetHandOverCount();

private:
    struct HandOver {
        uint32_t nSockID = 0;
        bool bDelivered = false;
        uint32_t dwTime = 0;
        uint32_t dwRetryTime = 0;
        bool bClosed = false;
        bool bCloseNotified = false;
        uint32_t nListenID = 0;
    };

    ListenItem* UsedSlot(uint32_t listenID);
    void FreeSlot(uint32_t listenID);
    // Leaves the listener out of the wait until its owner has room, telling the owner once.
    void PauseFull(uint32_t listenID, ListenItem& item);
    // Accepts what the listener's queue has room for; true on an accept error.
    bool Accept(uint32_t listenID, ListenItem& item);
    // Whether the owner's queue holds as many events as it may.
    bool OwnerFull(const ListenItem& item) const;
    // The listener's connections still waiting for their first bytes, as (ms silent, socket
    // id), the longest silent first.
    std::vector<std::pair<uint32_t, uint32_t>> Silent(uint32_t listenID, uint32_t now) const;
    // Whether a paused listener may be waited on again: its owner has room, and it is not
    // all taken by connections that have been silent for less than kListenMakeRoomAfterMs.
    bool CanAccept(uint32_t listenID, ListenItem& item);
    // The first of silent (from index from on) that has been silent for kListenMakeRoomAfterMs
    // and has received nothing, even unreported; silent.size() for none.
    size_t NextToMakeRoom(const std::vector<std::pair<uint32_t, uint32_t>>& silent, size_t from);
    void OnError(uint32_t listenID, ListenItem& item);
    void ProcessThreadMsg();
    void OnSockRecvComplete(uint32_t sockID);
    void OnSockClosed(uint32_t sockID);
    void CheckAcceptTimeout();
    WNET_EVENT2* NewEvent(uint32_t kind, uint32_t sockID);

    IListenCallback* m_pCallback = nullptr;
    WBASELIB::WLock m_lock;
    std::unique_ptr<ListenItem[]> m_items;
    std::atomic<uint32_t> m_dwCheckPeriod{WNET_DEFAULT_ACCEPT_TIMEOUT};
    uint32_t m_dwQueueLimit = kTcpEventQueueCapacity;
    std::map<uint32_t, AcceptItem> m_pending;
    std::map<uint32_t, HandOver> m_handed;
    WNetEventPool m_ownEventPool{10};
    WNetEventPool* m_pEventPool = nullptr;
};

}  // namespace WNET_NETWORK
