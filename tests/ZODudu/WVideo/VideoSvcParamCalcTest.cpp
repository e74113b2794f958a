#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ZODudu/WVideo/VideoSvcParamCalc.h"
#include "tests/ZODudu/WVideo/VideoLogCapture.h"

namespace {

using WVideo::CalcSVCParam;
using WVideo::VideoSvcLayerInfo;

struct Layer {
    uint32_t w, h, br;
    bool operator==(const Layer&) const = default;
};

std::vector<Layer> LayersOf(const VideoSvcLayerInfo& info) {
    std::vector<Layer> out;
    for (int i = 0; i < info.spatialLayers; ++i) out.push_back({info.width[i], info.height[i], info.bitrate[i]});
    return out;
}

std::ostream& operator<<(std::ostream& os, const Layer& l) { return os << l.w << "x" << l.h << "@" << l.br; }

TEST(CalcSVCParam, LayersBySizeFrameRateAndFlags) {
    struct Case {
        const char* name;
        bool temporal, autoSpatial;
        uint32_t w, h;
        int br;
        uint32_t fps;
        bool raise;
        int temporalLayers;
        std::vector<Layer> layers;
    };
    const Case cases[] = {
        {"720p splits into three", true, true, 1280, 720, 1000000, 30, false, 2,
         {{384, 216, 163381}, {896, 504, 399014}, {1280, 720, 437603}}},
        {"the rate raise adds 8 % per layer above the base", true, true, 1280, 720, 1000000, 30, true, 2,
         {{384, 216, 190568}, {896, 504, 465410}, {1280, 720, 510421}}},
        {"480 x 320 stays one layer", true, true, 480, 320, 5000000, 30, false, 2, {{480, 320, 5000000}}},
        {"10 fps has one temporal layer", true, true, 480, 320, 300000, 10, false, 1, {{480, 320, 300000}}},
        {"without the temporal flag one temporal layer", false, true, 480, 320, 300000, 30, false, 1,
         {{480, 320, 300000}}},
        {"without automatic layers one spatial layer", true, false, 1280, 720, 1000000, 30, false, 2,
         {{1280, 720, 1000000}}},
        {"640 x 480 splits into two", true, true, 640, 480, 600000, 15, false, 2,
         {{320, 240, 214489}, {640, 480, 385510}}},
        // Units of 8 x width / gcd that would not fit 32 bits.
        {"a side of 2^29 is one layer", true, true, 1u << 29, 8, 1000000, 30, false, 2, {{1u << 29, 8, 1000000}}},
        {"sides of 2^31 split in units of 8 x 8", true, true, 1u << 31, 1u << 31, 1000000, 30, false, 2,
         {{320, 320, 0}, {1288490312, 1288490312, 456990}, {1u << 31, 1u << 31, 543009}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoSvcLayerInfo info;
        std::memset(&info, 0xFF, sizeof(info));  // what an earlier split left
        ASSERT_EQ(CalcSVCParam(c.temporal, c.autoSpatial, c.w, c.h, c.br, c.fps, &info, c.raise), 0u);
        EXPECT_EQ(info.temporalLayers, c.temporalLayers);
        EXPECT_EQ(LayersOf(info), c.layers);
        for (size_t i = c.layers.size(); i < 8; ++i) EXPECT_EQ(info.width[i] | info.height[i] | info.bitrate[i], 0u);
    }
}

TEST(CalcSVCParam, LogsTheSplit) {
    wvideotest::VideoLogCapture log;
    VideoSvcLayerInfo info{};
    ASSERT_EQ(CalcSVCParam(true, true, 1280, 720, 1000000, 30, &info, false), 0u);
    EXPECT_EQ(log.Count("CalcSVCParam gcd=80,gcdw=16,gcdh=9,basew=128,baseh=72,remainWUnitNum=7,remainHUnitNum=7,"
                        "dw=1280,dw=720"),
              1);
    EXPECT_EQ(log.Count("CalcSVCParam tln[2],sln[3],br[1000000],brSum[999998.000000], whinfo:wh[idx=2, wh=1280x720], "
                        "wh[idx=1, wh=896x504], wh[idx=0, wh=384x216], "),
              1);
}

TEST(CalcSVCParam, NullRecordOrZeroSideIsRefused) {
    EXPECT_EQ(CalcSVCParam(true, true, 1280, 720, 1000000, 30, nullptr, false), 0xFFFFFFFFu);
    for (auto [w, h] : {std::pair<uint32_t, uint32_t>{0, 720}, {1280, 0}, {0, 0}}) {
        wvideotest::VideoLogCapture log;
        VideoSvcLayerInfo info{};
        info.spatialLayers = 9;
        EXPECT_EQ(CalcSVCParam(true, true, w, h, 1000000, 30, &info, false), 0xFFFFFFFFu);
        EXPECT_EQ(info.spatialLayers, 9);
        EXPECT_EQ(log.Count("refused"), 1);
    }
}

}  // namespace
