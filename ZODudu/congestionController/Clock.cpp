#include "ZODudu/congestionController/Clock.h"

#include "framecore/base/WTime.h"

namespace bitrate_controller {

int64_t ZBTimeClock::TimeInMicroseconds() const { return static_cast<int64_t>(WBASELIB::timeGetTimeUs()); }

int64_t ZBTimeClock::TimeInMilliseconds() const { return TimeInMicroseconds() / 1000; }

}  // namespace bitrate_controller
