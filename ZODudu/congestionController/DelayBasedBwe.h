// The delay-based estimation: from the send and arrival times of the packets each transport
// feedback acknowledges it detects whether the path's queue grows, and turns that verdict, the
// acknowledged throughput and probe results into a target bitrate through the AIMD rate
// controller.
//
// The grouping and the detector start anew at the first packet and whenever more than 2 s pass
// between two feedbacks that acknowledge known packets. Five feedbacks in a row whose packets are
// all unknown to the send-time history halve the estimate. In SVC mode a target that is neither an
// overuse cut nor a probe result is reported as 10 Mbit/s while the rate controller keeps its own.
//
// Not thread-safe, except SetSvMode, which may be called from any thread at any time; the owner
// serialises every other call.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "ZODudu/congestionController/AimdRateControl.h"
#include "ZODudu/congestionController/InterArrival.h"
#include "ZODudu/congestionController/PacketFeedback.h"
#include "ZODudu/congestionController/ProbeBitrateEstimator.h"
#include "ZODudu/congestionController/TrendlineEstimator.h"

namespace bitrate_controller {

class ZBDelayBasedBwe {
public:
    struct Result {
        bool updated = false;
        bool probe = false;
        uint32_t target_bitrate_bps = 0;  // valid when updated
        bool recovered_from_overuse = false;  // went from underusing to normal within the feedback
    };

    static constexpr int64_t kStreamTimeOutMs = 2000;
    static constexpr int kMaxConsecutiveFailedLookups = 5;
    static constexpr uint32_t kSvcTargetBitrateBps = 10000000;
    static constexpr uint64_t kTrendlineWindowSize = 20;
    static constexpr double kTrendlineSmoothingCoeff = 0.85;
    static constexpr double kTrendlineThresholdGain = 4.0;

    ZBDelayBasedBwe();
    virtual ~ZBDelayBasedBwe() = default;

    // The received packets of one feedback in feedback order; acknowledgedBitrateBps is the
    // acknowledged throughput when known.
    Result IncomingPacketFeedbackVector(const std::vector<PacketFeedback>& packetFeedbackVector,
                                        std::optional<uint32_t> acknowledgedBitrateBps, int64_t nowMs);
    void OnRttUpdate(int64_t avgRttMs) { m_rateControl.SetRtt(avgRttMs); }
    void SetStartBitrate(int32_t startBitrateBps) { m_rateControl.SetStartBitrate(startBitrateBps); }
    void SetMinBitrate(int32_t minBitrateBps) { m_rateControl.SetMinBitrate(minBitrateBps); }
    void SetSvMode(bool svMode) { m_svMode.store(svMode, std::memory_order_relaxed); }

private:
    void IncomingPacketFeedback(const PacketFeedback& packetFeedback, int64_t nowMs);
    Result MaybeUpdateEstimate(std::optional<uint32_t> acknowledgedBitrateBps, bool recoveredFromOveruse,
                               int64_t nowMs);
    bool UpdateEstimate(int64_t nowMs, std::optional<uint32_t> acknowledgedBitrateBps, uint32_t* targetBitrateBps);
    Result OnLongFeedbackDelay(int64_t arrivalTimeMs);
    void ResetDetector();

    std::unique_ptr<ZBInterArrival> m_interArrival;
    std::unique_ptr<DelayIncreaseDetectorInterface> m_delayDetector;
    int64_t m_lastSeenPacketMs = -1;
    std::atomic<bool> m_svMode{false};
    ZBAimdRateControl m_rateControl;
    ZBProbeBitrateEstimator m_probeBitrateEstimator;
    int32_t m_consecutiveDelayedFeedbacks = 0;
};

}  // namespace bitrate_controller
