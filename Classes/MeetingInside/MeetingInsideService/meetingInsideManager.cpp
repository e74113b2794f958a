#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"

meetingInsideManager& meetingInsideManager::instance() {
    static auto* hub = new meetingInsideManager();  // lives as long as the process
    return *hub;
}
