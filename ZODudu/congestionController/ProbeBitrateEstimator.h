// The probe bitrate: the rate at which the packets of one probe cluster were sent and received.
// A cluster gives an estimate once 80 % of its minimum packets and bytes have been reported; the
// estimate waits until fetched. Clusters go when a packet arrives more than a second after their
// last one. Not thread-safe.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <optional>

#include "ZODudu/congestionController/PacketFeedback.h"

namespace bitrate_controller {

class ZBProbeBitrateEstimator {
public:
    static constexpr int64_t kMaxClusterHistoryMs = 1000;
    static constexpr int64_t kMaxProbeIntervalMs = 1000;

    // The new estimate in bit/s, or -1 when the packet's cluster gives none (yet). A packet of no
    // probe cluster (id -1) gives -1 and is not counted.
    int32_t HandleProbeAndEstimateBitrate(const PacketFeedback& packet);
    // The last estimate, emptied by the call.
    std::optional<int32_t> FetchAndResetLastEstimatedBitrateBps();
    // Erases the clusters whose last arrival is before timestampMs.
    void EraseOldClusters(int64_t timestampMs);

private:
    struct AggregatedCluster {
        int32_t num_probes = 0;
        int64_t first_send_ms = std::numeric_limits<int64_t>::max();
        int64_t last_send_ms = 0;
        int64_t first_receive_ms = std::numeric_limits<int64_t>::max();
        int64_t last_receive_ms = 0;
        int32_t size_last_send = 0;     // bits
        int32_t size_first_receive = 0;  // bits
        int32_t size_total = 0;         // bits
    };

    std::map<int32_t, AggregatedCluster> m_clusters;
    std::optional<int32_t> m_estimatedBitrateBps;
};

}  // namespace bitrate_controller
