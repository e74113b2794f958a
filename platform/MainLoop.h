// The application's main loop: the one thread on which the conference core, the bridges and
// the screens do their main-thread work.
//
// A MainLoop belongs to the thread that runs it (the thread that constructs it). Any thread
// may post work to it without waiting: posts run on the loop thread, one after another, in
// the order they were queued. Delayed tasks and repeating timers run on the same loop and
// are measured with WBASELIB::GetTickCount, so a test that installs WBASELIB::TestClock can
// advance the clock and call RunUntilIdle to fire them without sleeping.
//
// Posting never runs a task synchronously, not even from the loop thread. Work posted to a
// loop that has been destroyed (or to the main loop while there is none) is dropped: the
// post reports false and the task is destroyed unrun.
//
// The loop works in turns. One turn runs the posts that were queued when it began, in order,
// then the delayed tasks and timers that were due when it began (and still are pending), in
// due order, then every turn observer, in the order they were added (the screens lay out and
// draw there, once for everything the turn changed). A post made during a turn, by a task or
// an observer, runs in the next turn; a turn that ran no task calls no observer.
//
// The first MainLoop constructed while none is installed becomes the process's main loop,
// reached from anywhere through MainLoop::Main(); its destruction uninstalls it.
//
// Waiting: between turns a running loop waits on a condition variable of its own, unless a
// waiter is set (SetWaiter): then it sleeps in the waiter's wait (a window's event wait), and
// every post, new timer and Quit calls the waiter's wake.
//
// Locks: each loop has one mutex over its queued posts, timers, observers and waiter; a turn
// takes all the posts queued so far with one take of it and runs them, the timers and the
// observers with no lock held. The process-wide main-loop lock (who is the main loop) is never
// held together with a loop's mutex. The only calls made under a loop's mutex are the waiter's
// wake and the signal of the loop's own condition variable.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace zmplatform {

using LoopTask = std::function<void()>;
using LoopTimerId = uint64_t;     // 0 is never a valid timer
using LoopObserverId = uint64_t;  // 0 is never a valid observer
// How deep turns nest (RunOneTurn from inside a turn).
constexpr int kMaxNestedTurns = 4;
// A call without captures, for posts that must not allocate: run(a, b) on the loop thread,
// or drop(a, b) (when set) if the loop is destroyed before it ran. The destructor calls the
// drops on its own thread (the loop thread), once each, in queue order, with no lock held and
// after the loop stopped taking posts and stopped being the main loop: a drop may post (a post
// to the dying loop is refused) and take any lock, and must not wait for the loop.
using LoopCall = void (*)(void* a, void* b);

struct LoopCore;

// How a running loop sleeps between turns, in place of its own wait.
class LoopWaiter {
public:
    virtual ~LoopWaiter() = default;
    // On the loop thread, outside any turn: returns after at most ms of real time, or sooner
    // once wake was called (also when wake came before the wait began). It may post to the
    // loop (the input it took, say).
    virtual void wait(uint32_t ms) = 0;
    // From any thread, with the loop's lock held: must not call into the loop.
    virtual void wake() = 0;
};

// A handle to a loop that any thread may keep and use; it outlives the loop safely (every
// operation then fails). An empty handle (default-constructed) behaves like a dead loop.
class LoopRef {
public:
    LoopRef() = default;
    explicit LoopRef(std::shared_ptr<LoopCore> core) : m_core(std::move(core)) {}

    // Queues task; false (task destroyed unrun) when the loop is gone or task is empty.
    bool Post(LoopTask task) const;
    // Queues run(a, b). Allocates nothing while the queue has room (it grows by doubling and
    // never shrinks). False, and drop is not called, when the loop is gone or run is null.
    bool PostCall(LoopCall run, LoopCall drop, void* a, void* b) const;
    // Runs task once, delayMs after now; 0 when the loop is gone or task is empty.
    LoopTimerId PostDelayed(uint32_t delayMs, LoopTask task) const;
    // Runs task every intervalMs (at least 1) until cancelled; 0 when refused. A repeating
    // timer that fell behind by more than one interval fires once and is rescheduled from
    // the current time, it does not fire a burst of missed runs.
    LoopTimerId AddTimer(uint32_t intervalMs, LoopTask task) const;
    // The same, with the first run firstDelayMs after now.
    LoopTimerId AddTimerAfter(uint32_t firstDelayMs, uint32_t intervalMs, LoopTask task) const;
    // Cancels a delayed task or timer; true when it was still pending. A timer may cancel
    // itself from its own task.
    bool CancelTimer(LoopTimerId id) const;
    // Calls observer at the end of every turn that ran a task, until removed; 0 when the loop
    // is gone or observer is empty. From any thread; one added while a turn's observers are
    // being called is first called at the end of the next turn.
    LoopObserverId AddTurnObserver(LoopTask observer) const;
    // True when it was still added. An observer removed during a turn (also by itself or by an
    // earlier observer) is not called again.
    bool RemoveTurnObserver(LoopObserverId id) const;
    // Asks Run to return after the task it is running; from any thread.
    void Quit() const;
    // True while the loop exists.
    bool Alive() const;
    // True when called on the loop's own thread.
    bool IsLoopThread() const;

private:
    std::shared_ptr<LoopCore> m_core;
};

class MainLoop {
public:
    MainLoop();
    // Drops every pending post and timer (destroyed unrun, a call's drop called, see LoopCall);
    // later posts through handles are refused. Must run on the loop thread.
    ~MainLoop();
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

    // The installed main loop, or an empty handle when there is none.
    static LoopRef Main();
    // Posts to the installed main loop; false when there is none.
    static bool PostToMain(LoopTask task);
    static bool PostCallToMain(LoopCall run, LoopCall drop, void* a, void* b);

    LoopRef Ref() const { return LoopRef(m_core); }
    bool Post(LoopTask task) const { return Ref().Post(std::move(task)); }
    bool PostCall(LoopCall run, LoopCall drop, void* a, void* b) const { return Ref().PostCall(run, drop, a, b); }
    LoopTimerId PostDelayed(uint32_t delayMs, LoopTask task) const { return Ref().PostDelayed(delayMs, std::move(task)); }
    LoopTimerId AddTimer(uint32_t intervalMs, LoopTask task) const { return Ref().AddTimer(intervalMs, std::move(task)); }
    bool CancelTimer(LoopTimerId id) const { return Ref().CancelTimer(id); }
    LoopObserverId AddTurnObserver(LoopTask observer) const { return Ref().AddTurnObserver(std::move(observer)); }
    bool RemoveTurnObserver(LoopObserverId id) const { return Ref().RemoveTurnObserver(id); }
    void Quit() const { Ref().Quit(); }
    bool IsMain() const;
    // Replaces the wait between turns (see the head of this file); null goes back to the
    // loop's own wait. Loop thread only, not from inside a task; false when refused.
    bool SetWaiter(std::shared_ptr<LoopWaiter> waiter);

    // The calls below run work and belong to the loop thread: from any other thread, or
    // from inside a task of this loop (but for RunOneTurn), they do nothing and return 0 /
    // false.

    // Runs turns until one finds nothing to do: every queued post (also those queued
    // meanwhile) and every timer due at the time of the call; never waits. Returns the number
    // of tasks run (observers are not counted).
    uint32_t RunUntilIdle();
    // Runs one turn with the timers due now; never waits. Returns the number of tasks run.
    // Also from inside a task, timer or observer of this loop (a nested turn, for a handler
    // that must let pending input in before it answers), up to kMaxNestedTurns levels deep
    // (deeper: 0). A nested turn keeps the turn order: first the posts the enclosing turn has
    // not run yet, then those queued since, then the timers due now, then the observers when
    // a task ran; the enclosing turn then goes on with what is left to it (its posts are gone,
    // its due timers that ran are skipped). It never waits, and does not stop for Quit or for
    // a RunUntil condition: the enclosing run looks at those once the task returns.
    uint32_t RunOneTurn();
    // Runs until Quit; between turns it waits for posts and the next timer, in slices of
    // WBASELIB::RealWaitSlice so that an advanced test clock is noticed. False when refused.
    // Quit ends the turn after the task it is running: the rest of its posts and timers run
    // first in the next run, its observers are still called.
    bool Run();
    // Runs turns until done() is true (checked after every task and at least every wait slice;
    // a turn ends early when it holds) or timeoutMs of the loop's clock have passed. True when
    // done() held. Under a frozen test clock the time-out passes only as far as the clock is
    // advanced.
    bool RunUntil(const std::function<bool()>& done, uint32_t timeoutMs);

private:
    std::shared_ptr<LoopCore> m_core;
};

}  // namespace zmplatform
