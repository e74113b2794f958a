// The screen layer's log line:
//
//   2026-03-01 10:00:00:005 [INFO]  > [RoomService void RoomService::join()][line 42][thread:main]:
//   the message
//
// the local wall-clock time with the milliseconds after a colon, a ten-character tag by flag
// ("[VBOSE] > " for any flag but error, warning, info and debug), the source file's name cut
// before its last ".", the function, the line, the queue or thread of the call
// (DispatchQueueLogFormatter::queueThreadLabel) and the message on a line of its own.
// Keeps no state: one formatter may serve any number of sinks on any thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/logging/Logger.h"

class ZMLogFormatter : public zmplatform::DispatchQueueLogFormatter {
public:
    std::string formatLogMessage(const zmplatform::LogMessage& message) override;

    // "[ERROR] > ", "[WARN]  > ", "[INFO]  > ", "[DEBUG] > ", else "[VBOSE] > ".
    static const char* tagForFlag(uint32_t flag);
    // "yyyy-MM-dd HH:mm:ss:SSS" of t (seconds since 1970) in the process's time zone.
    static std::string localTimeText(double t);
};
