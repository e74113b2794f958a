#include "ZODudu/ROdaVU/VncRfbLog.h"

#include "ZODudu/ROdaVU/VncMPLog.h"

namespace vnclog {

void WVncLog::write(int, const char* logName, const char* text) {
    VNCMP_LOG("%s:%s.\r\n", logName ? logName : "noname", text ? text : "");
}

}  // namespace vnclog
