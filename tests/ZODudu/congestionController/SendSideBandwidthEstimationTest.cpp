#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HookCapture.h"
#include "ZODudu/congestionController/SendSideBandwidthEstimation.h"

namespace bitrate_controller {
namespace {

int32_t Current(const ZBSendSideBandwidthEstimation& bwe) {
    int32_t bitrate = 0;
    uint8_t loss = 0;
    int64_t rtt = 0;
    bwe.CurrentEstimate(&bitrate, &loss, &rtt);
    return bitrate;
}

ZBDelayBasedBwe::Result DelayResult(uint32_t target, bool updated = true) {
    ZBDelayBasedBwe::Result r;
    r.updated = updated;
    r.target_bitrate_bps = target;
    return r;
}

TEST(SendSideBandwidthEstimation, SetBitrates) {
    struct Case {
        const char* name;
        int32_t send, min, max;
        int32_t expectedMin, expectedMax, expectedCurrent;
    };
    const Case cases[] = {
        {"all 0: defaults, estimate unchanged", 0, 0, 0, 40000, 1000000000, 500000},
        {"minimum below the floor", 3000000, 10000, 10000000, 40000, 10000000, 3000000},
        {"negative values: defaults, estimate unchanged", -1, -1, -1, 40000, 1000000000, 500000},
        {"maximum below the minimum", 0, 2000000, 1000000, 2000000, 2000000, 2000000},
        {"send above the maximum", 20000000, 100000, 10000000, 100000, 10000000, 10000000},
        {"send below the minimum", 50000, 100000, 0, 100000, 1000000000, 100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZBSendSideBandwidthEstimation bwe;
        bwe.SetSendBitrate(500000);
        bwe.SetBitrates(c.send, c.min, c.max);
        EXPECT_EQ(bwe.GetMinBitrate(), c.expectedMin);
        // Every step that sets the estimate keeps it within the bounds: the next report shows the
        // bound that now holds.
        bwe.UpdateReceiverEstimate(0, 0);
        EXPECT_EQ(Current(bwe), c.expectedCurrent);
        bwe.SetSendBitrate(2000000000);
        EXPECT_EQ(Current(bwe), c.expectedMax);
        bwe.SetSendBitrate(1);
        EXPECT_EQ(Current(bwe), c.expectedMin);
    }
}

TEST(SendSideBandwidthEstimation, StartPhaseJumpsToTheLargerEstimate) {
    ZBSendSideBandwidthEstimation bwe;
    bwe.SetBitrates(1000000, 0, 0);
    bwe.UpdateReceiverEstimate(0, 5000000);
    bwe.UpdateDelayBasedEstimate(0, DelayResult(2000000));
    EXPECT_EQ(Current(bwe), 1000000);
    bwe.UpdatePacketsLostAndRtt(0, 100, 100);
    EXPECT_EQ(Current(bwe), 2000000);  // the receiver's 5 Mbit/s capped by the delay-based estimate
    // After the start phase the growth starts from the bitrate before the jump, which the history
    // kept: 1,000,000 × 1.08 + 1000.
    bwe.UpdatePacketsLostAndRtt(0, 100, 2100);
    EXPECT_EQ(Current(bwe), 1081000);
}

TEST(SendSideBandwidthEstimation, StartPhaseEndsAfterTwoSecondsAndAtLoss) {
    struct Case {
        const char* name;
        uint8_t loss;
        int64_t secondReportMs;
        int32_t expected;
    };
    const Case cases[] = {
        {"1999 ms", 0, 1999, 5000000},
        {"2000 ms: growth from the history", 0, 2000, 1081000},
        {"loss: no jump", 1, 1000, 1081000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZBSendSideBandwidthEstimation bwe;
        bwe.SetBitrates(1000000, 0, 0);
        bwe.UpdatePacketsLostAndRtt(2, 100, 0);  // first report: 2 % holds
        bwe.UpdateReceiverEstimate(0, 5000000);
        bwe.UpdatePacketsLostAndRtt(c.loss, 100, c.secondReportMs);
        EXPECT_EQ(Current(bwe), c.expected);
    }
}

// At 1 % loss or less the estimate grows to 8 % + 1 kbit/s above the smallest of the last 2.5 s.
TEST(SendSideBandwidthEstimation, GrowthFromTheSmallestOfTheLastTwoAndAHalfSeconds) {
    ZBSendSideBandwidthEstimation bwe;
    bwe.SetBitrates(800000, 0, 0);
    const struct {
        int64_t nowMs;
        uint8_t loss;
        int32_t expected;
    } steps[] = {
        {0, 0, 865000},     // 800000 × 1.08 + 0.5 = 864000.5, truncated, + 1000
        {1000, 1, 865000},  // 800000 still the smallest
        {2499, 0, 865000},
        {2500, 0, 935200},  // 800000 is 2.5 s old: 865000 is the smallest
        {2600, 2, 935200},  // 1 % < loss ≤ 2 %: holds
    };
    for (const auto& s : steps) {
        bwe.UpdatePacketsLostAndRtt(s.loss, 100, s.nowMs);
        EXPECT_EQ(Current(bwe), s.expected) << s.nowMs;
    }
}

// Above 2 % the estimate falls by half the loss fraction, at most once per rtt + 200 ms.
TEST(SendSideBandwidthEstimation, LossDecreases) {
    struct Case {
        const char* name;
        uint8_t loss;
        int64_t nextMs;  // a second report of the same loss
        int32_t first, second;
    };
    const Case cases[] = {
        {"5 %: the fraction in single precision", 5, 10100, 974999, 974999},
        {"50 %", 50, 10100, 750000, 750000},
        {"50 % again after rtt + 200 ms", 50, 10300, 750000, 562500},
        {"50 % again just before", 50, 10299, 750000, 750000},
        {"3 %", 3, 10300, 985000, 970225},
        // More than 100 % is a bad report; it must not turn into a negative (or wrapped) bitrate.
        {"255 %: nothing left, the minimum", 255, 10300, 40000, 40000},
        {"201 %: the minimum", 201, 10300, 40000, 40000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZBSendSideBandwidthEstimation bwe;
        bwe.SetBitrates(1000000, 0, 0);
        bwe.UpdatePacketsLostAndRtt(c.loss, 100, 10000);
        EXPECT_EQ(Current(bwe), c.first);
        bwe.UpdatePacketsLostAndRtt(c.loss, 100, c.nextMs);
        EXPECT_EQ(Current(bwe), c.second);
    }
}

TEST(SendSideBandwidthEstimation, RoundTripTimesOfZeroOrLessAreIgnored) {
    ZBSendSideBandwidthEstimation bwe;
    bwe.SetBitrates(1000000, 0, 0);
    bwe.UpdatePacketsLostAndRtt(50, 1000, 10000);
    for (const int64_t rtt : {0, -1, -1000}) {
        bwe.UpdatePacketsLostAndRtt(50, rtt, 10300);  // 300 ms: a decrease if the rtt were taken
        int32_t bitrate = 0;
        uint8_t loss = 0;
        int64_t lastRtt = 0;
        bwe.CurrentEstimate(&bitrate, &loss, &lastRtt);
        EXPECT_EQ(lastRtt, 1000);
        EXPECT_EQ(loss, 50);
        EXPECT_EQ(bitrate, 750000);
    }
    bwe.UpdatePacketsLostAndRtt(50, 1000, 11199);
    EXPECT_EQ(Current(bwe), 750000);
    bwe.UpdatePacketsLostAndRtt(50, 1000, 11200);
    EXPECT_EQ(Current(bwe), 562500);
}

TEST(SendSideBandwidthEstimation, CapsByReceiverAndDelayBasedEstimates) {
    struct Case {
        const char* name;
        uint32_t receiver;
        ZBDelayBasedBwe::Result delay;
        int32_t expected;
    };
    const Case cases[] = {
        {"no estimate of the receiver (0xFF00 kbit/s) caps nothing below it", 65280000, DelayResult(0, false),
         3000000},
        {"receiver below", 2000000, DelayResult(0, false), 2000000},
        {"delay-based below", 0, DelayResult(1500000), 1500000},
        {"delay-based not updated: ignored", 0, DelayResult(1500000, false), 3000000},
        {"both: the lower", 1000000, DelayResult(1500000), 1000000},
        {"below the minimum: the minimum", 10000, DelayResult(0, false), 40000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZBSendSideBandwidthEstimation bwe;
        bwe.SetBitrates(3000000, 0, 0);
        bwe.UpdateReceiverEstimate(100, c.receiver);
        bwe.UpdateDelayBasedEstimate(100, c.delay);
        EXPECT_EQ(Current(bwe), c.expected);
    }
    // 0xFF00 kbit/s does cap an estimate above it.
    ZBSendSideBandwidthEstimation bwe;
    bwe.SetBitrates(70000000, 0, 0);
    bwe.UpdateReceiverEstimate(0, 65280000);
    EXPECT_EQ(Current(bwe), 65280000);
}

TEST(SendSideBandwidthEstimation, BelowMinimumLineAtMostEveryTenSeconds) {
    HookCapture hook;
    ZBSendSideBandwidthEstimation bwe;
    bwe.SetBitrates(0, 100000, 0);
    for (const int64_t now : {1000, 5000, 11000, 11001, 21001, 21002})
        bwe.UpdateReceiverEstimate(now, 50000);
    EXPECT_EQ(g_hookLines, (std::vector<std::string>{
                               "4:Estimated available bandwidth 0 kbps is below configured min bitrate 100 kbps",
                               "4:Estimated available bandwidth 50 kbps is below configured min bitrate 100 kbps",
                               "4:Estimated available bandwidth 50 kbps is below configured min bitrate 100 kbps",
                           }));
    EXPECT_EQ(Current(bwe), 100000);
}

// Forcing the estimate has no time of its own: it must not write the line more often than the
// timed operations may, nor make them write it again at once.
TEST(SendSideBandwidthEstimation, BelowMinimumLineFromForcedEstimatesIsRatedToo) {
    HookCapture hook;
    ZBSendSideBandwidthEstimation bwe;
    bwe.UpdateReceiverEstimate(1000, 0);  // the estimate 0 raised to the minimum: one line
    bwe.SetBitrates(30000, 100000, 0);
    bwe.SetBitrates(30000, 100000, 0);
    bwe.UpdateReceiverEstimate(5000, 20000);
    EXPECT_EQ(g_hookLines.size(), 1u);
    bwe.UpdateReceiverEstimate(11001, 20000);
    bwe.SetSendBitrate(30000);
    EXPECT_EQ(g_hookLines.size(), 2u);

    // Forced first: one line, and the timed call right after writes none.
    HookCapture fresh;
    ZBSendSideBandwidthEstimation forced;
    forced.SetBitrates(30000, 100000, 0);
    forced.SetSendBitrate(30000);
    forced.UpdateReceiverEstimate(500, 20000);
    EXPECT_EQ(g_hookLines, (std::vector<std::string>{
                               "4:Estimated available bandwidth 30 kbps is below configured min bitrate 100 kbps",
                           }));
    EXPECT_EQ(Current(forced), 100000);
}

}  // namespace
}  // namespace bitrate_controller
