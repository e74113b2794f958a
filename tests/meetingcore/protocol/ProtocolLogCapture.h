// Captures the conference protocol's log lines while alive (tests/support/LogCapture.h pointed at
// the protocol's one log sink): one capture at a time.
#pragma once

#include "meetingcore/protocol/ConfProtocolLog.h"
#include "tests/support/LogCapture.h"

namespace zmtest {

class ProtocolLogCapture : public LogCapture {
public:
    ProtocolLogCapture() : LogCapture([](bool on) { SetConfProtocolLogSink(on ? &LogCapture::Sink : nullptr); }) {}
};

}  // namespace zmtest
