// The FEC decoder: in-order delivery, recovery, giving groups up, the window, NACKs and the
// loss figures. Time is the millisecond value passed to Write and CheckReNACK.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "ZODudu/avqostransfer/WFecCodec.h"
#include "ZODudu/avqostransfer/WFecDecoder.h"

namespace {

using namespace avqos_transfer;
using Bytes = std::vector<uint8_t>;

struct Delivered {
    uint16_t group, index;
    Bytes payload;
    bool operator==(const Delivered& o) const { return group == o.group && index == o.index && payload == o.payload; }
};

struct Recorder : IFecDecoderCallback {
    void OnFrameCallback(const uint8_t* payload, int length, uint16_t group, uint16_t index) override {
        got.push_back(Delivered{group, index, Bytes(payload, payload + length)});
    }
    std::vector<std::pair<int, int>> Keys() const {
        std::vector<std::pair<int, int>> out;
        for (const Delivered& d : got) out.emplace_back(d.group, d.index);
        return out;
    }
    std::vector<Delivered> got;
};

using Keys = std::vector<std::pair<int, int>>;

Bytes Payload(int group, int index, size_t length) {
    Bytes p(length);
    for (size_t i = 0; i < length; ++i) p[i] = uint8_t(group * 13 + index * 29 + i * 3 + 1);
    return p;
}

Bytes Frame(int group, int index, const Bytes& payload, bool last = false) {
    Bytes f(2 + payload.size());
    WriteFecFrame(f.data(), MakeFecFrame(uint16_t(group & 1023), uint16_t(index), last));
    if (!payload.empty()) std::memcpy(f.data() + 2, payload.data(), payload.size());
    return f;
}

std::vector<std::pair<uint16_t, uint16_t>> ReadNacks(WFecDecoder& dec) {
    uint8_t items[WFecDecoder::kMaxNackItems * 4];
    int count = -1;
    dec.GetNACKMessages(items, &count);
    std::vector<std::pair<uint16_t, uint16_t>> out;
    for (int i = 0; i < count; ++i) {
        out.emplace_back(uint16_t(items[4 * i] | (items[4 * i + 1] << 8)), uint16_t(items[4 * i + 2] | (items[4 * i + 3] << 8)));
    }
    return out;
}

class FecDecoderTest : public ::testing::Test {
protected:
    static constexpr int kL = 100;

    void SetUp() override {
        dec.SetCallback(&rec);
        ASSERT_TRUE(dec.SetFECParam(4, 0, 4, kL));
    }
    void Send(int group, int index, uint32_t now, size_t length = 60) {
        const Bytes f = Frame(group, index, Payload(group, index, length));
        dec.Write(f.data(), int(f.size()), now);
    }
    // Every source of a group, in order, at time now.
    void SendGroup(int group, uint32_t now) {
        for (int i = 0; i < 4; ++i) Send(group, i, now);
    }

    WFecDecoder dec{64};
    Recorder rec;
};

TEST_F(FecDecoderTest, DeliversInOrderAsSoonAsItCan) {
    Send(10, 0, 1000);
    Send(10, 1, 1001);
    EXPECT_EQ((Keys{{10, 0}, {10, 1}}), rec.Keys());
    Send(10, 3, 1002);
    EXPECT_EQ(2u, rec.got.size());  // 3 waits for 2
    Send(10, 2, 1003);
    EXPECT_EQ((Keys{{10, 0}, {10, 1}, {10, 2}, {10, 3}}), rec.Keys());
    EXPECT_EQ(Payload(10, 3, 60), rec.got[3].payload);
    EXPECT_EQ(10, dec.LastPushedGroup());  // complete: pushed at once
}

TEST_F(FecDecoderTest, RecoversFromRepairPackets) {
    SendGroup(9, 1000);
    // Sources of group 10 of various lengths, and the repair packets over them zero-padded.
    std::vector<Bytes> sources, padded;
    for (int i = 0; i < 4; ++i) {
        sources.push_back(Payload(10, i, size_t(30 + 20 * i)));
        padded.push_back(sources.back());
        padded.back().resize(kL, 0);
    }
    wfec_code* code = wfec_new(4, 8);
    std::vector<const uint8_t*> ptrs;
    for (const Bytes& p : padded) ptrs.push_back(p.data());
    Bytes repair5(kL);
    wfec_encode(code, ptrs.data(), repair5.data(), 5, kL);
    wfec_free(code);

    rec.got.clear();
    for (auto [index, bytes] : {std::pair{0, sources[0]}, {2, sources[2]}, {3, sources[3]}, {5, repair5}}) {
        const Bytes f = Frame(10, index, bytes);
        dec.Write(f.data(), int(f.size()), 1010);
        if (index == 0) {
            EXPECT_EQ((Keys{{10, 0}}), rec.Keys());
        }
        if (index == 3) {
            EXPECT_EQ(1u, rec.got.size());  // 2 and 3 wait for 1
        }
    }
    ASSERT_EQ((Keys{{10, 0}, {10, 1}, {10, 2}, {10, 3}}), rec.Keys());
    EXPECT_EQ(padded[1], rec.got[1].payload);  // restored: length L
    EXPECT_EQ(sources[2], rec.got[2].payload);
    EXPECT_EQ(sources[3], rec.got[3].payload);
    EXPECT_EQ(1u, dec.Recovered());
    EXPECT_EQ(0u, dec.Lost());
}

TEST_F(FecDecoderTest, GivesGroupUpAfter600ms) {
    SendGroup(9, 1000);
    Send(10, 0, 2000);
    Send(10, 2, 2000);
    EXPECT_EQ((Keys{{9, 0}, {9, 1}, {9, 2}, {9, 3}, {10, 0}}), rec.Keys());
    Send(11, 0, 2599);
    EXPECT_EQ(5u, rec.got.size());
    Send(11, 1, 2600);
    EXPECT_EQ((Keys{{9, 0}, {9, 1}, {9, 2}, {9, 3}, {10, 0}, {10, 2}, {11, 0}, {11, 1}}), rec.Keys());
    EXPECT_EQ(2u, dec.Lost());
    int lost = -1, before = -1, after = -1;
    dec.GetQosPktLossRate(&lost, &before, &after);
    EXPECT_EQ(2, lost);
    EXPECT_EQ(25, after);  // 2 of 8 expected
    EXPECT_EQ(25, before);
    dec.GetQosPktLossRate(&lost, &before, &after);
    EXPECT_EQ(0, lost);
    EXPECT_EQ(0, after);
}

// The millisecond clock passes 0 when it wraps. A group whose packets came in that very
// millisecond is given up 600 ms later like any other, and holds up nothing behind it.
TEST_F(FecDecoderTest, GroupStartedAtClockZeroIsGivenUpToo) {
    SendGroup(9, 0xFFFFFF00u);
    Send(10, 0, 0);
    Send(10, 2, 0);
    Send(11, 0, 0);
    Send(11, 1, 599);
    EXPECT_EQ((Keys{{9, 0}, {9, 1}, {9, 2}, {9, 3}, {10, 0}}), rec.Keys());
    Send(11, 2, 600);
    EXPECT_EQ((Keys{{9, 0}, {9, 1}, {9, 2}, {9, 3}, {10, 0}, {10, 2}, {11, 0}, {11, 1}, {11, 2}}), rec.Keys());
    EXPECT_EQ(2u, dec.Lost());
}

// The stream's first group waits for its lowest index, bounded by the give-up time, and a packet
// reordered ahead of the first one still opens the group before it.
TEST_F(FecDecoderTest, FirstGroupWaitsForItsLowestIndex) {
    struct Packet {
        int group, index;
        uint32_t time;
    };
    struct Case {
        const char* name;
        std::vector<Packet> packets;
        Keys delivered;
    } cases[] = {
        {"reordered in the first group", {{7, 2, 1000}, {7, 0, 1001}, {7, 3, 1002}, {7, 1, 1003}},
         {{7, 0}, {7, 1}, {7, 2}, {7, 3}}},
        {"the lowest never comes: given up after 600 ms", {{7, 2, 1000}, {7, 3, 1001}, {8, 0, 1500}, {8, 1, 1601}},
         {{7, 2}, {7, 3}, {8, 0}, {8, 1}}},
        {"still waiting at 599 ms", {{7, 2, 1000}, {7, 3, 1001}, {8, 0, 1600}}, {}},
        // A stream begins at group 0: nothing is handed on in the first 2 x 40 + 20 ms when the
        // first packet is of groups 1 to 4.
        {"the next group first", {{1, 0, 1000}, {0, 1, 1001}, {0, 0, 1002}, {0, 2, 1003}, {0, 3, 1004}, {1, 1, 1100}},
         {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}}},
        {"two groups back", {{2, 1, 1000}, {1, 3, 1001}, {0, 0, 1002}, {0, 1, 1003}, {0, 2, 1004}, {0, 3, 1005},
                             {1, 0, 1006}, {1, 1, 1007}, {1, 2, 1008}, {2, 0, 1100}},
         {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {2, 0}, {2, 1}}},
        {"not after the short wait", {{1, 0, 1000}, {1, 1, 1100}, {0, 3, 1101}}, {{1, 0}, {1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WFecDecoder d;
        Recorder r;
        d.SetCallback(&r);
        ASSERT_TRUE(d.SetFECParam(4, 0, 4, kL));
        for (const Packet& p : c.packets) {
            const Bytes f = Frame(p.group, p.index, Payload(p.group, p.index, 20));
            d.Write(f.data(), int(f.size()), p.time);
        }
        EXPECT_EQ(c.delivered, r.Keys());
        for (const Delivered& got : r.got) EXPECT_EQ(Payload(got.group, got.index, 20), got.payload);
    }
    // Windows of 1 to 3 slots: the way back goes only as far as the window has room (the
    // sanitizers see any slot outside it).
    for (int slots : {1, 2, 3}) {
        SCOPED_TRACE(slots);
        WFecDecoder d(slots);
        Recorder r;
        d.SetCallback(&r);
        ASSERT_TRUE(d.SetFECParam(4, 0, 4, kL));
        for (const Packet& p : std::vector<Packet>{{3, 0, 1000}, {0, 0, 1001}, {1, 0, 1002}, {3, 1, 1100}}) {
            const Bytes f = Frame(p.group, p.index, Payload(p.group, p.index, 20));
            d.Write(f.data(), int(f.size()), p.time);
        }
        EXPECT_FALSE(r.got.empty());
    }
}

// Groups keep the parameters of their first packet: a change applies to the groups after it,
// the older ones are still completed and handed on first, in order.
TEST_F(FecDecoderTest, AChangeOfParametersKeepsTheOlderGroupsInOrder) {
    SendGroup(5, 1000);
    Send(6, 0, 1001);
    Send(6, 2, 1002);
    ASSERT_TRUE(dec.SetFECParam(2, 1, 2, kL));
    Send(7, 0, 1003);
    Send(7, 1, 1004);
    Send(8, 0, 1005);
    ASSERT_TRUE(dec.SetFECParam(4, 0, 4, kL));
    Send(6, 1, 1006);  // late, with the old parameters
    Send(6, 3, 1007);
    Keys expected;
    for (int i = 0; i < 4; ++i) expected.push_back({5, i});
    for (int i = 0; i < 4; ++i) expected.push_back({6, i});
    expected.insert(expected.end(), {{7, 0}, {7, 1}, {8, 0}});
    EXPECT_EQ(expected, rec.Keys());
    EXPECT_EQ(0u, dec.Restarts());
    EXPECT_EQ(0u, dec.Mismatched());

    // A packet with parameters other than its group's is dropped and counted.
    Send(8, 1, 1008);
    EXPECT_EQ(1u, dec.Mismatched());
    EXPECT_EQ(expected, rec.Keys());
}

// A group the sender cut short at a change: handed on once nothing is missing below its highest
// index and it had two round trips for the rest; the sources never sent are not counted lost.
TEST_F(FecDecoderTest, AGroupCutShortByAChangeIsHandedOnAfterTwoRoundTrips) {
    dec.SetRTT(40);
    SendGroup(5, 1000);
    Send(6, 0, 1000);
    Send(6, 1, 1000);
    ASSERT_TRUE(dec.SetFECParam(2, 0, 2, kL));
    Send(7, 0, 1010);
    Send(7, 1, 1050);
    Keys expected{{5, 0}, {5, 1}, {5, 2}, {5, 3}, {6, 0}, {6, 1}};
    EXPECT_EQ(expected, rec.Keys()) << "waits 2 x 40 + 20 ms";
    Send(8, 0, 1100);
    expected.insert(expected.end(), {{7, 0}, {7, 1}, {8, 0}});
    EXPECT_EQ(expected, rec.Keys());
    int lost = -1, before = -1, after = -1;
    dec.GetQosPktLossRate(&lost, &before, &after);
    EXPECT_EQ(0, lost);

    // A gap below the highest index is a loss, not a cut: the group waits its full time.
    Send(9, 1, 1100);
    ASSERT_TRUE(dec.SetFECParam(4, 0, 4, kL));
    Send(10, 0, 1110);
    Send(10, 1, 1300);
    EXPECT_EQ(expected, rec.Keys());
}

// A sender that starts its groups at 0 again after a change restarts the window, at most once
// per give-up time; a peer changing k on every packet causes no restart at all.
TEST_F(FecDecoderTest, GroupsStartingOverRestartTheWindowOncePerGiveUpTime) {
    SendGroup(0, 1000);
    SendGroup(1, 1000);
    SendGroup(2, 1000);
    ASSERT_TRUE(dec.SetFECParam(2, 0, 2, kL));
    rec.got.clear();
    Send(0, 0, 1001);
    Send(0, 1, 1001);
    EXPECT_EQ((Keys{{0, 0}, {0, 1}}), rec.Keys());
    EXPECT_EQ(1u, dec.Restarts());
    ASSERT_TRUE(dec.SetFECParam(4, 0, 4, kL));
    Send(0, 0, 1002);  // over again at once: refused
    EXPECT_EQ(1u, dec.Restarts());
    EXPECT_EQ(2u, rec.got.size());

    WFecDecoder d;
    Recorder r;
    d.SetCallback(&r);
    for (int i = 0; i < 64; ++i) {
        ASSERT_TRUE(d.SetFECParam(i % 2 == 0 ? 4 : 2, 0, 4, kL));
        const Bytes f = Frame(10 + i / 4, i % 4, Payload(10 + i / 4, i % 4, 20));
        d.Write(f.data(), int(f.size()), 1000 + uint32_t(i) * 10);
    }
    EXPECT_EQ(0u, d.Restarts());
    EXPECT_GT(d.Mismatched(), 0u);
    Keys got = r.Keys();
    EXPECT_FALSE(got.empty());
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
}

// Poll does what the next packet would: a gap waits its give-up time and is then given up; a
// group that only waits for its next packets (a pause in the stream) is left alone.
TEST_F(FecDecoderTest, PollGivesUpGapsButNotPauses) {
    SendGroup(5, 1000);
    Send(6, 0, 1000);
    dec.Poll(5000);
    EXPECT_EQ(5, dec.LastPushedGroup()) << "a pause";
    Send(6, 1, 5000);
    EXPECT_EQ(6u, rec.got.size());
    Send(6, 3, 5001);  // 2 missing
    dec.Poll(5600);
    EXPECT_EQ(6u, rec.got.size());
    dec.Poll(5601);
    EXPECT_EQ((Keys{{5, 0}, {5, 1}, {5, 2}, {5, 3}, {6, 0}, {6, 1}, {6, 3}}), rec.Keys());
    EXPECT_EQ(6, dec.LastPushedGroup());
}

TEST_F(FecDecoderTest, LatePacketsRefusedFarOnesRestartTheWindow) {
    SendGroup(100, 1000);
    ASSERT_EQ(100, dec.LastPushedGroup());
    for (int behind : {0, 1, 2, 63, 64}) {
        rec.got.clear();
        Send(100 - behind, 0, 1001);
        EXPECT_TRUE(rec.got.empty()) << behind;
        EXPECT_EQ(100, dec.LastPushedGroup());
    }
    // 100 groups behind: taken as the sender starting over; every group between counts as lost.
    const uint32_t lostBefore = dec.Lost();
    Send(0, 0, 1002);
    EXPECT_EQ((Keys{{0, 0}}), rec.Keys());
    EXPECT_EQ(1023, dec.LastPushedGroup());
    EXPECT_EQ(lostBefore + 4u * 923u, dec.Lost());  // groups 101 .. 1023
}

// Packets of groups already handed on come late: a duplicate, or a resend answering a request
// made while the group still waited. At a rate of many groups a second a resend can fall more
// than the window behind, and group numbers 0 and 1 come round with older parameters: neither
// is a sender starting over, and nothing is handed on twice.
TEST_F(FecDecoderTest, LatePacketsOfGroupsJustHandedOnAreNotTakenForAStartOver) {
    struct Case {
        const char* name;
        int first, lastGroup;  // groups sent whole, in order, with k 4
        int lateGroup;         // a packet of it comes again after
        int changeAt;          // k 2 from this group on (-1: never)
        uint32_t lateAfterMs;
        bool dropped;
    } cases[] = {
        {"a resend 70 groups behind", 100, 181, 111, -1, 200, true},
        {"group 0 again after a change of k", 0, 8, 0, 4, 10, true},
        {"group 1 again after the groups came round", 1018, 1024 + 6, 1, 1024 + 3, 10, true},
        {"70 groups behind, long after", 100, 181, 111, -1, 2 * WFecDecoder::kGiveUpMs, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WFecDecoder d;
        Recorder r;
        d.SetCallback(&r);
        ASSERT_TRUE(d.SetFECParam(4, 0, 4, kL));
        uint32_t now = 1000;
        for (int g = c.first; g <= c.lastGroup; ++g, now += 5) {
            const int k = c.changeAt >= 0 && g >= c.changeAt ? 2 : 4;
            ASSERT_TRUE(d.SetFECParam(k, 0, k, kL));
            for (int i = 0; i < k; ++i) {
                const Bytes f = Frame(g, i, Payload(g & 1023, i, 50));
                d.Write(f.data(), int(f.size()), now);
            }
        }
        const Keys before = r.Keys();
        const int last = d.LastPushedGroup();
        ASSERT_TRUE(d.SetFECParam(4, 0, 4, kL));  // the late packet's own
        const Bytes late = Frame(c.lateGroup, 0, Payload(c.lateGroup, 0, 50));
        d.Write(late.data(), int(late.size()), now + c.lateAfterMs);
        if (c.dropped) {
            EXPECT_EQ(before, r.Keys()) << "nothing handed on again";
            EXPECT_EQ(last, d.LastPushedGroup());
            EXPECT_EQ(0u, d.Restarts());
        } else {
            const Keys after = r.Keys();
            EXPECT_EQ((Keys{{c.lateGroup, 0}}), Keys(after.begin() + long(before.size()), after.end()))
                << "a sender starting over";
        }
    }
}

TEST_F(FecDecoderTest, GroupsSkippedInsideTheWindowCountAsLost) {
    SendGroup(10, 1000);
    Send(14, 0, 1001);  // 11, 12, 13 wait from now on
    EXPECT_EQ(10, dec.LastPushedGroup());
    Send(14, 1, 1600);
    EXPECT_EQ(10, dec.LastPushedGroup());  // 599 ms: still waiting
    Send(14, 2, 1601);
    EXPECT_EQ(13, dec.LastPushedGroup());
    EXPECT_EQ(12u, dec.Lost());
    // A jump of 70 groups: the window moves on, pushing what it held and the empty groups.
    Send(14 + 70, 0, 1601);
    EXPECT_EQ(14 + 70 - 64, dec.LastPushedGroup());
    EXPECT_EQ(12u + 1u + 4u * 6u, dec.Lost());  // 14 lost 1; 15 to 20 lost 4 each
}

TEST_F(FecDecoderTest, RefusesBadPackets) {
    SendGroup(5, 1000);
    Send(6, 0, 1001);
    rec.got.clear();
    const Bytes good = Frame(6, 1, Payload(6, 1, 10));
    dec.Write(nullptr, 10, 1002);
    dec.Write(good.data(), 0, 1002);
    dec.Write(good.data(), 1, 1002);
    dec.Write(good.data(), 3, 1002);
    const Bytes tooLong = Frame(6, 1, Payload(6, 1, kL + 1));
    dec.Write(tooLong.data(), int(tooLong.size()), 1002);
    const Bytes badIndex = Frame(6, 8, Payload(6, 8, 10));  // n = 8
    dec.Write(badIndex.data(), int(badIndex.size()), 1002);
    const Bytes repeat = Frame(6, 0, Payload(6, 0, 10));
    dec.Write(repeat.data(), int(repeat.size()), 1002);
    EXPECT_TRUE(rec.got.empty());
    // Exactly L, and a header alone, are fine.
    const Bytes full = Frame(6, 1, Payload(6, 1, kL));
    dec.Write(full.data(), int(full.size()), 1003);
    const Bytes empty = Frame(6, 2, Bytes());
    dec.Write(empty.data(), int(empty.size()), 1003);
    EXPECT_EQ((Keys{{6, 1}, {6, 2}}), rec.Keys());
    EXPECT_TRUE(rec.got[1].payload.empty());

    WFecDecoder unset;
    unset.SetCallback(&rec);
    unset.Write(good.data(), int(good.size()), 1);
    EXPECT_EQ(2u, rec.got.size());
}

TEST_F(FecDecoderTest, Parameters) {
    SendGroup(5, 1000);
    EXPECT_TRUE(dec.SetFECParam(4, 3, 4, kL));  // only r differs: nothing changes
    EXPECT_EQ(5, dec.LastPushedGroup());
    struct Case {
        int k, r, maxr, L;
    } bad[] = {{0, 0, 0, 10}, {17, 0, 0, 10}, {4, -1, 4, 10}, {4, 5, 4, 10}, {4, 0, 17, 10}, {4, 0, -1, 10}, {4, 0, 4, 0}};
    for (const Case& c : bad) EXPECT_FALSE(dec.SetFECParam(c.k, c.r, c.maxr, c.L)) << c.k << " " << c.r << " " << c.maxr;
    EXPECT_EQ(5, dec.LastPushedGroup());
    EXPECT_EQ(4, dec.K());
    // Another k is for the groups that start next; the window stays.
    EXPECT_TRUE(dec.SetFECParam(2, 0, 2, kL));
    EXPECT_EQ(5, dec.LastPushedGroup());
    EXPECT_EQ(2, dec.K());
    EXPECT_EQ(4, dec.N());
}

class FecDecoderNack : public FecDecoderTest {
protected:
    void SetUp() override {
        FecDecoderTest::SetUp();
        dec.SetNACKParam(true, 5);
        dec.SetRTT(40);
    }
};

TEST_F(FecDecoderNack, AsksRepeatsAndStops) {
    dec.SetNACKDepth(1);
    SendGroup(9, 1000);
    Send(10, 0, 1000);
    Send(10, 2, 1001);
    Send(10, 3, 1002);
    EXPECT_TRUE(ReadNacks(dec).empty());
    Send(11, 0, 1010);
    EXPECT_EQ((std::vector<std::pair<uint16_t, uint16_t>>{{10, 0x0002}}), ReadNacks(dec));
    EXPECT_TRUE(ReadNacks(dec).empty());  // taken

    dec.CheckReNACK(40, 1069);
    EXPECT_TRUE(ReadNacks(dec).empty());  // 1.5 RTT not passed yet
    dec.CheckReNACK(40, 1070);
    EXPECT_EQ((std::vector<std::pair<uint16_t, uint16_t>>{{10, 0x0002}}), ReadNacks(dec));
    dec.CheckReNACK(40, 1115);
    EXPECT_TRUE(ReadNacks(dec).empty());  // 45 ms since the last: not more than slack + RTT
    dec.CheckReNACK(40, 1116);
    EXPECT_EQ(1u, ReadNacks(dec).size());

    // The packet comes back: recognised, its bit cleared, the group delivered and pushed.
    rec.got.clear();
    Send(10, 1, 1120);
    EXPECT_EQ((Keys{{10, 1}, {10, 2}, {10, 3}, {11, 0}}), rec.Keys());
    EXPECT_EQ(10, dec.LastPushedGroup());
    EXPECT_TRUE(ReadNacks(dec).empty());
    EXPECT_EQ(1u, dec.ReRequests());
    dec.CheckReNACK(40, 1200);
    EXPECT_TRUE(ReadNacks(dec).empty());
    EXPECT_EQ(0u, dec.ReRequests());
}

// A request made after the group numbers came round is repeated like any other: what was
// asked for the same group number 1024 groups earlier does not cancel it.
TEST_F(FecDecoderNack, RequestAfterGroupNumbersComeRoundIsRepeated) {
    using Items = std::vector<std::pair<uint16_t, uint16_t>>;
    dec.SetNACKDepth(1);
    uint32_t now = 1000;
    for (int g = 0; g < 5; ++g) SendGroup(g, now);
    // Group 5 misses index 1, asked for and answered.
    for (int i : {0, 2, 3}) Send(5, i, now);
    Send(6, 0, now);
    ASSERT_EQ((Items{{5, 0x0002}}), ReadNacks(dec));
    Send(5, 1, ++now);
    for (int i : {1, 2, 3}) Send(6, i, now);
    // Once round: 1024 groups later group number 5 misses index 1 again, then 6 does.
    for (int g = 7; g < 1024 + 5; ++g) SendGroup(g, now += 2);
    for (int i : {0, 2, 3}) Send(5, i, now);
    Send(6, 0, now);
    for (int i : {2, 3}) Send(6, i, now);
    Send(7, 0, ++now);
    ASSERT_EQ((Items{{5, 0x0002}, {6, 0x0002}}), ReadNacks(dec));
    dec.CheckReNACK(40, now + 70);
    EXPECT_EQ((Items{{5, 0x0002}, {6, 0x0002}}), ReadNacks(dec));
    // The answers are recognised and the requests end.
    Send(5, 1, now + 80);
    Send(6, 1, now + 81);
    dec.CheckReNACK(40, now + 200);
    EXPECT_TRUE(ReadNacks(dec).empty());
    EXPECT_EQ(0u, dec.ReRequests());
}

TEST_F(FecDecoderNack, NeverAnsweredStopsWithinItsLife) {
    dec.SetNACKDepth(1);
    SendGroup(9, 1000);
    Send(10, 0, 1000);
    Send(11, 0, 1000);
    ASSERT_EQ(1u, ReadNacks(dec).size());
    size_t repeats = 0;
    for (uint32_t t = 1000; t <= 2000; t += 10) {
        dec.CheckReNACK(40, t);
        repeats += ReadNacks(dec).size();
    }
    // Every 50 ms from 1.5 RTT on, for 600 ms at most: 11 repeats.
    EXPECT_EQ(11u, repeats);
    EXPECT_EQ(0u, dec.ReRequests());
}

TEST_F(FecDecoderNack, DepthTwoWaitsForTheThirdPacket) {
    dec.SetNACKDepth(2);
    SendGroup(9, 1000);
    Send(10, 1, 1000);
    Send(11, 0, 1001);
    Send(11, 1, 1002);
    EXPECT_TRUE(ReadNacks(dec).empty());
    Send(11, 2, 1003);
    EXPECT_EQ((std::vector<std::pair<uint16_t, uint16_t>>{{10, 0x000D}}), ReadNacks(dec));
    Send(11, 3, 1004);
    EXPECT_TRUE(ReadNacks(dec).empty());  // asked once per group
}

TEST_F(FecDecoderNack, CollectsAtMostFortyItems) {
    dec.SetNACKDepth(1);
    SendGroup(0, 1000);
    // Groups 1 to 50 each miss index 3; each next group's first packet asks for the one before.
    for (int g = 1; g <= 51; ++g) {
        for (int i = 0; i < 3; ++i) Send(g, i, 1000);
    }
    const auto items = ReadNacks(dec);
    ASSERT_EQ(40u, items.size());
    for (int i = 0; i < 40; ++i) EXPECT_EQ(std::make_pair(uint16_t(i + 1), uint16_t(0x0008)), items[i]);
    Send(52, 0, 1000);
    EXPECT_EQ(11u, ReadNacks(dec).size());  // groups 41 to 51, now that there is room
}

TEST_F(FecDecoderNack, NoNackAboveRttLimitOrWhenOff) {
    dec.SetNACKDepth(1);
    dec.SetRTT(250);
    SendGroup(9, 1000);
    Send(10, 0, 1000);
    Send(11, 0, 1000);
    EXPECT_TRUE(ReadNacks(dec).empty());
    dec.SetRTT(40);
    dec.SetNACKParam(false, 5);
    Send(12, 0, 1000);
    EXPECT_TRUE(ReadNacks(dec).empty());
}

}  // namespace
