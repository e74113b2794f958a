// Timers found by name, on one queue (the main queue unless said otherwise).
//
// - start(name, ...): one timer per name; starting a name again replaces the timer running
//   under it. A timer's block may cancel or restart its own name.
// - performAfter(owner, key, ...): delayed calls of an owner, several per key; cancelPerform
//   drops every pending call of that owner and key. The owner is held weakly: a call whose
//   owner has gone does nothing.
//
// Locks: one per NamedTimers, never held while a block runs or a timer is cancelled.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/dispatch/Dispatch.h"

namespace zmplatform {

class NamedTimers {
public:
    explicit NamedTimers(DispatchQueue queue = DispatchQueue::main());
    // Cancels every timer and pending call.
    ~NamedTimers();
    NamedTimers(const NamedTimers&) = delete;
    NamedTimers& operator=(const NamedTimers&) = delete;

    // The process's named timers on the main queue.
    static NamedTimers& shared();

    // Runs block intervalMs from now (then every intervalMs when repeats) under name, after
    // cancelling the timer that ran under it. False (and the old one stays) when refused.
    bool start(const std::string& name, uint32_t intervalMs, bool repeats, DispatchBlock block);
    // True when a timer ran under name; cancelling an unknown or fired name does nothing.
    bool cancel(const std::string& name);
    bool isRunning(const std::string& name) const;

    template <class T>
    bool performAfter(const std::shared_ptr<T>& owner, const std::string& key, uint32_t delayMs,
                      std::function<void(T&)> call) {
        if (!owner || !call) return false;
        std::weak_ptr<T> weak = owner;
        return AddPerform(owner.get(), key, delayMs, [weak, call = std::move(call)] {
            if (std::shared_ptr<T> strong = weak.lock()) call(*strong);
        });
    }
    // Cancels owner's pending calls under key; true when there was one.
    bool cancelPerform(const void* owner, const std::string& key);
    // Cancels every pending call of owner.
    void cancelPerforms(const void* owner);

private:
    struct Entry {
        uint64_t serial = 0;
        TimerToken token;
    };
    struct State {
        std::mutex mutex;
        std::map<std::string, Entry> named;
        std::multimap<std::pair<const void*, std::string>, Entry> performs;
        uint64_t nextSerial = 1;
    };

    bool AddPerform(const void* owner, const std::string& key, uint32_t delayMs, DispatchBlock call);

    DispatchQueue m_queue;
    std::shared_ptr<State> m_state;
};

}  // namespace zmplatform
