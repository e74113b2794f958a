// Levelled, per-module logging: the small header every module includes to write lines.
//
// A module keeps the log manager and its logger id in two globals of its own (bound with
// FWInitZBLogger2, see framecore/framework/log/LogBindings.h) and writes a line with
//
//     ZBLOG(my_log_mgr, my_logger_id, ZbMeeting::ZBLOG_WARNING, "socket %d closed\n", fd);
//
// A line is built only when the logger's level admits it (level <= line level), so a
// filtered-out call costs one level look-up. Levels: 1 info, 2 trace (the default of every
// logger), 3 warning, 4 error, 5 fatal; lines of levels 4 and 5 return once written.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstddef>
#include <iosfwd>

namespace ZbMeeting {

enum LogLevel : int32_t {
    ZBLOG_INFO = 1,
    ZBLOG_TRACE = 2,
    ZBLOG_WARNING = 3,
    ZBLOG_ERROR = 4,
    ZBLOG_FATAL = 5,
};

// Own writers of a logger, as a bit mask.
enum LoggerMode : int32_t {
    ZBLOG_MODE_FILE = 1,
    ZBLOG_MODE_CONSOLE = 2,
    ZBLOG_MODE_DEBUG = 4,
};

// Capacity of one line, NUL included. A line never grows beyond it: longer text is cut.
constexpr uint32_t kLogLineBytes = 4096;

struct LoggerParam {
    char szLogPath[256];   // log folder ending with '/', or empty for the program's folder
    char szName[64];       // logger name
    int32_t nMode;         // LoggerMode mask
    uint8_t bXorText;      // non-zero: the file writer masks what it writes
};

class IPrintableObject {
public:
    virtual ~IPrintableObject() = default;
    virtual const char* ToString() = 0;
};

// A line under construction; deleting it hands the line to its logger.
class ILogMessage {
public:
    virtual ~ILogMessage() = default;
    virtual void Fill(const char* format, va_list args) = 0;
    virtual void Fill(const wchar_t* format, va_list args) = 0;
    virtual void Fill(IPrintableObject& object) = 0;
    virtual std::ostream& Stream() = 0;
};

// Receives finished lines ("...\r\n") from logger threads, one line at a time per logger.
class ILogWriter {
public:
    virtual ~ILogWriter() = default;
    virtual void AppendLog(const char* text, uint32_t length, LogLevel level) = 0;
};

class ILogMgr {
public:
    virtual int64_t RegisterLogger(const LoggerParam& param, LogLevel level) = 0;
    virtual void UnregisterLogger(int64_t id) = 0;
    virtual int AddLogWriter(int64_t id, ILogWriter* writer) = 0;
    virtual int RemoveLogWriter(int64_t id, ILogWriter* writer) = 0;
    virtual int AddLogWriter(const char* loggerName, ILogWriter* writer) = 0;
    virtual int RemoveLogWriter(const char* loggerName, ILogWriter* writer) = 0;
    virtual void WriteLog(int64_t id, const char* text, uint32_t length, LogLevel level) = 0;
    virtual void SetLogLevel(int64_t id, LogLevel level) = 0;
    virtual LogLevel GetLogLevel(int64_t id) = 0;
    virtual void SetLogSaveDays(uint32_t days) = 0;
    virtual ILogMessage* CreateLogMsg(int64_t id, LogLevel level, const char* file, uint32_t line) = 0;
    virtual void SetGlobalIdentity(const char* text) = 0;
    virtual void SetAllLogLevel(LogLevel level) = 0;

protected:
    ~ILogMgr() = default;
};

// Formats into a message; nothing for a null message.
void LogMessageFormat(ILogMessage* message, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogMessageFormatW(ILogMessage* message, const wchar_t* format, ...);
// Writes one line at `level` through the logger `id` of `mgr` when the logger admits it (what
// ZBLOG does, for modules that log through a function of their own). Inline: the socket layer
// logs through these interfaces without linking the framework.
inline void LogWriteV(ILogMgr* mgr, int64_t id, int level, const char* file, int line, const char* format,
                      va_list args) {
    const auto lv = static_cast<LogLevel>(level);
    if (mgr == nullptr || id == 0 || mgr->GetLogLevel(id) > lv) return;
    ILogMessage* msg = mgr->CreateLogMsg(id, lv, file, static_cast<uint32_t>(line));
    if (msg == nullptr) return;
    msg->Fill(format, args);
    delete msg;  // hands the line to the logger
}

}  // namespace ZbMeeting

// Writes one line at `level` through the logger `id` of `mgr` when the logger admits it.
#define ZBLOG(mgr, id, level, ...)                                                              \
    do {                                                                                        \
        ::ZbMeeting::ILogMgr* zblog_mgr_ = (mgr);                                               \
        const int64_t zblog_id_ = (id);                                                         \
        const ::ZbMeeting::LogLevel zblog_lv_ = static_cast<::ZbMeeting::LogLevel>(level);      \
        if (zblog_mgr_ != nullptr && zblog_id_ != 0 && zblog_mgr_->GetLogLevel(zblog_id_) <= zblog_lv_) { \
            ::ZbMeeting::ILogMessage* zblog_msg_ =                                              \
                zblog_mgr_->CreateLogMsg(zblog_id_, zblog_lv_, __FILE__, __LINE__);             \
            ::ZbMeeting::LogMessageFormat(zblog_msg_, __VA_ARGS__);                             \
            delete zblog_msg_;                                                                  \
        }                                                                                       \
    } while (0)

// True when a line of `level` would be written (to skip expensive argument preparation).
#define ZBLOG_ENABLED(mgr, id, level)                                                           \
    ((mgr) != nullptr && (id) != 0 &&                                                           \
     (mgr)->GetLogLevel(id) <= static_cast<::ZbMeeting::LogLevel>(level))
