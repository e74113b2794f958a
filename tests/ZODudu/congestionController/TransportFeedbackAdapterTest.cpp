// The sending side's record of what it sent, matched against the peer's transport feedback: the
// sequence numbers, the send-time history, the time line of arrivals and the bytes in flight.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "HookCapture.h"
#include "ZODudu/congestionController/PacketFeedback.h"
#include "ZODudu/congestionController/SendTimeHistory.h"
#include "ZODudu/congestionController/SequenceNumberUnwrapper.h"
#include "ZODudu/congestionController/TransportFeedbackAdapter.h"

using namespace bitrate_controller;

namespace {

constexpr int64_t kStartMs = 100000;

struct Received {
    uint16_t sequence;
    int64_t arrivalUs;  // from the base time
};

// A feedback from base, its base time baseUs, reporting the given packets received.
ZBTransportFeedback Feedback(uint16_t base, int64_t baseUs, const std::vector<Received>& received) {
    ZBTransportFeedback feedback;
    feedback.SetBase(base, baseUs);
    for (const Received& r : received) EXPECT_TRUE(feedback.AddReceivedPacket(r.sequence, baseUs + r.arrivalUs));
    return feedback;
}

std::vector<PacketFeedback> Apply(ZBTransportFeedbackAdapter& adapter, const ZBTransportFeedback& feedback) {
    adapter.OnTransportFeedback(feedback);
    return adapter.GetTransportFeedbackVector();
}

PacedPacketInfo Probe(int32_t cluster) {
    PacedPacketInfo pacing;
    pacing.probe_cluster_id = cluster;
    pacing.probe_cluster_min_probes = 5;
    pacing.probe_cluster_min_bytes = 4000;
    return pacing;
}

}  // namespace

TEST(SequenceNumberUnwrapper, Cases) {
    struct Case {
        const char* name;
        int64_t firstOffset;
        std::vector<uint16_t> in;
        std::vector<int64_t> out;
    };
    const Case cases[] = {
        {"first value is itself", 0, {40000}, {40000}},
        {"forward over the wrap", 0, {65534, 65535, 0, 1}, {65534, 65535, 65536, 65537}},
        {"back over the wrap", 0, {65536 - 2, 1, 65535, 0}, {65534, 65537, 65535, 65536}},
        {"same value twice", 0, {7, 7, 70, 70}, {7, 7, 70, 70}},
        {"0x8000 ahead of a smaller number is newer", 0, {100, 100 + 0x8000}, {100, 100 + 0x8000}},
        {"0x8000 ahead of a larger number is older", 0, {0x8000 + 100, 100}, {0x8000 + 100, 100}},
        {"0x7FFF ahead is newer", 0, {0, 0x7FFF}, {0, 0x7FFF}},
        {"back below 0 goes forward", 0, {5, 65530}, {5, 65530}},
        {"back below 0 then on", 0, {3, 65535, 0, 4}, {3, 65535, 65536, 65540}},
        {"a start one cycle up leaves room below", 0x10000, {5, 65530, 6}, {0x10005, 65530, 0x10006}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SequenceNumberUnwrapper unwrapper(c.firstOffset);
        std::vector<int64_t> out;
        for (uint16_t s : c.in) out.push_back(unwrapper.Unwrap(s));
        EXPECT_EQ(out, c.out);
    }
}

TEST(TransportFeedbackAdapter, FindsPacketsSentOverTheSequenceWrap) {
    HookCapture hook;
    ManualClock clock(kStartMs);
    ZBTransportFeedbackAdapter adapter(&clock);
    const uint16_t sent[] = {65534, 65535, 0, 1};
    for (size_t i = 0; i < 4; ++i) {
        adapter.AddPacket(7, sent[i], 100 + i, Probe(int32_t(i)));
        clock.AdvanceMs(10);
    }
    EXPECT_EQ(adapter.GetOutstandingBytes(), 100u + 101 + 102 + 103);

    const auto v = Apply(adapter, Feedback(65534, 0, {{65534, 1000}, {65535, 2000}, {0, 3250}, {1, 4000}}));
    ASSERT_EQ(v.size(), 4u);
    const int64_t arrivalsMs[] = {kStartMs + 40 + 1, kStartMs + 40 + 2, kStartMs + 40 + 3, kStartMs + 40 + 4};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(v[i].sequence_number, sent[i]);
        EXPECT_EQ(v[i].long_sequence_number, 65534 + int64_t(i));
        EXPECT_EQ(v[i].creation_time_ms, kStartMs + 10 * int64_t(i));
        EXPECT_EQ(v[i].send_time_ms, kStartMs + 10 * int64_t(i));
        EXPECT_EQ(v[i].arrival_time_ms, arrivalsMs[i]);
        EXPECT_EQ(v[i].payload_size, 100 + i);
        EXPECT_EQ(v[i].pacing_info, Probe(int32_t(i)));
    }
    EXPECT_TRUE(g_hookLines.empty());
    EXPECT_EQ(adapter.GetOutstandingBytes(), 0u);
}

TEST(TransportFeedbackAdapter, APacketReportedLostIsFoundAgainAndRemovedOnlyWhenReceived) {
    HookCapture hook;
    ManualClock clock(kStartMs);
    ZBTransportFeedbackAdapter adapter(&clock);
    for (uint16_t s = 10; s <= 12; ++s) adapter.AddPacket(0, s, 500, {});

    auto v = Apply(adapter, Feedback(10, 0, {{10, 1000}, {12, 3000}}));
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[1].sequence_number, 11);
    EXPECT_EQ(v[1].arrival_time_ms, -1);
    EXPECT_EQ(v[1].send_time_ms, kStartMs);
    EXPECT_EQ(v[1].payload_size, 500u);

    v = Apply(adapter, Feedback(11, 64000, {{11, 0}}));
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].send_time_ms, kStartMs);
    EXPECT_EQ(v[0].arrival_time_ms, kStartMs + 64);
    EXPECT_TRUE(g_hookLines.empty());

    // Reported received once already: no longer filed.
    v = Apply(adapter, Feedback(11, 64000, {{11, 0}}));
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].send_time_ms, -1);
    EXPECT_EQ(v[0].arrival_time_ms, kStartMs + 64);
    EXPECT_EQ(v[0].payload_size, 0u);
    EXPECT_EQ(g_hookLines, std::vector<std::string>{"4:Failed to lookup send time for 1 packet . Send time history too small?"});
}

TEST(TransportFeedbackAdapter, ASecondAddOfOneNumberOnlyMovesItsSendTime) {
    ManualClock clock(kStartMs);
    ZBTransportFeedbackAdapter adapter(&clock);
    adapter.AddPacket(0, 5, 100, Probe(1));
    clock.AdvanceMs(500);
    adapter.AddPacket(0, 5, 300, Probe(2));
    EXPECT_EQ(adapter.GetOutstandingBytes(), 100u);

    const auto v = Apply(adapter, Feedback(5, 0, {{5, 0}}));
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].creation_time_ms, kStartMs);
    EXPECT_EQ(v[0].send_time_ms, kStartMs + 500);
    EXPECT_EQ(v[0].payload_size, 100u);
    EXPECT_EQ(v[0].pacing_info, Probe(1));
    EXPECT_EQ(adapter.GetOutstandingBytes(), 0u);
}

TEST(TransportFeedbackAdapter, PacketsOlderThanSixtySecondsGoAtTheNextAdd) {
    struct Case {
        int64_t ageMs;
        bool dropped;
    };
    for (const Case c : {Case{60000, false}, Case{60001, true}}) {
        SCOPED_TRACE(c.ageMs);
        HookCapture hook;
        ManualClock clock(kStartMs);
        ZBTransportFeedbackAdapter adapter(&clock);
        adapter.AddPacket(0, 1, 100, {});
        adapter.AddPacket(0, 2, 200, {});
        clock.AdvanceMs(c.ageMs);
        adapter.AddPacket(0, 3, 400, {});
        EXPECT_EQ(adapter.GetOutstandingBytes(), c.dropped ? 400u : 700u);

        const auto v = Apply(adapter, Feedback(1, 0, {{1, 0}, {2, 250}, {3, 1500}}));
        ASSERT_EQ(v.size(), 3u);
        EXPECT_EQ(v[0].send_time_ms, c.dropped ? -1 : kStartMs);
        EXPECT_EQ(v[1].send_time_ms, c.dropped ? -1 : kStartMs);
        EXPECT_EQ(v[2].send_time_ms, kStartMs + c.ageMs);
        // A record not found keeps its arrival time.
        EXPECT_EQ(v[1].arrival_time_ms, kStartMs + c.ageMs);
        EXPECT_EQ(v[2].arrival_time_ms, kStartMs + c.ageMs + 1);
        if (c.dropped) {
            EXPECT_EQ(g_hookLines, std::vector<std::string>{"4:Failed to lookup send time for 2 packet . Send time history too small?"});
        } else {
            EXPECT_TRUE(g_hookLines.empty());
        }
        EXPECT_EQ(adapter.GetOutstandingBytes(), 0u);
    }
}

TEST(TransportFeedbackAdapter, ArrivalsFollowTheBaseTimeAcrossItsWrap) {
    constexpr int64_t W = ZBTransportFeedback::kTimeWrapUs;
    struct Case {
        const char* name;
        int64_t firstBaseUs, secondBaseUs;
        int64_t stepMs;
    };
    const Case cases[] = {
        {"back by W - 64 ms is 64 ms forward", W - 64000, 0, 64},
        {"forward by W - 64 ms is 64 ms back", 0, W - 64000, -64},
        {"a plain step forward", 640000, 1280000, 640},
        {"a plain step back", 1280000, 1280000 - 128000, -128},
        {"half the period forward stays forward", 0, W / 2, W / 2 / 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock(kStartMs);
        ZBTransportFeedbackAdapter adapter(&clock);
        for (uint16_t s = 1; s <= 2; ++s) adapter.AddPacket(0, s, 100, {});
        auto v = Apply(adapter, Feedback(1, c.firstBaseUs, {{1, 1750}}));
        ASSERT_EQ(v.size(), 1u);
        EXPECT_EQ(v[0].arrival_time_ms, kStartMs + 1);  // 1.75 ms truncated
        clock.AdvanceMs(5000);  // the local clock sets only the first offset
        v = Apply(adapter, Feedback(2, c.secondBaseUs, {{2, 0}}));
        ASSERT_EQ(v.size(), 1u);
        EXPECT_EQ(v[0].arrival_time_ms, kStartMs + c.stepMs);
    }
}

TEST(TransportFeedbackAdapter, AFeedbackCoveringNothingIsLoggedAndStillMovesTheTimeLine) {
    HookCapture hook;
    ManualClock clock(kStartMs);
    ZBTransportFeedbackAdapter adapter(&clock);
    adapter.AddPacket(0, 1, 100, {});
    ASSERT_EQ(Apply(adapter, Feedback(1, 0, {{1, 0}})).size(), 1u);

    ZBTransportFeedback empty;
    empty.SetBase(2, 1000 * 64000);
    EXPECT_TRUE(Apply(adapter, empty).empty());
    EXPECT_EQ(g_hookLines, std::vector<std::string>{"4:Empty transport feedback packet received."});

    adapter.AddPacket(0, 2, 100, {});
    const auto v = Apply(adapter, Feedback(2, 1001 * 64000, {{2, 0}}));
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].arrival_time_ms, kStartMs + 1001 * 64);
}

TEST(TransportFeedbackAdapter, OnlyReceivedAndSkippedNumbersUpToTheLastReceivedGetRecords) {
    ManualClock clock(kStartMs);
    ZBTransportFeedbackAdapter adapter(&clock);
    for (uint16_t s = 1; s <= 6; ++s) adapter.AddPacket(0, s, 100, {});
    const auto v = Apply(adapter, Feedback(2, 0, {{4, 500}, {5, 1250}}));
    std::vector<uint16_t> sequences;
    std::vector<int64_t> arrivals;
    for (const PacketFeedback& p : v) {
        sequences.push_back(p.sequence_number);
        arrivals.push_back(p.arrival_time_ms);
    }
    EXPECT_EQ(sequences, (std::vector<uint16_t>{2, 3, 4, 5}));
    EXPECT_EQ(arrivals, (std::vector<int64_t>{-1, -1, kStartMs, kStartMs + 1}));  // 0.5 ms, 1.25 ms
    // 1 is below the covered number, 6 is above it.
    EXPECT_EQ(adapter.GetOutstandingBytes(), 100u);
}

// Two feedbacks overtaking each other: the later one handled first. Every packet is found once, the
// arrivals stay on one time line, and nothing is left in flight.
TEST(TransportFeedbackAdapter, FeedbacksHandledOutOfOrder) {
    HookCapture hook;
    ManualClock clock(kStartMs);
    ZBTransportFeedbackAdapter adapter(&clock);
    for (uint16_t s = 65530; s != 6; ++s) adapter.AddPacket(0, s, 100, {});
    const auto later = Apply(adapter, Feedback(0, 640000, {{0, 0}, {2, 1000}, {5, 2000}}));
    const auto earlier = Apply(adapter, Feedback(65530, 0, {{65530, 0}, {65533, 3000}}));
    ASSERT_EQ(later.size(), 6u);
    ASSERT_EQ(earlier.size(), 4u);
    const int64_t laterArrivals[] = {kStartMs, -1, kStartMs + 1, -1, -1, kStartMs + 2};
    for (size_t i = 0; i < later.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(later[i].long_sequence_number, 65536 + int64_t(i));
        EXPECT_EQ(later[i].send_time_ms, kStartMs);
        EXPECT_EQ(later[i].arrival_time_ms, laterArrivals[i]);
    }
    // Its base time lies 640 ms before the first one's.
    const int64_t earlierArrivals[] = {kStartMs - 640, -1, -1, kStartMs - 640 + 3};
    for (size_t i = 0; i < earlier.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(earlier[i].long_sequence_number, 65530 + int64_t(i));
        EXPECT_EQ(earlier[i].send_time_ms, kStartMs);
        EXPECT_EQ(earlier[i].arrival_time_ms, earlierArrivals[i]);
    }
    EXPECT_TRUE(g_hookLines.empty());
    EXPECT_EQ(adapter.GetOutstandingBytes(), 0u);
}

TEST(TransportFeedbackAdapter, BytesInFlight) {
    ManualClock clock(kStartMs);
    ZBTransportFeedbackAdapter adapter(&clock);
    const uint64_t sizes[] = {100, 200, 0, 300, 400};
    const uint64_t inFlight[] = {100, 300, 300, 600, 1000};
    for (uint16_t s = 1; s <= 5; ++s) {
        adapter.AddPacket(0, s, sizes[s - 1], {});
        EXPECT_EQ(adapter.GetOutstandingBytes(), inFlight[s - 1]) << s;
    }
    // 3 reported lost: covered all the same; 1 is below the covered numbers.
    Apply(adapter, Feedback(2, 0, {{2, 0}, {4, 0}}));
    EXPECT_EQ(adapter.GetOutstandingBytes(), 400u);
    adapter.ClearPacket();
    EXPECT_EQ(adapter.GetOutstandingBytes(), 400u);
    adapter.AddPacket(0, 6, 50, {});
    EXPECT_EQ(adapter.GetOutstandingBytes(), 450u);
    // A report far past everything sent removes only what is still filed.
    Apply(adapter, Feedback(9, 0, {{9, 0}}));
    EXPECT_EQ(adapter.GetOutstandingBytes(), 400u);
}

TEST(SendTimeHistory, APacketFiledTwiceWithASendTimeCountsItsBytesOnce) {
    ManualClock clock(kStartMs);
    ZBSendTimeHistory history(&clock, 60000);
    PacketFeedback packet;
    packet.creation_time_ms = kStartMs;
    packet.send_time_ms = kStartMs;
    packet.sequence_number = 3;
    packet.payload_size = 100;
    history.AddAndRemoveOld(packet);
    history.AddAndRemoveOld(packet);
    EXPECT_EQ(history.GetOutstandingBytes(0, 0), 100u);
    EXPECT_EQ(history.GetOutstandingBytes(0, 1), 0u);

    PacketFeedback lookup;
    lookup.sequence_number = 3;
    lookup.arrival_time_ms = 77;
    ASSERT_TRUE(history.GetFeedback(&lookup, true));
    EXPECT_EQ(lookup.arrival_time_ms, 77);
    EXPECT_EQ(lookup.payload_size, 100u);
    EXPECT_EQ(history.GetOutstandingBytes(0, 0), 0u);
    EXPECT_FALSE(history.GetFeedback(&lookup, true));
    EXPECT_FALSE(history.OnSentPacket(3, kStartMs));
}

TEST(PacketFeedbackComparator, SortsByArrivalThenSendTimeThenSequenceNumber) {
    const auto record = [](int64_t arrival, int64_t send, uint16_t sequence) {
        PacketFeedback p;
        p.arrival_time_ms = arrival;
        p.send_time_ms = send;
        p.sequence_number = sequence;
        return p;
    };
    // Sequence numbers compare as plain 16-bit values: 1 before 65535 however they wrapped.
    const std::vector<PacketFeedback> sorted = {record(-1, 5, 9), record(10, 1, 65535), record(10, 2, 1),
                                                record(10, 2, 2), record(10, 2, 65535), record(11, -1, 0)};
    std::vector<PacketFeedback> v = sorted;
    std::reverse(v.begin(), v.end());
    std::swap(v[1], v[3]);
    std::sort(v.begin(), v.end(), PacketFeedbackComparator());
    EXPECT_EQ(v, sorted);
}

TEST(TransportFeedbackAdapter, PacketsAddedWhileFeedbacksAreHandledAreAllFound) {
    HookCapture hook;
    ManualClock clock(kStartMs);
    ZBTransportFeedbackAdapter adapter(&clock);
    constexpr int kPackets = 3000;
    std::atomic<int> sent{0};
    std::thread sender([&] {
        for (int i = 0; i < kPackets; ++i) {
            adapter.AddPacket(0, uint16_t(64000 + i), 10, {});
            sent.store(i + 1, std::memory_order_release);
        }
    });
    int reported = 0;
    int found = 0;
    while (reported < kPackets) {
        const int upTo = sent.load(std::memory_order_acquire);
        if (upTo == reported) {
            std::this_thread::yield();
            continue;
        }
        std::vector<Received> received;
        for (int i = reported; i < upTo; ++i) received.push_back({uint16_t(64000 + i), 0});
        for (const PacketFeedback& p : Apply(adapter, Feedback(uint16_t(64000 + reported), 0, received)))
            found += p.send_time_ms >= 0 ? 1 : 0;
        reported = upTo;
    }
    sender.join();
    EXPECT_EQ(found, kPackets);
    EXPECT_TRUE(g_hookLines.empty());
    EXPECT_EQ(adapter.GetOutstandingBytes(), 0u);
}
