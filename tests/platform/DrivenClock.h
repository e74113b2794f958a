// A test whose clock (WBASELIB::TestClock) stands still unless the test advances it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "framecore/base/WTime.h"

namespace zmplatformtest {

class DrivenClock : public ::testing::Test {
protected:
    void SetUp() override { WBASELIB::TestClock::Install(true); }
    void TearDown() override { WBASELIB::TestClock::Uninstall(); }
    static void Advance(uint64_t ms) { WBASELIB::TestClock::Advance(ms); }
};

}  // namespace zmplatformtest
