#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "HookCapture.h"
#include "ZODudu/congestionController/AimdRateControl.h"

namespace bitrate_controller {
namespace {

uint32_t Step(ZBAimdRateControl& rc, BandwidthUsage usage, std::optional<uint32_t> throughput, int64_t nowMs) {
    const ZBRateControlInput input(usage, throughput);
    return rc.Update(&input, nowMs);
}

TEST(AimdRateControl, LogsItsBackOffFactorWhenCreated) {
    HookCapture hook;
    ZBAimdRateControl rc;
    ASSERT_EQ(g_hookLines.size(), 1u);
    EXPECT_EQ(g_hookLines[0], "1:Using aimd rate control with back off factor  0.850000.");
    EXPECT_EQ(GetMinBitrateBps(), 10000);
}

// Until initialised only an overuse moves the bitrate; a throughput-bearing update starts a 5 s
// wait, after which the throughput becomes the bitrate and the increase starts from hold.
TEST(AimdRateControl, BeforeInitialisationOnlyAnOveruseMovesTheBitrate) {
    ZBAimdRateControl rc;
    EXPECT_FALSE(rc.ValidEstimate());
    EXPECT_EQ(Step(rc, kBwNormal, std::nullopt, 0), 30000000u);  // no throughput: the wait does not start
    EXPECT_EQ(Step(rc, kBwNormal, 500000, 1000), 30000000u);
    EXPECT_EQ(Step(rc, kBwUnderusing, 500000, 3000), 30000000u);
    EXPECT_EQ(Step(rc, kBwNormal, 500000, 6000), 30000000u);  // 5000 ms: not yet
    EXPECT_FALSE(rc.ValidEstimate());
    EXPECT_EQ(Step(rc, kBwNormal, std::nullopt, 6001), 30000000u);  // needs a throughput
    // Initialised at the throughput; the increase starts now, so the first one is the 1 kbit/s floor
    // (an increase begun at the first normal verdict would give 8 %).
    EXPECT_EQ(Step(rc, kBwNormal, 500000, 6002), 501000u);
    EXPECT_TRUE(rc.ValidEstimate());
}

TEST(AimdRateControl, OveruseCutsToTheBackOffOfTheThroughput) {
    struct Case {
        const char* name;
        int32_t start;  // 0: not initialised (30,000,000)
        bool nearMax;   // an earlier cut at 1,000,000 left an average maximum of 1000 kbit/s
        uint32_t throughput;
        uint32_t expected;
    };
    const Case cases[] = {
        {"throughput 0 gives the minimum", 0, false, 0, 10000},
        {"not initialised", 0, false, 1000000, 850000},
        {"initialised", 2000000, false, 1000000, 850000},
        {"cut rounds to nearest", 2000000, false, 1000001, 850001},
        {"throughput above the rate, max unknown: unchanged", 1500000, false, 2000000, 1500000},
        {"throughput above the rate, near max: back off of the average", 1500000, true, 2000000, 850000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZBAimdRateControl rc;
        int64_t now = 0;
        if (c.start) rc.SetStartBitrate(c.start);
        if (c.nearMax) {
            Step(rc, kBwOverusing, 1000000, now);
            rc.SetEstimate(c.start, ++now);
        }
        EXPECT_EQ(Step(rc, kBwOverusing, c.throughput, now + 1000), c.expected);
        EXPECT_TRUE(rc.ValidEstimate());
        // The cut falls back to hold: an underuse keeps the rate, a normal verdict starts anew.
        EXPECT_EQ(Step(rc, kBwUnderusing, c.throughput, now + 2000), c.expected);
    }
}

TEST(AimdRateControl, IncreaseByRegion) {
    struct Case {
        const char* name;
        bool nearMax;
        int64_t rttMs;
        uint32_t bitrate;
        uint32_t throughput;  // of the update under test
        int64_t sinceChangeMs;
        uint32_t increase;
    };
    const Case cases[] = {
        {"max unknown, 400 ms", false, 200, 1000000, 1000000, 400, 31263},
        {"max unknown, floor of 1 kbit/s", false, 200, 100000, 100000, 50, 1000},
        {"max unknown, at most a second counted", false, 200, 1000000, 1000000, 3000, 80000},
        {"near max, rtt 100", true, 100, 1200000, 1200000, 100, 4000},
        {"near max, rtt 200", true, 200, 1200000, 1200000, 100, 2666},
        {"near max, floor of 4 kbit/s", true, 100, 15000, 15000, 100, 400},
        // No real round-trip time: no response time to spread a packet over, the floor rate.
        {"near max, rtt -100", true, -100, 1200000, 1200000, 100, 400},
        {"near max, rtt -150", true, -150, 1200000, 1200000, 100, 400},
        {"near max, now before the last change: nothing", true, 100, 1200000, 1200000, -10, 0},
        {"near max, throughput far above the average: max unknown again", true, 200, 1200000, 1700000, 400, 37515},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZBAimdRateControl rc;
        rc.SetRtt(c.rttMs);
        rc.SetStartBitrate(c.nearMax ? 2 * c.bitrate : c.bitrate);
        if (c.nearMax) Step(rc, kBwOverusing, c.bitrate, 0);  // average maximum = the bitrate
        Step(rc, kBwNormal, c.bitrate, 0);                     // hold → increase
        rc.SetEstimate(c.bitrate, 0);                          // back to the bitrate, last change at 0
        EXPECT_EQ(Step(rc, kBwNormal, c.throughput, c.sinceChangeMs), c.bitrate + c.increase);
    }
}

// The target never passes 1.5 × throughput + 10 kbit/s by an increase; one already above stays.
TEST(AimdRateControl, IncreaseStopsAtOneAndAHalfTimesTheThroughput) {
    struct Case {
        const char* name;
        int32_t start;
        uint32_t throughput;
        uint32_t expected;  // after two increases, at 0 and at 1000 ms
    };
    const Case cases[] = {
        {"below the limit", 150000, 1000000, 163080},
        {"reaches the limit", 150000, 100000, 160000},
        {"already above it", 1000000, 100000, 1000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZBAimdRateControl rc;
        rc.SetStartBitrate(c.start);
        Step(rc, kBwNormal, c.throughput, 0);
        EXPECT_EQ(Step(rc, kBwNormal, c.throughput, 1000), c.expected);
    }
}

// Near the top of the 32-bit range an increase stops at 2^32 - 1 instead of wrapping round to a
// small bitrate, and the limit of 1.5 × the throughput, beyond 2^32, limits nothing.
TEST(AimdRateControl, IncreaseNearTheTopOfTheRangeDoesNotWrap) {
    for (const bool nearMax : {false, true}) {
        SCOPED_TRACE(nearMax ? "near max" : "max unknown");
        ZBAimdRateControl rc;
        const uint32_t throughput = 4200000000u;
        Step(rc, kBwNormal, throughput, 0);
        EXPECT_EQ(Step(rc, kBwNormal, throughput, 5001), 4200001000u);  // initialised from the throughput
        if (nearMax) {
            rc.SetRtt(-150);  // the floor rate of 4 kbit/s a second
            EXPECT_EQ(Step(rc, kBwOverusing, throughput, 5002), 3570000128u);  // 0.85 × the throughput
            Step(rc, kBwNormal, throughput, 5003);
            for (int64_t now = 600000; now <= 600000 * 1000; now += 600000) Step(rc, kBwNormal, throughput, now);
            EXPECT_EQ(rc.LatestEstimate(), 4294967295u);
        } else {
            EXPECT_EQ(Step(rc, kBwNormal, throughput, 6001), 4294967295u);
        }
    }
}

TEST(AimdRateControl, MinimumBitrate) {
    ZBAimdRateControl rc;
    rc.SetStartBitrate(30000);
    rc.SetMinBitrate(20000);
    EXPECT_EQ(rc.LatestEstimate(), 30000u);
    rc.SetMinBitrate(50000);
    EXPECT_EQ(rc.LatestEstimate(), 50000u);  // raised at once
    EXPECT_EQ(Step(rc, kBwOverusing, 0, 1000), 50000u);
    rc.SetEstimate(1, 2000);
    EXPECT_EQ(rc.LatestEstimate(), 50000u);
}

TEST(AimdRateControl, TimeToReduceFurther) {
    struct Case {
        const char* name;
        int64_t rttMs;
        int64_t sinceChangeMs;
        uint32_t throughput;
        bool expected;
    };
    const Case cases[] = {
        {"within the rtt, throughput at half", 200, 199, 500000, false},
        {"within the rtt, throughput below half", 200, 199, 499999, true},
        {"one rtt", 200, 200, 1000000, true},
        {"rtt above 200 counts as 200", 1000, 200, 1000000, true},
        {"rtt below 10 counts as 10", 1, 9, 1000000, false},
        {"rtt below 10, 10 ms", 1, 10, 1000000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZBAimdRateControl rc;
        rc.SetRtt(c.rttMs);
        rc.SetEstimate(1000000, 0);
        EXPECT_EQ(rc.TimeToReduceFurther(c.sinceChangeMs, c.throughput), c.expected);
        EXPECT_TRUE(rc.InitialTimeToReduceFurther(c.sinceChangeMs));
    }
    ZBAimdRateControl fresh;
    EXPECT_FALSE(fresh.InitialTimeToReduceFurther(1000));
    EXPECT_TRUE(fresh.TimeToReduceFurther(1000, 30000000));  // no change yet: long ago
}

}  // namespace
}  // namespace bitrate_controller
