// Lines from standard input for the shells' read-eval-print mode, read on a thread of its own
// that polls, so that it can be stopped; each line (and the end of the input) wakes the loop.
//
// Threads: the reader thread pushes lines under m_mutex; take, pending and ended are for the
// loop's thread. Nothing is called under the lock.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/MainLoop.h"

namespace zmplatform {

class StdinLines {
public:
    explicit StdinLines(LoopRef loop);
    ~StdinLines();
    StdinLines(const StdinLines&) = delete;
    StdinLines& operator=(const StdinLines&) = delete;
    // The next whole line, if one came.
    bool take(std::string& line);
    bool pending();
    // The input ended (its last partial line, if any, was pushed first).
    bool ended() const { return m_eof.load(); }

private:
    void read();
    void push(std::string line);

    LoopRef m_loop;
    std::mutex m_mutex;
    std::deque<std::string> m_lines;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_eof{false};
    std::thread m_thread;
};

}  // namespace zmplatform
