#include <cerrno>

#include "framecore/wnetwork/WNetLog.h"
#include "framecore/wnetwork/WNetworkDef.h"

namespace WNET_NETWORK {

bool WNET_Notify(uint32_t sockID, int32_t eventType, const WBASE_NOTIFY* notify) {
    if (notify == nullptr) return false;
    if (WBASELIB::DeliverNotify(notify, uint64_t(int64_t(eventType)), int64_t(sockID))) return true;
    WNET_LOG("WNET_Notify:Failed to notify event,eventtype = %d,sock = %d,error = %d.\n", eventType, int(sockID), errno);
    return false;
}

}  // namespace WNET_NETWORK
