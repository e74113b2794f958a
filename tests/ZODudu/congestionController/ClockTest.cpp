// The estimation's clock follows the runtime's drivable monotonic clock.
#include <gtest/gtest.h>

#include "ZODudu/congestionController/Clock.h"
#include "framecore/base/WTime.h"

TEST(ZBTimeClock, ReadsTheRuntimeClockInBothUnits) {
    WBASELIB::TestClock::Install(true);
    const bitrate_controller::ZBTimeClock clock;
    const bitrate_controller::Clock& asClock = clock;
    const int64_t us = asClock.TimeInMicroseconds();
    EXPECT_EQ(us, int64_t(WBASELIB::timeGetTimeUs()));
    EXPECT_EQ(asClock.TimeInMilliseconds(), us / 1000);
    WBASELIB::TestClock::Advance(1500);
    EXPECT_EQ(asClock.TimeInMicroseconds(), us + 1500000);
    EXPECT_EQ(asClock.TimeInMilliseconds(), (us + 1500000) / 1000);
    WBASELIB::TestClock::Uninstall();
}
