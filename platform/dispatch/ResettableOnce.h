// A lazily made shared object that can be dropped and made anew: the holder of a singleton
// that lives for one meeting. get() makes the object on first use (once, however many
// threads ask at the same time); reset() lets go of it, and the next get() makes a new one.
// Callers still holding the old object keep it until they drop it.
//
// Locks: one mutex, held while make() runs, so make() must not use this holder.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace zmplatform {

template <class T>
class ResettableOnce {
public:
    // The object, made by make() (which returns std::shared_ptr<T>) when there is none. A
    // make() that returns null leaves none: the next get() tries again.
    template <class Make>
    std::shared_ptr<T> get(Make&& make) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_object) m_object = std::forward<Make>(make)();
        return m_object;
    }
    // The object, or null when there is none; makes nothing.
    std::shared_ptr<T> peek() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_object;
    }
    // Drops the object and hands it back (released by the caller, outside the lock).
    std::shared_ptr<T> reset() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::exchange(m_object, nullptr);
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<T> m_object;
};

}  // namespace zmplatform
