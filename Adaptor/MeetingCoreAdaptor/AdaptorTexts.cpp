#include "Adaptor/MeetingCoreAdaptor/AdaptorTexts.h"

#include "Classes/records/RecordConverters.h"

namespace meetingcoreadaptor {

std::string NewText(const std::string& core) {
    std::string text;
    ConvertStdStringToNSString(core, &text);
    return text;
}

std::string NewText(const char* core) {
    std::string text;
    ConvertStdStringToNSString(core, &text);
    return text;
}

std::vector<std::string> NewTextArray(const std::list<std::string>& core) {
    std::vector<std::string> texts;
    ConvertStringListToArray(core, &texts);
    return texts;
}

std::vector<std::shared_ptr<RoomInfoObj>> NewRoomArray(const std::list<RoomInfo>& core) {
    std::vector<std::shared_ptr<RoomInfoObj>> rooms;
    if (!core.empty()) ConvertRoomInfoListToArray(core, &rooms);
    return rooms;
}

}  // namespace meetingcoreadaptor
