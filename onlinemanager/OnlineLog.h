// The presence module's logger ("OnlineManager"). Lines go to the log manager bound in
// g_onlineLog (bound by whoever registers the logger) and to the module's log that the module
// entry allocates from the framework (SetOnlineModuleLog); with neither, nothing is written.
#pragma once

#include "ZODudu/avqostransfer/ModuleLog.h"

struct IWLog;

namespace onlinemanager {

extern avqos_transfer::LogBinding g_onlineLog;

// Sets the module's log (null: none; not counted here) and returns the one set before. A log
// is unset before it is released.
IWLog* SetOnlineModuleLog(IWLog* log);
void OnlineLogWrite(int level, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

}  // namespace onlinemanager

#define ONLINE_LOG(level, ...) ::onlinemanager::OnlineLogWrite((level), __FILE__, __LINE__, __VA_ARGS__)
