#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "HookCapture.h"
#include "ZODudu/congestionController/DelayBasedBwe.h"
#include "ZODudu/congestionController/InterArrival.h"
#include "ZODudu/congestionController/TrendlineEstimator.h"

namespace bitrate_controller {
namespace {

// ---- grouping ----

// Feeds one packet sent at sendMs (system time = arrival time unless given).
struct Grouper {
    ZBInterArrival inter{ZBInterArrival::kTimestampGroupLengthTicks, ZBInterArrival::kTimestampToMs, true};
    uint32_t tsDelta = 0;
    int64_t arrivalDelta = 0;
    int32_t sizeDelta = 0;
    bool Feed(int64_t sendMs, int64_t arrivalMs, uint64_t size = 100, int64_t systemMs = -1) {
        return inter.ComputeDeltas(SendTimeToTimestamp(sendMs), arrivalMs, systemMs < 0 ? arrivalMs : systemMs,
                                   size, &tsDelta, &arrivalDelta, &sizeDelta);
    }
    double TsDeltaMs() const { return tsDelta * ZBInterArrival::kTimestampToMs; }
};

TEST(InterArrival, SendTimestampIsSixPointEighteenSecondsShiftedUp) {
    EXPECT_EQ(SendTimeToTimestamp(0), 0u);
    EXPECT_EQ(SendTimeToTimestamp(1000), 1u << 26);
    EXPECT_EQ(SendTimeToTimestamp(5), 1311u << 8);  // (5 × 2^18 + 500) / 1000 = 1311
    EXPECT_EQ(SendTimeToTimestamp(64000), 0u);  // wraps every 64 s
    EXPECT_EQ(SendTimeToTimestamp(64001), SendTimeToTimestamp(1));
}

// Packets 1 ms apart form groups of about 5 ms of send time (a group closes at the first packet
// more than 335544 ticks after its first): one sample per completed pair of groups, whose send
// and arrival deltas agree when the delay is constant.
TEST(InterArrival, GroupsOfFiveMillisecondsOfSendTime) {
    Grouper g;
    std::vector<int> samplesAt;
    for (int i = 0; i < 30; ++i)
        if (g.Feed(i, 100 + i)) {
            samplesAt.push_back(i);
            EXPECT_NEAR(g.TsDeltaMs(), double(g.arrivalDelta), 0.01);
        }
    // Groups 0..4, 5..10, 11..16, 17..21, 22..26.
    EXPECT_EQ(samplesAt, (std::vector<int>{11, 17, 22, 27}));
}

// Group A (sent 0), group B (sent 10 and 13, arrived 110 and 113), then a packet sent 17 ms,
// which lies 7 ms after B's first: it joins B only as part of a burst. A packet sent at 30 closes
// the group after A; its sample tells which.
TEST(InterArrival, BurstRule) {
    struct Case {
        const char* name;
        int64_t sendMs;
        int64_t arrivalMs;
        bool joins;
    };
    const Case cases[] = {
        {"3 ms later, sent 4 ms later", 17, 116, true},
        {"3 ms later, sent 3 ms later: no negative propagation", 16, 116, false},
        {"6 ms later, sent 4 ms later", 17, 119, false},
        {"5 ms later, sent 6 ms later", 19, 118, true},
        {"arrived before the group's last, sent 4 ms later", 17, 112, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Grouper g;
        EXPECT_FALSE(g.Feed(0, 100));
        EXPECT_FALSE(g.Feed(10, 110));
        EXPECT_FALSE(g.Feed(13, 113));
        const bool sampleNow = g.Feed(c.sendMs, c.arrivalMs);
        EXPECT_EQ(sampleNow, !c.joins);  // a new group closes B against A at once
        if (c.joins) {
            ASSERT_TRUE(g.Feed(30, 130));
            EXPECT_NEAR(g.TsDeltaMs(), double(c.sendMs), 0.01);
            EXPECT_EQ(g.arrivalDelta, c.arrivalMs - 100);  // the group's last packet completes it
            EXPECT_EQ(g.sizeDelta, 200);  // three packets against one
        } else {
            EXPECT_NEAR(g.TsDeltaMs(), 13.0, 0.01);
            EXPECT_EQ(g.sizeDelta, 100);
        }
    }
}

TEST(InterArrival, APacketOlderThanItsGroupIsDropped) {
    Grouper g;
    g.Feed(100, 200);
    g.Feed(110, 210);
    EXPECT_FALSE(g.Feed(50, 211, 1000));  // dropped: counts nowhere
    ASSERT_TRUE(g.Feed(120, 220));
    EXPECT_EQ(g.sizeDelta, 0);
    EXPECT_EQ(g.arrivalDelta, 10);
}

// A step of the arrival clock against the local clock of 3 s or more, and three reordered groups
// in a row, empty both groups: the next two groups yield nothing.
TEST(InterArrival, ClockJumpsAndReorderingReset) {
    struct Case {
        const char* name;
        std::function<void(Grouper&)> disturb;  // after groups sent at 0, 10, 20
        const char* line;                       // nullptr: no reset
    };
    const Case cases[] = {
        {"arrival clock 3000 ms ahead",
         [](Grouper& g) {
             g.Feed(30, 3130, 100, 130);
             EXPECT_FALSE(g.Feed(40, 3140, 100, 140));
         },
         "3:The arrival time clock offset has changed (diff = 3000ms), resetting."},
        {"arrival clock 2999 ms ahead",
         [](Grouper& g) {
             g.Feed(30, 3129, 100, 130);
             EXPECT_TRUE(g.Feed(40, 3139, 100, 140));
             EXPECT_EQ(g.arrivalDelta, 3009);
         },
         nullptr},
        {"three reordered groups",
         [](Grouper& g) {
             g.Feed(30, 90);  // a burst with the group sent at 20, which now arrived before the one at 10
             EXPECT_FALSE(g.Feed(40, 140));
             EXPECT_FALSE(g.Feed(50, 150));
             EXPECT_FALSE(g.Feed(60, 160));
         },
         "3:Packets are being reordered on the path from the socket to the bandwidth estimator. Ignoring this "
         "packet for bandwidth estimation, resetting."},
        {"two reordered groups, then the group completes in order",
         [](Grouper& g) {
             g.Feed(30, 90);
             EXPECT_FALSE(g.Feed(40, 140));
             EXPECT_FALSE(g.Feed(50, 150));
             g.Feed(30, 125);  // joins the reordered group, which now arrived after the one before
             EXPECT_TRUE(g.Feed(60, 160));
             EXPECT_EQ(g.arrivalDelta, 15);
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HookCapture hook;
        Grouper g;
        g.Feed(0, 100);
        g.Feed(10, 110);
        g.Feed(20, 120);
        c.disturb(g);
        if (!c.line) {
            EXPECT_TRUE(g_hookLines.empty());
            continue;
        }
        ASSERT_EQ(g_hookLines.size(), 1u);
        EXPECT_EQ(g_hookLines[0].rfind(c.line, 0), 0u) << g_hookLines[0];
        EXPECT_FALSE(g.Feed(200, 1200));
        EXPECT_FALSE(g.Feed(210, 1210));
        EXPECT_TRUE(g.Feed(220, 1220));
    }
}

// ---- overuse detector ----

// Samples of 5 ms send delta; extraMs(i) is how much later than sent sample i arrived.
std::vector<BandwidthUsage> Detect(int count, const std::function<double(int)>& extraMs, double sendDeltaMs = 5) {
    ZBTrendlineEstimator detector(20, 0.85, 4.0);
    std::vector<BandwidthUsage> states;
    double arrival = 1000;
    for (int i = 0; i < count; ++i) {
        const double recvDelta = sendDeltaMs + extraMs(i);
        arrival += recvDelta;
        detector.Update(recvDelta, sendDeltaMs, int64_t(arrival));
        states.push_back(detector.State());
    }
    return states;
}

int FirstIndexOf(const std::vector<BandwidthUsage>& states, BandwidthUsage state) {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i] == state) return int(i);
    return -1;
}

TEST(TrendlineEstimator, Verdicts) {
    struct Case {
        const char* name;
        std::function<double(int)> extraMs;
        double sendDeltaMs;
        BandwidthUsage verdict;
        int firstAt;  // index of the first sample with the verdict; -1 never
    };
    const Case cases[] = {
        // The slope is 0 until the history holds 20 points; from then on a growing queue must stay
        // above the threshold for more than 10 ms of send time over at least two samples: 2.5,
        // 7.5, 12.5 ms with 5 ms sends; 10, 30 ms with 20 ms sends.
        {"constant delay", [](int) { return 0.0; }, 5, kBwOverusing, -1},
        {"constant delay: never underusing", [](int) { return 0.0; }, 5, kBwUnderusing, -1},
        {"growing queue, 5 ms sends", [](int) { return 1.0; }, 5, kBwOverusing, 21},
        {"growing queue, 20 ms sends", [](int) { return 3.0; }, 20, kBwOverusing, 20},
        {"growing queue: normal before 20 points", [](int) { return 1.0; }, 5, kBwNormal, 0},
        {"shrinking queue: underusing at 20 points", [](int) { return -1.0; }, 5, kBwUnderusing, 19},
        // The queue grows for 10 samples and then holds: from the 20th point on the slope is above
        // the threshold for a while but falls, which never turns into overusing.
        {"growing, then holding", [](int i) { return i < 10 ? 3.0 : 0.0; }, 5, kBwOverusing, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FirstIndexOf(Detect(60, c.extraMs, c.sendDeltaMs), c.verdict), c.firstAt);
    }
}

// More than 5000 ms between arrival and send delta: the sample is ignored entirely.
TEST(TrendlineEstimator, AWildSampleLeavesTheDetectorUntouched) {
    const auto base = [](int) { return 0.0; };
    const std::vector<BandwidthUsage> reference = Detect(40, base);
    struct Case {
        double outlierMs;
        bool ignored;
    };
    for (const Case c : {Case{5001, true}, Case{-5001, true}, Case{5000, false}, Case{-5000, false}}) {
        SCOPED_TRACE(c.outlierMs);
        // Sample 10 is wild; with it removed, the sequence must equal the reference.
        std::vector<BandwidthUsage> states = Detect(41, [&](int i) { return i == 10 ? c.outlierMs : 0.0; });
        states.erase(states.begin() + 10);
        EXPECT_EQ(states == reference, c.ignored);
    }
}

// ---- delay-based estimation ----

PacketFeedback Sent(int64_t sendMs, int64_t arrivalMs, uint64_t size = 1200) {
    PacketFeedback packet;
    packet.send_time_ms = sendMs;
    packet.arrival_time_ms = arrivalMs;
    packet.creation_time_ms = sendMs;
    packet.payload_size = size;
    return packet;
}

PacketFeedback Unknown(int64_t arrivalMs) {
    PacketFeedback packet;
    packet.arrival_time_ms = arrivalMs;
    packet.payload_size = 1200;
    return packet;
}

// A sender of one packet per ms, reported every 10 packets; arrivalOf maps send to arrival time.
struct Link {
    ZBDelayBasedBwe bwe;
    int64_t nextSendMs = 10000;
    std::function<int64_t(int64_t)> arrivalOf = [](int64_t send) { return send + 40; };
    std::vector<PacketFeedback> NextPackets(int count = 10) {
        std::vector<PacketFeedback> packets;
        for (int i = 0; i < count; ++i, ++nextSendMs) packets.push_back(Sent(nextSendMs, arrivalOf(nextSendMs)));
        return packets;
    }
    ZBDelayBasedBwe::Result Feedback(std::optional<uint32_t> acked) {
        std::vector<PacketFeedback> packets = NextPackets();
        return bwe.IncomingPacketFeedbackVector(packets, acked, packets.back().arrival_time_ms + 5);
    }
};

TEST(DelayBasedBwe, ConstantDelayIncreasesEveryFeedback) {
    Link link;
    link.bwe.SetStartBitrate(300000);
    uint32_t last = 300000;
    for (int i = 0; i < 100; ++i) {
        const ZBDelayBasedBwe::Result r = link.Feedback(1000000);
        ASSERT_TRUE(r.updated) << i;
        EXPECT_FALSE(r.probe);
        EXPECT_GT(r.target_bitrate_bps, last) << i;
        last = r.target_bitrate_bps;
    }
}

// A queue growing by half a ms per ms sent: overuse cuts to 0.85 × the acknowledged bitrate, or
// without one to half the estimate.
TEST(DelayBasedBwe, GrowingQueueCuts) {
    for (const std::optional<uint32_t> acked : {std::optional<uint32_t>(400000), std::optional<uint32_t>()}) {
        SCOPED_TRACE(acked ? "acknowledged bitrate known" : "no acknowledged bitrate");
        Link link;
        link.bwe.SetStartBitrate(1000000);
        link.arrivalOf = [](int64_t send) { return send + 40 + (send - 10000) / 2; };
        uint32_t before = 0;
        ZBDelayBasedBwe::Result r;
        int feedbacks = 0;
        for (; feedbacks < 20; ++feedbacks) {
            r = link.Feedback(acked);
            ASSERT_TRUE(r.updated);
            if (before && r.target_bitrate_bps < before) break;
            before = r.target_bitrate_bps;
        }
        ASSERT_LT(feedbacks, 20) << "no overuse";
        EXPECT_GE(feedbacks, 2);  // 20 points of history come first (with 10 packets a feedback)
        EXPECT_EQ(r.target_bitrate_bps, acked ? 340000u : before / 2);
    }
}

// Feedback more than 2000 ms after the last one restarts the grouping and the detector, whose
// verdict returns to normal: an underusing detector replaced within a feedback reports the
// recovery.
TEST(DelayBasedBwe, ALongPauseRestartsTheDetector) {
    for (const int64_t pauseMs : {2000, 2001}) {
        SCOPED_TRACE(pauseMs);
        Link link;
        link.bwe.SetStartBitrate(1000000);
        // A queue draining by half a ms per ms sent.
        link.arrivalOf = [](int64_t send) { return send + 3000 - (send - 10000) / 2; };
        for (int i = 0; i < 20; ++i) EXPECT_FALSE(link.Feedback(400000).recovered_from_overuse);
        // The next packets go on as before; their feedback is handled pauseMs after the last one.
        const int64_t lastNow = link.arrivalOf(link.nextSendMs - 1) + 5;
        const std::vector<PacketFeedback> packets = link.NextPackets();
        const ZBDelayBasedBwe::Result r = link.bwe.IncomingPacketFeedbackVector(packets, 400000, lastNow + pauseMs);
        EXPECT_TRUE(r.updated);
        EXPECT_EQ(r.recovered_from_overuse, pauseMs > 2000);
    }
}

// Feedbacks of packets unknown to the send-time history: the fifth in a row halves the estimate;
// an empty feedback (written to the log) does not count and does not break the row; a known
// packet does.
TEST(DelayBasedBwe, FeedbacksOfUnknownPacketsHalveTheEstimate) {
    struct Case {
        const char* sequence;  // U unknown, E empty, K known
        const char* halvedAt;  // per feedback: 'h' halved, '.' no update, '-' not looked at
    };
    const Case cases[] = {
        {"UUUUU", "....h"},
        {"UUUUUUUUUU", "....h....h"},
        {"UUUUEU", ".....h"},
        {"UUUUKUUUU", "....-...."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sequence);
        Link link;
        HookCapture hook;
        link.bwe.SetStartBitrate(1000000);
        uint32_t estimate = 1000000;
        int empties = 0;
        for (size_t i = 0; c.sequence[i]; ++i) {
            ZBDelayBasedBwe::Result r;
            const int64_t now = 20000 + int64_t(i) * 100;
            switch (c.sequence[i]) {
                case 'U':
                    r = link.bwe.IncomingPacketFeedbackVector({Unknown(now - 20), Unknown(now - 10)}, 1000000, now);
                    break;
                case 'E':
                    r = link.bwe.IncomingPacketFeedbackVector({}, 1000000, now);
                    ++empties;
                    break;
                case 'K':
                    r = link.bwe.IncomingPacketFeedbackVector(link.NextPackets(), 1000000, now);
                    estimate = r.target_bitrate_bps;
                    break;
            }
            if (c.halvedAt[i] == '-') continue;
            EXPECT_EQ(r.updated, c.halvedAt[i] == 'h') << i;
            if (c.halvedAt[i] == 'h') {
                estimate /= 2;
                EXPECT_EQ(r.target_bitrate_bps, estimate);
                EXPECT_FALSE(r.probe);
            }
        }
        EXPECT_EQ(int(g_hookLines.size()), empties);
        for (const std::string& line : g_hookLines) EXPECT_EQ(line, "3:Very late feedback received.");
    }
}

TEST(DelayBasedBwe, SvcModeReportsTenMegabitsWhileTheControllerMovesOn) {
    Link svc;
    Link plain;
    svc.bwe.SetStartBitrate(300000);
    plain.bwe.SetStartBitrate(300000);
    svc.bwe.SetSvMode(true);
    for (int i = 0; i < 20; ++i) {
        const ZBDelayBasedBwe::Result r = svc.Feedback(1000000);
        plain.Feedback(1000000);
        EXPECT_TRUE(r.updated);
        EXPECT_EQ(r.target_bitrate_bps, 10000000u);
    }
    svc.bwe.SetSvMode(false);
    const ZBDelayBasedBwe::Result a = svc.Feedback(1000000);
    const ZBDelayBasedBwe::Result b = plain.Feedback(1000000);
    EXPECT_GT(a.target_bitrate_bps, 300000u);
    EXPECT_EQ(a.target_bitrate_bps, b.target_bitrate_bps);
}

// A completed probe cluster's rate becomes the estimate, once.
TEST(DelayBasedBwe, ProbeResultBecomesTheEstimate) {
    std::vector<PacketFeedback> probes;
    ZBProbeBitrateEstimator reference;
    int32_t expected = -1;
    for (int i = 0; i < 5; ++i) {
        PacketFeedback p = Sent(10000 + 2 * i, 10040 + 2 * i);
        p.pacing_info.probe_cluster_id = 1;
        p.pacing_info.probe_cluster_min_probes = 5;
        p.pacing_info.probe_cluster_min_bytes = 6000;
        probes.push_back(p);
        expected = reference.HandleProbeAndEstimateBitrate(p);
    }
    ASSERT_GT(expected, 0);
    ZBDelayBasedBwe bwe;
    bwe.SetStartBitrate(300000);
    const ZBDelayBasedBwe::Result r = bwe.IncomingPacketFeedbackVector(probes, 1000000, 10060);
    EXPECT_TRUE(r.updated);
    EXPECT_TRUE(r.probe);
    EXPECT_EQ(r.target_bitrate_bps, uint32_t(expected));
    // The next feedback is an ordinary update starting from the probe's rate.
    const ZBDelayBasedBwe::Result next = bwe.IncomingPacketFeedbackVector({Sent(10020, 10060)}, 100000000, 10100);
    EXPECT_FALSE(next.probe);
    EXPECT_GE(next.target_bitrate_bps, uint32_t(expected));
}

}  // namespace
}  // namespace bitrate_controller
