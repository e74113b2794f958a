// The whiteboard module's log "ZMWB" (level 3, file and console modes), allocated from the
// factory at the module's first component creation and released when the module unloads.
// Lines before that and after it are dropped. Any thread may log: the log pointer is atomic,
// and binding and releasing take one lock of this file, which calls nothing but the framework's
// log functions.
#pragma once

#include "framecore/framework/FrameUnknown.h"

namespace multiwhiteboard {

void WB_InitLog(IComponentFactory* factory);
void WB_ReleaseLog();
void WB_LogPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace multiwhiteboard

#define WB_LOG(...) ::multiwhiteboard::WB_LogPrint(__VA_ARGS__)
