#include "framecore/wnetwork/WNetLog.h"

#include <cstdarg>

namespace WNET_NETWORK {

void NetLog(int level, const char* fmt, ...) {
    // The layer's logger is bound through the settings once the log manager is available;
    // until then lines are dropped.
    (void)level;
    (void)fmt;
}

void UnbindNetLog() {}

}  // namespace WNET_NETWORK
