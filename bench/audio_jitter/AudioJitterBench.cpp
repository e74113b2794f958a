// The real-time audio jitter buffer beside speexdsp's jitter buffer on one seeded schedule:
// 1000 packets of 20 ms (a 6-byte header and 60 bytes of payload, as a 24 kbit/s Opus packet),
// sent every 20 ms and arriving in order with a uniform 0-60 ms delay, each put on arrival, and
// one get every 20 ms of play. Both sides run the same schedule on the drivable clock and copy
// the same bytes in and out; a fresh buffer per iteration. Five repetitions of each, run in a
// random interleaving so that both sides see the same machine load; prints CPU ns per packet
// (one put and one get) with min and median ratios, and how many packets each side handed out.
#include <benchmark/benchmark.h>
#include <speex/speex_jitter.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ZODudu/waudiofilter/AudioCodec.h"
#include "ZODudu/waudiofilter/AudioPacketHeader.h"
#include "ZODudu/waudiofilter/AudioSourceBuffer.h"
#include "bench/common/BenchCommon.h"
#include "framecore/base/WTime.h"

namespace {

// Packets handed out by the last iteration of each side.
uint32_t g_gotOurs = 0;
uint32_t g_gotSpeex = 0;

constexpr int kRepetitions = 5;
constexpr uint32_t kPackets = 1000;
constexpr uint32_t kPacketMs = 20;
constexpr uint32_t kPacketBytes = 66;

struct Schedule {
    std::vector<uint32_t> arrival;               // ms from the start, in order
    std::vector<std::vector<uint8_t>> packets;   // header and payload
};

const Schedule& TheSchedule() {
    static const Schedule s = [] {
        Schedule out;
        std::mt19937 rng(61);
        std::uniform_int_distribution<uint32_t> jitter(0, 60);
        uint32_t last = 0;
        for (uint32_t i = 0; i < kPackets; ++i) {
            last = std::max(last, i * kPacketMs + jitter(rng));
            out.arrival.push_back(last);
            std::vector<uint8_t> p(kPacketBytes, uint8_t(i));
            audio_filter::AudioPacketHeader h;
            h.codecId = audio_filter::AUDIO_CODEC_OPUS;
            h.sampleRate = 16000;
            h.durationMs = kPacketMs;
            h.captureTime = i * kPacketMs;
            audio_filter::WriteAudioPacketHeader(h, p.data(), uint32_t(p.size()));
            out.packets.push_back(std::move(p));
        }
        return out;
    }();
    return s;
}

// Runs the schedule: `put` for each arrival due, then `get` once per 20 ms of play.
template <class Put, class Get>
void Drive(Put&& put, Get&& get) {
    const Schedule& s = TheSchedule();
    uint32_t next = 0;
    const uint32_t end = s.arrival.back() + 200;
    for (uint32_t now = 0; now <= end; now += kPacketMs) {
        WBASELIB::TestClock::Advance(kPacketMs);
        for (; next < kPackets && s.arrival[next] <= now; ++next) put(next);
        get();
    }
}

void BM_Jitter_Ours(benchmark::State& state) {
    const Schedule& s = TheSchedule();
    audio_filter::AudioBufferPool pool(64);
    uint8_t out[kPacketBytes];
    for (auto _ : state) {
        audio_filter::RealTimeAudioSourceBuffer buffer(true, 1);
        buffer.SetAllocator(&pool);
        uint32_t got = 0;
        Drive([&](uint32_t i) { buffer.Write(s.packets[i].data(), kPacketBytes, i * kPacketMs, kPacketMs); },
              [&] {
                  if (!buffer.IsPlay()) return;
                  audio_filter::CAudioBuffer* e = buffer.Read();
                  if (e == nullptr) {
                      buffer.SetStopPlay();
                      return;
                  }
                  std::memcpy(out, e->GetPtr(), std::min<uint32_t>(e->GetDataLen(), kPacketBytes));
                  buffer.Free(e);
                  ++got;
              });
        benchmark::DoNotOptimize(out);
        g_gotOurs = got;
        if (got < kPackets / 2) state.SkipWithError("the buffer gave too few packets");
    }
}

void BM_Jitter_Speex(benchmark::State& state) {
    const Schedule& s = TheSchedule();
    char out[kPacketBytes];
    for (auto _ : state) {
        JitterBuffer* jb = jitter_buffer_init(int(kPacketMs));
        uint32_t got = 0;
        Drive(
            [&](uint32_t i) {
                JitterBufferPacket p{};
                p.data = reinterpret_cast<char*>(const_cast<uint8_t*>(s.packets[i].data()));
                p.len = kPacketBytes;
                p.timestamp = i * kPacketMs;
                p.span = kPacketMs;
                jitter_buffer_put(jb, &p);
            },
            [&] {
                JitterBufferPacket p{};
                p.data = out;
                p.len = sizeof out;
                spx_int32_t offset = 0;
                if (jitter_buffer_get(jb, &p, int(kPacketMs), &offset) == JITTER_BUFFER_OK) ++got;
                jitter_buffer_tick(jb);
            });
        jitter_buffer_destroy(jb);
        benchmark::DoNotOptimize(out);
        g_gotSpeex = got;
        if (got < kPackets / 2) state.SkipWithError("the buffer gave too few packets");
    }
}

BENCHMARK(BM_Jitter_Ours)->Repetitions(kRepetitions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Jitter_Speex)->Repetitions(kRepetitions)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    WBASELIB::TestClock::Install(true);
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int argCount = int(args.size());
    zmbench::RepetitionReporter reporter(zmbench::TimesReporter::Clock::Cpu);
    if (!zmbench::RunBenchmarks(argCount, args.data(), reporter)) return 1;
    std::printf("\n");
    std::map<std::string, std::vector<double>> perPacketNs;
    for (auto& [name, times] : reporter.times)
        for (double us : times) perPacketNs[name].push_back(us * 1000.0 / kPackets);
    const auto& ours = perPacketNs["BM_Jitter_Ours"];
    const auto& speex = perPacketNs["BM_Jitter_Speex"];
    if (ours.empty() || speex.empty()) return 0;
    std::printf("packets handed out of %u: ours %u, speexdsp %u\n", kPackets, g_gotOurs, g_gotSpeex);
    const char* what = "put and get per 20-ms packet, jitter 0-60 ms";
    zmbench::PrintRatioLine((std::string(what) + ", min").c_str(), "ours", *std::min_element(ours.begin(), ours.end()),
                            "speexdsp", *std::min_element(speex.begin(), speex.end()), "ours/speexdsp", 0, " ns");
    zmbench::PrintRatioLine((std::string(what) + ", median").c_str(), "ours", zmbench::Percentile(ours, 0.5),
                            "speexdsp", zmbench::Percentile(speex, 0.5), "ours/speexdsp", 0, " ns");
    return 0;
}
