// The acknowledged bitrate: how fast the path delivered the packets a feedback reported received.
// ZBBitrateEstimator meters bytes over windows of arrival time (500 ms until it has an estimate,
// 150 ms from then on) and merges each window's rate into one estimate, weighting a sample by how
// close it lies to the estimate and by the estimate's variance. Neither class is thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "ZODudu/congestionController/PacketFeedback.h"

namespace bitrate_controller {

class ZBBitrateEstimator {
public:
    static constexpr int kInitialWindowMs = 500;
    static constexpr int kNoInitialWindowMs = 150;
    static constexpr float kInitialVariance = 50.0f;
    static constexpr float kVarianceGrowth = 5.0f;
    static constexpr float kFastChangeVariance = 200.0f;

    virtual ~ZBBitrateEstimator() = default;
    // bytes arrived at nowMs.
    virtual void Update(int64_t nowMs, int32_t bytes);
    // The estimate in bit/s; 0 (present) before the first one.
    virtual std::optional<uint32_t> bitrate_bps() const;
    // Lets the next samples move the estimate faster.
    virtual void ExpectFastRateChange();

private:
    // The rate of the window this packet closes in kbit/s, or -1 when it closes none. The packet
    // closing a window is counted in the next one.
    float UpdateWindow(int64_t nowMs, int32_t bytes, int windowMs);

    // 64 bits: the peer's arrival times decide when a window closes, so its bytes are not bounded
    // by the window's length.
    int64_t m_sum = 0;
    int32_t m_initialWindowMs = kInitialWindowMs;
    int64_t m_currentWindowMs = 0;
    int64_t m_prevTimeMs = -1;
    float m_bitrateEstimate = -1.0f;  // kbit/s, -1 none yet
    float m_bitrateEstimateVar = kInitialVariance;
};

class ZBAcknowledgedBitrateEstimator {
public:
    // Meters every record found in the send-time history (send time not -1), in the given order.
    void IncomingPacketFeedbackVector(const std::vector<PacketFeedback>& packets);
    std::optional<uint32_t> bitrate_bps() const;

private:
    ZBBitrateEstimator m_bitrateEstimator;
};

}  // namespace bitrate_controller
