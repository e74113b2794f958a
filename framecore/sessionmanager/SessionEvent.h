// Session parameter ids, and how a session tells its application that events are waiting.
// The event record, event codes and session states are those of ISessionManager2.h.
#pragma once

#include <atomic>
#include <cstdint>

#include "framecore/base/WBaseMsg.h"
#include "framecore/sessionmanager/ISessionManager2.h"
#include "framecore/wnetwork/WNetworkDef.h"

// Session parameter ids of SetSessionParam / GetSessionParam.
enum SESSION_PARAM_ID : int32_t {
    SESSION_PARAM_SO_SNDBUF = 4096,
    SESSION_PARAM_SEND_BUFFER = 4097,
    SESSION_PARAM_ACK_BUFFER_LIMIT = 4098,
    SESSION_PARAM_SO_RCVBUF = 4101,
    SESSION_PARAM_RECV_BUFFER = 4102,
    SESSION_PARAM_TIMEOUT = 4112,
};

namespace zmsession {

// Delivers (event, value) through notify: mode 5 calls the callback, mode 6 sends a System V
// message. Logs "Failed to notify session event,..." and returns false when neither works.
bool SessionNotify(const WBASE_NOTIFY& notify, uint16_t value, int32_t event);

// Where a session's notifications go: the application's notify, as set when the session was
// made or accepted and changed by SetSessionNotify, until the application closes the session.
// A notification of a session names its target and the target's generation when it was made;
// it is resolved when it is delivered (which may be after a NotifyHold or NotifyBatch ended):
// it goes to the notify the target has then, and is dropped when the target was closed (or
// closed and opened anew for the next session on the same object) since it was made.
//
// Lock: the notification gate, one for the layer (read-write). Every delivery of a session's
// notification resolves its target and, when it posts to a WBASELIB::WThread, posts while it
// holds the gate for reading; Open, Change and Close take it for writing. The gate is the
// innermost lock of the layer: a thread that holds it takes nothing but the target thread's
// queue lock (a post never blocks: a full queue drops it, with a log line). Open, Change and
// Close may be called under a session's lock or the session table; posts are made with no
// layer lock held (NotifyHold). A notify callback (not a WThread post) is called after the
// gate was released, never under it. A writer waiting for the gate holds off new readers (a
// close waits for the posts under way, not for every thread that keeps posting), so a thread
// never takes the gate for reading while it holds it already.
//
// The promise: once Close (CloseSession) or Change (SetSessionNotify) has returned, no
// notification of the session is posted to the WThread named before, whether it was made
// earlier and still held or is made later; the application may stop and delete that thread.
// A notify callback gets no such promise: one resolved before Close may still be running, or
// about to run, when Close returns (it is not called for a notification resolved after).
class NotifyTarget {
public:
    NotifyTarget() = default;
    NotifyTarget(const NotifyTarget&) = delete;
    NotifyTarget& operator=(const NotifyTarget&) = delete;

    // A new session on this object: notifications go to notify from now on.
    void Open(const WBASE_NOTIFY& notify);
    // SetSessionNotify: notifications still held, and those made later, go to notify. No-op
    // when closed.
    void Change(const WBASE_NOTIFY& notify);
    // The application closed the session: every notification of it still held is dropped,
    // every later one too, until Open.
    void Close();

private:
    friend struct TargetAccess;
    WBASE_NOTIFY m_notify{};               // under the gate
    std::atomic<uint32_t> m_generation{0}; // odd while open; written under the gate
    std::atomic<bool> m_posts{false};      // m_notify posts to a WThread (a hint for batching)
};

// The application is never called while its thread holds a lock of the session layer (the
// session table, a session's lock): each guard of those locks also holds a NotifyHold, and
// application notifications made under it wait until the thread has released the last such
// lock. They are then delivered on the same thread, in the order they were made.
class NotifyHold {
public:
    NotifyHold();
    ~NotifyHold();
    NotifyHold(const NotifyHold&) = delete;
    NotifyHold& operator=(const NotifyHold&) = delete;
};

// Gathers, while it lives, the application notifications this thread delivers that post a
// message to a WBASELIB::WThread (the notify of WThread::GetThreadMsgNotify), and posts them
// when it ends or at Flush: a run of them to one thread goes with one take of that thread's
// queue lock and wakes it once, so a drain of many events hands the application a batch per
// wake-up, not a post per event. Every notification still goes out, one message each, in the
// order made: any other notification delivered meanwhile first posts what was gathered. A
// session layer working thread opens one around a drain of a socket's events; the
// notifications of one event may reach the application only once the drain (or the next
// Flush) is over. Nests; only the outermost delivers. Thread-local: no lock.
class NotifyBatch {
public:
    NotifyBatch();
    ~NotifyBatch();
    NotifyBatch(const NotifyBatch&) = delete;
    NotifyBatch& operator=(const NotifyBatch&) = delete;

    // Posts what was gathered so far (the outermost batch only; an inner one does nothing).
    void Flush();
    // Notifications gathered on this thread and not yet posted.
    static size_t Pending();
};

// Runs fn(arg) on this thread once it has released the last layer lock and delivered the
// notifications held until then (at once when it holds none). A session defers the write of
// its data acks this way, so that an answer its application sends from the notification
// carries them. The same (fn, arg) deferred twice runs once. fn is called with no layer lock
// held and may take any of them; arg must outlive the thread's pass (session objects live
// until the manager stops).
void AfterNotifications(void (*fn)(void*), void* arg);

// Tells the application that an event of sessionId was queued: at once when the thread holds
// no layer lock, else once it has released the last (then true: the event stays queued for
// the next GetEvent either way, and a failed delivery is only logged).
bool NotifyApplication(const WBASE_NOTIFY& notify, uint16_t sessionId, int32_t event);
// The same for a session's target, resolved when delivered (see NotifyTarget): true as well
// when it is dropped because the target was closed.
bool NotifyApplication(NotifyTarget& target, uint16_t sessionId, int32_t event);

}  // namespace zmsession
