// MsgMgr, the process-wide hub that moves events onto the main thread. A producer on any
// thread calls sendMsg, which copies four words into a pooled record and posts it to the main
// thread without waiting; on the main thread the hub offers the record to every registered
// MsgHandler in registration order, then recycles it.
//
// Lock: one recursive lock guards the handler list. Handlers are called with it held, so that
// a handler removed from another thread is not running once removeMsgHandler returns. A handler
// may therefore add and remove handlers and post (sendMsg) from its own call, but must not wait
// for a thread that adds or removes handlers: that thread waits for the handler's return.
#pragma once

#include <cstdint>
#include <vector>

#include "framecore/base/WElementAllocator.h"
#include "framecore/base/WLock.h"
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
// The hub runs it with the record and then deletes it.
class MsgMgrTask {
public:
    virtual ~MsgMgrTask() = default;
    virtual void Run(MsgMgrRecord* record) = 0;
};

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
    MsgMgr();
    ~MsgMgr() override;
    bool IsRegistered(MsgHandler* handler) const;

    WBASELIB::WElementAllocator<MsgMgrRecord> m_pool{100};
    WBASELIB::WLock m_lock;
    HandlerList m_handlers;
    HandlerList m_snapshot;      // the handler list as of m_snapshotGeneration (under m_lock)
    uint64_t m_generation = 0;   // counts changes of m_handlers (under m_lock)
    uint64_t m_snapshotGeneration = ~uint64_t{0};
    int m_nDispatchDepth = 0;    // dispatches on the stack (under m_lock)
    MsgToUIThread* m_pBridge = nullptr;
};
