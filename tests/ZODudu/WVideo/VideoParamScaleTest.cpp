#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "ZODudu/WVideo/VideoParamScale.h"
#include "tests/ZODudu/WVideo/VideoLogCapture.h"

namespace {

using WVideo::VideoEncParam;
using WVideo::VideoParamScale;

using Range = std::tuple<uint32_t, uint32_t, uint32_t>;  // minimum, maximum, current

class RangeListener : public IVideoEncoderChange {
public:
    int OnBandwidthAdaptationRange(uint32_t minBitrate, uint32_t maxBitrate, uint32_t curBitrate) override {
        ranges.emplace_back(minBitrate, maxBitrate, curBitrate);
        return 0;
    }
    int OnEncoderParamChange(const Video_Encoder_Param&) override { return 0; }
    std::vector<Range> ranges;
};

VideoEncParam Enc(uint16_t w, uint16_t h, uint16_t fps, uint32_t br) { return VideoEncParam{w, h, fps, br}; }

std::tuple<int, int, int, uint32_t> Cur(const VideoParamScale& s) {
    VideoEncParam p{};
    s.GetCurEncParam(&p);
    return {p.width, p.height, p.frameRate, p.bitRate};
}

// A 720p stream at 30 fps and 1.5 Mbit/s, as the processor configures it: profile, listener, user
// parameters.
void Start720p(VideoParamScale& s, RangeListener& l, VIDEO_PROFILE_TYPE profile = 1, int codec = 3,
               bool ceiling = true) {
    s.SetProfile(profile);
    s.SetBandwidthAdaptationRangeChangeCallBack(&l);
    s.SetUserEncParam(Enc(1280, 720, 30, 1500000), codec, ceiling);
}

TEST(VideoParamScale, ScenariosLandOnTheLadderCells) {
    struct Case {
        const char* name;
        std::function<void(VideoParamScale&, RangeListener&)> steps;
        std::tuple<int, int, int, uint32_t> current;  // width, height, fps, bit/s
        Range lastReport;                             // {} when none is expected after the setup
    };
    const Case cases[] = {
        {"adaptive 720p starts at its ceiling", [](auto& s, auto& l) { Start720p(s, l); },
         {1280, 720, 30, 1400000}, {80000, 1400000, 1400000}},
        {"300 kbit/s steps down to level 2 at 10 fps",
         [](auto& s, auto& l) {
             Start720p(s, l);
             l.ranges.clear();
             s.UpdateBitRate(300000);
         },
         {768, 432, 10, 300000}, {}},
        {"a rate above the maximum is clamped",
         [](auto& s, auto& l) {
             Start720p(s, l);
             s.UpdateBitRate(300000);
             s.UpdateBitRate(9000000);
         },
         {1280, 720, 30, 1400000}, {80000, 1400000, 1400000}},
        {"the same rate recomputes nothing, though the codec changed the table",
         [](auto& s, auto& l) {
             Start720p(s, l);
             s.UpdateBitRate(250000);  // level 2, 768 x 432, on the H.264 table
             s.OnCodecIDChange(9);
             s.UpdateBitRate(250000);  // on the H.265 table this would be level 1
         },
         {768, 432, 10, 250000}, {80000, 1400000, 1400000}},
        {"a new rate after the codec change uses the H.265 table",
         [](auto& s, auto& l) {
             Start720p(s, l);
             s.UpdateBitRate(250000);
             s.OnCodecIDChange(9);
             s.UpdateBitRate(250001);
         },
         {640, 360, 10, 250001}, {80000, 1400000, 1400000}},
        {"a 100 x 100 window counts as 320 x 240 and caps at size level 0",
         [](auto& s, auto& l) {
             Start720p(s, l);
             s.SetWndSize(100, 100);
         },
         {384, 216, 30, 300000}, {80000, 300000, 300000}},
        {"a stream at its ceiling follows a larger window up",
         [](auto& s, auto& l) {
             Start720p(s, l);
             s.SetWndSize(100, 100);
             s.SetWndSize(1920, 1080);
         },
         {1280, 720, 30, 1400000}, {80000, 1400000, 1400000}},
        {"profile 2 caps at 20 fps",
         [](auto& s, auto& l) { Start720p(s, l, 2); },
         {1280, 720, 20, 900000}, {80000, 900000, 900000}},
        {"profile 3 caps at 15 fps",
         [](auto& s, auto& l) { Start720p(s, l, 3); },
         {1280, 720, 15, 719000}, {80000, 719000, 719000}},
        {"fixed profile shrinks to the window and pays per frame",
         [](auto& s, auto& l) {
             s.SetProfile(0);
             s.SetWndSize(640, 360);
             s.SetBandwidthAdaptationRangeChangeCallBack(&l);
             l.ranges.clear();
             s.SetUserEncParam(Enc(1280, 720, 30, 1000000), 3, true);
         },
         {768, 432, 30, 918420}, {}},
        {"fixed profile returns to the user size when the window grows",
         [](auto& s, auto&) {
             s.SetProfile(0);
             s.SetWndSize(640, 360);
             s.SetUserEncParam(Enc(1280, 720, 30, 1000000), 3, true);
             s.SetWndSize(1920, 1080);
         },
         {1280, 720, 30, 1000000}, {}},
        {"fixed profile ignores bandwidth adaptation",
         [](auto& s, auto&) {
             s.SetProfile(0);
             s.SetWndSize(640, 360);
             s.SetUserEncParam(Enc(1280, 720, 30, 1000000), 3, true);
             s.UpdateBitRate(100000);
         },
         {768, 432, 30, 918420}, {}},
        {"fixed profile converts its rate when the codec becomes H.265",
         [](auto& s, auto&) {
             s.SetProfile(0);
             s.SetWndSize(640, 360);
             s.SetUserEncParam(Enc(1280, 720, 30, 1000000), 3, true);
             s.OnCodecIDChange(9);
         },
         {768, 432, 30, 587788}, {}},
        {"H.265 user rate is divided by the factor, then converted back",
         [](auto& s, auto&) {
             s.SetProfile(0);
             s.SetWndSize(640, 360);
             s.SetUserEncParam(Enc(1280, 720, 30, 1500000), 9, true);
         },
         {768, 432, 30, 775203}, {}},
        {"H.265 ceiling counts 1200 bit/s per table unit",
         [](auto& s, auto& l) { Start720p(s, l, 1, 9, true); },
         {1280, 720, 30, 1092000}, {80000, 1092000, 1092000}},
        {"H.265 without the ceiling counts 1000",
         [](auto& s, auto& l) { Start720p(s, l, 1, 9, false); },
         {1280, 720, 30, 910000}, {80000, 910000, 910000}},
        {"an unsupported frame rate counts as 30 fps",
         [](auto& s, auto& l) {
             s.SetBandwidthAdaptationRangeChangeCallBack(&l);
             s.SetUserEncParam(Enc(1280, 720, 90, 1500000), 3, true);
         },
         {1280, 720, 30, 1400000}, {80000, 1400000, 1400000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoParamScale scale;
        RangeListener listener;
        c.steps(scale, listener);
        EXPECT_EQ(Cur(scale), c.current);
        if (c.lastReport == Range{}) {
            EXPECT_TRUE(listener.ranges.empty());
        } else {
            ASSERT_FALSE(listener.ranges.empty());
            EXPECT_EQ(listener.ranges.back(), c.lastReport);
        }
    }
}

TEST(VideoParamScale, ANewInstanceAllowsUpTo4kAt30fps) {
    VideoParamScale scale;
    RangeListener listener;
    scale.SetBandwidthAdaptationRangeChangeCallBack(&listener);
    ASSERT_EQ(listener.ranges.size(), 1u);
    EXPECT_EQ(listener.ranges[0], (Range{80000, 7700000, 12900000}));
    EXPECT_EQ(Cur(scale), std::make_tuple(3840, 2160, 60, 12900000u));
}

TEST(VideoParamScale, RangeReportsFollowProfileMinimumAndListener) {
    VideoParamScale scale;
    RangeListener listener;
    Start720p(scale, listener);
    listener.ranges.clear();

    scale.SetVideoMinBitRate(120000);
    scale.SetVideoMinBitRate(120000);  // unchanged: no report
    ASSERT_EQ(listener.ranges.size(), 1u);
    EXPECT_EQ(listener.ranges[0], (Range{120000, 1400000, 1400000}));

    // A new profile reports even when the limits stay.
    scale.SetProfile(2);
    ASSERT_EQ(listener.ranges.size(), 3u);  // the new maximum, then the profile's own report
    EXPECT_EQ(listener.ranges[2], (Range{120000, 900000, 1400000}));
    scale.SetProfile(2);  // the same profile: nothing
    EXPECT_EQ(listener.ranges.size(), 3u);

    // Without listener nothing is reported, and nothing fails.
    scale.SetBandwidthAdaptationRangeChangeCallBack(nullptr);
    scale.SetProfile(1);
    scale.SetWndSize(100, 100);
    EXPECT_EQ(listener.ranges.size(), 3u);
    scale.GetCurEncParam(nullptr);
}

TEST(VideoParamScale, UnknownProfileIsLoggedAndIgnored) {
    wvideotest::VideoLogCapture log;
    VideoParamScale scale;
    RangeListener listener;
    Start720p(scale, listener);
    scale.SetStmID(12);
    listener.ranges.clear();
    for (VIDEO_PROFILE_TYPE bad : {7, -1}) {
        scale.SetProfile(bad);
        EXPECT_EQ(log.Count("invalid profile,stmid[12] prfile[" + std::to_string(bad) + "]."), 1);
    }
    EXPECT_TRUE(listener.ranges.empty());
    EXPECT_EQ(Cur(scale), std::make_tuple(1280, 720, 30, 1400000u));
    // Still profile 1: it adapts.
    scale.UpdateBitRate(300000);
    EXPECT_EQ(Cur(scale), std::make_tuple(768, 432, 10, 300000u));
}

TEST(VideoParamScale, ZeroSizesAreRefusedAndChangeNothing) {
    struct Case {
        const char* name;
        std::function<void(VideoParamScale&)> call;
    };
    const Case cases[] = {
        {"user width 0", [](auto& s) { s.SetUserEncParam(Enc(0, 720, 30, 1000000), 3, true); }},
        {"user height below 8", [](auto& s) { s.SetUserEncParam(Enc(1280, 7, 30, 1000000), 3, true); }},
        {"window width 0", [](auto& s) { s.SetWndSize(0, 1080); }},
        {"window height 0", [](auto& s) { s.SetWndSize(1920, 0); }},
    };
    for (VIDEO_PROFILE_TYPE profile : {0, 1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " profile " + std::to_string(profile));
            wvideotest::VideoLogCapture log;
            VideoParamScale scale;
            RangeListener listener;
            Start720p(scale, listener, profile);
            const auto before = Cur(scale);
            listener.ranges.clear();
            log.Take();
            c.call(scale);
            EXPECT_EQ(Cur(scale), before);
            EXPECT_TRUE(listener.ranges.empty());
            EXPECT_EQ(log.Count("refused"), 1);
            // The stream still follows the bit rate from where it was.
            scale.UpdateBitRate(300000);
            if (profile == 1) {
                EXPECT_EQ(Cur(scale), std::make_tuple(768, 432, 10, 300000u));
            }
        }
    }
}

TEST(VideoParamScale, WindowSizeChangesAreLoggedOnce) {
    wvideotest::VideoLogCapture log;
    VideoParamScale scale;
    scale.SetStmID(3);
    scale.SetWndSize(100, 100);
    scale.SetWndSize(320, 240);  // what 100 x 100 was stored as
    scale.SetWndSize(200, 200);  // also below 76,800 pixels
    EXPECT_EQ(log.Count("SetWndSize stmid[3] w[320] h[240]"), 1);
    EXPECT_EQ(log.Count("SetWndSize"), 1);
}

TEST(VideoParamScale, AdjustRatioByOrgSizeKeepsTheAspectRatio) {
    struct Case {
        uint16_t targetW, targetH, orgW, orgH;
        uint16_t w, h;
    };
    const Case cases[] = {
        {640, 480, 1280, 720, 768, 432},    // last 16:9 step above 307,200 pixels
        {640, 360, 1280, 720, 768, 432},    // 640 x 360 is not above its own area
        {1920, 1080, 1280, 720, 1280, 720}, // a larger target keeps the source
        {320, 240, 640, 480, 352, 264},     // 4:3 in steps of 32 x 24
        {1, 1, 1280, 720, 128, 72},         // stops at one step
        {1, 1, 10, 6, 8, 0},                // not multiples of 8: never reaches 0 or below
        {65535, 65535, 16384, 16, 8192, 16},  // sides capped at 8192
        {320, 240, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.orgW) + "x" + std::to_string(c.orgH) + " to " + std::to_string(c.targetW) +
                     "x" + std::to_string(c.targetH));
        uint16_t w = 1, h = 1;
        VideoParamScale::AdjustRatioByOrgSize(&w, &h, c.targetW, c.targetH, c.orgW, c.orgH);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
}

TEST(VideoParamScale, SizeLevelsByArea) {
    const std::pair<uint32_t, int> cases[] = {{0, 0},       {76800, 0},   {76801, 1},   {307200, 2},
                                              {921600, 4},  {921601, 5},  {2073600, 6}, {2073601, 7},
                                              {0xFFFFFFFF, 7}};
    for (const auto& [area, level] : cases)
        EXPECT_EQ(WVideo::SizeLevelOfArea(area), level) << area;
}

}  // namespace
