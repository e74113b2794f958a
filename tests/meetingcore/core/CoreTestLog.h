// Captures the conference log (g_pDesktopLog) for the length of a test. Lines may come from any
// thread; read them once the writers are done.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/StubWLog.h"
#include "meetingcore/records/DesktopLog.h"

namespace coretest {

class CapturedDesktopLog : public zmtest::StubWLog {
public:
    CapturedDesktopLog() : StubWLog(L"ZMDeskTop", 4) { g_pDesktopLog = this; }
    ~CapturedDesktopLog() { g_pDesktopLog = nullptr; }
    CapturedDesktopLog(const CapturedDesktopLog&) = delete;
    CapturedDesktopLog& operator=(const CapturedDesktopLog&) = delete;

    HRESULT PrintA(int32_t, const char* format, ...) override {
        va_list args;
        va_start(args, format);
        char line[4096];
        std::vsnprintf(line, sizeof(line), format, args);
        va_end(args);
        std::lock_guard<std::mutex> guard(m_lock);
        lines.push_back(line);
        return S_OK;
    }

    // Whether a line holds text.
    bool Has(const std::string& text) const {
        std::lock_guard<std::mutex> guard(m_lock);
        for (const std::string& line : lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    // How many lines hold text.
    size_t Count(const std::string& text) const {
        std::lock_guard<std::mutex> guard(m_lock);
        size_t n = 0;
        for (const std::string& line : lines) n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
    std::string All() const {
        std::lock_guard<std::mutex> guard(m_lock);
        std::string all;
        for (const std::string& line : lines) all += line;
        return all;
    }

    std::vector<std::string> lines;

private:
    mutable std::mutex m_lock;
};

}  // namespace coretest
