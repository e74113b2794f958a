#include "ZODudu/congestionController/DelayBasedBwe.h"

#include "ZODudu/congestionController/BitrateControllerLog.h"

namespace bitrate_controller {

ZBDelayBasedBwe::ZBDelayBasedBwe()
    : m_delayDetector(std::make_unique<ZBTrendlineEstimator>(kTrendlineWindowSize, kTrendlineSmoothingCoeff,
                                                             kTrendlineThresholdGain)) {}

void ZBDelayBasedBwe::ResetDetector() {
    m_interArrival = std::make_unique<ZBInterArrival>(ZBInterArrival::kTimestampGroupLengthTicks,
                                                      ZBInterArrival::kTimestampToMs, true);
    m_delayDetector = std::make_unique<ZBTrendlineEstimator>(kTrendlineWindowSize, kTrendlineSmoothingCoeff,
                                                             kTrendlineThresholdGain);
}

ZBDelayBasedBwe::Result ZBDelayBasedBwe::IncomingPacketFeedbackVector(
    const std::vector<PacketFeedback>& packetFeedbackVector, std::optional<uint32_t> acknowledgedBitrateBps,
    int64_t nowMs) {
    if (packetFeedbackVector.empty()) {
        BWE_LOG(ZbMeeting::ZBLOG_WARNING, "Very late feedback received.");
        return Result();
    }
    bool deltaSampleFound = false;
    bool recoveredFromOveruse = false;
    BandwidthUsage prevDetectorState = m_delayDetector->State();
    for (const PacketFeedback& packetFeedback : packetFeedbackVector) {
        // Packets unknown to the send-time history carry no send time.
        if (packetFeedback.send_time_ms < 0) continue;
        deltaSampleFound = true;
        IncomingPacketFeedback(packetFeedback, nowMs);
        if (prevDetectorState == kBwUnderusing && m_delayDetector->State() == kBwNormal) recoveredFromOveruse = true;
        prevDetectorState = m_delayDetector->State();
    }
    if (!deltaSampleFound) {
        if (++m_consecutiveDelayedFeedbacks >= kMaxConsecutiveFailedLookups) {
            m_consecutiveDelayedFeedbacks = 0;
            return OnLongFeedbackDelay(packetFeedbackVector.back().arrival_time_ms);
        }
        return Result();
    }
    m_consecutiveDelayedFeedbacks = 0;
    return MaybeUpdateEstimate(acknowledgedBitrateBps, recoveredFromOveruse, nowMs);
}

ZBDelayBasedBwe::Result ZBDelayBasedBwe::OnLongFeedbackDelay(int64_t arrivalTimeMs) {
    m_rateControl.SetEstimate(static_cast<int32_t>(m_rateControl.LatestEstimate() / 2), arrivalTimeMs);
    Result result;
    result.updated = true;
    result.probe = false;
    result.target_bitrate_bps = m_rateControl.LatestEstimate();
    return result;
}

void ZBDelayBasedBwe::IncomingPacketFeedback(const PacketFeedback& packetFeedback, int64_t nowMs) {
    if (m_lastSeenPacketMs == -1 || nowMs - m_lastSeenPacketMs > kStreamTimeOutMs) ResetDetector();
    m_lastSeenPacketMs = nowMs;

    const uint32_t timestamp = SendTimeToTimestamp(packetFeedback.send_time_ms);
    uint32_t timestampDelta = 0;
    int64_t arrivalTimeDeltaMs = 0;
    int32_t sizeDelta = 0;
    if (m_interArrival->ComputeDeltas(timestamp, packetFeedback.arrival_time_ms, nowMs, packetFeedback.payload_size,
                                      &timestampDelta, &arrivalTimeDeltaMs, &sizeDelta)) {
        const double timestampDeltaMs = timestampDelta * ZBInterArrival::kTimestampToMs;
        m_delayDetector->Update(double(arrivalTimeDeltaMs), timestampDeltaMs, packetFeedback.arrival_time_ms);
    }
    if (packetFeedback.pacing_info.probe_cluster_id != -1)
        m_probeBitrateEstimator.HandleProbeAndEstimateBitrate(packetFeedback);
}

ZBDelayBasedBwe::Result ZBDelayBasedBwe::MaybeUpdateEstimate(std::optional<uint32_t> acknowledgedBitrateBps,
                                                             bool recoveredFromOveruse, int64_t nowMs) {
    Result result;
    const std::optional<int32_t> probeBitrateBps = m_probeBitrateEstimator.FetchAndResetLastEstimatedBitrateBps();
    if (m_delayDetector->State() == kBwOverusing) {
        if (acknowledgedBitrateBps) {
            if (m_rateControl.TimeToReduceFurther(nowMs, *acknowledgedBitrateBps))
                result.updated = UpdateEstimate(nowMs, acknowledgedBitrateBps, &result.target_bitrate_bps);
        } else if (m_rateControl.ValidEstimate() && m_rateControl.InitialTimeToReduceFurther(nowMs)) {
            m_rateControl.SetEstimate(static_cast<int32_t>(m_rateControl.LatestEstimate() / 2), nowMs);
            result.updated = true;
            result.probe = false;
            result.target_bitrate_bps = m_rateControl.LatestEstimate();
        }
    } else if (probeBitrateBps) {
        result.probe = true;
        result.updated = true;
        result.target_bitrate_bps = static_cast<uint32_t>(*probeBitrateBps);
        m_rateControl.SetEstimate(*probeBitrateBps, nowMs);
    } else {
        result.updated = UpdateEstimate(nowMs, acknowledgedBitrateBps, &result.target_bitrate_bps);
        result.recovered_from_overuse = recoveredFromOveruse;
        if (m_svMode.load(std::memory_order_relaxed)) result.target_bitrate_bps = kSvcTargetBitrateBps;
    }
    return result;
}

bool ZBDelayBasedBwe::UpdateEstimate(int64_t nowMs, std::optional<uint32_t> acknowledgedBitrateBps,
                                     uint32_t* targetBitrateBps) {
    const ZBRateControlInput input(m_delayDetector->State(), acknowledgedBitrateBps);
    *targetBitrateBps = m_rateControl.Update(&input, nowMs);
    return m_rateControl.ValidEstimate();
}

}  // namespace bitrate_controller
