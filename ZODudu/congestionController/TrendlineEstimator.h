// The overuse detector of the delay-based estimation. It accumulates the delay variation of each
// pair of timestamp groups (arrival delta − send delta), smooths it, fits a line to the last 20
// points (arrival time, smoothed delay) and compares the slope, scaled by the gain and by the
// number of samples (at most 60), with a threshold that follows the scaled slope (6..600).
// Overusing needs the scaled slope above the threshold for more than 10 ms of send time over at
// least two samples, without the slope falling; underusing needs it below minus the threshold.
// Not thread-safe.
#pragma once

#include <cstdint>
#include <deque>
#include <utility>

#include "ZODudu/congestionController/AimdRateControl.h"

namespace bitrate_controller {

class DelayIncreaseDetectorInterface {
public:
    virtual ~DelayIncreaseDetectorInterface() = default;
    // One pair of groups: how much later the second arrived and was sent, and its arrival time.
    virtual void Update(double recvDeltaMs, double sendDeltaMs, int64_t arrivalTimeMs) = 0;
    virtual BandwidthUsage State() const = 0;
};

class ZBTrendlineEstimator : public DelayIncreaseDetectorInterface {
public:
    // The threshold does not follow a scaled slope further above it than this.
    static constexpr double kMaxAdaptOffsetMs = 15.0;
    // A sample whose arrival and send delta differ by more than this is ignored entirely.
    static constexpr double kMaxDelayVariationMs = 5000.0;
    static constexpr int kMaxNumDeltas = 1000;
    static constexpr int kMinNumDeltas = 60;

    ZBTrendlineEstimator(uint64_t windowSize, double smoothingCoef, double thresholdGain);

    void Update(double recvDeltaMs, double sendDeltaMs, int64_t arrivalTimeMs) override;
    BandwidthUsage State() const override { return m_hypothesis; }

private:
    void Detect(double trend, double tsDelta, int32_t numOfDeltas, int64_t nowMs);
    void UpdateThreshold(double modifiedTrend, int64_t nowMs);

    uint64_t m_windowSize;
    double m_smoothingCoef;
    double m_thresholdGain;
    int32_t m_numOfDeltas = 0;
    int64_t m_firstArrivalTimeMs = -1;
    double m_accumulatedDelay = 0;
    double m_smoothedDelay = 0;
    std::deque<std::pair<double, double>> m_delayHist;
    double m_trendline = 0;
    double m_kUp = 0.0087;
    double m_kDown = 0.039;
    double m_overusingTimeThreshold = 10;
    double m_threshold = 12.5;
    int64_t m_lastUpdateMs = -1;
    double m_prevTrend = 0;
    double m_timeOverUsing = -1;
    int32_t m_overuseCounter = 0;
    BandwidthUsage m_hypothesis = kBwNormal;
};

}  // namespace bitrate_controller
