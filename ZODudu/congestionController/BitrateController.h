// The bitrate controller: the thread-safe shell around the loss-based estimation, where the three
// inputs of the final estimate meet. QoS state reports of the receiving side bring the loss after
// FEC, the round-trip time and the receiver's own estimate; the congestion controller brings the
// delay-based results and the configured range. It answers the current network parameters and
// whether they changed since the last question.
//
// Lock: m_lock guards the estimator and the last reported values. Nothing is called while it is
// held but the module's log hook; the bitrate observer is called after it is released, from the
// thread of the update that caused the change, and may call back into the controller.
#pragma once

#include <cstdint>
#include <memory>

#include "ZODudu/avqostransfer/AVQosState.h"
#include "ZODudu/congestionController/Clock.h"
#include "ZODudu/congestionController/DelayBasedBwe.h"
#include "ZODudu/congestionController/SendSideBandwidthEstimation.h"
#include "framecore/base/WLock.h"

namespace bitrate_controller {

// Takes every QoS state report of one stream.
class IAVQosStateObserver {
public:
    // The result is 1; callers do not use it.
    virtual int32_t OnQosState(const avqos_transfer::AVQosState& state) = 0;
    virtual ~IAVQosStateObserver() = default;
};

// Told the bitrate whenever GetNetworkParameters reports a change.
class ZBBitrateObserver {
public:
    virtual void OnBitrateChanged(uint32_t bitrateBps) = 0;
    virtual ~ZBBitrateObserver() = default;
};

class ZBBitrateController : public IAVQosStateObserver {
public:
    // clock (and observer, when given) are not owned and must outlive the controller.
    static std::unique_ptr<ZBBitrateController> CreateBitrateController(const Clock* clock, ZBBitrateObserver* observer);
    static std::unique_ptr<ZBBitrateController> CreateBitrateController(const Clock* clock);

    // Signed bps; 0 or less: the estimator's defaults (a start of 0 or less keeps the estimate).
    virtual void SetBitrates(int32_t startBitrateBps, int32_t minBitrateBps, int32_t maxBitrateBps) = 0;
    // As SetBitrates on a new estimator: loss history, receiver and delay-based estimates go.
    virtual void ResetBitrates(int32_t startBitrateBps, int32_t minBitrateBps, int32_t maxBitrateBps) = 0;
    // A result that is not updated does nothing.
    virtual void OnDelayBasedBweResult(const ZBDelayBasedBwe::Result& result) = 0;
    // False, *bitrateBps untouched, while there is no estimate; else the estimate, at least the
    // configured minimum.
    virtual bool AvailableBandwidth(uint32_t* bitrateBps) const = 0;
    // The current bitrate (at least the configured minimum), loss in percent and round-trip time;
    // true when any differs from what the last call answered.
    virtual bool GetNetworkParameters(uint32_t* bitrateBps, uint8_t* lossPercent, int64_t* rttMs) = 0;
};

class ZBBitrateControllerImpl : public ZBBitrateController {
public:
    ZBBitrateControllerImpl(const Clock* clock, ZBBitrateObserver* observer);

    // The receiver's estimate (dwRemb kbit/s, 0xFF00 for none: a cap of 65,280,000 bps that caps
    // nothing a meeting sends), the loss after FEC (the low byte of dwBackFecLossRate) and dwRtt.
    int32_t OnQosState(const avqos_transfer::AVQosState& state) override;
    void SetBitrates(int32_t startBitrateBps, int32_t minBitrateBps, int32_t maxBitrateBps) override;
    void ResetBitrates(int32_t startBitrateBps, int32_t minBitrateBps, int32_t maxBitrateBps) override;
    void OnDelayBasedBweResult(const ZBDelayBasedBwe::Result& result) override;
    bool AvailableBandwidth(uint32_t* bitrateBps) const override;
    bool GetNetworkParameters(uint32_t* bitrateBps, uint8_t* lossPercent, int64_t* rttMs) override;

private:
    // Tells the observer, when there is one, of a change of the network parameters.
    void MaybeTriggerOnNetworkChanged();

    const Clock* m_clock;
    ZBBitrateObserver* m_observer;
    mutable WBASELIB::WLock m_lock;
    std::unique_ptr<ZBSendSideBandwidthEstimation> m_bandwidthEstimation;
    uint32_t m_lastBitrateBps = 0;
    uint8_t m_lastLossPercent = 0;
    int64_t m_lastRttMs = 0;
};

}  // namespace bitrate_controller
