#include "ZODudu/wmultiavmp/MediaLog.h"

namespace wmultiavmp {

constinit avqos_transfer::LogBinding g_mediaLog;

}  // namespace wmultiavmp
