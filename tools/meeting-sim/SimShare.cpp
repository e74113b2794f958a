// The sim's screen sharing on the room server: the control line "alice share on|off", and the
// room's answer to a request for an operating right, which a client asks before it shares its
// screen (the screen-share right, then the layout right).
#include <string>
#include <vector>

#include <tinyxml.h>

#include "tests/peers/confserver/FakeConfServer.h"
#include "tools/meeting-sim/Alice.h"
#include "tools/meeting-sim/AliceShare.h"
#include "tools/meeting-sim/MeetingSim.h"

namespace meetingsim {

std::string MeetingSim::AliceShareLine(const std::vector<std::string>& words) {
    if (words.size() != 3 || (words[2] != "on" && words[2] != "off")) return "error: alice share takes on or off";
    const bool on = words[2] == "on";
    if (on && !m_alice->Present()) return "error: alice share on: she is not in the room (alice enter first)";
    if (on == m_share->Sharing()) return "ok";
    const std::string why = m_share->Share(on, Alice::kUserId);
    if (!why.empty()) return "error: alice share " + words[2] + ": " + why;
    // The room tells everybody in it that her screen share started or ended.
    const std::string state = "<cmd id=\"6609\"><UserID val=\"" + std::to_string(Alice::kUserId) + "\"/><VNCState val=\"" +
                              (on ? "2" : "0") + "\"/></cmd>";
    for (const auto& [session, user] : OtherRoomUsers()) m_room->Push(session, state);
    return "ok";
}

std::vector<std::string> MeetingSim::RightsAnswer(uint16_t session, const std::string& text) {
    TiXmlDocument doc;
    doc.Parse(text.c_str());
    const TiXmlElement* cmd = doc.RootElement();
    if (cmd == nullptr) return {};
    auto field = [cmd](const char* name, int* out) {
        const TiXmlElement* e = cmd->FirstChildElement(name);
        return e != nullptr && e->QueryIntAttribute("val", out) == TIXML_SUCCESS;
    };
    int operation = 0, rightType = 0, rightIndex = 0;
    if (!field("Operation", &operation) || !field("RightType", &rightType)) return {};
    field("RightIndex", &rightIndex);
    uint32_t user = 0;
    {
        std::lock_guard<std::mutex> lock(m_roomsLock);
        auto it = m_roomUsers.find(session);
        if (it != m_roomUsers.end()) user = it->second.userId;
    }
    // Granted to whoever asks; a query names the asker as the holder.
    return {"<cmd id=\"6630\"><Result val=\"0\"/><Operation val=\"" + std::to_string(operation) + "\"/><RightType val=\"" +
            std::to_string(rightType) + "\"/><OccupiedUserID val=\"" + std::to_string(user) + "\"/><RightIndex val=\"" +
            std::to_string(rightIndex) + "\"/></cmd>"};
}

}  // namespace meetingsim
