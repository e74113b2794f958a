// Who a remote participant the sim plays is: the same client code (Alice.h in the room and on the
// whiteboard, AliceMedia.h on the media server) plays each of them under its own identity.
//
//   Alice  user 1002 "alice", shown as "Alice", the chair: the tour's participant (chat, board,
//          votes, her camera and her voice)
//   Bob    user 1003 "bob", shown as "Bob", an attendee: a second camera for the video wall; he
//          says nothing
//
// Their user ids are the sim's own (the scenario's accounts, which a client signs in with, are
// 1001 and 2002), so a client of the sim never logs in as one of them. Each camera shows the
// tour's test card with a face of its own (tools/tourmedia's CardFace), so that a check of a
// tile tells whose picture it shows.
#pragma once

#include <cstdint>
#include <string>

#include "tools/tourmedia/TourMedia.h"

namespace meetingsim {

struct Participant {
    uint32_t userId = 0;
    std::string userName;     // the log-in name ("alice"), also the control lines' first word
    std::string displayName;  // the name the room shows
    std::string role;         // in the room: "chair" (3 rights) or "attendee" (2)
    uint32_t boardId = 0;     // the whiteboard she or he makes
    std::string token;        // the room log-in's token, and the media streams' token
    std::string cameraStream;
    std::string voiceStream;  // empty: no voice
    tourmedia::CardFace face = tourmedia::CardFace::Alice;
};

inline Participant AliceParticipant() {
    return Participant{1002, "alice", "Alice", "chair", 0x4001, "alice-token", "alice-camera", "alice-microphone",
                       tourmedia::CardFace::Alice};
}

inline Participant BobParticipant() {
    return Participant{1003, "bob", "Bob", "attendee", 0x4002, "bob-token", "bob-camera", "", tourmedia::CardFace::Bob};
}

}  // namespace meetingsim
