// The voice codecs per 20-ms frame through the codec functions (AudioEnc_* / AudioDec_*), beside
// the libraries called directly with the same settings: Opus at 24 kbit/s 16 kHz mono and at
// 64 kbit/s 48 kHz stereo, encoding and decoding, and AMR-WB decoding (mode 8 frames). One second
// of a voice-like signal per iteration; five repetitions, those of all benchmarks taking turns;
// prints CPU us per frame, the real-time factor (coding time / audio time) and the min and
// median ratios wrapper / library.
#include <benchmark/benchmark.h>
#include <opencore-amrwb/dec_if.h>
#include <opus/opus.h>
#include <vo-amrwbenc/enc_if.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ZODudu/waudiofilter/AudioCodec.h"
#include "bench/common/BenchCommon.h"
#include "bench/common/OpusDirect.h"

namespace {

using audio_filter::AudioStreamPacket;
using Frame = std::vector<uint8_t>;

constexpr int kRepetitions = 5;
constexpr int kFrames = 50;   // one second of 20-ms frames

using zmbench::VoiceSecond;

struct OpusSetup {
    int bitRate, rate, channels;
    int Samples() const { return rate / 50; }
    uint32_t PcmBytes() const { return uint32_t(Samples() * channels * 2); }
};
constexpr OpusSetup kNarrow{24000, 16000, 1};
constexpr OpusSetup kWide{64000, 48000, 2};

// The library's encoder with the settings the wrapper applies, in its order.
OpusEncoder* DirectEncoder(const OpusSetup& s) { return zmbench::DirectOpusEncoder(s.bitRate, s.rate, s.channels); }

std::vector<Frame> OpusFrames(const OpusSetup& s) {
    const std::vector<int16_t> pcm = VoiceSecond(s.rate, s.channels);
    OpusEncoder* e = DirectEncoder(s);
    std::vector<Frame> frames;
    for (int f = 0; f < kFrames; ++f) {
        Frame out(4000);
        const int n = opus_encode(e, pcm.data() + size_t(f) * s.Samples() * s.channels, s.Samples(), out.data(), 4000);
        out.resize(size_t(std::max(n, 0)));
        frames.push_back(out);
    }
    opus_encoder_destroy(e);
    return frames;
}

void OpusEncodeWrapper(benchmark::State& state, const OpusSetup& s) {
    std::vector<int16_t> pcm = VoiceSecond(s.rate, s.channels);
    void* h = AudioEnc_Create(audio_filter::AUDIO_CODEC_OPUS, s.bitRate, s.rate, 16, s.channels);
    Frame out(4000);
    for (auto _ : state) {
        for (int f = 0; f < kFrames; ++f) {
            AudioStreamPacket p{reinterpret_cast<uint8_t*>(pcm.data() + size_t(f) * s.Samples() * s.channels), s.PcmBytes(), 0,
                                out.data(), uint32_t(out.size()), 0};
            AudioEnc_Encode(h, &p);
            if (p.nOutLen <= 0) state.SkipWithError("encode failed");
            benchmark::DoNotOptimize(out.data());
        }
    }
    AudioEnc_Close(h);
}

void OpusEncodeDirect(benchmark::State& state, const OpusSetup& s) {
    const std::vector<int16_t> pcm = VoiceSecond(s.rate, s.channels);
    OpusEncoder* e = DirectEncoder(s);
    Frame out(4000);
    for (auto _ : state) {
        for (int f = 0; f < kFrames; ++f) {
            const int n = opus_encode(e, pcm.data() + size_t(f) * s.Samples() * s.channels, s.Samples(), out.data(), 4000);
            if (n <= 0) state.SkipWithError("encode failed");
            benchmark::DoNotOptimize(out.data());
        }
    }
    opus_encoder_destroy(e);
}

void OpusDecodeWrapper(benchmark::State& state, const OpusSetup& s) {
    std::vector<Frame> frames = OpusFrames(s);
    void* h = AudioDec_Create(audio_filter::AUDIO_CODEC_OPUS, s.bitRate, s.rate, 16, s.channels);
    Frame out(s.PcmBytes());
    for (auto _ : state) {
        for (Frame& f : frames) {
            AudioStreamPacket p{f.data(), uint32_t(f.size()), 0, out.data(), uint32_t(out.size()), 0};
            if (!AudioDec_Decode(h, &p, 0)) state.SkipWithError("decode failed");
            benchmark::DoNotOptimize(out.data());
        }
    }
    AudioEnc_Close(h);
}

void OpusDecodeDirect(benchmark::State& state, const OpusSetup& s) {
    const std::vector<Frame> frames = OpusFrames(s);
    int err = 0;
    OpusDecoder* d = opus_decoder_create(s.rate, s.channels, &err);
    std::vector<int16_t> out(size_t(s.Samples()) * s.channels);
    for (auto _ : state) {
        for (const Frame& f : frames) {
            if (opus_decode(d, f.data(), int(f.size()), out.data(), s.Samples(), 0) <= 0) state.SkipWithError("decode failed");
            benchmark::DoNotOptimize(out.data());
        }
    }
    opus_decoder_destroy(d);
}

std::vector<Frame> AmrWbFrames() {
    const std::vector<int16_t> pcm = VoiceSecond(16000, 1);
    void* e = E_IF_init();
    std::vector<Frame> frames;
    for (int f = 0; f < kFrames; ++f) {
        Frame out(64);
        out.resize(size_t(std::max(0, E_IF_encode(e, 8, pcm.data() + f * 320, out.data(), 0))));
        frames.push_back(out);
    }
    E_IF_exit(e);
    return frames;
}

void AmrWbDecodeWrapper(benchmark::State& state) {
    std::vector<Frame> frames = AmrWbFrames();
    void* h = AudioDec_Create(audio_filter::AUDIO_CODEC_AMRWB, 23850, 16000, 16, 1);
    Frame out(640);
    for (auto _ : state) {
        for (Frame& f : frames) {
            AudioStreamPacket p{f.data(), uint32_t(f.size()), 0, out.data(), 640, 0};
            if (!AudioDec_Decode(h, &p, 0)) state.SkipWithError("decode failed");
            benchmark::DoNotOptimize(out.data());
        }
    }
    AudioEnc_Close(h);
}

void AmrWbDecodeDirect(benchmark::State& state) {
    const std::vector<Frame> frames = AmrWbFrames();
    void* d = D_IF_init();
    std::vector<int16_t> out(320);
    for (auto _ : state) {
        for (const Frame& f : frames) {
            D_IF_decode(d, f.data(), out.data(), 0);
            benchmark::DoNotOptimize(out.data());
        }
    }
    D_IF_exit(d);
}

void BM_Opus16kEncode_Wrapper(benchmark::State& s) { OpusEncodeWrapper(s, kNarrow); }
void BM_Opus16kEncode_Library(benchmark::State& s) { OpusEncodeDirect(s, kNarrow); }
void BM_Opus16kDecode_Wrapper(benchmark::State& s) { OpusDecodeWrapper(s, kNarrow); }
void BM_Opus16kDecode_Library(benchmark::State& s) { OpusDecodeDirect(s, kNarrow); }
void BM_Opus48kEncode_Wrapper(benchmark::State& s) { OpusEncodeWrapper(s, kWide); }
void BM_Opus48kEncode_Library(benchmark::State& s) { OpusEncodeDirect(s, kWide); }
void BM_Opus48kDecode_Wrapper(benchmark::State& s) { OpusDecodeWrapper(s, kWide); }
void BM_Opus48kDecode_Library(benchmark::State& s) { OpusDecodeDirect(s, kWide); }
void BM_AmrWbDecode_Wrapper(benchmark::State& s) { AmrWbDecodeWrapper(s); }
void BM_AmrWbDecode_Library(benchmark::State& s) { AmrWbDecodeDirect(s); }

#define ZM_CODEC_BENCH(name) BENCHMARK(name)->Repetitions(kRepetitions)->Unit(benchmark::kMicrosecond)
ZM_CODEC_BENCH(BM_Opus16kEncode_Wrapper);
ZM_CODEC_BENCH(BM_Opus16kEncode_Library);
ZM_CODEC_BENCH(BM_Opus16kDecode_Wrapper);
ZM_CODEC_BENCH(BM_Opus16kDecode_Library);
ZM_CODEC_BENCH(BM_Opus48kEncode_Wrapper);
ZM_CODEC_BENCH(BM_Opus48kEncode_Library);
ZM_CODEC_BENCH(BM_Opus48kDecode_Wrapper);
ZM_CODEC_BENCH(BM_Opus48kDecode_Library);
ZM_CODEC_BENCH(BM_AmrWbDecode_Wrapper);
ZM_CODEC_BENCH(BM_AmrWbDecode_Library);

}  // namespace

int main(int argc, char** argv) {
    return zmbench::RunFrameComparisons(argc, argv, kFrames,
                                        {
                                            {"Opus16kEncode", "Opus 24 kbit/s 16 kHz mono, encode"},
                                            {"Opus16kDecode", "Opus 24 kbit/s 16 kHz mono, decode"},
                                            {"Opus48kEncode", "Opus 64 kbit/s 48 kHz stereo, encode"},
                                            {"Opus48kDecode", "Opus 64 kbit/s 48 kHz stereo, decode"},
                                            {"AmrWbDecode", "AMR-WB 23.85 kbit/s, decode"},
                                        },
                                        "Wrapper", "Library");
}
