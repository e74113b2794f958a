// Records what a subscription receives as text: each value, "E<code>" for an error, "C" for
// the completion. Safe to fill from several threads.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/reactive/Signal.h"
#include "support/TestSupport.h"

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

// Runs send on a thread of its own, started from inside a handler: the handler goes on once
// send returned or blocks (a send that waits for the handler's turn to end sleeps in the
// kernel). The thread ends at Join().
class SendMeanwhile {
public:
    explicit SendMeanwhile(std::function<void()> send)
        : m_thread([this, send = std::move(send)] {
              m_tid = zmtest::CurrentThreadId();
              m_sending = true;
              send();
              m_returned = true;
              zmtest::WaitUntil([this] { return m_done.load(); });
          }) {
        zmtest::WaitUntil([this] { return m_sending.load(); });
        zmtest::WaitUntil([this] {
            return m_returned.load() || zmtest::WaitUntilAsleep(m_tid, std::chrono::milliseconds(1));
        });
    }
    ~SendMeanwhile() { Join(); }
    void Join() {
        m_done = true;
        if (m_thread.joinable()) m_thread.join();
    }

private:
    std::atomic<int> m_tid{0};
    std::atomic<bool> m_sending{false}, m_returned{false}, m_done{false};
    std::thread m_thread;
};

}  // namespace zmplatformtest
