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
//
// The machinery (Subject.cpp) is one for every value type; the typed classes here are thin
// handles over it. It passes a value on by its address (a send copies nothing) and keeps a
// copy only where it keeps a value for later: in the replay buffer (once it is full, its
// oldest copy is dropped, or, for a trivially copyable type, assigned the new value), and for an event queued behind a subscriber's
// replay, sent from a handler, or left to another thread. A value's copy, assignment,
// comparison (Publish::DistinctValues) and destruction may run under the subject's mutex or a
// subscription's lock: they must not send to, or subscribe to, a subject.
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
#include <type_traits>
#include <utility>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

#include "platform/reactive/Signal.h"

namespace zmplatform::rx {

namespace detail {

// The subjects' machinery (Subject.cpp) is one for every value type: it passes a value on by
// its address, and keeps a copy of it (a KeptValue) only where one is kept for later (the
// replay buffer, an event queued behind a replay, sent from a handler, or left to another
// thread). What it needs of the type is this table, one per type (OpsFor<T>).
struct SubjectEntry;
using SubjectList = std::vector<std::shared_ptr<SubjectEntry>>;
struct ValueOps {
    using Equal = bool (*)(const void* a, const void* b);
    using Assign = void (*)(void* to, const void* from);
    void* (*copy)(const void* value);  // a copy on the heap
    Assign assign;                     // none: kept copies are not reused (see AssignFor)
    void (*destroy)(void* copy) noexcept;       // frees what copy made
    // Passes value on to the subscribers on list (each one made for this type), but to none
    // that subscribed with origin (when not 0).
    void (*deliver)(const SubjectList& list, const void* value, uint64_t origin);
};

// A copy of a value, owned.
class KeptValue {
public:
    KeptValue() = default;
    KeptValue(const ValueOps& ops, const void* value);
    KeptValue(KeptValue&& other) noexcept : m_ops(other.m_ops), m_value(std::exchange(other.m_value, nullptr)) {}
    KeptValue& operator=(KeptValue&& other) noexcept;
    ~KeptValue();

    const void* get() const { return m_value; }
    explicit operator bool() const { return m_value != nullptr; }
    // Takes value's copy in place of the one held (the type is copy-assignable).
    void Assign(const void* value) { m_ops->assign(m_value, value); }

private:
    const ValueOps* m_ops = nullptr;
    void* m_value = nullptr;
};

struct Ending {
    std::optional<Error> error;  // none: completed
};
struct SubjectEvent {
    KeptValue value;            // set for a value
    std::optional<Ending> end;  // set for the terminal event
};

// One subscriber of a subject. Until its replay is through, events that arrive are queued
// behind it. Made for a value type by TypedEntry<T>.
struct SubjectEntry {
    explicit SubjectEntry(uint64_t o) : origin(o) {}
    virtual ~SubjectEntry();
    SubjectEntry(const SubjectEntry&) = delete;
    SubjectEntry& operator=(const SubjectEntry&) = delete;

    virtual void SendNext(const void* value) = 0;
    virtual void SendError(const Error& error) = 0;
    virtual void SendCompleted() = 0;

    // A value, before the entry is live: queued (true) unless its replay got through
    // meanwhile (false: to be passed on at once).
    bool Queue(const void* value, const ValueOps& ops);
    void DeliverEnd(const Ending& end);
    void Send(const Ending& end);
    // Passes on the queued events, then lets later ones through directly.
    void DrainReplay();

    const uint64_t origin;  // values sent with this origin skip it (0: none)
    std::atomic<bool> live{false};
    std::mutex mutex;  // guards pending until live
    std::deque<SubjectEvent> pending;
};

template <class T>
struct TypedEntry final : SubjectEntry {
    TypedEntry(Subscriber<T> s, uint64_t o) : SubjectEntry(o), subscriber(std::move(s)) {}
    void SendNext(const void* value) override { subscriber.sendNext(*static_cast<const T*>(value)); }
    void SendError(const Error& error) override { subscriber.sendError(error); }
    void SendCompleted() override { subscriber.sendCompleted(); }

    // Passes value on (its own replay first).
    void Deliver(const void* value, const T& v, const ValueOps& ops) {
        if (!live.load(std::memory_order_acquire) && Queue(value, ops)) return;
        subscriber.sendNext(v);
    }

    Subscriber<T> subscriber;
};

template <class T>
const ValueOps& OpsFor();

template <class T>
void DeliverTo(const SubjectList& list, const void* value, uint64_t origin) {
    const T& v = *static_cast<const T*>(value);
    const ValueOps& ops = OpsFor<T>();
    if (origin == 0) {
        for (const auto& entry : list) static_cast<TypedEntry<T>*>(entry.get())->Deliver(value, v, ops);
    } else {
        for (const auto& entry : list)
            if (entry->origin != origin) static_cast<TypedEntry<T>*>(entry.get())->Deliver(value, v, ops);
    }
}

template <class T>
void AssignValue(void* to, const void* from) {
    *static_cast<T*>(to) = *static_cast<const T*>(from);
}

template <class T>
bool EqualValues(const void* a, const void* b) {
    return std::equal_to<T>()(*static_cast<const T*>(a), *static_cast<const T*>(b));
}

// A kept copy is reused by assignment only where assigning is the same as copying (a plain
// copy of the bytes): an assignment may do otherwise (a pair holding a reference writes
// through it, into what the older copy refers to).
template <class T>
constexpr ValueOps::Assign AssignFor() {
    if constexpr (std::is_trivially_copy_assignable_v<T> && std::is_trivially_copy_constructible_v<T>)
        return &AssignValue<T>;
    else
        return nullptr;
}

template <class T>
const ValueOps& OpsFor() {
    static constexpr ValueOps ops{
        [](const void* value) -> void* { return new T(*static_cast<const T*>(value)); },
        AssignFor<T>(),
        [](void* copy) noexcept { delete static_cast<T*>(copy); },
        &DeliverTo<T>,
    };
    return ops;
}

// The machinery of a subject (Subject.cpp); made by Make and shared by its handles.
class SubjectEngine {
public:
    // capacity: how many values a new subscriber is replayed (0: none). equal (when set)
    // drops a value equal to the latest one. ops stays for the program's life.
    static std::shared_ptr<SubjectEngine> Make(const ValueOps& ops, size_t capacity, ValueOps::Equal equal);

    // Dropped when the subject ended or (with equal) when equal to the latest value. A
    // subscriber that subscribed with origin (not 0) does not get it. value is of ops' type.
    void Next(const void* value, uint64_t origin);
    void End(std::optional<Error> error);
    Disposable Subscribe(std::shared_ptr<SubjectEntry> entry);
    // Calls read(latest, out) under the lock, with the latest value kept; false: none.
    bool ReadLatest(void (*read)(const void* value, void* out), void* out) const;
    size_t SubscriberCount() const;

protected:
    SubjectEngine() = default;
    ~SubjectEngine() = default;
};

// A handle of a subject for values of T. Copies share one subject.
template <class T>
class SubjectCore {
public:
    static SubjectCore Make(size_t capacity, ValueOps::Equal equal = nullptr) {
        return SubjectCore(SubjectEngine::Make(OpsFor<T>(), capacity, equal));
    }

    void Next(const T& value, uint64_t origin = 0) const { m_engine->Next(&value, origin); }
    void End(std::optional<Error> error) const { m_engine->End(std::move(error)); }
    Disposable Subscribe(const Subscriber<T>& subscriber, uint64_t origin = 0) const {
        return m_engine->Subscribe(std::make_shared<TypedEntry<T>>(subscriber, origin));
    }
    std::optional<T> Latest() const {
        std::optional<T> latest;
        m_engine->ReadLatest(
            [](const void* value, void* out) { static_cast<std::optional<T>*>(out)->emplace(*static_cast<const T*>(value)); },
            &latest);
        return latest;
    }
    size_t SubscriberCount() const { return m_engine->SubscriberCount(); }

private:
    explicit SubjectCore(std::shared_ptr<SubjectEngine> engine) : m_engine(std::move(engine)) {}
    std::shared_ptr<SubjectEngine> m_engine;
};

template <class T>
class SubjectObserver final : public Observer<T> {
public:
    explicit SubjectObserver(SubjectCore<T> core) : m_core(std::move(core)) {}
    void onNext(const T& value) override { m_core.Next(value); }
    void onError(const Error& error) override { m_core.End(error); }
    void onCompleted() override { m_core.End(std::nullopt); }

private:
    SubjectCore<T> m_core;
};

}  // namespace detail

template <class T>
class Subject {
public:
    Subject() : Subject(detail::SubjectCore<T>::Make(0)) {}

    void sendNext(const T& value) const { m_core.Next(value); }
    void sendError(const Error& error) const { m_core.End(error); }
    void sendCompleted() const { m_core.End(std::nullopt); }

    Signal<T> signal() const {
        auto core = m_core;
        return Signal<T>::create([core](const Subscriber<T>& s) { return core.Subscribe(s); });
    }
    operator Signal<T>() const { return signal(); }
    // An observer that sends into this subject (to subscribe it to a signal).
    std::shared_ptr<Observer<T>> asObserver() const { return std::make_shared<detail::SubjectObserver<T>>(m_core); }
    size_t subscriberCount() const { return m_core.SubscriberCount(); }

protected:
    explicit Subject(detail::SubjectCore<T> core) : m_core(std::move(core)) {}
    detail::SubjectCore<T> m_core;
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
        this->m_core.Next(initial);
    }
    // The latest value sent.
    T value() const { return *this->m_core.Latest(); }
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
              1, publish == Publish::DistinctValues ? &detail::EqualValues<T> : nullptr)) {
        m_core.Next(initial);
    }

    T get() const { return *m_core.Latest(); }
    // Assigns value and publishes it (unless only distinct values are and it is equal).
    void set(const T& value) const { m_core.Next(value); }
    const Property& operator=(const T& value) const {
        set(value);
        return *this;
    }

    // The current value, then every published assignment.
    Signal<T> signal() const {
        auto core = m_core;
        return Signal<T>::create([core](const Subscriber<T>& s) { return core.Subscribe(s); });
    }

    // A terminal that sends the property's values (current first) and assigns what it is
    // sent. A value assigned through the terminal is not sent back to it.
    ChannelTerminal<T> channel() const;

private:
    detail::SubjectCore<T> m_core;
};

namespace detail {

// The property end of a channel: assigns what it is sent under an origin of its own, so that
// the subscriptions of its terminal skip the echo (whichever thread passes it on).
template <class T>
class PropertyChannelObserver final : public Observer<T> {
public:
    explicit PropertyChannelObserver(SubjectCore<T> core) : m_core(std::move(core)) {}
    void onNext(const T& value) override { m_core.Next(value, m_origin); }
    void onError(const Error&) override {}
    void onCompleted() override {}
    uint64_t origin() const { return m_origin; }

private:
    static uint64_t NewOrigin() {
        static std::atomic<uint64_t> last{0};
        return last.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    SubjectCore<T> m_core;
    const uint64_t m_origin = NewOrigin();
};

}  // namespace detail

template <class T>
ChannelTerminal<T> Property<T>::channel() const {
    auto observer = std::make_shared<detail::PropertyChannelObserver<T>>(m_core);
    auto core = m_core;
    uint64_t origin = observer->origin();
    Signal<T> values =
        Signal<T>::create([core, origin](const Subscriber<T>& s) { return core.Subscribe(s, origin); });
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
