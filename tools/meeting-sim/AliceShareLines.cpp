// The sim's control line of Alice's screen share: "alice share on|off".
#include <string>
#include <vector>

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

}  // namespace meetingsim
