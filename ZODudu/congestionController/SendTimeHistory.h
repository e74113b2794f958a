// The sent packets still waiting for a feedback, keyed by their unwrapped sequence number, and the
// bytes in flight on each route. A packet's bytes count from its send time on and leave once a
// feedback covers its number or a higher one, reported received or not; they are counted and
// removed once each. Entries older than the age limit go when the next packet is added.
// Not thread-safe: its owner (the transport feedback adapter) serialises every call.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include "ZODudu/congestionController/Clock.h"
#include "ZODudu/congestionController/PacketFeedback.h"
#include "ZODudu/congestionController/SequenceNumberUnwrapper.h"

namespace bitrate_controller {

class ZBSendTimeHistory {
public:
    // clock is not owned and must outlive the history.
    ZBSendTimeHistory(const Clock* clock, int64_t packetAgeLimitMs);

    // Drops the entries older than the age limit, then files packet under its unwrapped number;
    // a number filed already keeps its entry. A packet with a send time counts as in flight.
    void AddAndRemoveOld(const PacketFeedback& packet);
    // Sets the send time of a filed packet (its bytes count from the first one on). False when
    // the packet is not filed.
    bool OnSentPacket(uint16_t sequenceNumber, int64_t sendTimeMs);
    // Everything covered up to this number leaves the bytes in flight. When filed, the entry is
    // copied into *packet, which keeps its own arrival time, and erased when remove is set. False,
    // *packet unchanged, when not filed.
    bool GetFeedback(PacketFeedback* packet, bool remove);
    // 0 for an unknown route.
    uint64_t GetOutstandingBytes(uint16_t localNetId, uint16_t remoteNetId) const;
    // Empties the entries only: the unwrapper, the acknowledged number and the bytes in flight
    // stay.
    void ClearPacket();

private:
    using RouteKey = std::pair<uint16_t, uint16_t>;

    void UpdateAckedSeqNum(int64_t ackedSeqNum);
    bool CountsInFlight(const PacketFeedback& packet) const;
    void AddPacketBytes(const PacketFeedback& packet);
    void RemovePacketBytes(const PacketFeedback& packet);

    const Clock* m_clock;
    int64_t m_packetAgeLimitMs;
    SequenceNumberUnwrapper m_unwrapper;
    std::map<int64_t, PacketFeedback> m_history;
    std::optional<int64_t> m_lastAckSeqNum;
    std::map<RouteKey, uint64_t> m_inFlightBytes;
};

}  // namespace bitrate_controller
