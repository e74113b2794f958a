// Groups packets by send time and yields, per completed pair of groups, how much later the second
// group was sent and how much later it arrived. A group spans 5 ms of send time; a packet that
// arrives within 5 ms of the group's last one and sooner than its send time would say (a burst the
// network delivered at once) joins the group whatever its send time. A step of the receiver's
// clock of 3 s or more, or three reordered groups in a row, empty both groups.
// Not thread-safe.
#pragma once

#include <cstdint>

namespace bitrate_controller {

// A send time in ms as the detector's timestamp: seconds in 6.18 fixed point, moved up by 8 bits
// so that it wraps at 32 bits; one tick is 2^-26 s.
uint32_t SendTimeToTimestamp(int64_t sendTimeMs);

class ZBInterArrival {
public:
    // A timestamp group of 5 ms in ticks of 2^-26 s, and one such tick in ms.
    static constexpr uint32_t kTimestampGroupLengthTicks = 335544;
    static constexpr double kTimestampToMs = 1000.0 / 67108864.0;
    static constexpr int64_t kArrivalTimeOffsetThresholdMs = 3000;
    static constexpr int kReorderedResetThreshold = 3;
    static constexpr int64_t kBurstDeltaThresholdMs = 5;

    ZBInterArrival(uint32_t timestampGroupLengthTicks, double timestampToMsCoeff, bool enableBurstGrouping);

    // True when the outputs hold the deltas of the group just completed against the one before.
    // A packet older than the current group's first is dropped.
    bool ComputeDeltas(uint32_t timestamp, int64_t arrivalTimeMs, int64_t systemTimeMs, uint64_t packetSize,
                       uint32_t* timestampDelta, int64_t* arrivalTimeDeltaMs, int32_t* packetSizeDelta);
    bool NewTimestampGroup(int64_t arrivalTimeMs, uint32_t timestamp) const;

private:
    struct TimestampGroup {
        uint64_t size = 0;
        uint32_t first_timestamp = 0;
        uint32_t timestamp = 0;
        int64_t complete_time_ms = -1;  // -1: empty
        int64_t last_system_time_ms = -1;
        bool IsFirstPacket() const { return complete_time_ms == -1; }
    };

    bool PacketInOrder(uint32_t timestamp) const;
    bool BelongsToBurst(int64_t arrivalTimeMs, uint32_t timestamp) const;
    void Reset();

    uint32_t m_kTimestampGroupLengthTicks;
    TimestampGroup m_currentTimestampGroup;
    TimestampGroup m_prevTimestampGroup;
    double m_timestampToMsCoeff;
    bool m_burstGrouping;
    int32_t m_numConsecutiveReorderedPackets = 0;
};

}  // namespace bitrate_controller
