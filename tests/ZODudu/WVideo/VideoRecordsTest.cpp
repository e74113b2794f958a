#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "ZODudu/WVideo/VideoParam.h"
#include "ZODudu/WVideo/WFlexVideoFrame.h"

namespace {

// The encoder settings are read by the media layer member by member; their offsets must not move.
static_assert(offsetof(Video_Encoder_Param, cSvc) == 36);
static_assert(offsetof(Video_Encoder_Param, svcInfo) == 40);
static_assert(offsetof(Encoder_Svc_Info, dwBitrate) == 32);
static_assert(offsetof(Video_Encoder_Param, nRotation) == 104);
static_assert(sizeof(Video_Encoder_Param) == 112);
static_assert(sizeof(tagBITMAPINFOHEADER) == 40);

TEST(VideoRecords, FourCCCodesSpellTheirCharactersFromTheLowByte) {
    const struct {
        uint32_t code;
        const char* text;
    } cases[] = {{kFourCCI420, "I420"}, {kFourCCNV21, "NV21"}, {kFourCCH264, "H264"},
                 {kFourCCH265, "H265"}, {kFourCCTexture, "TEXT"}};
    for (const auto& c : cases) {
        char text[5] = {};
        std::memcpy(text, &c.code, 4);
        EXPECT_STREQ(text, c.text);
    }
}

TEST(VideoRecords, DefaultVideoParamIsTheDeviceComponentsStart) {
    const Video_Param p = MakeDefaultVideoParam();
    EXPECT_EQ(p.profile, 0);
    EXPECT_EQ(p.CapParam.nCapDevIndex, 0);
    EXPECT_EQ(p.CapParam.nWidth, 320);
    EXPECT_EQ(p.CapParam.nHeight, 240);
    EXPECT_EQ(p.CapParam.nFrameRate, 15);
    EXPECT_EQ(p.CapParam.nVideoStandand, 1);
    EXPECT_EQ(p.CapParam.bVideoDenoise, 1);
    EXPECT_EQ(p.CapParam.nVideoCsp, 0x434E454Eu);
    const Video_Encoder_Param& e = p.EncParam;
    EXPECT_EQ(e.nEncoderID, 3);
    EXPECT_EQ(e.nEncoderMode, 1);
    EXPECT_EQ(e.nFrameRate, 15);
    EXPECT_EQ(e.nVBRQuality, 80);
    EXPECT_EQ(e.nQuality, 100);
    EXPECT_EQ(e.nBitRate, 256000);
    EXPECT_EQ(e.nKeyFrameInterval, 15);
    EXPECT_EQ(e.nSliceMaxSize, 0);
    EXPECT_EQ(e.cSvc, 0);
    EXPECT_EQ(e.svcInfo.dwBitrate[7], 0u);
}

TEST(WFlexVideoFrame, ReserveReplacesOnlyASmallerBuffer) {
    WVideo::WFlexVideoFrame frame(100);
    ASSERT_EQ(frame.GetCapacity(), 100u);
    uint8_t* first = frame.GetPtr();
    EXPECT_TRUE(frame.ReserveLen(60));
    EXPECT_EQ(frame.GetPtr(), first);
    EXPECT_EQ(frame.GetCapacity(), 100u);
    EXPECT_TRUE(frame.ReserveLen(460800));
    EXPECT_EQ(frame.GetCapacity(), 460800u);

    uint8_t pixel = 7;
    VideoFrame record{};
    record.width = 640;
    record.height = 480;
    record.data = &pixel;
    frame.SetVideoFrame(record);
    record.width = 1;
    EXPECT_EQ(frame.GetVideoFrame()->width, 640u);
    EXPECT_EQ(frame.GetVideoFrame()->data, &pixel);

    WVideo::CCodedFrame coded(32);
    EXPECT_EQ(coded.GetCapacity(), 32u);
    EXPECT_EQ(coded.m_bKeyFrame, 0);
}

}  // namespace
