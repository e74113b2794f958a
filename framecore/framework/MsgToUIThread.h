// The main-thread bridge: hands a record to a MsgHandler on the main thread without waiting.
//
// A record is opaque to the bridge except for its first 32-bit word, the message id: a record
// whose id is 0 is not delivered. The bridge never frees a record; whoever handles it on the
// main thread recycles it.
//
// The main thread is the process's main loop (platform/MainLoop.h). Posts never run the
// handler synchronously; posts from one thread are handled in their posting order. Posts
// still queued when the bridge is destroyed run later and call nothing.
#pragma once

#include <atomic>
#include <memory>

#include "framecore/framework/MsgHandler.h"

// The main-loop side of the bridge. Every queued post keeps it alive until it has run, so a
// post that outlives the bridge finds the handler cleared and does nothing.
class UIThreadMsgHandler : public std::enable_shared_from_this<UIThreadMsgHandler> {
public:
    // Queues one call of handleMsg(record) on the main loop. False when there is no main
    // loop to post to (the record was not taken; the caller still owns it).
    bool sendMsgToMainThread(void* record);
    // On the main thread: calls the handler with the record when the handler is set and the
    // record's message id is not 0. Returns the handler's result, 0 when nothing was called.
    int handleMsg(void* record);

    MsgHandler* pMsgHandler() const { return m_pMsgHandler.load(); }
    void setPMsgHandler(MsgHandler* handler) { m_pMsgHandler.store(handler); }

private:
    std::atomic<MsgHandler*> m_pMsgHandler{nullptr};
};

class MsgToUIThread {
public:
    // The handler is not owned; it must outlive the bridge.
    explicit MsgToUIThread(MsgHandler* handler);
    // Detaches the handler: posts still queued are dropped when they run.
    ~MsgToUIThread();
    MsgToUIThread(const MsgToUIThread&) = delete;
    MsgToUIThread& operator=(const MsgToUIThread&) = delete;

    // From any thread; returns at once. False when the record could not be queued (null
    // record, no main loop): the caller keeps it.
    bool SendMsgToMainThread(void* record);

private:
    std::unique_ptr<std::shared_ptr<UIThreadMsgHandler>> m_pCell;
};
