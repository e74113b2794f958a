// The clock every class of the bandwidth estimation reads. ZBTimeClock reads the runtime's one
// monotonic clock (WBASELIB::timeGetTimeUs), so a step of the time of day cannot make a delay
// negative, and tests drive it with the runtime's test clock. It has no state: one instance may be
// read from any thread.
#pragma once

#include <cstdint>

namespace bitrate_controller {

class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t TimeInMilliseconds() const = 0;
    virtual int64_t TimeInMicroseconds() const = 0;
};

class ZBTimeClock : public Clock {
public:
    // TimeInMicroseconds() / 1000, truncated.
    int64_t TimeInMilliseconds() const override;
    int64_t TimeInMicroseconds() const override;
};

}  // namespace bitrate_controller
