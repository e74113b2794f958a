// The audio mixer per 10-ms block of 48 kHz stereo, for 2, 3, 8 and 16 raw PCM sources: each
// iteration writes one block to every source (as the media receive thread does) and mixes one
// block (MixRead, plain and ranked), beside a plain loop that sums the same blocks into 32 bits
// and saturates the sum to 16 bits. Both sides take each block in (the loop copies it into a
// buffer per source) and check the output for sound; the group side also pays for its sources'
// jitter buffers, their level meters (ranked mix) and its limiter, which is what is measured. The clock
// is a frozen test clock advanced by 10 ms per block, so the sources' buffers see blocks
// arriving in real time. Five repetitions taking turns; prints ns per block and the min and
// median ratios group / loop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ZODudu/waudiofilter/AudioFormat.h"
#include "ZODudu/waudiofilter/AudioGroup.h"
#include "bench/common/BenchCommon.h"
#include "framecore/base/WTime.h"

namespace {

constexpr int kRepetitions = 5;
constexpr uint32_t kRate = 48000;
constexpr uint16_t kChannels = 2;
constexpr uint32_t kBlockSamples = kRate / 100 * kChannels;   // 960
constexpr uint32_t kBlockBytes = kBlockSamples * 2;
constexpr int kBlocksPerSecond = 100;
const int kSourceCounts[] = {2, 3, 8, 16};

// One second of voice per source, each starting elsewhere and at its own level.
std::vector<std::vector<int16_t>> Voices(int sources) {
    const std::vector<int16_t> voice = zmbench::VoiceSecond(int(kRate), kChannels);
    std::vector<std::vector<int16_t>> out(size_t(sources), std::vector<int16_t>(voice.size()));
    for (int s = 0; s < sources; ++s) {
        const size_t shift = size_t(s) * 4801 * kChannels % voice.size();
        const double gain = 0.4 + 0.6 * double(s % 4) / 3.0;
        for (size_t i = 0; i < voice.size(); ++i)
            out[size_t(s)][i] = int16_t(double(voice[(i + shift) % voice.size()]) * gain);
    }
    return out;
}

void Group(benchmark::State& state, bool ranked) {
    const int sources = int(state.range(0));
    const auto voices = Voices(sources);
    WBASELIB::TestClock::Install(true);
    {
        audio_filter::CAudioGroup group(false);
        tWAVEFORMATEX format{};
        audio_filter::AudioInitWaveFormat(&format, kRate, kChannels);
        group.Start(&format);
        std::vector<uint32_t> ids;
        for (int s = 0; s < sources; ++s) ids.push_back(group.AddSource(audio_filter::AUDIO_GROUP_SOURCE_RAW, &format, 0));
        std::vector<uint8_t> out(kBlockBytes);
        int block = 0;
        uint64_t loud = 0;
        for (auto _ : state) {
            WBASELIB::TestClock::Advance(10);
            for (int s = 0; s < sources; ++s)
                group.WriteSource(ids[size_t(s)],
                                  reinterpret_cast<const uint8_t*>(voices[size_t(s)].data() + size_t(block) * kBlockSamples),
                                  kBlockBytes);
            group.MixRead(ranked, out.data(), kBlockBytes);
            benchmark::DoNotOptimize(out.data());
            loud += std::any_of(out.begin(), out.end(), [](uint8_t b) { return b != 0; });
            block = (block + 1) % kBlocksPerSecond;
        }
        // The sources must have played, not rebuffered: all but the start-up blocks carry sound.
        if (state.iterations() > 100 && loud + 20 < uint64_t(state.iterations()))
            state.SkipWithError("the mix was silent too often");
    }
    WBASELIB::TestClock::Uninstall();
}

void Loop(benchmark::State& state) {
    const int sources = int(state.range(0));
    const auto voices = Voices(sources);
    std::vector<std::vector<int16_t>> received(static_cast<size_t>(sources), std::vector<int16_t>(kBlockSamples));
    std::vector<int32_t> sum(kBlockSamples);
    std::vector<int16_t> out(kBlockSamples);
    int block = 0;
    uint64_t loud = 0;
    for (auto _ : state) {
        // Each block is taken in from the receive side first, as the group's WriteSource does.
        for (int s = 0; s < sources; ++s) {
            std::memcpy(received[size_t(s)].data(), voices[size_t(s)].data() + size_t(block) * kBlockSamples,
                        kBlockBytes);
            benchmark::DoNotOptimize(received[size_t(s)].data());
        }
        std::fill(sum.begin(), sum.end(), 0);
        for (int s = 0; s < sources; ++s) {
            const int16_t* in = received[size_t(s)].data();
            for (uint32_t i = 0; i < kBlockSamples; ++i) sum[i] += in[i];
        }
        for (uint32_t i = 0; i < kBlockSamples; ++i) out[i] = int16_t(std::clamp(sum[i], -32768, 32767));
        benchmark::DoNotOptimize(out.data());
        // The same check for sound as on the group side.
        const auto* bytes = reinterpret_cast<const uint8_t*>(out.data());
        loud += std::any_of(bytes, bytes + kBlockBytes, [](uint8_t b) { return b != 0; });
        block = (block + 1) % kBlocksPerSecond;
    }
    benchmark::DoNotOptimize(loud);
}

void BM_Plain_Group(benchmark::State& s) { Group(s, false); }
void BM_Ranked_Group(benchmark::State& s) { Group(s, true); }
void BM_Sum_Loop(benchmark::State& s) { Loop(s); }

#define ZM_MIX_BENCH(name) \
    BENCHMARK(name)->Arg(2)->Arg(3)->Arg(8)->Arg(16)->Repetitions(kRepetitions)->Unit(benchmark::kNanosecond)
ZM_MIX_BENCH(BM_Plain_Group);
ZM_MIX_BENCH(BM_Ranked_Group);
ZM_MIX_BENCH(BM_Sum_Loop);

}  // namespace

int main(int argc, char** argv) {
    zmbench::RepetitionReporter reporter(zmbench::TimesReporter::Clock::Cpu);
    if (!zmbench::RunBenchmarks(argc, argv, reporter, true)) return 1;
    auto series = [&](const std::string& name) {
        auto it = reporter.times.find(name);
        return it == reporter.times.end() ? std::vector<double>{} : it->second;
    };
    std::printf("\nns per 10-ms block of 48 kHz stereo (CPU time; group = write every source + MixRead)\n");
    for (const char* mode : {"Plain", "Ranked"}) {
        for (int sources : kSourceCounts) {
            const std::string arg = "/" + std::to_string(sources);
            const std::vector<double> group = series(std::string("BM_") + mode + "_Group" + arg);
            const std::vector<double> loop = series("BM_Sum_Loop" + arg);
            if (group.empty() || loop.empty()) continue;
            const std::string what = std::string(mode) + " mix, " + std::to_string(sources) + " sources";
            zmbench::PrintRatioLine((what + " (min)").c_str(), "group", *std::min_element(group.begin(), group.end()),
                                    "loop", *std::min_element(loop.begin(), loop.end()), "group/loop", 0, " ns");
            zmbench::PrintRatioLine((what + " (median)").c_str(), "group", zmbench::Percentile(group, 0.5), "loop",
                                    zmbench::Percentile(loop, 0.5), "group/loop", 0, " ns");
        }
    }
    return 0;
}
