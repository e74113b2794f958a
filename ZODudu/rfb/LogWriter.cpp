#include "ZODudu/rfb/LogWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <strings.h>

#include "ZODudu/rfb/Exception.h"
#include "ZODudu/rfb/StringUtil.h"

namespace rfb {

namespace {

// Both are constant-initialised, so writers and loggers made during static construction find them
// ready whatever the order of the units.
std::mutex writersLock;
LogWriter* writersHead = nullptr;
std::mutex loggersLock;
Logger* loggersHead = nullptr;

// Releases the texts strSplit hands out.
struct TextHolder {
    char* text = nullptr;
    ~TextHolder() { strFree(text); }
};

}  // namespace

// -- Logger

Logger::Logger(const char* name) : name(name) {}

Logger::~Logger() {
    {
        std::lock_guard<std::mutex> g(loggersLock);
        for (Logger** link = &loggersHead; *link; link = &(*link)->next) {
            if (*link == this) {
                *link = next;
                break;
            }
        }
    }
    // Writers still routed here write to no logger from now on.
    std::lock_guard<std::mutex> g(writersLock);
    for (LogWriter* w = writersHead; w; w = w->next) {
        Logger* self = this;
        w->log.compare_exchange_strong(self, nullptr);
    }
}

void Logger::write(int level, const char* logName, const char* format, va_list ap) {
    char buf[4096];
    std::vsnprintf(buf, sizeof(buf) - 1, format, ap);
    buf[sizeof(buf) - 1] = '\0';
    write(level, logName, buf);
}

void Logger::registerLogger() {
    std::lock_guard<std::mutex> g(loggersLock);
    if (registered) return;
    registered = true;
    next = loggersHead;
    loggersHead = this;
}

Logger* Logger::getLogger(const char* name) {
    std::lock_guard<std::mutex> g(loggersLock);
    for (Logger* l = loggersHead; l; l = l->next)
        if (strcasecmp(l->name, name) == 0) return l;
    return nullptr;
}

// -- LogWriter

LogWriter::LogWriter(const char* name) : name(name) {
    std::lock_guard<std::mutex> g(writersLock);
    next = writersHead;
    writersHead = this;
}

LogWriter::~LogWriter() {
    std::lock_guard<std::mutex> g(writersLock);
    for (LogWriter** link = &writersHead; *link; link = &(*link)->next) {
        if (*link == this) {
            *link = next;
            break;
        }
    }
}

void LogWriter::vwrite(int msgLevel, const char* format, va_list ap) {
    Logger* logger = getLog();
    if (logger && getLevel() >= msgLevel) logger->write(msgLevel, name, format, ap);
}

void LogWriter::write(int msgLevel, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    vwrite(msgLevel, format, ap);
    va_end(ap);
}

void LogWriter::error(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    vwrite(0, format, ap);
    va_end(ap);
}

void LogWriter::info(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    vwrite(30, format, ap);
    va_end(ap);
}

void LogWriter::debug(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    vwrite(100, format, ap);
    va_end(ap);
}

LogWriter* LogWriter::getLogWriter(const char* name) {
    std::lock_guard<std::mutex> g(writersLock);
    for (LogWriter* w = writersHead; w; w = w->next)
        if (strcasecmp(w->name, name) == 0) return w;
    return nullptr;
}

bool LogWriter::setLogParams(const char* params) {
    TextHolder writerName, rest, loggerName, levelText;
    if (!strSplit(params, ':', &writerName.text, &rest.text) ||
        !strSplit(rest.text, ':', &loggerName.text, &levelText.text)) {
        std::fprintf(stderr, "failed to parse log params:%s\n", params);
        return false;
    }
    int level = std::atoi(levelText.text);
    Logger* logger = nullptr;
    if (loggerName.text[0] != '\0') {
        logger = Logger::getLogger(loggerName.text);
        if (!logger) std::fprintf(stderr, "no logger found! %s\n", loggerName.text);
    }
    std::lock_guard<std::mutex> g(writersLock);
    if (std::strcmp(writerName.text, "*") == 0) {
        for (LogWriter* w = writersHead; w; w = w->next) {
            w->setLog(logger);
            w->setLevel(level);
        }
        return true;
    }
    for (LogWriter* w = writersHead; w; w = w->next) {
        if (strcasecmp(w->name, writerName.text) == 0) {
            w->setLog(logger);
            w->setLevel(level);
            return true;
        }
    }
    std::fprintf(stderr, "no logwriter found! %s\n", writerName.text);
    return false;
}

// -- LogParameter

LogParameter logParams;

LogParameter::LogParameter()
    : StringParameter("Log",
                      "Specifies which log output should be directed to which target logger, and the level "
                      "of output to log. Format is <log>:<target>:<level>[, ...].",
                      "") {}

bool LogParameter::setParam(const char* v) {
    if (isImmutable()) return true;
    if (!v) throw rdr::Exception("setParam(<null>) not allowed");
    LogWriter::setLogParams("*::0");
    StringParameter::setParam(v);
    char* value = getValueStr();
    bool ok = true;
    char* item = nullptr;
    char* rest = value;
    while (rest) {
        strSplit(rest, ',', &item, &rest);
        if (item[0] != '\0' && !LogWriter::setLogParams(item)) {
            ok = false;
            break;
        }
    }
    strFree(item);
    strFree(rest);
    return ok;
}

}  // namespace rfb
