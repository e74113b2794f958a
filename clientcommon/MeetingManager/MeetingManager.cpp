#include "clientcommon/MeetingManager/MeetingManager.h"

#include "clientcommon/MeetingManager/MeetingMgrDataContainer.h"

namespace meetingmanager {

MeetingManager* MeetingManager::GetInstance() {
    static MeetingManager instance;
    return &instance;
}

const char* MeetingManager::GetAccountAuthentication() {
    thread_local RespondTokenInfo copy;
    CMeetingMgrDataContainer::GetInstance()->GetRespondTokenInfo(&copy);
    return copy.accessToken.c_str();
}

std::string MeetingManager::GetChannelCode() { return CMeetingMgrDataContainer::GetInstance()->GetChannelCoding(); }

}  // namespace meetingmanager
