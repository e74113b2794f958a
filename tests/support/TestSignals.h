// Test signals for the audio and video suites, reproducible from their seeds, and the measures
// that judge what a conversion or a codec made of them. Signals are 16-bit PCM samples,
// interleaved when they have two channels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zmtest {

using Pcm = std::vector<int16_t>;

// A sine of `freqHz` with peak `amplitude` (at most 32767), starting at phase 0; with two
// channels both carry it.
Pcm SineWave(double freqHz, double amplitude, uint32_t rate, double seconds, int channels = 1);
// A voiced, speech-like signal: a fundamental near 150 Hz that wanders, its harmonics up to
// 4 kHz shaped by three formants, and a syllable-rate (about 4 Hz) amplitude envelope with
// short pauses; peaks reach `peak`. With two channels the right one is the left one delayed by
// 1 ms and 3 dB quieter, so the channels differ.
Pcm SpeechLike(uint32_t rate, double seconds, uint32_t seed, double peak = 16000, int channels = 1);
// Uniform white noise of peak `amplitude`.
Pcm WhiteNoise(size_t samples, double amplitude, uint32_t seed);

// The bytes of the samples (little-endian, as PCM travels) and back (a trailing odd byte is
// dropped).
std::vector<uint8_t> PcmBytes(const Pcm& pcm);
Pcm PcmFromBytes(const uint8_t* data, size_t length);
// One channel (0 or 1) of interleaved stereo.
Pcm ChannelOf(const Pcm& stereo, int channel);

// The lag (in samples, within +-maxLag) at which `out` best matches `ref`: out[i + lag] lines up
// with ref[i]. Judged by normalised cross-correlation over the overlap.
int FindLag(const Pcm& ref, const Pcm& out, int maxLag);
// Over the overlap at `lag`, skipping the first `skip` reference samples: the correlation
// coefficient (-1..1) and the signal-to-noise ratio in dB, the noise being out - ref.
double CorrelationAt(const Pcm& ref, const Pcm& out, int lag, size_t skip = 0);
double SnrDbAt(const Pcm& ref, const Pcm& out, int lag, size_t skip = 0);
// The frequency with the most energy, to a fraction of a hertz (a windowed FFT over at most
// 65536 samples, peak interpolated); 0 for fewer than 64 samples.
double DominantFrequency(const Pcm& pcm, uint32_t rate);
// Root-mean-square level in dB below full scale (32768); -200 for silence.
double RmsDbfs(const Pcm& pcm);

}  // namespace zmtest
