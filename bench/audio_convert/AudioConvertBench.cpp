// The audio format converter per 10-ms block, both ways the capture and the playback paths use
// it: 48 kHz stereo to 16 kHz mono, and 16 kHz mono to 48 kHz stereo. Beside it the same work
// done with libresample called directly (its high-quality mode, the same channel steps written
// out), and with speexdsp's resampler at quality 5. One second of a voice-like signal is
// converted block by block; five repetitions; prints ns per block, then min and median ratios.
#include <benchmark/benchmark.h>
#include <libresample.h>
#include <speex/speex_resampler.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ZODudu/waudiofilter/AudioFormat.h"
#include "bench/common/BenchCommon.h"

namespace {

using audio_filter::AudioWaveFormatTrans;

constexpr int kRepetitions = 5;
constexpr int kBlocks = 100;   // one second of 10-ms blocks

using zmbench::VoiceSecond;

tWAVEFORMATEX Format(uint32_t rate, uint16_t channels) {
    tWAVEFORMATEX f{};
    audio_filter::AudioInitWaveFormat(&f, rate, channels);
    return f;
}

void Converter(benchmark::State& state, uint32_t srcRate, uint16_t srcCh, uint32_t dstRate, uint16_t dstCh) {
    const std::vector<int16_t> in = VoiceSecond(int(srcRate), srcCh);
    const tWAVEFORMATEX src = Format(srcRate, srcCh), dst = Format(dstRate, dstCh);
    const uint32_t block = srcRate / 100 * srcCh * 2;
    AudioWaveFormatTrans conv;
    if (!conv.Open(&src, &dst)) {
        state.SkipWithError("Open failed");
        return;
    }
    std::vector<uint8_t> out(conv.GetDestDataLen(block));
    const auto* bytes = reinterpret_cast<const uint8_t*>(in.data());
    for (auto _ : state) {
        for (int b = 0; b < kBlocks; ++b) {
            uint32_t len = uint32_t(out.size());
            if (!conv.Trans(bytes + size_t(b) * block, block, out.data(), &len)) state.SkipWithError("Trans failed");
            benchmark::DoNotOptimize(out.data());
        }
    }
}

// libresample by hand: the same channel steps, samples to floats and back.
void Libresample(benchmark::State& state, int srcRate, int srcCh, int dstRate, int dstCh) {
    const std::vector<int16_t> in = VoiceSecond(srcRate, srcCh);
    const int inCount = srcRate / 100, outCount = dstRate / 100;
    const double factor = double(dstRate) / srcRate;
    void* handle = resample_open(1, factor, factor);
    std::vector<float> fin(inCount), fout(outCount);
    std::vector<int16_t> out(size_t(outCount) * dstCh);
    for (auto _ : state) {
        for (int b = 0; b < kBlocks; ++b) {
            const int16_t* s = in.data() + size_t(b) * inCount * srcCh;
            for (int i = 0; i < inCount; ++i)
                fin[i] = srcCh == 2 ? float((s[2 * i] + s[2 * i + 1]) / 2) : float(s[i]);
            int used = 0;
            const int got = resample_process(handle, factor, fin.data(), inCount, 0, &used, fout.data(), outCount);
            for (int i = 0; i < got; ++i) {
                const int16_t v = int16_t(std::clamp(std::nearbyint(fout[i]), -32767.f, 32767.f));
                for (int c = 0; c < dstCh; ++c) out[size_t(i) * dstCh + c] = v;
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    resample_close(handle);
}

// speexdsp at quality 5, on 16-bit samples, the same channel steps.
void Speex(benchmark::State& state, int srcRate, int srcCh, int dstRate, int dstCh) {
    const std::vector<int16_t> in = VoiceSecond(srcRate, srcCh);
    const int inCount = srcRate / 100, outCount = dstRate / 100;
    int err = 0;
    SpeexResamplerState* rs = speex_resampler_init(1, spx_uint32_t(srcRate), spx_uint32_t(dstRate), 5, &err);
    std::vector<int16_t> mono(inCount), res(outCount), out(size_t(outCount) * dstCh);
    for (auto _ : state) {
        for (int b = 0; b < kBlocks; ++b) {
            const int16_t* s = in.data() + size_t(b) * inCount * srcCh;
            for (int i = 0; i < inCount; ++i) mono[i] = srcCh == 2 ? int16_t((s[2 * i] + s[2 * i + 1]) / 2) : s[i];
            spx_uint32_t inLen = spx_uint32_t(inCount), outLen = spx_uint32_t(outCount);
            speex_resampler_process_int(rs, 0, mono.data(), &inLen, res.data(), &outLen);
            for (spx_uint32_t i = 0; i < outLen; ++i)
                for (int c = 0; c < dstCh; ++c) out[size_t(i) * dstCh + c] = res[i];
            benchmark::DoNotOptimize(out.data());
        }
    }
    speex_resampler_destroy(rs);
}

void BM_Down_Converter(benchmark::State& s) { Converter(s, 48000, 2, 16000, 1); }
void BM_Down_Libresample(benchmark::State& s) { Libresample(s, 48000, 2, 16000, 1); }
void BM_Down_Speex(benchmark::State& s) { Speex(s, 48000, 2, 16000, 1); }
void BM_Up_Converter(benchmark::State& s) { Converter(s, 16000, 1, 48000, 2); }
void BM_Up_Libresample(benchmark::State& s) { Libresample(s, 16000, 1, 48000, 2); }
void BM_Up_Speex(benchmark::State& s) { Speex(s, 16000, 1, 48000, 2); }

BENCHMARK(BM_Down_Converter)->Repetitions(kRepetitions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Down_Libresample)->Repetitions(kRepetitions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Down_Speex)->Repetitions(kRepetitions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Up_Converter)->Repetitions(kRepetitions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Up_Libresample)->Repetitions(kRepetitions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Up_Speex)->Repetitions(kRepetitions)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    zmbench::RepetitionReporter reporter;
    if (!zmbench::RunBenchmarks(argc, argv, reporter)) return 1;
    std::printf("\n");
    // Times per block in ns, from us per iteration of kBlocks blocks.
    std::map<std::string, std::vector<double>> perBlockNs;
    for (auto& [name, times] : reporter.times)
        for (double us : times) perBlockNs[name].push_back(us * 1000.0 / kBlocks);
    for (const char* way : {"Down", "Up"}) {
        const auto& ours = perBlockNs[std::string("BM_") + way + "_Converter"];
        if (ours.empty()) continue;
        const std::string what = std::string(way == std::string("Down") ? "48k stereo to 16k mono" : "16k mono to 48k stereo") +
                                 " per 10-ms block";
        for (auto [yardstick, label] : {std::pair{"_Libresample", "libresample"}, {"_Speex", "speexdsp"}}) {
            const auto& yard = perBlockNs[std::string("BM_") + way + yardstick];
            if (yard.empty()) continue;
            const std::string ratio = std::string("converter/") + label;
            zmbench::PrintRatioLine((what + ", min").c_str(), "converter", *std::min_element(ours.begin(), ours.end()),
                                    label, *std::min_element(yard.begin(), yard.end()), ratio.c_str(), 0, " ns");
            zmbench::PrintRatioLine((what + ", median").c_str(), "converter", zmbench::Percentile(ours, 0.5), label,
                                    zmbench::Percentile(yard, 0.5), ratio.c_str(), 0, " ns");
        }
    }
    return 0;
}
