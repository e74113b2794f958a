#include "platform/shell/StdinLines.h"

#include <poll.h>
#include <unistd.h>

#include <utility>

namespace zmplatform {

StdinLines::StdinLines(LoopRef loop) : m_loop(std::move(loop)), m_thread([this] { read(); }) {}

StdinLines::~StdinLines() {
    m_stop = true;
    m_thread.join();
}

bool StdinLines::take(std::string& line) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_lines.empty()) return false;
    line = std::move(m_lines.front());
    m_lines.pop_front();
    return true;
}

bool StdinLines::pending() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_lines.empty();
}

void StdinLines::read() {
    std::string partial;
    while (!m_stop) {
        pollfd p{0, POLLIN, 0};
        const int n = poll(&p, 1, 100);
        if (n <= 0) continue;
        char buf[512];
        const ssize_t got = ::read(0, buf, sizeof buf);
        if (got <= 0) {
            if (!partial.empty()) push(partial);
            m_eof = true;
            m_loop.Post([] {});
            return;
        }
        partial.append(buf, static_cast<size_t>(got));
        for (size_t nl; (nl = partial.find('\n')) != std::string::npos;) {
            push(partial.substr(0, nl));
            partial.erase(0, nl + 1);
        }
    }
}

void StdinLines::push(std::string line) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(std::move(line));
    }
    m_loop.Post([] {});  // wakes the loop's wait
}

}  // namespace zmplatform
