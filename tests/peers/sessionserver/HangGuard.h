// Bounds a piece of test work that could deadlock: when the guard is not destroyed within
// its bound, the test program ends at once with a message, instead of stalling the whole
// suite until the runner's time-out.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace zmpeer {

class HangGuard {
public:
    HangGuard(std::chrono::milliseconds bound, std::string what) : m_what(std::move(what)) {
        m_thread = std::thread([this, bound] {
            std::unique_lock<std::mutex> l(m_lock);
            if (m_cv.wait_for(l, bound, [this] { return m_done; })) return;
            std::fprintf(stderr, "HANG: %s did not finish within %lld ms\n", m_what.c_str(),
                         static_cast<long long>(bound.count()));
            std::fflush(stderr);
            std::_Exit(3);
        });
    }
    ~HangGuard() {
        {
            std::lock_guard<std::mutex> l(m_lock);
            m_done = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

private:
    std::string m_what;
    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_done = false;
    std::thread m_thread;
};

}  // namespace zmpeer
