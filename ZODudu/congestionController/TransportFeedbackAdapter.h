// Files every sent packet in a send-time history and turns each transport feedback received from
// the peer into one record per sequence number it covers, with the packet's send time and size
// and, for a received one, its arrival on the local time line.
//
// Lock: m_lock guards the history (AddPacket, the lookups of a feedback, GetOutstandingBytes,
// ClearPacket), so packets may be added on the sending thread while feedbacks are handled on
// another. It is a leaf: only the clock is read while it is held, and the log lines of a feedback
// are written before it is taken or after it is released. The time offset and the last vector are
// not guarded: feedbacks are handled one at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "ZODudu/congestionController/Clock.h"
#include "ZODudu/congestionController/PacketFeedback.h"
#include "ZODudu/congestionController/SendTimeHistory.h"
#include "ZODudu/congestionController/TransportFeedback.h"
#include "framecore/base/WLock.h"

namespace bitrate_controller {

class ZBTransportFeedbackAdapter {
public:
    static constexpr int64_t kSendTimeHistoryWindowMs = 60000;

    // clock is not owned and must outlive the adapter.
    explicit ZBTransportFeedbackAdapter(const Clock* clock);
    virtual ~ZBTransportFeedbackAdapter() = default;

    // One packet sent now (its creation and send time); streamId is not used.
    void AddPacket(uint32_t streamId, uint16_t sequenceNumber, uint64_t length, const PacedPacketInfo& pacing);
    // Builds the vector of feedback and keeps it as the last one.
    void OnTransportFeedback(const ZBTransportFeedback& feedback);
    std::vector<PacketFeedback> GetTransportFeedbackVector() const;
    // One record per sequence number from the base to the last received packet, in sequence
    // order. A packet reported not received stays filed (a later feedback may report it); a
    // number not filed (never sent, aged out, reported received before) gets send time -1 and is
    // counted in one log line per feedback. Moves the time offset also when the feedback covers
    // nothing; then the vector is empty.
    std::vector<PacketFeedback> GetPacketFeedbackVector(const ZBTransportFeedback& feedback);
    uint64_t GetOutstandingBytes();
    // Forgets the filed packets; the bytes in flight stay.
    void ClearPacket();

private:
    WBASELIB::WLock m_lock;
    ZBSendTimeHistory m_sendTimeHistory;
    const Clock* m_clock;
    int64_t m_currentOffsetMs = -1;
    int64_t m_lastTimestampUs = -1;
    std::vector<PacketFeedback> m_lastPacketFeedbackVector;
    uint16_t m_localNetId = 0;
    uint16_t m_remoteNetId = 0;
};

}  // namespace bitrate_controller
