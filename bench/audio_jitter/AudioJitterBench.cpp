// The real-time audio jitter buffer beside speexdsp's jitter buffer on one seeded schedule:
// 1000 packets of 20 ms (a 6-byte header and 60 bytes of payload, as a 24 kbit/s Opus packet),
// sent every 20 ms and arriving in order with a uniform 0-60 ms delay, each put on arrival, and
// one get every 20 ms of play. Both sides run the same schedule on the drivable clock and copy
// the same bytes in and out; a fresh buffer per iteration. Five repetitions of each, run in a
// random interleaving so that both sides see the same machine load; prints CPU ns per packet
// (one put and one get) with min and median ratios, and how many packets each side handed out.
//
// Then the quality of both under loss and reordering: the same seeded packets (3000, 60 s) of
// each network case go into both, one play step every 20 ms. Ours plays the way its audio
// source does: a hole before the next packet is concealed, an empty buffer rebuffers (silence).
// speexdsp's buffer answers every step with a packet or "missing", which its user conceals, so
// it never plays silence after the start; what it costs shows in its delay and its drops.
// Ours bridges the buffer running dry with concealment (up to 200 ms, then it rebuffers) and
// skips packets when the delay stays above its aim; its skips are printed with its drops. The
// cases include a sender's clock 1 % fast or slow and a second-long outage (packets held and
// delivered in a burst, or a sender that stopped).
// Prints, per case and side: silence %, concealed %, late drops and mean delay (play time less
// the packet's intended send time on the receiver's clock).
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

// ---- quality under loss and reordering ----

struct NetworkCase {
    const char* name;
    uint32_t jitterMs;
    double reorder;   // share of packets held back a further 20-60 ms
    double loss;
    uint32_t seed;
    double drift = 0;          // sender clock rate - 1
    uint32_t outageAt = 0;     // ms; packets sent in [outageAt, outageAt + outageMs) are lost,
    uint32_t outageMs = 0;     // or held until its end
    bool held = false;
};

struct Arrivals {
    std::vector<int64_t> at;        // -1: lost
    std::vector<uint32_t> order;    // packet indices by arrival
    std::vector<double> sendAt;     // intended send time on the receiver's clock
    uint32_t lost = 0;
};

constexpr uint32_t kQualityPackets = 3000;

Arrivals MakeArrivals(const NetworkCase& c) {
    Arrivals a;
    std::mt19937 rng(c.seed);
    std::uniform_int_distribution<uint32_t> jitter(0, c.jitterMs);
    std::uniform_int_distribution<uint32_t> holdBack(20, 60);
    std::bernoulli_distribution lose(c.loss), reorder(c.reorder);
    a.at.assign(kQualityPackets, -1);
    int64_t last = 0;
    for (uint32_t i = 0; i < kQualityPackets; ++i) {
        const double sendAt = double(i) * kPacketMs / (1.0 + c.drift);
        a.sendAt.push_back(sendAt);
        const bool lost = lose(rng);
        const bool late = reorder(rng);
        int64_t t = std::max<int64_t>(last, int64_t(sendAt) + jitter(rng));
        const uint32_t outageEnd = c.outageAt + c.outageMs;
        const bool inOutage = c.outageMs > 0 && sendAt >= c.outageAt && sendAt < outageEnd;
        if (inOutage && c.held) t = std::max<int64_t>(t, outageEnd);
        last = t;
        if (late) t += holdBack(rng);
        if (lost || (inOutage && !c.held)) {
            ++a.lost;
            continue;
        }
        a.at[i] = t;
        a.order.push_back(i);
    }
    std::stable_sort(a.order.begin(), a.order.end(), [&](uint32_t x, uint32_t y) { return a.at[x] < a.at[y]; });
    return a;
}

std::vector<uint8_t> QualityPacket(uint32_t i) {
    std::vector<uint8_t> p(kPacketBytes, uint8_t(i));
    audio_filter::AudioPacketHeader h;
    h.codecId = audio_filter::AUDIO_CODEC_OPUS;
    h.sampleRate = 16000;
    h.durationMs = kPacketMs;
    h.captureTime = 1000 + i * kPacketMs;
    audio_filter::WriteAudioPacketHeader(h, p.data(), uint32_t(p.size()));
    return p;
}

struct Quality {
    uint32_t steps = 0, silent = 0, concealed = 0, played = 0, late = 0, skipped = 0;
    double delaySum = 0;
};

// One play step every 20 ms from the first arrival to 400 ms past the last; steps before the
// first packet played are not counted.
template <class Put, class Step>
void DriveQuality(const Arrivals& a, Quality& q, Put&& put, Step&& step) {
    size_t next = 0;
    const int64_t end = a.at[a.order.back()] + 400;
    bool started = false;
    for (int64_t now = 0; now <= end; now += kPacketMs) {
        WBASELIB::TestClock::Advance(kPacketMs);
        for (; next < a.order.size() && a.at[a.order[next]] <= now; ++next) put(a.order[next]);
        const int what = step(now);   // 0 silence, 1 concealed, 2 played
        if (what == 2) started = true;
        if (!started) continue;
        ++q.steps;
        if (what == 0) ++q.silent;
        if (what == 1) ++q.concealed;
    }
}

Quality OursUnder(const Arrivals& a, const std::vector<std::vector<uint8_t>>& packets) {
    Quality q;
    audio_filter::AudioBufferPool pool(256);
    audio_filter::RealTimeAudioSourceBuffer buffer(true, 1);
    buffer.SetAllocator(&pool);
    DriveQuality(
        a, q,
        [&](uint32_t i) { buffer.Write(packets[i].data(), kPacketBytes, 1000 + i * kPacketMs, kPacketMs); },
        [&](int64_t now) {
            if (!buffer.IsPlay()) return 0;
            if (buffer.MissingMs() >= kPacketMs) {
                buffer.SkipMissing(kPacketMs);
                return 1;
            }
            audio_filter::CAudioBuffer* e = buffer.Read();
            if (e == nullptr) {
                buffer.SetStopPlay();
                return 0;
            }
            const uint32_t i = (e->m_timestamp - 1000) / kPacketMs;
            buffer.Free(e);
            ++q.played;
            q.delaySum += double(now) - a.sendAt[i];
            return 2;
        });
    q.late = buffer.Counters().late;
    q.skipped = buffer.Counters().shortened;
    return q;
}

Quality SpeexUnder(const Arrivals& a, const std::vector<std::vector<uint8_t>>& packets) {
    Quality q;
    JitterBuffer* jb = jitter_buffer_init(int(kPacketMs));
    char out[kPacketBytes];
    uint32_t put = 0;
    DriveQuality(
        a, q,
        [&](uint32_t i) {
            JitterBufferPacket p{};
            p.data = reinterpret_cast<char*>(const_cast<uint8_t*>(packets[i].data()));
            p.len = kPacketBytes;
            p.timestamp = 1000 + i * kPacketMs;
            p.span = kPacketMs;
            jitter_buffer_put(jb, &p);
            ++put;
        },
        [&](int64_t now) {
            JitterBufferPacket p{};
            p.data = out;
            p.len = sizeof out;
            spx_int32_t offset = 0;
            const int r = jitter_buffer_get(jb, &p, int(kPacketMs), &offset);
            jitter_buffer_tick(jb);
            if (r != JITTER_BUFFER_OK) return 1;   // its user conceals the step
            ++q.played;
            q.delaySum += double(now) - a.sendAt[(p.timestamp - 1000) / kPacketMs];
            return 2;
        });
    jitter_buffer_destroy(jb);
    q.late = put - q.played;   // put but never handed out: dropped as late (or as a duplicate)
    return q;
}

void PrintQualityCases() {
    const NetworkCase cases[] = {
        {"jitter 0-60 ms, 10 % loss", 60, 0, 0.10, 71},
        {"jitter 0-60 ms, 20 % loss", 60, 0, 0.20, 72},
        {"jitter 0-60 ms, 5 % reordered", 60, 0.05, 0, 73},
        {"jitter 0-60 ms, 5 % reordered, 10 % loss", 60, 0.05, 0.10, 74},
        {"jitter 0-150 ms, 5 % reordered, 10 % loss", 150, 0.05, 0.10, 76},
        {"jitter 0-60 ms, 10 % loss, sender +1 %", 60, 0, 0.10, 77, 0.01},
        {"jitter 0-60 ms, 10 % loss, sender -1 %", 60, 0, 0.10, 78, -0.01},
        {"jitter 0-150 ms, 5 % reord, 20 % loss, +1 %", 150, 0.05, 0.20, 79, 0.01},
        {"jitter 0-150 ms, 5 % reord, 20 % loss, -1 %", 150, 0.05, 0.20, 80, -0.01},
        {"jitter 0-60 ms, 10 % loss, 1 s held", 60, 0, 0.10, 81, 0, 20000, 1000, true},
        {"jitter 0-60 ms, 10 % loss, 1 s stopped", 60, 0, 0.10, 82, 0, 20000, 1000, false},
    };
    std::vector<std::vector<uint8_t>> packets;
    for (uint32_t i = 0; i < kQualityPackets; ++i) packets.push_back(QualityPacket(i));
    std::printf("\nquality over %u packets of 20 ms (same packets and arrivals for both):\n", kQualityPackets);
    std::printf("%-44s %-9s %9s %11s %11s %9s %12s\n", "case", "buffer", "silence", "concealed", "late drops",
                "skipped", "mean delay");
    for (const NetworkCase& c : cases) {
        const Arrivals a = MakeArrivals(c);
        const Quality results[2] = {OursUnder(a, packets), SpeexUnder(a, packets)};
        const char* names[2] = {"ours", "speexdsp"};
        for (int k = 0; k < 2; ++k) {
            const Quality& q = results[k];
            char skipped[16] = "-";
            if (k == 0) std::snprintf(skipped, sizeof skipped, "%u", q.skipped);
            std::printf("%-44s %-9s %8.2f%% %10.2f%% %11u %9s %9.1f ms\n", k == 0 ? c.name : "", names[k],
                        100.0 * q.silent / std::max(1u, q.steps), 100.0 * q.concealed / std::max(1u, q.steps), q.late,
                        skipped, q.played ? q.delaySum / q.played : 0.0);
        }
        std::printf("%-44s %-9s lost in the network: %u\n", "", "", a.lost);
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
    PrintQualityCases();
    return 0;
}
