// The wideband transform coder of codec id 2 per 20-ms frame, encoding and decoding at 24000 and
// 32000 bit/s, measured against its real-time budget: the 20 ms of sound a frame holds. One
// second of a voice-like signal per iteration; five repetitions, interleaved in random order;
// prints us per frame (min and median), the share of the budget and encode + decode as a share
// of one core per stream.
//
// libopus runs beside it on the same input (16 kHz mono, 20-ms frames, the same bit rate, with
// the settings our Opus encoder applies: constant bit rate, complexity 10, voice mode up to 24000
// bit/s) only to put the figures in context: a different codec doing different work, so its
// times are printed without a ratio.
#include <benchmark/benchmark.h>
#include <opus/opus.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ZODudu/waudiofilter/g7221/G7221Coder.h"
#include "bench/common/BenchCommon.h"

namespace {

using Frame = std::vector<uint8_t>;
namespace g7221 = audio_filter::g7221;

constexpr int kRepetitions = 5;
constexpr int kFrames = 50;   // one second of 20-ms frames
constexpr int kSamples = 320;

const std::vector<int16_t>& Voice() {
    static const std::vector<int16_t> pcm = zmbench::VoiceSecond(16000, 1);
    return pcm;
}

OpusEncoder* NewOpusEncoder(int bitRate) {
    int err = 0;
    OpusEncoder* e = opus_encoder_create(16000, 1, bitRate > 24000 ? OPUS_APPLICATION_AUDIO : OPUS_APPLICATION_VOIP, &err);
    opus_encoder_ctl(e, OPUS_SET_BITRATE(bitRate));
    opus_encoder_ctl(e, OPUS_SET_MAX_BANDWIDTH(OPUS_BANDWIDTH_FULLBAND));
    opus_encoder_ctl(e, OPUS_SET_VBR(0));
    opus_encoder_ctl(e, OPUS_SET_VBR_CONSTRAINT(1));
    opus_encoder_ctl(e, OPUS_SET_COMPLEXITY(10));
    opus_encoder_ctl(e, OPUS_SET_INBAND_FEC(0));
    opus_encoder_ctl(e, OPUS_SET_DTX(0));
    opus_encoder_ctl(e, OPUS_SET_LSB_DEPTH(16));
    return e;
}

std::vector<Frame> OpusFrames(int bitRate) {
    OpusEncoder* e = NewOpusEncoder(bitRate);
    std::vector<Frame> frames;
    for (int f = 0; f < kFrames; ++f) {
        Frame out(4000);
        const int n = opus_encode(e, Voice().data() + f * kSamples, kSamples, out.data(), 4000);
        out.resize(size_t(std::max(n, 0)));
        frames.push_back(out);
    }
    opus_encoder_destroy(e);
    return frames;
}

std::vector<Frame> G7221Frames(int bitRate) {
    g7221::Encoder e(bitRate);
    std::vector<Frame> frames;
    for (int f = 0; f < kFrames; ++f) {
        Frame out(size_t(e.FrameBytes()));
        e.Encode(Voice().data() + f * kSamples, out.data());
        frames.push_back(out);
    }
    return frames;
}

void G7221Encode(benchmark::State& state, int bitRate) {
    g7221::Encoder e(bitRate);
    Frame out(size_t(e.FrameBytes()));
    for (auto _ : state) {
        for (int f = 0; f < kFrames; ++f) {
            e.Encode(Voice().data() + f * kSamples, out.data());
            benchmark::DoNotOptimize(out.data());
        }
    }
}

void G7221Decode(benchmark::State& state, int bitRate) {
    const std::vector<Frame> frames = G7221Frames(bitRate);
    g7221::Decoder d(bitRate);
    int16_t out[kSamples];
    for (auto _ : state) {
        for (const Frame& f : frames) {
            benchmark::DoNotOptimize(d.Decode(f.data(), out));
            benchmark::DoNotOptimize(out);
        }
    }
}

void OpusEncode(benchmark::State& state, int bitRate) {
    OpusEncoder* e = NewOpusEncoder(bitRate);
    Frame out(4000);
    for (auto _ : state) {
        for (int f = 0; f < kFrames; ++f) {
            if (opus_encode(e, Voice().data() + f * kSamples, kSamples, out.data(), 4000) <= 0)
                state.SkipWithError("encode failed");
            benchmark::DoNotOptimize(out.data());
        }
    }
    opus_encoder_destroy(e);
}

void OpusDecode(benchmark::State& state, int bitRate) {
    const std::vector<Frame> frames = OpusFrames(bitRate);
    int err = 0;
    OpusDecoder* d = opus_decoder_create(16000, 1, &err);
    int16_t out[kSamples];
    for (auto _ : state) {
        for (const Frame& f : frames) {
            if (opus_decode(d, f.data(), int(f.size()), out, kSamples, 0) != kSamples) state.SkipWithError("decode failed");
            benchmark::DoNotOptimize(out);
        }
    }
    opus_decoder_destroy(d);
}

void BM_Encode24k_G7221(benchmark::State& s) { G7221Encode(s, 24000); }
void BM_Encode24k_Opus(benchmark::State& s) { OpusEncode(s, 24000); }
void BM_Decode24k_G7221(benchmark::State& s) { G7221Decode(s, 24000); }
void BM_Decode24k_Opus(benchmark::State& s) { OpusDecode(s, 24000); }
void BM_Encode32k_G7221(benchmark::State& s) { G7221Encode(s, 32000); }
void BM_Encode32k_Opus(benchmark::State& s) { OpusEncode(s, 32000); }
void BM_Decode32k_G7221(benchmark::State& s) { G7221Decode(s, 32000); }
void BM_Decode32k_Opus(benchmark::State& s) { OpusDecode(s, 32000); }

#define ZM_G7221_BENCH(name) BENCHMARK(name)->Repetitions(kRepetitions)->Unit(benchmark::kMicrosecond)
ZM_G7221_BENCH(BM_Encode24k_G7221);
ZM_G7221_BENCH(BM_Encode24k_Opus);
ZM_G7221_BENCH(BM_Decode24k_G7221);
ZM_G7221_BENCH(BM_Decode24k_Opus);
ZM_G7221_BENCH(BM_Encode32k_G7221);
ZM_G7221_BENCH(BM_Encode32k_Opus);
ZM_G7221_BENCH(BM_Decode32k_G7221);
ZM_G7221_BENCH(BM_Decode32k_Opus);

}  // namespace

int main(int argc, char** argv) {
    zmbench::RepetitionReporter reporter;
    if (!zmbench::RunBenchmarks(argc, argv, reporter, /*interleave=*/true)) return 1;
    std::printf("\n");
    std::map<std::string, std::vector<double>> perFrameUs;
    for (auto& [name, times] : reporter.times)
        for (double us : times) perFrameUs[name].push_back(us / kFrames);
    auto minOf = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
    std::printf("real-time budget: us per 20-ms frame against the 20000 us of sound it holds\n");
    for (const char* rate : {"24k", "32k"}) {
        double codingMin = 0;
        bool complete = true;
        for (const char* step : {"Encode", "Decode"}) {
            const std::string key = std::string("BM_") + step + rate;
            const auto& ours = perFrameUs[key + "_G7221"];
            if (ours.empty()) {
                complete = false;
                continue;
            }
            const std::string what = std::string(step) + " " + rate + "bit/s per 20-ms frame";
            for (const auto& [label, us] : {std::pair{"min", minOf(ours)}, std::pair{"median", zmbench::Percentile(ours, 0.5)}})
                std::printf("%s, %s: ours %.2f us, budget 20000 us, ratio ours/budget %.6f (%.3f %%)\n", what.c_str(),
                            label, us, us / 20000.0, us / 200.0);
            codingMin += minOf(ours);
        }
        if (complete)
            std::printf("Encode + decode %sbit/s: %.3f %% of one core per stream (goal: under 1 %%)\n", rate,
                        codingMin / 20000.0 * 100.0);
    }
    std::printf("\nfor context only, libopus on the same input (a different codec, no ratio):\n");
    for (const char* rate : {"24k", "32k"})
        for (const char* step : {"Encode", "Decode"}) {
            const auto& opus = perFrameUs[std::string("BM_") + step + rate + "_Opus"];
            if (opus.empty()) continue;
            std::printf("%s %sbit/s per 20-ms frame: opus min %.2f us, median %.2f us\n", step, rate, minOf(opus),
                        zmbench::Percentile(opus, 0.5));
        }
    return 0;
}
