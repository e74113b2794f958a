#include "tools/tourmedia/TourMedia.h"

#include <libyuv.h>

#include <algorithm>
#include <cmath>

namespace tourmedia {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kBlockRowHeight = 24;  // the counter's blocks along the bottom edge
constexpr uint32_t kBlocks = 2 * kCounterBits;

Picture Blank(uint32_t width, uint32_t height) {
    Picture p;
    p.width = width;
    p.height = height;
    p.bytes.assign(size_t(width) * height * 3 / 2, 128);
    return p;
}

// Fills a rectangle of the card (even corners) with a colour given as Y, U, V.
void Fill(Picture& p, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint8_t y, uint8_t u, uint8_t v) {
    x1 = std::min(x1, p.width);
    y1 = std::min(y1, p.height);
    for (uint32_t yy = y0; yy < y1; ++yy)
        for (uint32_t xx = x0; xx < x1; ++xx) p.Y()[size_t(yy) * p.width + xx] = y;
    for (uint32_t yy = y0 / 2; yy < y1 / 2; ++yy)
        for (uint32_t xx = x0 / 2; xx < x1 / 2; ++xx) {
            p.U()[size_t(yy) * (p.width / 2) + xx] = u;
            p.V()[size_t(yy) * (p.width / 2) + xx] = v;
        }
}

// A seven-segment digit of cell w x h at (x, y), in white.
void Digit(Picture& p, uint32_t x, uint32_t y, uint32_t w, uint32_t h, int digit) {
    static const uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    const uint8_t s = kSegments[digit % 10];
    const uint32_t t = 8;  // stroke
    const uint32_t mid = y + h / 2 - t / 2;
    auto on = [&](int bit, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
        if (s & (1 << bit)) Fill(p, x0, y0, x1, y1, 235, 128, 128);
    };
    on(0, x, y, x + w, y + t);                        // top
    on(1, x + w - t, y, x + w, y + h / 2);            // upper right
    on(2, x + w - t, y + h / 2, x + w, y + h);        // lower right
    on(3, x, y + h - t, x + w, y + h);                // bottom
    on(4, x, y + h / 2, x + t, y + h);                // lower left
    on(5, x, y, x + t, y + h / 2);                    // upper left
    on(6, x, mid, x + w, mid + t);                    // middle
}

}  // namespace

std::optional<CardFace> CardFaceNamed(const std::string& name) {
    if (name == "alice") return CardFace::Alice;
    if (name == "bob") return CardFace::Bob;
    return std::nullopt;
}

Picture Card(uint32_t counter, CardFace face) {
    counter &= (1u << kCounterBits) - 1;
    Picture p = Blank(kCardWidth, kCardHeight);
    // Colour bars over the top third (75 % bars: white, yellow, cyan, green, magenta, red, blue, black).
    static const uint8_t kBars[8][3] = {{180, 128, 128}, {168, 44, 136}, {145, 147, 44}, {133, 63, 52},
                                        {63, 193, 204},  {51, 109, 212}, {28, 212, 120}, {16, 128, 128}};
    // A face after the first starts its bars three further on.
    const uint32_t shift = 3 * static_cast<uint32_t>(face);
    for (uint32_t b = 0; b < 8; ++b) {
        const uint8_t* bar = kBars[(b + shift) % 8];
        Fill(p, b * 80, 0, b * 80 + 80, 120, bar[0], bar[1], bar[2]);
    }
    // A grey ramp below, with a bar that moves a little every frame.
    for (uint32_t y = 120; y < kCardHeight - kBlockRowHeight; ++y)
        for (uint32_t x = 0; x < kCardWidth; ++x) p.Y()[size_t(y) * kCardWidth + x] = uint8_t(32 + x * 160 / kCardWidth);
    const uint32_t barX = (counter * 8) % (kCardWidth - 32);
    Fill(p, barX, 120, barX + 32, 200, 210, 90, 160);
    // The counter in digits, five of them, on a dark box.
    Fill(p, 380, 210, 630, 320, 24, 128, 128);
    uint32_t value = counter;
    for (int d = 4; d >= 0; --d) {
        Digit(p, 392 + uint32_t(d) * 48, 224, 36, 84, int(value % 10));
        value /= 10;
    }
    // The counter's blocks: bit i (most significant first), then bit i inverted.
    const uint32_t blockWidth = kCardWidth / kBlocks;
    for (uint32_t i = 0; i < kBlocks; ++i) {
        const uint32_t bit = i % kCounterBits;
        bool one = (counter >> (kCounterBits - 1 - bit)) & 1u;
        if (i >= kCounterBits) one = !one;
        Fill(p, i * blockWidth, kCardHeight - kBlockRowHeight, (i + 1) * blockWidth, kCardHeight, one ? 235 : 16, 128,
             128);
    }
    return p;
}

std::optional<uint32_t> ReadCounter(const uint8_t* luma, uint32_t width, uint32_t height, size_t stride) {
    return ReadCounter(luma, width, height, stride, width, 0);
}

std::optional<uint32_t> ReadCounter(const uint8_t* luma, uint32_t width, uint32_t height, size_t stride,
                                    uint32_t cardWidth, uint32_t left) {
    if (luma == nullptr || cardWidth < kBlocks * 2 || height < 16 || width == 0 || left + width > cardWidth)
        return std::nullopt;
    // The middle of each block, averaged over the inner half of the block; a block whose inner
    // half is not all shown is not read.
    const double sx = double(cardWidth) / kCardWidth, sy = double(height) / kCardHeight;
    const double blockWidth = double(kCardWidth) / kBlocks;
    const uint32_t y0 = uint32_t((kCardHeight - kBlockRowHeight * 3 / 4) * sy);
    const uint32_t y1 = std::min(height, uint32_t((kCardHeight - kBlockRowHeight / 4) * sy) + 1);
    int bits[kBlocks];  // -1: not shown
    uint32_t shown = 0;
    for (uint32_t i = 0; i < kBlocks; ++i) {
        const uint32_t x0 = uint32_t((i + 0.25) * blockWidth * sx), x1 = std::max(x0 + 1, uint32_t((i + 0.75) * blockWidth * sx));
        bits[i] = -1;
        if (x0 < left || x1 > left + width) continue;
        uint64_t sum = 0, n = 0;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x) {
                sum += luma[size_t(y) * stride + (x - left)];
                ++n;
            }
        if (n == 0) return std::nullopt;
        const double mean = double(sum) / double(n);
        if (mean > 90 && mean < 160) return std::nullopt;  // neither black nor white: no card here
        bits[i] = mean >= 126 ? 1 : 0;
        ++shown;
    }
    // Each bit from its block or its inverted block; where both show they must differ, and at
    // least four pairs must show both (else it is no card, or too little of one).
    uint32_t counter = 0, pairs = 0;
    for (uint32_t i = 0; i < kCounterBits; ++i) {
        const int bit = bits[i], inverted = bits[i + kCounterBits];
        if (bit < 0 && inverted < 0) return std::nullopt;
        if (bit >= 0 && inverted >= 0) {
            if (bit == inverted) return std::nullopt;
            ++pairs;
        }
        counter = (counter << 1) | uint32_t(bit >= 0 ? bit : 1 - inverted);
    }
    if (pairs < 4 || shown == 0) return std::nullopt;
    return counter;
}

Picture Scaled(const Picture& picture, uint32_t width, uint32_t height) {
    Picture out = Blank(width, height);
    if (picture.width == width && picture.height == height) return picture;
    libyuv::I420Scale(picture.Y(), int(picture.width), picture.U(), int(picture.width / 2), picture.V(),
                      int(picture.width / 2), int(picture.width), int(picture.height), out.Y(), int(width), out.U(),
                      int(width / 2), out.V(), int(width / 2), int(width), int(height), libyuv::kFilterBilinear);
    return out;
}

Picture FromRgba(const uint8_t* rgba, uint32_t width, uint32_t height) {
    Picture p = Blank(width, height);
    for (size_t i = 0; i < size_t(width) * height; ++i) {
        const uint8_t* px = rgba + i * 4;
        const double luma = 16.0 + (65.481 * px[0] + 128.553 * px[1] + 24.966 * px[2]) / 255.0;
        p.bytes[i] = uint8_t(std::clamp(luma + 0.5, 0.0, 255.0));
    }
    return p;
}

double PsnrY(const Picture& a, const Picture& b) {
    if (a.width != b.width || a.height != b.height || a.width == 0 || a.height == 0) return 0;
    const size_t n = size_t(a.width) * a.height;
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const double d = double(a.bytes[i]) - double(b.bytes[i]);
        sum += d * d;
    }
    if (sum == 0) return 99;
    return 10.0 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

void Voice(uint64_t first, int16_t* out, size_t count) {
    // Syllables of 180 ms (a raised-cosine envelope) with a 70 ms pause after each; the pitch
    // glides by +-10 % over a syllable, as a voice does.
    constexpr double kSyllable = 0.180, kPause = 0.070, kF0 = 140.0;
    constexpr double kPeriod = kSyllable + kPause;
    // Harmonic amplitudes under two formants (about 700 Hz and 1200 Hz), scaled to -20 dBFS RMS.
    static const double kWeights[8] = {0.35, 0.45, 0.62, 0.80, 0.58, 0.30, 0.60, 0.74};
    double norm = 0;
    for (double w : kWeights) norm += w * w / 2;
    // The raised-cosine envelope's mean power is 3/8.
    const double gain = 32768.0 * std::pow(10.0, -20.0 / 20.0) / std::sqrt(norm * 0.375);
    for (size_t i = 0; i < count; ++i) {
        const double t = double(first + i) / kVoiceRate;
        const double inPeriod = std::fmod(t, kPeriod);
        double sample = 0;
        if (inPeriod < kSyllable) {
            const uint64_t syllable = uint64_t(t / kPeriod);
            const double envelope = 0.5 - 0.5 * std::cos(2 * kPi * inPeriod / kSyllable);
            const double glide = 1.0 + 0.1 * std::sin(2 * kPi * double(syllable % 7) / 7.0);
            // Phase integrated over the syllable so that the glide makes no clicks.
            const double phase = 2 * kPi * kF0 * glide * (t - double(syllable) * kPeriod);
            for (int h = 0; h < 8; ++h) sample += kWeights[h] * std::sin(double(h + 1) * phase);
            sample *= envelope * gain;
        }
        out[i] = int16_t(std::clamp(sample, -32768.0, 32767.0));
    }
}

std::vector<int16_t> Voice(uint64_t first, size_t count) {
    std::vector<int16_t> out(count);
    Voice(first, out.data(), count);
    return out;
}

double LevelDbfs(const int16_t* samples, size_t count) {
    if (samples == nullptr || count == 0) return -120;
    double sum = 0;
    for (size_t i = 0; i < count; ++i) sum += double(samples[i]) * samples[i];
    const double rms = std::sqrt(sum / double(count)) / 32768.0;
    return rms <= 1e-6 ? -120 : 20.0 * std::log10(rms);
}

namespace {

constexpr int kMatchRate = 8000;

// The first channel of samples at rate, brought to 8 kHz: the mean of each 8-kHz sample's span
// (a crude low-pass that keeps the voice's band).
std::vector<double> To8k(const int16_t* samples, size_t frames, int channels, int rate) {
    const double step = double(rate) / kMatchRate;
    const size_t n = size_t(double(frames) / step);
    std::vector<double> out(n);
    for (size_t i = 0; i < n; ++i) {
        const size_t a = size_t(double(i) * step), b = std::max(a + 1, std::min(frames, size_t(double(i + 1) * step)));
        double sum = 0;
        for (size_t k = a; k < b; ++k) sum += samples[k * size_t(channels)];
        out[i] = sum / double(b - a);
    }
    return out;
}

}  // namespace

VoiceMatch MatchVoice(const int16_t* played, size_t frames, int channels, int rate, double playedStartMs,
                      double maxLagMs) {
    VoiceMatch m;
    if (played == nullptr || frames == 0 || channels < 1 || rate < kMatchRate || maxLagMs < 0) return m;
    const std::vector<double> p = To8k(played, frames, channels, rate);
    const size_t lags = size_t(maxLagMs * kMatchRate / 1000) + 1;
    // The voice from maxLagMs before the first played sample to the last one, at 8 kHz.
    const double firstMs = playedStartMs - maxLagMs;
    if (firstMs < 0) return m;
    const uint64_t first = uint64_t(firstMs * kVoiceRate / 1000);
    const int ratio = int(kVoiceRate / kMatchRate);
    const std::vector<int16_t> voice48 = Voice(first, (p.size() + lags) * size_t(ratio));
    const std::vector<double> v = To8k(voice48.data(), voice48.size(), 1, int(kVoiceRate));
    // The played signal's sample i was played at playedStartMs + i/8; at lag L (in 8-kHz
    // samples) the voice's sample spoken then is v[lags - 1 - L + i] (v[0] is maxLagMs early).
    double pp = 0;
    for (double x : p) pp += x * x;
    if (pp <= 0) return m;
    double best = -2;
    size_t bestLag = 0;
    for (size_t lag = 0; lag < lags; ++lag) {
        const double* w = v.data() + (lags - 1 - lag);
        double pv = 0, vv = 0;
        for (size_t i = 0; i < p.size(); ++i) {
            pv += p[i] * w[i];
            vv += w[i] * w[i];
        }
        const double c = vv > 0 ? pv / std::sqrt(pp * vv) : 0;
        if (c > best) {
            best = c;
            bestLag = lag;
        }
    }
    m.lagMs = double(bestLag) * 1000.0 / kMatchRate;
    m.correlation = best;
    // The level while voiced: the played samples whose voice, at that lag, is within its
    // syllables (its 10-ms RMS above a tenth of the loudest).
    const double* w = v.data() + (lags - 1 - bestLag);
    const size_t block = kMatchRate / 100;
    std::vector<double> env;
    double top = 0;
    for (size_t b = 0; (b + 1) * block <= p.size(); ++b) {
        double e = 0;
        for (size_t i = b * block; i < (b + 1) * block; ++i) e += w[i] * w[i];
        env.push_back(e);
        top = std::max(top, e);
    }
    const double step = double(rate) / kMatchRate;
    double sum = 0;
    size_t count = 0;
    for (size_t b = 0; b < env.size(); ++b) {
        if (env[b] < top / 100) continue;  // a tenth of the RMS is a hundredth of the energy
        const size_t a = size_t(double(b * block) * step), z = std::min(frames, size_t(double((b + 1) * block) * step));
        for (size_t k = a; k < z; ++k) {
            const double x = played[k * size_t(channels)];
            sum += x * x;
            ++count;
        }
    }
    if (count > 0 && sum > 0) m.levelDbfs = 10.0 * std::log10(sum / double(count) / (32768.0 * 32768.0));
    return m;
}

}  // namespace tourmedia
