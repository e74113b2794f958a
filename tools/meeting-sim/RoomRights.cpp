#include "tools/meeting-sim/RoomRights.h"

#include <tinyxml.h>

namespace meetingsim {

namespace {

bool RightsField(const TiXmlElement& cmd, const char* name, int& out) {
    const TiXmlElement* e = cmd.FirstChildElement(name);
    return e != nullptr && e->QueryIntAttribute("val", &out) == TIXML_SUCCESS;
}

}  // namespace

std::string AnswerOperateRights(const std::string& request) {
    TiXmlDocument doc;
    doc.Parse(request.c_str());
    const TiXmlElement* cmd = doc.RootElement();
    int id = 0, operation = 0, type = 0, user = 0, index = 0;
    if (cmd == nullptr || cmd->QueryIntAttribute("id", &id) != TIXML_SUCCESS || id != kRoomOperateRights ||
        !RightsField(*cmd, "Operation", operation) || !RightsField(*cmd, "RightType", type) ||
        !RightsField(*cmd, "UserID", user))
        return "";
    RightsField(*cmd, "RightIndex", index);
    return "<cmd id=\"6630\"><Result val=\"0\"/><Operation val=\"" + std::to_string(operation) + "\"/><RightType val=\"" +
           std::to_string(type) + "\"/><OccupiedUserID val=\"" + std::to_string(user) + "\"/><RightIndex val=\"" +
           std::to_string(index) + "\"/></cmd>";
}

}  // namespace meetingsim
