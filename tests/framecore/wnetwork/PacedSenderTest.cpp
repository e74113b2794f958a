// Paced sender: the token bucket's decisions step by step, and the rate it holds from 0.5 to
// 50 Mbit/s on the drivable clock.
#include <gtest/gtest.h>

#include "framecore/base/WTime.h"
#include "framecore/wnetwork/PacedSender.h"

using namespace WNET_NETWORK;
namespace TestClock = WBASELIB::TestClock;

namespace {

class PacedSenderTest : public ::testing::Test {
protected:
    void SetUp() override { TestClock::Install(true); }
    void TearDown() override { TestClock::Uninstall(); }
};

TEST_F(PacedSenderTest, SwitchedOffGrantsEverything) {
    PacedSender s;
    s.setBitrate(false, 1000000);
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(s.getPacket(1400));
    EXPECT_EQ(s.GetCheckInterval(), 5000u);
    EXPECT_FALSE(s.IsPaced());
}

TEST_F(PacedSenderTest, ADatagramLargerThanTheBudgetLeavesADebtThatLaterRequestsWaitOut) {
    // 1 Mbit/s = 125 bytes per ms; the bucket holds 5 ms (625 bytes) and starts full. Every
    // 1200-byte datagram overdraws it; the next one goes once the debt is repaid, so they
    // leave 9.6 ms apart on average, as the rate demands.
    PacedSender s;
    s.setBitrate(true, 1000000);
    struct Step {
        uint64_t atMs;
        bool granted;
    };
    const Step steps[] = {
        {0, true},                  // 625 - 1200 = -575
        {1, false}, {4, false},     // -75 at 4 ms
        {5, true},                  // +50 at 5 ms: granted, -1150
        {5, false},                 // at the same instant the bucket is in debt
        {14, false}, {15, true},    // -25, then +100: granted, -1100
        {23, false}, {24, true},    // -100, then +25
    };
    uint64_t now = 0;
    for (const Step& st : steps) {
        TestClock::Advance(st.atMs - now);
        now = st.atMs;
        EXPECT_EQ(s.getPacket(1200), st.granted) << "at " << st.atMs << " ms";
    }
}

TEST_F(PacedSenderTest, BytesOfAFailedSendComeBack) {
    PacedSender s;
    s.setBitrate(true, 2400000);  // 300 bytes per ms, a bucket of 1500 bytes
    ASSERT_TRUE(s.getPacket(1200));
    ASSERT_TRUE(s.getPacket(1200));
    EXPECT_EQ(s.GetAvailableBytes(), -900);
    EXPECT_FALSE(s.getPacket(1200));
    s.addSendPacket(1200);  // the second datagram did not go out after all
    EXPECT_EQ(s.GetAvailableBytes(), 300);
    EXPECT_TRUE(s.getPacket(1200));
}

TEST_F(PacedSenderTest, ZeroBitrateHoldsNothingBack) {
    // A rate that is not known yet must not stop sending for good.
    PacedSender s;
    s.setBitrate(true, 0);
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(s.getPacket(1400));
}

// A greedy sender of 1200-byte datagrams asks every millisecond for two simulated seconds:
// what it is granted stays within one datagram of the rate below and one bucket and one
// datagram above it. Once its queue has run dry (its last request granted), an idle second
// lets a burst of at most a bucket and a datagram go.
TEST_F(PacedSenderTest, HoldsTheConfiguredRateFromHalfAMegabitToFifty) {
    const uint32_t kPacket = 1200;
    const uint64_t kMs = 2000;
    for (uint32_t bitrate : {500000u, 1000000u, 2000000u, 5000000u, 10000000u, 20000000u, 50000000u}) {
        PacedSender s;
        s.setBitrate(true, bitrate);
        const double bucket = bitrate / 8.0 * 0.005;
        uint64_t granted = 0;
        for (uint64_t ms = 0; ms < kMs; ++ms) {
            TestClock::Advance(1);
            while (s.getPacket(kPacket)) granted += kPacket;
        }
        const double allowed = bitrate / 8.0 * (kMs / 1000.0);
        EXPECT_GE(double(granted), allowed - kPacket) << bitrate;
        EXPECT_LE(double(granted), allowed + bucket + kPacket) << bitrate;

        // The last queued datagram leaves; then nothing is asked for a second.
        while (!s.getPacket(kPacket)) TestClock::Advance(1);
        TestClock::Advance(1000);
        uint64_t burst = 0;
        while (s.getPacket(kPacket)) burst += kPacket;
        EXPECT_GE(burst, kPacket) << bitrate;
        EXPECT_LE(double(burst), bucket + kPacket) << bitrate;
    }
}

// A sender that adapts its rate sets it again and again. Each setting keeps the bucket as it
// is (a debt included, no more than full at the new rate), so a greedy sender of datagrams
// larger than the bucket still gets no more than the rate; a lower rate holds at once.
TEST_F(PacedSenderTest, SettingTheRateAgainKeepsTheBucketAndItsDebt) {
    const uint32_t kPacket = 1440;
    const uint64_t kMs = 2000;
    for (uint32_t bitrate : {500000u, 2000000u, 20000000u}) {
        PacedSender s;
        s.setBitrate(true, bitrate);
        uint64_t granted = 0;
        for (uint64_t ms = 0; ms < kMs; ++ms) {
            TestClock::Advance(1);
            if (ms % 10 == 0) s.setBitrate(true, bitrate);
            while (s.getPacket(kPacket)) granted += kPacket;
        }
        const double allowed = bitrate / 8.0 * (kMs / 1000.0);
        const double bucket = bitrate / 8.0 * 0.005;
        EXPECT_GE(double(granted), allowed - kPacket) << bitrate;
        EXPECT_LE(double(granted), allowed + bucket + kPacket) << bitrate;
    }
    PacedSender s;
    s.setBitrate(true, 20000000);  // a bucket of 12500 bytes, full
    s.setBitrate(true, 1000000);   // 625 bytes at most now
    EXPECT_EQ(s.GetAvailableBytes(), 625);
    ASSERT_TRUE(s.getPacket(1200));
    s.setBitrate(true, 1000000);
    EXPECT_EQ(s.GetAvailableBytes(), -575);
    s.setBitrate(false, 1000000);
    s.setBitrate(true, 1000000);  // pacing starts again: a full bucket
    EXPECT_EQ(s.GetAvailableBytes(), 625);
}

// A send thread that is held up while datagrams wait (its last request was refused) finds
// the rate it missed when it runs again, up to 50 ms of it.
TEST_F(PacedSenderTest, ASendThreadHeldUpCatchesUpWhatTheRateAllowed) {
    const uint32_t kPacket = 1000;
    struct Case {
        uint32_t bitrate;
        uint64_t heldMs;
        uint64_t creditedMs;
    } cases[] = {{1000000, 30, 30}, {20000000, 30, 30}, {50000000, 20, 20}, {20000000, 1000, 50}};
    for (const Case& c : cases) {
        PacedSender s;
        s.setBitrate(true, c.bitrate);
        while (s.getPacket(kPacket)) {
        }
        TestClock::Advance(c.heldMs);
        uint64_t burst = 0;
        while (s.getPacket(kPacket)) burst += kPacket;
        const double credited = c.bitrate / 8.0 * (c.creditedMs / 1000.0);
        EXPECT_GE(double(burst), credited - kPacket) << c.bitrate << " held " << c.heldMs;
        EXPECT_LE(double(burst), credited + kPacket) << c.bitrate << " held " << c.heldMs;
    }
}

}  // namespace
