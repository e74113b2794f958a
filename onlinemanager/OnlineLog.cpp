#include "onlinemanager/OnlineLog.h"

namespace onlinemanager {

constinit avqos_transfer::LogBinding g_onlineLog;

}  // namespace onlinemanager
