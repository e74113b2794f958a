#include "ZODudu/avqostransfer/ModuleLog.h"

namespace avqos_transfer {

constinit LogBinding g_qosLog;

}  // namespace avqos_transfer
