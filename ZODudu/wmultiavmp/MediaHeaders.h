// What the media sender and receiver share about the devices' frame headers: their sizes and
// the little-endian reads and writes of their bit fields.
#pragma once

#include <cstdint>

namespace wmultiavmp {

constexpr uint32_t kAudioHeaderBytes = 6;     // the audio header, old and V1 alike
constexpr uint32_t kVideoHeaderBytes = 8;     // the V1 video header
constexpr uint32_t kOldVideoHeaderBytes = 7;  // the old video header
constexpr uint32_t kTimestampMask = (1u << 27) - 1;

inline uint64_t ReadLE(const uint8_t* data, unsigned bytes) {
    uint64_t v = 0;
    for (unsigned i = 0; i < bytes; ++i) v |= uint64_t(data[i]) << (8 * i);
    return v;
}

inline void WriteLE(uint8_t* out, uint64_t v, unsigned bytes) {
    for (unsigned i = 0; i < bytes; ++i) out[i] = uint8_t(v >> (8 * i));
}

}  // namespace wmultiavmp
