#include "ZODudu/congestionController/TransportFeedbackAdapter.h"

#include <cstdlib>

#include "ZODudu/congestionController/BitrateControllerLog.h"

namespace bitrate_controller {

ZBTransportFeedbackAdapter::ZBTransportFeedbackAdapter(const Clock* clock)
    : m_sendTimeHistory(clock, kSendTimeHistoryWindowMs), m_clock(clock) {}

void ZBTransportFeedbackAdapter::AddPacket(uint32_t /*streamId*/, uint16_t sequenceNumber, uint64_t length,
                                           const PacedPacketInfo& pacing) {
    WBASELIB::WAutoLock lock(&m_lock);
    const int64_t now = m_clock->TimeInMilliseconds();
    PacketFeedback packet;
    packet.creation_time_ms = now;
    packet.sequence_number = sequenceNumber;
    packet.payload_size = length;
    packet.local_net_id = m_localNetId;
    packet.remote_net_id = m_remoteNetId;
    packet.pacing_info = pacing;
    m_sendTimeHistory.AddAndRemoveOld(packet);
    m_sendTimeHistory.OnSentPacket(sequenceNumber, now);
}

void ZBTransportFeedbackAdapter::OnTransportFeedback(const ZBTransportFeedback& feedback) {
    m_lastPacketFeedbackVector = GetPacketFeedbackVector(feedback);
}

std::vector<PacketFeedback> ZBTransportFeedbackAdapter::GetTransportFeedbackVector() const {
    return m_lastPacketFeedbackVector;
}

std::vector<PacketFeedback> ZBTransportFeedbackAdapter::GetPacketFeedbackVector(const ZBTransportFeedback& feedback) {
    const int64_t baseUs = feedback.GetBaseTimeUs();
    const int64_t now = m_clock->TimeInMilliseconds();
    if (m_lastTimestampUs == -1) {
        m_currentOffsetMs = now;
    } else {
        // The base time wraps every 2^24 ticks of 64 ms; the step is the one closest to 0.
        int64_t delta = baseUs - m_lastTimestampUs;
        constexpr int64_t kWrapUs = ZBTransportFeedback::kTimeWrapUs;
        if (std::llabs(delta - kWrapUs) < std::llabs(delta)) {
            delta -= kWrapUs;
        } else if (std::llabs(delta + kWrapUs) < std::llabs(delta)) {
            delta += kWrapUs;
        }
        m_currentOffsetMs += delta / 1000;
    }
    m_lastTimestampUs = baseUs;

    std::vector<PacketFeedback> result;
    if (feedback.GetPacketStatusCount() == 0) {
        BWE_LOG(ZbMeeting::ZBLOG_ERROR, "Empty transport feedback packet received.");
        return result;
    }
    result.reserve(feedback.GetPacketStatusCount());
    int failed = 0;
    {
        WBASELIB::WAutoLock lock(&m_lock);
        uint16_t sequence = feedback.GetBaseSequence();
        int64_t offsetUs = 0;
        const auto lookUp = [&](int64_t arrivalMs, bool remove) {
            PacketFeedback packet;
            packet.arrival_time_ms = arrivalMs;
            packet.sequence_number = sequence;
            if (!m_sendTimeHistory.GetFeedback(&packet, remove)) ++failed;
            if (packet.local_net_id == m_localNetId && packet.remote_net_id == m_remoteNetId) result.push_back(packet);
            ++sequence;
        };
        for (const ZBTransportFeedback::ReceivedPacket& received : feedback.GetReceivedPackets()) {
            while (sequence != received.sequence_number) lookUp(-1, false);
            offsetUs += int64_t{received.delta_ticks} * ZBTransportFeedback::kDeltaScaleUs;
            lookUp(m_currentOffsetMs + offsetUs / 1000, true);
        }
    }
    if (failed > 0) {
        BWE_LOG(ZbMeeting::ZBLOG_ERROR, "Failed to lookup send time for %d packet . Send time history too small?", failed);
    }
    return result;
}

uint64_t ZBTransportFeedbackAdapter::GetOutstandingBytes() {
    WBASELIB::WAutoLock lock(&m_lock);
    return m_sendTimeHistory.GetOutstandingBytes(m_localNetId, m_remoteNetId);
}

void ZBTransportFeedbackAdapter::ClearPacket() {
    WBASELIB::WAutoLock lock(&m_lock);
    m_sendTimeHistory.ClearPacket();
}

}  // namespace bitrate_controller
