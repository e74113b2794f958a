// Test helpers of the module: a capture of the lines written through the module's log hook, and
// a clock the test sets by hand.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "ZODudu/congestionController/BitrateControllerLog.h"
#include "ZODudu/congestionController/Clock.h"

// Lines written through the module's log hook while a HookCapture lives, as "level:text".
inline std::vector<std::string> g_hookLines;
inline int32_t CaptureHook(ZbMeeting::LogLevel level, const char*, uint32_t, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_hookLines.push_back(std::to_string(int(level)) + ":" + text);
    return 0;
}
struct HookCapture {
    HookCapture() {
        g_hookLines.clear();
        CongestionController_Initialize(&CaptureHook);
    }
    ~HookCapture() { CongestionController_Initialize(nullptr); }
    bool Has(const std::string& text) const {
        for (const std::string& line : g_hookLines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
};

// A clock read from any thread and moved only by the test.
class ManualClock : public bitrate_controller::Clock {
public:
    explicit ManualClock(int64_t ms) : m_us(ms * 1000) {}
    int64_t TimeInMilliseconds() const override { return m_us.load() / 1000; }
    int64_t TimeInMicroseconds() const override { return m_us.load(); }
    void AdvanceMs(int64_t ms) { m_us += ms * 1000; }

private:
    std::atomic<int64_t> m_us;
};
