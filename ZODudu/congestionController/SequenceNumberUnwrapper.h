// 16-bit sequence numbers made monotonic. Each call both reads and advances the unwrapper: a number
// newer than the last one (forward distance 1..0x7FFF, or 0x8000 from a smaller number) moves
// forward, any other moves back. Where going back would pass below 0 the number goes forward
// instead, so the low 16 bits of a result are always the sequence number asked for, and asking
// twice in a row for one number gives one result. Not thread-safe: its owner serialises calls.
#pragma once

#include <cstdint>

namespace bitrate_controller {

// b newer than a in 16-bit sequence arithmetic.
bool IsNewerSequence(uint16_t b, uint16_t a);

class SequenceNumberUnwrapper {
public:
    // The first number unwraps to firstOffset + the number; a start above 0 leaves room for
    // numbers from before a wrap that arrive after the first one.
    explicit SequenceNumberUnwrapper(int64_t firstOffset = 0) : m_firstOffset(firstOffset) {}

    int64_t Unwrap(uint16_t sequence);

private:
    int64_t m_firstOffset;
    bool m_hasLast = false;
    int64_t m_last = 0;
};

}  // namespace bitrate_controller
