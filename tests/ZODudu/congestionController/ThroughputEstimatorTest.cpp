// The acknowledged bitrate (windows of arrival time merged into one estimate) and the probe
// bitrate (the send and receive rates of one probe cluster).
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "ZODudu/congestionController/BitrateEstimator.h"
#include "ZODudu/congestionController/ProbeBitrateEstimator.h"

using namespace bitrate_controller;

namespace {

struct Sample {
    int64_t ms;
    int32_t bytes;
};

}  // namespace

TEST(BitrateEstimator, Windows) {
    struct Case {
        const char* name;
        std::vector<Sample> samples;
        uint32_t bps;  // after the last sample
    };
    const Case cases[] = {
        {"1250 bytes every 100 ms close the first window at 500 ms",
         {{0, 1250}, {100, 1250}, {200, 1250}, {300, 1250}, {400, 1250}, {500, 1250}},
         100000},
        {"no estimate before the window closes", {{0, 1250}, {100, 1250}, {499, 1250}}, 0},
        {"the closing packet counts in the next window",
         {{0, 1250}, {100, 1250}, {200, 1250}, {300, 1250}, {400, 1250}, {500, 99999}},
         100000},
        {"a gap longer than the window empties it",
         {{0, 10000}, {100, 10000}, {200, 10000}, {300, 10000}, {400, 10000},
          {1000, 1250}, {1100, 1250}, {1200, 1250}, {1300, 1250}, {1400, 1250}, {1500, 0}},
         100000},
        {"a clock running backwards restarts the window",
         {{1000, 10000}, {1100, 10000}, {1200, 10000}, {1300, 10000}, {1400, 10000},
          {500, 1250}, {600, 1250}, {700, 1250}, {800, 1250}, {900, 1250}, {1000, 0}},
         100000},
        // A peer decides the arrival times: it may report any amount of data as one instant.
        {"more bytes in one window than 32 bits hold",
         {{0, 1000000000}, {0, 1000000000}, {0, 1000000000}, {500, 0}},
         std::numeric_limits<uint32_t>::max()},
        {"a rate above what 32 bits of bit/s hold is the largest value",
         {{0, 300000000}, {500, 0}},
         std::numeric_limits<uint32_t>::max()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZBBitrateEstimator estimator;
        for (const Sample& s : c.samples) estimator.Update(s.ms, s.bytes);
        const std::optional<uint32_t> bps = estimator.bitrate_bps();
        ASSERT_TRUE(bps.has_value());
        EXPECT_EQ(*bps, c.bps);
    }
}

// After 100 kbit/s in the first window, every further window is 150 ms.
TEST(BitrateEstimator, SamplesAreWeighedByTheirDistanceAndTheVariance) {
    struct Case {
        const char* name;
        bool fastChange;
        float afterSecondSample;  // kbit/s; the first further sample equals the estimate
    };
    // A sample equal to the estimate leaves it and sets the variance to 0; the next sample, 200,
    // lies 10 x 100 % off: weight 100 against the variance 0 + 5 (or 205 after the fast change).
    const Case cases[] = {
        {"variance 0 after an equal sample", false, (100.0f * 100 + 5 * 200) / 105},
        {"fast rate change adds 200", true, (100.0f * 100 + 205 * 200) / 305},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZBBitrateEstimator estimator;
        for (int64_t t = 0; t <= 500; t += 100) estimator.Update(t, 1250);
        ASSERT_EQ(estimator.bitrate_bps(), 100000u);
        estimator.Update(600, 625);   // 1250 + 625 bytes in 150 ms: 100 kbit/s
        estimator.Update(650, 3750);  // closes it; 3750 bytes in the next 150 ms: 200 kbit/s
        EXPECT_EQ(estimator.bitrate_bps(), 100000u);
        if (c.fastChange) estimator.ExpectFastRateChange();
        estimator.Update(800, 0);
        ASSERT_TRUE(estimator.bitrate_bps().has_value());
        EXPECT_NEAR(double(*estimator.bitrate_bps()), c.afterSecondSample * 1000.0, 2.0);
    }
}

TEST(BitrateEstimator, AnEstimateOfZeroIsReplacedByTheNextSample) {
    ZBBitrateEstimator estimator;
    for (int64_t t = 0; t <= 500; t += 100) estimator.Update(t, 0);
    EXPECT_EQ(estimator.bitrate_bps(), 0u);
    estimator.Update(600, 1875);
    estimator.Update(650, 0);
    EXPECT_EQ(estimator.bitrate_bps(), 100000u);
}

// Windows that meter no bytes (packets of no size) for a minute and a half, then the earlier rate
// again: the estimate neither sinks towards 0 on the way nor stays stuck (or NaN) afterwards.
TEST(BitrateEstimator, ALongRunOfEmptyWindowsLeavesTheEstimateMovable) {
    ZBBitrateEstimator estimator;
    int64_t t = 0;
    const auto feed = [&](int64_t untilMs, int32_t bytes) {
        for (; t < untilMs; t += 50) estimator.Update(t, bytes);
    };
    feed(1000, 750);  // 750 bytes every 50 ms: 120 kbit/s
    ASSERT_EQ(estimator.bitrate_bps(), 120000u);
    feed(91000, 0);
    EXPECT_GT(*estimator.bitrate_bps(), 100000u);
    feed(101000, 750);
    EXPECT_NEAR(double(*estimator.bitrate_bps()), 120000.0, 1200.0);
}

TEST(AcknowledgedBitrateEstimator, MetersOnlyPacketsFoundInTheSendTimeHistory) {
    ZBAcknowledgedBitrateEstimator estimator;
    EXPECT_EQ(estimator.bitrate_bps(), 0u);
    std::vector<PacketFeedback> packets;
    for (int64_t t = 0; t <= 500; t += 100) {
        PacketFeedback p;
        p.arrival_time_ms = t;
        p.send_time_ms = t - 50;
        p.payload_size = 1250;
        packets.push_back(p);
        PacketFeedback unknown = p;  // not found: no send time
        unknown.send_time_ms = -1;
        unknown.payload_size = 100000;
        packets.push_back(unknown);
    }
    estimator.IncomingPacketFeedbackVector(packets);
    EXPECT_EQ(estimator.bitrate_bps(), 100000u);
}

TEST(ProbeBitrateEstimator, Clusters) {
    struct Probe {
        int32_t cluster;
        int64_t sendMs, arrivalMs;
        uint64_t bytes;
        int32_t result;
    };
    struct Case {
        const char* name;
        int32_t minProbes, minBytes;
        std::vector<Probe> probes;
    };
    // Four packets of 8000 bits sent 10 ms apart: (32000 - 8000) bits in 30 ms, 800 kbit/s.
    const Case cases[] = {
        {"equal rates",
         5, 4000,
         {{1, 0, 100, 1000, -1}, {1, 10, 110, 1000, -1}, {1, 20, 120, 1000, -1}, {1, 30, 130, 1000, 800000}}},
        {"80 % of the packets: 3 of 5 are not enough, 4 are",
         5, 0,
         {{1, 0, 100, 1000, -1}, {1, 10, 110, 1000, -1}, {1, 20, 120, 1000, -1}, {1, 30, 130, 1000, 800000}}},
        {"... and 3 of 4 are",
         4, 0,
         {{1, 0, 100, 1000, -1}, {1, 10, 110, 1000, -1}, {1, 20, 120, 1000, 800000}}},
        {"80 % of the bytes: 3000 of 4000 are not enough, 3200 are",
         0, 4000,
         {{1, 0, 100, 1000, -1}, {1, 10, 110, 1000, -1}, {1, 20, 120, 1000, -1}, {1, 30, 130, 200, 557333}}},
        {"minimums of -1 ask for nothing",
         -1, -1,
         {{1, 0, 100, 1000, -1}, {1, 10, 110, 1000, 800000}}},
        {"all sent within one millisecond",
         0, 0,
         {{1, 5, 100, 1000, -1}, {1, 5, 110, 1000, -1}, {1, 5, 120, 1000, -1}}},
        {"all received within one millisecond",
         0, 0,
         {{1, 0, 100, 1000, -1}, {1, 10, 100, 1000, -1}}},
        {"received below 0.9 of the send rate: 0.95 of the receive rate",
         0, 0,
         {{1, 0, 100, 1000, -1}, {1, 10, 120, 1000, 380000}, {1, 20, 140, 1000, 380000}, {1, 30, 160, 1000, 380000}}},
        {"received a little slower: the receive rate",
         0, 0,
         {{1, 0, 100, 1000, -1}, {1, 10, 111, 1000, 727272}, {1, 20, 122, 1000, 727272}, {1, 30, 133, 1000, 727272}}},
        {"received twice as fast: the send rate",
         0, 0,
         {{1, 0, 100, 1000, -1}, {1, 10, 105, 1000, 800000}, {1, 20, 110, 1000, 800000}, {1, 30, 115, 1000, 800000}}},
        {"received more than twice as fast",
         0, 0,
         {{1, 0, 100, 1000, -1}, {1, 10, 104, 1000, -1}, {1, 20, 108, 1000, -1}, {1, 30, 112, 1000, -1}}},
        {"received over more than a second",
         0, 0,
         {{1, 0, 0, 1000, -1}, {1, 10, 600, 1000, 12666}, {1, 20, 1001, 1000, -1}}},
        {"sent over more than a second",
         0, 0,
         {{1, 0, 100, 1000, -1}, {1, 1001, 110, 1000, -1}}},
        {"clusters are counted apart",
         5, 0,
         {{1, 0, 100, 1000, -1}, {2, 10, 110, 1000, -1}, {1, 20, 120, 1000, -1}, {2, 30, 130, 1000, -1},
          {1, 40, 140, 1000, -1}, {1, 60, 160, 1000, 400000}}},
        {"a cluster idle for more than a second is erased",
         4, 0,
         {{1, 0, 109, 1000, -1}, {1, 10, 109, 1000, -1},
          {1, 1000, 1110, 1000, -1}, {1, 1010, 1120, 1000, -1}, {1, 1020, 1130, 1000, 800000}}},
        {"... but not one idle for a second",
         4, 0,
         {{1, 0, 110, 1000, -1}, {1, 10, 110, 1000, -1}, {1, 20, 1110, 1000, 15200}}},
        {"an idle cluster is erased by a packet of another",
         4, 0,
         {{1, 0, 100, 1000, -1}, {1, 10, 110, 1000, -1}, {2, 1000, 1111, 1000, -1},
          {1, 1000, 1112, 1000, -1}, {1, 1010, 1122, 1000, -1}, {1, 1020, 1132, 1000, 800000}}},
        {"packets of no size",
         0, 0,
         {{1, 0, 100, 0, -1}, {1, 10, 110, 0, -1}}},
        {"a packet of no cluster",
         -1, -1,
         {{-1, 0, 100, 1000, -1}, {-1, 10, 110, 1000, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZBProbeBitrateEstimator estimator;
        for (size_t i = 0; i < c.probes.size(); ++i) {
            const Probe& probe = c.probes[i];
            PacketFeedback p;
            p.send_time_ms = probe.sendMs;
            p.arrival_time_ms = probe.arrivalMs;
            p.payload_size = probe.bytes;
            p.pacing_info.probe_cluster_id = probe.cluster;
            p.pacing_info.probe_cluster_min_probes = c.minProbes;
            p.pacing_info.probe_cluster_min_bytes = c.minBytes;
            EXPECT_EQ(estimator.HandleProbeAndEstimateBitrate(p), probe.result) << "packet " << i;
        }
    }
}

TEST(ProbeBitrateEstimator, AnEstimateIsFetchedOnce) {
    ZBProbeBitrateEstimator estimator;
    EXPECT_EQ(estimator.FetchAndResetLastEstimatedBitrateBps(), std::nullopt);
    PacketFeedback p;
    p.payload_size = 1000;
    p.pacing_info.probe_cluster_id = 1;
    const int64_t arrivals[] = {100, 110, 110};  // the third gives no estimate
    const int32_t results[] = {-1, 800000, -1};
    for (int i = 0; i < 3; ++i) {
        p.send_time_ms = i * 10;
        p.arrival_time_ms = arrivals[i];
        p.pacing_info.probe_cluster_id = i == 2 ? 2 : 1;
        EXPECT_EQ(estimator.HandleProbeAndEstimateBitrate(p), results[i]);
    }
    EXPECT_EQ(estimator.FetchAndResetLastEstimatedBitrateBps(), 800000);
    EXPECT_EQ(estimator.FetchAndResetLastEstimatedBitrateBps(), std::nullopt);
}
