// The operators of Signal<T>; included by Signal.h, not on its own.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/reactive/Signal.h"

namespace zmplatform::rx {

namespace detail {

// Passes events into one subscriber one at a time and in the order they came, from any
// number of threads: a thread that finds another one passing events queues its own, which
// that one passes on before it returns. No lock is held while an event is passed on.
//
// An event may also be held: it keeps its place in the order but waits (with everything
// behind it) until a Release() lets the oldest held event go. The timed operators hold an
// event when it arrives and release one when its time has come.
template <class T>
class Serializer {
public:
    explicit Serializer(Subscriber<T> down) : m_down(std::move(down)) {}

    void Next(const T& value) { Push(Event{Kind::Next, value, Error(), true}); }
    void Fail(const Error& error) { Push(Event{Kind::Error, std::nullopt, error, true}); }
    void Complete() { Push(Event{Kind::Completed, std::nullopt, Error(), true}); }

    void HoldNext(const T& value) { Hold(Event{Kind::Next, value, Error(), false}); }
    void HoldError(const Error& error) { Hold(Event{Kind::Error, std::nullopt, error, false}); }
    void HoldCompleted() { Hold(Event{Kind::Completed, std::nullopt, Error(), false}); }
    // Lets the oldest held event go, and passes on what may go.
    void Release() {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (Event& e : m_queue) {
            if (!e.ready) {
                e.ready = true;
                break;
            }
        }
        Drain(lock);
    }
    // Drops every event that waits and passes error on next.
    void FailNow(const Error& error) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_queue.clear();
        m_queue.push_back(Event{Kind::Error, std::nullopt, error, true});
        Drain(lock);
    }

private:
    enum class Kind { Next, Error, Completed };
    struct Event {
        Kind kind;
        std::optional<T> value;
        Error error;
        bool ready;  // false while held
    };

    void Push(Event event) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_draining && m_queue.empty()) {
            // Nobody passes events on and nothing waits: pass this one on without queueing it.
            m_draining = true;
            lock.unlock();
            Send(event);
            lock.lock();
            m_draining = false;
        } else {
            m_queue.push_back(std::move(event));
        }
        Drain(lock);
    }
    void Hold(Event event) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(std::move(event));
    }
    // Passes on the events at the front that may go, unless another thread does already.
    void Drain(std::unique_lock<std::mutex>& lock) {
        if (m_draining) return;
        m_draining = true;
        while (!m_queue.empty() && m_queue.front().ready) {
            Event next = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            Send(next);
            lock.lock();
        }
        m_draining = false;
    }
    void Send(const Event& event) {
        switch (event.kind) {
            case Kind::Next: m_down.sendNext(*event.value); break;
            case Kind::Error: m_down.sendError(event.error); break;
            case Kind::Completed: m_down.sendCompleted(); break;
        }
    }

    Subscriber<T> m_down;
    std::mutex m_mutex;
    std::deque<Event> m_queue;
    bool m_draining = false;
};

// An observer that handles values with next and passes errors and the completion on to down.
template <class T, class U, class OnNext>
std::shared_ptr<Observer<T>> Passing(const Subscriber<U>& down, OnNext next) {
    return MakeObserver<T>(
        std::move(next), [down](const Error& e) { down.sendError(e); }, [down] { down.sendCompleted(); });
}

// Where a lifted operator's step passes a value on: to the observer below, unless the
// subscription ended meanwhile (a step that calls out, as doNext does, may have disposed it).
template <class U>
class Downstream {
public:
    explicit Downstream(Observer<U>* down) : m_down(down) {}
    void onNext(const U& value) const {
        if (!m_stopped->load(std::memory_order_acquire)) m_down->onNext(value);
    }

private:
    template <class, class, class>
    friend class StepObserver;
    static const std::atomic<bool>* NeverStopped() {
        static const std::atomic<bool> never{false};
        return &never;
    }
    Observer<U>* m_down;
    const std::atomic<bool>* m_stopped = NeverStopped();
};

// The observer a lifted operator subscribes its source with: handles each value with
// step(value, down) and passes errors and the completion straight on. Each subscription has
// its own copy of step. The source's subscription lets through one terminal event at most
// and nothing after it or after disposal; it tells the chain of steps above it where its
// end is read, so a value is not passed on past a step during which it ended.
template <class T, class U, class Step>
class StepObserver final : public Observer<T>, public WatchesStop {
public:
    StepObserver(Step step, std::shared_ptr<Observer<U>> down)
        : m_step(std::move(step)), m_down(std::move(down)), m_out(m_down.get()),
          m_downWatches(dynamic_cast<WatchesStop*>(m_down.get())) {}
    void onNext(const T& value) override { m_step(value, m_out); }
    void onError(const Error& error) override { m_down->onError(error); }
    void onCompleted() override { m_down->onCompleted(); }
    void WatchStop(const std::atomic<bool>* stopped) override {
        m_out.m_stopped = stopped;
        if (m_downWatches) m_downWatches->WatchStop(stopped);
    }

private:
    Step m_step;
    const std::shared_ptr<Observer<U>> m_down;
    Downstream<U> m_out;
    WatchesStop* const m_downWatches;
};

template <class T, class U, class Step>
class StepLift final : public Lift<U> {
public:
    StepLift(Signal<T> source, Step step) : m_source(std::move(source)), m_step(std::move(step)) {}
    Disposable Subscribe(std::shared_ptr<Observer<U>> down) const override {
        return m_source.subscribe(std::make_shared<StepObserver<T, U, Step>>(m_step, std::move(down)));
    }

private:
    Signal<T> m_source;
    Step m_step;
};

}  // namespace detail

template <class T>
template <class F>
auto Signal<T>::map(F f) const -> Signal<std::decay_t<std::invoke_result_t<F&, const T&>>> {
    using U = std::decay_t<std::invoke_result_t<F&, const T&>>;
    auto step = [f = std::move(f)](const T& v, const detail::Downstream<U>& down) mutable { down.onNext(f(v)); };
    return Signal<U>::lifted(std::make_shared<const detail::StepLift<T, U, decltype(step)>>(*this, std::move(step)));
}

template <class T>
template <class F>
Signal<T> Signal<T>::filter(F pred) const {
    auto step = [pred = std::move(pred)](const T& v, const detail::Downstream<T>& down) mutable {
        if (pred(v)) down.onNext(v);
    };
    return lifted(std::make_shared<const detail::StepLift<T, T, decltype(step)>>(*this, std::move(step)));
}

template <class T>
Signal<T> Signal<T>::skip(size_t n) const {
    Signal source = *this;
    return create([source, n](const Subscriber<T>& down) {
        return source.subscribe(detail::Passing<T>(down, [down, left = n](const T& v) mutable {
            if (left > 0) {
                --left;
                return;
            }
            down.sendNext(v);
        }));
    });
}

template <class T>
Signal<T> Signal<T>::take(size_t n) const {
    if (n == 0) return empty();
    Signal source = *this;
    return create([source, n](const Subscriber<T>& down) {
        return source.subscribe(detail::Passing<T>(down, [down, left = n](const T& v) mutable {
            if (left == 0) return;
            --left;
            down.sendNext(v);
            if (left == 0) down.sendCompleted();
        }));
    });
}

template <class T>
Signal<T> Signal<T>::distinctUntilChanged() const {
    Signal source = *this;
    return create([source](const Subscriber<T>& down) {
        return source.subscribe(detail::Passing<T>(down, [down, last = std::optional<T>()](const T& v) mutable {
            if (last && *last == v) return;
            last = v;
            down.sendNext(v);
        }));
    });
}

template <class T>
Signal<T> Signal<T>::startWith(T first) const {
    Signal source = *this;
    return create([source, first = std::move(first)](const Subscriber<T>& down) {
        down.sendNext(first);
        if (down.isDisposed()) return Disposable();
        return source.subscribe(down.asObserver());
    });
}

template <class T>
template <class F>
Signal<T> Signal<T>::doNext(F f) const {
    auto step = [f = std::move(f)](const T& v, const detail::Downstream<T>& down) mutable {
        f(v);
        down.onNext(v);
    };
    return lifted(std::make_shared<const detail::StepLift<T, T, decltype(step)>>(*this, std::move(step)));
}

template <class T>
Signal<T> Signal<T>::doError(std::function<void(const Error&)> f) const {
    Signal source = *this;
    return create([source, f = std::move(f)](const Subscriber<T>& down) {
        return source.subscribe(detail::MakeObserver<T>(
            [down](const T& v) { down.sendNext(v); },
            [down, f](const Error& e) {
                if (f) f(e);
                down.sendError(e);
            },
            [down] { down.sendCompleted(); }));
    });
}

template <class T>
Signal<T> Signal<T>::doCompleted(std::function<void()> f) const {
    Signal source = *this;
    return create([source, f = std::move(f)](const Subscriber<T>& down) {
        return source.subscribe(detail::MakeObserver<T>(
            [down](const T& v) { down.sendNext(v); }, [down](const Error& e) { down.sendError(e); },
            [down, f] {
                if (f) f();
                down.sendCompleted();
            }));
    });
}

template <class T>
Signal<T> Signal<T>::catchError(std::function<Signal(const Error&)> f) const {
    Signal source = *this;
    return create([source, f = std::move(f)](const Subscriber<T>& down) {
        return source.subscribe(detail::MakeObserver<T>(
            [down](const T& v) { down.sendNext(v); },
            [down, f](const Error& e) {
                Signal next = f ? f(e) : Signal::error(e);
                next.subscribe(down);
            },
            [down] { down.sendCompleted(); }));
    });
}

template <class T>
template <class F>
auto Signal<T>::then(F f) const -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    static_assert(detail::IsSignal<R>::value, "then() takes a function that makes a signal");
    using U = typename R::ValueType;
    Signal source = *this;
    return R::create([source, f = std::move(f)](const Subscriber<U>& down) {
        return source.subscribe(detail::MakeObserver<T>(
            [](const T&) {}, [down](const Error& e) { down.sendError(e); },
            [down, f]() mutable { f().subscribe(down); }));
    });
}

template <class T>
template <class F>
auto Signal<T>::flattenMap(F f) const -> std::invoke_result_t<F&, const T&> {
    using R = std::invoke_result_t<F&, const T&>;
    static_assert(detail::IsSignal<R>::value, "flattenMap() takes a function that makes a signal");
    using U = typename R::ValueType;
    Signal source = *this;
    return R::create([source, f = std::move(f)](const Subscriber<U>& down) {
        auto out = std::make_shared<detail::Serializer<U>>(down);
        auto active = std::make_shared<std::atomic<size_t>>(1);  // the outer signal and each inner one
        auto oneDone = [out, active] {
            if (active->fetch_sub(1, std::memory_order_acq_rel) == 1) out->Complete();
        };
        return source.subscribe(detail::MakeObserver<T>(
            [down, out, active, oneDone, f](const T& v) mutable {
                R inner = f(v);
                active->fetch_add(1, std::memory_order_acq_rel);
                down.add(inner.subscribe(detail::MakeObserver<U>([out](const U& u) { out->Next(u); },
                                                                 [out](const Error& e) { out->Fail(e); }, oneDone)));
            },
            [out](const Error& e) { out->Fail(e); }, oneDone));
    });
}

template <class T>
auto Signal<T>::switchToLatest() const -> T {
    static_assert(detail::IsSignal<T>::value, "switchToLatest() is for signals of signals");
    using U = typename T::ValueType;
    Signal source = *this;
    return T::create([source](const Subscriber<U>& down) {
        struct State {
            std::mutex mutex;
            uint64_t latest = 0;  // the number of the inner signal that is followed
            bool outerDone = false;
            bool innerActive = false;
            SerialDisposable inner;
        };
        auto state = std::make_shared<State>();
        auto out = std::make_shared<detail::Serializer<U>>(down);
        down.add(state->inner);
        auto isLatest = [state](uint64_t id) {
            std::lock_guard<std::mutex> lock(state->mutex);
            return id == state->latest;
        };
        return source.subscribe(detail::MakeObserver<T>(
            [state, out, isLatest](const T& innerSignal) {
                uint64_t id = 0;
                {
                    std::lock_guard<std::mutex> lock(state->mutex);
                    id = ++state->latest;
                    state->innerActive = true;
                }
                state->inner.set(Disposable());  // the one before goes first
                Disposable d = innerSignal.subscribe(detail::MakeObserver<U>(
                    [out, isLatest, id](const U& u) {
                        if (isLatest(id)) out->Next(u);
                    },
                    [out, isLatest, id](const Error& e) {
                        if (isLatest(id)) out->Fail(e);
                    },
                    [state, out, id] {
                        bool done = false;
                        {
                            std::lock_guard<std::mutex> lock(state->mutex);
                            if (id != state->latest) return;
                            state->innerActive = false;
                            done = state->outerDone;
                        }
                        if (done) out->Complete();
                    }));
                if (isLatest(id))
                    state->inner.set(d);
                else
                    d.dispose();
            },
            [out](const Error& e) { out->Fail(e); },
            [state, out] {
                bool done = false;
                {
                    std::lock_guard<std::mutex> lock(state->mutex);
                    state->outerDone = true;
                    done = !state->innerActive;
                }
                if (done) out->Complete();
            }));
    });
}

template <class T>
Signal<T> Signal<T>::merge(std::vector<Signal> signals) {
    return Signal<Signal>::values(std::move(signals)).flattenMap([](const Signal& s) { return s; });
}

template <class T>
Signal<T> Signal<T>::merge(const Signal& other) const {
    return merge(std::vector<Signal>{*this, other});
}

template <class T>
template <class U>
Signal<T> Signal<T>::takeUntil(const Signal<U>& trigger) const {
    Signal source = *this;
    return create([source, trigger](const Subscriber<T>& down) {
        // The trigger may fire on another thread than the values come on: its completion
        // waits for a value being passed on, and nothing follows it.
        auto out = std::make_shared<detail::Serializer<T>>(down);
        down.add(trigger.subscribe(detail::MakeObserver<U>(
            [out](const U&) { out->Complete(); }, [](const Error&) {}, [out] { out->Complete(); })));
        if (down.isDisposed()) return Disposable();
        return source.subscribe(detail::MakeObserver<T>([out](const T& v) { out->Next(v); },
                                                        [out](const Error& e) { out->Fail(e); },
                                                        [out] { out->Complete(); }));
    });
}

namespace detail {

template <class T>
Signal<T> Throttle(const Signal<T>& source, uint32_t intervalMs, std::optional<Scheduler> fixed) {
    return Signal<T>::create([source, intervalMs, fixed](const Subscriber<T>& down) {
        struct State {
            std::mutex mutex;
            std::optional<T> held;
            uint64_t generation = 0;  // of the held value; a timer of an older one does nothing
            Disposable timer;
        };
        Scheduler scheduler = fixed ? *fixed : Scheduler::currentOrBackground();
        auto state = std::make_shared<State>();
        auto out = std::make_shared<Serializer<T>>(down);
        // Drops the held value and stops its timer; given out (at completion), queues the held
        // value and the completion into it first. A value is queued (held in out) under the
        // state's lock, so a timer that took the value just before the completion still passes
        // it on first. (The disposal does not hold out: out holds the subscription.)
        auto finish = [](State& s, Serializer<T>* out) {
            Disposable timer;
            size_t queued = 0;
            {
                std::lock_guard<std::mutex> lock(s.mutex);
                if (out) {
                    if (s.held) {
                        out->HoldNext(*s.held);
                        ++queued;
                    }
                    out->HoldCompleted();
                    ++queued;
                }
                s.held.reset();
                ++s.generation;
                timer = std::move(s.timer);
                s.timer = Disposable();
            }
            timer.dispose();
            for (size_t i = 0; i < queued; ++i) out->Release();
        };
        down.add(Disposable::create([state, finish] { finish(*state, nullptr); }));
        std::weak_ptr<State> weak = state;
        return source.subscribe(MakeObserver<T>(
            [state, weak, out, scheduler, intervalMs](const T& v) {
                uint64_t id = 0;
                Disposable old;
                {
                    std::lock_guard<std::mutex> lock(state->mutex);
                    state->held = v;
                    id = ++state->generation;
                    old = std::move(state->timer);
                    state->timer = Disposable();
                }
                old.dispose();
                Disposable timer = scheduler.after(intervalMs, [weak, out, id] {
                    auto s = weak.lock();
                    if (!s) return;
                    {
                        std::lock_guard<std::mutex> lock(s->mutex);
                        if (s->generation != id || !s->held) return;
                        out->HoldNext(*s->held);
                        s->held.reset();
                    }
                    out->Release();
                });
                Disposable stale;
                {
                    std::lock_guard<std::mutex> lock(state->mutex);
                    if (state->generation == id)
                        state->timer = timer;
                    else
                        stale = timer;
                }
                stale.dispose();
            },
            [state, out, finish](const Error& e) {
                finish(*state, nullptr);
                out->Fail(e);
            },
            [state, out, finish] { finish(*state, out.get()); }));
    });
}

template <class T>
Signal<T> Delay(const Signal<T>& source, uint32_t delayMs, std::optional<Scheduler> fixed) {
    return Signal<T>::create([source, delayMs, fixed](const Subscriber<T>& down) {
        Scheduler scheduler = fixed ? *fixed : Scheduler::currentOrBackground();
        // Each event waits in out; a timer lets the oldest one go. Every event waits as long,
        // so the oldest one is due whenever any timer fires, and the order holds even where
        // timers run at once on several threads.
        auto out = std::make_shared<Serializer<T>>(down);
        auto release = [down, out, scheduler, delayMs] {
            down.add(scheduler.after(delayMs, [out] { out->Release(); }));
        };
        return source.subscribe(MakeObserver<T>(
            [out, release](const T& v) {
                out->HoldNext(v);
                release();
            },
            [out](const Error& e) { out->FailNow(e); },
            [out, release] {
                out->HoldCompleted();
                release();
            }));
    });
}

}  // namespace detail

template <class T>
Signal<T> Signal<T>::throttle(uint32_t intervalMs, std::optional<Scheduler> scheduler) const {
    return detail::Throttle(*this, intervalMs, std::move(scheduler));
}

template <class T>
Signal<T> Signal<T>::delay(uint32_t delayMs, std::optional<Scheduler> scheduler) const {
    return detail::Delay(*this, delayMs, std::move(scheduler));
}

template <class T>
Signal<T> Signal<T>::deliverOn(Scheduler scheduler) const {
    if (scheduler.isImmediate()) return *this;
    Signal source = *this;
    return create([source, scheduler](const Subscriber<T>& down) {
        // Each event waits in out; each block lets the oldest one go. On a concurrent queue
        // the blocks run at once, yet the events still arrive one at a time and in order.
        auto out = std::make_shared<detail::Serializer<T>>(down);
        auto release = [out, scheduler] { scheduler.schedule([out] { out->Release(); }); };
        return source.subscribe(detail::MakeObserver<T>(
            [out, release](const T& v) {
                out->HoldNext(v);
                release();
            },
            [out, release](const Error& e) {
                out->HoldError(e);
                release();
            },
            [out, release] {
                out->HoldCompleted();
                release();
            }));
    });
}

template <class T>
Signal<T> Signal<T>::deliverOnMainThread() const {
    Signal source = *this;
    return create([source](const Subscriber<T>& down) {
        // Events queued to the main queue and not yet sent: while there are any, later ones
        // queue behind them even on the main thread, so the order holds.
        auto queued = std::make_shared<std::atomic<size_t>>(0);
        Scheduler main = Scheduler::mainThread();
        auto deliver = [queued, main](std::function<void()> send) {
            if (queued->load(std::memory_order_acquire) == 0 && main.isCurrent()) {
                send();
                return;
            }
            queued->fetch_add(1, std::memory_order_acq_rel);
            main.schedule([queued, send = std::move(send)] {
                send();
                queued->fetch_sub(1, std::memory_order_acq_rel);
            });
        };
        return source.subscribe(detail::MakeObserver<T>(
            [down, deliver](const T& v) { deliver([down, v] { down.sendNext(v); }); },
            [down, deliver](const Error& e) { deliver([down, e] { down.sendError(e); }); },
            [down, deliver] { deliver([down] { down.sendCompleted(); }); }));
    });
}

template <class T>
Signal<T> Signal<T>::subscribeOn(Scheduler scheduler) const {
    Signal source = *this;
    return create([source, scheduler](const Subscriber<T>& down) {
        return scheduler.schedule([source, down] {
            if (!down.isDisposed()) source.subscribe(down);
        });
    });
}

namespace detail {

// The latest value of each source of a combineLatest, and how many are still running.
template <class Values>
struct Latest {
    std::mutex mutex;
    Values values;
    size_t missing;  // sources that have not sent a value yet
    size_t running;  // sources that have not completed
};

}  // namespace detail

template <class... Ts>
Signal<std::tuple<Ts...>> combineLatest(const Signal<Ts>&... sources) {
    using Tuple = std::tuple<Ts...>;
    auto all = std::make_tuple(sources...);
    return Signal<Tuple>::create([all](const Subscriber<Tuple>& down) {
        using State = detail::Latest<std::tuple<std::optional<Ts>...>>;
        auto state = std::make_shared<State>();
        state->missing = sizeof...(Ts);
        state->running = sizeof...(Ts);
        auto out = std::make_shared<detail::Serializer<Tuple>>(down);
        auto subscribeOne = [&](auto index) {
            constexpr size_t I = decltype(index)::value;
            using V = std::tuple_element_t<I, Tuple>;
            down.add(std::get<I>(all).subscribe(detail::MakeObserver<V>(
                [state, out](const V& v) {
                    std::optional<Tuple> combined;
                    {
                        std::lock_guard<std::mutex> lock(state->mutex);
                        auto& slot = std::get<I>(state->values);
                        if (!slot) --state->missing;
                        slot = v;
                        if (state->missing == 0)
                            combined = std::apply([](const auto&... o) { return Tuple(*o...); }, state->values);
                    }
                    if (combined) out->Next(*combined);
                },
                [out](const Error& e) { out->Fail(e); },
                [state, out] {
                    bool done = false;
                    {
                        std::lock_guard<std::mutex> lock(state->mutex);
                        done = --state->running == 0;
                    }
                    if (done) out->Complete();
                })));
        };
        [&]<size_t... I>(std::index_sequence<I...>) {
            (subscribeOne(std::integral_constant<size_t, I>()), ...);
        }(std::index_sequence_for<Ts...>());
        return Disposable();
    });
}

template <class T>
Signal<std::vector<T>> combineLatest(std::vector<Signal<T>> sources) {
    if (sources.empty()) return Signal<std::vector<T>>::empty();
    return Signal<std::vector<T>>::create([sources = std::move(sources)](const Subscriber<std::vector<T>>& down) {
        using State = detail::Latest<std::vector<std::optional<T>>>;
        auto state = std::make_shared<State>();
        state->values.resize(sources.size());
        state->missing = sources.size();
        state->running = sources.size();
        auto out = std::make_shared<detail::Serializer<std::vector<T>>>(down);
        for (size_t i = 0; i < sources.size(); ++i) {
            down.add(sources[i].subscribe(detail::MakeObserver<T>(
                [state, out, i](const T& v) {
                    std::optional<std::vector<T>> combined;
                    {
                        std::lock_guard<std::mutex> lock(state->mutex);
                        if (!state->values[i]) --state->missing;
                        state->values[i] = v;
                        if (state->missing == 0) {
                            combined.emplace();
                            combined->reserve(state->values.size());
                            for (const auto& o : state->values) combined->push_back(*o);
                        }
                    }
                    if (combined) out->Next(*combined);
                },
                [out](const Error& e) { out->Fail(e); },
                [state, out] {
                    bool done = false;
                    {
                        std::lock_guard<std::mutex> lock(state->mutex);
                        done = --state->running == 0;
                    }
                    if (done) out->Complete();
                })));
            if (down.isDisposed()) break;
        }
        return Disposable();
    });
}

}  // namespace zmplatform::rx
