// The compiled-in plug-in table as the loader reads it through the exported functions: nine rows
// in a fixed order, each describing itself and carrying the entries of its kind.
#include <gtest/gtest.h>

#include "third/VCodecWrapper/VCodecTable.h"

namespace {

TEST(VCodecTable, NineRowsDescribeThemselves) {
    int count = -1;
    EXPECT_EQ(ZMVCodecGetCountEx_VCodecWraper(&count), 0);
    EXPECT_EQ(count, 9);
    EXPECT_EQ(ZMVCodecGetCountEx_VCodecWraper(nullptr), 0);

    struct Expected {
        uint32_t codecId, kind;
        uint8_t hardware, encode, decode, temporal, spatial;
        const char* name;
        bool encoderEntries, decoderEntries;
    };
    const Expected rows[] = {
        {3, 38, 0, 1, 1, 1, 1, "H264 Codec", true, true},
        {3, 35, 0, 1, 0, 0, 0, "H264 Codec", true, false},
        {3, 8, 1, 1, 0, 0, 0, "FF_H264_VTENC", true, false},
        {9, 8, 1, 1, 0, 0, 0, "FF_H265_VTENC", true, false},
        {3, 4, 0, 0, 1, 0, 0, "FFMPEG H264 Decoder", false, true},
        {9, 4, 0, 0, 1, 0, 0, "FFMPEG H265 Decoder", false, true},
        {2, 4, 0, 0, 1, 0, 0, "FFMPEG WMV9 Decoder", false, true},
        {6, 4, 0, 0, 1, 0, 0, "FFMPEG VP8 Decoder", false, true},
        {7, 4, 0, 0, 1, 0, 0, "FFMPEG VP9 Decoder", false, true},
    };
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        const Expected& e = rows[i];
        VideoCodecDllEx row{};
        ASSERT_EQ(ZMVCodecGetInfoEx_VCodecWraper(i, &row), 0);
        ASSERT_NE(row.Info, nullptr);
        VideoCodecPluginInfoEx info{};
        EXPECT_EQ(row.Info(&info), &info);
        EXPECT_EQ(info.dwCodecID, e.codecId);
        EXPECT_EQ(info.dwType, e.kind);
        EXPECT_EQ(info.bHardware, e.hardware);
        EXPECT_EQ(info.bEncode, e.encode);
        EXPECT_EQ(info.bDecode, e.decode);
        EXPECT_EQ(info.bTemporalSvc, e.temporal);
        EXPECT_EQ(info.bSpatialSvc, e.spatial);
        EXPECT_EQ(info.bDecoderRender, 0);
        EXPECT_STREQ(info.szName, e.name);
        EXPECT_EQ(row.EncOpen != nullptr, e.encoderEntries);
        EXPECT_EQ(row.EncFrameEnc != nullptr, e.encoderEntries);
        EXPECT_EQ(row.EncConfig != nullptr, e.encoderEntries);
        EXPECT_EQ(row.EncClose != nullptr, e.encoderEntries);
        EXPECT_EQ(row.DecOpen != nullptr, e.decoderEntries);
        EXPECT_EQ(row.DecFrameDec != nullptr, e.decoderEntries);
        EXPECT_EQ(row.DecClose != nullptr, e.decoderEntries);
        EXPECT_EQ(row.pReserved9, nullptr);
        EXPECT_EQ(row.DecSetDisplayMode, nullptr);
        EXPECT_EQ(row.pReserved11, nullptr);
        EXPECT_EQ(row.DecRenderControl, nullptr);
        EXPECT_EQ(row.pReserved13, nullptr);
    }
    // The rows that share a plug-in share its entries.
    VideoCodecDllEx h264{}, h265{}, vp9{};
    ZMVCodecGetInfoEx_VCodecWraper(2, &h264);
    ZMVCodecGetInfoEx_VCodecWraper(3, &h265);
    ZMVCodecGetInfoEx_VCodecWraper(8, &vp9);
    EXPECT_EQ(h264.EncFrameEnc, h265.EncFrameEnc);
    EXPECT_EQ(h264.EncClose, h265.EncClose);
    EXPECT_NE(h264.EncOpen, h265.EncOpen);
    EXPECT_EQ(g_VideoCodecEx[4].DecFrameDec, vp9.DecFrameDec);
}

TEST(VCodecTable, BadArgumentsAreRefusedAndNothingIsWritten) {
    VideoCodecDllEx untouched{};
    untouched.Info = reinterpret_cast<PFN_VCodecInfo>(0x10);
    for (int index : {9, -1, 10, 1 << 30, int(0x80000000u)}) {
        SCOPED_TRACE(index);
        VideoCodecDllEx row = untouched;
        EXPECT_EQ(ZMVCodecGetInfoEx_VCodecWraper(index, &row), int32_t(0x80070057u));
        EXPECT_EQ(row.Info, untouched.Info);
    }
    EXPECT_EQ(ZMVCodecGetInfoEx_VCodecWraper(0, nullptr), int32_t(0x80070057u));
}

}  // namespace
