#include "ZODudu/congestionController/BitrateController.h"

#include <algorithm>
#include <limits>

namespace bitrate_controller {

std::unique_ptr<ZBBitrateController> ZBBitrateController::CreateBitrateController(const Clock* clock,
                                                                                  ZBBitrateObserver* observer) {
    return std::make_unique<ZBBitrateControllerImpl>(clock, observer);
}

std::unique_ptr<ZBBitrateController> ZBBitrateController::CreateBitrateController(const Clock* clock) {
    return CreateBitrateController(clock, nullptr);
}

ZBBitrateControllerImpl::ZBBitrateControllerImpl(const Clock* clock, ZBBitrateObserver* observer)
    : m_clock(clock), m_observer(observer), m_bandwidthEstimation(std::make_unique<ZBSendSideBandwidthEstimation>()) {
    MaybeTriggerOnNetworkChanged();
}

int32_t ZBBitrateControllerImpl::OnQosState(const avqos_transfer::AVQosState& state) {
    const int64_t now = m_clock->TimeInMilliseconds();
    // kbit/s to bit/s; a value beyond 32 bits of bit/s caps nothing instead of wrapping to a small cap.
    const uint32_t receiverEstimateBps = static_cast<uint32_t>(
        std::min<uint64_t>(uint64_t{state.dwRemb} * 1000, std::numeric_limits<uint32_t>::max()));
    {
        WBASELIB::WAutoLock lock(&m_lock);
        m_bandwidthEstimation->UpdateReceiverEstimate(now, receiverEstimateBps);
        m_bandwidthEstimation->UpdatePacketsLostAndRtt(static_cast<uint8_t>(state.dwBackFecLossRate & 0xFF),
                                                       int64_t{state.dwRtt}, now);
    }
    MaybeTriggerOnNetworkChanged();
    return 1;
}

void ZBBitrateControllerImpl::SetBitrates(int32_t startBitrateBps, int32_t minBitrateBps, int32_t maxBitrateBps) {
    {
        WBASELIB::WAutoLock lock(&m_lock);
        m_bandwidthEstimation->SetBitrates(startBitrateBps, minBitrateBps, maxBitrateBps);
    }
    MaybeTriggerOnNetworkChanged();
}

void ZBBitrateControllerImpl::ResetBitrates(int32_t startBitrateBps, int32_t minBitrateBps, int32_t maxBitrateBps) {
    {
        WBASELIB::WAutoLock lock(&m_lock);
        m_bandwidthEstimation = std::make_unique<ZBSendSideBandwidthEstimation>();
        m_bandwidthEstimation->SetBitrates(startBitrateBps, minBitrateBps, maxBitrateBps);
    }
    MaybeTriggerOnNetworkChanged();
}

void ZBBitrateControllerImpl::OnDelayBasedBweResult(const ZBDelayBasedBwe::Result& result) {
    if (!result.updated) return;
    {
        WBASELIB::WAutoLock lock(&m_lock);
        if (result.probe) m_bandwidthEstimation->SetSendBitrate(static_cast<int32_t>(result.target_bitrate_bps));
        m_bandwidthEstimation->UpdateDelayBasedEstimate(m_clock->TimeInMilliseconds(), result);
    }
    MaybeTriggerOnNetworkChanged();
}

bool ZBBitrateControllerImpl::AvailableBandwidth(uint32_t* bitrateBps) const {
    WBASELIB::WAutoLock lock(&m_lock);
    int32_t bitrate = 0;
    uint8_t loss = 0;
    int64_t rtt = 0;
    m_bandwidthEstimation->CurrentEstimate(&bitrate, &loss, &rtt);
    if (bitrate <= 0) return false;
    *bitrateBps = static_cast<uint32_t>(std::max(bitrate, m_bandwidthEstimation->GetMinBitrate()));
    return true;
}

bool ZBBitrateControllerImpl::GetNetworkParameters(uint32_t* bitrateBps, uint8_t* lossPercent, int64_t* rttMs) {
    WBASELIB::WAutoLock lock(&m_lock);
    int32_t bitrate = 0;
    m_bandwidthEstimation->CurrentEstimate(&bitrate, lossPercent, rttMs);
    *bitrateBps = static_cast<uint32_t>(std::max(bitrate, m_bandwidthEstimation->GetMinBitrate()));
    const bool changed =
        *bitrateBps != m_lastBitrateBps || *lossPercent != m_lastLossPercent || *rttMs != m_lastRttMs;
    m_lastBitrateBps = *bitrateBps;
    m_lastLossPercent = *lossPercent;
    m_lastRttMs = *rttMs;
    return changed;
}

void ZBBitrateControllerImpl::MaybeTriggerOnNetworkChanged() {
    if (!m_observer) return;
    uint32_t bitrate = 0;
    uint8_t loss = 0;
    int64_t rtt = 0;
    if (GetNetworkParameters(&bitrate, &loss, &rtt)) m_observer->OnBitrateChanged(bitrate);
}

}  // namespace bitrate_controller
