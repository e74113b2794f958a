// The whiteboard module's log "ZMWB" (level 3, file and console modes), allocated from the
// factory at the module's first component creation (WB_InitLog, once per component) and
// released when the last of those components goes (WB_ReleaseLog, once per component) or the
// module unloads, so that a framework started again binds a log of its own.
// Lines before that and after it are dropped. Any thread may log: the log pointer is atomic,
// and binding and releasing take one lock of this file, which calls nothing but the framework's
// log functions.
#pragma once

#include "framecore/framework/FrameUnknown.h"

struct IWLog;

namespace multiwhiteboard {

void WB_InitLog(IComponentFactory* factory);
void WB_ReleaseLog();
// Sets the log directly (tests read what the module writes) and returns the one before.
IWLog* WB_SetLog(IWLog* log);
void WB_LogPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace multiwhiteboard

#define WB_LOG(...) ::multiwhiteboard::WB_LogPrint(__VA_ARGS__)
