// The audio engine's sample mixers: saturating 16-bit adds, a 32-bit accumulation and the
// limiter that brings a 32-bit sum of several voices back to 16 bits.
//
// They keep no state besides the caller's gain state and are safe on any thread for distinct
// buffers. Every function works on `count` samples; a count below 1 (or a null buffer) writes no
// sample, and WAudio_Mix32to16 then only stores the gain state back.
//
// The functions are defined here, so that the mixer of the audio filters uses them without
// linking the engine.
#pragma once

#include <cstdint>

namespace waudio {
// Saturation of the 16-bit adds: the lower bound is -32767, not -32768.
inline int16_t ClampSample16(int32_t v) { return int16_t(v > 32767 ? 32767 : (v < -32767 ? -32767 : v)); }
}  // namespace waudio

extern "C" {

// acc[i] = clamp(acc[i] + src[i]).
inline void WAudio_Mix16(int16_t* acc, const int16_t* src, int count) {
    if (acc == nullptr || src == nullptr) return;
    for (int i = 0; i < count; ++i) acc[i] = waudio::ClampSample16(int32_t(acc[i]) + src[i]);
}

// out[i] = clamp(a[i] + b[i]).
inline void WAudio_Mix16_2(const int16_t* a, const int16_t* b, int16_t* out, int count) {
    if (a == nullptr || b == nullptr || out == nullptr) return;
    for (int i = 0; i < count; ++i) out[i] = waudio::ClampSample16(int32_t(a[i]) + b[i]);
}

// out[i] = acc[i] + src[i] as a plain 32-bit sum (wrapping; a sum of fewer than 65536 voices
// cannot wrap).
inline void WAudio_Mix32(const int32_t* acc, const int16_t* src, int32_t* out, int count) {
    if (acc == nullptr || src == nullptr || out == nullptr) return;
    for (int i = 0; i < count; ++i) out[i] = int32_t(uint32_t(acc[i]) + uint32_t(int32_t(src[i])));
}

// The limiter. *gain is a gain in units of 1/4096 whose ceiling is 4095 (a larger value reads
// as 4095). Each sample is scaled by the gain; a sample that would leave 16 bits cuts the gain at
// once so that it lands exactly on +-32767, and after every sample a gain below 4095 recovers by
// one thirty-second of its distance to 4095. The final gain is stored back.
//
// The magnitude is computed in 64 bits, so a sum of any size is limited (a 32-bit magnitude
// wraps beyond +-1,048,832); within that range the results are those of 32-bit arithmetic.
inline void WAudio_Mix32to16(const int32_t* acc, int16_t* out, int count, uint32_t* gain) {
    if (gain == nullptr) return;
    uint32_t g = *gain > 4095u ? 4095u : *gain;
    if (acc != nullptr && out != nullptr) {
        for (int i = 0; i < count; ++i) {
            const int64_t v = acc[i];
            const uint64_t m = uint64_t(v >= 1 ? v : -v) * g;
            uint64_t q = m >> 12;
            if (m >= (uint64_t(1) << 27)) {
                g = uint32_t(uint64_t(0x7FFF000) / q);
                q = 32767;
            }
            if (g <= 4094) g += (4095 - g) >> 5;
            out[i] = int16_t(v >= 1 ? int32_t(q) : -int32_t(q));
        }
    }
    *gain = g;
}

}  // extern "C"
