// Waiting on work of the dispatch queues: a counting semaphore and a group of blocks.
//
// Both are handles: copies share one semaphore or group, which lives as long as a copy does
// (a block may keep one after its creator has gone). Waits are BlockingRegions and their
// time-outs are measured with WBASELIB::GetTickCount64 (in slices of RealWaitSlice), so under a
// frozen test clock a wait times out only as far as the clock is advanced.
//
// Locks: one mutex per semaphore or group, never held while a block runs or is posted.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/dispatch/Dispatch.h"

namespace zmplatform {

class DispatchSemaphore {
public:
    explicit DispatchSemaphore(uint32_t initial = 0);
    // Adds one to the count, waking one waiter.
    void signal() const;
    // Takes one from the count, waiting while it is 0: true when taken, false when timeoutMs
    // passed first (kWaitForever: no time-out).
    bool wait(uint32_t timeoutMs = kWaitForever) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

class DispatchGroup {
public:
    DispatchGroup();
    // One more piece of work in flight.
    void enter() const;
    // One piece done; false (nothing changes) when none was in flight.
    bool leave() const;
    // Runs block on queue as a member of the group: it leaves when the block has run or was
    // destroyed unrun. False when the queue refused it (the group is unchanged).
    bool async(const DispatchQueue& queue, DispatchBlock block) const;
    // Posts block to queue once nothing is in flight (at once when nothing is now). False when
    // block is empty; a queue gone by then drops it.
    bool notify(const DispatchQueue& queue, DispatchBlock block) const;
    // Waits until nothing is in flight: true then, false when timeoutMs passed first.
    bool wait(uint32_t timeoutMs = kWaitForever) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

}  // namespace zmplatform
