// Schedulers: where and when the reactive operators run a piece of work.
//
// - mainThread(): the main queue. It always defers, also when called on the main loop's
//   thread: the block runs in a later turn of the loop.
// - immediate(): runs the block at once on the calling thread. Its delayed blocks run on a
//   worker of the global pool.
// - background(qos): a serial lane of its own on the global pool (blocks run in the order
//   scheduled, one at a time); each call makes a new lane.
// - on(queue): the given dispatch queue; in order when the queue is serial.
//
// Delays are measured with WBASELIB::GetTickCount64 (the main queue's timers ride on the main
// loop's), so tests drive them with WBASELIB::TestClock. The Disposable a schedule returns
// cancels the block while it has not started and reads as disposed once it ran or was
// cancelled. A block refused by its queue (the main queue without a loop) is dropped and its
// Disposable reads as disposed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/dispatch/Dispatch.h"
#include "platform/reactive/Disposable.h"

namespace zmplatform::rx {

class Scheduler {
public:
    // An empty scheduler runs like immediate().
    Scheduler() = default;

    static Scheduler mainThread();
    static Scheduler immediate();
    static Scheduler background(QoS qos = QoS::Default);
    static Scheduler on(DispatchQueue queue);
    // The main thread's scheduler when called on the main loop's thread, else a new
    // background lane.
    static Scheduler currentOrBackground();

    Disposable schedule(std::function<void()> block) const;
    Disposable after(uint32_t delayMs, std::function<void()> block) const;

    bool isImmediate() const { return m_queue == DispatchQueue(); }
    bool isMainThread() const { return m_queue == DispatchQueue::main(); }
    // True on a thread that runs this scheduler's blocks now (any thread for immediate()).
    bool isCurrent() const;

private:
    DispatchQueue m_queue;
    std::shared_ptr<SerialQueue> m_owned;  // background(): the lane lives while a copy or a block does
};

}  // namespace zmplatform::rx
