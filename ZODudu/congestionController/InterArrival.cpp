#include "ZODudu/congestionController/InterArrival.h"

#include "ZODudu/congestionController/BitrateControllerLog.h"

namespace bitrate_controller {

uint32_t SendTimeToTimestamp(int64_t sendTimeMs) {
    const uint64_t fixed = ((static_cast<uint64_t>(sendTimeMs) << 18) + 500) / 1000;
    return static_cast<uint32_t>((fixed & 0x00FFFFFF) << 8);
}

namespace {

// a is newer than b on a 32-bit circle; of two values half the circle apart the larger is newer.
bool IsNewerTimestamp(uint32_t a, uint32_t b) {
    const uint32_t forward = a - b;
    if (forward == 0x80000000u) return a > b;
    return forward != 0 && forward < 0x80000000u;
}

}  // namespace

ZBInterArrival::ZBInterArrival(uint32_t timestampGroupLengthTicks, double timestampToMsCoeff,
                               bool enableBurstGrouping)
    : m_kTimestampGroupLengthTicks(timestampGroupLengthTicks),
      m_timestampToMsCoeff(timestampToMsCoeff),
      m_burstGrouping(enableBurstGrouping) {}

bool ZBInterArrival::ComputeDeltas(uint32_t timestamp, int64_t arrivalTimeMs, int64_t systemTimeMs,
                                   uint64_t packetSize, uint32_t* timestampDelta, int64_t* arrivalTimeDeltaMs,
                                   int32_t* packetSizeDelta) {
    bool calculatedDeltas = false;
    if (m_currentTimestampGroup.IsFirstPacket()) {
        m_currentTimestampGroup.timestamp = timestamp;
        m_currentTimestampGroup.first_timestamp = timestamp;
    } else if (!PacketInOrder(timestamp)) {
        return false;
    } else if (NewTimestampGroup(arrivalTimeMs, timestamp)) {
        if (!m_prevTimestampGroup.IsFirstPacket()) {
            *timestampDelta = m_currentTimestampGroup.timestamp - m_prevTimestampGroup.timestamp;
            *arrivalTimeDeltaMs = m_currentTimestampGroup.complete_time_ms - m_prevTimestampGroup.complete_time_ms;
            const int64_t systemTimeDeltaMs =
                m_currentTimestampGroup.last_system_time_ms - m_prevTimestampGroup.last_system_time_ms;
            if (*arrivalTimeDeltaMs - systemTimeDeltaMs >= kArrivalTimeOffsetThresholdMs) {
                BWE_LOG(ZbMeeting::ZBLOG_WARNING,
                        "The arrival time clock offset has changed (diff = %dms), resetting.",
                        static_cast<int>(*arrivalTimeDeltaMs - systemTimeDeltaMs));
                Reset();
                return false;
            }
            if (*arrivalTimeDeltaMs < 0) {
                ++m_numConsecutiveReorderedPackets;
                if (m_numConsecutiveReorderedPackets >= kReorderedResetThreshold) {
                    BWE_LOG(ZbMeeting::ZBLOG_WARNING,
                            "Packets are being reordered on the path from the socket to the bandwidth estimator. "
                            "Ignoring this packet for bandwidth estimation, resetting.");
                    Reset();
                }
                return false;
            }
            m_numConsecutiveReorderedPackets = 0;
            *packetSizeDelta = static_cast<int32_t>(m_currentTimestampGroup.size) -
                               static_cast<int32_t>(m_prevTimestampGroup.size);
            calculatedDeltas = true;
        }
        m_prevTimestampGroup = m_currentTimestampGroup;
        m_currentTimestampGroup.first_timestamp = timestamp;
        m_currentTimestampGroup.timestamp = timestamp;
        m_currentTimestampGroup.size = 0;
    } else if (IsNewerTimestamp(timestamp, m_currentTimestampGroup.timestamp)) {
        m_currentTimestampGroup.timestamp = timestamp;
    }
    m_currentTimestampGroup.size += packetSize;
    m_currentTimestampGroup.complete_time_ms = arrivalTimeMs;
    m_currentTimestampGroup.last_system_time_ms = systemTimeMs;
    return calculatedDeltas;
}

bool ZBInterArrival::PacketInOrder(uint32_t timestamp) const {
    return timestamp - m_currentTimestampGroup.first_timestamp < 0x80000000u;
}

bool ZBInterArrival::NewTimestampGroup(int64_t arrivalTimeMs, uint32_t timestamp) const {
    if (m_currentTimestampGroup.IsFirstPacket()) return false;
    if (m_burstGrouping && BelongsToBurst(arrivalTimeMs, timestamp)) return false;
    return timestamp - m_currentTimestampGroup.first_timestamp > m_kTimestampGroupLengthTicks;
}

bool ZBInterArrival::BelongsToBurst(int64_t arrivalTimeMs, uint32_t timestamp) const {
    const uint32_t timestampDiff = timestamp - m_currentTimestampGroup.timestamp;
    const int64_t timestampDeltaMs = static_cast<int64_t>(m_timestampToMsCoeff * timestampDiff + 0.5);
    if (timestampDeltaMs == 0) return true;
    const int64_t arrivalTimeDeltaMs = arrivalTimeMs - m_currentTimestampGroup.complete_time_ms;
    const int32_t propagationDeltaMs = static_cast<int32_t>(arrivalTimeDeltaMs - timestampDeltaMs);
    return propagationDeltaMs < 0 && arrivalTimeDeltaMs <= kBurstDeltaThresholdMs;
}

void ZBInterArrival::Reset() {
    m_numConsecutiveReorderedPackets = 0;
    m_currentTimestampGroup = TimestampGroup();
    m_prevTimestampGroup = TimestampGroup();
}

}  // namespace bitrate_controller
