#include <gtest/gtest.h>

#include <vector>

#include "ZODudu/WVideo/FrameRateControl.h"
#include "tests/ZODudu/WVideo/VideoLogCapture.h"
#include "tests/platform/DrivenClock.h"

namespace {

using WVideo::CFrameRateControl;

class FrameRateControlTest : public zmplatformtest::DrivenClock {};

// Offers a frame every 10 ms for durationMs and returns the offsets (from the first frame) of
// those that pass.
std::vector<uint32_t> OfferEvery10Ms(CFrameRateControl& control, uint32_t durationMs) {
    std::vector<uint32_t> passed;
    for (uint32_t t = 0; t <= durationMs; t += 10) {
        if (control.RateControl()) passed.push_back(t);
        WBASELIB::TestClock::Advance(10);
    }
    return passed;
}

TEST_F(FrameRateControlTest, FramesEvery10MsPassAtTheRateOf15) {
    CFrameRateControl control;
    ASSERT_EQ(control.GetFrameRate(), 15);
    const std::vector<uint32_t> passed = OfferEvery10Ms(control, 3000);
    // The first frame opens the window and is refused; the next pass 70, 130, 190, 260 ms on.
    ASSERT_GE(passed.size(), 4u);
    EXPECT_EQ(std::vector<uint32_t>(passed.begin(), passed.begin() + 4), (std::vector<uint32_t>{70, 130, 190, 260}));
    EXPECT_EQ(passed.size(), 47u);
}

TEST_F(FrameRateControlTest, SetFrameRateCapsAt60AndIgnoresNonPositive) {
    wvideotest::VideoLogCapture log;
    CFrameRateControl control;
    control.SetFrameRate(100);
    EXPECT_EQ(control.GetFrameRate(), 60);
    control.SetFrameRate(0);
    control.SetFrameRate(-5);
    EXPECT_EQ(control.GetFrameRate(), 60);
    control.SetFrameRate(1);
    EXPECT_EQ(control.GetFrameRate(), 1);
    EXPECT_EQ(log.Count("INF:CFrameRateControl::SetFrameRate"), 4);
    EXPECT_EQ(log.Count("SetFrameRate -5"), 1);
}

TEST_F(FrameRateControlTest, FramesOfferedAtTheSameMillisecondAreRefused) {
    CFrameRateControl control;
    control.SetFrameRate(60);
    EXPECT_FALSE(control.RateControl());  // opens the window
    EXPECT_FALSE(control.RateControl());  // no time has passed
    WBASELIB::TestClock::Advance(17);
    EXPECT_TRUE(control.RateControl());
    EXPECT_FALSE(control.RateControl());
}

}  // namespace
