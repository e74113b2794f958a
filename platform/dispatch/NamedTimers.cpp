#include "platform/dispatch/NamedTimers.h"

#include <algorithm>
#include <vector>

#include "platform/dispatch/DispatchCore.h"

namespace zmplatform {

NamedTimers::NamedTimers(DispatchQueue queue) : m_queue(std::move(queue)), m_state(std::make_shared<State>()) {}

NamedTimers::~NamedTimers() {
    std::map<std::string, Entry> named;
    std::multimap<std::pair<const void*, std::string>, Entry> performs;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        named.swap(m_state->named);
        performs.swap(m_state->performs);
    }
    for (auto& entry : named) entry.second.token.cancel();
    for (auto& entry : performs) entry.second.token.cancel();
}

NamedTimers& NamedTimers::shared() {
    static NamedTimers* timers = new NamedTimers(DispatchQueue::main());
    return *timers;
}

bool NamedTimers::start(const std::string& name, uint32_t intervalMs, bool repeats, DispatchBlock block) {
    if (!block) return false;
    uint64_t serial = 0;
    Entry old;
    {
        // The entry is in place before the timer exists, so that a timer firing at once finds
        // (and removes) it.
        std::lock_guard<std::mutex> lock(m_state->mutex);
        serial = m_state->nextSerial++;
        Entry& entry = m_state->named[name];
        old = std::move(entry);
        entry = Entry{serial, TimerToken()};
    }
    std::weak_ptr<State> weak = m_state;
    auto run = [weak, name, serial, repeats, block = std::move(block)] {
        if (!repeats) {
            if (auto state = weak.lock()) {
                std::lock_guard<std::mutex> lock(state->mutex);
                auto it = state->named.find(name);
                if (it != state->named.end() && it->second.serial == serial) state->named.erase(it);
            }
        }
        block();
        return true;
    };
    TimerToken token(dispatch_detail::TimerRecord::Start(m_queue, intervalMs, repeats ? std::max(intervalMs, 1u) : 0,
                                                         std::move(run)));
    bool ours = false;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        auto it = m_state->named.find(name);
        ours = it != m_state->named.end() && it->second.serial == serial;
        if (ours && token) it->second.token = token;
        if (ours && !token) it->second = std::move(old);  // refused: the old timer stays
    }
    if (ours && !token) return false;
    old.token.cancel();
    // Not ours any more: a once-timer that fired already (this does nothing), or a start of
    // the same name on another thread came in between and replaced this one.
    if (!ours) token.cancel();
    return static_cast<bool>(token);
}

bool NamedTimers::cancel(const std::string& name) {
    Entry entry;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        auto it = m_state->named.find(name);
        if (it == m_state->named.end()) return false;
        entry = std::move(it->second);
        m_state->named.erase(it);
    }
    return entry.token.cancel();
}

bool NamedTimers::isRunning(const std::string& name) const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    auto it = m_state->named.find(name);
    // An entry without a token is being started.
    return it != m_state->named.end() && (!it->second.token || it->second.token.pending());
}

bool NamedTimers::AddPerform(const void* owner, const std::string& key, uint32_t delayMs, DispatchBlock call) {
    uint64_t serial = 0;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        serial = m_state->nextSerial++;
        m_state->performs.emplace(std::make_pair(owner, key), Entry{serial, TimerToken()});
    }
    std::weak_ptr<State> weak = m_state;
    auto forget = [weak, owner, key, serial] {
        auto state = weak.lock();
        if (!state) return;
        std::lock_guard<std::mutex> lock(state->mutex);
        auto range = state->performs.equal_range(std::make_pair(owner, key));
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second.serial == serial) {
                state->performs.erase(it);
                return;
            }
        }
    };
    TimerToken token = m_queue.after(delayMs, [forget, call = std::move(call)] {
        forget();
        call();
    });
    if (!token) {
        forget();
        return false;
    }
    std::lock_guard<std::mutex> lock(m_state->mutex);
    auto range = m_state->performs.equal_range(std::make_pair(owner, key));
    for (auto it = range.first; it != range.second; ++it)
        if (it->second.serial == serial) it->second.token = token;
    return true;
}

bool NamedTimers::cancelPerform(const void* owner, const std::string& key) {
    std::vector<Entry> doomed;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        auto range = m_state->performs.equal_range(std::make_pair(owner, key));
        for (auto it = range.first; it != range.second; ++it) doomed.push_back(std::move(it->second));
        m_state->performs.erase(range.first, range.second);
    }
    bool any = false;
    for (auto& entry : doomed) any = entry.token.cancel() || any;
    return any;
}

void NamedTimers::cancelPerforms(const void* owner) {
    std::vector<Entry> doomed;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        auto it = m_state->performs.lower_bound(std::make_pair(owner, std::string()));
        while (it != m_state->performs.end() && it->first.first == owner) {
            doomed.push_back(std::move(it->second));
            it = m_state->performs.erase(it);
        }
    }
    for (auto& entry : doomed) entry.token.cancel();
}

}  // namespace zmplatform
