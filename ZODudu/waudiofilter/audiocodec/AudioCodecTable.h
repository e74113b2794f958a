// The table the codec functions create coders from: one row per codec id, with the factory of
// its encoder and of its decoder. A codec gains its coders by filling its row in
// AudioCodecTable.cpp; nothing else chooses by id.
#pragma once

#include <new>

#include "ZODudu/waudiofilter/AudioCodec.h"

namespace audio_filter {

struct AudioCodecRow {
    const char* name;                 // for log lines
    IAudioEncoder* (*newEncoder)();   // null: no encoder for this id
    IAudioDecoder* (*newDecoder)();   // null: no decoder for this id
    // The codec has coders that this build lacks: asking for one is logged.
    bool missing;
};

// Factories for a row: a new, unopened coder, or null when memory runs out.
template <class Coder>
IAudioEncoder* NewAudioEncoder() {
    return new (std::nothrow) Coder();
}
template <class Coder>
IAudioDecoder* NewAudioDecoder() {
    return new (std::nothrow) Coder();
}

// The row of `id`; null for ids without one (above 3).
const AudioCodecRow* FindAudioCodecRow(uint8_t id);

// For tests of code that creates G.722.1 coders: the row of id 2 is replaced by `row` (null
// puts the built-in row back). Any other id is refused (false). The caller keeps `row` alive
// while it is in place and replaces it before any other thread creates coders.
bool ReplaceAudioCodecRowForTest(uint8_t id, const AudioCodecRow* row);

}  // namespace audio_filter
