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

// A network as a table of conditions: the sender's clock may run 1 or 5 % fast or slow against the
// receiver's, each packet is delayed by a seeded uniform jitter (in order), a share of packets
// is held back a further 20-60 ms (reordered) and a share is lost. 20-ms Opus packets, 10-ms
// reads, 60 s of test clock.
struct Network {
    uint32_t jitterMs;
    double reorder;
    double loss;
    double drift;   // sender clock rate - 1
    uint32_t seed;
    // An outage: the packets sent in [outageAt, outageAt + outageMs) are lost (a sender that
    // stopped) or, held, arrive together at its end (a network that stalled).
    uint32_t outageAt = 0;
    uint32_t outageMs = 0;
    bool held = false;
};

struct Playout {
    uint32_t lost = 0;
    uint32_t playedBlocks = 0, silentBlocks = 0;
    uint32_t longestGapMs = 0;       // silent reads in a row after start-up
    bool inOrder = true;             // the play clock only moved forward
    double meanDelayMs = 0;          // intended send time to play, packets played
    double maxDelayMs = 0;
    std::vector<std::pair<int64_t, double>> delays;   // (play time, delay) of each packet played
    EncodedAudioSource::ReceiveCounters counters;

    // Mean delay of the packets played in [from, to).
    double MeanDelay(int64_t from, int64_t to) const {
        double sum = 0;
        int n = 0;
        for (const auto& [at, d] : delays)
            if (at >= from && at < to) sum += d, ++n;
        return n ? sum / n : 0;
    }
};

Playout PlayThrough(AudioBufferPool& pool, const Network& n) {
    constexpr uint32_t kPackets = 3000;   // 60 s
    std::mt19937 rng(n.seed);
    std::uniform_int_distribution<uint32_t> jitter(0, n.jitterMs);
    std::uniform_int_distribution<uint32_t> holdBack(20, 60);
    std::bernoulli_distribution lose(n.loss), reorder(n.reorder);

    // Two seconds of encoded tone, repeated under fresh headers: capture time 1000 + 20 i.
    PacketMaker maker(AUDIO_CODEC_OPUS, 24000, 16000, 1, 1);
    EXPECT_TRUE(maker.ok());
    std::vector<std::vector<uint8_t>> packets(kPackets);
    for (uint32_t i = 0; i < kPackets; ++i) {
        if (i < 100) {
            packets[i] = maker.Next();
        } else {
            packets[i] = packets[i % 100];
            WriteAudioPacketHeader(HeaderOf(AUDIO_CODEC_OPUS, 16000, 1, 20, 1000 + 20 * i), packets[i].data(), 6);
        }
    }

    // Intended send time on the receiver's clock, and arrival (-1: lost).
    std::vector<double> sendAt(kPackets);
    std::vector<int64_t> arrival(kPackets, -1);
    Playout f;
    int64_t last = 0;
    for (uint32_t i = 0; i < kPackets; ++i) {
        sendAt[i] = 20.0 * i / (1.0 + n.drift);
        const bool lost = lose(rng);
        const bool late = reorder(rng);
        int64_t at = std::max<int64_t>(last, int64_t(sendAt[i]) + jitter(rng));
        const uint32_t outageEnd = n.outageAt + n.outageMs;
        const bool inOutage = n.outageMs > 0 && sendAt[i] >= n.outageAt && sendAt[i] < outageEnd;
        if (inOutage && n.held) at = std::max<int64_t>(at, outageEnd);
        last = at;
        if (late) at += holdBack(rng);   // overtaken by the packets behind it
        if (lost || (inOutage && !n.held)) {
            ++f.lost;
            continue;
        }
        arrival[i] = at;
    }
    std::vector<uint32_t> order;
    for (uint32_t i = 0; i < kPackets; ++i)
        if (arrival[i] >= 0) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return arrival[a] < arrival[b]; });

    EncodedAudioSource source(1, false, 1);
    tWAVEFORMATEX out{};
    AudioInitWaveFormat(&out, 16000, 1);
    EXPECT_TRUE(source.Start(&out, &pool));
    FakePlayClock clock;
    source.SetSyncTime(&clock);

    const uint32_t t0 = WBASELIB::timeGetTime();
    size_t next = 0, seen = 0;
    bool started = false;
    uint32_t gap = 0;
    double delaySum = 0;
    std::vector<uint8_t> block(320);
    const int64_t end = int64_t(sendAt.back()) + 400;
    for (int64_t now = 0; now <= end; now += 10) {
        WBASELIB::TestClock::Advance(uint32_t(now - (WBASELIB::timeGetTime() - t0)));
        for (; next < order.size() && arrival[order[next]] <= now; ++next)
            source.Write(packets[order[next]].data(), uint32_t(packets[order[next]].size()));
        source.Read(block.data(), uint32_t(block.size()));
        const bool silent = std::all_of(block.end() - 64, block.end(), [](uint8_t b) { return b == 0; });
        if (!silent) started = true;
        if (started && now < end - 400) {
            ++f.playedBlocks;
            gap = silent ? gap + 10 : 0;
            if (silent) ++f.silentBlocks;
            // The outage itself is silence to hear, up to a second after it.
            const bool outage = n.outageMs > 0 && now >= n.outageAt && now < n.outageAt + n.outageMs + 1000;
            if (!outage) f.longestGapMs = std::max(f.longestGapMs, gap);
        }
        for (; seen < clock.sets.size(); ++seen) {
            if (seen > 0 && int32_t(clock.sets[seen] - clock.sets[seen - 1]) <= 0) f.inOrder = false;
            const uint32_t index = (clock.sets[seen] - 1000) / 20;
            const double delay = double(now) - sendAt[index];
            delaySum += delay;
            f.maxDelayMs = std::max(f.maxDelayMs, delay);
            f.delays.emplace_back(now, delay);
        }
    }
    f.meanDelayMs = seen ? delaySum / double(seen) : 0;
    f.counters = source.GetReceiveCounters();
    return f;
}

TEST_F(JitterQualityTest, UnderJitterReorderingLossAndDriftPlayInOrderAndConcealTheLosses) {
    const Network cases[] = {
        {60, 0, 0.10, 0, 71},       {60, 0, 0.20, 0, 72},       {60, 0.05, 0, 0, 73},
        {60, 0.05, 0.10, 0, 74},    {150, 0, 0.10, 0, 75},      {150, 0.05, 0.10, 0, 76},
        {60, 0, 0.10, 0.01, 77},    {60, 0, 0.10, -0.01, 78},   {150, 0.05, 0.20, 0.01, 79},
        {150, 0.05, 0.20, -0.01, 80}, {60, 0.05, 0.10, 0.05, 83},     {60, 0.05, 0.10, -0.05, 84},
    };
    for (const Network& n : cases) {
        SCOPED_TRACE(testing::Message() << "jitter 0-" << n.jitterMs << " reorder " << n.reorder << " loss " << n.loss
                                        << " drift " << n.drift);
        const Playout f = PlayThrough(m_pool, n);
        std::printf("jitter 0-%u ms, reorder %.0f %%, loss %.0f %%, drift %+.0f %%: silence %.2f %%, longest gap %u ms, "
                    "concealed %u frames (bridged %u ms), shortened %u, late %u, mean delay %.0f ms, max %.0f ms\n",
                    n.jitterMs, n.reorder * 100, n.loss * 100, n.drift * 100,
                    100.0 * f.silentBlocks / std::max(1u, f.playedBlocks), f.longestGapMs,
                    f.counters.concealedFrames, f.counters.stretchedMs, f.counters.shortened, f.counters.late, f.meanDelayMs, f.maxDelayMs);
        EXPECT_TRUE(f.inOrder);
        EXPECT_EQ(0u, f.counters.resyncs);
        EXPECT_EQ(0u, f.counters.bad);
        EXPECT_GT(f.playedBlocks, uint32_t(5900 / (1 + n.drift)));   // 60 s of the sender's clock
        // The holes lost packets left were concealed, not played as silence: all but those at
        // a real underrun (a slow sender's clock, a packet held back past its time).
        EXPECT_GE(f.counters.concealedFrames, f.lost * 8 / 10);
        EXPECT_EQ(0u, f.counters.silencedFrames);
        // Bounded: a sender's clock 1 % fast is met by skipping packets, one 1 % slow by bridging
        // the buffer running dry; neither lets the delay wander off.
        EXPECT_LT(f.maxDelayMs, 400.0);
        EXPECT_LT(f.meanDelayMs, 250.0);
        EXPECT_LT(f.MeanDelay(50000, 60000), f.MeanDelay(5000, 15000) + 60.0) << "no creeping";
        // Nothing to hear as a gap: loss, reordering and drift are all concealed.
        EXPECT_LE(f.longestGapMs, 60u);
    }
}

// An outage 20 s into the stream, jitter 0-60 ms and 10 % loss around it: after a
// stalled network delivers the held packets in one burst, or a sender that stopped sends again,
// the delay is back where it was within a few seconds, and the outage leaves no gap elsewhere.
TEST_F(JitterQualityTest, AfterAnOutageTheDelayComesBackWithinSeconds) {
    struct Case {
        bool held;
        double drift;
        uint32_t outageMs;
    };
    for (const Case& c : {Case{true, 0, 1000}, Case{false, 0, 1000}, Case{true, 0.01, 1000}, Case{false, -0.01, 1000},
                          Case{true, 0, 5000}, Case{false, 0.01, 5000}}) {
        Network n{60, 0, 0.10, c.drift, 81};
        n.outageAt = 20000;
        n.outageMs = c.outageMs;
        n.held = c.held;
        SCOPED_TRACE(testing::Message() << (c.held ? "held" : "stopped") << " drift " << c.drift);
        const Playout f = PlayThrough(m_pool, n);
        const int64_t end = 20000 + c.outageMs;
        const double before = f.MeanDelay(10000, 20000);
        const double after = f.MeanDelay(end + 4000, end + 14000);
        std::printf("outage of %u ms, %s, drift %+.0f %%: mean delay %.0f ms before, %.0f ms 4-14 s after "
                    "(%.0f ms in its first 4 s), longest gap elsewhere %u ms, shortened %u, resyncs %u\n",
                    c.outageMs, c.held ? "held and delivered in a burst" : "sender stopped", c.drift * 100, before,
                    after, f.MeanDelay(end, end + 4000), f.longestGapMs, f.counters.shortened, f.counters.resyncs);
        EXPECT_TRUE(f.inOrder);
        EXPECT_LT(after, before + 40.0);
        EXPECT_LE(f.longestGapMs, 60u);
        EXPECT_EQ(0u, f.counters.resyncs);
    }
}

}  // namespace
}  // namespace zmtest

namespace zmtest {
namespace {

// Speech as a sender marks it: talk spurts of a second (level 60) parted by half a second of
// pause (level 5), real Opus packets through the source, the sender's clock fast or slow for
// three minutes, jitter 0-60 ms. Packets skipped to hold the delay are taken from the pauses,
// never from speech, and the delay neither creeps nor wanders.
TEST_F(JitterQualityTest, SkippedPacketsComeFromThePausesOfSpeech) {
    struct Case {
        double drift;
        uint32_t seed;
    };
    for (const Case& c : {Case{0.05, 91}, Case{-0.05, 92}, Case{0.01, 93}}) {
        SCOPED_TRACE(testing::Message() << "drift " << c.drift);
        constexpr uint32_t kPackets = 9000;   // 180 s
        auto loud = [](uint32_t i) { return i % 75 < 50; };
        PacketMaker maker(AUDIO_CODEC_OPUS, 24000, 16000, 1, 1);
        ASSERT_TRUE(maker.ok());
        std::vector<std::vector<uint8_t>> packets(kPackets);
        for (uint32_t i = 0; i < kPackets; ++i) {
            packets[i] = i < 100 ? maker.Next() : packets[i % 100];
            WriteAudioPacketHeader(HeaderOf(AUDIO_CODEC_OPUS, 16000, 1, 20, 1000 + 20 * i, loud(i) ? 60 : 5),
                                   packets[i].data(), 6);
        }
        std::mt19937 rng(c.seed);
        std::uniform_int_distribution<uint32_t> jitter(0, 60);
        std::vector<double> sendAt(kPackets);
        std::vector<int64_t> arrival(kPackets);
        int64_t last = 0;
        for (uint32_t i = 0; i < kPackets; ++i) {
            sendAt[i] = 20.0 * i / (1.0 + c.drift);
            arrival[i] = last = std::max<int64_t>(last, int64_t(sendAt[i]) + jitter(rng));
        }
        EncodedAudioSource source(1, false, 1);
        tWAVEFORMATEX out{};
        AudioInitWaveFormat(&out, 16000, 1);
        ASSERT_TRUE(source.Start(&out, &m_pool));
        FakePlayClock clock;
        source.SetSyncTime(&clock);
        const uint32_t t0 = WBASELIB::timeGetTime();
        size_t next = 0;
        std::vector<uint8_t> block(320);
        std::vector<std::pair<int64_t, double>> delays;
        size_t seen = 0;
        const int64_t end = int64_t(sendAt.back()) + 400;
        for (int64_t now = 0; now <= end; now += 10) {
            WBASELIB::TestClock::Advance(uint32_t(now - (WBASELIB::timeGetTime() - t0)));
            for (; next < kPackets && arrival[next] <= now; ++next)
                source.Write(packets[next].data(), uint32_t(packets[next].size()));
            source.Read(block.data(), uint32_t(block.size()));
            for (; seen < clock.sets.size(); ++seen) {
                const uint32_t index = (clock.sets[seen] - 1000) / 20;
                delays.emplace_back(now, double(now) - sendAt[index]);
            }
        }
        std::vector<bool> played(kPackets, false);
        for (uint32_t t : clock.sets) played[(t - 1000) / 20] = true;
        uint32_t loudSkipped = 0, quietSkipped = 0;
        const uint32_t lastPlayed = (clock.sets.back() - 1000) / 20;
        for (uint32_t i = 1; i < lastPlayed; ++i)
            if (!played[i]) ++(loud(i) ? loudSkipped : quietSkipped);
        auto mean = [&](int64_t from, int64_t to) {
            double sum = 0;
            int n = 0;
            for (const auto& [at, d] : delays)
                if (at >= from && at < to) sum += d, ++n;
            return n ? sum / n : 0;
        };
        double maxDelay = 0;
        for (const auto& [at, d] : delays) maxDelay = std::max(maxDelay, d);
        const auto counters = source.GetReceiveCounters();
        std::printf("drift %+.0f %%: skipped %u quiet, %u loud; concealed %u frames (bridged %u ms); delay %.0f ms "
                    "in 10-30 s, %.0f ms in 160-180 s, max %.0f ms\n",
                    c.drift * 100, quietSkipped, loudSkipped, counters.concealedFrames, counters.stretchedMs,
                    mean(10000, 30000), mean(160000, 180000), maxDelay);
        EXPECT_EQ(0u, loudSkipped);
        EXPECT_LT(mean(160000, 180000), mean(10000, 30000) + 40.0) << "no creeping";
        EXPECT_LT(maxDelay, 400.0);
    }
}

}  // namespace
}  // namespace zmtest
