// Result record of the platform authorisation requests and its reply reader.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "clientcommon/MeetingManager/MeetingMgrDefine.h"

namespace meetingmanager {

struct PaasAuthInfo {
    RespondInfo rep;
    std::string appId;
    std::string token;
    std::map<std::string, int32_t> terminalInfo;  // terminal-type code -> exclusion group
};

namespace ZBMMJsonToParam {
// "result" needs texts "appId" and "token" (else rep.resCode -1); the terminal table is the
// preset one with the integer members of "exclusionGroup" laid over it.
void Format(const std::string& reply, PaasAuthInfo* info);
}  // namespace ZBMMJsonToParam

}  // namespace meetingmanager
