#include "meetingcore/records/ConfRecords.h"

int MeetingProductUtil::GetMeetingType(const RoomConfig& config) {
    if (config.dwVideoBrdCount == 0) return 2;
    if (config.dwVideoBrdCount == 2) return 1;
    return 0;
}

int MeetingProductUtil::GetVideoLevel(const RoomConfig& config) {
    if (config.dwVideoWidth > 720) return (config.dwVideoWidth >= 1920 && config.dwVideoHeight >= 1080) ? 2 : 1;
    return config.dwVideoHeight < 577 ? 0 : 1;
}
