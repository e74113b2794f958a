// MsgMgr, the process-wide hub that moves events onto the main thread. A producer on any
// thread calls sendMsg, which copies four words into a pooled record and posts it to the main
// thread without waiting; on the main thread the hub offers the record to every registered
// MsgHandler in registration order, then recycles it.
//
// Dispatch: records are dispatched by one thread at a time (the main loop's); a dispatch that
// finds another thread dispatching waits for it. Handlers are called with no lock held. A
// handler may add and remove handlers, post (sendMsg) and dispatch from its own call; a
// handler removed during a record, by an earlier handler or by another thread, is not offered
// the rest of it, and one added is first offered the next record. removeMsgHandler called on
// any thread but the dispatching one returns only once the record being dispatched when it
// removed the handler is done, so the removed handler is not running after it returns: a
// handler must therefore not wait for a thread that removes handlers.
//
// Locks, never held together and never while a handler runs: m_lock guards the handler list
// (a dispatch takes it only after the list changed since its last copy); m_freeLock guards the
// shared list of free records. Each thread keeps a small cache of free records that it takes
// from and gives back to without a lock, trading batches with the shared list (or the pool)
// under m_freeLock; a thread that ends gives its cache back. The pool's own lock is taken with
// neither of them held. None of them is held while the hub posts to the main loop, and the
// loop calls the hub (dispatch or drop) with none of its own locks held.
//
// Records whose post is dropped with its main loop (the loop destroyed before it ran them)
// come back to the pool: the thread destroying the loop hands each to the hub, which deletes a
// 1126 record's task unrun and recycles the record, calling no handler.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "framecore/base/WElementAllocator.h"
#include "framecore/framework/MsgHandler.h"
#include "framecore/framework/MsgToUIThread.h"

// Message ids carried by the hub.
constexpr uint32_t MSGMGR_SESSION_NOTIFY = 200;   // event, session id
constexpr uint32_t MSGMGR_AVMP_NOTIFY = 203;      // media component login: event, parameter, data
constexpr uint32_t MSGMGR_VNCVIEW_NOTIFY = 207;   // screen-sharing viewer: event, parameter, data
constexpr uint32_t MSGMGR_FILESERVER_LOGIN = 208; // login result
constexpr uint32_t MSGMGR_UPDATE_NOTIFY = 209;    // client-update check: event, parameter, data
constexpr uint32_t MSGMGR_COMMON_210 = 210;
constexpr uint32_t MSGMGR_COMMON_217 = 217;
constexpr uint32_t MSGMGR_COMMON_218 = 218;
constexpr uint32_t MSGMGR_COMMON_219 = 219;
constexpr uint32_t MSGMGR_JOIN_MEETING = 220;     // result
constexpr uint32_t MSGMGR_CONF_STATE = 1125;      // conference state event, step
constexpr uint32_t MSGMGR_RUN_TASK = 1126;        // MsgMgrTask*, run on the main thread
constexpr uint32_t MSGMGR_TIMER = 1128;           // timer id

// One hub record. The message id comes first: the main-thread bridge reads it.
struct MsgMgrRecord {
    uint32_t nMsgID = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
    int64_t lParam2 = 0;
};

// Work handed to the main thread with message 1126: sendMsg(MSGMGR_RUN_TASK, task pointer).
// The hub runs it with the record and then deletes it; a task whose main loop is destroyed
// before it ran is deleted unrun, on the thread destroying the loop.
class MsgMgrTask {
public:
    virtual ~MsgMgrTask() = default;
    virtual void Run(MsgMgrRecord* record) = 0;
};

struct MsgMgrRecordCache;

class MsgMgr : public MsgHandler {
public:
    typedef std::vector<MsgHandler*> HandlerList;

    static MsgMgr* getInstance();

    // From any thread; returns at once. False, and nothing posted, for message id 0 or when
    // the record could not be handed to the main thread (no pool memory, no main loop).
    bool sendMsg(uint32_t nMsgID, uint64_t wParam, int64_t lParam, int64_t lParam2);

    // Appends the handler (no duplicate check; a null handler is ignored).
    void addMsgHandler(MsgHandler* handler);
    // Removes every registration of the handler.
    void removeMsgHandler(MsgHandler* handler);
    static void cloneMsgHandlerList(const HandlerList& source, HandlerList& destination);

    // Main thread: dispatches one record and recycles it. The record must come from this
    // hub's pool (as the bridge delivers them); a null record is refused. Returns 1 when the record was
    // handled (the task of a 1126 record ran, or a handler answered non-zero); 0 for a null
    // record, a record with message id 0, a 1126 record without a task, or a record no
    // handler took.
    int handleMsg(void* record) override;

    // Records made by the pool so far (it grows by 100 and never shrinks).
    uint32_t GetPoolTotal() const { return m_pool.GetTotal(); }
    // Registered handlers (duplicates counted).
    size_t GetHandlerCount();

private:
    friend struct MsgMgrRecordCache;

    MsgMgr();
    ~MsgMgr() override;
    // The bridge's drop (see MsgToUIThread.h): deletes a pending task unrun and recycles the
    // record; nothing once the hub is gone (its pool went with it).
    static void DropRecord(void* record);
    bool IsRegistered(MsgHandler* handler);
    MsgMgrRecord* TakeRecord();
    void GiveBackRecord(MsgMgrRecord* record);
    // Refills an empty cache from the shared list; false when that is empty too.
    bool RefillCache(MsgMgrRecordCache& cache);
    // Moves the cache's upper half to the shared list.
    void SpillCache(MsgMgrRecordCache& cache);
    // Waits until the record being dispatched (if any) is done; not on the dispatching thread.
    void WaitForDispatch();

    WBASELIB::WElementAllocator<MsgMgrRecord> m_pool{100};
    std::mutex m_freeLock;
    std::vector<MsgMgrRecord*> m_free;  // free records handed back by thread caches (under m_freeLock)

    std::mutex m_lock;
    HandlerList m_handlers;                     // under m_lock
    std::atomic<uint64_t> m_generation{0};      // counts changes of m_handlers (changed under m_lock)
    // Owned by the dispatching thread (see m_dispatching).
    HandlerList m_snapshot;                     // m_handlers as of m_snapshotGeneration
    uint64_t m_snapshotGeneration = ~uint64_t{0};
    // 1 while a thread dispatches: taken by the outermost dispatch of a thread, given back when
    // it ends. m_dispatched counts the dispatches done, written only by the dispatching thread.
    std::atomic<uint32_t> m_dispatching{0};
    std::atomic<uint64_t> m_dispatched{0};
    MsgToUIThread* m_pBridge = nullptr;
};
