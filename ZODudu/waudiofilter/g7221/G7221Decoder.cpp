#include <algorithm>
#include <cstring>

#include "ZODudu/waudiofilter/g7221/G7221Coder.h"
#include "ZODudu/waudiofilter/g7221/G7221Fixed.h"
#include "ZODudu/waudiofilter/g7221/G7221Tables.h"

namespace audio_filter::g7221 {

namespace {

// Reads a frame's bits most significant first; `left` counts down the bits the frame's coded
// coefficients may still use.
class BitReader {
public:
    BitReader(const uint8_t* frame, int frameBits) : m_frame(frame), m_frameBits(frameBits) {}
    int Bit() {
        if (m_pos >= m_frameBits) return 1;   // never reached with a consistent count
        const int bit = (m_frame[m_pos >> 3] >> (7 - (m_pos & 7))) & 1;
        ++m_pos;
        return bit;
    }
    int Position() const { return m_pos; }
    int Bits(int n) {
        int v = 0;
        for (int i = 0; i < n; ++i) v = (v << 1) | Bit();
        return v;
    }
    // Walks a code tree; symbol, or -1 when the budget ran out first.
    int Symbol(const int16_t* tree, int treeSize, int& left, bool counted) {
        int node = 0;
        for (;;) {
            if (counted) {
                if (left <= 0) return -1;
                --left;
            }
            const int index = 2 * node + Bit();
            if (index >= treeSize) return -1;   // the tables never lead here
            const int next = tree[index];
            if (next <= 0) return -next;
            node = next;
        }
    }

private:
    const uint8_t* m_frame;
    int m_frameBits;
    int m_pos = 0;
};

uint16_t NextNoise(uint16_t state[4]) {
    uint16_t w = static_cast<uint16_t>(state[0] + state[3]);
    if (w & 0x8000) w = static_cast<uint16_t>(w + 1);
    state[3] = state[2];
    state[2] = state[1];
    state[1] = state[0];
    state[0] = w;
    return w;
}

int StdDevAt(int index) { return kRegionStdDevInt[std::clamp(index, 0, 63)]; }

// Gives every zero coefficient of a region half a magnitude with a random sign (or, with
// `allCoefs`, every coefficient).
void FillNoise(int16_t* coefs, int16_t magnitude, uint16_t state[4], bool allCoefs) {
    for (int half = 0; half < 2; ++half) {
        uint16_t w = NextNoise(state);
        for (int i = half * 10; i < half * 10 + 10; ++i) {
            if (!allCoefs && coefs[i] != 0) continue;
            coefs[i] = (w & 1) ? magnitude : static_cast<int16_t>(-magnitude);
            w >>= 1;
        }
    }
}

}  // namespace

bool IsSupportedBitRate(int bitRate) { return bitRate == 24000 || bitRate == 32000; }

Decoder::Decoder(int bitRate) : m_frameBits(bitRate / 50) {}

bool Decoder::Decode(const uint8_t* frame, int16_t pcm[kSamplesPerFrame]) {
    int16_t coefs[kFrameSamples] = {};
    int shift = 0;
    bool good = frame != nullptr;

    if (good) {
        BitReader in(frame, m_frameBits);
        int unused = 0;

        // Envelope.
        int power[kRegions];
        power[0] = in.Bits(5) - 7;
        for (int r = 1; r < kRegions; ++r) {
            const int16_t* tree = kRegionPowerDiffDecoderTree + (r - 1) * 46;
            power[r] = power[r - 1] + std::max(in.Symbol(tree, 46, unused, false), 0) - 12;
        }
        const int control = in.Bits(4);
        int left = m_frameBits - in.Position();

        // Scale: the loudest region's integer RMS ends up at most 2048.
        int sum = 0;
        int top = 0;
        for (int r = 0; r < kRegions; ++r) {
            sum += StdDevAt(power[r] + kPowerOffset);
            top = std::max(top, power[r] + kPowerOffset);
        }
        shift = 9;
        while (shift >= 0 && (sum >= 8 || top > 28)) {
            --shift;
            sum >>= 1;
            top -= 2;
        }
        int stdDev[kRegions];
        for (int r = 0; r < kRegions; ++r) stdDev[r] = StdDevAt(power[r] + kPowerOffset + 2 * shift);

        int category[kRegions];
        int balance[kBalanceSteps];
        Categorize(power, left, category, balance);
        for (int i = 0; i < control; ++i) category[balance[i]] = std::min(category[balance[i]] + 1, kCategories - 1);

        // Coefficients, region by region.
        bool outOfBits = false;
        for (int r = 0; r < kRegions; ++r) {
            int16_t* region = coefs + r * kRegionSize;
            int c = outOfBits ? kCategories - 1 : category[r];
            if (c < kCategories - 1) {
                const CategoryTables& t = TablesOfCategory(c);
                int16_t* out = region;
                for (int v = 0; v < t.vectors && !outOfBits; ++v) {
                    int symbol = in.Symbol(t.decoderTree, t.treeSize, left, true);
                    if (symbol < 0) {
                        outOfBits = true;
                        break;
                    }
                    int levels[5];
                    int signCount = 0;
                    for (int j = t.dimension - 1; j >= 0; --j) {
                        levels[j] = symbol % (t.maxLevel + 1);
                        symbol /= t.maxLevel + 1;
                        if (levels[j] != 0) ++signCount;
                    }
                    if (left < signCount) {
                        outOfBits = true;
                        break;
                    }
                    const int signs = in.Bits(signCount);
                    left -= signCount;
                    int nextSign = signCount - 1;   // first read is the highest bit
                    for (int j = 0; j < t.dimension; ++j) {
                        const int magnitude = (stdDev[r] * kCentroidQ12[c * 16 + levels[j]]) >> 12;
                        int16_t value = 0;
                        if (magnitude != 0) {
                            const bool positive = nextSign >= 0 && ((signs >> nextSign) & 1);
                            --nextSign;
                            value = static_cast<int16_t>(positive ? magnitude : -magnitude);
                        }
                        *out++ = value;
                    }
                }
                if (outOfBits) {
                    std::memset(region, 0, kRegionSize * sizeof(int16_t));
                    c = kCategories - 1;
                } else if (c >= 5) {
                    const auto magnitude = static_cast<int16_t>((stdDev[r] * kNoiseFillFactorQ15[c - 5]) >> 15);
                    FillNoise(region, magnitude, m_noise, false);
                }
            }
            if (c == kCategories - 1) {
                const auto magnitude = static_cast<int16_t>((stdDev[r] * kNoiseFillFactorQ15[2]) >> 15);
                FillNoise(region, magnitude, m_noise, true);
            }
        }
        if (outOfBits) --left;

        // Consistency checks.
        if (left > 0) {
            for (int i = 0; i < left; ++i) {
                if (in.Bit() == 0) {
                    good = false;
                    break;
                }
            }
        } else if (left < 0 && control < 15) {
            good = false;
        }
        for (int r = 0; r < kRegions; ++r) {
            if (power[r] < kMinPower || power[r] > kMaxPower) good = false;
        }
    }

    if (good) {
        std::memcpy(m_lastCoefs, coefs, sizeof(coefs));
        m_lastShift = shift;
    } else {
        std::memcpy(coefs, m_lastCoefs, sizeof(coefs));
        shift = m_lastShift;
        std::memset(m_lastCoefs, 0, sizeof(m_lastCoefs));
    }

    // Inverse transform, scale back, overlap-add.
    int16_t v[kFrameSamples];
    SynthesisDct(coefs, v);
    if (shift > 0) {
        for (int16_t& x : v) x = static_cast<int16_t>(x >> shift);
    } else if (shift < 0) {
        for (int16_t& x : v) x = Sat16(int32_t{x} * 2);
    }
    constexpr int kHalf = kFrameSamples / 2;
    const int16_t* w = kSynthesisWindow;
    for (int i = 0; i < kHalf; ++i) {
        int32_t acc = Mac(Mac(0, w[i], v[kHalf - 1 - i]), w[kFrameSamples - 1 - i], m_overlap[i]);
        pcm[i] = Round16(Shl32(acc, 2));
    }
    for (int i = 0; i < kHalf; ++i) {
        int32_t acc = Msu(Mac(0, w[kHalf + i], v[i]), w[kHalf - 1 - i], m_overlap[kHalf - 1 - i]);
        pcm[kHalf + i] = Round16(Shl32(acc, 2));
    }
    std::memcpy(m_overlap, v + kHalf, sizeof(m_overlap));
    return good;
}

}  // namespace audio_filter::g7221
