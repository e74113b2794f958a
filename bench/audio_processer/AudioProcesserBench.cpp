// The send-side audio processer per 20-ms frame (conversion, voice-activity detection, level,
// Opus encoding, packet header), beside libopus encoding the same frames directly with the same
// settings: Opus 24 kbit/s 16 kHz mono and 64 kbit/s 48 kHz stereo, VAD on, input already in the
// stream's format. One second of a voice-like signal per iteration; five repetitions, taking
// turns; prints CPU us per frame, the real-time factor and min and median ratios
// processer / library.
#include <benchmark/benchmark.h>
#include <opus/opus.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ZODudu/waudiofilter/AudioFormat.h"
#include "ZODudu/waudiofilter/AudioProcesser.h"
#include "bench/common/BenchCommon.h"
#include "bench/common/OpusDirect.h"

namespace {

constexpr int kRepetitions = 5;
constexpr int kFrames = 50;

struct Setup {
    int bitRate, rate, channels;
    int Samples() const { return rate / 50; }
    uint32_t PcmBytes() const { return uint32_t(Samples() * channels * 2); }
};
constexpr Setup kNarrow{24000, 16000, 1};
constexpr Setup kWide{64000, 48000, 2};

void Processer(benchmark::State& state, const Setup& s) {
    std::vector<int16_t> pcm = zmbench::VoiceSecond(s.rate, s.channels);
    audio_filter::CAudioProcesser p(nullptr, 0);
    audio_filter::AudioProcessParam param{};
    param.bCodecID = audio_filter::AUDIO_CODEC_OPUS;
    audio_filter::AudioInitWaveFormat(&param.inFormat, s.rate, uint16_t(s.channels));
    param.outFormat = param.inFormat;
    if (!p.Start(false, &param)) {
        state.SkipWithError("start failed");
        return;
    }
    p.EnableVAD(true);
    std::vector<uint8_t> out(4096);
    for (auto _ : state) {
        int packets = 0;
        for (int f = 0; f < kFrames; ++f) {
            audio_filter::AudioStreamPacket pkt{reinterpret_cast<uint8_t*>(pcm.data() + size_t(f) * s.Samples() * s.channels),
                                                s.PcmBytes(), 0, out.data(), uint32_t(out.size()), 0};
            if (p.Process(&pkt)) ++packets;
            benchmark::DoNotOptimize(out.data());
        }
        if (packets != kFrames / 2) state.SkipWithError("a packet was missing");
    }
}

void Library(benchmark::State& state, const Setup& s) {
    const std::vector<int16_t> pcm = zmbench::VoiceSecond(s.rate, s.channels);
    OpusEncoder* e = zmbench::DirectOpusEncoder(s.bitRate, s.rate, s.channels);
    std::vector<uint8_t> out(4000);
    for (auto _ : state) {
        for (int f = 0; f < kFrames; ++f) {
            const int n = opus_encode(e, pcm.data() + size_t(f) * s.Samples() * s.channels, s.Samples(), out.data(), 4000);
            if (n <= 0) state.SkipWithError("encode failed");
            benchmark::DoNotOptimize(out.data());
        }
    }
    opus_encoder_destroy(e);
}

void BM_Opus16k_Processer(benchmark::State& s) { Processer(s, kNarrow); }
void BM_Opus16k_Library(benchmark::State& s) { Library(s, kNarrow); }
void BM_Opus48k_Processer(benchmark::State& s) { Processer(s, kWide); }
void BM_Opus48k_Library(benchmark::State& s) { Library(s, kWide); }

#define ZM_PROC_BENCH(name) BENCHMARK(name)->Repetitions(kRepetitions)->Unit(benchmark::kMicrosecond)
ZM_PROC_BENCH(BM_Opus16k_Processer);
ZM_PROC_BENCH(BM_Opus16k_Library);
ZM_PROC_BENCH(BM_Opus48k_Processer);
ZM_PROC_BENCH(BM_Opus48k_Library);

}  // namespace

int main(int argc, char** argv) {
    return zmbench::RunFrameComparisons(argc, argv, kFrames,
                                        {
                                            {"Opus16k", "Opus 24 kbit/s 16 kHz mono, VAD on"},
                                            {"Opus48k", "Opus 64 kbit/s 48 kHz stereo, VAD on"},
                                        },
                                        "Processer", "Library");
}
