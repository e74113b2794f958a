// Signals: streams of values that end with at most one terminal event (an error or a
// completion), and the subscribers that receive them.
//
// A Signal<T> is cold: its body runs once per subscription, with a Subscriber<T> to send to,
// and returns a Disposable that stops what it started. Subscribing returns a Disposable that
// ends the subscription.
//
// A subscription ends at its first terminal event or when disposed, whichever comes first:
// - one terminal event at most reaches the observer, however many threads send one;
// - nothing reaches it after the terminal event, and no event starts once dispose() has
//   returned (one that started before may still be running on another thread);
// - when it ends, what its body returned and what was added to its subscriber is disposed.
// Sends into one subscriber are expected one at a time (not from two threads at once); the
// subjects and the operators that join several sources or threads (merge, flattenMap,
// switchToLatest, combineLatest, takeUntil, throttle, delay, deliverOn) serialise what they
// pass on.
//
// Ownership runs from producer to consumer: whoever sends into a subscriber (a subject, a
// timer, a queued block) keeps the subscription alive, and the Disposable that subscribe()
// returns refers to it weakly. A subscription whose producer went away without ending it is
// freed with it.
//
// The operators are members (signal.map(f).filter(g)); their definitions follow in
// SignalOperators.h. The subjects, properties and multicast connections are in Subject.h.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/reactive/Disposable.h"
#include "platform/reactive/Scheduler.h"

namespace zmplatform::rx {

// The value of a signal that only tells that something happened.
struct Unit {
    bool operator==(const Unit&) const { return true; }
};

template <class T>
class Observer {
public:
    virtual ~Observer() = default;
    virtual void onNext(const T& value) = 0;
    virtual void onError(const Error& error) = 0;
    virtual void onCompleted() = 0;
};

template <class T>
class Signal;
template <class T>
class Subscriber;
template <class T>
class MulticastConnection;
template <class T>
class Subject;

namespace detail {

template <class T>
struct IsSignal : std::false_type {};
template <class T>
struct IsSignal<Signal<T>> : std::true_type {};

// An observer that wants to read whether the subscription it is subscribed with has ended.
class WatchesStop {
public:
    virtual void WatchStop(const std::atomic<bool>* stopped) = 0;

protected:
    ~WatchesStop() = default;
};

// The state of one subscription, but for its observer: whether it ended, and what it
// disposes when it does (Signal.cpp).
class SubscriptionState : public Disposable::Impl {
public:
    void dispose() override;
    bool isDisposed() const override { return m_stopped.load(std::memory_order_acquire); }
    void Add(Disposable d) { m_resources.add(std::move(d)); }

protected:
    // True for the first call (the subscription ends with it).
    bool Stop() { return !m_stopped.exchange(true, std::memory_order_acq_rel); }
    void ReleaseResources();

    std::atomic<bool> m_stopped{false};
    CompositeDisposable m_resources;
};

// The state of one subscription.
template <class T>
class SubscriberState final : public SubscriptionState {
public:
    explicit SubscriberState(std::shared_ptr<Observer<T>> observer) : m_observer(std::move(observer)) {
        if (auto* watches = dynamic_cast<WatchesStop*>(m_observer.get())) watches->WatchStop(&m_stopped);
    }

    void Next(const T& value) {
        if (!m_stopped.load(std::memory_order_acquire)) m_observer->onNext(value);
    }
    void Fail(const Error& error) {
        if (!Stop()) return;
        m_observer->onError(error);
        ReleaseResources();
    }
    void Complete() {
        if (!Stop()) return;
        m_observer->onCompleted();
        ReleaseResources();
    }

private:
    std::shared_ptr<Observer<T>> m_observer;
};

// What subscribe() hands back: disposes the subscription while it exists.
Disposable WeakSubscription(const std::shared_ptr<SubscriptionState>& state);

// An observer made of three callables (any of them may do nothing).
template <class T, class OnNext, class OnError, class OnCompleted>
class FnObserver final : public Observer<T> {
public:
    FnObserver(OnNext next, OnError error, OnCompleted completed)
        : m_next(std::move(next)), m_error(std::move(error)), m_completed(std::move(completed)) {}
    void onNext(const T& value) override { m_next(value); }
    void onError(const Error& error) override { m_error(error); }
    void onCompleted() override { m_completed(); }

private:
    OnNext m_next;
    OnError m_error;
    OnCompleted m_completed;
};

// A signal made from another one by wrapping the observer it is subscribed with (map,
// filter, doNext): subscribing it subscribes the source once, with no subscription of its
// own in between, so each value takes one direct call per such operator.
template <class T>
class Lift {
public:
    virtual ~Lift() = default;
    virtual Disposable Subscribe(std::shared_ptr<Observer<T>> observer) const = 0;
};

template <class T, class OnNext, class OnError, class OnCompleted>
std::shared_ptr<Observer<T>> MakeObserver(OnNext next, OnError error, OnCompleted completed) {
    return std::make_shared<FnObserver<T, OnNext, OnError, OnCompleted>>(std::move(next), std::move(error),
                                                                       std::move(completed));
}

}  // namespace detail

// The sending end a signal's body gets. Copies send into the same subscription.
template <class T>
class Subscriber {
public:
    explicit Subscriber(std::shared_ptr<detail::SubscriberState<T>> state) : m_state(std::move(state)) {}

    void sendNext(const T& value) const { m_state->Next(value); }
    void sendError(const Error& error) const { m_state->Fail(error); }
    void sendCompleted() const { m_state->Complete(); }
    // True once the subscription ended (terminal event sent, or disposed).
    bool isDisposed() const { return m_state->isDisposed(); }
    // Disposed when the subscription ends (at once when it has).
    void add(Disposable d) const { m_state->Add(std::move(d)); }
    // Ends the subscription.
    Disposable disposable() const { return Disposable(m_state); }

    // An observer that sends into this subscriber.
    std::shared_ptr<Observer<T>> asObserver() const {
        auto state = m_state;
        return detail::MakeObserver<T>([state](const T& v) { state->Next(v); },
                                       [state](const Error& e) { state->Fail(e); }, [state] { state->Complete(); });
    }

private:
    std::shared_ptr<detail::SubscriberState<T>> m_state;
};

template <class T>
class Signal {
public:
    using ValueType = T;
    using Body = std::function<Disposable(const Subscriber<T>&)>;

    // An empty handle: completes at once when subscribed.
    Signal() = default;

    static Signal create(Body body) {
        Signal s;
        if (body) s.m_body = std::make_shared<const Body>(std::move(body));
        return s;
    }
    static Signal empty() { return Signal(); }
    static Signal never() {
        return create([](const Subscriber<T>&) { return Disposable(); });
    }
    static Signal error(Error e) {
        return create([e = std::move(e)](const Subscriber<T>& s) {
            s.sendError(e);
            return Disposable();
        });
    }
    static Signal value(T v) {
        return create([v = std::move(v)](const Subscriber<T>& s) {
            s.sendNext(v);
            s.sendCompleted();
            return Disposable();
        });
    }
    static Signal values(std::vector<T> vs) {
        return create([vs = std::move(vs)](const Subscriber<T>& s) {
            for (const T& v : vs) {
                if (s.isDisposed()) break;
                s.sendNext(v);
            }
            s.sendCompleted();
            return Disposable();
        });
    }

    Disposable subscribe(std::shared_ptr<Observer<T>> observer) const {
        if (!observer) return Disposable::disposed();
        if (m_lift) return m_lift->Subscribe(std::move(observer));
        auto state = std::make_shared<detail::SubscriberState<T>>(std::move(observer));
        Disposable handle = detail::WeakSubscription(state);
        if (!m_body) {
            state->Complete();
            return handle;
        }
        state->Add((*m_body)(Subscriber<T>(state)));
        return handle;
    }

    // A handler for the values alone, called directly (kept as it is, not in a
    // std::function); errors and the completion are ignored.
    template <class F, std::enable_if_t<std::is_invocable_v<F&, const T&> &&
                                            !std::is_same_v<std::decay_t<F>, std::function<void(const T&)>>,
                                        int> = 0>
    Disposable subscribe(F next) const {
        return subscribe(detail::MakeObserver<T>(std::move(next), [](const Error&) {}, [] {}));
    }
    // Handlers left empty do nothing.
    Disposable subscribe(std::function<void(const T&)> next, std::function<void(const Error&)> error = nullptr,
                         std::function<void()> completed = nullptr) const {
        if (!next) next = [](const T&) {};
        if (!error) error = [](const Error&) {};
        if (!completed) completed = [] {};
        return subscribe(detail::MakeObserver<T>(std::move(next), std::move(error), std::move(completed)));
    }
    // Passes every event on into subscriber; the subscription ends with it.
    Disposable subscribe(const Subscriber<T>& subscriber) const {
        Disposable d = subscribe(subscriber.asObserver());
        subscriber.add(d);
        return d;
    }

    // ---- Operators (SignalOperators.h) ----

    // f(value) for each value.
    template <class F>
    auto map(F f) const -> Signal<std::decay_t<std::invoke_result_t<F&, const T&>>>;
    // The values for which pred(value) holds.
    template <class F>
    Signal filter(F pred) const;
    // Drops the first n values.
    Signal skip(size_t n) const;
    // The first n values, then completes (at once for 0).
    Signal take(size_t n) const;
    // Drops a value equal to the one before it.
    Signal distinctUntilChanged() const;
    // Sends v first, then the values of this signal.
    Signal startWith(T v) const;
    // Calls f(value) before passing each value on; doError and doCompleted likewise.
    template <class F>
    Signal doNext(F f) const;
    Signal doError(std::function<void(const Error&)> f) const;
    Signal doCompleted(std::function<void()> f) const;
    // On an error, goes on with the signal f(error) makes.
    Signal catchError(std::function<Signal(const Error&)> f) const;
    // Ignores the values; when this completes, goes on with the signal f() makes.
    template <class F>
    auto then(F f) const -> std::invoke_result_t<F&>;
    // Subscribes to f(value) for each value and merges what they all send; completes when
    // this and every inner signal have completed; the first error ends it.
    template <class F>
    auto flattenMap(F f) const -> std::invoke_result_t<F&, const T&>;
    // For a signal of signals: follows the latest inner signal, disposing the one before.
    // Completes when this and the latest inner one have completed.
    auto switchToLatest() const -> T;
    // The values of this and other, as they come; completes when both have completed.
    Signal merge(const Signal& other) const;
    static Signal merge(std::vector<Signal> signals);
    // Completes when trigger sends a value or completes (from any thread: a value being
    // passed on meanwhile is finished first, and nothing follows the completion).
    template <class U>
    Signal takeUntil(const Signal<U>& trigger) const;
    // Passes a value on once intervalMs passed without a newer one; a value still held at
    // completion is sent before the completion. The time runs on scheduler (the default:
    // the main thread's when subscribed on the main loop's thread, else a background lane).
    // 0 passes it on in the next turn of the scheduler.
    Signal throttle(uint32_t intervalMs, std::optional<Scheduler> scheduler = std::nullopt) const;
    // Sends each value and the completion delayMs later (errors at once), on scheduler (the
    // same default as throttle).
    Signal delay(uint32_t delayMs, std::optional<Scheduler> scheduler = std::nullopt) const;
    // Sends every event on scheduler, one at a time and in order (also on a concurrent
    // queue).
    Signal deliverOn(Scheduler scheduler) const;
    // Sends every event on the main thread: at once when it comes on the main loop's thread
    // and nothing is waiting there, else queued to the main queue.
    Signal deliverOnMainThread() const;
    // Subscribes (runs the body) on scheduler.
    Signal subscribeOn(Scheduler scheduler) const;

    // ---- Multicasting (Subject.h) ----

    // A connection that shares one subscription of this signal through a plain subject.
    MulticastConnection<T> publish() const;
    MulticastConnection<T> multicast(Subject<T> subject) const;

private:
    template <class>
    friend class Signal;

    static Signal lifted(std::shared_ptr<const detail::Lift<T>> lift) {
        Signal s;
        s.m_lift = std::move(lift);
        return s;
    }

    std::shared_ptr<const Body> m_body;            // set for a signal made by create()
    std::shared_ptr<const detail::Lift<T>> m_lift;  // set for one an operator wraps
};

// The latest value of every source, once each has sent one; completes when all have
// completed.
template <class... Ts>
Signal<std::tuple<Ts...>> combineLatest(const Signal<Ts>&... sources);
template <class T>
Signal<std::vector<T>> combineLatest(std::vector<Signal<T>> sources);

}  // namespace zmplatform::rx

#include "platform/reactive/SignalOperators.h"
#include "platform/reactive/Subject.h"
