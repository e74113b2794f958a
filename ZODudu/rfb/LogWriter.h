// Logging of the RFB core: each source module writes through a named LogWriter; the routing
// text "<writer>:<logger>:<level>[,...]" sends writers to registered Loggers.
// Levels: 0 error, 30 info, 100 debug; a message passes when the writer's level is at least its
// own and the writer has a logger.
//
// Threads: a writer's routing (its logger and level) may change while other threads write; both
// are atomics, read without a lock. The lists of writers and of loggers each have a mutex of
// their own, held only while a list is changed or searched (never while a message is written),
// and never both at once. A logger must stay registered and alive while writers may use it.
#pragma once

#include <atomic>
#include <cstdarg>

#include "ZODudu/rfb/Configuration.h"

namespace rfb {

class Logger {
public:
    // name is borrowed and must outlive the logger.
    explicit Logger(const char* name);
    // Unregisters the logger and routes the writers that use it to no logger. A message being
    // written on another thread at that moment may still reach it: stop those threads first.
    virtual ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // One finished line of text (at most 4094 characters), from the writer logName.
    virtual void write(int level, const char* logName, const char* text) = 0;
    // Formats into a 4096-byte buffer (at most 4094 characters kept) and writes the text.
    void write(int level, const char* logName, const char* format, va_list ap)
        __attribute__((format(printf, 4, 0)));

    // Puts the logger at the head of the registered ones; a second call does nothing.
    void registerLogger();
    // The first registered logger of that name (any case), or null.
    static Logger* getLogger(const char* name);
    const char* getName() const { return name; }

private:
    bool registered = false;
    const char* name;
    Logger* next = nullptr;
};

class LogWriter {
public:
    // name is borrowed and must outlive the writer.
    explicit LogWriter(const char* name);
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    const char* getName() const { return name; }
    void setLog(Logger* logger) { log.store(logger, std::memory_order_release); }
    void setLevel(int l) { level.store(l, std::memory_order_relaxed); }
    Logger* getLog() const { return log.load(std::memory_order_acquire); }
    int getLevel() const { return level.load(std::memory_order_relaxed); }

    void write(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void error(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void info(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void debug(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // The first writer of that name (any case), or null.
    static LogWriter* getLogWriter(const char* name);
    // Applies one routing item "<writer>:<logger>:<level>". Writer "*" means every writer; an
    // empty logger means none; an unknown logger is reported on standard error and taken as none.
    // False (reported on standard error) when the item does not parse or names no writer.
    static bool setLogParams(const char* params);

private:
    friend class Logger;
    void vwrite(int level, const char* format, va_list ap) __attribute__((format(printf, 3, 0)));

    const char* name;
    std::atomic<int> level{0};
    std::atomic<Logger*> log{nullptr};
    LogWriter* next = nullptr;
};

// The "Log" parameter: a comma-separated list of routing items, applied after every writer has
// been routed to no logger at level 0.
class LogParameter : public StringParameter {
public:
    LogParameter();
    bool setParam(const char* value) override;
};

extern LogParameter logParams;

}  // namespace rfb
