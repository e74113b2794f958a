// Default video levels and the two size normalisations of a camera's settings.
#include <gtest/gtest.h>

#include "CoreTestLog.h"
#include "meetingcore/core/VideoParamUtil.h"

namespace {

VideoParam Sized(int32_t width, int32_t height) {
    VideoParam p;
    p.nWidth = width;
    p.nHeigth = height;
    p.nFrameRate = 25;
    p.nBitrate = 512000;
    return p;
}

}  // namespace

TEST(VideoParamUtil, LevelsDoubleTheBitRatePerFrameForEveryTriplingOfTheArea) {
    ASSERT_EQ(4u, VideoParamUtil::GetDefaultParamsCount());
    struct Case {
        uint32_t width, height, frameRate, bitrate;
        const char* name;
    } levels[] = {
        {352, 288, 10, 119144, "352 * 288"},
        {640, 480, 20, 479609, "640 * 480"},
        {1280, 720, 30, 1438827, "1280 * 720"},
        {1920, 1080, 30, 2400000, "1920 * 1080"},  // 27 times 320 x 240: 8 x 10000 per frame
    };
    for (uint32_t i = 0; i < 4; ++i) {
        const VideoParamLevel& got = VideoParamUtil::GetDefaultParams(i);
        EXPECT_EQ(levels[i].width, got.nWidth) << i;
        EXPECT_EQ(levels[i].height, got.nHeight) << i;
        EXPECT_EQ(levels[i].frameRate, got.nFrameRate) << i;
        EXPECT_EQ(levels[i].bitrate, got.nBitrate) << i;
        EXPECT_STREQ(levels[i].name, got.szName) << i;
    }
    for (uint32_t beyond : {4u, 0xFFFFFFFFu}) {
        const VideoParamLevel& none = VideoParamUtil::GetDefaultParams(beyond);
        EXPECT_EQ(0u, none.nWidth) << beyond;
        EXPECT_EQ(0u, none.nBitrate) << beyond;
        EXPECT_STREQ("", none.szName) << beyond;
    }
}

TEST(VideoParamUtil, SizeSnapsToTheLargestLevelNotWiderThanTheWidth) {
    coretest::CapturedDesktopLog log;
    struct Case {
        int32_t width, height, wantWidth, wantHeight;
    } cases[] = {
        {-5, 0, 352, 288},       {300, 1000, 352, 288},   {352, 10, 352, 288},   {353, 288, 352, 288},
        {639, 480, 352, 288},    {640, 1, 640, 480},      {1000, 2000, 640, 480}, {1279, 720, 640, 480},
        {1280, 720, 1280, 720},  {1919, 1080, 1280, 720}, {1920, 0, 1920, 1080}, {4096, 2160, 1920, 1080},
    };
    for (const Case& k : cases) {
        VideoParam p = Sized(k.width, k.height);
        VideoParamUtil::CorrectVideoParamByWidth(p);
        EXPECT_EQ(k.wantWidth, p.nWidth) << k.width;
        EXPECT_EQ(k.wantHeight, p.nHeigth) << k.width;
        EXPECT_EQ(25, p.nFrameRate) << "only the size changes";
        EXPECT_EQ(512000, p.nBitrate);
    }
    EXPECT_TRUE(log.Has("VideoParamUtil::CorrectVideoParamByWidth _NONE : 1919; 1080; \n"));
    EXPECT_TRUE(log.Has("VideoParamUtil::CorrectVideoParamByWidth : 1280; 720; \n"));
}

TEST(VideoParamUtil, PictureTurnsUprightOrLying) {
    struct Case {
        int32_t width, height;
        bool vertical;
        int32_t wantWidth, wantHeight;
    } cases[] = {
        {640, 480, true, 480, 640},  {480, 640, true, 480, 640},  {480, 640, false, 640, 480},
        {640, 480, false, 640, 480}, {500, 500, true, 500, 500},  {500, 500, false, 500, 500},
    };
    for (const Case& k : cases) {
        VideoParam p = Sized(k.width, k.height);
        VideoParamUtil::ReBuildVideoParam(p, k.vertical);
        EXPECT_EQ(k.wantWidth, p.nWidth) << k.width << "x" << k.height << " " << k.vertical;
        EXPECT_EQ(k.wantHeight, p.nHeigth) << k.width << "x" << k.height << " " << k.vertical;
    }
}
