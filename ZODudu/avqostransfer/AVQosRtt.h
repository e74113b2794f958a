// Round-trip times of one stream: the samples of the last 4.5 s, their mean, a smoothed mean and
// a trend of the newest samples.
//
// Lock: m_lock guards every member; nothing outside is called while it is held.
#pragma once

#include <cstdint>
#include <deque>
#include <utility>

#include "framecore/base/WLock.h"

namespace avqos_transfer {

class CAVQosRtt {
public:
    static constexpr int64_t kWindowMs = 4500;

    // One sample at time (ms); samples more than kWindowMs before time go.
    void OnNewRtt(int64_t rtt, int64_t time);
    // The integer mean of the samples, -1 without any.
    int64_t GetAvgRttMs();
    // One smoothing step: 0.3 x mean + 0.7 x the smoothed value (starting from 0); returns and
    // keeps the result.
    int64_t GetNewAvgRttMs();
    // Moves the trend by the newest two samples; true when the newest is at least 40 ms and
    // above 500 ms or the trend above 8. False with fewer than two samples.
    bool IsRttIncrease();
    int64_t GetLastRtt();
    int64_t GetSmoothedRtt();

private:
    WBASELIB::WLock m_lock;
    std::deque<std::pair<int64_t, int64_t>> m_samples;  // (rtt, time), oldest first
    int64_t m_lastRtt = 0;
    int64_t m_smoothed = 0;
    double m_trend = 0.0;
};

}  // namespace avqos_transfer
