#include "Classes/records/OnlineUserRecords.h"

#include "framecore/base/WCommonUtil.h"

bool UserOnlineInfoObj::isInMeeting() const {
    if (status == 0)
        return false;
    for (const auto& terminal : terminalInfos) {
        if (terminal != nullptr && commonutil::PaasStatusUtil::Exist(terminal->customInfo, commonutil::PAAS_STATUS_IN_MEETING))
            return true;
    }
    return false;
}
