// The RFB core's log sink of the screen-share module: a logger named "WVNCLOG" that writes every
// line it is given into the module's "vncmp" log, whatever its RFB level.
#pragma once

#include "ZODudu/rfb/LogWriter.h"

namespace vnclog {

class WVncLog : public rfb::Logger {
public:
    WVncLog() : rfb::Logger("WVNCLOG") {}
    using rfb::Logger::write;
    // "<writer>:<text>.\r\n", the writer "noname" when there is none.
    void write(int level, const char* logName, const char* text) override;
};

}  // namespace vnclog
