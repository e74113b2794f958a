#include "TestSignals.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>

namespace zmtest {

namespace {

constexpr double kPi = 3.14159265358979323846;

int16_t Clip(double v) {
    v = std::nearbyint(v);
    return static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
}

// Uniform in [-1, 1) from the generator's raw 32 bits, the same on every standard library.
double Uniform(std::mt19937& rng) { return double(rng()) / 2147483648.0 - 1.0; }

Pcm Interleave(const std::vector<double>& left, const std::vector<double>& right) {
    Pcm out(left.size() * 2);
    for (size_t i = 0; i < left.size(); ++i) {
        out[2 * i] = Clip(left[i]);
        out[2 * i + 1] = Clip(right[i]);
    }
    return out;
}

void Fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2 * kPi / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> wk = 1;
            for (size_t k = 0; k < len / 2; ++k, wk *= w) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

// The index ranges of ref and out that overlap at `lag`, ref starting at `skip` or later.
bool Overlap(const Pcm& ref, const Pcm& out, int lag, size_t skip, size_t* refStart, size_t* count) {
    const long first = std::max<long>(long(skip), -long(lag));
    const long last = std::min<long>(long(ref.size()), long(out.size()) - lag);
    if (last <= first) return false;
    *refStart = size_t(first);
    *count = size_t(last - first);
    return true;
}

}  // namespace

Pcm SineWave(double freqHz, double amplitude, uint32_t rate, double seconds, int channels) {
    const size_t n = size_t(seconds * rate);
    std::vector<double> s(n);
    for (size_t i = 0; i < n; ++i) s[i] = amplitude * std::sin(2 * kPi * freqHz * double(i) / rate);
    if (channels == 2) return Interleave(s, s);
    Pcm out(n);
    for (size_t i = 0; i < n; ++i) out[i] = Clip(s[i]);
    return out;
}

Pcm SpeechLike(uint32_t rate, double seconds, uint32_t seed, double peak, int channels) {
    std::mt19937 rng(seed);
    const size_t n = size_t(seconds * rate);
    const double f0Base = 130 + 40 * (Uniform(rng) + 1) / 2;
    const double vibratoPhase = kPi * Uniform(rng);
    const double syllablePhase = kPi * Uniform(rng);
    const double formants[3] = {500 + 100 * Uniform(rng), 1500 + 200 * Uniform(rng), 2500 + 300 * Uniform(rng)};
    const double maxHarmonicHz = std::min(4000.0, 0.45 * rate);

    std::vector<double> s(n);
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        const double f0 = f0Base * (1 + 0.08 * std::sin(2 * kPi * 0.7 * t + vibratoPhase));
        phase += 2 * kPi * f0 / rate;
        double v = 0;
        for (int k = 1; k * f0 < maxHarmonicHz; ++k) {
            const double f = k * f0;
            double weight = 0.15 / k;
            for (double fm : formants) weight += 1.0 / (1.0 + std::pow((f - fm) / 120.0, 2)) / k;
            v += weight * std::sin(k * phase);
        }
        // Syllables: a raised sine at about 4 Hz whose troughs go silent.
        const double syllable = std::max(0.0, std::sin(2 * kPi * 4.1 * t + syllablePhase) + 0.2) / 1.2;
        s[i] = v * syllable;
    }
    double maxAbs = 0;
    for (double v : s) maxAbs = std::max(maxAbs, std::fabs(v));
    const double scale = maxAbs > 0 ? peak / maxAbs : 0;
    for (double& v : s) v *= scale;
    if (channels != 2) {
        Pcm out(n);
        for (size_t i = 0; i < n; ++i) out[i] = Clip(s[i]);
        return out;
    }
    const size_t delay = rate / 1000;
    std::vector<double> right(n, 0.0);
    for (size_t i = delay; i < n; ++i) right[i] = s[i - delay] * 0.7071;
    return Interleave(s, right);
}

Pcm WhiteNoise(size_t samples, double amplitude, uint32_t seed) {
    std::mt19937 rng(seed);
    Pcm out(samples);
    for (int16_t& v : out) v = Clip(amplitude * Uniform(rng));
    return out;
}

std::vector<uint8_t> PcmBytes(const Pcm& pcm) {
    std::vector<uint8_t> out(pcm.size() * 2);
    for (size_t i = 0; i < pcm.size(); ++i) {
        const uint16_t u = static_cast<uint16_t>(pcm[i]);
        out[2 * i] = static_cast<uint8_t>(u);
        out[2 * i + 1] = static_cast<uint8_t>(u >> 8);
    }
    return out;
}

Pcm PcmFromBytes(const uint8_t* data, size_t length) {
    Pcm out(length / 2);
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<int16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    return out;
}

Pcm ChannelOf(const Pcm& stereo, int channel) {
    Pcm out(stereo.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) out[i] = stereo[2 * i + size_t(channel)];
    return out;
}

double CorrelationAt(const Pcm& ref, const Pcm& out, int lag, size_t skip) {
    size_t start, count;
    if (!Overlap(ref, out, lag, skip, &start, &count)) return 0;
    double rr = 0, oo = 0, ro = 0;
    for (size_t i = start; i < start + count; ++i) {
        const double r = ref[i], o = out[long(i) + lag];
        rr += r * r;
        oo += o * o;
        ro += r * o;
    }
    return rr > 0 && oo > 0 ? ro / std::sqrt(rr * oo) : 0;
}

double SnrDbAt(const Pcm& ref, const Pcm& out, int lag, size_t skip) {
    size_t start, count;
    if (!Overlap(ref, out, lag, skip, &start, &count)) return -200;
    double signal = 0, noise = 0;
    for (size_t i = start; i < start + count; ++i) {
        const double r = ref[i], d = double(out[long(i) + lag]) - r;
        signal += r * r;
        noise += d * d;
    }
    if (signal == 0) return -200;
    if (noise == 0) return 200;
    return 10 * std::log10(signal / noise);
}

int FindLag(const Pcm& ref, const Pcm& out, int maxLag) {
    int best = 0;
    double bestCorr = -2;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        const double c = CorrelationAt(ref, out, lag);
        if (c > bestCorr) {
            bestCorr = c;
            best = lag;
        }
    }
    return best;
}

double DominantFrequency(const Pcm& pcm, uint32_t rate) {
    if (pcm.size() < 64) return 0;
    size_t n = 1;
    while (n * 2 <= pcm.size() && n * 2 <= 65536) n *= 2;
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < n; ++i) a[i] = pcm[i] * (0.5 - 0.5 * std::cos(2 * kPi * double(i) / double(n - 1)));
    Fft(a);
    size_t peak = 1;
    for (size_t k = 1; k < n / 2; ++k)
        if (std::abs(a[k]) > std::abs(a[peak])) peak = k;
    double shift = 0;
    if (peak > 1 && peak + 1 < n / 2) {
        // A Gaussian through the peak and its neighbours (log magnitudes).
        const double l = std::log(std::abs(a[peak - 1]) + 1e-12), c = std::log(std::abs(a[peak]) + 1e-12),
                     r = std::log(std::abs(a[peak + 1]) + 1e-12);
        const double den = l - 2 * c + r;
        if (den != 0) shift = 0.5 * (l - r) / den;
    }
    return (double(peak) + shift) * rate / double(n);
}

double RmsDbfs(const Pcm& pcm) {
    double sum = 0;
    for (int16_t v : pcm) sum += double(v) * v;
    if (pcm.empty() || sum == 0) return -200;
    return 10 * std::log10(sum / double(pcm.size()) / (32768.0 * 32768.0));
}

}  // namespace zmtest
