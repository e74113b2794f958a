#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "FrameSamples.h"
#include "ZODudu/avqostransfer/FramePacker.h"
#include "ZODudu/avqostransfer/FrameSegment.h"
#include "ZODudu/avqostransfer/FrameUnPacket.h"

using avqos_transfer::CFramePacker;
using avqos_transfer::CFrameUnPacket;
using avqos_transfer::FrameSegmentHeader;
using frametest::MakeSample;
using frametest::SampleSpec;

namespace {

struct PacketRecorder : avqos_transfer::IFramePacketCallback {
    void OnFramePacket(const uint8_t* packet, int length) override { packets.emplace_back(packet, packet + length); }
    std::vector<std::vector<uint8_t>> packets;
};

struct SampleRecorder : avqos_transfer::IFrameUnPackCallback {
    void OnSample(bool key, const uint8_t* sample, int length) override {
        keys.push_back(key);
        samples.emplace_back(sample, sample + length);
    }
    std::vector<bool> keys;
    std::vector<std::vector<uint8_t>> samples;
};

// A packet's segments as text: K/F (first, key or not) or C<seq>: then the length, "/d<d>t<t>"
// when the ids are set, E for an end header, then "z" when every byte after it is zero.
// Data bytes of the segments are appended to data.
std::string Describe(const std::vector<uint8_t>& p, std::vector<uint8_t>* data) {
    std::string out;
    size_t pos = 0;
    while (p.size() - pos >= 4) {
        const FrameSegmentHeader h = FrameSegmentHeader::Read(p.data() + pos, int(p.size() - pos));
        if (!out.empty()) out += ' ';
        if (h.type == avqos_transfer::kSegEnd) {
            out += 'E';
            bool zero = true;
            for (size_t i = pos + 1; i < p.size(); ++i) zero = zero && p[i] == 0;
            if (pos + 4 < p.size()) out += zero ? " z" : " !";
            return out;
        }
        const bool first = FrameSegmentHeader::IsFirst(h.type);
        if (first) {
            out += h.type == avqos_transfer::kSegKeyFirst ? 'K' : 'F';
        } else {
            out += 'C';
            out += std::to_string(h.seq);
            out += ':';
        }
        out += std::to_string(h.length);
        if (h.dependencyId || h.temporalId)
        {
            out += "/d";
            out += std::to_string(h.dependencyId);
            out += 't';
            out += std::to_string(h.temporalId);
        }
        const size_t hdr = first ? 8 : 4;
        if (h.length < hdr || pos + h.length > p.size()) return out + " BAD";
        data->insert(data->end(), p.begin() + long(pos + hdr), p.begin() + long(pos + h.length));
        pos += h.length;
    }
    return out;
}

struct PackCase {
    const char* name;
    int frameLen;
    size_t sampleLen;
    bool svc;
    bool key;
    std::vector<size_t> lengths;
    std::vector<std::string> segments;
};

TEST(FramePacker, PacketsOfASample) {
    const PackCase cases[] = {
        {"100 bytes", 488, 100, false, false, {488}, {"F108 E z"}},
        {"100 bytes, SVC", 488, 100, true, false, {112}, {"F108/d2t1 E"}},
        {"L - 8 bytes fill one packet", 488, 480, false, true, {488}, {"K488"}},
        {"end header fits exactly", 488, 476, false, false, {488}, {"F484 E"}},
        {"no room for an end header", 488, 479, true, false, {488}, {"F487/d2t1"}},
        {"one byte over", 488, 481, false, true, {488, 488}, {"K488", "C1:5 E z"}},
        {"2000 bytes", 1000, 2000, false, false, {1000, 1000, 1000}, {"F1000", "C1:1000", "C2:16 E z"}},
        {"2000 bytes, SVC", 1000, 2000, true, true, {1000, 1000, 20},
         {"K1000/d2t1", "C1:1000/d2t1", "C2:16/d2t1 E"}},
        {"smallest frame length", 9, 14, false, false, {9, 9, 9, 9}, {"F9", "C1:9", "C2:9", "C3:7"}},
    };
    for (const PackCase& c : cases) {
        SCOPED_TRACE(c.name);
        SampleSpec spec;
        spec.key = c.key;
        spec.svc = c.svc;
        spec.dependencyId = 2;
        spec.temporalId = 1;
        const std::vector<uint8_t> sample = MakeSample(spec, c.sampleLen);
        ASSERT_EQ(sample.size(), c.sampleLen);

        PacketRecorder rec;
        CFramePacker packer;
        packer.SetCallback(&rec);
        ASSERT_TRUE(packer.SetFrameLen(c.frameLen));
        ASSERT_TRUE(packer.WriteSample(c.key, sample.data(), int(sample.size())));

        std::vector<size_t> lengths;
        std::vector<std::string> segments;
        std::vector<uint8_t> data;
        for (const auto& p : rec.packets) {
            lengths.push_back(p.size());
            segments.push_back(Describe(p, &data));
        }
        EXPECT_EQ(lengths, c.lengths);
        EXPECT_EQ(segments, c.segments);
        EXPECT_EQ(data, sample);  // the whole sample, header included, in order
        ASSERT_FALSE(rec.packets.empty());
        EXPECT_EQ(FrameSegmentHeader::Read(rec.packets[0].data(), 8).sampleLength, c.sampleLen);
    }
}

TEST(FramePacker, RefusesWhatItCannotPack) {
    PacketRecorder rec;
    CFramePacker packer;
    const std::vector<uint8_t> sample = MakeSample({}, 100);

    EXPECT_FALSE(packer.WriteSample(true, sample.data(), 100));  // no frame length, no callback
    packer.SetCallback(&rec);
    EXPECT_FALSE(packer.WriteSample(true, sample.data(), 100));  // no frame length

    for (int bad : {0, -5, 8, 1001, 4096}) {
        EXPECT_FALSE(packer.SetFrameLen(bad)) << bad;
        EXPECT_EQ(packer.GetFrameLen(), 0) << bad;
    }
    EXPECT_TRUE(packer.SetFrameLen(1000));
    EXPECT_FALSE(packer.SetFrameLen(8));
    EXPECT_EQ(packer.GetFrameLen(), 1000);

    // Samples shorter than their own header (8 + E bytes).
    SampleSpec withExt;
    withExt.ext = 5;
    const std::vector<uint8_t> ext = MakeSample(withExt);
    EXPECT_FALSE(packer.WriteSample(true, sample.data(), 7));
    EXPECT_FALSE(packer.WriteSample(true, ext.data(), 12));
    EXPECT_FALSE(packer.WriteSample(true, nullptr, 100));
    EXPECT_TRUE(rec.packets.empty());
    EXPECT_TRUE(packer.WriteSample(true, ext.data(), 13));
    EXPECT_EQ(rec.packets.size(), 1u);
}

TEST(FramePacker, SvcIdsAreReadBehindTheHeaderExtension) {
    // The ids sit behind 8 + E bytes; reading at 8 would find the extension bytes instead.
    SampleSpec spec;
    spec.svc = true;
    spec.ext = 5;
    spec.dependencyId = 3;
    spec.temporalId = 2;
    const std::vector<uint8_t> sample = MakeSample(spec, 60);
    PacketRecorder rec;
    CFramePacker packer;
    packer.SetCallback(&rec);
    ASSERT_TRUE(packer.SetFrameLen(232));
    ASSERT_TRUE(packer.WriteSample(false, sample.data(), 60));
    ASSERT_EQ(rec.packets.size(), 1u);
    std::vector<uint8_t> data;
    EXPECT_EQ(Describe(rec.packets[0], &data), "F68/d3t2 E");
    EXPECT_EQ(rec.packets[0].size(), 72u);
}

// Samples of every size around the packet boundaries, through the packer and the unpacker: each
// arrives whole, in order, with its key flag.
TEST(FramePacker, EverySampleComesBackWholeThroughTheUnpacker) {
    std::mt19937 rng(44);
    for (int frameLen : {9, 13, 232, 488, 1000}) {
        for (bool svc : {false, true}) {
            SCOPED_TRACE(std::to_string(frameLen) + (svc ? " svc" : ""));
            PacketRecorder packets;
            CFramePacker packer;
            packer.SetCallback(&packets);
            ASSERT_TRUE(packer.SetFrameLen(frameLen));
            SampleRecorder got;
            CFrameUnPacket unpacker(false);
            unpacker.SetCallback(&got);

            std::vector<std::vector<uint8_t>> sent;
            std::vector<bool> keys;
            std::vector<size_t> sizes;
            for (size_t n = 14; n < size_t(3 * frameLen + 20) && n < 1100; ++n) sizes.push_back(n);
            for (int i = 0; i < 40; ++i) sizes.push_back(14 + rng() % 70000);
            sizes.push_back(255 * size_t(frameLen - 4));  // continuation numbers up to 255 and past
            for (size_t i = 0; i < sizes.size(); ++i) {
                SampleSpec spec;
                spec.svc = svc;
                spec.key = i % 5 == 0;
                spec.frameId = uint32_t(i);
                spec.dependencyId = int(i % 3);
                sent.push_back(MakeSample(spec, sizes[i]));
                keys.push_back(spec.key);
                packets.packets.clear();
                ASSERT_TRUE(packer.WriteSample(spec.key, sent.back().data(), int(sent.back().size())));
                for (const auto& p : packets.packets) {
                    ASSERT_LE(p.size(), size_t(frameLen));
                    if (!svc) {
                        ASSERT_EQ(p.size(), size_t(frameLen));
                    }
                    unpacker.WriteFrame(p.data(), int(p.size()));
                }
            }
            EXPECT_EQ(unpacker.GetErrorCount(), 0u);
            ASSERT_EQ(got.samples.size(), sent.size());
            for (size_t i = 0; i < sent.size(); ++i) {
                ASSERT_EQ(got.samples[i], sent[i]) << "sample " << i << " of " << sizes[i] << " bytes";
                ASSERT_EQ(got.keys[i], keys[i]) << i;
            }
        }
    }
}

// The packet callback may call back into the packer: a new frame length set from it applies
// from the next sample on, and a Release from it does not cut the sample being packed.
TEST(FramePacker, CallbackMayCallBackIntoThePacker) {
    struct Reentrant : PacketRecorder {
        CFramePacker* packer = nullptr;
        void OnFramePacket(const uint8_t* packet, int length) override {
            PacketRecorder::OnFramePacket(packet, length);
            packer->SetFrameLen(232);
            packer->Release();
        }
    } rec;
    CFramePacker packer;
    rec.packer = &packer;
    packer.SetCallback(&rec);
    ASSERT_TRUE(packer.SetFrameLen(1000));
    const std::vector<uint8_t> sample = MakeSample({}, 2000);
    ASSERT_TRUE(packer.WriteSample(false, sample.data(), 2000));
    ASSERT_TRUE(packer.WriteSample(false, sample.data(), 300));

    std::vector<size_t> lengths;
    std::vector<uint8_t> data;
    for (const auto& p : rec.packets) {
        lengths.push_back(p.size());
        Describe(p, &data);
    }
    EXPECT_EQ(lengths, (std::vector<size_t>{1000, 1000, 1000, 232, 232}));
    std::vector<uint8_t> want = sample;
    want.insert(want.end(), sample.begin(), sample.begin() + 300);
    EXPECT_EQ(data, want);
}

// The packer's calls from several threads: while one thread writes samples, others change the
// frame length (also to lengths it refuses), drop a partly filled packet and set the stream id.
// Every sample goes out in packets of one length and comes back whole through the unpacker.
TEST(FramePacker, CallsFromSeveralThreads) {
    PacketRecorder packets;
    CFramePacker packer;
    packer.SetCallback(&packets);
    ASSERT_TRUE(packer.SetFrameLen(488));
    std::atomic<bool> done{false};
    std::thread lengths([&] {
        for (int i = 0; !done.load(); ++i) {
            packer.SetFrameLen(i % 2 ? 232 : 488);
            packer.SetFrameLen(2000);  // refused
            packer.Release();
            std::this_thread::yield();
        }
    });
    std::thread ids([&] {
        for (uint32_t i = 0; !done.load(); ++i) {
            packer.SetStmID(i);
            std::this_thread::yield();
        }
    });

    SampleRecorder got;
    CFrameUnPacket unpacker(false);
    unpacker.SetCallback(&got);
    std::vector<std::vector<uint8_t>> sent;
    for (int i = 0; i < 300; ++i) {
        SampleSpec spec;
        spec.key = true;
        spec.frameId = uint32_t(i);
        sent.push_back(MakeSample(spec, 100 + size_t(i) * 7));
        packets.packets.clear();
        ASSERT_TRUE(packer.WriteSample(true, sent.back().data(), int(sent.back().size())));
        ASSERT_FALSE(packets.packets.empty());
        for (const auto& p : packets.packets) {
            ASSERT_EQ(p.size(), packets.packets[0].size()) << "sample " << i;
            unpacker.WriteFrame(p.data(), int(p.size()));
        }
    }
    done = true;
    lengths.join();
    ids.join();
    EXPECT_EQ(unpacker.GetErrorCount(), 0u);
    EXPECT_EQ(got.samples, sent);
}

}  // namespace
