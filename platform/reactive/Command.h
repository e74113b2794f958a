// A command: an action a screen triggers (a button, a return key) that runs as a signal, one
// execution at a time.
//
// - execute(input) starts an execution: make(input) is subscribed once, on the calling thread,
//   and its events are shared (replayed) with everyone who subscribes to the signal execute()
//   returned or to the execution in executionSignals(). Disposing those subscriptions does
//   not stop the execution; a takeUntil inside make's signal does.
// - While one runs, or while the enabled signal given at construction last sent false,
//   execute() starts nothing and returns a signal that fails at once with kErrorDomain /
//   kErrorNotEnabled.
// - executing(): false at first, true while an execution runs (current value first, then
//   each change). enabled(): the same for "execute would start" (current value first).
// - errors(): the error of each failed execution (not replayed). The executions in
//   executionSignals() end without their error.
//
// Locks: one mutex per command, held only to read or change whether it executes and whether
// it is enabled; never while make() or a subscriber runs. When two threads change that at
// once (an execution ends on a worker while the next one starts), executing() and enabled()
// end on the latest state.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "platform/reactive/Signal.h"

namespace zmplatform::rx {

template <class In, class Out>
class Command {
public:
    static constexpr const char* kErrorDomain = "zm.rx.command";
    static constexpr int64_t kErrorNotEnabled = 1;

    using Make = std::function<Signal<Out>(const In&)>;

    // enabledSignal: its latest value says whether executing is allowed (allowed until it
    // sends one; the empty default never does).
    explicit Command(Make make, Signal<bool> enabledSignal = Signal<bool>())
        : m_state(std::make_shared<State>(std::move(make))) {
        std::weak_ptr<State> weak = m_state;
        m_state->enabledInput = enabledSignal.subscribe([weak](const bool& allowed) {
            if (auto state = weak.lock()) state->Allow(allowed);
        });
    }
    ~Command() = default;

    Signal<Out> execute(const In& input) const { return m_state->Execute(input); }
    Signal<Signal<Out>> executionSignals() const { return m_state->executions.signal(); }
    Signal<bool> executing() const { return m_state->executing.signal(); }
    Signal<bool> enabled() const { return m_state->enabled.signal(); }
    Signal<Error> errors() const { return m_state->errors.signal(); }
    bool isExecuting() const { return m_state->executing.get(); }
    bool isEnabled() const { return m_state->enabled.get(); }

private:
    struct State : std::enable_shared_from_this<State> {
        explicit State(Make m) : make(std::move(m)) {}
        ~State() { enabledInput.dispose(); }

        void Allow(bool value) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                allowed = value;
                ++version;
            }
            Publish();
        }

        // Publishes whether it executes and is enabled. Two threads may change the state
        // and publish at once: whoever finds that it changed while publishing publishes
        // again, so the properties end on the latest state.
        void Publish() {
            for (;;) {
                uint64_t seen = 0;
                bool nowRunning = false, nowEnabled = false;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    seen = version;
                    nowRunning = running;
                    nowEnabled = allowed && !running;
                }
                // Disabled before executing is announced, enabled after its end is.
                if (!nowEnabled) enabled.set(false);
                executing.set(nowRunning);
                if (nowEnabled) enabled.set(true);
                std::lock_guard<std::mutex> lock(mutex);
                if (version == seen) return;
            }
        }

        Signal<Out> Execute(const In& input) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (!allowed || running || !make)
                    return Signal<Out>::error(Error(kErrorDomain, kErrorNotEnabled,
                                                    {{Error::kLocalizedDescriptionKey, Value("The command is not enabled")}}));
                running = true;
                ++version;
            }
            Publish();
            MulticastConnection<Out> connection = make(input).multicast(ReplaySubject<Out>());
            Signal<Out> execution = connection.signal();
            std::weak_ptr<State> weak = this->shared_from_this();
            execution.subscribe(
                nullptr,
                [weak](const Error& e) {
                    if (auto state = weak.lock()) {
                        state->errors.sendNext(e);
                        state->Finish();
                    }
                },
                [weak] {
                    if (auto state = weak.lock()) state->Finish();
                });
            executions.sendNext(execution.catchError([](const Error&) { return Signal<Out>::empty(); }));
            connection.connect();
            return execution;
        }

        void Finish() {
            {
                std::lock_guard<std::mutex> lock(mutex);
                running = false;
                ++version;
            }
            Publish();
        }

        Make make;
        std::mutex mutex;
        bool allowed = true;
        bool running = false;
        uint64_t version = 0;  // of allowed and running
        Property<bool> executing{false, Publish::DistinctValues};
        Property<bool> enabled{true, Publish::DistinctValues};
        Subject<Signal<Out>> executions;
        Subject<Error> errors;
        Disposable enabledInput;
    };

    std::shared_ptr<State> m_state;
};

}  // namespace zmplatform::rx
