#include "ZODudu/congestionController/ProbeBitrateEstimator.h"

#include <algorithm>

namespace bitrate_controller {

namespace {
constexpr float kMaxReceiveToSendRatio = 2.0f;
constexpr float kMinReceiveToSendRatio = 0.9f;
constexpr float kReceiveRateScale = 0.95f;
constexpr int kMinReportedPercent = 80;
}  // namespace

int32_t ZBProbeBitrateEstimator::HandleProbeAndEstimateBitrate(const PacketFeedback& packet) {
    const int32_t clusterId = packet.pacing_info.probe_cluster_id;
    if (clusterId == -1) return -1;
    EraseOldClusters(packet.arrival_time_ms - kMaxClusterHistoryMs);

    const int32_t bits = static_cast<int32_t>(packet.payload_size * 8);
    AggregatedCluster& cluster = m_clusters[clusterId];
    if (packet.send_time_ms < cluster.first_send_ms) cluster.first_send_ms = packet.send_time_ms;
    if (packet.send_time_ms > cluster.last_send_ms) {
        cluster.last_send_ms = packet.send_time_ms;
        cluster.size_last_send = bits;
    }
    if (packet.arrival_time_ms < cluster.first_receive_ms) {
        cluster.first_receive_ms = packet.arrival_time_ms;
        cluster.size_first_receive = bits;
    }
    if (packet.arrival_time_ms > cluster.last_receive_ms) cluster.last_receive_ms = packet.arrival_time_ms;
    cluster.size_total += bits;
    cluster.num_probes += 1;

    const int32_t minProbes = packet.pacing_info.probe_cluster_min_probes * kMinReportedPercent / 100;
    const int32_t minBytes = packet.pacing_info.probe_cluster_min_bytes * kMinReportedPercent / 100;
    if (cluster.num_probes < minProbes || cluster.size_total < minBytes * 8) return -1;

    const int64_t sendIntervalMs = cluster.last_send_ms - cluster.first_send_ms;
    const int64_t receiveIntervalMs = cluster.last_receive_ms - cluster.first_receive_ms;
    if (sendIntervalMs <= 0 || sendIntervalMs > kMaxProbeIntervalMs || receiveIntervalMs <= 0 ||
        receiveIntervalMs > kMaxProbeIntervalMs) {
        return -1;
    }
    const float sendBps = float(cluster.size_total - cluster.size_last_send) / float(sendIntervalMs) * 1000.0f;
    const float receiveBps = float(cluster.size_total - cluster.size_first_receive) / float(receiveIntervalMs) * 1000.0f;
    // A send rate of 0 (packets of no size) gives no ratio to judge the receive rate by.
    if (sendBps <= 0.0f) return -1;
    if (receiveBps / sendBps > kMaxReceiveToSendRatio) return -1;
    float result = std::min(sendBps, receiveBps);
    if (receiveBps < kMinReceiveToSendRatio * sendBps) result = kReceiveRateScale * receiveBps;
    m_estimatedBitrateBps = static_cast<int32_t>(result);
    return *m_estimatedBitrateBps;
}

std::optional<int32_t> ZBProbeBitrateEstimator::FetchAndResetLastEstimatedBitrateBps() {
    std::optional<int32_t> estimate = m_estimatedBitrateBps;
    m_estimatedBitrateBps.reset();
    return estimate;
}

void ZBProbeBitrateEstimator::EraseOldClusters(int64_t timestampMs) {
    std::erase_if(m_clusters, [timestampMs](const auto& entry) { return entry.second.last_receive_ms < timestampMs; });
}

}  // namespace bitrate_controller
