// Subjects: signals that are sent to by hand and shared by every subscriber (hot), and what
// is built on them.
//
// - Subject<T>: passes each event to the subscribers it has at that moment; nothing is
//   replayed to later ones, except the terminal event: a subscriber that comes after it gets
//   it at once.
// - ReplaySubject<T>: a new subscriber first gets the values sent so far (the last
//   `capacity` of them) and the terminal event, if any, then everything later.
// - BehaviorSubject<T>: a replay subject of capacity 1 that starts with a value.
// - Property<T>: a value that can be read and assigned from any thread; its signal sends the
//   current value first, then every assignment (Publish::EveryAssignment) or only those that
//   change it (Publish::DistinctValues). channel() binds it both ways.
// - Channel<T>: two terminals; what one end sends, the other end's subscribers get. The
//   leading end's subscribers also get the following end's latest value first.
// - MulticastConnection<T>: shares one subscription of a signal through a subject; connect()
//   subscribes once, later calls return the same Disposable.
//
// Handles: copies of a subject, property, channel or connection share one.
//
// Delivery and order: each event takes a place in its subject's order and is passed on, in
// its turn, on the thread that sent it, after every event before it: a thread that sends while
// another one's event is being passed on waits for it. So every subscriber sees the same
// order and is never called from two threads at once. A plain subject gives the place with
// one atomic add and reads its subscribers in the event's turn: an event reaches those that
// are there when its turn comes, and a terminal event comes after every value that took its
// place before it. A replaying subject (and a property) gives the place under its mutex,
// together with the value it keeps, and the event goes to the subscribers it was taken with:
// a new subscriber gets what it replays and then each later event once and in order, and
// every subscriber ends on the latest value a property reads.
//
// A handler may send (the event is passed on on the same thread before the outer send
// returns, once the outer one has reached every subscriber: in the same turn, or in its own
// when another event took its place meanwhile or the subject replays), subscribe (the new
// one misses the events it sent before) or dispose (gets nothing more). A send from inside a handler of another subject never waits:
// when an earlier event is being passed on, it is left to the thread passing on the one
// before it, which passes it on in its turn (so two subjects whose handlers send to each
// other on two threads, as properties bound both ways do, cannot wait for each other); the
// send returns at once. A handler must not wait for another thread that sends to the same
// subject outside a handler (that thread waits for the handler), nor throw (its event would
// keep the turn, and later sends would wait for it). A handler may let go of the last handle
// of the subject it is called by (delete what owns it): the subject is freed once this
// thread is through passing on its events.
//
// Locks, none held while a subscriber is called, none taken inside another except as said:
// - the subject's mutex guards its list of subscribers, replay buffer, end and the events
//   left to it;
// - a subscription's own lock (taken inside the subject's mutex) queues what arrives before
//   its replay is through;
// - the sleep lock, taken alone, is where a thread waiting for its turn sleeps.
// The end of a turn is a plain store followed by a look at who waits (sleepers, an event left
// for the next turn, lists retired). A thread that goes to sleep, leaves an event or retires a
// list marks that and then runs a barrier that makes every running thread of the process
// execute a full one (membarrier; where the kernel lacks it, both sides use full fences).
// So either the thread ending the turn sees the mark, or the marking thread sees the turn
// ended: no wake-up and no hand-off is missed, and an uncontended send stays at one atomic
// read-modify-write. A thread waiting for its turn sleeps without a time-out.
//
// An event points to the list of subscribers it reaches (no share of it is taken per event).
// A list that a subscription or a disposal replaces is kept, under the subject's mutex, while
// an event may still be on its way to it, that is until every place taken so far was served;
// it is let go of (outside the lock) by whichever comes last of the change and the end of
// that turn. So a subscriber disposed during a delivery is freed once that send returns.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/reactive/Signal.h"

namespace zmplatform::rx {

namespace detail {

// A subject whose last handle was let go of while a thread was passing events on (a handler
// deleted what owns it): freed once that thread's outermost send is through, as the thread
// may still be passing on that subject's events. Nothing else can reach it by then: every
// handle, signal and observer of it is gone, and its Disposables hold it weakly.
struct Doomed {
    Doomed* next = nullptr;
    void (*destroy)(Doomed*) = nullptr;
};

// What the calling thread is doing with subjects. Its address tells the thread apart.
struct PassingThread {
    int depth = 0;             // how many subjects' events it is passing on now (see Depth)
    Doomed* doomed = nullptr;  // freed when depth is back to 0
};
inline PassingThread& ThisPassingThread() {
    thread_local PassingThread thread;
    return thread;
}
inline int& PassingDepth() { return ThisPassingThread().depth; }
[[gnu::noinline]] inline void FreeDoomed(PassingThread& self) {
    while (Doomed* d = self.doomed) {
        self.doomed = d->next;
        d->destroy(d);
    }
}

// The two sides of a barrier that costs nothing on the side that runs on every send (a turn
// ends with a plain store and then looks at who waits) and all the more on the side that
// runs rarely (a thread that is about to sleep or leave an event). The heavy side makes every
// running thread of the process execute a full barrier (membarrier), so either the ender
// sees the waiter's mark or the waiter sees the turn ended. Where the kernel does not offer
// that, both sides are full fences. Set up once, before the first subject exists.
inline std::atomic<bool> g_barriersAreFences{true};
inline void SetUpBarriers() {
    static const bool ready = [] {
        if (syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0)
            g_barriersAreFences.store(false);
        return true;
    }();
    (void)ready;
}
inline void LightBarrier() {
    if (g_barriersAreFences.load(std::memory_order_relaxed))
        std::atomic_thread_fence(std::memory_order_seq_cst);
    else
        std::atomic_signal_fence(std::memory_order_seq_cst);
}
inline void HeavyBarrier() {
    if (g_barriersAreFences.load(std::memory_order_relaxed) ||
        syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) != 0)
        std::atomic_thread_fence(std::memory_order_seq_cst);
}

template <class T>
class SubjectCore : public std::enable_shared_from_this<SubjectCore<T>>, private Doomed {
public:
    // capacity: how many values a new subscriber is replayed (0: none). equal (when set)
    // drops a value equal to the latest one.
    explicit SubjectCore(size_t capacity, std::function<bool(const T&, const T&)> equal = nullptr)
        : m_capacity(capacity),
          m_equal(std::move(equal)),
          m_list(std::make_shared<const List>()),
          m_current(m_list.get()) {
        SetUpBarriers();
    }

    // Dropped when the subject ended or (with equal) when equal to the latest value. A
    // subscriber that subscribed with origin (not 0) does not get it.
    void Next(const T& value, uint64_t origin = 0) {
        if (m_capacity == 0) {
            PassingThread& self = ThisPassingThread();
            if (m_passer.load(std::memory_order_relaxed) != &self) {
                const uint64_t ticket = m_nextTicket.fetch_add(1, std::memory_order_seq_cst);
                if (m_serving.load(std::memory_order_acquire) == ticket)
                    PassInTurn(value, origin, ticket, self);
                else
                    Run(Current{&value, nullptr, nullptr, origin, ticket}, nullptr, false);
                return;
            }
        }
        Current event{&value, nullptr, nullptr, origin, kInTurn};
        if (m_capacity > 0) {
            // The value kept for replay and the place in the order are taken together, so a
            // new subscriber gets each value once: replayed, or passed on to its entry.
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_end) return;
            if (m_equal && !m_buffer.empty() && m_equal(m_buffer.back(), value)) return;
            if (m_buffer.size() == m_capacity) m_buffer.pop_front();
            m_buffer.push_back(value);
            event.list = m_list.get();
            event.ticket = m_nextTicket.fetch_add(1, std::memory_order_seq_cst);
        } else if (!Passing() || OthersWaiting()) {
            event.ticket = m_nextTicket.fetch_add(1, std::memory_order_seq_cst);
        }
        Pass(event);
    }

    void End(std::optional<Error> error) {
        Ending ending;
        Current event{nullptr, &ending, nullptr, 0, kInTurn};
        Retired done;  // released outside the lock
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_end) return;
            m_end = Ending{std::move(error)};
            ending = *m_end;
            if (m_capacity > 0) {
                event.ticket = m_nextTicket.fetch_add(1, std::memory_order_seq_cst);
                event.list = m_list.get();
                done = Replace(std::make_shared<const List>());
            } else if (!Passing() || OthersWaiting()) {
                event.ticket = m_nextTicket.fetch_add(1, std::memory_order_seq_cst);
            }
        }
        Pass(event);
    }

    Disposable Subscribe(const Subscriber<T>& subscriber, uint64_t origin = 0) {
        auto entry = std::make_shared<Entry>(subscriber, origin);
        Retired done;  // released outside the lock
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            std::lock_guard<std::mutex> entryLock(entry->mutex);
            for (const T& v : m_buffer) entry->pending.push_back(Event{v, std::nullopt});
            if (m_end) {
                entry->pending.push_back(Event{std::nullopt, *m_end});
            } else {
                auto list = std::make_shared<List>(*m_list);
                list->push_back(entry);
                done = Replace(std::move(list));
            }
        }
        entry->DrainReplay();
        std::weak_ptr<SubjectCore> weak = this->shared_from_this();
        Entry* key = entry.get();
        return Disposable::create([weak, key] {
            if (auto core = weak.lock()) core->Remove(key);
        });
    }

    std::optional<T> Latest() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_buffer.empty()) return std::nullopt;
        return m_buffer.back();
    }

    size_t SubscriberCount() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_list->size();
    }

    // Subjects are made here: freed through Free.
    template <class... Args>
    static std::shared_ptr<SubjectCore> Make(Args&&... args) {
        return std::shared_ptr<SubjectCore>(new SubjectCore(std::forward<Args>(args)...), &SubjectCore::Free);
    }

    // Frees core, or, while this thread passes events on (it may be passing on core's: a
    // handler let go of the last handle), once its outermost send is through.
    static void Free(SubjectCore* core) noexcept {
        PassingThread& self = ThisPassingThread();
        if (self.depth == 0) {
            delete core;
            return;
        }
        Doomed& doomed = *core;
        doomed.destroy = [](Doomed* d) { delete static_cast<SubjectCore*>(d); };
        doomed.next = self.doomed;
        self.doomed = &doomed;
    }

private:
    // The ticket of an event that has no place of its own in the order: it is passed on in
    // the turn of the event whose handler sent it, or (before it is taken) one that has not
    // taken its place yet.
    static constexpr uint64_t kInTurn = std::numeric_limits<uint64_t>::max();

    struct Ending {
        std::optional<Error> error;  // none: completed
    };
    struct Event {
        std::optional<T> value;
        std::optional<Ending> end;
    };

    // One subscriber. Until its replay is through, events that arrive are queued behind it.
    struct Entry {
        Entry(Subscriber<T> s, uint64_t o) : subscriber(std::move(s)), origin(o) {}

        void Deliver(const T& value) {
            if (!live.load(std::memory_order_acquire)) {
                std::lock_guard<std::mutex> lock(mutex);
                if (!live.load(std::memory_order_relaxed)) {
                    pending.push_back(Event{value, std::nullopt});
                    return;
                }
            }
            subscriber.sendNext(value);
        }
        void DeliverEnd(const Ending& end) {
            if (!live.load(std::memory_order_acquire)) {
                std::lock_guard<std::mutex> lock(mutex);
                if (!live.load(std::memory_order_relaxed)) {
                    pending.push_back(Event{std::nullopt, end});
                    return;
                }
            }
            Send(end);
        }
        void Send(const Ending& end) {
            if (end.error)
                subscriber.sendError(*end.error);
            else
                subscriber.sendCompleted();
        }
        // Passes on the queued events, then lets later ones through directly.
        void DrainReplay() {
            for (;;) {
                Event event;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    if (pending.empty()) {
                        live.store(true, std::memory_order_release);
                        return;
                    }
                    event = std::move(pending.front());
                    pending.pop_front();
                }
                if (event.value)
                    subscriber.sendNext(*event.value);
                else
                    Send(*event.end);
            }
        }

        Subscriber<T> subscriber;
        const uint64_t origin;  // values sent with this origin skip it (0: none)
        std::atomic<bool> live{false};
        std::mutex mutex;  // guards pending until live
        std::deque<Event> pending;
    };
    using List = std::vector<std::shared_ptr<Entry>>;

    // An event with its place in the order and, when it was taken with one, the subscribers
    // it goes to (none: the list current in its turn), as it waits in a queue (it owns its
    // value), and as it is being passed on (it points to the value).
    struct Waiting {
        std::optional<T> value;
        std::optional<Ending> end;
        const List* list = nullptr;
        uint64_t origin = 0;
        uint64_t ticket = 0;
    };
    struct Current {
        const T* value;     // set for a value
        const Ending* end;  // set for the terminal event
        const List* list;   // when set, alive until the event's turn is over (see Retire)
        uint64_t origin;
        uint64_t ticket;
    };
    static Waiting Own(const Current& e) {
        Waiting w{std::nullopt, std::nullopt, e.list, e.origin, e.ticket};
        if (e.value) w.value.emplace(*e.value);
        if (e.end) w.end.emplace(*e.end);
        return w;
    }
    static Waiting& Hold(std::unique_ptr<Waiting>& held) {
        if (!held) held = std::make_unique<Waiting>();
        return *held;
    }
    static Current View(const Waiting& w) {
        return Current{w.value ? &*w.value : nullptr, w.end ? &*w.end : nullptr, w.list, w.origin, w.ticket};
    }

    // True on the thread passing an event of this subject on, inside its handlers.
    bool Passing() const { return m_passer.load(std::memory_order_relaxed) == &ThisPassingThread(); }
    // Called while passing an event on: another event took its place after the one being
    // passed on. A send from a handler then takes a place of its own behind it: that event's
    // send may have returned before the handler's began (it was left to this thread), and an
    // end passed on first would drop it.
    bool OthersWaiting() const {
        return m_nextTicket.load(std::memory_order_relaxed) != m_serving.load(std::memory_order_relaxed) + 1;
    }

    // Passes event on on this thread once every event before it was passed on. An event
    // sent from inside a handler of this subject is queued and passed on, in the same turn,
    // once the outer one has reached every subscriber (in its own turn when another event
    // took its place meanwhile, and always with a replay buffer, as the buffer holds it in
    // the order it was taken). One sent from inside a handler of another subject does not
    // wait for its turn (the thread it would wait for may be waiting for this one): unless its
    // turn has come, it is left to the thread that passes on the event before it.
    void Pass(const Current& event) {
        if (Passing()) {
            Waiting w = Own(event);
            if (!w.list && w.value) w.list = m_current.load(std::memory_order_seq_cst);
            m_nested->push_back(std::move(w));
            return;
        }
        Run(event, nullptr, false);
    }

    // The common send: a value of a plain subject whose turn came at once, sent by a thread
    // that is not passing on this subject's events (it may be inside another subject's
    // handler). What is out of the ordinary (events its handlers sent,
    // one left for the next turn) goes on in Serve.
    void PassInTurn(const T& value, uint64_t origin, uint64_t ticket, PassingThread& self) {
        Depth depth{self};
        std::vector<Waiting> nested;  // allocates only when used
        m_passer.store(&self, std::memory_order_relaxed);
        m_nested = &nested;
        if (!m_closed) DeliverValue(value, origin, m_current.load(std::memory_order_seq_cst));
        if (!nested.empty()) [[unlikely]] {
            const Current first{&value, nullptr, nullptr, origin, ticket};
            Serve(self, nested, first, nullptr, true, true);
            return;
        }
        m_nested = nullptr;
        m_passer.store(nullptr, std::memory_order_relaxed);
        EndTurn(ticket);
        if (m_leftCount.load(std::memory_order_relaxed) != 0) [[unlikely]]
            ServeLeft(self, nested, ticket + 1);
    }

    // Counts the subjects this thread passes events on for; declared before what it passes
    // on, so ended last: the outermost one frees what was let go of meanwhile.
    struct Depth {
        explicit Depth(PassingThread& s) : self(s) { ++self.depth; }
        ~Depth() {
            if (--self.depth == 0 && self.doomed) FreeDoomed(self);
        }
        PassingThread& self;
    };

    // turn: known to be first's turn (held, when set, owns what first points to).
    void Run(const Current& first, std::unique_ptr<Waiting> held, bool turn) {
        PassingThread& self = ThisPassingThread();
        Depth depth{self};
        std::vector<Waiting> nested;  // allocates only when used
        Serve(self, nested, first, std::move(held), turn, false);
    }

    // Passes the event left for ticket on, if no other thread took it.
    [[gnu::noinline]] void ServeLeft(PassingThread& self, std::vector<Waiting>& nested, uint64_t ticket) {
        std::unique_ptr<Waiting> held;
        if (!TakeLeft(ticket, held)) return;
        const Current view = View(*held);
        Serve(self, nested, view, std::move(held), true, false);
    }

    // Passes first on, then the events its handlers sent and those left to this thread, each
    // in its turn. Events are passed by pointer: copying them whole costs more than the rest
    // of a send. delivered: first reached its subscribers already in this turn (its handlers'
    // sends are in nested).
    [[gnu::noinline]] void Serve(PassingThread& self, std::vector<Waiting>& nested, const Current& first,
                                 std::unique_ptr<Waiting> held, bool turn, bool delivered) {
        size_t next = 0;
        const Current* event = &first;
        Current view{};  // what event points to once it is not first
        for (;;) {
            if (!delivered) {
                if (!turn && m_serving.load(std::memory_order_acquire) != event->ticket &&
                    !TakeTurn(event, view, held)) {
                    if (next == nested.size()) return;
                    Hold(held) = std::move(nested[next++]);
                    view = View(*held);
                    event = &view;
                    continue;
                }
                m_passer.store(&self, std::memory_order_relaxed);
                m_nested = &nested;
                Deliver(*event);
            }
            delivered = false;
            const uint64_t ticket = event->ticket;
            while (next < nested.size() && nested[next].ticket == kInTurn) {
                Hold(held) = std::move(nested[next++]);
                view = View(*held);
                Deliver(view);
            }
            m_nested = nullptr;
            m_passer.store(nullptr, std::memory_order_relaxed);
            EndTurn(ticket);
            turn = m_leftCount.load(std::memory_order_relaxed) != 0 && TakeLeft(ticket + 1, held);
            if (!turn) {
                if (next == nested.size()) return;
                Hold(held) = std::move(nested[next++]);
            }
            view = View(*held);
            event = &view;
        }
    }

    // A value to the subscribers on list, in its turn. Out of line: the loop keeps what it
    // reads in registers (inlined into the send, it reloads them from the stack per subscriber).
    [[gnu::noinline]] void DeliverValue(const T& value, uint64_t origin, const List* list) {
        if (origin == 0) {
            for (const auto& entry : *list) entry->Deliver(value);
        } else {
            for (const auto& entry : *list)
                if (entry->origin != origin) entry->Deliver(value);
        }
    }

    // Called in the event's turn.
    void Deliver(const Current& event) {
        if (event.value) {
            if (m_closed) return;
            DeliverValue(*event.value, event.origin,
                         event.list ? event.list : m_current.load(std::memory_order_seq_cst));
            return;
        }
        m_closed = true;
        const List* list = event.list;
        if (!list) {
            // Without a replay buffer the end takes the subscribers it reaches in its turn,
            // so the values taken before it still reach them.
            std::lock_guard<std::mutex> lock(m_mutex);
            list = m_list.get();
            Replace(std::make_shared<const List>());  // kept: this turn is not over
        }
        for (const auto& entry : *list) entry->DeliverEnd(*event.end);
    }

    // Ends the turn of ticket: the next one's thread may go on.
    void EndTurn(uint64_t ticket) {
        // Paired with the heavy barrier of a thread that goes to sleep, leaves an event or
        // retires a list: either it sees the turn ended, or this thread sees its mark (here,
        // and in the senders' look at the event left for the next turn).
        m_serving.store(ticket + 1, std::memory_order_release);
        LightBarrier();
        if (m_sleepers.load(std::memory_order_relaxed) > 0) {
            { std::lock_guard<std::mutex> lock(m_sleepMutex); }
            m_wake.notify_all();
        }
        if (m_hasRetired.load(std::memory_order_relaxed)) ReleaseRetired();
    }

    // True once it is event's turn; false when the event was left to another thread.
    // When the event is taken back from where it was left, event is pointed to view.
    bool TakeTurn(const Current*& event, Current& view, std::unique_ptr<Waiting>& held) {
        const uint64_t ticket = event->ticket;
        if (PassingDepth() == 1) {  // passing on nothing else
            WaitForTurn(ticket);
            return true;
        }
        if (m_serving.load(std::memory_order_acquire) == ticket) return true;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_left.emplace(ticket, Own(*event));
            m_leftCount.fetch_add(1, std::memory_order_relaxed);
        }
        // The turn may have ended meanwhile, its thread not seeing the event left: then it
        // is this thread's to pass on (see EndTurn).
        HeavyBarrier();
        if (m_serving.load(std::memory_order_acquire) == ticket && TakeLeft(ticket, held)) {
            view = View(*held);
            event = &view;
            return true;
        }
        return false;
    }

    // Takes the event left with ticket, if any (and if no other thread took it).
    bool TakeLeft(uint64_t ticket, std::unique_ptr<Waiting>& held) {
        if (m_leftCount.load(std::memory_order_relaxed) == 0) return false;
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_left.find(ticket);
        if (it == m_left.end()) return false;
        Hold(held) = std::move(it->second);
        m_left.erase(it);
        m_leftCount.fetch_sub(1, std::memory_order_relaxed);
        return true;
    }

    // Returns once the turn of ticket has come (or gone).
    void WaitForTurn(uint64_t ticket) {
        for (int spin = 0; spin < 64; ++spin)
            if (m_serving.load(std::memory_order_acquire) >= ticket) return;
        // Counted as asleep, under the sleep lock, before the turn is looked at again: a
        // thread that ends a turn after that sees the count (see EndTurn), takes the sleep
        // lock (so this thread is either before its look or asleep) and wakes it.
        std::unique_lock<std::mutex> lock(m_sleepMutex);
        m_sleepers.fetch_add(1, std::memory_order_relaxed);
        HeavyBarrier();
        while (m_serving.load(std::memory_order_acquire) < ticket) m_wake.wait(lock);
        m_sleepers.fetch_sub(1, std::memory_order_relaxed);
    }

    void Remove(const Entry* key) {
        Retired done;  // released outside the lock
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto list = std::make_shared<List>();
            list->reserve(m_list->size());
            for (const auto& e : *m_list)
                if (e.get() != key) list->push_back(e);
            if (list->size() == m_list->size()) return;
            done = Replace(std::move(list));
        }
    }

    // Keeps a replaced list while an event may still be on its way to it (the events point
    // to their list, they do not own it), and hands back, for the caller to release outside
    // the lock, the lists no event can reach any more. Called under m_mutex. An event is on
    // its way from taking its place until its turn is over, so a list may go once every
    // place taken was served. The flag is raised, and the new list published, before the
    // places are looked at; a thread that takes a place after that reads the new list.
    using Retired = std::vector<std::shared_ptr<const List>>;
    Retired Replace(std::shared_ptr<const List> list) {
        std::shared_ptr<const List> old = std::exchange(m_list, std::move(list));
        m_current.store(m_list.get(), std::memory_order_seq_cst);
        m_retired.push_back(std::move(old));
        m_hasRetired.store(true, std::memory_order_seq_cst);
        // With an event on its way, the thread that ends its turn must see the flag (or this
        // one the turn ended).
        if (m_serving.load(std::memory_order_seq_cst) != m_nextTicket.load(std::memory_order_seq_cst))
            HeavyBarrier();
        return TakeRetired();
    }
    Retired TakeRetired() {
        Retired done;
        if (m_serving.load(std::memory_order_seq_cst) != m_nextTicket.load(std::memory_order_seq_cst)) return done;
        m_hasRetired.store(false, std::memory_order_relaxed);
        done.swap(m_retired);
        return done;
    }
    void ReleaseRetired() {
        Retired done;  // released outside the lock
        std::lock_guard<std::mutex> lock(m_mutex);
        done = TakeRetired();
    }

    const size_t m_capacity;
    const std::function<bool(const T&, const T&)> m_equal;
    mutable std::mutex m_mutex;
    std::shared_ptr<const List> m_list;  // replaced, never changed in place
    std::atomic<const List*> m_current;  // m_list's list, for events that take it in their turn
    Retired m_retired;                   // replaced lists events may still point to
    std::atomic<bool> m_hasRetired{false};
    std::deque<T> m_buffer;
    std::optional<Ending> m_end;
    // The places in the order: the next one to take, and the one whose turn it is (its
    // event alone is being passed on).
    std::atomic<uint64_t> m_nextTicket{0};
    std::atomic<uint64_t> m_serving{0};
    bool m_closed = false;  // the end was passed on; touched in a turn only
    // Threads asleep waiting for their turn, and where they sleep.
    std::atomic<uint32_t> m_sleepers{0};
    std::mutex m_sleepMutex;
    std::condition_variable m_wake;
    // The thread passing an event on now, and where events sent from its handlers wait.
    std::atomic<const PassingThread*> m_passer{nullptr};
    std::vector<Waiting>* m_nested = nullptr;  // touched only by the passing thread
    // Events sent from inside handlers of other subjects, left to the thread whose turn
    // comes before theirs (under the mutex), and how many there are.
    std::map<uint64_t, Waiting> m_left;
    std::atomic<uint32_t> m_leftCount{0};
};

template <class T>
class SubjectObserver final : public Observer<T> {
public:
    explicit SubjectObserver(std::shared_ptr<SubjectCore<T>> core) : m_core(std::move(core)) {}
    void onNext(const T& value) override { m_core->Next(value); }
    void onError(const Error& error) override { m_core->End(error); }
    void onCompleted() override { m_core->End(std::nullopt); }

private:
    std::shared_ptr<SubjectCore<T>> m_core;
};

}  // namespace detail

template <class T>
class Subject {
public:
    Subject() : Subject(detail::SubjectCore<T>::Make(0)) {}

    void sendNext(const T& value) const { m_core->Next(value); }
    void sendError(const Error& error) const { m_core->End(error); }
    void sendCompleted() const { m_core->End(std::nullopt); }

    Signal<T> signal() const {
        auto core = m_core;
        return Signal<T>::create([core](const Subscriber<T>& s) { return core->Subscribe(s); });
    }
    operator Signal<T>() const { return signal(); }
    // An observer that sends into this subject (to subscribe it to a signal).
    std::shared_ptr<Observer<T>> asObserver() const { return std::make_shared<detail::SubjectObserver<T>>(m_core); }
    size_t subscriberCount() const { return m_core->SubscriberCount(); }

protected:
    explicit Subject(std::shared_ptr<detail::SubjectCore<T>> core) : m_core(std::move(core)) {}
    std::shared_ptr<detail::SubjectCore<T>> m_core;
};

template <class T>
class ReplaySubject : public Subject<T> {
public:
    explicit ReplaySubject(size_t capacity = std::numeric_limits<size_t>::max())
        : Subject<T>(detail::SubjectCore<T>::Make(capacity == 0 ? 1 : capacity)) {}
};

template <class T>
class BehaviorSubject : public Subject<T> {
public:
    explicit BehaviorSubject(T initial) : Subject<T>(detail::SubjectCore<T>::Make(1)) {
        this->m_core->Next(initial);
    }
    // The latest value sent.
    T value() const { return *this->m_core->Latest(); }
};

template <class T>
class ChannelTerminal {
public:
    ChannelTerminal(Signal<T> values, std::shared_ptr<Observer<T>> otherEnd)
        : m_values(std::move(values)), m_otherEnd(std::move(otherEnd)) {}

    // What the other end sends.
    Signal<T> values() const { return m_values; }
    // Sends to the other end.
    void sendNext(const T& value) const { m_otherEnd->onNext(value); }
    void sendError(const Error& error) const { m_otherEnd->onError(error); }
    void sendCompleted() const { m_otherEnd->onCompleted(); }

private:
    Signal<T> m_values;
    std::shared_ptr<Observer<T>> m_otherEnd;
};

template <class T>
class Channel {
public:
    Channel() {
        ReplaySubject<T> toLeading(1);
        Subject<T> toFollowing;
        m_leading = std::make_shared<ChannelTerminal<T>>(toLeading.signal(), toFollowing.asObserver());
        m_following = std::make_shared<ChannelTerminal<T>>(toFollowing.signal(), toLeading.asObserver());
    }
    const ChannelTerminal<T>& leading() const { return *m_leading; }
    const ChannelTerminal<T>& following() const { return *m_following; }

private:
    std::shared_ptr<ChannelTerminal<T>> m_leading, m_following;
};

// Binds two terminals both ways: `a` gets b's values (b's current one first), and b gets a's
// values after a's first. The Disposable ends both directions.
template <class T>
Disposable bind(const ChannelTerminal<T>& a, const ChannelTerminal<T>& b) {
    CompositeDisposable both;
    ChannelTerminal<T> to = a, from = b;
    both.add(b.values().subscribe([to](const T& v) { to.sendNext(v); }));
    both.add(a.values().skip(1).subscribe([from](const T& v) { from.sendNext(v); }));
    return both;
}

enum class Publish { EveryAssignment, DistinctValues };

template <class T>
class Property {
public:
    explicit Property(T initial = T(), Publish publish = Publish::EveryAssignment)
        : m_core(detail::SubjectCore<T>::Make(
              1, publish == Publish::DistinctValues ? std::function<bool(const T&, const T&)>(std::equal_to<T>())
                                                    : nullptr)) {
        m_core->Next(initial);
    }

    T get() const { return *m_core->Latest(); }
    // Assigns value and publishes it (unless only distinct values are and it is equal).
    void set(const T& value) const { m_core->Next(value); }
    const Property& operator=(const T& value) const {
        set(value);
        return *this;
    }

    // The current value, then every published assignment.
    Signal<T> signal() const {
        auto core = m_core;
        return Signal<T>::create([core](const Subscriber<T>& s) { return core->Subscribe(s); });
    }

    // A terminal that sends the property's values (current first) and assigns what it is
    // sent. A value assigned through the terminal is not sent back to it.
    ChannelTerminal<T> channel() const;

private:
    std::shared_ptr<detail::SubjectCore<T>> m_core;
};

namespace detail {

// The property end of a channel: assigns what it is sent under an origin of its own, so that
// the subscriptions of its terminal skip the echo (whichever thread passes it on).
template <class T>
class PropertyChannelObserver final : public Observer<T> {
public:
    explicit PropertyChannelObserver(std::shared_ptr<SubjectCore<T>> core) : m_core(std::move(core)) {}
    void onNext(const T& value) override { m_core->Next(value, m_origin); }
    void onError(const Error&) override {}
    void onCompleted() override {}
    uint64_t origin() const { return m_origin; }

private:
    static uint64_t NewOrigin() {
        static std::atomic<uint64_t> last{0};
        return last.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    std::shared_ptr<SubjectCore<T>> m_core;
    const uint64_t m_origin = NewOrigin();
};

}  // namespace detail

template <class T>
ChannelTerminal<T> Property<T>::channel() const {
    auto observer = std::make_shared<detail::PropertyChannelObserver<T>>(m_core);
    auto core = m_core;
    uint64_t origin = observer->origin();
    Signal<T> values =
        Signal<T>::create([core, origin](const Subscriber<T>& s) { return core->Subscribe(s, origin); });
    return ChannelTerminal<T>(values, observer);
}

template <class T>
class MulticastConnection {
public:
    MulticastConnection(Signal<T> source, Subject<T> subject)
        : m_state(std::make_shared<State>(std::move(source), std::move(subject))) {}

    // The subject's signal: what the shared subscription sends, once connected.
    Signal<T> signal() const { return m_state->subject.signal(); }
    // Subscribes the subject to the source the first time; returns the Disposable of that one
    // subscription every time.
    Disposable connect() const {
        {
            std::lock_guard<std::mutex> lock(m_state->mutex);
            if (m_state->connected) return m_state->connection;
            m_state->connected = true;
        }
        m_state->connection.set(m_state->source.subscribe(m_state->subject.asObserver()));
        return m_state->connection;
    }

private:
    struct State {
        State(Signal<T> s, Subject<T> j) : source(std::move(s)), subject(std::move(j)) {}
        std::mutex mutex;
        bool connected = false;
        Signal<T> source;
        Subject<T> subject;
        SerialDisposable connection;
    };
    std::shared_ptr<State> m_state;
};

template <class T>
MulticastConnection<T> Signal<T>::publish() const {
    return MulticastConnection<T>(*this, Subject<T>());
}

template <class T>
MulticastConnection<T> Signal<T>::multicast(Subject<T> subject) const {
    return MulticastConnection<T>(*this, std::move(subject));
}

}  // namespace zmplatform::rx
