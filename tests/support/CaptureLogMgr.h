// A log manager that keeps the lines of one logger (id kLoggerId) in memory, for tests of what a
// layer logs. A layer's threads may write lines while the test reads them.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "framecore/framework/log/ZbLog.h"

namespace zmtest {

class CaptureLogMgr : public ZbMeeting::ILogMgr {
public:
    static constexpr int64_t kLoggerId = 7;
    // The logger's level: lines below it are not written.
    std::atomic<ZbMeeting::LogLevel> level{ZbMeeting::ZBLOG_TRACE};

    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_lines;
    }
    void Clear() {
        std::lock_guard<std::mutex> g(m_mutex);
        m_lines.clear();
    }
    // How many lines so far contain text.
    int Count(const std::string& text) {
        std::lock_guard<std::mutex> g(m_mutex);
        int n = 0;
        for (const auto& line : m_lines) n += line.find(text) != std::string::npos;
        return n;
    }

    int64_t RegisterLogger(const ZbMeeting::LoggerParam&, ZbMeeting::LogLevel) override { return kLoggerId; }
    void UnregisterLogger(int64_t) override {}
    int AddLogWriter(int64_t, ZbMeeting::ILogWriter*) override { return 0; }
    int RemoveLogWriter(int64_t, ZbMeeting::ILogWriter*) override { return 0; }
    int AddLogWriter(const char*, ZbMeeting::ILogWriter*) override { return 0; }
    int RemoveLogWriter(const char*, ZbMeeting::ILogWriter*) override { return 0; }
    void WriteLog(int64_t, const char*, uint32_t, ZbMeeting::LogLevel) override {}
    void SetLogLevel(int64_t, ZbMeeting::LogLevel l) override { level = l; }
    ZbMeeting::LogLevel GetLogLevel(int64_t) override { return level; }
    void SetLogSaveDays(uint32_t) override {}
    ZbMeeting::ILogMessage* CreateLogMsg(int64_t id, ZbMeeting::LogLevel, const char*, uint32_t) override {
        return id == kLoggerId ? new Line(this) : nullptr;
    }
    void SetGlobalIdentity(const char*) override {}
    void SetAllLogLevel(ZbMeeting::LogLevel) override {}

private:
    class Line : public ZbMeeting::ILogMessage {
    public:
        explicit Line(CaptureLogMgr* owner) : m_owner(owner) {}
        ~Line() override {
            std::lock_guard<std::mutex> g(m_owner->m_mutex);
            m_owner->m_lines.push_back(m_text.str());
        }
        void Fill(const char* format, va_list args) override {
            char buf[1024];
            std::vsnprintf(buf, sizeof buf, format, args);
            m_text << buf;
        }
        void Fill(const wchar_t*, va_list) override {}
        void Fill(ZbMeeting::IPrintableObject& o) override { m_text << o.ToString(); }
        std::ostream& Stream() override { return m_text; }

    private:
        CaptureLogMgr* m_owner;
        std::ostringstream m_text;
    };

    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

}  // namespace zmtest
