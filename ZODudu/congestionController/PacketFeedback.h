// What the sending side knows of one sent packet and, once a feedback reported on it, of its
// arrival. Every estimator of the module works on these records.
#pragma once

#include <cstdint>

namespace bitrate_controller {

// How the pacer sent a packet. Every field is -1 when unknown.
struct PacedPacketInfo {
    int32_t spare = -1;                     // carried along, read by nothing here
    int32_t probe_cluster_id = -1;          // -1: not a probe
    int32_t probe_cluster_min_probes = -1;  // packets a probe result needs 80 % of
    int32_t probe_cluster_min_bytes = -1;   // bytes a probe result needs 80 % of
    bool operator==(const PacedPacketInfo&) const = default;
};

struct PacketFeedback {
    int64_t creation_time_ms = -1;  // entered the send-time history
    int64_t arrival_time_ms = -1;   // on the local time line; -1 not received
    int64_t send_time_ms = -1;      // -1 unknown
    uint16_t sequence_number = 0;   // transport-wide, as sent and reported
    int64_t long_sequence_number = 0;  // made monotonic by the send-time history
    uint64_t payload_size = 0;      // bytes
    uint16_t local_net_id = 0;      // route key, first half
    uint16_t remote_net_id = 0;     // route key, second half
    PacedPacketInfo pacing_info;
    bool operator==(const PacketFeedback&) const = default;
};

// Feedback order: arrival time, then send time, then the 16-bit sequence number (not unwrapped).
struct PacketFeedbackComparator {
    bool operator()(const PacketFeedback& a, const PacketFeedback& b) const {
        if (a.arrival_time_ms != b.arrival_time_ms) return a.arrival_time_ms < b.arrival_time_ms;
        if (a.send_time_ms != b.send_time_ms) return a.send_time_ms < b.send_time_ms;
        return a.sequence_number < b.sequence_number;
    }
};

}  // namespace bitrate_controller
