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
// Delivery and locks: each subject has one mutex, held only to read or change its list of
// subscribers, its replay buffer and its end, and to give each event its place in the order
// (the order of the lock, which is also the order of the latest value a property reads);
// never while a subscriber is called. Each event is passed on on the thread that sent it,
// after every event before it: a thread that sends while another one's event is being
// passed on waits for it. So every subscriber sees the same order, ends on the latest value,
// and is never called from two threads at once. A handler may send (the event is passed on
// once the outer one has reached every subscriber, on the same thread, before the outer send
// returns), subscribe (the new one misses the events taken before it) or dispose (gets
// nothing more). A send from inside a handler of another subject never waits: when an earlier
// event is being passed on, it is left to the thread passing on the one before it, which
// passes it on in its turn (so two subjects whose handlers send to each other on two threads,
// as properties bound both ways do, cannot wait for each other). A handler must not wait for
// another thread that sends to the same subject (that thread waits for the handler), nor
// throw (its event would keep the turn, and later sends would wait for it). A new
// subscriber of a replaying subject gets what it replays and then each later event once and
// in order; its own subscription lock (taken inside the subject's, never while calling out)
// queues what arrives before the replay is through.
//
// An event points to the list of subscribers it was taken with (no share of it is taken per
// event). A list that a subscription or a disposal replaces is kept, under the subject's
// mutex, until no event taken before the change can still be on its way to it; it is let go
// of (outside the lock) by whichever comes last of the change and the end of that event's
// turn. So a subscriber disposed during a delivery is freed once that send returns.
#pragma once

#include <atomic>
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

#include "platform/reactive/Signal.h"

namespace zmplatform::rx {

namespace detail {

// How many events the calling thread is passing on now, over every subject.
inline int& PassingDepth() {
    thread_local int depth = 0;
    return depth;
}

template <class T>
class SubjectCore : public std::enable_shared_from_this<SubjectCore<T>> {
public:
    // capacity: how many values a new subscriber is replayed (0: none). equal (when set)
    // drops a value equal to the latest one.
    explicit SubjectCore(size_t capacity, std::function<bool(const T&, const T&)> equal = nullptr)
        : m_capacity(capacity), m_equal(std::move(equal)), m_list(std::make_shared<const List>()) {}

    // False when the value was dropped (the subject ended, or equal to the latest). A
    // subscriber that subscribed with origin (not 0) does not get it.
    bool Next(const T& value, uint64_t origin = 0) {
        Current event{&value, nullptr, nullptr, origin, 0};
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_end) return false;
            if (m_capacity > 0) {
                if (m_equal && !m_buffer.empty() && m_equal(m_buffer.back(), value)) return false;
                if (m_buffer.size() == m_capacity) m_buffer.pop_front();
                m_buffer.push_back(value);
            }
            event.list = m_list.get();
            event.ticket = m_nextTicket++;
        }
        Pass(event);
        return true;
    }

    void End(std::optional<Error> error) {
        Ending ending;
        Current event{nullptr, &ending, nullptr, 0, 0};
        Retired done;  // released outside the lock
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_end) return;
            m_end = Ending{std::move(error)};
            ending = *m_end;
            event.ticket = m_nextTicket++;
            event.list = m_list.get();
            done = Retire(std::exchange(m_list, std::make_shared<const List>()));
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
                done = Retire(std::exchange(m_list, std::move(list)));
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

private:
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

    // An event with the subscribers it goes to and its place in the order, as it waits in a
    // queue (it owns its value), and as it is being passed on (it points to the value).
    struct Waiting {
        std::optional<T> value;
        std::optional<Ending> end;
        const List* list = nullptr;
        uint64_t origin = 0;
        uint64_t ticket = 0;
    };
    struct Current {
        const T* value;       // set for a value
        const Ending* end;    // set for the terminal event
        const List* list;     // alive until the event's turn is over (see Retire)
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

    // Passes event on on this thread once every event before it was passed on. An event
    // sent from inside a handler of this subject waits in this thread's queue and is passed
    // on, in its turn, once the outer one is through. One sent from inside a handler of
    // another subject does not wait for its turn (the thread it would wait for may be
    // waiting for this one): unless its turn has come, it is left to the thread that passes
    // on the event before it.
    void Pass(Current event) {
        const std::thread::id self = std::this_thread::get_id();
        if (m_passer.load(std::memory_order_relaxed) == self) {
            m_nested->push_back(Own(event));
            return;
        }
        std::vector<Waiting> nested;  // in order from nested[next]; allocates only when used
        size_t next = 0;
        // What event points to once it is not the caller's own; made when first needed, so the
        // common case does not set up room for an event it never uses.
        std::unique_ptr<Waiting> held;
        bool turn = false;  // known to be event's turn
        int& depth = PassingDepth();
        for (;;) {
            if (!turn && !TakeTurn(event, held)) {
                if (next == nested.size()) return;
                Hold(held) = std::move(nested[next++]);
                event = View(*held);
                continue;
            }
            m_passer.store(self, std::memory_order_relaxed);
            m_nested = &nested;
            ++depth;
            if (event.value) {
                const T& value = *event.value;
                if (event.origin == 0) {
                    for (const auto& entry : *event.list) entry->Deliver(value);
                } else {
                    for (const auto& entry : *event.list)
                        if (entry->origin != event.origin) entry->Deliver(value);
                }
            } else {
                for (const auto& entry : *event.list) entry->DeliverEnd(*event.end);
            }
            --depth;
            m_nested = nullptr;
            m_passer.store(std::thread::id(), std::memory_order_relaxed);
            const uint64_t following = event.ticket + 1;
            m_serving.store(following, std::memory_order_seq_cst);
            if (m_sleepers.load(std::memory_order_seq_cst) > 0) m_serving.notify_all();
            // The lists replaced while events were on their way are let go of once none is.
            if (m_hasRetired.load(std::memory_order_seq_cst)) ReleaseRetired();
            turn = TakeLeft(following, held);
            if (turn) {
                event = View(*held);
                continue;
            }
            if (next == nested.size()) return;
            Hold(held) = std::move(nested[next++]);
            event = View(*held);
        }
    }

    // True once it is event's turn; false when the event was left to another thread.
    bool TakeTurn(Current& event, std::unique_ptr<Waiting>& held) {
        if (PassingDepth() == 0) {
            WaitForTurn(event.ticket);
            return true;
        }
        const uint64_t ticket = event.ticket;
        if (m_serving.load(std::memory_order_acquire) == ticket) return true;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_left.emplace(ticket, Own(event));
            m_leftCount.fetch_add(1, std::memory_order_seq_cst);
        }
        // The turn may have come meanwhile, its thread not seeing the event left yet.
        if (m_serving.load(std::memory_order_seq_cst) != ticket) return false;
        if (!TakeLeft(ticket, held)) return false;
        event = View(*held);
        return true;
    }

    // Takes the event left with ticket, if any (and if no other thread took it).
    bool TakeLeft(uint64_t ticket, std::unique_ptr<Waiting>& held) {
        if (m_leftCount.load(std::memory_order_seq_cst) == 0) return false;
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_left.find(ticket);
        if (it == m_left.end()) return false;
        Hold(held) = std::move(it->second);
        m_left.erase(it);
        m_leftCount.fetch_sub(1, std::memory_order_relaxed);
        return true;
    }

    void WaitForTurn(uint64_t ticket) {
        for (int spin = 0; spin < 64; ++spin)
            if (m_serving.load(std::memory_order_acquire) == ticket) return;
        // Counted as asleep before the value is looked at again: a thread that ends a turn
        // after that sees the count and wakes it, one that ended it before left the value.
        m_sleepers.fetch_add(1, std::memory_order_seq_cst);
        for (uint64_t now = m_serving.load(std::memory_order_seq_cst); now != ticket;
             now = m_serving.load(std::memory_order_seq_cst))
            m_serving.wait(now, std::memory_order_seq_cst);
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
            done = Retire(std::exchange(m_list, std::move(list)));
        }
    }

    // Keeps a replaced list while an event taken before may still be on its way to it (the
    // events point to their list, they do not own it), and hands back, for the caller to
    // release outside the lock, the lists no event can reach any more. Called under m_mutex.
    // The flag is raised before the order is looked at, and a thread that ends a turn
    // lowers the order before it looks at the flag, so one of the two sees the other.
    using Retired = std::vector<std::shared_ptr<const List>>;
    Retired Retire(std::shared_ptr<const List> old) {
        m_retired.push_back(std::move(old));
        m_hasRetired.store(true, std::memory_order_seq_cst);
        return TakeRetired();
    }
    Retired TakeRetired() {
        Retired done;
        if (m_serving.load(std::memory_order_seq_cst) != m_nextTicket) return done;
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
    Retired m_retired;                    // replaced lists events may still point to
    std::atomic<bool> m_hasRetired{false};
    std::deque<T> m_buffer;
    std::optional<Ending> m_end;
    uint64_t m_nextTicket = 0;  // the place in the order of the next event taken
    // The place of the event whose turn it is; it alone is being passed on.
    std::atomic<uint64_t> m_serving{0};
    std::atomic<uint32_t> m_sleepers{0};  // threads waiting for their turn in the kernel
    // The thread passing an event on now, and where events sent from its handlers wait.
    std::atomic<std::thread::id> m_passer{};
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
    Subject() : Subject(std::make_shared<detail::SubjectCore<T>>(0)) {}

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
        : Subject<T>(std::make_shared<detail::SubjectCore<T>>(capacity == 0 ? 1 : capacity)) {}
};

template <class T>
class BehaviorSubject : public Subject<T> {
public:
    explicit BehaviorSubject(T initial) : Subject<T>(std::make_shared<detail::SubjectCore<T>>(1)) {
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
        : m_core(std::make_shared<detail::SubjectCore<T>>(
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
