// The bit reader, SPS, slice header, avcC record and picture order count of the file-based
// encoder's reader, on bytes written bit by bit and on libx264's own parameter sets.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

extern "C" {
#include <x264.h>
}

#include "ZODudu/WVideo/Render/H264ParamSets.h"
#include "tests/ZODudu/WVideo/H264TestBits.h"

namespace {

using namespace h264test;

NALUnit View(const Bytes& b) { return NALUnit(b.data(), int(b.size())); }

TEST(NALUnitReader, EmulationPreventionBytesAreDropped) {
    const Bytes b = {0x00, 0x00, 0x03, 0x01, 0x00, 0x00, 0x03, 0x00, 0x03};
    NALUnit n = View(b);
    std::vector<int> read;
    for (int i = 0; i < 7; ++i)
        read.push_back(n.GetBYTE());
    // 00 00 03 01 reads as 00 00 01; the second 03 follows 00 00 again; past the end reads 0.
    EXPECT_EQ(read, (std::vector<int>{0, 0, 1, 0, 0, 0, 3}));
    EXPECT_TRUE(n.NoMoreBits());
    EXPECT_EQ(n.GetBYTE(), 0);
    EXPECT_EQ(n.GetBit(), 0u) << "reading past the end gives zero bits";
}

TEST(NALUnitReader, SkipTakesExactlyTheBitsAsked) {
    const Bytes b = {0xE0, 0xAA, 0x0F, 0x80};
    NALUnit n = View(b);
    EXPECT_EQ(n.GetWord(3), 7u);
    n.Skip(5);  // exactly the rest of 0xE0: nothing left pending
    EXPECT_EQ(n.GetBit(), 1u) << "the next bit comes from the next byte (0xAA)";
    EXPECT_EQ(n.GetBit(), 0u);
    n.Skip(6 + 4);  // rest of 0xAA, then four bits of 0x0F
    EXPECT_EQ(n.GetWord(4), 0xFu);
    EXPECT_EQ(n.GetBit(), 1u);
    n.ResetBitstream();
    n.Skip(16);
    EXPECT_EQ(n.GetWord(8), 0x0Fu);
}

TEST(NALUnitReader, ExpGolombCodes) {
    const struct {
        uint32_t value;
    } cases[] = {{0}, {1}, {2}, {3}, {7}, {254}, {65535}, {0x7FFFFFFE}};
    for (const auto& c : cases) {
        BitWriter w;
        w.ue(c.value);
        w.se(-int32_t(c.value & 0xFFFF));
        const Bytes b = w.finish();
        NALUnit n = View(b);
        EXPECT_EQ(n.GetUE(), c.value);
        EXPECT_EQ(n.GetSE(), -int32_t(c.value & 0xFFFF));
    }
    // Only zeros: the code never ends, the reader gives up with 0.
    const Bytes zeros(3, 0);
    NALUnit z = View(zeros);
    EXPECT_EQ(z.GetUE(), 0u);
    const Bytes none;
    NALUnit e = View(none);
    EXPECT_EQ(e.GetUE(), 0u);
}

TEST(SeqParamSetParse, PictureSizesAndLimits) {
    const struct {
        SpsOptions o;
        bool ok;
        int64_t cx, cy;
        const char* why;
    } cases[] = {
        {{100, 120, 68, true}, true, 1920, 1088, "1080p"},
        {{66, 40, 30, true}, true, 640, 480, "baseline, no chroma fields"},
        {{100, 126, 68, true}, false, 0, 0, "2016 luma columns"},
        {{100, 125, 68, true}, true, 2000, 1088, "2000 columns is the largest"},
        {{100, 120, 34, false}, true, 1920, 1088, "field coding doubles the map units"},
        {{100, 40, 30, true, 1}, true, 640, 480, "POC type 1"},
        {{100, 40, 30, true, 2}, true, 640, 480, "POC type 2"},
        {{100, 40, 30, true, 3}, false, 0, 0, "POC type 3"},
        {{100, 40, 30, true, 0, 13}, false, 0, 0, "frame_num of 17 bits"},
        {{100, 40, 30, true, 0, 0, 13}, false, 0, 0, "POC LSB of 17 bits"},
        {{100, 40, 30, true, 0, 0, 0, true}, true, 640, 480, "scaling lists are walked"},
    };
    for (const auto& c : cases) {
        const Bytes b = Sps(c.o);
        NALUnit n = View(b);
        SeqParamSet sps;
        ASSERT_EQ(sps.Parse(&n), c.ok) << c.why;
        if (!c.ok) continue;
        EXPECT_EQ(sps.EncodedWidth(), c.cx) << c.why;
        EXPECT_EQ(sps.EncodedHeight(), c.cy) << c.why;
        EXPECT_EQ(sps.FrameOnly(), c.o.frameOnly) << c.why;
        EXPECT_EQ(sps.POCType(), c.o.pocType) << c.why;
        EXPECT_EQ(sps.FrameBits(), c.o.log2MaxFrameNumMinus4 + 4) << c.why;
        if (c.o.pocType == 0) {
            EXPECT_EQ(sps.POCLSBBits(), c.o.log2MaxPocLsbMinus4 + 4) << c.why;
        }
        EXPECT_EQ(sps.Profile(), c.o.profile) << c.why;
        EXPECT_EQ(sps.Level(), 40) << c.why;
    }
    // Not an SPS.
    const Bytes pps = Pps(false);
    NALUnit p = View(pps);
    SeqParamSet sps;
    EXPECT_FALSE(sps.Parse(&p));
}

// libx264's own parameter sets, as the movie writer stand-in has them made.
TEST(SeqParamSetParse, ReadsLibx264ParameterSets) {
    x264_param_t p;
    x264_param_default_preset(&p, "veryfast", "zerolatency");
    p.i_width = 320;
    p.i_height = 240;
    p.i_bframe = 0;
    p.b_interlaced = 1;
    p.b_annexb = 0;
    p.b_repeat_headers = 0;
    p.i_log_level = X264_LOG_NONE;
    x264_param_apply_profile(&p, "high");
    x264_t* enc = x264_encoder_open(&p);
    ASSERT_NE(enc, nullptr);
    x264_nal_t* nals = nullptr;
    int count = 0;
    ASSERT_GT(x264_encoder_headers(enc, &nals, &count), 0);
    Bytes sps, pps;
    for (int i = 0; i < count; ++i) {
        const Bytes body(nals[i].p_payload + 4, nals[i].p_payload + nals[i].i_payload);
        if (nals[i].i_type == NAL_SPS) sps = body;
        if (nals[i].i_type == NAL_PPS) pps = body;
    }
    x264_encoder_close(enc);
    const Bytes record = AvcC(sps, pps);
    avcCHeader avc(record.data(), record.size());
    POCState poc;
    ASSERT_TRUE(poc.SetHeader(&avc));
    EXPECT_EQ(poc.SPS().EncodedWidth(), 320);
    EXPECT_EQ(poc.SPS().EncodedHeight(), 256) << "interlaced coding rounds to 32 rows";
    EXPECT_FALSE(poc.SPS().FrameOnly());
    EXPECT_EQ(poc.SPS().POCType(), 0);
    EXPECT_EQ(poc.SPS().Profile(), 100);
    EXPECT_TRUE(poc.DeltaPresent());
}

TEST(AvcCRecord, ShortOrIncompleteRecordsLeaveWhatIsMissingEmpty) {
    const Bytes sps = Sps({});
    const Bytes pps = Pps(false);
    const Bytes full = AvcC(sps, pps);
    {
        avcCHeader h(full.data(), full.size());
        EXPECT_EQ(h.lengthSize(), 4);
        EXPECT_EQ(h.sps()->Length(), int(sps.size()));
        EXPECT_EQ(h.pps()->Length(), int(pps.size()));
        EXPECT_EQ(h.pps()->Start()[0], 0x68);
    }
    Bytes noPps(full.begin(), full.begin() + 8 + long(sps.size()));
    noPps.insert(noPps.end(), {0, 0, 1, 0x68});
    Bytes ppsPastEnd(full.begin(), full.end() - 1);
    Bytes spsPastEnd(full.begin(), full.begin() + 8 + long(sps.size()) - 1);
    const struct {
        Bytes record;
        bool sps;
        const char* why;
    } cases[] = {
        {Bytes(full.begin(), full.begin() + 7), false, "7 bytes"},
        {noPps, true, "PPS count 0"},
        {ppsPastEnd, true, "PPS length past the end"},
        {spsPastEnd, false, "SPS length past the end"},
        {Bytes(full.begin(), full.begin() + 8 + long(sps.size()) + 3), true, "three bytes after the SPS"},
    };
    for (const auto& c : cases) {
        avcCHeader h(c.record.data(), c.record.size());
        EXPECT_EQ(h.pps()->Length(), 0) << c.why;
        EXPECT_EQ(h.sps()->Length() > 0, c.sps) << c.why;
    }
    avcCHeader none(nullptr, 0);
    POCState poc;
    EXPECT_FALSE(poc.SetHeader(&none));
    const Bytes slice = Slice(5, 3, 0, 0, 4);
    NALUnit n = View(slice);
    int value = -1;
    EXPECT_FALSE(poc.GetPOC(&n, &value)) << "no POC without a parameter set";
}

TEST(PictureOrderCount, TypeZeroFollowsTheReferenceLsbAcrossWraps) {
    SpsOptions o;
    o.widthMbs = 20;
    o.heightMapUnits = 15;
    const Bytes record = AvcC(Sps(o), Pps(false));  // 4 LSB bits: max 16
    avcCHeader avc(record.data(), record.size());
    POCState poc;
    ASSERT_TRUE(poc.SetHeader(&avc));
    EXPECT_FALSE(poc.DeltaPresent());
    const struct {
        int type, idc;
        uint32_t lsb;
        int expected;
        const char* why;
    } steps[] = {
        {5, 3, 0, 0, "IDR"},
        {1, 2, 6, 6, "reference lsb 6"},
        {1, 2, 14, 14, "reference lsb 14: half the range ahead stays"},
        {1, 2, 2, 18, "lsb 2 after 14 wraps forward"},
        {1, 0, 12, 12, "a non-reference picture going back half the range"},
        {1, 2, 6, 22, "a non-reference picture does not move the reference"},
        {1, 2, 15, 15, "more than half the range ahead steps back"},
        {5, 3, 2, 2, "an IDR starts over"},
    };
    for (const auto& s : steps) {
        const Bytes slice = Slice(s.type, s.idc, 0, s.lsb, 4);
        NALUnit n = View(slice);
        int value = -1;
        ASSERT_TRUE(poc.GetPOC(&n, &value)) << s.why;
        EXPECT_EQ(value, s.expected) << s.why;
        EXPECT_EQ(poc.LastLSB(), int(s.lsb)) << s.why;
    }
    const Bytes sei = Sei();
    NALUnit n = View(sei);
    int value = -1;
    EXPECT_FALSE(poc.GetPOC(&n, &value)) << "not a slice";
}

TEST(PictureOrderCount, OtherTypesGiveZero) {
    SpsOptions o;
    o.pocType = 2;
    const Bytes record = AvcC(Sps(o), Pps(false));
    avcCHeader avc(record.data(), record.size());
    POCState poc;
    ASSERT_TRUE(poc.SetHeader(&avc));
    const Bytes slice = Slice(1, 2, 0, 0xF, 4);
    NALUnit n = View(slice);
    int value = -1;
    ASSERT_TRUE(poc.GetPOC(&n, &value));
    EXPECT_EQ(value, 0);
}

}  // namespace
