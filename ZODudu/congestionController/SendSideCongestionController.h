// The send-side congestion controller of one media sender: it files every packet the sender puts
// on the wire, matches each transport feedback of the receiving side with them, and combines the
// delay-based estimate with the loss-based one the bitrate controller holds. Whenever the target
// bitrate, the loss or the round-trip time changes it tells its observer. It has no timer: every
// update is driven by one of its calls (a feedback, a QoS state followed by the next feedback, a
// new bitrate range).
//
// Locks (the log hook may be called under any):
// - m_observerLock: held through a whole report, from reading the bitrate controller's parameters
//   to calling the observer, so that reports from two threads reach the observer in the order they
//   read the parameters (the newest last). Under it the bitrate controller's lock and then
//   m_networkStateLock are taken, one at a time. OnNetworkChanged must not call back into the
//   controller;
// - m_networkStateLock: the last reported values;
// - m_estimationLock: the delay-based estimator;
// - the adapter's lock (TransportFeedbackAdapter.h) and the bitrate controller's
//   (BitrateController.h), each taken inside their own calls.
// Besides the order under m_observerLock, none is taken while another is held.
// The acknowledged bitrate estimator has no lock: only OnTransportFeedback uses it, so feedbacks
// must be handed in one at a time. AddPacket may come from another thread than the feedbacks.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "ZODudu/congestionController/BitrateController.h"
#include "ZODudu/congestionController/BitrateEstimator.h"
#include "ZODudu/congestionController/Clock.h"
#include "ZODudu/congestionController/DelayBasedBwe.h"
#include "ZODudu/congestionController/PacketFeedback.h"
#include "ZODudu/congestionController/TransportFeedback.h"
#include "ZODudu/congestionController/TransportFeedbackAdapter.h"
#include "framecore/base/WLock.h"

namespace bitrate_controller {

// What the sending path tells of the packets it sends and the feedbacks it receives.
class ZBTransportFeedbackObserver {
public:
    virtual ~ZBTransportFeedbackObserver() = default;
    virtual void AddPacket(uint32_t streamId, uint16_t sequenceNumber, uint64_t length, const PacedPacketInfo& pacing) = 0;
    virtual void OnTransportFeedback(const ZBTransportFeedback& feedback) = 0;
};

class ZbSendSideCongestionControllerInterface : public ZBTransportFeedbackObserver {
public:
    virtual void ClearAllPacket() = 0;
    virtual void SetBweBitrates(int32_t minBitrateBps, int32_t startBitrateBps, int32_t maxBitrateBps) = 0;
    virtual bool AvailableBandwidth(uint32_t* bitrateBps) = 0;
    virtual ZBTransportFeedbackObserver* GetTransportFeedbackObserver() = 0;
    virtual IAVQosStateObserver* GetQosStateObserver() = 0;
    virtual void OnRttUpdate(int64_t avgRttMs, int64_t maxRttMs) = 0;
    virtual uint64_t GetOutstandingBytes() = 0;
    virtual void SetSvcMode(bool svcMode) = 0;
};

// Implemented by the media sender.
class ZBNetworkChangedObserver {
public:
    // The target bitrate comes in both bitrate arguments.
    virtual void OnNetworkChanged(uint32_t targetBitrateBps, uint32_t bitrateBps, uint8_t lossPercent, uint32_t rttMs) = 0;
    virtual ~ZBNetworkChangedObserver() = default;
};

// The records of packets that arrived (arrival time not -1), in their order.
std::vector<PacketFeedback> ReceivedPacketFeedbackVector(const std::vector<PacketFeedback>& packets);

// The report rule: a report is due when the bitrate changed, or, at a bitrate above 0, the loss or
// the round-trip time did. The values given become the last ones in any case.
class ZBNetworkStateChange {
public:
    bool Update(uint32_t bitrateBps, uint8_t lossPercent, int64_t rttMs);

private:
    uint32_t m_bitrateBps = 0;
    uint8_t m_lossPercent = 0;
    int64_t m_rttMs = 0;
};

class ZBSendSideCongestionController : public ZbSendSideCongestionControllerInterface {
public:
    // The range the stored values start with: a first SetBweBitrates repeating it does nothing.
    static constexpr int32_t kInitialMinBitrateBps = 40000;
    static constexpr int32_t kInitialStartBitrateBps = 3000000;
    static constexpr int32_t kInitialMaxBitrateBps = 10000000;

    // observer (not owned) may be null: nothing is reported then.
    explicit ZBSendSideCongestionController(ZBNetworkChangedObserver* observer);
    // Destroys the delay-based estimator, the adapter, the acknowledged bitrate estimator and the
    // bitrate controller, in this order (the members' reverse order).
    ~ZBSendSideCongestionController() override = default;

    // Files the packet as sent now; streamId is not used.
    void AddPacket(uint32_t streamId, uint16_t sequenceNumber, uint64_t length, const PacedPacketInfo& pacing) override;
    void OnTransportFeedback(const ZBTransportFeedback& feedback) override;
    void ClearAllPacket() override;
    // A call repeating the stored range does nothing. Otherwise the minimum is raised to 10 kbit/s
    // and the start and maximum (when above 0) to the minimum for the bitrate controller; the
    // delay-based estimator starts from the start (when above 0) and takes the minimum as given
    // (below 0: 0). Then reports.
    void SetBweBitrates(int32_t minBitrateBps, int32_t startBitrateBps, int32_t maxBitrateBps) override;
    bool AvailableBandwidth(uint32_t* bitrateBps) override;
    ZBTransportFeedbackObserver* GetTransportFeedbackObserver() override { return this; }
    // The bitrate controller: QoS states go there directly and are reported with the next update.
    IAVQosStateObserver* GetQosStateObserver() override { return m_bitrateController.get(); }
    // maxRttMs is not used.
    void OnRttUpdate(int64_t avgRttMs, int64_t maxRttMs) override;
    uint64_t GetOutstandingBytes() override;
    void SetSvcMode(bool svcMode) override;

private:
    void MaybeTriggerOnNetworkChanged();

    ZBTimeClock m_clock;
    WBASELIB::WLock m_observerLock;
    ZBNetworkChangedObserver* m_observer;
    std::unique_ptr<ZBBitrateController> m_bitrateController;
    std::unique_ptr<ZBAcknowledgedBitrateEstimator> m_acknowledgedBitrateEstimator;
    ZBTransportFeedbackAdapter m_transportFeedbackAdapter;
    WBASELIB::WLock m_networkStateLock;
    ZBNetworkStateChange m_networkState;
    WBASELIB::WLock m_estimationLock;
    // Compared and written without a lock; the encoder's callback alone sets them.
    std::atomic<int32_t> m_minBitrateBps{kInitialMinBitrateBps};
    std::atomic<int32_t> m_startBitrateBps{kInitialStartBitrateBps};
    std::atomic<int32_t> m_maxBitrateBps{kInitialMaxBitrateBps};
    std::unique_ptr<ZBDelayBasedBwe> m_delayBasedBwe;
};

}  // namespace bitrate_controller
