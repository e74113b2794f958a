#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FrameSamples.h"
#include "ZODudu/avqostransfer/FramePacker.h"
#include "ZODudu/avqostransfer/FrameSegment.h"
#include "ZODudu/avqostransfer/FrameUnPacket.h"

using avqos_transfer::CFramePacker;
using avqos_transfer::CFrameUnPacket;
using avqos_transfer::CSVCFrameUnPacket;
using avqos_transfer::FrameSegmentHeader;
using frametest::MakeSample;
using frametest::SampleSpec;

namespace {

using Bytes = std::vector<uint8_t>;

struct Collect : avqos_transfer::IFramePacketCallback, avqos_transfer::IFrameUnPackCallback {
    void OnFramePacket(const uint8_t* packet, int length) override { packets.emplace_back(packet, packet + length); }
    void OnSample(bool key, const uint8_t* sample, int length) override {
        keys.push_back(key);
        samples.emplace_back(sample, sample + length);
    }
    std::vector<Bytes> packets;
    std::vector<bool> keys;
    std::vector<Bytes> samples;
};

// The packets of one sample at frame length 232.
std::vector<Bytes> Pack(const Bytes& sample, bool key) {
    Collect c;
    CFramePacker packer;
    packer.SetCallback(&c);
    packer.SetFrameLen(232);
    packer.WriteSample(key, sample.data(), int(sample.size()));
    return c.packets;
}

// One first segment holding a whole sample of n bytes.
Bytes FirstSegment(uint8_t type, uint32_t announced, size_t n) {
    Bytes seg(8 + n, 0x5A);
    FrameSegmentHeader h;
    h.type = type;
    h.length = uint16_t(8 + n);
    h.sampleLength = announced;
    h.Write(seg.data());
    return seg;
}

TEST(FrameUnPacket, AfterALossOnlyAKeyFrameIsDeliveredAgain) {
    Collect got;
    CFrameUnPacket unpacker(false);
    unpacker.SetCallback(&got);
    auto feed = [&](const std::vector<Bytes>& packets) {
        for (const Bytes& p : packets) unpacker.WriteFrame(p.data(), int(p.size()));
    };
    auto sample = [](uint32_t id, bool key) {
        SampleSpec s;
        s.frameId = id;
        s.key = key;
        return MakeSample(s, 600);  // three packets at 232
    };

    feed(Pack(sample(1, false), false));  // nothing before the first key frame
    EXPECT_TRUE(got.samples.empty());

    feed(Pack(sample(2, true), true));
    feed(Pack(sample(3, false), false));
    ASSERT_EQ(got.samples.size(), 2u);

    std::vector<Bytes> gap = Pack(sample(4, false), false);
    gap.erase(gap.begin() + 1);  // continuation 1 lost: continuation 2 skips a number
    feed(gap);
    feed(Pack(sample(5, false), false));  // dropped: not a key frame
    EXPECT_EQ(got.samples.size(), 2u);
    EXPECT_GE(unpacker.GetErrorCount(), 1u);

    feed(Pack(sample(6, true), true));
    feed(Pack(sample(7, false), false));
    ASSERT_EQ(got.samples.size(), 4u);
    EXPECT_EQ(got.samples[0], sample(2, true));
    EXPECT_EQ(got.samples[1], sample(3, false));
    EXPECT_EQ(got.samples[2], sample(6, true));
    EXPECT_EQ(got.samples[3], sample(7, false));
    EXPECT_EQ(got.keys, (std::vector<bool>{true, false, true, false}));
}

TEST(FrameUnPacket, LossesThatAreNotASkippedNumber) {
    struct Case {
        const char* name;
        std::vector<int> order;  // packets of sample 2 (four of them) in the order they arrive
    };
    const Case cases[] = {
        {"first segment of the next sample while one is joined", {0, 1, 2}},
        {"continuation without a first segment", {1, 2, 3}},
        {"continuation repeated", {0, 1, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Collect got;
        CFrameUnPacket unpacker(false);
        unpacker.SetCallback(&got);
        SampleSpec key;
        key.key = true;
        for (const Bytes& p : Pack(MakeSample(key, 100), true)) unpacker.WriteFrame(p.data(), int(p.size()));
        const std::vector<Bytes> second = Pack(MakeSample({}, 800), false);
        ASSERT_EQ(second.size(), 4u);
        for (int i : c.order) unpacker.WriteFrame(second[i].data(), int(second[i].size()));
        for (const Bytes& p : Pack(MakeSample({}, 50), false)) unpacker.WriteFrame(p.data(), int(p.size()));
        EXPECT_EQ(got.samples.size(), 1u);  // the key frame only
        EXPECT_GE(unpacker.GetErrorCount(), 1u);
    }
}

TEST(FrameUnPacket, ABadSegmentEndsItsPacket) {
    struct Case {
        const char* name;
        Bytes bad;            // segment put in front of a whole key-frame sample in the same packet
        size_t delivered;     // samples delivered from that packet
        uint32_t errors;
    };
    Bytes shortSeg = FirstSegment(1, 100, 0);
    shortSeg.resize(4);
    shortSeg[2] = 4;  // length 4
    Bytes pastEnd = FirstSegment(1, 100, 10);
    pastEnd[2] = 0xFF;  // length 255 in a shorter packet
    pastEnd[3] = 0;
    Bytes unknown = FirstSegment(7, 10, 10);
    Bytes shortFirst = FirstSegment(1, 100, 0);
    shortFirst.resize(6);
    shortFirst[2] = 6;  // a first segment of 6 bytes cannot hold its header: passed over
    const Case cases[] = {
        {"segment length below 5", shortSeg, 0, 1},
        {"segment past the packet", pastEnd, 0, 1},
        {"unknown segment type", unknown, 0, 1},
        {"announced length below the segment's data", FirstSegment(1, 9, 10), 0, 1},
        {"announced 2 MiB", FirstSegment(1, 0x200000, 10), 0, 1},
        {"announced just under 2 MiB", FirstSegment(1, 0x1FFFFF, 10), 1, 0},
        {"first segment too short for its header", shortFirst, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Collect got;
        CFrameUnPacket unpacker(false);
        unpacker.SetCallback(&got);
        Bytes packet = c.bad;
        const Bytes whole = FirstSegment(1, 20, 20);
        packet.insert(packet.end(), whole.begin(), whole.end());
        unpacker.WriteFrame(packet.data(), int(packet.size()));
        EXPECT_EQ(got.samples.size(), c.delivered);
        EXPECT_EQ(unpacker.GetErrorCount(), c.errors);
        // The unpacker goes on with the next packet.
        unpacker.WriteFrame(whole.data(), int(whole.size()));
        EXPECT_EQ(got.samples.size(), c.delivered + 1);
        EXPECT_EQ(got.samples.back(), Bytes(20, 0x5A));
    }
    // Packets too short to hold a segment are passed over.
    CFrameUnPacket unpacker(false);
    const Bytes tiny{1, 0, 5, 0};
    unpacker.WriteFrame(tiny.data(), 4);
    unpacker.WriteFrame(nullptr, 100);
    EXPECT_EQ(unpacker.GetErrorCount(), 0u);
}

// A packet the FEC restored comes back zero-padded to the FEC frame length (1000), longer than
// the packets the packer cuts at lower rates: the padding ends the packet, nothing is counted.
TEST(FrameUnPacket, ZeroPaddingOfARestoredPacketEndsIt) {
    for (int frameLen : {232, 488, 1000}) {
        SCOPED_TRACE(frameLen);
        Collect packed;
        CFramePacker packer;
        packer.SetCallback(&packed);
        packer.SetFrameLen(frameLen);
        std::vector<Bytes> sent;
        for (uint32_t id = 1; id <= 6; ++id) {
            SampleSpec spec;
            spec.key = id == 1;
            spec.frameId = id;
            sent.push_back(MakeSample(spec, 100 + 331 * id));
            packer.WriteSample(spec.key, sent.back().data(), int(sent.back().size()));
        }
        Collect got;
        CFrameUnPacket unpacker(false);
        unpacker.SetCallback(&got);
        for (Bytes p : packed.packets) {
            p.resize(1000, 0);
            unpacker.WriteFrame(p.data(), int(p.size()));
        }
        EXPECT_EQ(got.samples, sent);
        EXPECT_EQ(unpacker.GetErrorCount(), 0u);
    }
    // Only zeros to the end are padding: a stray byte after them is still a bad segment.
    Collect got;
    CFrameUnPacket unpacker(false);
    unpacker.SetCallback(&got);
    Bytes packet = FirstSegment(1, 20, 20);
    packet.resize(200, 0);
    packet.back() = 1;
    unpacker.WriteFrame(packet.data(), int(packet.size()));
    EXPECT_EQ(got.samples.size(), 1u);
    EXPECT_EQ(unpacker.GetErrorCount(), 1u);
}

TEST(FrameUnPacket, CheckBufferSaysWhenItCannotGrow) {
    Collect got;
    CFrameUnPacket unpacker(false);
    unpacker.SetCallback(&got);
    EXPECT_TRUE(unpacker.CheckBuffer(100000));
    // Rounded up to a multiple of 256, these no longer fit a 32-bit capacity.
    EXPECT_FALSE(unpacker.CheckBuffer(0xFFFFFFFFu));
    EXPECT_FALSE(unpacker.CheckBuffer(0xFFFFFF00u));
    // The buffer it had still takes a sample.
    const Bytes whole = FirstSegment(1, 20, 20);
    unpacker.WriteFrame(whole.data(), int(whole.size()));
    ASSERT_EQ(got.samples.size(), 1u);
    EXPECT_EQ(got.samples[0], Bytes(20, 0x5A));
}

// ---- SVC ----

// One layer as the SVC unpacker gets it: frame f (its time stamp), dependency id d, temporal id t.
struct Layer {
    uint32_t frame;
    int d, t;
    bool key;
    const char* delivered;  // access units delivered by this layer: "<frame>x<layers>", space-separated
    int tLimit, dLimit;     // the limits after it
};

struct SvcRecorder : avqos_transfer::ISVCFrameUnPackCallback {
    void OnSample(bool key, const uint8_t* sample, int length) override {
        VideoFrameHeaderV1 h;
        VideoFrameHeaderV1::Read(sample, size_t(length), &h);
        // Each layer's coded part is 8 bytes and ends with 'A' + its dependency id.
        std::string layers;
        for (size_t end = h.PayloadOffset() + 8; end <= size_t(length); end += 8)
            layers += char(sample[end - 1] - 'A' + '0');
        if (!out.empty()) out += ' ';
        out += std::to_string(h.TimeStamp()) + "x" + std::to_string(layers.size());
        order += layers;
        keys.push_back(key);
    }
    std::string out, order;
    std::vector<bool> keys;
};

TEST(SvcFrameUnPacket, LayerAndTemporalSequences) {
    // The settled temporal state: one layer per frame, 0, 1, 2, 0, 1, 2 from a key frame.
    const std::vector<Layer> settled = {
        {1, 0, 0, true, "", 50, 50},      {2, 0, 1, false, "1x1 2x1", 50, 0},
        {3, 0, 2, false, "3x1", 50, 0},   {4, 0, 0, false, "4x1", 2, 0},
        {5, 0, 1, false, "5x1", 2, 0},    {6, 0, 2, false, "6x1", 2, 0},
    };
    struct Case {
        const char* name;
        bool fromSettled;
        std::vector<Layer> layers;
    };
    const Case cases[] = {
        {"three layers per frame", false,
         {{1, 0, 0, true, "", 50, 50}, {1, 1, 0, false, "", 50, 50}, {1, 2, 0, false, "", 50, 50},
          {2, 0, 0, false, "1x3", 50, 2}, {2, 1, 0, false, "", 50, 2}, {2, 2, 0, false, "2x3", 0, 2},
          {3, 0, 0, false, "", 0, 2}, {3, 1, 0, false, "", 0, 2}, {3, 2, 0, false, "3x3", 0, 2}}},
        {"layer 1 missing", false,
         {{1, 0, 0, true, "", 50, 50}, {1, 1, 0, false, "", 50, 50}, {1, 2, 0, false, "", 50, 50},
          {2, 0, 0, false, "1x3", 50, 2}, {2, 2, 0, false, "2x1", 0, 0},
          {3, 0, 0, false, "3x1", 0, 0}, {3, 1, 0, false, "", 0, 0}, {3, 2, 0, false, "", 0, 0},
          {4, 0, 0, true, "", 50, 50}, {4, 1, 0, false, "", 50, 50}, {4, 2, 0, false, "", 50, 50},
          {5, 0, 0, false, "4x3", 50, 2}}},
        {"frame without its base layer", false,
         {{1, 0, 0, true, "", 50, 50}, {1, 1, 0, false, "", 50, 50}, {2, 1, 0, false, "1x2", 50, -1},
          {3, 0, 0, false, "", 50, -1}, {3, 1, 0, false, "", 50, -1},
          {4, 0, 0, true, "", 50, 50}, {4, 1, 0, false, "", 50, 50}, {5, 0, 0, false, "4x2", 50, 1}}},
        {"temporal ids climbing", false, settled},
        {"temporal 2 missing", true,
         {{7, 0, 0, false, "7x1", 2, 0}, {8, 0, 1, false, "8x1", 2, 0}, {10, 0, 0, false, "10x1", 1, 0},
          {11, 0, 1, false, "11x1", 1, 0}, {12, 0, 2, false, "", 1, 0}, {13, 0, 0, false, "13x1", 1, 0},
          {14, 0, 1, false, "14x1", 1, 0}, {15, 0, 2, false, "", 1, 0}, {16, 0, 0, true, "", 50, 50},
          {17, 0, 1, false, "16x1 17x1", 50, 0}, {18, 0, 2, false, "18x1", 50, 0}}},
        {"temporal 1 missing", true,
         {{7, 0, 0, false, "7x1", 2, 0}, {9, 0, 2, false, "", 0, 0}, {10, 0, 0, false, "10x1", 2, 0},
          {11, 0, 1, false, "11x1", 2, 0}, {12, 0, 2, false, "12x1", 2, 0}}},
        {"temporal 0 missing", true,
         {{7, 0, 0, false, "7x1", 2, 0}, {8, 0, 1, false, "8x1", 2, 0}, {9, 0, 2, false, "9x1", 2, 0},
          {11, 0, 1, false, "", -1, 0}, {12, 0, 2, false, "", -1, 0}, {13, 0, 0, false, "", -1, 0},
          {14, 0, 0, true, "", 50, 50}, {15, 0, 1, false, "14x1 15x1", 50, 0}}},
        // Two layers per frame: a frame dropped by the temporal limit loses both of its layers,
        // and the frames of lower temporal ids after it go on (its second layer is not taken for
        // a new frame that lacks its base layer).
        {"two layers, temporal 2 missing", false,
         {{1, 0, 0, true, "", 50, 50}, {1, 1, 0, false, "", 50, 50},
          {2, 0, 1, false, "1x2", 50, 1}, {2, 1, 1, false, "2x2", 50, 1},
          {3, 0, 2, false, "", 50, 1}, {3, 1, 2, false, "3x2", 50, 1},
          {4, 0, 0, false, "", 50, 1}, {4, 1, 0, false, "4x2", 2, 1},
          {5, 0, 1, false, "", 2, 1}, {5, 1, 1, false, "5x2", 2, 1},
          {7, 0, 0, false, "", 2, 1}, {7, 1, 0, false, "7x2", 1, 1},
          {8, 0, 1, false, "", 1, 1}, {8, 1, 1, false, "8x2", 1, 1},
          {9, 0, 2, false, "", 1, 1}, {9, 1, 2, false, "", 1, 1},
          {10, 0, 0, false, "", 1, 1}, {10, 1, 0, false, "10x2", 1, 1},
          {11, 0, 1, false, "", 1, 1}, {11, 1, 1, false, "11x2", 1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SvcRecorder rec;
        CSVCFrameUnPacket svc(&rec);
        std::vector<Layer> layers = c.layers;
        if (c.fromSettled) layers.insert(layers.begin(), settled.begin(), settled.end());
        for (const Layer& l : layers) {
            SCOPED_TRACE("frame " + std::to_string(l.frame) + " d" + std::to_string(l.d) + " t" + std::to_string(l.t));
            SampleSpec s;
            s.svc = true;
            s.key = l.key;
            s.frameId = l.frame;
            s.dependencyId = l.d;
            s.temporalId = l.t;
            const Bytes sample = MakeSample(s);
            rec.out.clear();
            svc.WriteFrame(false, sample.data(), int(sample.size()));
            EXPECT_EQ(rec.out, l.delivered);
            EXPECT_EQ(svc.TemporalLimit(), l.tLimit);
            EXPECT_EQ(svc.DependencyLimit(), l.dLimit);
        }
    }
}

// Through the packer and the unpacker in SVC mode: the base layer with its header (extension
// included), then the coded part of each further layer; the header takes the last layer's size.
TEST(SvcFrameUnPacket, AccessUnitIsTheBaseLayerThenEachLayersCodedData) {
    Collect packets;
    CFramePacker packer;
    packer.SetCallback(&packets);
    ASSERT_TRUE(packer.SetFrameLen(232));
    std::vector<Bytes> layers;
    for (int d = 0; d < 3; ++d) {
        SampleSpec s;
        s.svc = true;
        s.key = d == 0;
        s.frameId = 77;
        s.ext = d == 0 ? 5 : 0;
        s.dependencyId = d;
        s.widthDiv8 = 40u << d;
        s.heightDiv8 = 30u << d;
        layers.push_back(MakeSample(s, 300 + 100 * size_t(d)));
        ASSERT_TRUE(packer.WriteSample(s.key, layers.back().data(), int(layers.back().size())));
    }
    Collect got;
    CFrameUnPacket unpacker(true);
    unpacker.SetCallback(&got);
    for (const Bytes& p : packets.packets) unpacker.WriteFrame(p.data(), int(p.size()));
    ASSERT_EQ(got.samples.size(), 0u);  // the limits are open: the frame ends with the next one
    SampleSpec next;
    next.svc = true;
    next.frameId = 78;
    const Bytes nextSample = MakeSample(next, 40);
    packets.packets.clear();
    ASSERT_TRUE(packer.WriteSample(false, nextSample.data(), int(nextSample.size())));
    for (const Bytes& p : packets.packets) unpacker.WriteFrame(p.data(), int(p.size()));

    ASSERT_EQ(got.samples.size(), 1u);
    EXPECT_TRUE(got.keys[0]);
    Bytes want = layers[0];
    want.insert(want.end(), layers[1].begin() + 8, layers[1].end());
    want.insert(want.end(), layers[2].begin() + 8, layers[2].end());
    VideoFrameHeaderV1 top;
    VideoFrameHeaderV1::Read(layers[2].data(), 8, &top);
    VideoFrameHeaderV1 h;
    VideoFrameHeaderV1::Read(want.data(), 8, &h);
    h.SetWidthDiv8(top.WidthDiv8());
    h.SetHeightDiv8(top.HeightDiv8());
    h.Write(want.data());
    EXPECT_EQ(got.samples[0], want);
}

TEST(SvcFrameUnPacket, SamplesShorterThanTheirHeaderAreDropped) {
    SvcRecorder rec;
    CSVCFrameUnPacket svc(&rec);
    SampleSpec s;
    s.svc = true;
    s.key = true;
    s.ext = 6;
    const Bytes sample = MakeSample(s);
    svc.WriteFrame(true, sample.data(), 7);
    svc.WriteFrame(true, sample.data(), 13);
    svc.WriteFrame(true, nullptr, 20);
    svc.PushFrame(0, 0);
    EXPECT_EQ(rec.out, "");
    svc.WriteFrame(true, sample.data(), 14);  // header and extension, no coded data: a base layer
    svc.PushFrame(0, 0);
    EXPECT_EQ(rec.out, "1x0");
}

}  // namespace
