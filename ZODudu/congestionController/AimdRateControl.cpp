#include "ZODudu/congestionController/AimdRateControl.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ZODudu/congestionController/BitrateControllerLog.h"

namespace bitrate_controller {

namespace {

// float → unsigned 32-bit, truncating; out-of-range values saturate instead of being undefined.
uint32_t AimdToUnsigned(float value) {
    if (!(value > 0.0f)) return 0;
    if (value >= 4294967296.0f) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(value);
}

// An increase that would pass 2^32 - 1 stops there instead of wrapping to a small bitrate.
uint32_t AddSaturating(uint32_t bitrateBps, uint32_t increaseBps) {
    return static_cast<uint32_t>(
        std::min<uint64_t>(uint64_t(bitrateBps) + increaseBps, std::numeric_limits<uint32_t>::max()));
}

}  // namespace

int32_t GetMinBitrateBps() { return 10000; }

ZBAimdRateControl::ZBAimdRateControl() : m_minConfiguredBitrateBps(static_cast<uint32_t>(GetMinBitrateBps())) {
    BWE_LOG(ZbMeeting::ZBLOG_INFO, "Using aimd rate control with back off factor  %f.", double(m_beta));
}

void ZBAimdRateControl::SetStartBitrate(int32_t startBitrateBps) {
    m_currentBitrateBps = static_cast<uint32_t>(startBitrateBps);
    m_latestEstimatedThroughputBps = m_currentBitrateBps;
    m_bitrateIsInitialized = true;
}

void ZBAimdRateControl::SetMinBitrate(int32_t minBitrateBps) {
    m_minConfiguredBitrateBps = static_cast<uint32_t>(minBitrateBps);
    m_currentBitrateBps = std::max(m_currentBitrateBps, m_minConfiguredBitrateBps);
}

int64_t ZBAimdRateControl::ReductionIntervalMs() const { return std::clamp<int64_t>(m_rttMs, 10, 200); }

bool ZBAimdRateControl::ThroughputFarBelowTarget(uint32_t estimatedThroughputBps) const {
    const uint32_t threshold = static_cast<uint32_t>(0.5 * m_currentBitrateBps);
    return estimatedThroughputBps < threshold;
}

bool ZBAimdRateControl::TimeToReduceFurther(int64_t nowMs, uint32_t estimatedThroughputBps) const {
    if (nowMs - m_timeLastBitrateChange >= ReductionIntervalMs()) return true;
    if (m_bitrateIsInitialized) return ThroughputFarBelowTarget(estimatedThroughputBps);
    return false;
}

bool ZBAimdRateControl::InitialTimeToReduceFurther(int64_t nowMs) const {
    if (!m_bitrateIsInitialized) return false;
    if (nowMs - m_timeLastBitrateChange >= ReductionIntervalMs()) return true;
    return ThroughputFarBelowTarget(m_currentBitrateBps / 2 - 1);
}

uint32_t ZBAimdRateControl::Update(const ZBRateControlInput* input, int64_t nowMs) {
    if (!m_bitrateIsInitialized) {
        const int64_t kInitializationTimeMs = 5000;
        if (m_timeFirstThroughputEstimate < 0) {
            if (input->estimated_throughput_bps) m_timeFirstThroughputEstimate = nowMs;
        } else if (nowMs - m_timeFirstThroughputEstimate > kInitializationTimeMs &&
                   input->estimated_throughput_bps) {
            m_currentBitrateBps = *input->estimated_throughput_bps;
            m_bitrateIsInitialized = true;
        }
    }
    m_currentBitrateBps = ChangeBitrate(m_currentBitrateBps, *input, nowMs);
    return m_currentBitrateBps;
}

void ZBAimdRateControl::SetEstimate(int32_t bitrateBps, int64_t nowMs) {
    m_bitrateIsInitialized = true;
    const uint32_t bitrate = static_cast<uint32_t>(bitrateBps);
    m_currentBitrateBps = ClampBitrate(bitrate, bitrate);
    m_timeLastBitrateChange = nowMs;
}

uint32_t ZBAimdRateControl::ChangeBitrate(uint32_t newBitrateBps, const ZBRateControlInput& input, int64_t nowMs) {
    uint32_t throughputBps = m_latestEstimatedThroughputBps;
    if (input.estimated_throughput_bps) {
        throughputBps = *input.estimated_throughput_bps;
        m_latestEstimatedThroughputBps = throughputBps;
    }
    // Until the first estimate only an overuse may move the bitrate.
    if (!m_bitrateIsInitialized && input.bw_state != kBwOverusing) return m_currentBitrateBps;

    switch (input.bw_state) {
        case kBwNormal:
            if (m_rateControlState == kRcHold) {
                m_timeLastBitrateChange = nowMs;
                m_rateControlState = kRcIncrease;
            }
            break;
        case kBwOverusing:
            m_rateControlState = kRcDecrease;
            break;
        case kBwUnderusing:
            m_rateControlState = kRcHold;
            break;
    }

    const float throughputKbps = float(throughputBps) / 1000.0f;
    // Not a number while no maximum is known: every comparison with it is then false.
    const float stdMaxBitRate = std::sqrt(m_varMaxBitrateKbps * m_avgMaxBitrateKbps);
    switch (m_rateControlState) {
        case kRcHold:
            break;
        case kRcIncrease:
            if (m_avgMaxBitrateKbps >= 0.0f && throughputKbps > m_avgMaxBitrateKbps + 3.0f * stdMaxBitRate) {
                m_rateControlRegion = kRcMaxUnknown;
                m_avgMaxBitrateKbps = -1.0f;
            }
            if (m_rateControlRegion == kRcNearMax)
                newBitrateBps = AddSaturating(newBitrateBps, AdditiveRateIncrease(nowMs, m_timeLastBitrateChange));
            else
                newBitrateBps = AddSaturating(newBitrateBps,
                                              MultiplicativeRateIncrease(nowMs, m_timeLastBitrateChange, newBitrateBps));
            m_timeLastBitrateChange = nowMs;
            break;
        case kRcDecrease:
            newBitrateBps = AimdToUnsigned(m_beta * float(throughputBps) + 0.5f);
            if (newBitrateBps > m_currentBitrateBps) {
                if (m_rateControlRegion != kRcMaxUnknown)
                    newBitrateBps = AimdToUnsigned(m_beta * m_avgMaxBitrateKbps * 1000.0f + 0.5f);
                newBitrateBps = std::min(newBitrateBps, m_currentBitrateBps);
            }
            m_rateControlRegion = kRcNearMax;
            if (throughputKbps < m_avgMaxBitrateKbps - 3.0f * stdMaxBitRate) m_avgMaxBitrateKbps = -1.0f;
            m_bitrateIsInitialized = true;
            UpdateMaxThroughputEstimate(throughputKbps);
            m_rateControlState = kRcHold;
            m_timeLastBitrateChange = nowMs;
            break;
    }
    return ClampBitrate(newBitrateBps, throughputBps);
}

uint32_t ZBAimdRateControl::ClampBitrate(uint32_t newBitrateBps, uint32_t estimatedThroughputBps) const {
    const uint64_t limit = uint64_t(AimdToUnsigned(1.5f * float(estimatedThroughputBps))) + 10000;
    if (newBitrateBps > m_currentBitrateBps && newBitrateBps > limit)
        newBitrateBps = static_cast<uint32_t>(std::max<uint64_t>(m_currentBitrateBps, limit));
    return std::max(newBitrateBps, m_minConfiguredBitrateBps);
}

uint32_t ZBAimdRateControl::MultiplicativeRateIncrease(int64_t nowMs, int64_t lastMs,
                                                       uint32_t currentBitrateBps) const {
    double alpha = 1.08;
    if (lastMs > -1) {
        const int64_t timeSinceLastUpdateMs = std::min<int64_t>(nowMs - lastMs, 1000);
        alpha = std::pow(alpha, double(timeSinceLastUpdateMs) / 1000.0);
    }
    return static_cast<uint32_t>(std::max(currentBitrateBps * (alpha - 1.0), 1000.0));
}

uint32_t ZBAimdRateControl::AdditiveRateIncrease(int64_t nowMs, int64_t lastMs) const {
    const double bitsPerFrame = double(m_currentBitrateBps) / 30.0;
    const double packetsPerFrame = std::ceil(bitsPerFrame / (8.0 * 1000.0));
    const double avgPacketSizeBits = bitsPerFrame / packetsPerFrame;
    // A round-trip time of -100 ms or less (no real one) leaves no response time: the floor rate.
    const int64_t responseTimeMs = m_rttMs + 100;
    const double rate = responseTimeMs > 0 ? avgPacketSizeBits * 1000.0 / double(responseTimeMs) : 0.0;
    const int32_t rateBps = static_cast<int32_t>(std::max(rate, 4000.0));
    // A time before the last change (the halving after late feedback dates it by the arrival time)
    // adds nothing; a gap too long for 32 bits adds what fits.
    const int64_t increaseBps = (nowMs - lastMs) * rateBps / 1000;
    return static_cast<uint32_t>(std::clamp<int64_t>(increaseBps, 0, std::numeric_limits<uint32_t>::max()));
}

void ZBAimdRateControl::UpdateMaxThroughputEstimate(float estimatedThroughputKbps) {
    const float alpha = 0.05f;
    if (m_avgMaxBitrateKbps == -1.0f)
        m_avgMaxBitrateKbps = estimatedThroughputKbps;
    else
        m_avgMaxBitrateKbps = (1.0f - alpha) * m_avgMaxBitrateKbps + alpha * estimatedThroughputKbps;
    const float norm = std::max(m_avgMaxBitrateKbps, 1.0f);
    const float deviation = m_avgMaxBitrateKbps - estimatedThroughputKbps;
    m_varMaxBitrateKbps = (1.0f - alpha) * m_varMaxBitrateKbps + deviation * (alpha * deviation) / norm;
    m_varMaxBitrateKbps = std::clamp(m_varMaxBitrateKbps, 0.4f, 2.5f);
}

}  // namespace bitrate_controller
