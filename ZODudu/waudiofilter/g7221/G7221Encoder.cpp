#include <algorithm>
#include <cstring>

#include "ZODudu/waudiofilter/g7221/G7221Coder.h"
#include "ZODudu/waudiofilter/g7221/G7221Fixed.h"
#include "ZODudu/waudiofilter/g7221/G7221Tables.h"

namespace audio_filter::g7221 {

namespace {

constexpr int kMaxVectors = 10;

// Writes bits most significant first; what goes past the frame's end is dropped, and the rest
// of the frame is padded with ones.
class BitWriter {
public:
    BitWriter(uint8_t* frame, int frameBits) : m_frame(frame), m_frameBits(frameBits) {
        std::memset(frame, 0xFF, static_cast<size_t>(frameBits / 8));
    }
    void Put(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            if (m_pos >= m_frameBits) return;
            if (((value >> i) & 1) == 0) m_frame[m_pos >> 3] &= static_cast<uint8_t>(~(0x80 >> (m_pos & 7)));
            ++m_pos;
        }
    }
    int Position() const { return m_pos; }

private:
    uint8_t* m_frame;
    int m_frameBits;
    int m_pos = 0;
};

// One region quantized in one category: its vector codes and sign bits.
struct RegionCode {
    int bits = 0;
    int vectors = 0;
    uint16_t code[kMaxVectors];
    uint8_t codeLength[kMaxVectors];
    uint8_t signs[kMaxVectors];
    uint8_t signCount[kMaxVectors];
};

void QuantizeRegion(const int16_t* coefs, int power, int shift, int category, RegionCode& out) {
    out.bits = 0;
    out.vectors = 0;
    if (category >= kCategories - 1) return;
    const CategoryTables& t = TablesOfCategory(category);

    int16_t y[kRegionSize];
    std::memcpy(y, coefs, sizeof(y));
    int index = power + kPowerOffset + 2 * shift;
    if (index > 40) {
        const int n = (index - 39) >> 1;
        for (int16_t& v : y) v = static_cast<int16_t>(Sat32((int64_t{v} << 16) + 32768) >> n >> 16);
        index -= 2 * n;
    }
    const int32_t a = (int32_t{kStepSizeInverseQ13[category]} * kRegionStdDevInverseQ15[index] + 4096) >> 13;
    const int32_t lowBits = a & 3;
    const int32_t inverse = a >> 2;

    const int16_t* in = y;
    for (int v = 0; v < t.vectors; ++v) {
        int symbol = 0;
        int signs = 0;
        int signCount = 0;
        for (int j = 0; j < t.dimension; ++j, ++in) {
            const int32_t m = Abs16(*in);
            // The reference's 16-bit intermediate, wrap-around included.
            auto extra = static_cast<int16_t>(2 * m * lowBits);
            extra = static_cast<int16_t>(extra >> 1);
            extra = static_cast<int16_t>(extra + kDeadZoneLowBitsQ15[category]);
            extra = static_cast<int16_t>(extra >> 2);
            int level = (m * inverse + kDeadZoneQ13[category] + extra) >> 13;
            if (level != 0) {
                signs = (signs << 1) | (*in > 0 ? 1 : 0);
                ++signCount;
                level = std::min(level, t.maxLevel);
            }
            symbol = symbol * (t.maxLevel + 1) + level;
        }
        out.code[v] = t.code[symbol];
        out.codeLength[v] = static_cast<uint8_t>(t.codeLength[symbol]);
        out.signs[v] = static_cast<uint8_t>(signs);
        out.signCount[v] = static_cast<uint8_t>(signCount);
        out.bits += t.codeLength[symbol] + signCount;
    }
    out.vectors = t.vectors;
}

// The scale exponent that brings the windowed frame near full 16-bit range.
int FrameShift(const int16_t x[kFrameSamples]) {
    int max = 0;
    int32_t sum = 0;
    for (int i = 0; i < kFrameSamples; ++i) {
        const int m = Abs16(x[i]);
        max = std::max(max, m);
        sum += m;
    }
    int shift = 0;
    if (max < 14000) {
        const int t = max < 438 ? max + 1 : max;
        const int u = (t * 9587) >> 19;
        if (u == 0) {
            shift = 9;
        } else {
            int log = 0;
            while ((u >> (log + 1)) != 0) ++log;
            shift = 8 - log;
        }
    }
    if (max < (sum >> 7)) --shift;
    return shift;
}

// Twice the log2 of a region's mean power, rounded: its power index.
int RegionPower(const int16_t* coefs, int shift) {
    int32_t sum = 0;
    for (int i = 0; i < kRegionSize; ++i) sum = Sat32(int64_t{sum} + int32_t{coefs[i]} * coefs[i]);
    int p = 0;
    while ((sum & 0x7FFF0000) != 0) {
        sum >>= 1;
        ++p;
    }
    while (sum <= 32767 && p >= -15) {
        sum <<= 1;
        --p;
    }
    const int mantissa = sum >> 1;
    return p + 11 - 2 * shift + (mantissa >= 28963 ? 1 : 0);
}

}  // namespace

Encoder::Encoder(int bitRate) : m_frameBits(bitRate / 50) {}

void Encoder::Encode(const int16_t pcm[kSamplesPerFrame], uint8_t* frame) {
    constexpr int kHalf = kFrameSamples / 2;
    const int16_t* w = kAnalysisWindow;
    const int16_t* old = m_history;
    int16_t x[kFrameSamples];
    for (int i = 0; i < kHalf; ++i) {
        x[i] = Round16(Mac(Mac(0, w[kHalf - 1 - i], old[kHalf - 1 - i]), w[kHalf + i], old[kHalf + i]));
        x[kHalf + i] = Round16(Msu(Mac(0, w[kFrameSamples - 1 - i], pcm[i]), w[i], pcm[kFrameSamples - 1 - i]));
    }
    std::memcpy(m_history, pcm, sizeof(m_history));

    const int shift = FrameShift(x);
    if (shift > 0) {
        for (int16_t& v : x) v = Sat16(int32_t{v} * (1 << shift));
    } else if (shift < 0) {
        for (int16_t& v : x) v = static_cast<int16_t>(v >> 1);
    }
    int16_t coefs[kFrameSamples];
    AnalysisDct(x, coefs);

    // Envelope.
    int power[kRegions];
    for (int r = 0; r < kRegions; ++r) power[r] = RegionPower(coefs + r * kRegionSize, shift);
    for (int r = kRegions - 2; r >= 0; --r) power[r] = std::max(power[r], power[r + 1] - 11);
    power[0] = std::clamp(power[0], -6, kMaxPower);
    for (int r = 1; r < kRegions; ++r) power[r] = std::clamp(power[r], kMinPower, kMaxPower);

    BitWriter out(frame, m_frameBits);
    out.Put(static_cast<uint32_t>(power[0] + 7), 5);
    for (int r = 1; r < kRegions; ++r) {
        int diff = power[r] - power[r - 1];
        if (diff < -12) {
            diff = -12;
            power[r] = power[r - 1] - 12;
        }
        const int entry = (r - 1) * 24 + diff + 12;
        out.Put(kRegionPowerDiffCode[entry], kRegionPowerDiffCodeLength[entry]);
    }
    const int available = m_frameBits - out.Position() - 4;

    // Categories: start at control 7, then move toward the budget.
    int category[kRegions];
    int balance[kBalanceSteps];
    Categorize(power, available, category, balance);
    int control = 7;
    for (int i = 0; i < control; ++i) category[balance[i]] = std::min(category[balance[i]] + 1, kCategories - 1);

    RegionCode codes[kRegions];
    int total = 0;
    for (int r = 0; r < kRegions; ++r) {
        QuantizeRegion(coefs + r * kRegionSize, power[r], shift, category[r], codes[r]);
        total += codes[r].bits;
    }
    auto recode = [&](int r) {
        total -= codes[r].bits;
        QuantizeRegion(coefs + r * kRegionSize, power[r], shift, category[r], codes[r]);
        total += codes[r].bits;
    };
    while (total < available && control > 0) {
        --control;
        const int r = balance[control];
        category[r] = std::max(category[r] - 1, 0);
        recode(r);
    }
    while (total > available && control < kBalanceSteps) {
        const int r = balance[control];
        category[r] = std::min(category[r] + 1, kCategories - 1);
        recode(r);
        ++control;
    }

    out.Put(static_cast<uint32_t>(control), 4);
    for (const RegionCode& code : codes) {
        for (int v = 0; v < code.vectors; ++v) {
            out.Put(code.code[v], code.codeLength[v]);
            out.Put(code.signs[v], code.signCount[v]);
        }
    }
}

}  // namespace audio_filter::g7221
