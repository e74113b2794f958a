#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "HookCapture.h"
#include "ZODudu/congestionController/SendSideCongestionController.h"
#include "framecore/base/WTime.h"

namespace bitrate_controller {
namespace {

struct Report {
    uint32_t target, bitrate;
    uint8_t loss;
    uint32_t rtt;
    bool operator==(const Report&) const = default;
};

struct RecordingObserver : ZBNetworkChangedObserver {
    void OnNetworkChanged(uint32_t target, uint32_t bitrate, uint8_t loss, uint32_t rtt) override {
        reports.push_back({target, bitrate, loss, rtt});
    }
    std::vector<Report> reports;
};

std::vector<Report> Reports(std::initializer_list<std::tuple<uint32_t, uint8_t, uint32_t>> list) {
    std::vector<Report> out;
    for (const auto& [bitrate, loss, rtt] : list) out.push_back({bitrate, bitrate, loss, rtt});
    return out;
}

// The controller reads the runtime's clock, frozen and driven here.
class CongestionControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        WBASELIB::TestClock::Install(true);
        // Every test starts at the same point of the send timestamps' 64-second cycle.
        WBASELIB::TestClock::Advance(64000 - WBASELIB::timeGetTimeUs() / 1000 % 64000);
    }
    void TearDown() override { WBASELIB::TestClock::Uninstall(); }

    // A feedback reporting `received` (sequence numbers, rising) as arrived 1 ms apart after
    // startUs, missing numbers between them as lost.
    static ZBTransportFeedback Feedback(const std::vector<uint16_t>& received, int64_t startUs) {
        ZBTransportFeedback feedback;
        feedback.SetBase(received.front(), startUs);
        int64_t at = startUs;
        for (uint16_t sequence : received) {
            EXPECT_TRUE(feedback.AddReceivedPacket(sequence, at));
            at += 1000;
        }
        return feedback;
    }

    RecordingObserver m_observer;
};

// A repeat of the stored range does nothing; anything else configures both estimators, clamped,
// and reports the target once, in both arguments.
TEST_F(CongestionControllerTest, SetBweBitrates) {
    struct Case {
        const char* name;
        int32_t min, start, max;
        std::vector<Report> reports;
        uint32_t available;  // 0: none
    };
    const Case cases[] = {
        {"the initial range repeated", 40000, 3000000, 10000000, {}, 0},
        {"a new maximum", 40000, 3000000, 9000000, Reports({{3000000, 0, 0}}), 3000000},
        {"minimum below 10 kbit/s: the bitrate controller's floor", 5000, 10000000, 10000000,
         Reports({{10000000, 0, 0}}), 10000000},
        {"start below the minimum", 2000000, 1000000, 3000000, Reports({{2000000, 0, 0}}), 2000000},
        {"maximum below the minimum", 2000000, 3000000, 1000000, Reports({{2000000, 0, 0}}), 2000000},
        {"zeros: no estimate, the floor reported", 0, 0, 0, Reports({{40000, 0, 0}}), 0},
        {"negative: no estimate, the floor reported", -1, -1, -1, Reports({{40000, 0, 0}}), 0},
        {"above 2^24: reported at single precision", 40000, 20000001, 30000000, Reports({{20000000, 0, 0}}),
         20000001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingObserver observer;
        ZBSendSideCongestionController controller(&observer);
        controller.SetBweBitrates(c.min, c.start, c.max);
        EXPECT_EQ(observer.reports, c.reports);
        uint32_t bps = 0;
        EXPECT_EQ(controller.AvailableBandwidth(&bps), c.available != 0);
        EXPECT_EQ(bps, c.available);
    }
}

// The report rule: the bitrate, or at a bitrate above 0 the loss or the round-trip time.
TEST(NetworkStateChange, ReportRule) {
    struct Step {
        uint32_t bitrate;
        uint8_t loss;
        int64_t rtt;
        bool changed;
    };
    const Step steps[] = {
        {0, 0, 0, false},       {0, 5, 0, false},       {0, 5, 100, false},     {1000000, 5, 100, true},
        {1000000, 5, 100, false}, {1000000, 3, 100, true}, {1000000, 3, 120, true}, {0, 3, 120, true},
        {0, 4, 130, false},
    };
    ZBNetworkStateChange state;
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(state.Update(steps[i].bitrate, steps[i].loss, steps[i].rtt), steps[i].changed);
    }
}

// QoS states go to the bitrate controller and wait for the next update to be reported; one
// triple is reported once.
TEST_F(CongestionControllerTest, QosStatesAreReportedWithTheNextUpdate) {
    ZBSendSideCongestionController controller(&m_observer);
    controller.SetBweBitrates(40000, 1000000, 10000000);
    avqos_transfer::AVQosState state;
    state.dwBackFecLossRate = 2;  // holds the estimate
    state.dwRtt = 100;
    state.dwRemb = avqos_transfer::kQosNoBandwidth;
    EXPECT_EQ(controller.GetQosStateObserver()->OnQosState(state), 1);
    controller.OnRttUpdate(100, 0);
    EXPECT_EQ(m_observer.reports, Reports({{1000000, 0, 0}}));
    controller.SetBweBitrates(50000, 1000000, 10000000);
    controller.SetBweBitrates(60000, 1000000, 10000000);  // the same triple again
    EXPECT_EQ(m_observer.reports, Reports({{1000000, 0, 0}, {1000000, 2, 100}}));
}

// Feedbacks whose packets are all unknown report nothing; the fifth in a row halves the
// delay-based estimate (started at the configured start of 10 Mbit/s) and reports. Empty feedback
// neither reports nor breaks the run.
TEST_F(CongestionControllerTest, FeedbacksOfUnknownPackets) {
    HookCapture hook;
    ZBSendSideCongestionController controller(&m_observer);
    controller.SetBweBitrates(5000, 10000000, 10000000);
    m_observer.reports.clear();
    for (int i = 0; i < 4; ++i) {
        WBASELIB::TestClock::Advance(100);
        controller.OnTransportFeedback(Feedback({uint16_t(100 + i)}, 0));
        controller.OnTransportFeedback(ZBTransportFeedback());
    }
    EXPECT_TRUE(m_observer.reports.empty());
    controller.OnTransportFeedback(Feedback({200}, 0));
    EXPECT_EQ(m_observer.reports, Reports({{5000000, 0, 0}}));
    EXPECT_TRUE(hook.Has("Empty transport feedback packet received."));
}

// The delay-based estimator takes the minimum as given, but a negative one as 0: as an unsigned
// floor it would hold the delay-based estimate at 4 Gbit/s, and no halving or overuse would cut.
TEST_F(CongestionControllerTest, NegativeMinimumStillLetsTheDelayBasedEstimateFall) {
    ZBSendSideCongestionController controller(&m_observer);
    controller.SetBweBitrates(-1, 1000000, 10000000);
    for (int i = 0; i < 5; ++i) controller.OnTransportFeedback(Feedback({uint16_t(100 + i)}, 0));
    EXPECT_EQ(m_observer.reports, Reports({{1000000, 0, 0}, {500000, 0, 0}}));
}

// Lost records never reach the estimators, and packets sent as a probe cluster give a probe
// result that sets the target.
TEST_F(CongestionControllerTest, ProbeClusterSetsTheTarget) {
    ZBSendSideCongestionController controller(&m_observer);
    controller.SetBweBitrates(40000, 500000, 10000000);
    const PacedPacketInfo probe{-1, 1, 5, 6000};
    std::vector<uint16_t> received;
    for (uint16_t sequence = 0; sequence < 12; ++sequence) {
        controller.AddPacket(1, sequence, 1200, probe);
        WBASELIB::TestClock::Advance(4);  // 1200 bytes every 4 ms: 2.4 Mbit/s
        if (sequence != 3) received.push_back(sequence);  // one reported lost
    }
    EXPECT_EQ(controller.GetOutstandingBytes(), 12u * 1200);
    WBASELIB::TestClock::Advance(50);
    // Received 4 ms apart as sent.
    ZBTransportFeedback feedback;
    feedback.SetBase(0, 0);
    for (uint16_t sequence : received) ASSERT_TRUE(feedback.AddReceivedPacket(sequence, int64_t{sequence} * 4000));
    controller.OnTransportFeedback(feedback);
    EXPECT_EQ(controller.GetOutstandingBytes(), 0u);
    ASSERT_EQ(m_observer.reports.size(), 2u);
    EXPECT_NEAR(m_observer.reports.back().target, 2400000.0, 300000.0) << m_observer.reports.back().target;
}

// A queue that grows from the first packet on: the overuse comes before the acknowledged bitrate
// has its first estimate (half a second of arrivals). The target halves once per round trip
// instead of falling to the minimum.
TEST_F(CongestionControllerTest, OveruseBeforeTheFirstThroughputEstimateHalves) {
    ZBSendSideCongestionController controller(&m_observer);
    controller.SetBweBitrates(40000, 4000000, 10000000);
    controller.OnRttUpdate(100, 0);
    // A packet every ms; each spends 0.5 ms longer in the queue than the one before.
    uint16_t sequence = 0;
    for (int feedback = 0; feedback < 4; ++feedback) {
        ZBTransportFeedback packetFeedback;
        for (int i = 0; i < 100; ++i, ++sequence) {
            controller.AddPacket(1, sequence, 1200, PacedPacketInfo{});
            const int64_t arrivalUs = int64_t{sequence} * 1500;
            if (i == 0) packetFeedback.SetBase(sequence, arrivalUs);
            ASSERT_TRUE(packetFeedback.AddReceivedPacket(sequence, arrivalUs));
            WBASELIB::TestClock::Advance(1);
        }
        controller.OnTransportFeedback(packetFeedback);
    }
    ASSERT_GE(m_observer.reports.size(), 2u);
    EXPECT_NEAR(m_observer.reports[1].target, 2000000.0, 10000.0);
    EXPECT_GE(m_observer.reports.back().target, 1000000u);
}

// The sending thread adds packets while the QoS thread hands in feedbacks, QoS states and round
// trips and the encoder's callback changes the range: every report carries one target twice (run
// under ThreadSanitizer for the locks).
TEST_F(CongestionControllerTest, SendingFeedbackAndConfigurationThreads) {
    struct LockedObserver : ZBNetworkChangedObserver {
        void OnNetworkChanged(uint32_t target, uint32_t bitrate, uint8_t, uint32_t) override {
            std::lock_guard<std::mutex> lock(mutex);
            ++count;
            if (target != bitrate) ++mismatched;
        }
        std::mutex mutex;
        int count = 0;
        int mismatched = 0;
    } observer;
    ZBSendSideCongestionController controller(&observer);
    constexpr int kPackets = 2000;
    std::atomic<int> sent{0};
    std::thread sender([&] {
        for (int i = 0; i < kPackets; ++i) {
            controller.GetTransportFeedbackObserver()->AddPacket(1, uint16_t(i), 1200, PacedPacketInfo{});
            sent = i + 1;
        }
    });
    std::thread configuration([&] {
        for (int i = 0; i < 200; ++i) {
            controller.SetBweBitrates(40000 + i % 2, 1000000, 10000000);
            controller.SetSvcMode(i % 3 == 0);
            uint32_t bps = 0;
            controller.AvailableBandwidth(&bps);
            controller.GetOutstandingBytes();
        }
    });
    avqos_transfer::AVQosState state;
    state.dwRemb = avqos_transfer::kQosNoBandwidth;
    int reported = 0;
    for (int round = 0; reported < kPackets; ++round) {
        const int upTo = sent.load();
        if (upTo > reported) {
            std::vector<uint16_t> sequences;
            for (int i = reported; i < upTo && i < reported + 100; ++i) sequences.push_back(uint16_t(i));
            controller.OnTransportFeedback(Feedback(sequences, int64_t{reported} * 1000));
            reported += int(sequences.size());
        }
        state.dwBackFecLossRate = uint32_t(round % 4);
        state.dwRtt = uint32_t(50 + round % 20);
        controller.GetQosStateObserver()->OnQosState(state);
        controller.OnRttUpdate(state.dwRtt, 0);
    }
    sender.join();
    configuration.join();
    EXPECT_GT(observer.count, 0);
    EXPECT_EQ(observer.mismatched, 0);
    EXPECT_EQ(controller.GetOutstandingBytes(), 0u);
}

// The encoder's callback raises the minimum over and over (each raise lifts the target) while the
// QoS thread hands in states with a growing round-trip time, each followed by a feedback. Target
// and round-trip time only grow, so a report carrying less than one before it is an older triple
// that reached the observer after a newer one, and the sender would keep a target the controller
// no longer holds.
TEST_F(CongestionControllerTest, ReportsReachTheObserverInTheOrderOfTheirValues) {
    struct OrderObserver : ZBNetworkChangedObserver {
        void OnNetworkChanged(uint32_t target, uint32_t, uint8_t, uint32_t rtt) override {
            // A sender takes its time over a report; meanwhile the other thread's report waits.
            // A few microseconds of work, not a yield: on a core shared with a busy process each
            // yield hands it a whole time slice, and twenty thousand reports outlast the suite's
            // time limit.
            std::atomic<int> spin{0};
            while (spin.fetch_add(1, std::memory_order_relaxed) < 500) {
            }
            std::lock_guard<std::mutex> lock(mutex);
            ++count;
            if (target < maxTarget || rtt < maxRtt) ++older;
            maxTarget = std::max(maxTarget, target);
            maxRtt = std::max(maxRtt, rtt);
        }
        std::mutex mutex;
        int count = 0;
        int older = 0;
        uint32_t maxTarget = 0;
        uint32_t maxRtt = 0;
    } observer;
    ZBSendSideCongestionController controller(&observer);
    controller.SetBweBitrates(40000, 1000000, 10000000);
    std::atomic<bool> started{false};
    std::atomic<bool> done{false};
    std::thread configuration([&] {
        while (!started) std::this_thread::yield();
        // Up to 1 Gbit/s, however slowly the other thread runs.
        for (int32_t minimum = 2000000; !done; minimum = std::min(minimum + 1000, 1000000000))
            controller.SetBweBitrates(minimum, 0, 0);
    });
    avqos_transfer::AVQosState state;
    state.dwRemb = avqos_transfer::kQosNoBandwidth;
    state.dwBackFecLossRate = 2;  // holds the loss-based estimate
    started = true;
    for (int i = 0; i < 10000; ++i) {
        const uint16_t sequence = uint16_t(i);
        controller.AddPacket(1, sequence, 1200, PacedPacketInfo{});
        state.dwRtt = uint32_t(100 + i);
        controller.GetQosStateObserver()->OnQosState(state);
        WBASELIB::TestClock::Advance(1);
        controller.OnTransportFeedback(Feedback({sequence}, int64_t{i} * 1000));
    }
    done = true;
    configuration.join();
    EXPECT_GT(observer.count, 10000);
    EXPECT_EQ(observer.older, 0);
}

TEST(ReceivedPacketFeedbackVector, KeepsTheArrivedInOrder) {
    std::vector<PacketFeedback> packets(4);
    for (int i = 0; i < 4; ++i) packets[i].sequence_number = uint16_t(10 + i);
    packets[0].arrival_time_ms = 30;
    packets[2].arrival_time_ms = 20;
    packets[3].arrival_time_ms = 0;
    const std::vector<PacketFeedback> received = ReceivedPacketFeedbackVector(packets);
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].sequence_number, 10);
    EXPECT_EQ(received[1].sequence_number, 12);
    EXPECT_EQ(received[2].sequence_number, 13);
}

TEST_F(CongestionControllerTest, NoObserverIsFine) {
    ZBSendSideCongestionController controller(nullptr);
    controller.SetBweBitrates(40000, 1000000, 10000000);
    for (int i = 0; i < 5; ++i) controller.OnTransportFeedback(Feedback({uint16_t(100 + i)}, 0));
    uint32_t bps = 0;
    ASSERT_TRUE(controller.AvailableBandwidth(&bps));
    EXPECT_EQ(bps, 500000u);
}

}  // namespace
}  // namespace bitrate_controller
