// The listener registry behind the presence component's interfaces (platform login, user
// status, meeting tunnels). Listeners are not owned; a removed listener keeps its entry, inactive,
// until the next dispatch purges it, so that adding it again brings it back in its old place.
//
// Lock: m_mutex (recursive) guards m_entries and nothing else. Dispatch takes a snapshot of the
// active entries under it and calls the listeners without it; a listener may add, remove or clear
// listeners from inside a call (a listener removed meanwhile is skipped by the running dispatch).
#pragma once

#include <list>
#include <memory>
#include <mutex>
#include <vector>

namespace onlinemanager {

template <typename T>
class NotifyRegistry {
public:
    void AddNotify(T* listener) {
        if (listener == nullptr) return;
        std::lock_guard<std::recursive_mutex> g(m_mutex);
        for (const auto& entry : m_entries) {
            if (entry->listener == listener) {
                entry->active = true;
                return;
            }
        }
        m_entries.push_back(std::make_shared<Entry>(Entry{true, listener}));
    }

    void RmvNotify(T* listener) {
        if (listener == nullptr) return;
        std::lock_guard<std::recursive_mutex> g(m_mutex);
        for (const auto& entry : m_entries)
            if (entry->listener == listener) entry->active = false;
    }

    void ClearNotify() {
        std::lock_guard<std::recursive_mutex> g(m_mutex);
        for (const auto& entry : m_entries) entry->active = false;
        m_entries.clear();
    }

    // Calls event(listener) on every listener that is still active when its turn comes.
    template <typename F>
    void Dispatch(F&& event) {
        std::vector<std::shared_ptr<Entry>> snapshot;
        {
            std::lock_guard<std::recursive_mutex> g(m_mutex);
            m_entries.remove_if([](const std::shared_ptr<Entry>& e) { return !e->active || e->listener == nullptr; });
            snapshot.assign(m_entries.begin(), m_entries.end());
        }
        for (const auto& entry : snapshot) {
            T* listener = nullptr;
            {
                std::lock_guard<std::recursive_mutex> g(m_mutex);
                if (entry->active) listener = entry->listener;
            }
            if (listener != nullptr) event(listener);
        }
    }

private:
    struct Entry {
        bool active;
        T* listener;
    };

    std::recursive_mutex m_mutex;
    std::list<std::shared_ptr<Entry>> m_entries;  // in the order they were added
};

}  // namespace onlinemanager
