#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"

MeetingRoomService& MeetingRoomService::shareInstance() {
    static MeetingRoomService* service = new MeetingRoomService();  // lives as long as the process
    return *service;
}
