#include "platform/logging/Logger.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/WallClock.h"

namespace zmplatform {

// ---- the record

std::string LogMessage::fileName() const {
    size_t slash = file.find_last_of('/');
    std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.resize(dot);
    return name;
}

LogMessage LogMessage::capture(uint32_t flag, std::string message, const char* file,
                               const char* function, uint32_t line) {
    LogMessage m;
    m.flag = flag;
    m.timestamp = WallClock::Now();
    m.file = file ? file : "";
    m.function = function ? function : "";
    m.line = line;
    m.queueLabel = DispatchQueue::currentLabel();
    m.threadName = CurrentThreadName();
    m.threadID = CurrentThreadID();
    m.message = std::move(message);
    return m;
}

uint64_t CurrentThreadID() {
    thread_local uint64_t id = static_cast<uint64_t>(::syscall(SYS_gettid));
    return id;
}

std::string CurrentThreadName() {
    // Read once per thread: asking the kernel is a system call, once per line on the caller's
    // thread. Plain bytes, so that a line logged while the thread's objects go still reads it.
    thread_local char name[32] = {};
    thread_local bool known = false;
    if (!known) {
        if (::pthread_getname_np(::pthread_self(), name, sizeof(name)) != 0) name[0] = '\0';
        known = true;
    }
    // A thread that was never named carries the process's name, inherited from its creator:
    // that is no name of its own.
    // Kept for the process's life: threads may log while the program's statics are destroyed.
    static const std::string* processName = [] {
        std::string n = program_invocation_short_name ? program_invocation_short_name : "";
        if (n.size() > 15) n.resize(15);
        return new std::string(n);
    }();
    if (*processName == name) return std::string();
    return name;
}

// ---- UTF-8

namespace {

// Length of the valid UTF-8 character at s[i], or 0 when the bytes there are not one.
size_t Utf8CharLength(std::string_view s, size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return 1;
    size_t n;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) { n = 2; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { n = 3; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { n = 4; cp = c & 0x07; }
    else return 0;
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (d & 0x3F);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
    return n;
}

}  // namespace

std::string ValidUTF8(std::string text) {
    size_t i = 0;
    while (i < text.size()) {
        size_t n = Utf8CharLength(text, i);
        if (n == 0) break;
        i += n;
    }
    if (i == text.size()) return text;
    std::string out(text, 0, i);
    out.reserve(text.size() + 16);
    while (i < text.size()) {
        size_t n = Utf8CharLength(text, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(text, i, n);
            i += n;
        }
    }
    return out;
}

std::string_view CutUTF8(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    size_t end = maxBytes;
    // Step back over continuation bytes to the start of the character that does not fit.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// ---- formatters

std::string DispatchQueueLogFormatter::queueThreadLabel(const LogMessage& message) {
    const std::string& label = message.queueLabel;
    if (!label.empty()) {
        if (label == DispatchQueue::main().label()) return "main";
        bool global = false;
        for (QoS qos : {QoS::Background, QoS::Utility, QoS::Default, QoS::UserInitiated, QoS::UserInteractive})
            global = global || label == DispatchQueue::global(qos).label();
        if (!global) return label;
    }
    if (!message.threadName.empty()) return message.threadName;
    return std::to_string(message.threadID);
}

std::string DispatchQueueLogFormatter::formatLogMessage(const LogMessage& message) {
    time_t seconds = static_cast<time_t>(message.timestamp);
    struct tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M:%S", &utc);
    return std::string(stamp) + " " + message.fileName() + " [" + queueThreadLabel(message) + "] " + message.message;
}

// ---- sinks

void LogSink::setFormatter(std::shared_ptr<LogFormatter> formatter) {
    std::lock_guard<std::mutex> lock(m_formatterMutex);
    m_formatter = std::move(formatter);
}

std::shared_ptr<LogFormatter> LogSink::formatter() const {
    std::lock_guard<std::mutex> lock(m_formatterMutex);
    return m_formatter;
}

void LogSink::log(const LogMessage& message) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::shared_ptr<LogFormatter> f = formatter();
    std::string line = f ? f->formatLogMessage(message) : message.message;
    write(message, ValidUTF8(std::move(line)));
}

void LogSink::flush() {
    std::lock_guard<std::mutex> lock(m_mutex);
    flushLocked();
}

// ---- the logger

// ---- fork(): every live Logger, quiet across the fork, with a writer of its own in the child

struct LoggerForkHooks {
    std::mutex mutex;  // taken before any Logger's
    std::vector<Logger*> loggers;

    static LoggerForkHooks& get() {
        static auto* hooks = [] {
            auto* h = new LoggerForkHooks();
            ::pthread_atfork([] { LoggerForkHooks::get().prepare(); }, [] { LoggerForkHooks::get().parent(); },
                             [] { LoggerForkHooks::get().child(); });
            return h;
        }();
        return *hooks;
    }
    void prepare() {
        mutex.lock();
        for (Logger* l : loggers) l->prepareFork();
    }
    void parent() {
        for (Logger* l : loggers) l->parentAfterFork();
        mutex.unlock();
    }
    void child() {
        for (Logger* l : loggers) l->childAfterFork();
        mutex.unlock();
    }
};

void Logger::prepareFork() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_forkPending = true;
    // A sink that forks runs on the writer: it cannot wait for itself.
    if (std::this_thread::get_id() != m_writerID.load())
        m_idle.wait(lock, [&] { return !m_inPass || !m_hasWriter; });
    lock.release();  // held across the fork
}

void Logger::parentAfterFork() {
    m_forkPending = false;
    m_mutex.unlock();
    m_wake.notify_all();
}

void Logger::childAfterFork() {
    // The child is the forking thread alone: no writer, no waiting callers. The waits of the
    // parent's threads are not the child's.
    new (&m_wake) std::condition_variable();
    new (&m_space) std::condition_variable();
    new (&m_idle) std::condition_variable();
    new (&m_thread) std::thread();  // the parent's writer: not the child's to join
    m_writerID.store(std::thread::id());
    m_hasWriter = false;
    m_inPass = false;
    m_forkPending = false;
    m_waitingCallers = 0;
    m_writerAsleep = false;
    // Records and flushes queued in the parent are the parent's to write; sink changes stay.
    std::deque<Item> kept;
    for (Item& item : m_items)
        if (item.kind == Item::Replace || item.kind == Item::Add) kept.push_back(std::move(item));
    m_items.swap(kept);
    m_queuedBytes = 0;
    m_mutex.unlock();
}

void Logger::startWriterLocked() {
    if (m_hasWriter || m_stop) return;
    m_hasWriter = true;
    m_thread = std::thread([this] { run(); });
    m_writerID.store(m_thread.get_id());
}

Logger::Logger() {
    {
        LoggerForkHooks& hooks = LoggerForkHooks::get();
        std::lock_guard<std::mutex> lock(hooks.mutex);
        hooks.loggers.push_back(this);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    startWriterLocked();
}

Logger::~Logger() {
    {
        LoggerForkHooks& hooks = LoggerForkHooks::get();
        std::lock_guard<std::mutex> lock(hooks.mutex);
        hooks.loggers.erase(std::remove(hooks.loggers.begin(), hooks.loggers.end(), this), hooks.loggers.end());
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_space.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

Logger& Logger::shared() {
    static Logger* logger = [] {
        auto* l = new Logger();
        // A forked child's too: it starts a writer of its own when it has something to write.
        // What is logged after this step (a destructor of a static made before the Logger, an
        // exit handler set up before it) is written before its call returns: the process ends
        // without waiting for the writer.
        std::atexit([] {
            Logger& shared = Logger::shared();
            shared.flush();
            shared.m_writeThrough.store(true);
        });
        return l;
    }();
    return *logger;
}

void Logger::push(Item item) {
    size_t bytes = item.message.message.size();
    bool wake;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (item.kind == Item::Record) {
            // A record larger than the whole allowance still goes once the queue is empty.
            auto room = [&] {
                return m_stop || m_items.empty() ||
                       (m_items.size() < kMaxQueuedRecords && m_queuedBytes + bytes <= kMaxQueuedBytes);
            };
            // The writer itself (a sink that logs) never waits for room only it can make.
            if (!room() && std::this_thread::get_id() != m_writerID.load()) {
                ++m_waitingCallers;
                m_space.wait(lock, room);
                --m_waitingCallers;
            }
            if (m_stop) return;
            m_queuedBytes += bytes;
        }
        if (m_stop) return;
        startWriterLocked();
        m_items.push_back(std::move(item));
        wake = m_writerAsleep;
        m_writerAsleep = false;
    }
    if (wake) m_wake.notify_one();
}

void Logger::log(LogMessage message) {
    Item item;
    item.kind = Item::Record;
    item.message = std::move(message);
    push(std::move(item));
    if (m_writeThrough.load(std::memory_order_relaxed)) flush();
}

void Logger::addSink(std::shared_ptr<LogSink> sink, uint32_t level) {
    if (!sink) return;
    Item item;
    item.kind = Item::Add;
    item.sinks.push_back({std::move(sink), level});
    push(std::move(item));
}

void Logger::removeAllSinks() { replaceAllSinks({}); }

void Logger::replaceAllSinks(std::vector<SinkEntry> sinks) {
    Item item;
    item.kind = Item::Replace;
    for (SinkEntry& e : sinks)
        if (e.sink) item.sinks.push_back(std::move(e));
    push(std::move(item));
}

void Logger::flush() {
    if (std::this_thread::get_id() == m_writerID.load()) return;  // a sink's own call: nothing to wait for
    std::mutex doneMutex;
    std::condition_variable doneCv;
    bool done = false;
    Item item;
    item.kind = Item::Barrier;
    item.done = [&] {
        std::lock_guard<std::mutex> lock(doneMutex);
        done = true;
        doneCv.notify_all();
    };
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stop) return;
        // A forked child that has queued nothing has nothing to write.
        if (!m_hasWriter && m_items.empty()) return;
        startWriterLocked();
        m_items.push_back(std::move(item));
        m_writerAsleep = false;
    }
    m_wake.notify_one();
    std::unique_lock<std::mutex> lock(doneMutex);
    doneCv.wait(lock, [&] { return done; });
}

std::vector<Logger::SinkEntry> Logger::sinks() {
    // A sink's own call: the writer's list is the one in place, and the writer cannot wait for itself.
    if (std::this_thread::get_id() == m_writerID.load()) return m_sinks;
    std::vector<SinkEntry> copy;
    std::mutex doneMutex;
    std::condition_variable doneCv;
    bool done = false;
    Item item;
    item.kind = Item::Barrier;
    item.done = [&] {
        std::lock_guard<std::mutex> lock(doneMutex);
        copy = m_sinks;
        done = true;
        doneCv.notify_all();
    };
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stop) return copy;
        startWriterLocked();
        m_items.push_back(std::move(item));
        m_writerAsleep = false;
    }
    m_wake.notify_one();
    std::unique_lock<std::mutex> lock(doneMutex);
    doneCv.wait(lock, [&] { return done; });
    return copy;
}

void Logger::run() {
    ::pthread_setname_np(::pthread_self(), "zm.logger");
    std::deque<Item> batch;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_inPass) {
                m_inPass = false;
                if (m_forkPending) m_idle.notify_all();
            }
            while (!m_stop && (m_items.empty() || m_forkPending)) {
                m_writerAsleep = true;
                m_wake.wait(lock);
            }
            m_writerAsleep = false;
            if (m_items.empty()) break;  // stopping, and everything written
            m_inPass = true;
            // Everything queued so far in one go: the callers take the lock once per batch.
            batch.swap(m_items);
            m_queuedBytes = 0;
            if (m_waitingCallers > 0) m_space.notify_all();
        }
        for (Item& item : batch) {
            switch (item.kind) {
            case Item::Record:
                for (const SinkEntry& e : m_sinks)
                    if (item.message.flag & e.level) e.sink->log(item.message);
                break;
            case Item::Replace:
                m_sinks.swap(item.sinks);
                for (const SinkEntry& e : item.sinks) e.sink->flush();  // the old ones
                break;
            case Item::Add:
                for (SinkEntry& e : item.sinks) m_sinks.push_back(std::move(e));
                break;
            case Item::Barrier:
                for (const SinkEntry& e : m_sinks) e.sink->flush();
                item.done();
                break;
            }
        }
        // What the sinks hold back of this pass goes out now.
        for (const SinkEntry& e : m_sinks) e.sink->flush();
        // The records and the old sinks of replacements go here, outside every lock.
        batch.clear();
    }
    for (const SinkEntry& e : m_sinks) e.sink->flush();
}

}  // namespace zmplatform
