// Transport feedback packets: what the receiving side's proxy builds from arrivals, the bytes of
// the packet, and what the sending side parses back.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ZODudu/congestionController/BitrateControllerLog.h"
#include "ZODudu/congestionController/TransportFeedback.h"
#include "HookCapture.h"

using bitrate_controller::TransportFeedbackProxy;
using bitrate_controller::ZBTransportFeedback;
using Packet = ZBTransportFeedback::ReceivedPacket;
using Bytes = std::vector<uint8_t>;

namespace {

struct Arrival {
    uint16_t sequence;
    int64_t ms;
};

// Builds one feedback from the proxy into a fresh buffer; empty when the build fails.
Bytes Build(TransportFeedbackProxy& proxy, size_t capacity = TransportFeedbackProxy::kBufferSize) {
    Bytes out(capacity, 0xEE);
    size_t position = 0;
    if (!proxy.BuildFeedbackPacket(out.data(), &position, out.size())) return {};
    out.resize(position);
    return out;
}

ZBTransportFeedback ParseOk(const Bytes& bytes) {
    ZBTransportFeedback feedback;
    EXPECT_TRUE(feedback.Parse(bytes.data(), bytes.size()));
    return feedback;
}

// The arrival time of every received packet of a parsed feedback, in us.
std::vector<std::pair<uint16_t, int64_t>> ArrivalsUs(const ZBTransportFeedback& feedback) {
    std::vector<std::pair<uint16_t, int64_t>> out;
    int64_t t = feedback.GetBaseTimeUs();
    for (const Packet& p : feedback.GetReceivedPackets()) {
        t += int64_t{p.delta_ticks} * 250;
        out.emplace_back(p.sequence_number, t);
    }
    return out;
}

Bytes CreateBytes(const ZBTransportFeedback& feedback, size_t capacity = 1 << 15) {
    Bytes out(capacity);
    size_t position = 0;
    EXPECT_TRUE(feedback.Create(out.data(), &position, out.size()));
    out.resize(position);
    return out;
}

}  // namespace

TEST(TransportFeedbackProxy, BuildsFromArrivalsAndReportsALateOneAgainWithTheLaterOnes) {
    TransportFeedbackProxy proxy;
    proxy.IncomingPacket(100, 1000);
    proxy.IncomingPacket(101, 1010);
    proxy.IncomingPacket(103, 1030);
    const Bytes first = Build(proxy);
    const Bytes expected = {0, 0, 0, 0, 0, 0, 0, 0,    // identifiers
                            0, 100, 0, 4,              // base 100, 4 sequence numbers
                            0, 0, 15, 0,               // 15 x 64 ms = 960 ms, feedback 0
                            0xD4, 0x40,                // two-bit vector 1, 1, 0, 1
                            160, 40, 80,               // 40 ms, 10 ms, 20 ms in 250 us
                            0, 0, 0};                  // padding to 24
    EXPECT_EQ(first, expected);
    const ZBTransportFeedback parsed = ParseOk(first);
    EXPECT_EQ(parsed.GetBaseSequence(), 100);
    EXPECT_EQ(parsed.GetPacketStatusCount(), 4);
    EXPECT_EQ(parsed.GetBaseTimeUs(), 960000);
    EXPECT_EQ(ArrivalsUs(parsed), (std::vector<std::pair<uint16_t, int64_t>>{{100, 1000000}, {101, 1010000}, {103, 1030000}}));

    EXPECT_TRUE(Build(proxy).empty()) << "nothing new to report";

    proxy.IncomingPacket(102, 1040);  // late: moves the window back
    const Bytes second = Build(proxy);
    const Bytes expected2 = {0, 0, 0, 0, 0, 0, 0, 0, 0, 102, 0, 2, 0, 0, 16, 1,
                             0xD8, 0x00,   // two-bit vector 1, 2
                             64,           // 1040 - 1024 ms
                             0xFF, 0xD8,   // -10 ms: -40 in two bytes
                             0, 0, 0};
    EXPECT_EQ(second, expected2);
    EXPECT_EQ(ArrivalsUs(ParseOk(second)), (std::vector<std::pair<uint16_t, int64_t>>{{102, 1040000}, {103, 1030000}}));
}

TEST(TransportFeedbackProxy, SequenceCases) {
    struct Case {
        const char* name;
        std::vector<Arrival> arrivals;
        uint16_t base;
        std::vector<uint16_t> reported;
        uint8_t feedbackCount;
    };
    const std::vector<Case> cases = {
        {"wrap from 65535 to 0 keeps climbing", {{65534, 10}, {65535, 11}, {0, 12}, {1, 13}}, 65534, {65534, 65535, 0, 1}, 0},
        {"a first arrival far from 0 is reported", {{40000, 5}}, 40000, {40000}, 0},
        {"a duplicate keeps its first arrival", {{7, 5}, {7, 9}, {8, 10}}, 7, {7, 8}, 0},
        {"256 ahead is still one window", {{100, 0}, {356, 1}}, 100, {100, 356}, 0},
        {"257 ahead starts afresh", {{100, 0}, {357, 1}}, 357, {357}, 0},
        {"257 behind starts afresh", {{1000, 0}, {743, 1}}, 743, {743}, 0},
        {"more than 0x7FFF ahead is ignored", {{100, 0}, {uint16_t(100 + 0x8000), 1}, {101, 2}}, 100, {100, 101}, 0},
        {"arrival times out of bounds are ignored",
         {{5, -1}, {5, TransportFeedbackProxy::kMaxArrivalMs + 1}, {6, 3}}, 6, {6}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransportFeedbackProxy proxy;
        for (const Arrival& a : c.arrivals) proxy.IncomingPacket(a.sequence, a.ms);
        const Bytes bytes = Build(proxy);
        ASSERT_FALSE(bytes.empty());
        const ZBTransportFeedback parsed = ParseOk(bytes);
        EXPECT_EQ(parsed.GetBaseSequence(), c.base);
        std::vector<uint16_t> reported;
        for (const Packet& p : parsed.GetReceivedPackets()) reported.push_back(p.sequence_number);
        EXPECT_EQ(reported, c.reported);
        EXPECT_EQ(parsed.GetFeedbackSequenceNumber(), c.feedbackCount);
    }
}

// Near the start of a stream a packet from before a wrap (65530 after 5) must keep its own
// sequence number: each reported packet is one that arrived, with its own arrival time.
TEST(TransportFeedbackProxy, PacketsFromBeforeAWrapAtTheStartKeepTheirNumbers) {
    struct Case {
        const char* name;
        std::vector<Arrival> arrivals;
        bool allReported;  // else only: nothing reported that did not arrive
    };
    const std::vector<Case> cases = {
        {"one from before the wrap", {{5, 0}, {65530, 1}}, true},
        {"65535 between 1 and 2", {{1, 0}, {65535, 1}, {2, 2}}, true},
        {"65535 and 0 after 3", {{3, 0}, {65535, 1}, {0, 2}, {4, 3}}, true},
        // Each an older one than the last: the numbers walk down past where the stream began.
        {"a hostile walk downwards", {{0, 0}, {32769, 1}, {1, 2}, {32770, 3}, {5, 4}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransportFeedbackProxy proxy;
        std::map<uint16_t, int64_t> firstUs;  // sequence number -> its first arrival in us
        for (const Arrival& a : c.arrivals) {
            proxy.IncomingPacket(a.sequence, a.ms);
            firstUs.emplace(a.sequence, a.ms * 1000);
        }
        std::map<uint16_t, int64_t> reported;
        for (const auto& [sequence, us] : ArrivalsUs(ParseOk(Build(proxy)))) {
            EXPECT_EQ(firstUs.count(sequence), 1u) << sequence << " reported but never arrived";
            if (firstUs.count(sequence) != 0) EXPECT_EQ(us, firstUs[sequence]) << sequence;
            reported[sequence] = us;
        }
        if (c.allReported) EXPECT_EQ(reported, firstUs);
    }
}

TEST(TransportFeedbackProxy, CountsFeedbacksAndRestartsTheCountOnAJump) {
    TransportFeedbackProxy proxy;
    for (uint16_t s = 0; s < 3; ++s) {
        proxy.IncomingPacket(s, 10 * s);
        EXPECT_EQ(ParseOk(Build(proxy)).GetFeedbackSequenceNumber(), s);
    }
    proxy.IncomingPacket(2000, 100);
    EXPECT_EQ(ParseOk(Build(proxy)).GetFeedbackSequenceNumber(), 0);
}

TEST(TransportFeedbackProxy, ForgetsReportedArrivalsOlderThanHalfASecond) {
    TransportFeedbackProxy proxy;
    for (uint16_t s = 1; s <= 3; ++s) proxy.IncomingPacket(s, 0);
    ASSERT_FALSE(Build(proxy).empty());
    proxy.IncomingPacket(10, 600);  // 1..3 are reported and 600 ms old: forgotten
    proxy.IncomingPacket(2, 610);   // late, moves the window back to 2
    const ZBTransportFeedback parsed = ParseOk(Build(proxy));
    EXPECT_EQ(parsed.GetBaseSequence(), 2);
    std::vector<uint16_t> reported;
    for (const Packet& p : parsed.GetReceivedPackets()) reported.push_back(p.sequence_number);
    EXPECT_EQ(reported, (std::vector<uint16_t>{2, 10}));
}

TEST(TransportFeedbackProxy, ABuildThatDoesNotFitFailsAndLogs) {
    HookCapture hook;
    TransportFeedbackProxy proxy;
    proxy.IncomingPacket(1, 0);
    Bytes small(8);
    size_t position = 0;
    EXPECT_FALSE(proxy.BuildFeedbackPacket(small.data(), &position, small.size()));
    EXPECT_EQ(position, 0u);
    EXPECT_TRUE(hook.Has("4:ERR,buff over flow."));
    proxy.IncomingPacket(0, 1);  // late again: both go out
    EXPECT_EQ(ParseOk(Build(proxy)).GetReceivedPackets().size(), 2u);
}

TEST(TransportFeedbackProxy, IgnoresArrivalTimesOutOfBoundsWithALogLine) {
    HookCapture hook;
    TransportFeedbackProxy proxy;
    proxy.IncomingPacket(1, -5);
    EXPECT_TRUE(hook.Has("4:Arrival time out of bounds:-5"));
    EXPECT_TRUE(Build(proxy).empty());
    proxy.IncomingPacket(1, TransportFeedbackProxy::kMaxArrivalMs);  // the largest allowed
    EXPECT_FALSE(Build(proxy).empty());
}

TEST(TransportFeedbackPacket, DeltaWidthsAndLimits) {
    struct Case {
        int64_t arrivalUs;  // after a base at 0
        bool added;
        Bytes deltaBytes;
    };
    const std::vector<Case> cases = {
        {0, true, {0}},
        {124, true, {0}},              // rounds to 0
        {125, true, {1}},              // half away from zero
        {63750, true, {255}},          // largest small delta
        {64000, true, {0x01, 0x00}},   // 256 needs two bytes
        {-125, true, {0xFF, 0xFF}},    // -1 tick
        {-250, true, {0xFF, 0xFF}},
        {32767 * 250, true, {0x7F, 0xFF}},
        {32768 * 250, false, {}},
        {-32768 * 250, true, {0x80, 0x00}},
        {-32769 * 250, false, {}},
        // A whole 2^24 x 64 ms later is the same reference time again.
        {ZBTransportFeedback::kTimeWrapUs + 500, true, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arrivalUs);
        HookCapture hook;
        ZBTransportFeedback feedback;
        feedback.SetBase(9, 0);
        EXPECT_EQ(feedback.AddReceivedPacket(9, c.arrivalUs), c.added);
        if (!c.added) {
            EXPECT_TRUE(hook.Has("4:Delta value too large ( >= 2^16 ticks )"));
            EXPECT_EQ(feedback.GetPacketStatusCount(), 0);
            continue;
        }
        const Bytes bytes = CreateBytes(feedback);
        ASSERT_GE(bytes.size(), 18u + c.deltaBytes.size());
        EXPECT_EQ(Bytes(bytes.begin() + 18, bytes.begin() + 18 + c.deltaBytes.size()), c.deltaBytes);
        EXPECT_EQ(ParseOk(bytes).GetReceivedPackets(), feedback.GetReceivedPackets());
    }
}

TEST(TransportFeedbackPacket, RefusesPacketsOlderThanTheLastReported) {
    ZBTransportFeedback feedback;
    feedback.SetBase(10, 0);
    ASSERT_TRUE(feedback.AddReceivedPacket(12, 1000));
    EXPECT_FALSE(feedback.AddReceivedPacket(12, 2000));
    EXPECT_FALSE(feedback.AddReceivedPacket(11, 2000));
    EXPECT_FALSE(feedback.AddReceivedPacket(uint16_t(12 + 0x8001), 2000)) << "more than half the space away is older";
    EXPECT_TRUE(feedback.AddReceivedPacket(uint16_t(12 + 0x7FFF), 2000));
    EXPECT_EQ(feedback.GetPacketStatusCount(), 3 + 0x7FFF);
}

TEST(TransportFeedbackPacket, ChunkKinds) {
    struct Case {
        const char* name;
        std::string symbols;  // per sequence number: '.' missing, 's' small, 'L' large delta
        std::vector<uint16_t> chunks;
    };
    const std::vector<Case> cases = {
        {"run of one", "s", {0x2001}},
        {"two-bit vector, up to 7 mixed", "s.L", {0xC000 | 1 << 12 | 2 << 8}},
        {"one-bit vector of 14", "s.s.s.s.s.s.s.", {0x8000 | 0x2AAA}},
        {"one-bit vector closing a shorter tail", "s.s.s.s.s", {0x8000 | 0x2AA0}},
        {"a large symbol after 7 splits off two-bit vectors",
         "s.s.s.sL",
         {0xC000 | 0x1111, 0x4001}},
        {"a run past 14, then another symbol", std::string(20, 's') + ".s", {0x2014, 0xC000 | 1 << 10}},
        {"mixed 14, then a different 15th", "s.s.s.s.s.s.s.ss", {0x8000 | 0x2AAA, 0x2002}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZBTransportFeedback feedback;
        feedback.SetBase(0, 0);
        int64_t t = 0;
        for (size_t i = 0; i < c.symbols.size(); ++i) {
            if (c.symbols[i] == '.') continue;
            t += c.symbols[i] == 's' ? 250 : -250;
            ASSERT_TRUE(feedback.AddReceivedPacket(uint16_t(i), t));
        }
        // Missing ones at the end are not reported: a trailing '.' needs a later packet.
        const Bytes bytes = CreateBytes(feedback);
        std::vector<uint16_t> chunks;
        for (size_t i = 0; i < c.chunks.size(); ++i) chunks.push_back(uint16_t(bytes[16 + 2 * i] << 8 | bytes[17 + 2 * i]));
        if (c.symbols.back() == '.') {
            EXPECT_EQ(feedback.GetPacketStatusCount(), c.symbols.size() - 1);
        }
        EXPECT_EQ(chunks, c.chunks);
        EXPECT_EQ(ParseOk(bytes).GetReceivedPackets(), feedback.GetReceivedPackets());
    }
}

TEST(TransportFeedbackPacket, RunLengthHolds8191EqualSymbols) {
    for (const int count : {8191, 8192}) {
        SCOPED_TRACE(count);
        ZBTransportFeedback feedback;
        feedback.SetBase(0, 0);
        for (int s = 0; s < count; ++s) ASSERT_TRUE(feedback.AddReceivedPacket(uint16_t(s), 0));
        const Bytes bytes = CreateBytes(feedback);
        EXPECT_EQ(bytes[16] << 8 | bytes[17], 0x3FFF);
        if (count == 8192) {
            EXPECT_EQ(bytes[18] << 8 | bytes[19], 0x2001);
        }
        const size_t chunks = count == 8191 ? 1 : 2;
        EXPECT_EQ(bytes.size(), (16 + 2 * chunks + count + 3) / 4 * 4);
        EXPECT_EQ(ParseOk(bytes).GetReceivedPackets(), feedback.GetReceivedPackets());
    }
}

TEST(TransportFeedbackPacket, StopsAt65535SequenceNumbers) {
    // (The 256 KiB bound of the size bookkeeping is out of reach: 65535 two-byte deltas and their
    // chunks take less.)
    ZBTransportFeedback counted;
    counted.SetBase(0, 0);
    ASSERT_TRUE(counted.AddReceivedPacket(0, 0));
    ASSERT_TRUE(counted.AddReceivedPacket(0x7FFF, 0));
    ASSERT_TRUE(counted.AddReceivedPacket(0xFFFE, 0));
    EXPECT_EQ(counted.GetPacketStatusCount(), 0xFFFF);
    EXPECT_FALSE(counted.AddReceivedPacket(0xFFFF, 0)) << "65535 sequence numbers at most";
}

TEST(TransportFeedbackPacket, CreateRefusesAnEmptyPacketAndASmallBuffer) {
    HookCapture hook;
    ZBTransportFeedback empty;
    Bytes out(64);
    size_t position = 0;
    EXPECT_FALSE(empty.Create(out.data(), &position, out.size()));

    ZBTransportFeedback one;
    one.SetBase(1, 0);
    ASSERT_TRUE(one.AddReceivedPacket(1, 0));  // 19 bytes written as 20; the check counts 24
    for (const size_t start : {size_t{0}, size_t{3}}) {
        position = start;
        EXPECT_FALSE(one.Create(out.data(), &position, start + 23));
        EXPECT_EQ(position, start);
        EXPECT_TRUE(one.Create(out.data(), &position, start + 24));
        EXPECT_EQ(position % 4, 0u) << "padded to the buffer's multiple of 4";
    }
    position = 65;
    EXPECT_FALSE(one.Create(out.data(), &position, out.size())) << "a position past the end";
    EXPECT_TRUE(hook.Has("4:ERR,buff over flow."));
}

TEST(TransportFeedbackPacket, ParseRefusesBadPacketsAndIsThenEmpty) {
    // Symbols 1, 2, 1: deltas 4, 16 (in two bytes), 0.
    const Bytes good = {1, 2, 3, 4, 5, 6, 7, 8, 0, 50, 0, 3, 0xFF, 0xFF, 0xFE, 9, 0xD9, 0x00, 4, 0x00, 0x10, 0, 0, 0};
    ASSERT_EQ(ParseOk(good).GetReceivedPackets(), (std::vector<Packet>{{50, 4}, {51, 16}, {52, 0}}));
    ASSERT_EQ(ParseOk(good).GetBaseTimeUs(), -2 * 64000) << "the reference time is signed";

    struct Case {
        const char* name;
        Bytes bytes;
        const char* line;
    };
    Bytes countZero = good;
    countZero[10] = countZero[11] = 0;
    Bytes symbolThree = good;
    symbolThree[16] = 0xDB;  // 1, 2, 3
    Bytes moreSymbols = good;
    moreSymbols[11] = 10;  // a second chunk is needed, but the bytes left are deltas and padding: too few
    Bytes runOfZero = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x00};
    const std::vector<Case> cases = {
        {"17 bytes", Bytes(good.begin(), good.begin() + 17), "Buffer too small (17 bytes) to fit a FeedbackPacket. Minimum size ="},
        {"status count 0", countZero, "Empty feedback messages not allowed."},
        {"symbol 3", symbolThree, "Invalid delta_size for seq_no 52"},
        {"deltas past the end", Bytes(good.begin(), good.begin() + 20), "Buffer overflow while parsing packet."},
        {"chunks past the end", Bytes(moreSymbols.begin(), moreSymbols.begin() + 18), "Buffer overflow while parsing packet."},
        {"runs of length 0 until the end", runOfZero, "Buffer overflow while parsing packet."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HookCapture hook;
        ZBTransportFeedback feedback;
        ASSERT_TRUE(feedback.Parse(good.data(), good.size()));
        EXPECT_FALSE(feedback.Parse(c.bytes.data(), c.bytes.size()));
        EXPECT_TRUE(hook.Has(std::string("4:") + c.line));
        EXPECT_EQ(feedback.GetPacketStatusCount(), 0);
        EXPECT_TRUE(feedback.GetReceivedPackets().empty());
        EXPECT_TRUE(ZBTransportFeedback::ParseFrom(c.bytes.data(), c.bytes.size()) == nullptr);
        Bytes out(64);
        size_t position = 0;
        EXPECT_FALSE(feedback.Create(out.data(), &position, out.size())) << "a failed parse leaves nothing to write";
    }
}

TEST(TransportFeedbackPacket, APeersSmallDeltaInTwoBytesIsWrittenBackReadably) {
    // Symbol 2 (large) for a delta of 5: this side writes 5 in one byte, so its chunk says small.
    const Bytes peer = {0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 1, 0, 0, 0, 0, 0x40, 0x01, 0x00, 0x05};
    auto parsed = ZBTransportFeedback::ParseFrom(peer.data(), peer.size());
    ASSERT_NE(parsed, nullptr);
    const Bytes again = CreateBytes(*parsed);
    EXPECT_EQ(ParseOk(again).GetReceivedPackets(), (std::vector<Packet>{{7, 5}}));
}

TEST(TransportFeedbackPacket, EveryBuildParsesBackToTheSamePackets) {
    std::mt19937 rng(42);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        TransportFeedbackProxy proxy;
        std::vector<std::pair<uint16_t, int64_t>> sent;  // what the proxy should report, in us
        uint16_t s = uint16_t(rng());
        int64_t t = int64_t(rng() % 100000000);
        const uint16_t first = uint16_t(s + 1);
        const int n = 1 + int(rng() % 120);
        for (int i = 0; i < n; ++i) {
            s = uint16_t(s + 1 + (rng() % 10 == 0 ? rng() % 5 : 0));  // some losses
            if (uint16_t(s - first) > 250) break;                      // one window
            t += rng() % 4 == 0 ? int64_t(rng() % 3000) : int64_t(rng() % 30);
            proxy.IncomingPacket(s, t);
            sent.emplace_back(s, t * 1000);
        }
        const Bytes bytes = Build(proxy);
        ASSERT_FALSE(bytes.empty());
        const ZBTransportFeedback parsed = ParseOk(bytes);
        // Arrivals in whole milliseconds come back exactly: the reference is whole 64 ms and the
        // deltas are whole 250 us steps.
        EXPECT_EQ(ArrivalsUs(parsed), sent);
        // And the parsed packet writes the same bytes again.
        EXPECT_EQ(CreateBytes(parsed), bytes);
    }
}

TEST(TransportFeedbackProxy, ArrivalsAndBuildsFromTwoThreadsReportEveryPacket) {
    TransportFeedbackProxy proxy;
    constexpr int kPackets = 3000;
    constexpr int kPace = 100;  // the feeder waits for the builder this often (257 apart restarts)
    std::atomic<bool> done{false};
    std::atomic<int> highest{-1};
    std::vector<bool> seen(kPackets, false);
    std::thread builder([&] {
        auto collect = [&] {
            const Bytes bytes = Build(proxy);
            if (bytes.empty()) return;
            const ZBTransportFeedback parsed = ParseOk(bytes);
            for (const Packet& p : parsed.GetReceivedPackets()) {
                seen[p.sequence_number] = true;
                if (p.sequence_number > highest.load()) highest = p.sequence_number;
            }
        };
        while (!done.load()) collect();
        collect();
    });
    for (int s = 0; s < kPackets; ++s) {
        if (s % kPace == 0) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (highest.load() < s - 1 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        }
        proxy.IncomingPacket(uint16_t(s), s / 10);
    }
    done = true;
    builder.join();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), kPackets);
}
