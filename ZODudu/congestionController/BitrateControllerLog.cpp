#include "ZODudu/congestionController/BitrateControllerLog.h"

constinit std::atomic<BitrateControllerLogFn> g_pBitrateControllerLog{nullptr};

void CongestionController_Initialize(BitrateControllerLogFn log) {
    g_pBitrateControllerLog.store(log, std::memory_order_release);
}
