// Result records of the instant meeting requests and their reply readers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "clientcommon/MeetingManager/MeetingMgrDefine.h"

namespace meetingmanager {

struct InstantUserInfo {
    uint32_t userId = 0;
    std::wstring userName;
    std::wstring nickName;  // the reply's "displayName"
};

struct InstantRoomInfo {
    std::string meetingName;
    uint32_t roomId = 0;
    uint32_t creatorId = 0;
    uint32_t verifyMode = 0;
    uint32_t maxUserCount = 0;
    uint32_t meetingTemplate = 0;
    int32_t meetingCreateTime = 0;  // low 32 bits of ConvertTime of createTime
    std::string createTime;
    std::string inviteCode;
    std::vector<InstantUserInfo> userInfoList;
};

struct InstantRoomDetailInfo {
    RespondInfo rep;
    InstantRoomInfo info;
};

struct InstantRoomList {
    RespondInfo rep;
    std::vector<InstantRoomInfo> roomList;
    int32_t totalCount = 0;   // no reply member fills it
    int32_t meetingType = 0;  // the reply's "meetingType", or 1
};

namespace ZBMMJsonToParam {
// One room in "result"; a wrong "result" sets rep.resCode -1.
void Format(const std::string& reply, InstantRoomDetailInfo* info);
// The rooms of "result" (an array, or an object with "items" and "meetingType"); rooms that
// fail the room rules are dropped.
void Format(const std::string& reply, InstantRoomList* info);
}  // namespace ZBMMJsonToParam

}  // namespace meetingmanager
