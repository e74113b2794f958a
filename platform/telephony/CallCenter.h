// The device's telephone calls. A desktop has no phone: calls are reported to the device by the
// caller (a test, or the script command "phone incoming|dial|connect|end") through report(),
// and every live call centre hears of each one on its own serial queue, in order.
//
// Call states: 0 dialling (an outgoing call being set up), 1 incoming (ringing), 2 connected,
// 3 disconnected. A report of any other state is refused (false) and nobody hears of it.
//
// Locks: the registry's lock (the live centres) and each centre's own lock (its handler and
// its calls); the registry's is taken first, never both at once by this code. No lock is held
// while a handler runs, so a handler may do anything, including replacing itself or reporting
// another call. Once the centre is freed its queued events are dropped unrun; but neither
// freeing it nor replacing its handler waits for a handler call already under way on its queue
// (drain() does), so what a handler uses must outlive that call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dispatch/Dispatch.h"

namespace zmplatform {

enum CallState : int64_t {
    kCallStateDialing = 0,
    kCallStateIncoming = 1,
    kCallStateConnected = 2,
    kCallStateDisconnected = 3,
};

struct PhoneCall {
    std::string callID;
    int64_t callState = kCallStateDisconnected;
};

class CallCenter : public std::enable_shared_from_this<CallCenter> {
public:
    using Handler = std::function<void(const PhoneCall&)>;

    static std::shared_ptr<CallCenter> make();
    ~CallCenter();
    CallCenter(const CallCenter&) = delete;
    CallCenter& operator=(const CallCenter&) = delete;

    // Called on the centre's queue for every call event from now on; empty: nobody.
    void setCallEventHandler(Handler handler);
    // The calls not yet disconnected, as this centre heard of them.
    std::vector<PhoneCall> currentCalls() const;
    // The queue the handler runs on.
    DispatchQueue queue() const { return m_queue.queue(); }
    // Returns once every event queued for this centre so far was handled (tests).
    void drain() const;

    // A call event of the device; false for a state outside the four or an empty id.
    static bool report(const std::string& callID, int64_t state);
    // "incoming", "dial", "connect" or "end" of the script command; -1 for any other word.
    static int64_t stateOfWord(const std::string& word);

private:
    CallCenter();
    void deliver(const PhoneCall& call);

    SerialQueue m_queue;
    mutable std::mutex m_lock;
    Handler m_handler;               // guarded by m_lock
    std::vector<PhoneCall> m_calls;  // guarded by m_lock
};

}  // namespace zmplatform
