// The real-time jitter buffer with its estimate, and the offline play-clock buffer.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <map>
#include <optional>
#include <random>

#include "ZODudu/waudiofilter/AudioPacketHeader.h"
#include "ZODudu/waudiofilter/AudioSourceBuffer.h"
#include "tests/ZODudu/waudiofilter/SourceFixture.h"

using namespace audio_filter;

namespace zmtest {
namespace {

class SourceBufferTest : public ReceiveSideTest {
protected:
    // A header packet of `durationMs` stamped `captureTime` (payload of 10 bytes).
    static std::vector<uint8_t> Packet(uint32_t durationMs, uint32_t captureTime) {
        return MakePacket(HeaderOf(AUDIO_CODEC_OPUS, 16000, 1, durationMs, captureTime), std::vector<uint8_t>(10, 7));
    }
    // Without a capture time the packet follows the last one put in `b`, as a sender's do.
    bool Put(AudioSourceBuffer& b, uint32_t durationMs, std::optional<uint32_t> captureTime = std::nullopt) {
        uint32_t& next = m_nextCapture[&b];
        const uint32_t t = captureTime ? *captureTime : next;
        next = t + durationMs;
        const auto p = Packet(durationMs, t);
        return b.Write(p.data(), uint32_t(p.size()), t, durationMs);
    }
    std::map<const AudioSourceBuffer*, uint32_t> m_nextCapture;
    // Reads one packet and hands it back; false when none came.
    static bool Take(AudioSourceBuffer& b) {
        CAudioBuffer* e = b.Read();
        if (e == nullptr) return false;
        b.Free(e);
        return true;
    }
};

TEST_F(SourceBufferTest, PlayStartsWhenTheStartDelayIsQueuedAndEachReadMovesThePlayClock) {
    RealTimeAudioSourceBuffer b(true, 7);
    FakePlayClock clock;
    b.SetAllocator(&m_pool);
    b.SetSyncTime(&clock);

    EXPECT_TRUE(Put(b, 40, 5000));
    EXPECT_FALSE(b.IsPlay()) << "40 ms queued is below the first start delay of 80 ms";
    Advance(40);
    EXPECT_TRUE(Put(b, 40, 5040));
    EXPECT_TRUE(b.IsPlay());
    EXPECT_EQ(80u, b.GetBufferedDelay());
    EXPECT_EQ(2u, b.AudioBufferLen());

    CAudioBuffer* first = b.Read();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(Packet(40, 5000), std::vector<uint8_t>(first->GetPtr(), first->GetPtr() + first->GetDataLen()));
    b.Free(first);
    EXPECT_TRUE(Take(b));
    EXPECT_FALSE(Take(b));
    EXPECT_EQ((std::vector<uint32_t>{5000, 5040}), clock.sets) << "the play clock follows the capture times";
    EXPECT_EQ(0u, b.GetBufferedDelay());

    // A raw buffer has no capture times in its blocks: the clock gets the local time.
    RealTimeAudioSourceBuffer raw(false, 8);
    raw.SetAllocator(&m_pool);
    raw.SetSyncTime(&clock);
    const std::vector<uint8_t> pcm(640, 1);
    ASSERT_TRUE(raw.Write(pcm.data(), 640, 1, 100));
    EXPECT_TRUE(Take(raw));
    EXPECT_EQ(Now(), clock.sets.back());
}

TEST_F(SourceBufferTest, RegularArrivalsRaiseTheEstimateTowardsThePacketInterval) {
    RealTimeAudioSourceBuffer b(true, 1);
    b.SetAllocator(&m_pool);
    CJitterEstimation probe;   // the same arrivals, to read the estimate
    const int expectedEstimate[] = {0, 14, 21, 26, 29, 31, 33, 34, 35, 36, 37};
    const uint32_t expectedStart[] = {80, 134, 141, 146, 149, 151, 153, 154, 155, 156, 157};
    for (size_t i = 0; i < std::size(expectedEstimate); ++i) {
        if (i > 0) Advance(40);
        ASSERT_TRUE(Put(b, 40));
        probe.AppendPacket(0, 40);
        EXPECT_EQ(expectedEstimate[i], probe.GetEstimate()) << "packet " << i;
        EXPECT_EQ(expectedStart[i], b.GetStartDelay()) << "packet " << i;
        EXPECT_EQ(expectedStart[i], probe.GetStartDelay()) << "packet " << i;
    }
}

TEST_F(SourceBufferTest, StartDelayNeverPassesThreeHundred) {
    CJitterEstimation j;
    for (int i = 0; i < 30; ++i) {
        j.AppendPacket(0, 20);
        EXPECT_LE(j.GetStartDelay(), 300u);
        Advance(i % 2 ? 900 : 5);
    }
    EXPECT_EQ(300u, j.GetStartDelay());
}

TEST_F(SourceBufferTest, APacketDurationChangeRestartsTheEstimate) {
    RealTimeAudioSourceBuffer b(true, 1);
    b.SetAllocator(&m_pool);
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(Put(b, 20));
        Advance(20);
    }
    EXPECT_GT(b.GetStartDelay(), 80u);
    ASSERT_TRUE(Put(b, 40));
    EXPECT_EQ(80u, b.GetStartDelay());
}

TEST_F(SourceBufferTest, AWriteAtTwoAndAHalfSecondsLogsAndTrimsToTheStartDelay) {
    RealTimeAudioSourceBuffer b(true, 42);
    b.SetAllocator(&m_pool);
    for (int i = 0; i < 125; ++i) ASSERT_TRUE(Put(b, 20));   // all at once: the estimate stays 0
    EXPECT_EQ(2500u, b.GetBufferedDelay());
    EXPECT_EQ(0, m_log.Count("Buffer Overflow"));
    const uint32_t startDelay = b.GetStartDelay();

    ASSERT_TRUE(Put(b, 20));
    EXPECT_EQ(1, CountLine("RealTimeAudioSourceBuffer Buffer Overflow,BufferDelay=2500, MaxDelay=2500, sourceid=42"));
    EXPECT_EQ(1, CountLine("EncodedAudioSource ReduceBuffer sourceid:42, currentDelay:2500"));
    EXPECT_EQ(startDelay + 20, b.GetBufferedDelay()) << "trimmed to the start delay, then the new packet";
    EXPECT_EQ((startDelay + 20) / 20, b.AudioBufferLen());
}

TEST_F(SourceBufferTest, ADelayAboveItsTargetIsShortenedWithinSecondsAQuietPacketFirst) {
    // 20-ms packets every 20 ms, one read per packet, after a backlog (a burst after an outage,
    // what a fast sender's clock gathers). Loud packets carry level 60; with `quietEvery` every
    // so many is quiet (level 5).
    struct Case {
        const char* what;
        int backlog;
        int quietEvery;   // 0: none
        uint32_t minSpacingMs;   // between two reads that skip
        bool onlyQuiet;          // only quiet packets are skipped
        uint32_t targetWithinMs;
        bool flush;              // far above the aim: dropped to it at once
    };
    const Case cases[] = {
        {"a second of loud backlog", 50, 0, RealTimeAudioSourceBuffer::kShortenEveryMs, false, 1000, true},
        {"a second of backlog with quiet packets", 50, 10, RealTimeAudioSourceBuffer::kShortenEveryMs, false, 1000,
         true},
        {"a third of a second of loud backlog", 17, 0, RealTimeAudioSourceBuffer::kShortenEveryMs, false, 5000,
         false},
        {"a small loud excess", 4, 0, RealTimeAudioSourceBuffer::kQuietWaitMs, false, 5000, false},
        {"a small excess with quiet packets", 4, 10, RealTimeAudioSourceBuffer::kShortenEveryMs, true, 5000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RealTimeAudioSourceBuffer b(true, 1);
        b.SetAllocator(&m_pool);
        uint32_t next = 0;
        std::vector<uint8_t> quiet;
        auto put = [&] {
            const bool q = c.quietEvery > 0 && next / 20 % c.quietEvery == uint32_t(c.quietEvery) - 1;
            const auto p = MakePacket(HeaderOf(AUDIO_CODEC_OPUS, 16000, 1, 20, next, q ? 5 : 60),
                                      std::vector<uint8_t>(10, 7));
            quiet.push_back(q);
            ASSERT_TRUE(b.Write(p.data(), uint32_t(p.size()), next, 20));
            next += 20;
        };
        for (int i = 0; i < c.backlog; ++i) put();
        const uint32_t t0 = Now();
        uint32_t expect = 0, lastSkip = 0, atTarget = 0, flushes = 0;
        std::vector<uint32_t> skipTimes;
        for (int step = 0; step < 500; ++step) {   // 10 s
            Advance(20);
            put();
            CAudioBuffer* e = b.Read();
            ASSERT_NE(nullptr, e) << "no underrun at " << Now() - t0;
            if (expect < e->m_timestamp) {
                EXPECT_GE(Now() - t0 - lastSkip, skipTimes.empty() ? 0u : c.minSpacingMs);
                if (e->m_timestamp - expect > 20) ++flushes;
                lastSkip = Now() - t0;
            }
            for (; expect < e->m_timestamp; expect += 20) {
                if (c.onlyQuiet) EXPECT_TRUE(quiet[expect / 20]) << "skipped " << expect;
                skipTimes.push_back(lastSkip);
            }
            EXPECT_EQ(expect, e->m_timestamp) << "in order";
            expect += 20;
            b.Free(e);
            if (atTarget == 0 && b.GetBufferedDelay() < RealTimeAudioSourceBuffer::kTargetMarginMs + 20)
                atTarget = Now() - t0;
        }
        EXPECT_NE(0u, atTarget);
        EXPECT_LT(atTarget, c.targetWithinMs) << "back at the target within a few seconds";
        EXPECT_EQ(c.flush ? 1u : 0u, flushes);
        EXPECT_GE(b.GetBufferedDelay(), RealTimeAudioSourceBuffer::kTargetMarginMs);
        EXPECT_LT(b.GetBufferedDelay(), RealTimeAudioSourceBuffer::kTargetMarginMs + 20);
        EXPECT_EQ(skipTimes.size(), b.Counters().shortened);
        EXPECT_EQ(0u, b.Counters().stretchedMs);
        EXPECT_EQ(0u, b.MissingMs()) << "a skipped packet leaves no hole";
    }
}

// Raw PCM has no capture times to measure its delay by: kept too deep it sheds one packet
// every two seconds, as the estimate decides, each shed logged.
TEST_F(SourceBufferTest, ARawPcmBufferKeptTooDeepShedsOnePacketEveryTwoSeconds) {
    RealTimeAudioSourceBuffer b(false, 1);
    b.SetAllocator(&m_pool);
    const std::vector<uint8_t> pcm(640, 1);
    auto put = [&] { return b.Write(pcm.data(), uint32_t(pcm.size()), Now(), 20); };
    // 20-ms packets every 20 ms, one read per packet, with a second of backlog.
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(put());
    std::vector<uint32_t> dropTimes;
    const uint32_t t0 = Now();
    for (int step = 0; step < 500; ++step) {   // 10 s
        Advance(20);
        ASSERT_TRUE(put());
        const uint32_t before = b.AudioBufferLen();
        ASSERT_TRUE(Take(b));
        if (b.AudioBufferLen() == before - 2) dropTimes.push_back(Now() - t0);
    }
    ASSERT_GE(dropTimes.size(), 4u);
    EXPECT_LE(dropTimes.size(), 5u);
    EXPECT_NEAR(2000.0, double(dropTimes[0]), 60.0);
    for (size_t i = 1; i < dropTimes.size(); ++i)
        EXPECT_NEAR(2000.0, double(dropTimes[i] - dropTimes[i - 1]), 40.0) << "drop " << i;
    EXPECT_EQ(int(dropTimes.size()), m_log.Count("adjsut needbuffer:"));
    EXPECT_EQ(0u, b.Counters().shortened);
}

// A packet stamped well ahead of the stream (accepted: within what a sender's clock may jump)
// sits at the back of the queue; the buffer must not take the time up to it for delay and skip
// the stream's packets to shorten it.
TEST_F(SourceBufferTest, APacketStampedAheadDoesNotPassForADeepBuffer) {
    RealTimeAudioSourceBuffer b(true, 1);
    b.SetAllocator(&m_pool);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(Put(b, 20));
    for (int step = 0; step < 500; ++step) {   // settles at its aim
        Advance(20);
        ASSERT_TRUE(Put(b, 20));
        ASSERT_TRUE(Take(b));
    }
    const uint32_t settled = b.Counters().shortened;
    ASSERT_TRUE(Put(b, 20, m_nextCapture[&b] + 2480));
    m_nextCapture[&b] -= 2500;
    for (int step = 0; step < 122; ++step) {
        Advance(20);
        ASSERT_TRUE(Put(b, 20));
        ASSERT_TRUE(Take(b));
    }
    EXPECT_LE(b.Counters().shortened, settled + 1) << "the stray's own 20 ms at most";
}

// A packet stamped well ahead (accepted) waits at the back of the queue; a packet of the
// stream that is merely late leaves only that one queued. The underrun is bridged as any other,
// and the late packet plays in its place: play does not jump ahead to the stray and drop the
// stream as late behind it. Late by the table's amounts, all shorter than a bridge can hold.
TEST_F(SourceBufferTest, AnUnderrunWithAStrayPacketQueuedAheadIsBridged) {
    for (const uint32_t lateMs : {20u, 60u, 160u}) {
        SCOPED_TRACE(lateMs);
        RealTimeAudioSourceBuffer b(true, 1);
        FakePlayClock clock;
        b.SetAllocator(&m_pool);
        b.SetSyncTime(&clock);
        m_nextCapture.erase(&b);
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(Put(b, 20));
        // The reader: a step of concealment where one is asked for, else the next packet.
        auto readStep = [&] {
            if (const uint32_t ms = b.MissingMs()) {
                b.SkipMissing(ms);
                return;
            }
            Take(b);
        };
        for (int step = 0; step < 100; ++step) {
            Advance(20);
            ASSERT_TRUE(Put(b, 20));
            readStep();
        }
        ASSERT_TRUE(Put(b, 20, m_nextCapture[&b] + 2000));   // the stray
        m_nextCapture[&b] -= 2020;
        // The stream's packets are sent every 20 ms, but are held back in the network until
        // the buffer has run dry for `lateMs`, and then come together.
        const uint32_t buffered = b.GetBufferedDelay() - 20;
        std::vector<uint32_t> held;
        for (uint32_t step = 0; step < 50; ++step) {
            Advance(20);
            held.push_back(m_nextCapture[&b]);
            m_nextCapture[&b] += 20;
            if (step * 20 >= buffered + lateMs) {
                for (uint32_t t : held) Put(b, 20, t);   // refused when late, counted below
                held.clear();
            }
            readStep();
        }
        // Step by step; a packet skipped to hold the delay at its aim makes a step of two.
        for (size_t i = 1; i < clock.sets.size(); ++i) {
            const uint32_t step = clock.sets[i] - clock.sets[i - 1];
            ASSERT_TRUE(step == 20 || step == 40) << "play went from " << clock.sets[i - 1] << " to " << clock.sets[i];
        }
        EXPECT_EQ(0u, b.Counters().late);
        EXPECT_EQ(0u, b.Counters().resyncs);
    }
}

// The network thread puts packets (some lost, some overtaken) while the audio thread asks for
// holes and bridges, conceals and reads as fast as it can, so that the buffer runs dry between
// almost every two packets: nothing plays twice or out of order, whatever the interleaving.
TEST_F(SourceBufferTest, PutsRacingTheReadersBridgesPlayEachPacketOnceInOrder) {
    RealTimeAudioSourceBuffer b(true, 1);
    FakePlayClock clock;
    b.SetAllocator(&m_pool);
    b.SetSyncTime(&clock);
    constexpr uint32_t kCount = 3000;
    std::atomic<bool> done{false};
    std::thread network([&] {
        for (uint32_t i = 0; i < kCount; ++i) {
            if (i % 11 == 5) continue;   // lost
            // Every 13th packet is overtaken by the one after it.
            const uint32_t k = i % 13 == 3 ? i + 1 : i % 13 == 4 ? i - 1 : i;
            WBASELIB::TestClock::Advance(20);
            const auto p = Packet(20, 20 * k);
            b.Write(p.data(), uint32_t(p.size()), 20 * k, 20);
        }
        done = true;
    });
    std::thread audio([&] {
        while (!done) {
            if (!b.IsPlay()) continue;
            if (const uint32_t ms = b.MissingMs()) {
                b.SkipMissing(ms);
                continue;
            }
            CAudioBuffer* e = b.Read();
            if (e == nullptr) {
                b.SetStopPlay();
                continue;
            }
            b.Free(e);
        }
    });
    network.join();
    audio.join();
    // What is still queued plays out, after what played meanwhile.
    b.SetStopPlay();
    while (Take(b)) {
    }
    ASSERT_FALSE(clock.sets.empty());
    for (size_t i = 1; i < clock.sets.size(); ++i)
        ASSERT_LT(clock.sets[i - 1], clock.sets[i]) << "play went from " << clock.sets[i - 1] << " to " << clock.sets[i];
}

TEST_F(SourceBufferTest, AnUnderrunIsBridgedAtThePlayPositionAndOnlyALongOneRebuffers) {
    RealTimeAudioSourceBuffer b(true, 1);
    b.SetAllocator(&m_pool);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(Put(b, 20));   // 0-60: the start delay of 80 ms
    ASSERT_TRUE(b.IsPlay());
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(Take(b));
    // Dry: a slow sender's next packet is late. Each step is bridged, the position kept.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(RealTimeAudioSourceBuffer::kConcealStepMs, b.MissingMs()) << i;
        b.SkipMissing(RealTimeAudioSourceBuffer::kConcealStepMs);
    }
    ASSERT_TRUE(Put(b, 20));   // 80, where play stopped: not late
    EXPECT_EQ(0u, b.MissingMs());
    CAudioBuffer* e = b.Read();
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(80u, e->m_timestamp);
    b.Free(e);
    EXPECT_EQ(60u, b.Counters().stretchedMs);
    EXPECT_EQ(0u, b.Counters().concealedMs);

    // A bridged step while a packet races in: the packet still plays, nothing is dropped.
    ASSERT_EQ(20u, b.MissingMs());
    ASSERT_TRUE(Put(b, 20));   // 100
    b.SkipMissing(20);
    EXPECT_EQ(0u, b.MissingMs());
    EXPECT_TRUE(Take(b));
    EXPECT_EQ(0u, b.Counters().late);

    // An outage: bridged up to kMaxStretchMs, then the reader rebuffers.
    uint32_t bridged = 0;
    while (uint32_t ms = b.MissingMs()) {
        b.SkipMissing(ms);
        bridged += ms;
        ASSERT_LE(bridged, RealTimeAudioSourceBuffer::kMaxStretchMs);
    }
    EXPECT_EQ(RealTimeAudioSourceBuffer::kMaxStretchMs, bridged);
    EXPECT_FALSE(Take(b));
    b.SetStopPlay();
    EXPECT_EQ(0u, b.MissingMs()) << "nothing bridged while play is stopped";
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(Put(b, 20));
    ASSERT_TRUE(b.IsPlay());
    EXPECT_EQ(0u, b.MissingMs()) << "not before the first packet of a restart";
    EXPECT_TRUE(Take(b));
    // The run starts afresh after a packet played.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Take(b));
    EXPECT_EQ(20u, b.MissingMs());

    // Raw PCM is never bridged.
    RealTimeAudioSourceBuffer raw(false, 2);
    raw.SetAllocator(&m_pool);
    const std::vector<uint8_t> pcm(640, 1);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(raw.Write(pcm.data(), uint32_t(pcm.size()), Now(), 20));
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(Take(raw));
    EXPECT_EQ(0u, raw.MissingMs());
}

TEST_F(SourceBufferTest, ThePeakLapsesSixteenSecondsAfterItLastRoseAndEachShedLowersIt) {
    CJitterEstimation j;
    // 20-ms packets every 20 ms: the estimate climbs towards 20 and then stays put, so the
    // peak stops rising.
    j.AppendPacket(0, 20);
    uint32_t peak = 0, raisedAt = 0, lapsedAt = 0;
    for (int i = 0; i < 2000 && lapsedAt == 0; ++i) {
        Advance(20);
        j.AppendPacket(0, 20);
        if (j.GetPeak() > peak) {
            peak = j.GetPeak();
            raisedAt = Now();
        } else if (j.GetPeak() == 0 && peak > 0) {
            lapsedAt = Now();
        }
    }
    ASSERT_NE(0u, lapsedAt) << "the peak never lapsed";
    EXPECT_GE(peak, 18u);
    EXPECT_GT(lapsedAt - raisedAt, 16000u);
    EXPECT_LE(lapsedAt - raisedAt, 16020u) << "the first packet more than 16 s after the peak rose";
    EXPECT_EQ(1, CountLine("jitter: maxdelay timeout, curTime:" + std::to_string(lapsedAt) +
                             ", lastdelaytime:" + std::to_string(raisedAt) + "\n"))
        << m_log.All();
    Advance(20);
    j.AppendPacket(0, 20);
    EXPECT_EQ(uint32_t(j.GetEstimate()), j.GetPeak()) << "the next packet raises it again";

    // A shed logs what the decision was made on and lowers the peak by a quarter packet.
    peak = j.GetPeak();
    const uint32_t startDelay = j.GetStartDelay();
    EXPECT_EQ(uint32_t(j.GetEstimate()) + 20 + 80, startDelay);
    EXPECT_FALSE(j.NeedAdjustBuffer(1000));
    Advance(1999);
    EXPECT_FALSE(j.NeedAdjustBuffer(1000));
    Advance(1);
    EXPECT_TRUE(j.NeedAdjustBuffer(1000));
    EXPECT_EQ(1, CountLine("adjsut needbuffer:" + std::to_string(peak + startDelay + 40) +
                             ", dwBufferDelay:1000, startDely:" + std::to_string(startDelay) +
                             ", maxdelay:" + std::to_string(peak) + "\n"))
        << m_log.All();
    EXPECT_EQ(peak - 5, j.GetPeak());
    EXPECT_FALSE(j.NeedAdjustBuffer(1000)) << "pending again from now";
    Advance(2000);
    EXPECT_TRUE(j.NeedAdjustBuffer(1000));
    EXPECT_EQ(peak - 10, j.GetPeak());
    // Deep enough no longer: nothing pending.
    EXPECT_FALSE(j.NeedAdjustBuffer(peak - 10 + startDelay + 40));
    Advance(5000);
    EXPECT_FALSE(j.NeedAdjustBuffer(1000)) << "a new wait starts";
}

TEST_F(SourceBufferTest, AdjustAndCloseDropWhatTheySay) {
    struct Case {
        AdjustBufferType type;
        uint32_t leftPackets;
    };
    // Six 40-ms packets queued at once: the start delay stays 80.
    for (const Case& c : {Case{ADJUST_DROP_OLDEST, 5}, Case{ADJUST_DROP_ALL, 0}, Case{ADJUST_DROP_TO_START_DELAY, 2}}) {
        RealTimeAudioSourceBuffer b(true, 1);
        b.SetAllocator(&m_pool);
        for (uint32_t i = 0; i < 6; ++i) ASSERT_TRUE(Put(b, 40, 100 * i));
        b.AdjustBuffer(c.type);
        EXPECT_EQ(c.leftPackets, b.AudioBufferLen()) << c.type;
        EXPECT_EQ(c.leftPackets * 40, b.GetBufferedDelay()) << c.type;
        if (c.leftPackets > 0) {
            CAudioBuffer* e = b.Read();
            ASSERT_NE(nullptr, e);
            EXPECT_EQ(100 * (6 - c.leftPackets), e->m_timestamp) << "the oldest go first";
            b.Free(e);
        }
    }

    RealTimeAudioSourceBuffer b(true, 1);
    b.SetAllocator(&m_pool);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Put(b, 40));
    ASSERT_TRUE(b.IsPlay());
    b.Close();
    EXPECT_EQ(0u, b.AudioBufferLen());
    EXPECT_EQ(0u, b.GetBufferedDelay());
    EXPECT_FALSE(b.IsPlay());
    EXPECT_FALSE(Take(b));
}

TEST_F(SourceBufferTest, EveryElementGoesBackToThePool) {
    AudioBufferPool pool(4);
    {
        RealTimeAudioSourceBuffer b(true, 1);
        b.SetAllocator(&pool);
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(Put(b, 20));
        EXPECT_TRUE(Take(b));
        b.AdjustBuffer(ADJUST_DROP_OLDEST);
        // two left queued: the destructor gives them back
    }
    {
        OfflineAudioSourceBuffer b(true);
        b.SetAllocator(&pool);
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(Put(b, 20));
    }
    EXPECT_EQ(4u, pool.GetTotal()) << "every write after the first batch reused a returned element";
}

TEST_F(SourceBufferTest, BadInputIsRefused) {
    RealTimeAudioSourceBuffer noPool(true, 1);
    EXPECT_FALSE(Put(noPool, 20));
    EXPECT_EQ(nullptr, noPool.Read());

    RealTimeAudioSourceBuffer b(true, 1);
    b.SetAllocator(&m_pool);
    const uint8_t six[6] = {0x11, 0, 0, 0, 0, 0};
    std::vector<uint8_t> extensionPastEnd = Packet(20, 0);
    extensionPastEnd[5] |= 0xE0;   // 7 extension bytes, the payload has 10
    extensionPastEnd.resize(12);
    EXPECT_FALSE(b.Write(nullptr, 20, 0, 20));
    EXPECT_FALSE(b.Write(six, 0, 0, 20));
    EXPECT_FALSE(b.Write(six, 6, 0, 20)) << "a header and no payload";
    EXPECT_FALSE(b.Write(extensionPastEnd.data(), uint32_t(extensionPastEnd.size()), 0, 20));
    EXPECT_EQ(0u, b.AudioBufferLen());
    EXPECT_EQ(0u, b.GetBufferedDelay());
}

// Packets play in the order of their capture times whatever order they arrive in; what comes
// after its time was played (late, or a duplicate) and what is stamped far beyond the stream's
// clock (bad) is refused, counted and logged once, and the play clock never steps back.
TEST_F(SourceBufferTest, PacketsPlayInCaptureOrderAndLateOrFarFuturePacketsAreRefused) {
    RealTimeAudioSourceBuffer b(true, 5);
    FakePlayClock clock;
    b.SetAllocator(&m_pool);
    b.SetSyncTime(&clock);
    struct Step {
        uint32_t capture;
        bool taken;
        const char* what;
    } writes[] = {
        {1000, true, "first"},          {1040, true, "overtook 1020"},
        {1020, true, "arrives late but in time"},  {1020, false, "a duplicate"},
        {1060, true, "next"},
        {1000 + 3600000, false, "an hour ahead of the stream"},
    };
    for (const Step& w : writes) EXPECT_EQ(w.taken, Put(b, 20, w.capture)) << w.what;
    ASSERT_TRUE(b.IsPlay());
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(Take(b));
    // 1000 and 1020 were played: anything up to 1040 is late now.
    EXPECT_FALSE(Put(b, 20, 1000)) << "played already";
    EXPECT_FALSE(Put(b, 20, 1025)) << "three quarters of it were played";
    EXPECT_TRUE(Put(b, 20, 1035)) << "a few milliseconds of overlap still play";
    EXPECT_TRUE(Put(b, 20, 1080));
    while (Take(b)) {
    }
    // 1040 was queued before 1035 played; three quarters of it were played then.
    EXPECT_EQ((std::vector<uint32_t>{1000, 1020, 1035, 1060, 1080}), clock.sets);
    const RealTimeBufferCounters c = b.Counters();
    EXPECT_EQ(4u, c.late);
    EXPECT_EQ(1u, c.bad);
    EXPECT_EQ(0u, c.resyncs);
    EXPECT_EQ(1, m_log.Count("drop late packet"));
    EXPECT_EQ(1, m_log.Count("drop bad packet"));

    // The stream's clock follows local time: a packet a second later, sent a second later, is
    // fine; so is the first packet after a pause in sending (voice detection) of any length.
    Advance(1000);
    EXPECT_TRUE(Put(b, 20, 2100));
    Advance(600000);
    EXPECT_TRUE(Put(b, 20, 602200));
    EXPECT_EQ(1u, b.Counters().bad);
}

// A sender restarted with another capture clock: once ten packets in a row are refused, the
// buffer drops what it holds and plays the new clock's packets.
TEST_F(SourceBufferTest, TenRefusalsInARowStartTheBufferAfreshOnTheNewClock) {
    for (uint32_t jump : {0u, 100000u}) {   // restarted behind, or far ahead of, the old clock
        SCOPED_TRACE(jump);
        RealTimeAudioSourceBuffer b(true, 5);
        FakePlayClock clock;
        b.SetAllocator(&m_pool);
        b.SetSyncTime(&clock);
        for (uint32_t i = 0; i < 10; ++i) ASSERT_TRUE(Put(b, 20, 50000 + 20 * i));
        ASSERT_TRUE(Take(b));
        for (uint32_t i = 0; i < 9; ++i) EXPECT_FALSE(Put(b, 20, 200000 * (jump != 0) + 20 * i)) << i;
        EXPECT_TRUE(Put(b, 20, 200000 * (jump != 0) + 180));
        EXPECT_EQ(1u, b.AudioBufferLen());
        EXPECT_EQ(1u, b.Counters().resyncs);
        for (uint32_t i = 10; i < 14; ++i) EXPECT_TRUE(Put(b, 20, 200000 * (jump != 0) + 20 * i));
        while (Take(b)) {
        }
        EXPECT_EQ(200000 * (jump != 0) + 260, clock.sets.back());
    }
}

// The hole before the next packet is reported, in 20-ms steps, while play goes on from the last
// packet: not after play (re)starts, not when longer than 200 ms, not where the buffer shed a
// packet of its own.
TEST_F(SourceBufferTest, TheHoleBeforeTheNextPacketIsReportedForConcealment) {
    RealTimeAudioSourceBuffer b(true, 5);
    b.SetAllocator(&m_pool);
    for (uint32_t t : {1000u, 1020u, 1040u, 1100u, 1120u, 1400u, 1420u}) ASSERT_TRUE(Put(b, 20, t));
    EXPECT_EQ(0u, b.MissingMs()) << "play has not begun from a packet";
    ASSERT_TRUE(Take(b));
    EXPECT_EQ(0u, b.MissingMs());
    ASSERT_TRUE(Take(b));
    ASSERT_TRUE(Take(b));   // 1040 played: 1060 and 1080 are missing
    EXPECT_EQ(40u, b.MissingMs());
    b.SkipMissing(20);
    EXPECT_EQ(20u, b.MissingMs());
    b.SkipMissing(20);
    EXPECT_EQ(0u, b.MissingMs());
    EXPECT_FALSE(Put(b, 20, 1080)) << "concealed: late now";
    // One that came in while its hole was being concealed goes as late when its turn comes.
    RealTimeAudioSourceBuffer racing(true, 7);
    racing.SetAllocator(&m_pool);
    for (uint32_t t : {0u, 20u, 40u, 100u, 120u}) ASSERT_TRUE(Put(racing, 20, t));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Take(racing));
    ASSERT_EQ(40u, racing.MissingMs());   // the reader starts concealing 60
    ASSERT_TRUE(Put(racing, 20, 60)) << "not late yet";
    racing.SkipMissing(20);               // 60 concealed
    CAudioBuffer* next = racing.Read();
    ASSERT_NE(nullptr, next);
    EXPECT_EQ(100u, next->m_timestamp) << "60 was dropped as late";
    racing.Free(next);
    EXPECT_EQ(1u, racing.Counters().late);
    ASSERT_TRUE(Take(b));
    ASSERT_TRUE(Take(b));   // 1120 played; 1140-1380 missing: too long, jumped
    EXPECT_EQ(0u, b.MissingMs());
    ASSERT_TRUE(Take(b));   // 1400
    EXPECT_EQ(40u, b.Counters().concealedMs);

    // An underrun: after the rebuffer play starts at the first packet queued.
    ASSERT_TRUE(Take(b));   // 1420
    EXPECT_FALSE(Take(b));
    b.SetStopPlay();
    ASSERT_TRUE(Put(b, 20, 1500));
    for (uint32_t t = 1540; t < 1640; t += 20) ASSERT_TRUE(Put(b, 20, t));
    ASSERT_TRUE(b.IsPlay());
    EXPECT_EQ(0u, b.MissingMs()) << "1440-1480 are not concealed at a restart";
    EXPECT_TRUE(Take(b));   // 1500
    EXPECT_EQ(20u, b.MissingMs()) << "play went on: 1520 is missing";

    // A packet the buffer sheds to shorten itself leaves no hole.
    RealTimeAudioSourceBuffer shed(true, 6);
    shed.SetAllocator(&m_pool);
    for (uint32_t t = 0; t < 200; t += 20) ASSERT_TRUE(Put(shed, 20, t));
    ASSERT_TRUE(Take(shed));
    shed.AdjustBuffer(ADJUST_DROP_OLDEST);
    EXPECT_EQ(0u, shed.MissingMs());
}

TEST_F(SourceBufferTest, OfflinePacketsPlayByThePlayClock) {
    struct Case {
        uint32_t clock;
        bool plays;
        bool stillQueued;
    };
    for (const Case& c : {Case{1000, true, false}, Case{1039, true, false}, Case{990, false, true},
                          Case{1019, true, false}, Case{1040, false, false}, Case{5000, false, false}}) {
        OfflineAudioSourceBuffer b(true);
        FakePlayClock clock;
        b.SetAllocator(&m_pool);
        b.SetSyncTime(&clock);
        ASSERT_TRUE(Put(b, 20, 1000));
        clock.now = c.clock;
        m_log.Take();
        CAudioBuffer* e = b.Read();
        EXPECT_EQ(c.plays, e != nullptr) << c.clock;
        if (e) {
            EXPECT_EQ(1000u, e->m_timestamp);
        }
        b.Free(e);
        EXPECT_EQ(c.stillQueued ? 1u : 0u, b.AudioBufferLen()) << c.clock;
        const bool dropped = !c.plays && !c.stillQueued;
        EXPECT_EQ(dropped ? 1 : 0, CountLine("drop on frame cur " + std::to_string(c.clock) + ", pkt 1000")) << c.clock;
    }
}

TEST_F(SourceBufferTest, OfflineReadSkipsLatePacketsToTheDueOne) {
    OfflineAudioSourceBuffer b(true);
    FakePlayClock clock;
    b.SetAllocator(&m_pool);
    for (uint32_t t = 1000; t < 1100; t += 20) ASSERT_TRUE(Put(b, 20, t));
    EXPECT_EQ(nullptr, b.Read()) << "no play clock: nothing plays";
    b.SetSyncTime(&clock);
    clock.now = 1065;
    CAudioBuffer* e = b.Read();
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(1040u, e->m_timestamp) << "1000 and 1020 are late, 1040 is within its 20 + 20 ms";
    b.Free(e);
    EXPECT_EQ(2, m_log.Count("drop on frame cur 1065"));
    EXPECT_TRUE(b.IsPlay());
    b.Close();
    EXPECT_EQ(0u, b.AudioBufferLen());
}

// Packet headers carry capture times modulo 2^27 ms: a stream running through the wrap keeps
// its order, its concealment and its late drops there, and starts nothing afresh.
TEST_F(SourceBufferTest, CaptureTimesKeepTheirOrderAcrossTheWrapOfTheHeader) {
    RealTimeAudioSourceBuffer b(true, 5);
    FakePlayClock clock;
    b.SetAllocator(&m_pool);
    b.SetSyncTime(&clock);
    const uint32_t start = kAudioTimeMask - 200;   // the wrap falls at the 11th packet
    // Sent in 20-ms steps; 7 and 8 arrive swapped, 12 (just after the wrap) is lost, 9 comes
    // twice.
    const uint32_t order[] = {0, 1, 2, 3, 4, 5, 6, 8, 7, 9, 9, 10, 11, 13, 14, 15, 16, 17, 18, 19};
    uint32_t concealed = 0;
    const auto play = [&] {   // the reader: conceals the hole before the next packet, then plays it
        if (const uint32_t hole = b.MissingMs()) {
            b.SkipMissing(hole);
            concealed += hole;
        }
        return Take(b);
    };
    for (size_t i = 0; i < std::size(order); ++i) {
        const bool repeated = i > 0 && order[i] == order[i - 1];
        EXPECT_EQ(!repeated, Put(b, 20, (start + 20 * order[i]) & kAudioTimeMask)) << i;
        Advance(20);
        if (b.IsPlay()) EXPECT_TRUE(play()) << i;
    }
    while (play()) {
    }
    ASSERT_FALSE(clock.sets.empty());
    for (size_t i = 1; i < clock.sets.size(); ++i) {
        const uint32_t step = (clock.sets[i] - clock.sets[i - 1]) & kAudioTimeMask;
        EXPECT_TRUE(step == 20 || step == 40) << "play went from " << clock.sets[i - 1] << " to " << clock.sets[i];
    }
    EXPECT_EQ(20u, b.Counters().concealedMs) << "the lost packet after the wrap";
    EXPECT_EQ(20u, concealed - b.Counters().stretchedMs) << "the rest bridged the end of the stream";
    EXPECT_EQ(19u, clock.sets.size());
    const RealTimeBufferCounters c = b.Counters();
    EXPECT_EQ(1u, c.late) << "the repeated packet";
    EXPECT_EQ(0u, c.bad);
    EXPECT_EQ(0u, c.resyncs);
}

// Packets stamped anywhere far ahead of the stream, many in a row, are refused as bad: they do
// not start the buffer afresh (which threw the queued audio away and took some of them in, to
// be played an hour ahead later), and the stream plays on without a hole.
TEST_F(SourceBufferTest, AFloodOfFarFuturePacketsIsRefusedAndTheStreamPlaysOn) {
    RealTimeAudioSourceBuffer b(true, 5);
    FakePlayClock clock;
    b.SetAllocator(&m_pool);
    b.SetSyncTime(&clock);
    uint32_t t = 1000;
    for (int i = 0; i < 5; ++i, t += 20, Advance(20)) ASSERT_TRUE(Put(b, 20, t));
    ASSERT_TRUE(Take(b));
    std::mt19937 rng(3);
    for (int i = 0; i < 30; ++i) EXPECT_FALSE(Put(b, 20, 3600000 + rng() % 1000000)) << i;
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(Put(b, 20, 3600000)) << "the same packet again";
    for (int i = 0; i < 50; ++i, t += 20, Advance(20)) {
        EXPECT_TRUE(Put(b, 20, t)) << i;
        EXPECT_EQ(0u, b.MissingMs());
        EXPECT_TRUE(Take(b));
    }
    while (Take(b)) {
    }
    const RealTimeBufferCounters c = b.Counters();
    EXPECT_EQ(0u, c.resyncs);
    EXPECT_EQ(35u, c.bad);
    ASSERT_EQ(55u, clock.sets.size());
    for (size_t i = 0; i < clock.sets.size(); ++i) EXPECT_EQ(1000 + 20 * i, clock.sets[i]);
}

// Ten packets of the stream held back in the network arrive together after their 200-ms hole
// was concealed: they are dropped as late; they do not start the buffer afresh at their old
// audio, which threw the queued packets away and played back in time.
TEST_F(SourceBufferTest, ABatchHeldBackUntilItsHoleWasConcealedIsDroppedAsLate) {
    RealTimeAudioSourceBuffer b(true, 5);
    FakePlayClock clock;
    b.SetAllocator(&m_pool);
    b.SetSyncTime(&clock);
    // Packet i is stamped 1000 + 20 i and sent at 20 i; 20-29 arrive together at 1200.
    std::vector<std::pair<uint32_t, uint32_t>> arrivals;   // (arrival, packet)
    for (uint32_t i = 0; i < 100; ++i) arrivals.push_back({i >= 20 && i < 30 ? 1200 : 20 * i, i});
    std::stable_sort(arrivals.begin(), arrivals.end());
    size_t next = 0;
    uint32_t concealed = 0;
    for (uint32_t now = 0; now < 2500; now += 20, Advance(20)) {
        for (; next < arrivals.size() && arrivals[next].first <= now; ++next)
            Put(b, 20, 1000 + 20 * arrivals[next].second);
        if (!b.IsPlay()) continue;
        if (b.MissingMs() != 0) {
            b.SkipMissing(20);
            concealed += 20;
        } else {
            Take(b);
        }
    }
    const RealTimeBufferCounters c = b.Counters();
    EXPECT_EQ(200u, c.concealedMs) << "the hole, once";
    EXPECT_EQ(concealed, c.concealedMs + c.stretchedMs) << "the rest bridged the buffer running dry";
    EXPECT_EQ(10u, c.late);
    EXPECT_EQ(0u, c.resyncs);
    // The delay the bridging added is shortened again by skipping packets.
    ASSERT_EQ(90u, clock.sets.size() + c.shortened);
    ASSERT_GT(clock.sets.size(), 20u);
    uint32_t skips = 0;
    for (size_t i = 1; i < clock.sets.size(); ++i) {
        const uint32_t step = clock.sets[i] - clock.sets[i - 1];
        if (i == 20) {
            EXPECT_EQ(220u, step);
        } else {
            EXPECT_TRUE(step == 20 || step == 40) << i << ": " << step;
            skips += step == 40;
        }
    }
    EXPECT_EQ(c.shortened, skips) << "each step over a packet is one the buffer skipped";
}

}  // namespace
}  // namespace zmtest
