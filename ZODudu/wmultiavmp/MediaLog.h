// The media processor module's logger ("ZMAVNet"), bound once by the module when it creates its
// first component; unbound, the module writes nothing.
#pragma once

#include "ZODudu/avqostransfer/ModuleLog.h"

namespace wmultiavmp {

extern avqos_transfer::LogBinding g_mediaLog;

}  // namespace wmultiavmp

#define AVMP_LOG(level, ...) ::wmultiavmp::g_mediaLog.Write((level), __FILE__, __LINE__, __VA_ARGS__)
