#include "Classes/Utils/Log/ZMLogFormatter.h"

#include <cmath>
#include <cstdio>
#include <ctime>

const char* ZMLogFormatter::tagForFlag(uint32_t flag) {
    switch (flag) {
    case zmplatform::kLogFlagError: return "[ERROR] > ";
    case zmplatform::kLogFlagWarning: return "[WARN]  > ";
    case zmplatform::kLogFlagInfo: return "[INFO]  > ";
    case zmplatform::kLogFlagDebug: return "[DEBUG] > ";
    default: return "[VBOSE] > ";
    }
}

std::string ZMLogFormatter::localTimeText(double t) {
    // The milliseconds begun (a line at .9996 stays in its second, and its day), taken from the
    // nearest microsecond so that .005 stays 5 whatever the double's last bits say.
    long long totalUs = std::llround(t * 1e6);
    long long totalMs = totalUs >= 0 ? totalUs / 1000 : -((-totalUs + 999) / 1000);
    long long seconds = totalMs / 1000, ms = totalMs % 1000;
    if (ms < 0) {
        ms += 1000;
        seconds -= 1;
    }
    time_t whole = static_cast<time_t>(seconds);
    struct tm local{};
    localtime_r(&whole, &local);
    char text[96];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d:%03lld", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, ms);
    return text;
}

std::string ZMLogFormatter::formatLogMessage(const zmplatform::LogMessage& message) {
    std::string line;
    line.reserve(message.message.size() + message.function.size() + 96);
    line += localTimeText(message.timestamp);
    line += ' ';
    line += tagForFlag(message.flag);
    line += '[';
    line += message.fileName();
    line += ' ';
    line += message.function;
    line += "][line ";
    line += std::to_string(message.line);
    line += "][thread:";
    line += queueThreadLabel(message);
    line += "]:\n";
    line += message.message;
    return line;
}
