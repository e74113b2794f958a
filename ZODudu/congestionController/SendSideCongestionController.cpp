#include "ZODudu/congestionController/SendSideCongestionController.h"

#include <algorithm>
#include <optional>

#include "ZODudu/congestionController/AimdRateControl.h"

namespace bitrate_controller {

std::vector<PacketFeedback> ReceivedPacketFeedbackVector(const std::vector<PacketFeedback>& packets) {
    std::vector<PacketFeedback> received;
    received.reserve(packets.size());
    for (const PacketFeedback& packet : packets)
        if (packet.arrival_time_ms != -1) received.push_back(packet);
    return received;
}

bool ZBNetworkStateChange::Update(uint32_t bitrateBps, uint8_t lossPercent, int64_t rttMs) {
    const bool changed =
        bitrateBps != m_bitrateBps || (bitrateBps > 0 && (lossPercent != m_lossPercent || rttMs != m_rttMs));
    m_bitrateBps = bitrateBps;
    m_lossPercent = lossPercent;
    m_rttMs = rttMs;
    return changed;
}

ZBSendSideCongestionController::ZBSendSideCongestionController(ZBNetworkChangedObserver* observer)
    : m_observer(observer),
      m_bitrateController(ZBBitrateController::CreateBitrateController(&m_clock)),
      m_acknowledgedBitrateEstimator(std::make_unique<ZBAcknowledgedBitrateEstimator>()),
      m_transportFeedbackAdapter(&m_clock),
      m_delayBasedBwe(std::make_unique<ZBDelayBasedBwe>()) {
    m_delayBasedBwe->SetMinBitrate(kInitialMinBitrateBps);
}

void ZBSendSideCongestionController::AddPacket(uint32_t streamId, uint16_t sequenceNumber, uint64_t length,
                                               const PacedPacketInfo& pacing) {
    m_transportFeedbackAdapter.AddPacket(streamId, sequenceNumber, length, pacing);
}

void ZBSendSideCongestionController::OnTransportFeedback(const ZBTransportFeedback& feedback) {
    m_transportFeedbackAdapter.OnTransportFeedback(feedback);
    // Only packets that arrived: the delay-based estimator would take a lost one's arrival time of
    // -1 for a reordered group.
    std::vector<PacketFeedback> received =
        ReceivedPacketFeedbackVector(m_transportFeedbackAdapter.GetTransportFeedbackVector());
    std::sort(received.begin(), received.end(), PacketFeedbackComparator());
    m_acknowledgedBitrateEstimator->IncomingPacketFeedbackVector(received);
    // The estimator answers a present 0 until its first window closed (half a second of arrivals);
    // taken as a measured throughput, an overuse in that time would cut the target to the minimum,
    // from where it takes minutes to grow back. Until then the throughput is unknown, and an overuse
    // halves the target once per round trip instead.
    std::optional<uint32_t> acknowledgedBps = m_acknowledgedBitrateEstimator->bitrate_bps();
    if (acknowledgedBps == 0u) acknowledgedBps.reset();
    ZBDelayBasedBwe::Result result;
    {
        WBASELIB::WAutoLock lock(&m_estimationLock);
        result = m_delayBasedBwe->IncomingPacketFeedbackVector(received, acknowledgedBps, m_clock.TimeInMilliseconds());
    }
    if (!result.updated) return;
    m_bitrateController->OnDelayBasedBweResult(result);
    MaybeTriggerOnNetworkChanged();
}

void ZBSendSideCongestionController::ClearAllPacket() { m_transportFeedbackAdapter.ClearPacket(); }

void ZBSendSideCongestionController::SetBweBitrates(int32_t minBitrateBps, int32_t startBitrateBps,
                                                    int32_t maxBitrateBps) {
    if (minBitrateBps == m_minBitrateBps && startBitrateBps == m_startBitrateBps && maxBitrateBps == m_maxBitrateBps)
        return;
    m_minBitrateBps = minBitrateBps;
    m_startBitrateBps = startBitrateBps;
    m_maxBitrateBps = maxBitrateBps;

    const int32_t minBps = std::max(minBitrateBps, GetMinBitrateBps());
    const int32_t maxBps = maxBitrateBps > 0 ? std::max(maxBitrateBps, minBps) : maxBitrateBps;
    const int32_t startBps = startBitrateBps > 0 ? std::max(startBitrateBps, minBps) : startBitrateBps;
    m_bitrateController->SetBitrates(startBps, minBps, maxBps);
    {
        WBASELIB::WAutoLock lock(&m_estimationLock);
        if (startBps >= 1) m_delayBasedBwe->SetStartBitrate(startBps);
        // The rate controller keeps its minimum unsigned: a negative one would be a floor of 4 Gbit/s
        // that no overuse could cut below.
        m_delayBasedBwe->SetMinBitrate(std::max(minBitrateBps, 0));
    }
    MaybeTriggerOnNetworkChanged();
}

bool ZBSendSideCongestionController::AvailableBandwidth(uint32_t* bitrateBps) {
    return m_bitrateController->AvailableBandwidth(bitrateBps);
}

void ZBSendSideCongestionController::OnRttUpdate(int64_t avgRttMs, int64_t /*maxRttMs*/) {
    WBASELIB::WAutoLock lock(&m_estimationLock);
    m_delayBasedBwe->OnRttUpdate(avgRttMs);
}

uint64_t ZBSendSideCongestionController::GetOutstandingBytes() { return m_transportFeedbackAdapter.GetOutstandingBytes(); }

void ZBSendSideCongestionController::SetSvcMode(bool svcMode) { m_delayBasedBwe->SetSvMode(svcMode); }

void ZBSendSideCongestionController::MaybeTriggerOnNetworkChanged() {
    // One report at a time, from reading the parameters to telling the observer: a feedback and a
    // new range reporting at once could otherwise leave the older triple with the observer last.
    WBASELIB::WAutoLock observerLock(&m_observerLock);
    uint32_t bitrate = 0;
    uint8_t loss = 0;
    int64_t rtt = 0;
    m_bitrateController->GetNetworkParameters(&bitrate, &loss, &rtt);
    // The observer sees the bitrate at single precision.
    bitrate = static_cast<uint32_t>(static_cast<float>(bitrate));
    bool changed;
    {
        WBASELIB::WAutoLock lock(&m_networkStateLock);
        changed = m_networkState.Update(bitrate, loss, rtt);
    }
    if (changed && m_observer) m_observer->OnNetworkChanged(bitrate, bitrate, loss, static_cast<uint32_t>(rtt));
}

}  // namespace bitrate_controller
