// How the encoded source plays a stream whose packets arrive with jitter: 20-ms Opus packets,
// in order, each delayed by a seeded uniform 0-60 ms, read every 10 ms for 120 s of test clock,
// without and with 2 % loss. Prints the figures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "ZODudu/waudiofilter/AudioFormat.h"
#include "ZODudu/waudiofilter/AudioSource.h"
#include "tests/ZODudu/waudiofilter/SourceFixture.h"

using namespace audio_filter;

namespace zmtest {
namespace {

class JitterQualityTest : public ReceiveSideTest {};

struct Figures {
    uint32_t lost = 0;               // packets
    uint32_t silentBlocks = 0;       // 10-ms reads after start-up that ended in silence
    uint32_t playedBlocks = 0;       // reads after start-up
    double meanBufferedMs = 0;       // arrival to play
    int trims = 0, sheds = 0;
};

Figures PlayJitteredStream(LogCapture& log, AudioBufferPool& pool, double lossRate, uint32_t seed) {
    constexpr uint32_t kPackets = 6000;   // 120 s
    std::mt19937 rng(seed);
    std::uniform_int_distribution<uint32_t> jitter(0, 60);
    std::bernoulli_distribution lose(lossRate);

    PacketMaker maker(AUDIO_CODEC_OPUS, 24000, 16000, 1, 1);
    EXPECT_TRUE(maker.ok());
    EncodedAudioSource source(1, false, 1);
    const tWAVEFORMATEX out = [] {
        tWAVEFORMATEX f{};
        AudioInitWaveFormat(&f, 16000, 1);
        return f;
    }();
    EXPECT_TRUE(source.Start(&out, &pool));
    FakePlayClock clock;
    source.SetSyncTime(&clock);

    // Arrival (ms from the start) of each packet that is not lost; in order.
    std::vector<std::vector<uint8_t>> packets(kPackets);
    std::vector<int64_t> arrival(kPackets, -1);
    Figures f;
    int64_t last = 0;
    for (uint32_t i = 0; i < kPackets; ++i) {
        // Two seconds of encoded tone, repeated under fresh headers.
        if (i < 100) {
            packets[i] = maker.Next();
        } else {
            packets[i] = packets[i % 100];
            WriteAudioPacketHeader(HeaderOf(AUDIO_CODEC_OPUS, 16000, 1, 20, 1000 + 20 * i), packets[i].data(), 6);
        }
        const bool lost = lose(rng);
        const int64_t at = std::max<int64_t>(last, int64_t(i) * 20 + jitter(rng));
        if (lost) {
            ++f.lost;
            continue;
        }
        arrival[i] = last = at;
    }

    const uint32_t t0 = WBASELIB::timeGetTime();
    uint32_t next = 0;
    bool started = false;
    double bufferedSum = 0;
    size_t played = 0;
    std::vector<uint8_t> block(320);
    for (int64_t now = 0; now <= int64_t(kPackets) * 20; now += 10) {
        WBASELIB::TestClock::Advance(uint32_t(now - (WBASELIB::timeGetTime() - t0)));
        for (; next < kPackets && (arrival[next] < 0 || arrival[next] <= now); ++next) {
            if (arrival[next] >= 0) source.Write(packets[next].data(), uint32_t(packets[next].size()));
        }
        source.Read(block.data(), uint32_t(block.size()));
        const bool silentTail = std::all_of(block.end() - 64, block.end(), [](uint8_t b) { return b == 0; });
        if (!silentTail) started = true;
        if (started) {
            ++f.playedBlocks;
            if (silentTail) ++f.silentBlocks;
        }
        for (; played < clock.sets.size(); ++played) {
            const uint32_t index = (clock.sets[played] - 1000) / 20;
            bufferedSum += double(now - arrival[index]);
        }
    }
    f.meanBufferedMs = played ? bufferedSum / double(played) : 0;
    f.trims = log.Count("Buffer Overflow");
    f.sheds = log.Count("adjsut needbuffer");
    return f;
}

TEST_F(JitterQualityTest, JitterUpToSixtyMillisecondsPlaysWithLittleSilence) {
    struct Case {
        double loss;
        uint32_t seed;
    };
    for (const Case& c : {Case{0.0, 61}, Case{0.02, 62}}) {
        m_log.Take();
        const Figures f = PlayJitteredStream(m_log, m_pool, c.loss, c.seed);
        const double silenceMs = f.silentBlocks * 10.0;
        const double lostMs = f.lost * 20.0;
        std::printf("loss %.0f %%: lost %.0f ms, silence after start-up %.0f ms of %.0f ms (%.2f %%), "
                    "mean buffered %.1f ms, trims %d, sheds %d\n",
                    c.loss * 100, lostMs, silenceMs, f.playedBlocks * 10.0, 100.0 * f.silentBlocks / f.playedBlocks,
                    f.meanBufferedMs, f.trims, f.sheds);
        EXPECT_EQ(0, f.trims);
        EXPECT_LT(f.meanBufferedMs, 200.0);
        EXPECT_GT(f.playedBlocks, 11900u);
        if (c.loss == 0) {
            EXPECT_LT(f.silentBlocks, f.playedBlocks / 100);
        } else {
            EXPECT_GT(f.lost, 0u);
            EXPECT_LT(silenceMs, 3 * lostMs);
        }
    }
}

}  // namespace
}  // namespace zmtest
