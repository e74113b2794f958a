// Test sounds for the howling detector: a noise floor, then a steady tone rising out of it (the
// feedback tone of a loudspeaker near a microphone), and voiced speech with many harmonics.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace zmtest {

using Samples = std::vector<short>;

inline short Clip(double v) { return short(std::lround(std::fmax(-32768.0, std::fmin(32767.0, v)))); }

// `noiseSeconds` of white noise of `noise` peak, then `toneSeconds` of the same noise plus a sine
// of `tone` peak at `hz`.
inline Samples NoiseThenTone(int rate, double noiseSeconds, double toneSeconds, double hz, double tone,
                             double noise, uint32_t seed = 7) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const size_t quiet = size_t(noiseSeconds * rate), total = quiet + size_t(toneSeconds * rate);
    Samples out(total);
    for (size_t i = 0; i < total; ++i) {
        double v = noise * u(gen);
        if (i >= quiet) v += tone * std::sin(2 * M_PI * hz * double(i - quiet) / rate);
        out[i] = Clip(v);
    }
    return out;
}

// Voiced speech: harmonics of `f0` up to `topHz`, each of `peak` below 1 kHz and a tenth of it
// above, plus a little noise.
inline Samples Voiced(int rate, double seconds, double f0, double topHz, double peak, uint32_t seed = 11) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Samples out(size_t(seconds * rate));
    for (size_t i = 0; i < out.size(); ++i) {
        double v = 30 * u(gen);
        for (double h = f0; h <= topHz; h += f0) v += (h < 1000 ? peak : peak / 10) * std::sin(2 * M_PI * h * double(i) / rate);
        out[i] = Clip(v);
    }
    return out;
}

inline Samples Concat(Samples a, const Samples& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Samples Scaled(const Samples& in, double gain) {
    Samples out(in.size());
    for (size_t i = 0; i < in.size(); ++i) out[i] = Clip(in[i] * gain);
    return out;
}

}  // namespace zmtest
