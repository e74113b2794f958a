// The sinks of the Logger (Logger.h): rolling files, the console and the system log.
//
// Each sink's state is guarded by the mutex of LogSink, held while it writes a line; the
// system log's writer hook has a mutex of its own, taken inside a sink's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/logging/Logger.h"

namespace zmplatform {

// The log files of one folder: named "<prefix> <UTC creation time>.log" with the time as
// "yyyy-MM-dd--HH-mm-ss-SSS" (a name taken already gets " 1", " 2", ... before ".log"); at most
// maximumNumberOfLogFiles of them are kept, the oldest deleted first (files stamped after the
// new one's time, written while the clock was ahead, count as the oldest). Files are readable and
// writable by their owner only.
class LogFileManager {
public:
    static constexpr uint32_t kDefaultMaximumNumberOfLogFiles = 5;

    LogFileManager(std::string folder, std::string prefix,
                   uint32_t maximumNumberOfLogFiles = kDefaultMaximumNumberOfLogFiles);

    const std::string& folder() const { return m_folder; }
    const std::string& prefix() const { return m_prefix; }
    uint32_t maximumNumberOfLogFiles() const { return m_maxFiles; }

    struct LogFile {
        std::string path;
        double created = 0;  // seconds since 1970, from the name
        uint32_t attempt = 0;
    };
    // The folder's log files of this prefix, oldest first (other files are left alone).
    std::vector<LogFile> sortedLogFiles() const;
    // Creates a new empty file (mode 0600) stamped with now (seconds since 1970), then deletes
    // the oldest beyond the maximum. "" when no file could be created.
    std::string createNewLogFile(double now);
    // "yyyy-MM-dd--HH-mm-ss-SSS" of t in UTC.
    static std::string fileStamp(double t);

private:
    std::string m_folder;
    std::string m_prefix;
    uint32_t m_maxFiles;
};

// Writes lines into the newest log file of its manager, each followed by a line break; the
// lines the Logger's writer takes in one pass reach the file together when it flushes its sinks
// at the end of the pass (or at 256 KiB). A new
// file is started once the current one holds maximumFileSize bytes or is rollingFrequency
// seconds old, both measured on the lines' time stamps (WallClock at the call, so a test clock
// drives them); the newest existing file is carried on when it is below both. The size is the
// file's own at each write, lines of another process in the same file included. A file or folder
// removed while the sink writes is made again at the next line. A line that
// cannot be written is dropped (once reported on the console), never blocks the Logger.
class RollingFileSink : public LogSink {
public:
    static constexpr uint64_t kDefaultMaximumFileSize = 1024 * 1024;
    static constexpr double kDefaultRollingFrequency = 24 * 60 * 60;

    explicit RollingFileSink(std::shared_ptr<LogFileManager> manager,
                             uint64_t maximumFileSize = kDefaultMaximumFileSize,
                             double rollingFrequency = kDefaultRollingFrequency);
    ~RollingFileSink() override;

    const std::shared_ptr<LogFileManager>& manager() const { return m_manager; }

protected:
    void write(const LogMessage& message, const std::string& line) override;
    void flushLocked() override;

private:
    bool openCurrent(double now);
    void closeCurrent();
    void writePending();

    // Lines of one pass of the Logger's writer are written together, at the latest when it
    // flushes its sinks after the pass.
    static constexpr size_t kPendingBytes = 256 * 1024;

    std::shared_ptr<LogFileManager> m_manager;
    uint64_t m_maxSize;
    double m_frequency;
    int m_fd = -1;
    std::string m_path;
    uint64_t m_size = 0;
    double m_created = 0;
    bool m_reportedFailure = false;
    std::string m_pending;        // lines not written yet, counted in m_size
    double m_lastTime = 0;        // the time stamp of the last line
};

// Writes lines onto the platform console (ConsoleWrite; "ConsoleSink" there is its test hook).
class ConsoleLogSink : public LogSink {
public:
    static std::shared_ptr<ConsoleLogSink> shared();

protected:
    void write(const LogMessage& message, const std::string& line) override;
};

// Writes lines into the system log (LOG_USER; error, warning, notice, info or debug by flag),
// each cut at a character boundary to kMaximumLineBytes.
class SyslogSink : public LogSink {
public:
    static constexpr size_t kMaximumLineBytes = 8192;
    static std::shared_ptr<SyslogSink> shared();

    // Where lines go instead of syslog(3) (nullptr: syslog again); for tests. Any thread.
    using Writer = std::function<void(int priority, const std::string& line)>;
    static void setWriter(Writer writer);

protected:
    void write(const LogMessage& message, const std::string& line) override;
};

}  // namespace zmplatform
