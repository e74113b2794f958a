#include "ZODudu/congestionController/SendSideBandwidthEstimation.h"

#include <algorithm>

#include "ZODudu/congestionController/BitrateControllerLog.h"

namespace bitrate_controller {

void ZBSendSideBandwidthEstimation::SetBitrates(int32_t sendBitrateBps, int32_t minBitrateBps,
                                                int32_t maxBitrateBps) {
    m_minBitrateConfigured = static_cast<uint32_t>(std::max(minBitrateBps, kDefaultMinBitrateBps));
    if (maxBitrateBps > 0)
        m_maxBitrateConfigured = std::max(static_cast<uint32_t>(maxBitrateBps), m_minBitrateConfigured);
    else
        m_maxBitrateConfigured = kDefaultMaxBitrateBps;
    if (sendBitrateBps > 0) SetSendBitrate(sendBitrateBps);
}

void ZBSendSideBandwidthEstimation::SetSendBitrate(int32_t bitrateBps) {
    m_delayBasedBitrateBps = 0;
    // No time is at hand here; the below-minimum message is rated by the latest time the other
    // operations gave.
    CapBitrateToThresholds(m_latestTimeMs, static_cast<uint32_t>(bitrateBps));
    m_minBitrateHistory.clear();
}

void ZBSendSideBandwidthEstimation::CurrentEstimate(int32_t* bitrateBps, uint8_t* loss, int64_t* rttMs) const {
    *bitrateBps = static_cast<int32_t>(m_currentBitrateBps);
    *loss = m_lastFractionLoss;
    *rttMs = m_lastRoundTripTimeMs;
}

void ZBSendSideBandwidthEstimation::UpdateReceiverEstimate(int64_t nowMs, uint32_t bandwidthBps) {
    m_bweIncomingBps = bandwidthBps;
    CapBitrateToThresholds(nowMs, m_currentBitrateBps);
}

void ZBSendSideBandwidthEstimation::UpdateDelayBasedEstimate(int64_t nowMs, const ZBDelayBasedBwe::Result& result) {
    if (!result.updated) return;
    m_delayBasedBitrateBps = result.target_bitrate_bps;
    CapBitrateToThresholds(nowMs, m_currentBitrateBps);
}

void ZBSendSideBandwidthEstimation::UpdatePacketsLostAndRtt(uint8_t lossPercent, int64_t rttMs, int64_t nowMs) {
    if (rttMs >= 1) m_lastRoundTripTimeMs = rttMs;
    if (m_firstReportTimeMs == -1) m_firstReportTimeMs = nowMs;
    m_lastFractionLoss = lossPercent;
    UpdateEstimate(nowMs);
}

void ZBSendSideBandwidthEstimation::UpdateEstimate(int64_t nowMs) {
    if (m_lastFractionLoss == 0 && nowMs - m_firstReportTimeMs < kStartPhaseMs) {
        const uint32_t candidate = std::max({m_currentBitrateBps, m_bweIncomingBps, m_delayBasedBitrateBps});
        if (candidate != m_currentBitrateBps) {
            m_minBitrateHistory.clear();
            m_minBitrateHistory.emplace_back(nowMs, m_currentBitrateBps);
            CapBitrateToThresholds(nowMs, candidate);
            return;
        }
    }
    UpdateMinHistory(nowMs);
    uint32_t newBitrateBps = m_currentBitrateBps;
    const float loss = float(m_lastFractionLoss) / 100.0f;
    if (loss <= m_lowLossThreshold) {
        newBitrateBps = static_cast<uint32_t>(m_minBitrateHistory.front().second * 1.08 + 0.5) + 1000;
    } else if (loss > m_highLossThreshold) {
        if (nowMs - m_timeLastDecreaseMs >= m_lastRoundTripTimeMs + kBweDecreaseIntervalMs) {
            m_timeLastDecreaseMs = nowMs;
            // A loss above 100 % (a bad report) leaves nothing, not a negative bitrate.
            newBitrateBps = static_cast<uint32_t>(m_currentBitrateBps * std::max(1.0 - 0.5 * double(loss), 0.0));
        }
    }
    CapBitrateToThresholds(nowMs, newBitrateBps);
}

void ZBSendSideBandwidthEstimation::UpdateMinHistory(int64_t nowMs) {
    while (!m_minBitrateHistory.empty() && nowMs - m_minBitrateHistory.front().first >= kBweIncreaseIntervalMs)
        m_minBitrateHistory.pop_front();
    while (!m_minBitrateHistory.empty() && m_currentBitrateBps <= m_minBitrateHistory.back().second)
        m_minBitrateHistory.pop_back();
    m_minBitrateHistory.emplace_back(nowMs, m_currentBitrateBps);
}

void ZBSendSideBandwidthEstimation::CapBitrateToThresholds(int64_t nowMs, uint32_t bitrateBps) {
    m_latestTimeMs = nowMs;
    if (m_bweIncomingBps > 0 && bitrateBps > m_bweIncomingBps) bitrateBps = m_bweIncomingBps;
    if (m_delayBasedBitrateBps > 0 && bitrateBps > m_delayBasedBitrateBps) bitrateBps = m_delayBasedBitrateBps;
    if (bitrateBps > m_maxBitrateConfigured) bitrateBps = m_maxBitrateConfigured;
    if (bitrateBps < m_minBitrateConfigured) {
        if (m_lastLowBitrateLogMs == -1 || nowMs - m_lastLowBitrateLogMs > kLowBitrateLogPeriodMs) {
            BWE_LOG(ZbMeeting::ZBLOG_ERROR,
                    "Estimated available bandwidth %d kbps is below configured min bitrate %d kbps",
                    static_cast<int>(bitrateBps / 1000), static_cast<int>(m_minBitrateConfigured / 1000));
            m_lastLowBitrateLogMs = nowMs;
        }
        bitrateBps = m_minBitrateConfigured;
    }
    m_currentBitrateBps = bitrateBps;
}

}  // namespace bitrate_controller
