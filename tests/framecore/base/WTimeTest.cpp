#include "framecore/base/WTime.h"
#include "framecore/base/WTypes.h"

#include "ClockGuard.h"

#include <gtest/gtest.h>

using namespace WBASELIB;
using basetest::ClockGuard;

TEST(WTime, FrozenClockMovesOnlyWhenAdvanced) {
    ClockGuard g(true);
    uint32_t t0 = GetTickCount();
    Sleep(5);
    EXPECT_EQ(GetTickCount(), t0);
    TestClock::Advance(15000);
    EXPECT_EQ(static_cast<uint32_t>(GetTickCount() - t0), 15000u);
    EXPECT_EQ(timeGetTime(), GetTickCount());
    EXPECT_EQ(RealWaitSlice(1000), 2u);
}

TEST(WTime, ReadingsStayMonotonicAcrossUninstall) {
    uint64_t before;
    {
        ClockGuard g(false);
        TestClock::Advance(60000);
        before = GetTickCount64();
    }
    EXPECT_FALSE(TestClock::Installed());
    EXPECT_GE(GetTickCount64(), before);
    EXPECT_EQ(RealWaitSlice(1000), 1000u);
}

TEST(WTypes, GuidsCompareAsBytesAndResultsBySign) {
    _GUID a{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    _GUID b = a;
    EXPECT_TRUE(a == b);
    b.Data4[7] = 12;
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(FAILED(E_FAIL));
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
}
