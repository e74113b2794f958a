// Result records of the room, schedule and join-record requests, and their reply readers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "clientcommon/MeetingManager/MeetingMgrDefine.h"

namespace meetingmanager {

struct ScheduleInfo {
    int32_t roomId = 0;
    std::string roomName;
    int64_t hopeStartTime = 0;  // seconds since 1970 of the local time the service wrote
    int64_t hopeEndTime = 0;
    std::string inviteCode;
};

struct ScheduleList {
    RespondInfo rep;
    std::vector<ScheduleInfo> scheduleList;
    int32_t recentDays = 0;
    int32_t pageSize = 0;
    int32_t totalCount = 0;
};

struct RoomBaseInfo {
    int32_t roomId = 0;
    std::string nodeID;
    std::string roomName;
    int32_t curUserCount = 0;
    int32_t maxUserCount = 0;
    int32_t userId = 0;
    std::string inviteCode;
};

struct RoomList {
    RespondInfo rep;
    std::vector<RoomBaseInfo> roomList;
    int32_t totalCount = 0;
};

struct RoomDetailInfo {
    RespondInfo rep;
    RoomBaseInfo info;
    int32_t verifyMode = 0;
    int32_t ifChairPwd = 0;
    int32_t ifRoomPwd = 0;
    std::string regUserAttendURL;
    std::string nonRegUserAttendURL;
    std::string userRight;
};

struct RoomSampleInfo {
    RespondInfo rep;
    int32_t roomId = 0;
    int32_t companyId = 0;
    int32_t meetingType = 0;
    std::string roomName;
    std::string roomDesc;
};

struct JoinMeetingRecord {
    int32_t recordId = 0;
    std::string joinValue;
    std::string roomName;
    std::string joinTime;  // as the service wrote it
};

struct JoinMeetingInfo {
    RespondInfo rep;
    std::vector<JoinMeetingRecord> joinMeetingRecordList;
};

namespace ZBMMJsonToParam {
// "result" with unsigned "recentDays", "pageSize", "totalRowsAmount" and the array "items".
void Format(const std::string& reply, ScheduleList* info);
// Integer "totalCount" and the array "roomList".
void Format(const std::string& reply, RoomList* info);
// The object "roomInfo" of a created, edited or queried room.
void Format(const std::string& reply, RoomDetailInfo* info);
// The object "roomInfo" of a room summary; only "roomId" is required.
void Format(const std::string& reply, RoomSampleInfo* info);
// The array "result" of join records.
void Format(const std::string& reply, JoinMeetingInfo* info);
}  // namespace ZBMMJsonToParam

}  // namespace meetingmanager
