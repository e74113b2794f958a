// A user's media-share state as the meeting room hands it on: who shares, the audio and video
// share ids and the state itself. Record rules: ClientConfigRecords.h.
#pragma once

#include <cstdint>

class insideOnMediaShareState {
public:
    int64_t dwStateUserID = 0;
    uint8_t bAudioShareID = 0;
    uint8_t bVideoShareID = 0;
    uint8_t bMediaShareState = 0;
};
