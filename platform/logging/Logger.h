// A small levelled logging framework for the screen layer.
//
// A log call hands the Logger a message record (LogMessage): its flag, the time, where it was
// made (source path, function, line), the queue or thread it ran on and the text. The Logger
// queues the record and returns; its own writer thread hands each record to every sink whose
// level mask has the record's flag set. A sink turns a record into text through its formatter
// (LogFormatter) and writes it: RollingFileSink into rolling files of a folder, ConsoleLogSink onto
// the platform console, SyslogSink into the system log.
//
// Sinks are added and replaced through the same queue as the records, so every record is
// written by exactly the sinks present when the writer reaches it: a replacement made while
// other threads log neither loses nor doubles a line. The writer takes everything queued in
// one pass and flushes its sinks after each pass; flush() returns once everything queued before
// it has been written.
//
// Locks: the Logger has one mutex (its queue); it is never held while a sink or a formatter
// runs. Each sink has one mutex of its own, held while it formats and writes a record or
// flushes, so a sink shared by two Loggers writes one record at a time, and a small one that
// guards its formatter, taken inside the first (or alone, by setFormatter). A formatter and a
// sink run on the writer thread under the sink's mutex; a record they log is queued behind the
// others (the writer never waits for room), flush() from them returns at once and sinks() returns
// the sinks in place. Order: a sink's
// mutexes are never taken while the Logger's is held, and no sink's are held while another
// sink's are taken. A sink or formatter must not wait for a thread that may be logging (a
// sync onto the main queue, say): that thread may itself be waiting for room in the queue.
//
// fork(): the forking thread waits until every Logger's writer is between passes (its sinks
// flushed, no sink's mutex held) and holds each Logger's mutex across the fork; the process
// list of Loggers has a mutex of its own, taken before any Logger's. The child drops the
// records and flushes the parent still had queued (the parent writes them) and starts a writer
// of its own at its first record.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zmplatform {

// Flags of a log call; a level is a mask of them.
enum LogFlag : uint32_t {
    kLogFlagError = 1,
    kLogFlagWarning = 2,
    kLogFlagInfo = 4,
    kLogFlagDebug = 8,
    kLogFlagVerbose = 16,
};

struct LogMessage {
    uint32_t flag = 0;
    double timestamp = 0;     // seconds since 1970-01-01 00:00 UTC (WallClock)
    std::string file;         // the full source path
    std::string function;     // the calling function's name
    uint32_t line = 0;
    std::string queueLabel;   // DispatchQueue::currentLabel() at the call ("" off any queue)
    std::string threadName;   // the calling thread's name ("" when it has none)
    uint64_t threadID = 0;    // the calling thread's id in the kernel
    std::string message;      // the text; any bytes (the sinks write valid UTF-8)

    // The last component of file, cut before its last "." ("a/Room.Service.m" → "Room.Service").
    std::string fileName() const;
    // A record of flag and text, stamped with the time, queue and thread of the caller.
    static LogMessage capture(uint32_t flag, std::string message, const char* file = "",
                              const char* function = "", uint32_t line = 0);
};

// The calling thread's id in the kernel, and its name ("" when it has none). The name is read
// at the thread's first call: a thread that renames itself does so before it logs.
uint64_t CurrentThreadID();
std::string CurrentThreadName();

// text with every byte sequence that is not UTF-8 replaced by U+FFFD; valid text unchanged.
std::string ValidUTF8(std::string text);
// The longest prefix of text of at most maxBytes that ends on a character boundary.
std::string_view CutUTF8(std::string_view text, size_t maxBytes);

class LogFormatter {
public:
    virtual ~LogFormatter() = default;
    // The line for message, without a final line break. Runs on the Logger's writer thread.
    virtual std::string formatLogMessage(const LogMessage& message) = 0;
};

// The formatter of queue-aware lines: the thread field names the queue of the call.
class DispatchQueueLogFormatter : public LogFormatter {
public:
    // "<time> <file> [<thread>] <text>" with the UTC time; subclasses make their own line.
    std::string formatLogMessage(const LogMessage& message) override;
    // The queue or thread of the call: "main" for the main queue; a serial queue's label; on a
    // queue of the global pool or off any queue the thread's name, or its id when it has none.
    static std::string queueThreadLabel(const LogMessage& message);
};

class LogSink {
public:
    virtual ~LogSink() = default;
    // Replaces the formatter (nullptr: the message text as it is). Any thread, any time.
    void setFormatter(std::shared_ptr<LogFormatter> formatter);
    std::shared_ptr<LogFormatter> formatter() const;

    // Formats and writes one record (under the sink's mutex). The Logger's writer thread.
    void log(const LogMessage& message);
    // Pushes out what the sink buffers.
    void flush();

protected:
    // Writes one formatted line (valid UTF-8, no final line break added yet). Sink's mutex held.
    virtual void write(const LogMessage& message, const std::string& line) = 0;
    virtual void flushLocked() {}

    std::mutex m_mutex;  // the sink's: held while a record is formatted and written

private:
    mutable std::mutex m_formatterMutex;  // guards m_formatter only; taken inside m_mutex
    std::shared_ptr<LogFormatter> m_formatter;
};

class Logger {
public:
    Logger();
    // Writes what is queued, then ends the writer thread.
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // The process-wide logger (never destroyed; flushed at exit, and from then on each log call
    // returns once its line is written).
    static Logger& shared();

    struct SinkEntry {
        std::shared_ptr<LogSink> sink;
        uint32_t level = 0;
    };

    // Queues record; sinks whose level has its flag set write it. Waits only while the queue
    // holds kMaxQueuedRecords records or kMaxQueuedBytes of text (the writer thread never).
    void log(LogMessage message);
    void addSink(std::shared_ptr<LogSink> sink, uint32_t level);
    void removeAllSinks();
    // Replaces every sink at once: records queued before go to the old ones, later ones to these.
    void replaceAllSinks(std::vector<SinkEntry> sinks);
    // Returns once everything queued before has been written and the sinks flushed.
    void flush();
    // The sinks in place once what is queued now has been handled (waits like flush).
    std::vector<SinkEntry> sinks();

    static constexpr size_t kMaxQueuedRecords = 8192;
    static constexpr size_t kMaxQueuedBytes = 64u << 20;

private:
    struct Item {
        enum Kind { Record, Replace, Add, Barrier } kind = Record;
        LogMessage message;
        std::vector<SinkEntry> sinks;
        std::function<void()> done;
    };
    void push(Item item);
    void run();
    void startWriterLocked();
    friend struct LoggerForkHooks;
    void prepareFork();
    void parentAfterFork();
    void childAfterFork();

    std::mutex m_mutex;  // guards everything below but m_sinks and m_thread
    std::condition_variable m_wake;   // the writer: work queued or stop
    std::condition_variable m_space;  // callers: room in the queue
    std::deque<Item> m_items;
    size_t m_queuedBytes = 0;
    size_t m_waitingCallers = 0;  // callers waiting for room
    bool m_writerAsleep = false;  // the writer waits for m_wake
    bool m_stop = false;
    bool m_inPass = false;       // the writer is handing a batch to the sinks
    bool m_forkPending = false;  // a fork waits for the writer to be between passes
    bool m_hasWriter = false;    // false in a forked child until its first record
    std::atomic<bool> m_writeThrough{false};  // the process exits: log() waits for its line
    std::condition_variable m_idle;  // fork(): the writer is between passes
    std::atomic<std::thread::id> m_writerID{};
    std::vector<SinkEntry> m_sinks;   // the writer thread's own
    std::thread m_thread;
};

}  // namespace zmplatform
