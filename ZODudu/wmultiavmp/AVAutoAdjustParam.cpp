#include "ZODudu/wmultiavmp/AVAutoAdjustParam.h"

#include <cstdarg>

#include "ZODudu/wmultiavmp/MediaLog.h"

namespace wmultiavmp {

void CAVAutoAdjustParam::Log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    g_mediaLog.WriteV(ZbMeeting::ZBLOG_TRACE, __FILE__, __LINE__, format, args);
    va_end(args);
}

}  // namespace wmultiavmp
