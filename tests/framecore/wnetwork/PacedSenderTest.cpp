// Paced sender: the byte budget's decisions step by step, and the rate it holds over a
// simulated second on the drivable clock.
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

TEST_F(PacedSenderTest, SwitchedOffGrantsEverythingAndCountsNothing) {
    PacedSender s;
    s.setBitrate(false, 0);
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(s.getPacket(1400));
    EXPECT_EQ(s.GetSentInWindow(), 0u);
    EXPECT_EQ(s.GetCheckInterval(), 2000u);
}

TEST_F(PacedSenderTest, BudgetDecisionsWithinOneWindow) {
    // 8 Mbit/s = 1 byte per microsecond, 1200-byte datagrams, 2000 us windows. Times are
    // relative to the request that opened the window after an idle period.
    PacedSender s;
    s.setBitrate(true, 8000000);
    ASSERT_TRUE(s.getPacket(1200));  // after idle: granted, and the window it closes forgives it
    EXPECT_EQ(s.GetSentInWindow(), 0u);
    struct Step {
        uint64_t atMs;  // whole milliseconds keep the frozen clock exact
        bool granted;
        uint64_t counterAfter;
    };
    // At 1 byte/us and whole-ms steps: 1200 granted at 0, refused at 1 ms (1000 < 1200), granted
    // at 2 ms is the window close (elapsed 2000 >= 2000): 2000 >= 1200 grants, then the window
    // resets; the request at the same instant opens the new window.
    const Step steps[] = {
        {0, true, 1200},
        {1, false, 1200},
        {2, true, 0},   // judged against the old window, then the window closes
        {2, true, 1200},
    };
    uint64_t now = 0;
    for (const Step& st : steps) {
        if (st.atMs > now) {
            TestClock::Advance(st.atMs - now);
            now = st.atMs;
        }
        EXPECT_EQ(s.getPacket(1200), st.granted) << "at " << st.atMs << " ms";
        EXPECT_EQ(s.GetSentInWindow(), st.counterAfter) << "at " << st.atMs << " ms";
    }
}

TEST_F(PacedSenderTest, RefusedAtWindowCloseThenGrantedAtSameInstant) {
    PacedSender s;
    s.setBitrate(true, 4000000);  // 0.5 byte/us: 1000 bytes per 2 ms window
    ASSERT_TRUE(s.getPacket(100));  // opens the window
    ASSERT_TRUE(s.getPacket(1400)); // counter 1400
    TestClock::Advance(2);          // allowed 1000 < 1400: refused, but the window closes
    EXPECT_FALSE(s.getPacket(1400));
    EXPECT_EQ(s.GetSentInWindow(), 0u);
    EXPECT_TRUE(s.getPacket(1400));
}

TEST_F(PacedSenderTest, GivingBackOnlySubtractsWhatWasCounted) {
    PacedSender s;
    s.setBitrate(true, 8000000);
    ASSERT_TRUE(s.getPacket(1));
    ASSERT_TRUE(s.getPacket(1200));
    s.addSendPacket(1500);  // not smaller than the counter: nothing changes
    EXPECT_EQ(s.GetSentInWindow(), 1200u);
    s.addSendPacket(200);
    EXPECT_EQ(s.GetSentInWindow(), 1000u);
}

TEST_F(PacedSenderTest, ZeroBitrateStillGrantsTheFirstDatagramOfAWindow) {
    PacedSender s;
    s.setBitrate(true, 0);
    ASSERT_TRUE(s.getPacket(1));
    EXPECT_TRUE(s.getPacket(1400));
    EXPECT_FALSE(s.getPacket(1400));
}

// A greedy sender asking every millisecond (the drivable clock's step) for one simulated
// second. The budget is never exceeded by more than two datagrams per window (one granted on
// the last check of a window plus the one that closes it). Asking once per millisecond reaches
// only the first half of each 2 ms window before it closes, so at least half the rate gets
// through; the paced send thread asks every 200 us and so comes close to the full rate.
TEST_F(PacedSenderTest, HoldsTheConfiguredRateOverASecond) {
    const uint32_t kPacket = 1200;
    for (uint32_t bitrate : {2000000u, 10000000u, 50000000u, 200000000u}) {
        PacedSender s;
        s.setBitrate(true, bitrate);
        ASSERT_TRUE(s.getPacket(kPacket));  // opens the first window
        uint64_t granted = 0;
        for (int step = 0; step < 1000; ++step) {
            TestClock::Advance(1);
            // The sender keeps asking while it is granted, as a paced thread drains a queue.
            for (int burst = 0; burst < 100000 && s.getPacket(kPacket); ++burst) granted += kPacket;
        }
        const double expected = double(bitrate) / 8.0;
        const double windows = 1e6 / 2000.0;
        EXPECT_LE(double(granted), expected + 2 * windows * kPacket) << bitrate;
        EXPECT_GE(double(granted), expected / 2 - windows * kPacket) << bitrate;
    }
}

}  // namespace
