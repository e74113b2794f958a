// The drivable test clock for the scope of one test.
#pragma once

#include "framecore/base/WTime.h"

namespace basetest {

// Installs the test clock (frozen: it moves only when advanced) and removes it at the end.
struct ClockGuard {
    explicit ClockGuard(bool frozen) { WBASELIB::TestClock::Install(frozen); }
    ~ClockGuard() { WBASELIB::TestClock::Uninstall(); }
};

}  // namespace basetest
