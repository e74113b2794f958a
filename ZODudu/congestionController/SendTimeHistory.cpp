#include "ZODudu/congestionController/SendTimeHistory.h"

namespace bitrate_controller {

ZBSendTimeHistory::ZBSendTimeHistory(const Clock* clock, int64_t packetAgeLimitMs)
    : m_clock(clock), m_packetAgeLimitMs(packetAgeLimitMs) {}

void ZBSendTimeHistory::AddAndRemoveOld(const PacketFeedback& packet) {
    const int64_t now = m_clock->TimeInMilliseconds();
    while (!m_history.empty() && now - m_history.begin()->second.creation_time_ms > m_packetAgeLimitMs) {
        RemovePacketBytes(m_history.begin()->second);
        m_history.erase(m_history.begin());
    }
    PacketFeedback entry = packet;
    entry.long_sequence_number = m_unwrapper.Unwrap(packet.sequence_number);
    const auto [it, inserted] = m_history.emplace(entry.long_sequence_number, entry);
    if (inserted && it->second.send_time_ms >= 0) AddPacketBytes(it->second);
}

bool ZBSendTimeHistory::OnSentPacket(uint16_t sequenceNumber, int64_t sendTimeMs) {
    const auto it = m_history.find(m_unwrapper.Unwrap(sequenceNumber));
    if (it == m_history.end()) return false;
    const bool firstSend = it->second.send_time_ms < 0;
    it->second.send_time_ms = sendTimeMs;
    if (firstSend) AddPacketBytes(it->second);
    return true;
}

bool ZBSendTimeHistory::GetFeedback(PacketFeedback* packet, bool remove) {
    const int64_t u = m_unwrapper.Unwrap(packet->sequence_number);
    UpdateAckedSeqNum(u);
    const auto it = m_history.find(u);
    if (it == m_history.end()) return false;
    const int64_t arrival = packet->arrival_time_ms;
    *packet = it->second;
    packet->arrival_time_ms = arrival;
    if (remove) m_history.erase(it);
    return true;
}

uint64_t ZBSendTimeHistory::GetOutstandingBytes(uint16_t localNetId, uint16_t remoteNetId) const {
    const auto it = m_inFlightBytes.find({localNetId, remoteNetId});
    return it == m_inFlightBytes.end() ? 0 : it->second;
}

void ZBSendTimeHistory::ClearPacket() { m_history.clear(); }

void ZBSendTimeHistory::UpdateAckedSeqNum(int64_t ackedSeqNum) {
    if (m_lastAckSeqNum && *m_lastAckSeqNum >= ackedSeqNum) return;
    auto it = m_lastAckSeqNum ? m_history.lower_bound(*m_lastAckSeqNum) : m_history.begin();
    for (; it != m_history.end() && it->first <= ackedSeqNum; ++it) RemovePacketBytes(it->second);
    m_lastAckSeqNum = ackedSeqNum;
}

bool ZBSendTimeHistory::CountsInFlight(const PacketFeedback& packet) const {
    return packet.send_time_ms >= 0 && packet.payload_size != 0 &&
           !(m_lastAckSeqNum && *m_lastAckSeqNum >= packet.long_sequence_number);
}

void ZBSendTimeHistory::AddPacketBytes(const PacketFeedback& packet) {
    if (!CountsInFlight(packet)) return;
    m_inFlightBytes[{packet.local_net_id, packet.remote_net_id}] += packet.payload_size;
}

void ZBSendTimeHistory::RemovePacketBytes(const PacketFeedback& packet) {
    if (!CountsInFlight(packet)) return;
    const auto it = m_inFlightBytes.find({packet.local_net_id, packet.remote_net_id});
    if (it == m_inFlightBytes.end()) return;
    if (it->second == packet.payload_size) {
        m_inFlightBytes.erase(it);
    } else {
        it->second -= packet.payload_size;
    }
}

}  // namespace bitrate_controller
