#include "ZODudu/congestionController/BitrateEstimator.h"

#include <cmath>
#include <limits>

namespace bitrate_controller {

void ZBBitrateEstimator::Update(int64_t nowMs, int32_t bytes) {
    const int windowMs = m_bitrateEstimate < 0.0f ? m_initialWindowMs : kNoInitialWindowMs;
    const float sample = UpdateWindow(nowMs, bytes, windowMs);
    if (sample < 0.0f) return;
    // A window of packets of no size (the only way a window meters no bytes) says nothing of the
    // throughput, and an estimate pulled towards 0 by a run of them would end as a tiny value no
    // later sample can move (or, smaller still, a NaN): such a window leaves an estimate as it is.
    if (sample == 0.0f && m_bitrateEstimate > 0.0f) return;
    // An estimate of 0 (a first window of empty packets) gives no scale to weigh a sample against:
    // the sample replaces it, as the first one does.
    if (m_bitrateEstimate <= 0.0f) {
        m_bitrateEstimate = sample;
        return;
    }
    const float scale = 10.0f * std::fabs(m_bitrateEstimate - sample) / m_bitrateEstimate;
    const float sampleUncertainty = scale * scale;
    const float predVar = m_bitrateEstimateVar + kVarianceGrowth;
    m_bitrateEstimate = (sampleUncertainty * m_bitrateEstimate + predVar * sample) / (sampleUncertainty + predVar);
    m_bitrateEstimateVar = sampleUncertainty * predVar / (sampleUncertainty + predVar);
}

float ZBBitrateEstimator::UpdateWindow(int64_t nowMs, int32_t bytes, int windowMs) {
    if (nowMs < m_prevTimeMs) {
        m_sum = 0;
        m_currentWindowMs = 0;
        m_prevTimeMs = -1;
    } else if (m_prevTimeMs >= 0) {
        const int64_t gap = nowMs - m_prevTimeMs;
        m_currentWindowMs += gap;
        if (gap > windowMs) {
            m_sum = 0;
            m_currentWindowMs %= windowMs;
        }
    }
    m_prevTimeMs = nowMs;
    float sample = -1.0f;
    if (m_currentWindowMs >= windowMs) {
        sample = 8.0f * float(m_sum) / float(windowMs);
        m_currentWindowMs -= windowMs;
        m_sum = 0;
    }
    m_sum += bytes;
    return sample;
}

std::optional<uint32_t> ZBBitrateEstimator::bitrate_bps() const {
    if (m_bitrateEstimate < 0.0f) return 0u;
    // Above what 32 bits hold (a peer reporting a huge burst as one instant) the answer is the
    // largest value, not a wrapped one.
    const float bps = m_bitrateEstimate * 1000.0f;
    return bps >= 4294967296.0f ? std::numeric_limits<uint32_t>::max() : static_cast<uint32_t>(bps);
}

void ZBBitrateEstimator::ExpectFastRateChange() { m_bitrateEstimateVar += kFastChangeVariance; }

void ZBAcknowledgedBitrateEstimator::IncomingPacketFeedbackVector(const std::vector<PacketFeedback>& packets) {
    for (const PacketFeedback& packet : packets) {
        if (packet.send_time_ms != -1) m_bitrateEstimator.Update(packet.arrival_time_ms, static_cast<int32_t>(packet.payload_size));
    }
}

std::optional<uint32_t> ZBAcknowledgedBitrateEstimator::bitrate_bps() const { return m_bitrateEstimator.bitrate_bps(); }

}  // namespace bitrate_controller
