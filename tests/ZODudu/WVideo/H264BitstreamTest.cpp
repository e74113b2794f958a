#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ZODudu/WVideo/H264Bitstream.h"

namespace {

// Each case's bytes live in a buffer of exactly their size, so a read past them is an ASan error.
struct NalCase {
    const char* name;
    std::vector<unsigned char> bytes;
    int svcFrame;     // be_svc_frame
    int result;       // get_svc_id
    int d, t, q;      // ids written by get_svc_id (-9: untouched)
};

TEST(H264Bitstream, SvcIdsAndFramesOfTheFirstNalUnit) {
    // Extension bytes 80 A3 27: flag 1, idr 0, priority 0, no-inter-layer 1, dependency 2,
    // quality 3, temporal 1, flags 0 0 1, reserved 3 (distinct ids, so a swapped order shows).
    const NalCase cases[] = {
        {"svc slice, 3-byte start code", {0, 0, 1, 0x74, 0x80, 0xA3, 0x27}, 1, 0, 2, 1, 3},
        {"svc prefix, 4-byte start code", {0, 0, 0, 1, 0x0E, 0x80, 0xA3, 0x27, 0x55}, 1, 0, 2, 1, 3},
        {"svc prefix alone", {0, 0, 0, 1, 0x0E}, 1, -1, -9, -9, -9},
        {"svc slice without extension flag", {0, 0, 1, 0x74, 0x00}, 1, 0, 0, 0, 0},
        {"idr slice", {0, 0, 1, 0x65, 0x88, 0x84}, 0, 0, 0, 0, 0},
        {"two bytes", {0, 1}, 0, -1, -9, -9, -9},
        {"no start code", {0, 1, 0x74, 0x80, 0xA3, 0x27}, 0, -1, -9, -9, -9},
        {"start code only", {0, 0, 1}, 0, -1, -9, -9, -9},
        {"cut inside the extension", {0, 0, 1, 0x74, 0x80, 0xA3}, 1, -1, -9, -9, -9},
    };
    for (const NalCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> buf(c.bytes);
        const int n = int(buf.size());
        EXPECT_EQ(be_svc_frame(buf.data(), n), c.svcFrame);
        int d = -9, t = -9, q = -9;
        EXPECT_EQ(get_svc_id(buf.data(), n, &d, &t, &q), c.result);
        EXPECT_EQ(d, c.d);
        EXPECT_EQ(t, c.t);
        EXPECT_EQ(q, c.q);
        EXPECT_EQ(get_dependency_id(buf.data(), n), c.result == 0 ? c.d : 0);
        EXPECT_EQ(get_temporal_id(buf.data(), n), c.result == 0 ? c.t : 0);
    }
}

TEST(H264Bitstream, ReadNalUnitGivesTheHeaderInItsOrder) {
    std::vector<unsigned char> buf{0, 0, 1, 0x74, 0x80, 0xA3, 0x27};
    NalInfo info;
    std::memset(&info, 0, sizeof info);
    ASSERT_EQ(read_nal_unit(&info, buf.data(), int(buf.size())), 0);
    EXPECT_EQ(info.nal_ref_idc, 3u);
    EXPECT_EQ(info.nal_unit_type, 20u);
    EXPECT_EQ(info.svc_extension_flag, 1u);
    EXPECT_EQ(info.svc.no_inter_layer_pred_flag, 1u);
    EXPECT_EQ(info.svc.dependency_id, 2u);
    EXPECT_EQ(info.svc.quality_id, 3u);
    EXPECT_EQ(info.svc.temporal_id, 1u);
    EXPECT_EQ(info.svc.output_flag, 1u);
    EXPECT_EQ(info.svc.reserved_three_2bits, 3u);

    // Null arguments and lengths that are not positive are refused; one id may be asked alone.
    EXPECT_EQ(read_nal_unit(nullptr, buf.data(), 7), -1);
    EXPECT_EQ(read_nal_unit(&info, nullptr, 7), -1);
    EXPECT_EQ(read_nal_unit(&info, buf.data(), 0), -1);
    EXPECT_EQ(read_nal_unit(&info, buf.data(), -3), -1);
    EXPECT_EQ(be_svc_frame(nullptr, 7), 0);
    EXPECT_EQ(be_svc_frame(buf.data(), 0), 0);
    int t = -9;
    EXPECT_EQ(get_svc_id(buf.data(), 7, nullptr, &t, nullptr), 0);
    EXPECT_EQ(t, 1);
}

TEST(H264Bitstream, BitReaderReadsZerosPastItsEnd) {
    unsigned char bytes[2] = {0xA5, 0x3C};
    Tag_bs_t s{bytes, bytes, bytes + 2, 8};
    EXPECT_EQ(bs_read(&s, 0), 0u);
    EXPECT_EQ(bs_read(&s, 3), 0x5u);
    EXPECT_EQ(bs_read(&s, 9), 0x053u);   // 00101 + 0011 across the byte boundary
    EXPECT_EQ(bs_read(&s, 8), 0xC0u);    // 1100 then four missing bits
    EXPECT_EQ(bs_read(&s, 32), 0u);
}

TEST(H264Bitstream, ExpGolombCodes) {
    struct UeCase {
        std::vector<unsigned char> bytes;
        std::vector<uint32_t> values;
    };
    const UeCase cases[] = {
        {{0x80}, {0}},                                   // 1
        {{0x4E, 0x40}, {1, 2, 0, 3, 0xFFFFFFFFu}},       // 010 011 1 00100, then zeros past the end
        {{0x20, 0x88}, {3, 7, 0}},                       // 00100 0001000 1
        {{0x00, 0x01, 0xFF, 0xFF}, {0xFFFE, 0}},         // 15 zeros, 1, 15 ones; then 1
        {{}, {0xFFFFFFFFu, 0xFFFFFFFFu}},                // nothing: 32 missing zeros, then 32 more
    };
    for (const UeCase& c : cases) {
        std::vector<unsigned char> buf(c.bytes);
        Tag_bs_t s{buf.data(), buf.data(), buf.data() + buf.size(), 8};
        for (size_t i = 0; i < c.values.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(bs_read_ue(&s), c.values[i]);
        }
    }
}

struct SearchCase {
    const char* name;
    std::vector<unsigned char> bytes;
    int found;
};

TEST(H264Bitstream, KeyPictureSearches) {
    const SearchCase idr[] = {
        {"sps pps idr", {0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x68, 0xCE, 0, 0, 1, 0x65, 0x88}, 1},
        {"sps pps slice idr", {0, 0, 0, 1, 0x67, 0x42, 0, 0, 1, 0x68, 0xCE, 0, 0, 1, 0x41, 0x9A, 0, 0, 1, 0x65, 0x88},
         0},
        {"sei then idr", {0, 0, 1, 0x06, 0x05, 0, 0, 1, 0x25, 0xB8}, 1},
        {"parameter sets only", {0, 0, 0, 1, 0x67, 0x42, 0, 0, 1, 0x68}, 0},
        {"start code at the very end", {0, 0, 1, 0x67, 0x42, 0, 0, 1}, 0},
        {"no start code", {0x65, 0x88, 0x84, 0x00}, 0},
        {"empty", {}, 0},
    };
    for (const SearchCase& c : idr) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> buf(c.bytes);
        EXPECT_EQ(h264_search_idr(buf.data(), int(buf.size())), c.found);
    }
    const SearchCase irap[] = {
        {"vps sps pps idr_w_radl",
         {0, 0, 0, 1, 0x40, 0x01, 0, 0, 0, 1, 0x42, 0x01, 0, 0, 0, 1, 0x44, 0x01, 0, 0, 1, 0x26, 0x01}, 1},
        {"trail_r first", {0, 0, 0, 1, 0x02, 0x01, 0, 0, 1, 0x26, 0x01}, 0},
        {"sei then trail_n", {0, 0, 1, 0x4E, 0x01, 0, 0, 1, 0x00, 0x01, 0, 0, 1, 0x26, 0x01}, 0},
        {"cra", {0, 0, 1, 0x2A, 0x01}, 1},
        {"reserved type 10 skipped, then idr_n_lp", {0, 0, 1, 0x14, 0x01, 0, 0, 1, 0x28, 0x01}, 1},
        {"rasl (type 9) first", {0, 0, 1, 0x12, 0x01, 0, 0, 1, 0x28, 0x01}, 0},
        {"parameter sets only", {0, 0, 1, 0x40, 0x01, 0, 0, 1, 0x42, 0x01}, 0},
        {"empty", {}, 0},
    };
    for (const SearchCase& c : irap) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> buf(c.bytes);
        EXPECT_EQ(h265_search_irap(buf.data(), int(buf.size())), c.found);
    }
    EXPECT_EQ(h264_search_idr(nullptr, 10), 0);
    EXPECT_EQ(h265_search_irap(nullptr, 10), 0);
}

}  // namespace
