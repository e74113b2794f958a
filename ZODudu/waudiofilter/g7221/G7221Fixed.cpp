#include "ZODudu/waudiofilter/g7221/G7221Fixed.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "ZODudu/waudiofilter/g7221/G7221Tables.h"

namespace audio_filter::g7221 {

namespace {

constexpr int kSplitStages = 5;
constexpr int kCoreSize = 10;

const int16_t* const kAnalysisRotations[kSplitStages] = {kDctAnalRotationSpan20, kDctAnalRotationSpan40,
                                                         kDctAnalRotationSpan80, kDctAnalRotationSpan160,
                                                         kDctAnalRotationSpan320};
const int16_t* const kSynthesisRotations[kSplitStages] = {kDctSynthRotationSpan20, kDctSynthRotationSpan40,
                                                          kDctSynthRotationSpan80, kDctSynthRotationSpan160,
                                                          kDctSynthRotationSpan320};

// The fast DCT-IV both sides use: five butterfly splits, 10-point cores, five rotation merges.
// The decoder's variant dithers the first split, does not halve in the later splits and doubles
// every rotation output.
template <bool kSynthesis>
void FastDct(const int16_t* in, int16_t* out) {
    int16_t a[kFrameSamples];
    int16_t b[kFrameSamples];
    std::memcpy(a, in, sizeof(a));
    if constexpr (!kSynthesis) {
        for (int i = 0; i < kFrameSamples; ++i) a[i] = Add16(a[i], kDctAnalBias[i]);
    }

    // Splits: a → b, then swap, per stage.
    int16_t* src = a;
    int16_t* dst = b;
    for (int stage = 0; stage < kSplitStages; ++stage) {
        const int sets = 1 << stage;
        const int span = kFrameSamples >> stage;
        int dither = 0;
        for (int set = 0; set < sets; ++set) {
            const int16_t* s = src + set * span;
            int16_t* d = dst + set * span;
            for (int j = 0; j < span / 2; ++j) {
                const int16_t x = s[2 * j];
                const int16_t y = s[2 * j + 1];
                int16_t lo;
                int16_t hi;
                if constexpr (kSynthesis) {
                    if (stage == 0) {
                        lo = static_cast<int16_t>((int32_t{Add16(x, kDctSynthDither[dither])} + y) >> 1);
                        hi = static_cast<int16_t>((int32_t{Add16(x, kDctSynthDither[dither + 1])} - y) >> 1);
                        dither += 2;
                    } else {
                        lo = Add16(x, y);
                        hi = Sub16(x, y);
                    }
                } else {
                    lo = static_cast<int16_t>((int32_t{x} + y) >> 1);
                    hi = static_cast<int16_t>((int32_t{x} - y) >> 1);
                }
                d[j] = lo;
                d[span - 1 - j] = hi;
            }
        }
        std::swap(src, dst);
    }

    // 10-point cores.
    const int16_t* core = kSynthesis ? kDctSynthCore10x10 : kDctAnalCore10x10;
    for (int block = 0; block < kFrameSamples / kCoreSize; ++block) {
        const int16_t* s = src + block * kCoreSize;
        int16_t* d = dst + block * kCoreSize;
        for (int k = 0; k < kCoreSize; ++k) {
            int32_t acc = 0;
            for (int i = 0; i < kCoreSize; ++i) acc = Mac(acc, s[i], core[i * kCoreSize + k]);
            d[k] = Round16(acc);
        }
    }
    std::swap(src, dst);

    // Rotations over spans 20 .. 320; the last one writes the result.
    for (int stage = 0; stage < kSplitStages; ++stage) {
        const int span = 20 << stage;
        const int16_t* table = kSynthesis ? kSynthesisRotations[stage] : kAnalysisRotations[stage];
        int16_t* target = stage == kSplitStages - 1 ? out : dst;
        for (int set = 0; set < kFrameSamples / span; ++set) {
            const int16_t* low = src + set * span;
            const int16_t* high = low + span / 2;
            int16_t* d = target + set * span;
            auto finish = [](int32_t acc) {
                if constexpr (kSynthesis) acc = Shl32(acc, 1);
                return Round16(acc);
            };
            for (int j = 0; j < span / 4; ++j) {
                const int16_t c0 = table[4 * j];
                const int16_t m0 = table[4 * j + 1];
                const int16_t c1 = table[4 * j + 2];
                const int16_t m1 = table[4 * j + 3];
                d[2 * j] = finish(Msu(Mac(0, c0, low[2 * j]), m0, high[2 * j]));
                d[span - 1 - 2 * j] = finish(Mac(Mac(0, m0, low[2 * j]), c0, high[2 * j]));
                d[2 * j + 1] = finish(Mac(Mac(0, c1, low[2 * j + 1]), m1, high[2 * j + 1]));
                d[span - 2 - 2 * j] = finish(Msu(Mac(0, m1, low[2 * j + 1]), c1, high[2 * j + 1]));
            }
        }
        std::swap(src, dst);
    }

    if constexpr (kSynthesis) {
        for (int i = 0; i < kFrameSamples; ++i) out[i] = Add16(out[i], kDctSynthBias[i]);
    }
}

int ClampCategory(int c) { return std::clamp(c, 0, kCategories - 1); }

int ExpectedBits(const int power[kRegions], int offset) {
    int bits = 0;
    for (int r = 0; r < kRegions; ++r) bits += kExpectedBits[ClampCategory((offset - power[r]) >> 1)];
    return bits;
}

const CategoryTables kCategoryTables[kCategories - 1] = {
    {2, 10, 13, kVqCodeLengthCat0, kVqCodeCat0, kVqDecoderTreeCat0, int(std::size(kVqDecoderTreeCat0))},
    {2, 10, 9, kVqCodeLengthCat1, kVqCodeCat1, kVqDecoderTreeCat1, int(std::size(kVqDecoderTreeCat1))},
    {2, 10, 6, kVqCodeLengthCat2, kVqCodeCat2, kVqDecoderTreeCat2, int(std::size(kVqDecoderTreeCat2))},
    {4, 5, 4, kVqCodeLengthCat3, kVqCodeCat3, kVqDecoderTreeCat3, int(std::size(kVqDecoderTreeCat3))},
    {4, 5, 3, kVqCodeLengthCat4, kVqCodeCat4, kVqDecoderTreeCat4, int(std::size(kVqDecoderTreeCat4))},
    {5, 4, 2, kVqCodeLengthCat5, kVqCodeCat5, kVqDecoderTreeCat5, int(std::size(kVqDecoderTreeCat5))},
    {5, 4, 1, kVqCodeLengthCat6, kVqCodeCat6, kVqDecoderTreeCat6, int(std::size(kVqDecoderTreeCat6))},
};

}  // namespace

void AnalysisDct(const int16_t in[kFrameSamples], int16_t out[kFrameSamples]) { FastDct<false>(in, out); }

void SynthesisDct(const int16_t in[kFrameSamples], int16_t out[kFrameSamples]) { FastDct<true>(in, out); }

const CategoryTables& TablesOfCategory(int category) { return kCategoryTables[category]; }

void Categorize(const int power[kRegions], int available, int category[kRegions], int balance[kBalanceSteps]) {
    int budget = available;
    if (budget > 320) budget = 320 + (((budget - 320) * 5) >> 3);

    // The largest offset whose estimate still reaches budget − 32 bits.
    int offset = -32;
    for (int delta = 32; delta > 0; delta >>= 1) {
        const int trial = offset + delta;
        if (ExpectedBits(power, trial) >= budget - 32) offset = trial;
    }

    int richer[kRegions];
    int poorer[kRegions];
    for (int r = 0; r < kRegions; ++r) richer[r] = poorer[r] = ClampCategory((offset - power[r]) >> 1);
    int richerBits = ExpectedBits(power, offset);
    int poorerBits = richerBits;

    // Regions made richer are listed last-first before the regions made poorer.
    int richerList[kBalanceSteps];
    int poorerList[kBalanceSteps];
    int richerCount = 0;
    int poorerCount = 0;
    for (int step = 0; step < kBalanceSteps; ++step) {
        if (richerBits + poorerBits <= 2 * budget) {
            int best = -1;
            int bestValue = 0;
            for (int r = 0; r < kRegions; ++r) {
                if (richer[r] <= 0) continue;
                const int value = offset - power[r] - 2 * richer[r];
                if (best < 0 || value < bestValue) {
                    best = r;
                    bestValue = value;
                }
            }
            if (best < 0) best = 0;   // every region already finest: nothing to move
            const int from = richer[best];
            const int to = ClampCategory(from - 1);
            richerBits += kExpectedBits[to] - kExpectedBits[from];
            richer[best] = to;
            richerList[richerCount++] = best;
        } else {
            int best = -1;
            int bestValue = 0;
            for (int r = kRegions - 1; r >= 0; --r) {
                if (poorer[r] >= kCategories - 1) continue;
                const int value = offset - power[r] - 2 * poorer[r];
                if (best < 0 || value > bestValue) {
                    best = r;
                    bestValue = value;
                }
            }
            if (best < 0) best = kRegions - 1;   // every region already without bits
            const int from = poorer[best];
            const int to = ClampCategory(from + 1);
            poorerBits += kExpectedBits[to] - kExpectedBits[from];
            poorer[best] = to;
            poorerList[poorerCount++] = best;
        }
    }

    for (int r = 0; r < kRegions; ++r) category[r] = richer[r];
    int n = 0;
    for (int i = richerCount - 1; i >= 0; --i) balance[n++] = richerList[i];
    for (int i = 0; i < poorerCount; ++i) balance[n++] = poorerList[i];
}

}  // namespace audio_filter::g7221
