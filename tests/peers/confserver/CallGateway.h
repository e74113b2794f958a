// The room server's telephone gateway, for the fake room servers: the answers to a call
// invitation (6741) and a hang-up (6743) as the room sends them back on the same session.
//
// An invitation is answered (6742) with every number it asked for and the given result (0: the
// calls are being set up); when the result is 0, each number then gets a call state (6745) of
// callState (5: connected, 6: ended). A hang-up is answered (6744) once per number with result 0,
// followed by the state 6 (ended) for it. Any other request gets no answer here (empty list).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zmpeer {

struct CallGatewayAnswer {
    uint32_t invitationResult = 0;
    int callState = 5;
};

std::vector<std::string> AnswerCallRequest(uint16_t id, const std::string& text,
                                           const CallGatewayAnswer& answer = CallGatewayAnswer());

}  // namespace zmpeer
