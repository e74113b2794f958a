// The sender's final bandwidth estimate. Its own loss-based estimate follows the loss and
// round-trip time the receiver reports: at 1 % loss or less it grows to 8 % + 1 kbit/s above the
// smallest estimate of the last 2.5 s; up to 2 % it holds; above 2 % it falls by half the loss
// fraction, at most once per round-trip time + 200 ms. During the first 2 s after the first
// report, reports of no loss let it jump to the receiver's or the delay-based estimate. Every
// result is capped by the receiver's and the delay-based estimate and kept within the configured
// minimum (at least 40 kbit/s) and maximum.
// No lock of its own: the owner serialises every call.
#pragma once

#include <cstdint>
#include <deque>
#include <utility>

#include "ZODudu/congestionController/DelayBasedBwe.h"

namespace bitrate_controller {

class ZBSendSideBandwidthEstimation {
public:
    static constexpr int32_t kDefaultMinBitrateBps = 40000;
    static constexpr uint32_t kDefaultMaxBitrateBps = 1000000000;
    static constexpr int64_t kStartPhaseMs = 2000;
    static constexpr int64_t kBweIncreaseIntervalMs = 2500;  // window of the minimum history
    static constexpr int64_t kBweDecreaseIntervalMs = 200;   // added to the round-trip time
    static constexpr int64_t kLowBitrateLogPeriodMs = 10000;

    virtual ~ZBSendSideBandwidthEstimation() = default;

    // Minimum and maximum as configured (0 or less: the defaults); a send bitrate above 0 forces
    // the estimate.
    void SetBitrates(int32_t sendBitrateBps, int32_t minBitrateBps, int32_t maxBitrateBps);
    void SetSendBitrate(int32_t bitrateBps);
    void CurrentEstimate(int32_t* bitrateBps, uint8_t* loss, int64_t* rttMs) const;
    int32_t GetMinBitrate() const { return static_cast<int32_t>(m_minBitrateConfigured); }
    // 0: none.
    void UpdateReceiverEstimate(int64_t nowMs, uint32_t bandwidthBps);
    void UpdateDelayBasedEstimate(int64_t nowMs, const ZBDelayBasedBwe::Result& result);
    // A round-trip time of 0 or less keeps the last one.
    void UpdatePacketsLostAndRtt(uint8_t lossPercent, int64_t rttMs, int64_t nowMs);

private:
    void UpdateEstimate(int64_t nowMs);
    void CapBitrateToThresholds(int64_t nowMs, uint32_t bitrateBps);
    void UpdateMinHistory(int64_t nowMs);

    // (time, bitrate), oldest first and in increasing bitrate: the front is the smallest of the
    // window.
    std::deque<std::pair<int64_t, uint32_t>> m_minBitrateHistory;
    uint32_t m_currentBitrateBps = 0;
    uint32_t m_minBitrateConfigured = kDefaultMinBitrateBps;
    uint32_t m_maxBitrateConfigured = kDefaultMaxBitrateBps;
    int64_t m_lastLowBitrateLogMs = -1;
    int64_t m_latestTimeMs = 0;  // the latest time given to a capping step, for SetSendBitrate
    uint8_t m_lastFractionLoss = 0;
    int64_t m_lastRoundTripTimeMs = 0;
    uint32_t m_bweIncomingBps = 0;
    uint32_t m_delayBasedBitrateBps = 0;
    int64_t m_timeLastDecreaseMs = 0;
    int64_t m_firstReportTimeMs = -1;
    float m_lowLossThreshold = 0.01f;
    float m_highLossThreshold = 0.02f;
};

}  // namespace bitrate_controller
