// The rate controller of the delay-based estimation: additive increase, multiplicative decrease.
// Per update it takes the overuse detector's verdict and, when known, the acknowledged throughput,
// and keeps the delay-based target bitrate. While the link's capacity is unknown the target grows
// by up to 8 % a second; once it is near a remembered maximum, by about one packet per response
// time. An overuse cuts the target to 0.85 × the throughput and falls back to hold. The target
// never runs ahead of 1.5 × the throughput + 10 kbit/s unless it already was there.
// Not thread-safe: its owner serialises the calls.
#pragma once

#include <cstdint>
#include <optional>

namespace bitrate_controller {

// The overuse detector's verdict.
enum BandwidthUsage : int32_t {
    kBwNormal = 0,
    kBwUnderusing = 1,
    kBwOverusing = 2,
};

struct ZBRateControlInput {
    ZBRateControlInput(BandwidthUsage bwState, const std::optional<uint32_t>& estimatedThroughputBps)
        : bw_state(bwState), estimated_throughput_bps(estimatedThroughputBps) {}

    BandwidthUsage bw_state;
    std::optional<uint32_t> estimated_throughput_bps;  // bit/s
};

// The floor of every bitrate of the module, bit/s.
int32_t GetMinBitrateBps();

class ZBAimdRateControl {
public:
    ZBAimdRateControl();

    void SetStartBitrate(int32_t startBitrateBps);
    // Also raises the current bitrate to the new minimum.
    void SetMinBitrate(int32_t minBitrateBps);
    bool ValidEstimate() const { return m_bitrateIsInitialized; }
    uint32_t LatestEstimate() const { return m_currentBitrateBps; }
    void SetRtt(int64_t rttMs) { m_rttMs = rttMs; }
    // The new current bitrate.
    uint32_t Update(const ZBRateControlInput* input, int64_t nowMs);
    // Forces the estimate (raised to the minimum at most).
    void SetEstimate(int32_t bitrateBps, int64_t nowMs);
    // Whether an overuse may cut again: a round-trip time (10..200 ms) after the last change, or at
    // once when the throughput fell below half the target.
    bool TimeToReduceFurther(int64_t nowMs, uint32_t estimatedThroughputBps) const;
    // The same before any throughput is known; false until the bitrate is initialised.
    bool InitialTimeToReduceFurther(int64_t nowMs) const;

private:
    enum RateControlState : int32_t { kRcHold = 0, kRcIncrease = 1, kRcDecrease = 2 };
    enum RateControlRegion : int32_t { kRcNearMax = 0, kRcMaxUnknown = 2 };

    uint32_t ChangeBitrate(uint32_t newBitrateBps, const ZBRateControlInput& input, int64_t nowMs);
    uint32_t ClampBitrate(uint32_t newBitrateBps, uint32_t estimatedThroughputBps) const;
    uint32_t MultiplicativeRateIncrease(int64_t nowMs, int64_t lastMs, uint32_t currentBitrateBps) const;
    uint32_t AdditiveRateIncrease(int64_t nowMs, int64_t lastMs) const;
    void UpdateMaxThroughputEstimate(float estimatedThroughputKbps);
    bool ThroughputFarBelowTarget(uint32_t estimatedThroughputBps) const;
    int64_t ReductionIntervalMs() const;

    uint32_t m_minConfiguredBitrateBps;
    uint32_t m_currentBitrateBps = 30000000;
    uint32_t m_latestEstimatedThroughputBps = 30000000;
    float m_avgMaxBitrateKbps = -1.0f;
    float m_varMaxBitrateKbps = 0.4f;
    int32_t m_rateControlState = kRcHold;
    int32_t m_rateControlRegion = kRcMaxUnknown;
    int64_t m_timeLastBitrateChange = -1;
    int64_t m_timeFirstThroughputEstimate = -1;
    bool m_bitrateIsInitialized = false;
    float m_beta = 0.85f;
    int64_t m_rttMs = 200;
};

}  // namespace bitrate_controller
