// A log manager that keeps the lines of one logger (id kLoggerId) in memory, for tests of what a
// layer logs: each line's text (up to the log centre's line capacity) with its level, source file
// and line. A layer's threads may write lines while the test reads them.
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

    struct Entry {
        std::string text;
        ZbMeeting::LogLevel level;
        std::string file;
        uint32_t line;
    };

    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> g(m_mutex);
        std::vector<std::string> lines;
        for (const Entry& e : m_entries) lines.push_back(e.text);
        return lines;
    }
    std::vector<Entry> Entries() {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_entries;
    }
    void Clear() {
        std::lock_guard<std::mutex> g(m_mutex);
        m_entries.clear();
    }
    // How many lines so far contain text.
    int Count(const std::string& text) {
        std::lock_guard<std::mutex> g(m_mutex);
        int n = 0;
        for (const auto& e : m_entries) n += e.text.find(text) != std::string::npos;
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
    ZbMeeting::ILogMessage* CreateLogMsg(int64_t id, ZbMeeting::LogLevel level, const char* file, uint32_t line) override {
        return id == kLoggerId ? new Line(this, level, file, line) : nullptr;
    }
    void SetGlobalIdentity(const char*) override {}
    void SetAllLogLevel(ZbMeeting::LogLevel) override {}

private:
    class Line : public ZbMeeting::ILogMessage {
    public:
        Line(CaptureLogMgr* owner, ZbMeeting::LogLevel level, const char* file, uint32_t line)
            : m_owner(owner), m_level(level), m_file(file ? file : ""), m_line(line) {}
        ~Line() override {
            std::lock_guard<std::mutex> g(m_owner->m_mutex);
            m_owner->m_entries.push_back(Entry{m_text.str(), m_level, m_file, m_line});
        }
        void Fill(const char* format, va_list args) override {
            char buf[ZbMeeting::kLogLineBytes];
            std::vsnprintf(buf, sizeof buf, format, args);
            m_text << buf;
        }
        void Fill(const wchar_t*, va_list) override {}
        void Fill(ZbMeeting::IPrintableObject& o) override { m_text << o.ToString(); }
        std::ostream& Stream() override { return m_text; }

    private:
        CaptureLogMgr* m_owner;
        ZbMeeting::LogLevel m_level;
        std::string m_file;
        uint32_t m_line;
        std::ostringstream m_text;
    };

    std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

}  // namespace zmtest
