// Points the platform console at a LogCapture for as long as it lives.
#pragma once

#include "platform/Console.h"
#include "tests/support/LogCapture.h"

namespace zmtest {

inline void AttachConsoleCapture(bool attach) {
    zmplatform::ConsoleSetSink(attach ? &LogCapture::Sink : nullptr);
}

class ConsoleCapture : public LogCapture {
public:
    ConsoleCapture() : LogCapture(&AttachConsoleCapture) {}
};

}  // namespace zmtest
