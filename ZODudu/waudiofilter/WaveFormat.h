// The PCM format record every audio component passes around. All PCM of the client is signed
// 16-bit little-endian, interleaved when stereo, format tag 1.
#pragma once

#include <cstdint>

#pragma pack(push, 1)
struct tWAVEFORMATEX {
    uint16_t wFormatTag;        // 1 = PCM
    uint16_t nChannels;
    uint32_t nSamplesPerSec;    // sample rate in Hz
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;       // bytes of one sample of every channel
    uint16_t wBitsPerSample;
    uint16_t cbSize;            // bytes of extra format data after the record (always 0 here)
};
#pragma pack(pop)
static_assert(sizeof(tWAVEFORMATEX) == 18, "tWAVEFORMATEX has the published 18-byte layout");

inline constexpr uint16_t WAVE_FORMAT_PCM = 1;
