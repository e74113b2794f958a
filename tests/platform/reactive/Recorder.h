// Records what a subscription receives as text: each value, "E<code>" for an error, "C" for
// the completion. Safe to fill from several threads.
#pragma once

#include <mutex>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/reactive/Signal.h"

namespace zmplatformtest {

class Recorder {
public:
    template <class T>
    zmplatform::rx::Disposable Watch(const zmplatform::rx::Signal<T>& signal) {
        return signal.subscribe([this](const T& v) { Add(Text(v)); },
                                [this](const zmplatform::Error& e) { Add(ErrorText(e)); },
                                [this] { Add("C"); });
    }
    static std::string ErrorText(const zmplatform::Error& e) {
        std::string text = "E";
        text += std::to_string(e.code());
        return text;
    }
    void Add(std::string event) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(std::move(event));
    }
    std::vector<std::string> Events() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    size_t Size() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events.size();
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.clear();
    }

    template <class T>
    static std::string Text(const T& v) {
        if constexpr (std::is_same_v<T, zmplatform::rx::Unit>) {
            return "()";
        } else {
            std::ostringstream out;
            out << v;
            return out.str();
        }
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_events;
};

using Events = std::vector<std::string>;

}  // namespace zmplatformtest
