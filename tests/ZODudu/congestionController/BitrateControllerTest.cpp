#include <gtest/gtest.h>

#include <vector>

#include "HookCapture.h"
#include "ZODudu/congestionController/BitrateController.h"

namespace bitrate_controller {
namespace {

avqos_transfer::AVQosState QosState(uint32_t lossPercent, uint32_t rttMs, uint32_t rembKbps = avqos_transfer::kQosNoBandwidth) {
    avqos_transfer::AVQosState state;
    state.dwBackFecLossRate = lossPercent;
    state.dwRtt = rttMs;
    state.dwRemb = rembKbps;
    return state;
}

ZBDelayBasedBwe::Result DelayResult(uint32_t target, bool updated = true, bool probe = false) {
    ZBDelayBasedBwe::Result r;
    r.updated = updated;
    r.probe = probe;
    r.target_bitrate_bps = target;
    return r;
}

struct Parameters {
    bool changed;
    uint32_t bitrate;
    uint8_t loss;
    int64_t rtt;
};

Parameters Get(ZBBitrateController& controller) {
    Parameters p{};
    p.changed = controller.GetNetworkParameters(&p.bitrate, &p.loss, &p.rtt);
    return p;
}

struct RecordingBitrateObserver : ZBBitrateObserver {
    void OnBitrateChanged(uint32_t bitrateBps) override { bitrates.push_back(bitrateBps); }
    std::vector<uint32_t> bitrates;
};

TEST(BitrateController, GetNetworkParametersReportsEachChangeOnce) {
    ManualClock clock(10000);
    auto controller = ZBBitrateController::CreateBitrateController(&clock);
    controller->SetBitrates(1000000, 40000, 10000000);
    Parameters p = Get(*controller);
    EXPECT_TRUE(p.changed);
    EXPECT_EQ(p.bitrate, 1000000u);
    EXPECT_FALSE(Get(*controller).changed);

    // 2 % loss holds the estimate: only the loss changed, and that is a change at the same rate.
    controller->OnQosState(QosState(2, 0));
    p = Get(*controller);
    EXPECT_TRUE(p.changed);
    EXPECT_EQ(p.bitrate, 1000000u);
    EXPECT_EQ(p.loss, 2);
    EXPECT_FALSE(Get(*controller).changed);

    // Likewise the round-trip time alone.
    clock.AdvanceMs(1000);
    controller->OnQosState(QosState(2, 80));
    p = Get(*controller);
    EXPECT_TRUE(p.changed);
    EXPECT_EQ(p.bitrate, 1000000u);
    EXPECT_EQ(p.rtt, 80);
}

TEST(BitrateController, AvailableBandwidthNeedsAnEstimate) {
    ManualClock clock(10000);
    auto controller = ZBBitrateController::CreateBitrateController(&clock);
    uint32_t bps = 12345;
    EXPECT_FALSE(controller->AvailableBandwidth(&bps));
    EXPECT_EQ(bps, 12345u);
    // A range without a start sets no estimate; the parameters still show the minimum.
    controller->SetBitrates(0, 100000, 0);
    EXPECT_FALSE(controller->AvailableBandwidth(&bps));
    EXPECT_EQ(Get(*controller).bitrate, 100000u);
    controller->SetBitrates(2000000, 100000, 0);
    ASSERT_TRUE(controller->AvailableBandwidth(&bps));
    EXPECT_EQ(bps, 2000000u);
    // A new minimum above the estimate shows at once, before the estimator's next step.
    controller->SetBitrates(0, 3000000, 0);
    ASSERT_TRUE(controller->AvailableBandwidth(&bps));
    EXPECT_EQ(bps, 3000000u);
}

TEST(BitrateController, ResetBitratesForgetsLossesAndTheDelayBasedCap) {
    ManualClock clock(10000);
    auto controller = ZBBitrateController::CreateBitrateController(&clock);
    controller->SetBitrates(3000000, 40000, 10000000);
    controller->OnDelayBasedBweResult(DelayResult(2500000));
    for (int i = 0; i < 5; ++i) {
        clock.AdvanceMs(1000);
        controller->OnQosState(QosState(20, 100));
    }
    EXPECT_LT(Get(*controller).bitrate, 1500000u);
    controller->ResetBitrates(3000000, 40000, 10000000);
    const Parameters p = Get(*controller);
    EXPECT_EQ(p.bitrate, 3000000u);
    EXPECT_EQ(p.loss, 0);
    EXPECT_EQ(p.rtt, 0);
    // The first report of the new estimator starts its start phase again: no loss jumps to the
    // receiver's estimate (none: 65,280,000), within the maximum.
    clock.AdvanceMs(1000);
    controller->OnQosState(QosState(0, 100));
    EXPECT_EQ(Get(*controller).bitrate, 10000000u);
}

// Only an updated result counts; a probe result sets the estimate, any other only caps it.
TEST(BitrateController, DelayBasedResults) {
    struct Case {
        const char* name;
        ZBDelayBasedBwe::Result result;
        uint32_t expected;
        bool observed;
    };
    const Case cases[] = {
        {"not updated", DelayResult(100000, false), 1000000, false},
        {"not updated, probe", DelayResult(5000000, false, true), 1000000, false},
        {"updated, below", DelayResult(600000), 600000, true},
        {"updated, above: caps nothing", DelayResult(5000000), 1000000, false},
        {"updated probe, above: sets", DelayResult(5000000, true, true), 5000000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock(10000);
        RecordingBitrateObserver observer;
        auto controller = ZBBitrateController::CreateBitrateController(&clock, &observer);
        controller->SetBitrates(1000000, 40000, 10000000);
        observer.bitrates.clear();
        controller->OnDelayBasedBweResult(c.result);
        EXPECT_EQ(Get(*controller).bitrate, c.expected);
        EXPECT_EQ(observer.bitrates, c.observed ? std::vector<uint32_t>{c.expected} : std::vector<uint32_t>{});
    }
}

// The observer hears of every change, from construction on (no estimate: the minimum), and of
// nothing else.
TEST(BitrateController, ObserverHearsEachChange) {
    ManualClock clock(10000);
    RecordingBitrateObserver observer;
    auto controller = ZBBitrateController::CreateBitrateController(&clock, &observer);
    controller->SetBitrates(1000000, 40000, 10000000);
    controller->SetBitrates(1000000, 40000, 10000000);
    controller->OnQosState(QosState(2, 50));  // a change of loss and RTT: told with the same rate
    EXPECT_EQ(observer.bitrates, (std::vector<uint32_t>{40000, 1000000, 1000000}));
}

// The receiver's estimate in kbit/s caps the loss-based one; 0xFF00 means none and caps nothing a
// meeting sends, and a value beyond 32 bits of bit/s caps nothing instead of wrapping.
TEST(BitrateController, ReceiverEstimate) {
    struct Case {
        const char* name;
        uint32_t rembKbps;
        int32_t start;
        uint32_t expected;
    };
    const Case cases[] = {
        {"500 kbit/s caps", 500, 3000000, 500000},
        {"none (0xFF00), 3 Mbit/s", avqos_transfer::kQosNoBandwidth, 3000000, 3000000},
        {"none (0xFF00), 70 Mbit/s: capped at 65,280,000", avqos_transfer::kQosNoBandwidth, 70000000, 65280000},
        {"0: no cap", 0, 3000000, 3000000},
        {"4,294,968 kbit/s: beyond 32 bits of bit/s", 4294968, 3000000, 3000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock(10000);
        auto controller = ZBBitrateController::CreateBitrateController(&clock);
        controller->SetBitrates(c.start, 40000, 100000000);
        controller->OnQosState(QosState(2, 100, c.rembKbps));  // 2 % holds the estimate
        EXPECT_EQ(Get(*controller).bitrate, c.expected);
    }
}

}  // namespace
}  // namespace bitrate_controller
