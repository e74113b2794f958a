// Input of the room creation and editing requests, filled by the room-editing screens and read
// whole by the web-API facade (Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h). Values
// only: copies with `=`. See ClientConfigRecords.h for the records' rules.
#pragma once

#include <cstdint>
#include <string>

class EditRoomInfoParamObj {
public:
    int32_t roomID = 0;
    std::string roomName;
    int32_t verifyModel = 0;
    int32_t maxUserCount = 0;
    int32_t isEnableRoomPassword = 0;  // 0 or 1
    std::string roomPassword;
    int32_t isAllowToChair = 0;  // 0 or 1: a chair password is asked
    std::string chairPassword;
};
