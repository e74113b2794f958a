// The main-thread bridge: hands a record to a MsgHandler on the main thread without waiting.
//
// A record is opaque to the bridge except for its first 32-bit word, the message id: a record
// whose id is 0 is not delivered. The bridge never frees a record; whoever handles it on the
// main thread recycles it.
//
// The main thread is the process's main loop (platform/MainLoop.h). Posts never run the
// handler synchronously; posts from one thread are handled in their posting order. Posts
// still queued when the bridge is destroyed run later and call nothing. Each posting thread
// keeps its own handle to the main loop it last posted to (no lock is shared for it) and looks
// the main loop up again once that loop is gone.
//
// The bridge is destroyed on the main thread (or while there is no main loop): a delivery
// runs the handler on the main thread without a lock, so a bridge destroyed elsewhere could
// let its owner free the handler while the handler runs. Debug builds stop on such a
// destruction.
//
// Dropped records: a post still queued when its main loop is destroyed never runs. A bridge
// made with a drop (BridgeDrop<fn>) hands each such record to fn(record) instead, so that its
// owner gets back what the record holds; a bridge without one lets the record go. fn is called
// by the thread destroying the loop (the loop's own thread), once per dropped record, in
// posting order, with no lock of the loop or of the bridge held, possibly after the bridge is
// gone: it is a plain function fixed when the bridge is made and is given nothing but the
// record. It may post (to a dead loop that refuses it, or to a new main loop) and take its
// owner's locks; it must not wait for the main loop. Posts that run after the bridge was
// destroyed (see above) are not dropped: they call nothing.
#pragma once

#include <atomic>

#include "framecore/framework/MsgHandler.h"

// The main-loop side of the bridge, reference counted: the bridge holds one reference. A post
// holds none: the object is deleted with its last reference only after every post it queued
// has run or was dropped with its loop. Posts go only to the main loop, whose queue runs in
// order; so the last Release queues the deletion on the main loop of the moment, behind every
// post of this object that can still run (a loop that is no longer the main loop is being
// destroyed and runs none), or deletes at once when there is no main loop. A post allocates
// nothing and touches no shared counter.
class UIThreadMsgHandler {
public:
    // Made with one reference, owned by the caller. dropCall, when set, is given to the loop
    // with every post, as its drop call (the bridge's side, then the record).
    explicit UIThreadMsgHandler(void (*dropCall)(void*, void*) = nullptr) : m_dropCall(dropCall) {}
    UIThreadMsgHandler(const UIThreadMsgHandler&) = delete;
    UIThreadMsgHandler& operator=(const UIThreadMsgHandler&) = delete;
    void AddRef() { m_refs.fetch_add(1, std::memory_order_relaxed); }
    // Deletes the object with its last reference, once its queued posts are done (see above).
    void Release() {
        if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) Retire();
    }

    // Queues one call of handleMsg(record) on the main loop. False when there is no main
    // loop to post to (the record was not taken; the caller still owns it).
    bool sendMsgToMainThread(void* record);
    // On the main thread: calls the handler with the record when the handler is set and the
    // record's message id is not 0. Returns the handler's result, 0 when nothing was called.
    int handleMsg(void* record);

    MsgHandler* pMsgHandler() const { return m_pMsgHandler.load(); }
    void setPMsgHandler(MsgHandler* handler) { m_pMsgHandler.store(handler); }

private:
    ~UIThreadMsgHandler() = default;
    // Deletes the object behind the posts still queued (see above).
    void Retire();
    static void RunPost(void* self, void* record);
    static void Delete(void* self, void* unused);

    std::atomic<int> m_refs{1};
    std::atomic<MsgHandler*> m_pMsgHandler{nullptr};
    void (*const m_dropCall)(void*, void*);
};

// Names the function a bridge hands its dropped records to (see the head of this file):
// MsgToUIThread bridge(handler, BridgeDrop<&Owner::DropRecord>{}).
template <void (*Drop)(void* record)>
struct BridgeDrop {
    // The loop's drop call: the bridge's side (first argument) may be gone, only the record
    // is passed on.
    static void Call(void*, void* record) { Drop(record); }
};

class MsgToUIThread {
public:
    // The handler is not owned; it must outlive the bridge.
    explicit MsgToUIThread(MsgHandler* handler);
    // The same, handing records dropped with their main loop to Drop.
    template <void (*Drop)(void* record)>
    MsgToUIThread(MsgHandler* handler, BridgeDrop<Drop>) : MsgToUIThread(handler, &BridgeDrop<Drop>::Call) {}
    // Detaches the handler: posts still queued are dropped when they run. On the main thread
    // only (see above).
    ~MsgToUIThread();
    MsgToUIThread(const MsgToUIThread&) = delete;
    MsgToUIThread& operator=(const MsgToUIThread&) = delete;

    // From any thread; returns at once. False when the record could not be queued (null
    // record, no main loop): the caller keeps it.
    bool SendMsgToMainThread(void* record);

private:
    MsgToUIThread(MsgHandler* handler, void (*dropCall)(void*, void*));

    // The bridge's reference, in a cell of its own so that it is released and cleared in one
    // place.
    UIThreadMsgHandler** m_pCell;
};
