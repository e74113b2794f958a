// The presence module's logger ("OnlineManager"), bound by whoever registers the logger;
// unbound, the module writes nothing.
#pragma once

#include "ZODudu/avqostransfer/ModuleLog.h"

namespace onlinemanager {

extern avqos_transfer::LogBinding g_onlineLog;

}  // namespace onlinemanager

#define ONLINE_LOG(level, ...) ::onlinemanager::g_onlineLog.Write((level), __FILE__, __LINE__, __VA_ARGS__)
