// The room server's answer to an operate-rights request (6530: a user asks for, queries or
// gives back a sharing or layout right): every request is granted to the user who asked
// (6630 with Result 0, the request's operation, right type and index, and the asking user as
// the one who holds the right). The sim keeps no record of who holds which right.
#pragma once

#include <cstdint>
#include <string>

namespace meetingsim {

inline constexpr uint16_t kRoomOperateRights = 6530;

// The 6630 answer; "" for a request that is no 6530 command with its fields.
std::string AnswerOperateRights(const std::string& request);

}  // namespace meetingsim
