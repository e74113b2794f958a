// The coder's 16/32-bit fixed-point operations, the transforms and the steps encoder and decoder
// share. Every result here must be exact to the bit: streams and decoded samples are compared
// with the reference coder's.
#pragma once

#include <cstdint>

namespace audio_filter::g7221 {

constexpr int kFrameSamples = 320;    // 20 ms at 16000 Hz
constexpr int kRegions = 14;
constexpr int kRegionSize = 20;
constexpr int kCodedCoefs = kRegions * kRegionSize;   // 280: 0..7000 Hz
constexpr int kCategories = 8;                        // 0 finest .. 7 no bits
constexpr int kBalanceSteps = 15;                     // entries of the balance list (control 0..15)
constexpr int kMinPower = -15;
constexpr int kMaxPower = 24;
constexpr int kPowerOffset = 24;                      // power index + 24 indexes the RMS tables

// ---- saturating 16/32-bit arithmetic ----

inline int16_t Sat16(int32_t v) {
    return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}
inline int32_t Sat32(int64_t v) {
    return static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : v));
}
inline int16_t Add16(int16_t a, int16_t b) { return Sat16(int32_t{a} + b); }
inline int16_t Sub16(int16_t a, int16_t b) { return Sat16(int32_t{a} - b); }
inline int16_t Abs16(int16_t a) { return a == -32768 ? int16_t{32767} : static_cast<int16_t>(a < 0 ? -a : a); }
// acc + 2·a·b, saturated.
inline int32_t Mac(int32_t acc, int16_t a, int16_t b) {
    return Sat32(int64_t{acc} + Sat32(int64_t{2} * a * b));
}
// acc − 2·a·b, saturated.
inline int32_t Msu(int32_t acc, int16_t a, int16_t b) {
    return Sat32(int64_t{acc} - Sat32(int64_t{2} * a * b));
}
// Left shift with saturation.
inline int32_t Shl32(int32_t v, int n) { return Sat32(int64_t{v} * (int64_t{1} << n)); }
// The top 16 bits, rounded to nearest.
inline int16_t Round16(int32_t v) { return static_cast<int16_t>(Sat32(int64_t{v} + 0x8000) >> 16); }

// ---- transforms ----

// The encoder's DCT-IV on 320 values: out ≈ DCT-IV(in) / 160.
void AnalysisDct(const int16_t in[kFrameSamples], int16_t out[kFrameSamples]);
// The decoder's inverse DCT-IV on 320 coefficients.
void SynthesisDct(const int16_t in[kFrameSamples], int16_t out[kFrameSamples]);

// ---- categorization ----

// Categories for the region powers `power` and the bit budget `available`: the richest variant
// in `category` and the balance list in `balance`; raising the categories of balance[0..C-1] by
// one gives the categories of control value C.
void Categorize(const int power[kRegions], int available, int category[kRegions], int balance[kBalanceSteps]);

// The vector codebook of one category (0..6).
struct CategoryTables {
    int dimension;        // coefficients per vector
    int vectors;          // vectors per region
    int maxLevel;         // largest level of a component
    const int16_t* codeLength;
    const uint16_t* code;
    const int16_t* decoderTree;
    int treeSize;         // entries of decoderTree
};
const CategoryTables& TablesOfCategory(int category);

}  // namespace audio_filter::g7221
