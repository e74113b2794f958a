// The FEC encoder: the frames it sends per packet, its parameters and its NACK history.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "ZODudu/avqostransfer/WFecCodec.h"
#include "ZODudu/avqostransfer/WFecEncoder.h"
#include "framecore/base/WTime.h"

namespace {

using namespace avqos_transfer;
using Bytes = std::vector<uint8_t>;

struct Frame {
    uint16_t group, index;
    bool last;
    Bytes payload;
};

// Calls Encode and splits what it wrote into frames.
std::vector<Frame> EncodeOne(WFecEncoder& enc, const Bytes& packet) {
    const int L = enc.FrameLen();
    Bytes out(size_t(2) * (L + 2) + 16, 0xEE);
    int count = -1;
    int lengths[2] = {-1, -1};
    enc.Encode(packet.data(), int(packet.size()), out.data(), &count, lengths);
    std::vector<Frame> frames;
    const uint8_t* pos = out.data();
    for (int i = 0; i < count; ++i) {
        const FECFRAME h = ReadFecFrame(pos);
        frames.push_back(Frame{WFECFrame_GetSeqnum(h), WFECFrame_GetSubSeqnum(h), WFECFrame_IsLastSubSeqnum(h),
                               Bytes(pos + 2, pos + lengths[i])});
        pos += lengths[i];
    }
    return frames;
}

Bytes Packet(int n, size_t length) {
    Bytes p(length);
    for (size_t i = 0; i < length; ++i) p[i] = uint8_t(n * 31 + i * 7 + 1);
    if (length >= 2) {
        p[0] = uint8_t(n);
        p[1] = uint8_t(n >> 8);
    }
    return p;
}

// Repair packet `index` over the sources, each zero-padded to L, computed by the codec alone.
Bytes Repair(int k, int n, int L, const std::vector<Bytes>& sources, int index) {
    wfec_code* code = wfec_new(k, n);
    std::vector<Bytes> padded;
    std::vector<const uint8_t*> ptrs;
    for (const Bytes& s : sources) {
        padded.push_back(s);
        padded.back().resize(size_t(L), 0);
    }
    for (const Bytes& p : padded) ptrs.push_back(p.data());
    Bytes out(static_cast<size_t>(L));
    wfec_encode(code, ptrs.data(), out.data(), index, L);
    wfec_free(code);
    return out;
}

TEST(FecEncoder, RepairFramesInterleavedWithNextGroup) {
    WFecEncoder enc;
    ASSERT_TRUE(enc.AdjustFECParam(4, 2, 100, 4));
    std::vector<Bytes> packets;
    for (int i = 0; i < 8; ++i) packets.push_back(Packet(i, size_t(40 + i * 7)));  // shorter than L
    std::vector<std::vector<Frame>> calls;
    for (const Bytes& p : packets) calls.push_back(EncodeOne(enc, p));

    const std::vector<int> counts = {1, 1, 1, 1, 2, 2, 1, 1};
    for (int c = 0; c < 8; ++c) {
        ASSERT_EQ(size_t(counts[c]), calls[c].size()) << "call " << c;
        const Frame& src = calls[c].back();
        EXPECT_EQ(c / 4, src.group);
        EXPECT_EQ(c % 4, src.index);
        EXPECT_FALSE(src.last);  // with repair packets only the last repair packet is marked
        EXPECT_EQ(packets[c], src.payload);
    }
    const std::vector<Bytes> group0(packets.begin(), packets.begin() + 4);
    for (int c : {4, 5}) {
        const Frame& rep = calls[c][0];
        EXPECT_EQ(0, rep.group);
        EXPECT_EQ(c, rep.index);
        EXPECT_EQ(c == 5, rep.last);
        EXPECT_EQ(Repair(4, 8, 100, group0, c), rep.payload) << "repair " << c;
    }
}

TEST(FecEncoder, NoRepairMarksLastSource) {
    WFecEncoder enc;
    ASSERT_TRUE(enc.AdjustFECParam(4, 0, 100, 0));
    for (int c = 0; c < 8; ++c) {
        const std::vector<Frame> frames = EncodeOne(enc, Packet(c, 10));
        ASSERT_EQ(1u, frames.size());
        EXPECT_EQ(c % 4 == 3, frames[0].last) << c;
    }
}

TEST(FecEncoder, GroupNumbersWrapAndRepairsNameTheOldGroup) {
    WFecEncoder enc;
    enc.SetNACK(false);
    ASSERT_TRUE(enc.AdjustFECParam(1, 1, 20, 1));  // every packet a group of its own
    for (int c = 0; c < 1022; ++c) EncodeOne(enc, Packet(c, 20));
    std::vector<std::vector<Frame>> calls;
    for (int c = 0; c < 3; ++c) calls.push_back(EncodeOne(enc, Packet(c, 20)));
    const uint16_t groups[] = {1022, 1023, 0};
    for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(2u, calls[c].size());
        EXPECT_EQ(groups[c], calls[c][1].group);
        EXPECT_EQ(uint16_t((groups[c] + 1023) % 1024), calls[c][0].group);
        EXPECT_EQ(1, calls[c][0].index);
        EXPECT_TRUE(calls[c][0].last);
    }
    EXPECT_EQ(1023, calls[2][0].group);
}

TEST(FecEncoder, ParameterChanges) {
    WFecEncoder enc;
    ASSERT_TRUE(enc.AdjustFECParam(8, 2, 1000, 8));
    for (int c = 0; c < 11; ++c) EncodeOne(enc, Packet(c, 100));
    EXPECT_EQ(1, enc.GroupSeq());
    // Another r alone: no reset, the groups go on, the repair count follows.
    ASSERT_TRUE(enc.AdjustFECParam(8, 5, 1000, 8));
    EXPECT_EQ(1, enc.GroupSeq());
    EXPECT_EQ(13, enc.N());
    EXPECT_EQ(11u, enc.HistorySize());  // the history is kept as well
    std::vector<Frame> f = EncodeOne(enc, Packet(11, 100));
    ASSERT_EQ(2u, f.size());
    EXPECT_EQ(11, f[0].index);  // repair 8 + index 3 of group 1, below n = 13
}

// A change of L ends the group under way at once; a change of k or maxr alone waits for the
// group's end. Either way the numbers go on, the history stays, and the repairs still owed for
// the last complete group are made at the change.
TEST(FecEncoder, AChangeGoesOnAtTheNextGroupAndFlushesTheRepairsOwed) {
    struct Case {
        const char* name;
        int k, r, L, maxr;
        int sourcesBeforeChange;  // of group 1, after the change was asked for
        int flushedAt;            // the Encode call (from 0) after which the repairs come out
        std::vector<int> flushed; // repair indices of the group flushed
        int flushedGroup;
        int newGroup;
    } cases[] = {
        {"another L: at once", 4, 2, 120, 4, 0, -1, {5}, 0, 2},
        {"another k: at the group's end", 2, 1, 100, 2, 3, 2, {4, 5}, 1, 2},
        {"another maxr: at the group's end", 4, 1, 100, 2, 3, 2, {4, 5}, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WFecEncoder enc;
        ASSERT_TRUE(enc.AdjustFECParam(4, 2, 100, 4));
        std::vector<Bytes> sent;
        for (int i = 0; i < 5; ++i) {  // group 0, and group 1's first with repair 4 of group 0
            sent.push_back(Packet(i, 30 + size_t(i)));
            EncodeOne(enc, sent.back());
        }
        ASSERT_TRUE(enc.AdjustFECParam(c.k, c.r, c.L, c.maxr));
        std::vector<WFecEncoder::Flushed> flushed = enc.TakeFlushed();
        for (int i = 0; i < c.sourcesBeforeChange; ++i) {
            EXPECT_TRUE(flushed.empty());
            EXPECT_EQ(4, enc.K()) << "the group under way keeps its k";
            sent.push_back(Packet(5 + i, 30));
            const std::vector<Frame> f = EncodeOne(enc, sent.back());
            EXPECT_EQ(1, f.back().group);
            EXPECT_EQ(4, enc.OutK());
            if (i == c.flushedAt) flushed = enc.TakeFlushed();
        }
        EXPECT_EQ(c.k, enc.K());
        ASSERT_EQ(c.flushed.size(), flushed.size());
        const std::vector<Bytes> group(sent.begin() + 4 * c.flushedGroup, sent.begin() + 4 * c.flushedGroup + 4);
        for (size_t i = 0; i < flushed.size(); ++i) {
            const Bytes& frame = flushed[i].frame;
            const FECFRAME h = ReadFecFrame(frame.data());
            EXPECT_EQ(c.flushedGroup, WFECFrame_GetSeqnum(h));
            EXPECT_EQ(c.flushed[i], WFECFrame_GetSubSeqnum(h));
            EXPECT_EQ(i + 1 == flushed.size(), WFECFrame_IsLastSubSeqnum(h));
            EXPECT_EQ(4, flushed[i].k);
            EXPECT_EQ(2, flushed[i].r);
            EXPECT_EQ(Repair(4, 8, 100, group, c.flushed[i]), Bytes(frame.begin() + 2, frame.end()));
        }
        EXPECT_EQ(sent.size(), enc.HistorySize()) << "the history is kept";
        const std::vector<Frame> f = EncodeOne(enc, Packet(99, 20));
        ASSERT_EQ(1u, f.size()) << "nothing owed any more";
        EXPECT_EQ(c.newGroup, f[0].group);
        EXPECT_EQ(0, f[0].index);
        EXPECT_EQ(c.k, enc.OutK());
        // A NACK is answered with the parameters of the frame's own group.
        const uint8_t* data = nullptr;
        int length = 0, k = 0, r = 0;
        enc.GetNACKHistoryFrame(FecHistoryKey(0, 1), &data, &length, &k, &r);
        ASSERT_NE(nullptr, data);
        EXPECT_EQ(4, k);
        EXPECT_EQ(2, r);
    }
}

TEST(FecEncoder, RefusedParametersAndPackets) {
    WFecEncoder enc;
    int count = 77;
    int lengths[2] = {0, 0};
    Bytes out(4096);
    const Bytes p = Packet(1, 10);
    // No code yet.
    enc.Encode(p.data(), 10, out.data(), &count, lengths);
    EXPECT_EQ(77, count);

    struct Case {
        int k, r, L, maxr;
    } bad[] = {{0, 0, 100, 0}, {17, 0, 100, 0}, {4, -1, 100, 4}, {4, 17, 100, 16}, {4, 0, 0, 0}, {4, 0, -5, 0},
               {4, 0, 100, -1}, {4, 0, 100, 17}, {4, 3, 100, 2}};
    for (const Case& c : bad) EXPECT_FALSE(enc.AdjustFECParam(c.k, c.r, c.L, c.maxr)) << c.k << " " << c.r << " " << c.L << " " << c.maxr;
    EXPECT_FALSE(enc.HasCode());

    ASSERT_TRUE(enc.AdjustFECParam(4, 1, 100, 4));
    EncodeOne(enc, p);
    // Bad arguments leave a working encoder as it was.
    EXPECT_FALSE(enc.AdjustFECParam(4, 5, 100, 4));
    EXPECT_TRUE(enc.HasCode());
    EXPECT_EQ(5, enc.N());
    Bytes big(101, 1);
    enc.Encode(big.data(), 101, out.data(), &count, lengths);
    enc.Encode(nullptr, 10, out.data(), &count, lengths);
    enc.Encode(p.data(), -1, out.data(), &count, lengths);
    enc.Encode(p.data(), 10, nullptr, &count, lengths);
    EXPECT_EQ(77, count);
    EXPECT_EQ(1u, EncodeOne(enc, Bytes(100, 3)).size());  // exactly L is fine

    // maxr above k needs three cached groups: refused, and the encoder goes on as it was.
    EXPECT_FALSE(enc.AdjustFECParam(2, 1, 100, 4));
    EXPECT_TRUE(enc.HasCode());
    EXPECT_EQ(4, enc.K());
    EXPECT_EQ(1u, EncodeOne(enc, p).size());
}

class FecEncoderHistory : public ::testing::Test {
protected:
    void SetUp() override { WBASELIB::TestClock::Install(true); }
    void TearDown() override { WBASELIB::TestClock::Uninstall(); }

    // Sends a packet and returns its history key.
    uint16_t Send(WFecEncoder& enc, int n) {
        const std::vector<Frame> f = EncodeOne(enc, Packet(n, 30));
        return FecHistoryKey(f.back().group, f.back().index);
    }
    static Bytes Saved(const WFecEncoder& enc, uint16_t key) {
        const uint8_t* data = nullptr;
        int length = 0;
        enc.GetNACKHistoryFrame(key, &data, &length);
        return data ? Bytes(data, data + length) : Bytes();
    }
    static Bytes SavedPayload(const WFecEncoder& enc, uint16_t key) {
        const Bytes frame = Saved(enc, key);
        return frame.size() < 2 ? Bytes() : Bytes(frame.begin() + 2, frame.end());
    }
};

TEST_F(FecEncoderHistory, KeepsSentSourcesForASecondAndTheLastFourGroups) {
    WFecEncoder enc;
    ASSERT_TRUE(enc.AdjustFECParam(4, 2, 100, 4));
    const uint16_t first = Send(enc, 0);
    const Bytes want = Saved(enc, first);  // group 0, index 0: header 0x0000
    ASSERT_EQ(32u, want.size());
    EXPECT_EQ(0, want[0]);
    EXPECT_EQ(0, want[1]);
    EXPECT_EQ(Packet(0, 30), SavedPayload(enc, first));
    for (int n = 1; n < 30; ++n) Send(enc, n);
    EXPECT_EQ(30u, enc.HistorySize());

    WBASELIB::TestClock::Advance(999);
    Send(enc, 30);
    EXPECT_EQ(31u, enc.HistorySize());  // nothing a second old yet
    WBASELIB::TestClock::Advance(1);
    Send(enc, 31);
    // Everything older than a second goes, down to the last 4 k = 16 frames.
    EXPECT_EQ(15u, enc.HistorySize());
    const uint8_t* data = reinterpret_cast<const uint8_t*>(&enc);
    int length = 1234;
    enc.GetNACKHistoryFrame(first, &data, &length);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&enc), data);
    EXPECT_EQ(1234, length);
    EXPECT_EQ(32u, Saved(enc, FecHistoryKey(7, 3)).size());  // packet 31: group 7, index 3

    WFecEncoder off;
    off.SetNACK(false);
    ASSERT_TRUE(off.AdjustFECParam(4, 2, 100, 4));
    EXPECT_TRUE(Saved(off, Send(off, 0)).empty());
    EXPECT_EQ(0u, off.HistorySize());
}

// The group numbers come round within a second (one-packet groups): a NACK for a key gets the
// newest frame sent with it, the older one's buffer is reused, and expiry goes on afterwards.
TEST_F(FecEncoderHistory, ReusedKeyReplacesOlderFrame) {
    WFecEncoder enc;
    ASSERT_TRUE(enc.AdjustFECParam(1, 0, 100, 0));
    for (int n = 0; n < 1024 + 10; ++n) Send(enc, n);
    EXPECT_EQ(1024u, enc.HistorySize());
    EXPECT_EQ(1024u, enc.PoolTotal() - enc.PoolFree());
    EXPECT_EQ(Packet(1024, 30), SavedPayload(enc, FecHistoryKey(0, 0)));
    EXPECT_EQ(Packet(1033, 30), SavedPayload(enc, FecHistoryKey(9, 0)));
    EXPECT_EQ(Packet(10, 30), SavedPayload(enc, FecHistoryKey(10, 0)));

    for (int round = 0; round < 3; ++round) {
        WBASELIB::TestClock::Advance(1000);
        Send(enc, 2000 + round);
        EXPECT_LE(enc.HistorySize(), 4u) << "round " << round;
        for (int n = 0; n < 20; ++n) Send(enc, 3000 + n);
    }
    EXPECT_EQ(enc.PoolTotal(), enc.PoolFree() + enc.HistorySize());
}

TEST_F(FecEncoderHistory, IdlePoolGivesBuffersBack) {
    WFecEncoder enc;
    ASSERT_TRUE(enc.AdjustFECParam(1, 0, 100, 0));
    for (int n = 0; n < 100; ++n) Send(enc, n);  // a burst
    EXPECT_EQ(100u, enc.PoolTotal());
    WBASELIB::TestClock::Advance(1000);
    // Then a trickle of ten packets a second: about one expires per packet, the pool is idle.
    size_t lowest = enc.PoolTotal();
    for (int n = 0; n < 60; ++n) {
        Send(enc, n);
        WBASELIB::TestClock::Advance(100);
        lowest = std::min(lowest, enc.PoolTotal());
        ASSERT_EQ(enc.PoolTotal(), enc.PoolFree() + enc.HistorySize());
    }
    EXPECT_LT(lowest, 40u);
    EXPECT_GE(lowest, enc.HistorySize());
}

// Frames of changing lengths through a recycled, growing and shrinking pool, the parameters
// changing now and then: a NACK is answered with exactly the last frame sent under its key, and
// every frame sent within the last second is answered.
TEST_F(FecEncoderHistory, AnswersAreTheLastFrameOfTheirKeyWhileBuffersAreRecycled) {
    struct Sent {
        Bytes frame;
        uint32_t time;
    };
    WFecEncoder enc;
    std::mt19937 rng(43);
    std::map<uint16_t, Sent> last;
    uint32_t now = 0;
    for (int n = 0; n < 6000; ++n) {
        if (n % 1500 == 0) {
            const int k = 1 + int(rng() % 4);
            ASSERT_TRUE(enc.AdjustFECParam(k, 0, 300 + n / 1500, k));  // another L: a new code, the history stays
        } else if (rng() % 50 == 0) {
            ASSERT_TRUE(enc.AdjustFECParam(enc.K(), int(rng() % (enc.MaxR() + 1)), enc.FrameLen(), enc.MaxR()));
        }
        const std::vector<Frame> f = EncodeOne(enc, Packet(n, 1 + rng() % 299));
        ASSERT_FALSE(f.empty()) << "packet " << n << " k " << enc.K() << " L " << enc.FrameLen() << " code " << enc.HasCode();
        Bytes frame(2);
        WriteFecFrame(frame.data(), MakeFecFrame(f.back().group, f.back().index, f.back().last));
        frame.insert(frame.end(), f.back().payload.begin(), f.back().payload.end());
        last[FecHistoryKey(f.back().group, f.back().index)] = Sent{frame, now};

        const uint32_t step = rng() % 8 == 0 ? rng() % 400 : rng() % 5;
        WBASELIB::TestClock::Advance(step);
        now += step;
        for (int probe = 0; probe < 4; ++probe) {
            const uint16_t key = uint16_t(rng() % 32768);
            const Bytes got = Saved(enc, key);
            auto it = last.find(key);
            if (!got.empty()) {
                ASSERT_NE(last.end(), it) << "answer for a key never sent, packet " << n;
                ASSERT_EQ(it->second.frame, got) << "key " << key << " packet " << n;
            } else if (it != last.end()) {
                ASSERT_GE(now - it->second.time, WFecEncoder::kHistoryMs) << "key " << key << " lost early";
            }
        }
        for (const auto& [key, sent] : last) {
            if (now - sent.time >= 200) continue;
            ASSERT_EQ(sent.frame, Saved(enc, key)) << "recent key " << key << " packet " << n;
        }
        ASSERT_EQ(enc.PoolTotal(), enc.PoolFree() + enc.HistorySize());
    }
}

}  // namespace
