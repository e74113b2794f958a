// Captures the conference protocol's log lines while alive, for tests of what the protocol
// logs. The protocol has one log sink: one capture at a time.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "meetingcore/protocol/ConfProtocolLog.h"

namespace zmtest {

class LogCapture {
public:
    LogCapture() {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_lines.clear();
        SetConfProtocolLogSink(Capture);
    }
    ~LogCapture() { SetConfProtocolLogSink(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Every line so far, in order.
    std::vector<std::string> Lines() const {
        std::lock_guard<std::mutex> lock(s_mutex);
        return s_lines;
    }
    // The lines so far, joined.
    std::string All() const {
        std::string all;
        for (const std::string& line : Lines())
            all += line;
        return all;
    }
    // The lines since the last take, which are then forgotten.
    std::vector<std::string> Take() {
        std::lock_guard<std::mutex> lock(s_mutex);
        std::vector<std::string> out;
        out.swap(s_lines);
        return out;
    }
    // How many lines so far contain text.
    int Count(const std::string& text) const {
        int n = 0;
        for (const std::string& line : Lines()) {
            if (line.find(text) != std::string::npos)
                ++n;
        }
        return n;
    }

private:
    static void Capture(const char* line) {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_lines.emplace_back(line);
    }
    static inline std::mutex s_mutex;
    static inline std::vector<std::string> s_lines;
};

}  // namespace zmtest
