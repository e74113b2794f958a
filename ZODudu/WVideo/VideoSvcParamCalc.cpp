#include "ZODudu/WVideo/VideoSvcParamCalc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <string>

#include "ZODudu/WVideo/WVideo.h"

namespace WVideo {

namespace {
constexpr const char* kSvcSource = "ZODudu/WVideo/VideoSvcParamCalc";
constexpr uint32_t kBaseReductionW = 320;
constexpr uint32_t kBaseReductionH = 176;
}  // namespace

uint32_t CalcSVCParam(bool temporal, bool autoSpatial, uint32_t width, uint32_t height, int bitrate,
                      uint32_t frameRate, VideoSvcLayerInfo* info, bool raise) {
    if (info == nullptr) return 0xFFFFFFFF;
    if (width == 0 || height == 0) {
        WVIDEO_LOG(kSvcSource, "CalcSVCParam refused: size %ux%u has a side of 0", width, height);
        return 0xFFFFFFFF;
    }
    *info = VideoSvcLayerInfo{};
    info->temporalLayers = temporal && frameRate >= 11 ? 2 : 1;
    info->spatialLayers = 1;

    const uint32_t g = std::gcd(width, height);
    // 8 x width / g needs more than 32 bits for sides from 2^29 on.
    const uint64_t unitW = 8 * uint64_t(width) / g;
    const uint64_t unitH = 8 * uint64_t(height) / g;
    uint64_t remainW = width;
    uint64_t remainH = height;
    while ((width - remainW < kBaseReductionW || height - remainH < kBaseReductionH) && remainW >= unitW &&
           remainH >= unitH) {
        remainW -= unitW;
        remainH -= unitH;
    }
    const uint32_t remW = uint32_t(remainW / unitW);
    const uint32_t remH = uint32_t(remainH / unitH);
    WVIDEO_LOG(kSvcSource,
               "CalcSVCParam gcd=%d,gcdw=%d,gcdh=%d,basew=%d,baseh=%d,remainWUnitNum=%d,remainHUnitNum=%d,dw=%d,dw=%d",
               int(g), int(width / g), int(height / g), int(unitW), int(unitH), int(remW), int(remH), int(width),
               int(height));

    const uint64_t area = uint64_t(width) * height;
    int count = 1;
    if (autoSpatial) count = area <= 153600 ? 1 : area <= 414720 ? 2 : 3;
    while (count >= 2 && (remW < uint32_t(count) || remH < uint32_t(count))) --count;
    info->spatialLayers = uint8_t(count);

    const int top = count - 1;
    info->width[top] = width;
    info->height[top] = height;
    info->bitrate[top] = uint32_t(bitrate);
    if (count == 1) return 0;

    const double total = raise ? std::trunc(std::pow(1.08, count - 1) * bitrate) : double(bitrate);
    static constexpr double kStepFactor[2] = {0.4, 0.3};
    for (int i = count - 2, f = 0; i >= 0; --i, ++f) {
        const uint32_t n = std::max<uint32_t>(1, uint32_t(std::ceil(kStepFactor[f] * remW)));
        const uint32_t m = std::max<uint32_t>(1, uint32_t(std::ceil(kStepFactor[f] * remH)));
        const uint32_t k = std::min(n, m);
        info->width[i] = uint32_t(info->width[i + 1] - k * unitW);
        info->height[i] = uint32_t(info->height[i + 1] - k * unitH);
    }
    info->width[0] = uint32_t(width - remW * unitW);
    info->height[0] = uint32_t(height - remH * unitH);

    double weight[3] = {};
    for (int i = 0; i < count; ++i) {
        const double layerArea = double(info->width[i]) * info->height[i];
        const double perArea = std::trunc(10000.0 * std::pow(2.0, std::log(layerArea / 56320.0) / std::log(2.8)));
        weight[i] = std::trunc(std::pow(1.1, i) * std::trunc(1.6 * perArea));
    }
    double sum = 0;
    for (int i = top; i >= 0; --i) {
        const double share = i >= 1 ? weight[i] - weight[i - 1] : weight[0];
        info->bitrate[i] = uint32_t(share / weight[top] * total);
        sum += info->bitrate[i];
    }

    std::string layers;
    for (int i = top; i >= 0; --i) {
        char item[64];
        std::snprintf(item, sizeof(item), "wh[idx=%d, wh=%ux%u], ", i, info->width[i], info->height[i]);
        layers += item;
    }
    WVIDEO_LOG(kSvcSource, "CalcSVCParam tln[%d],sln[%d],br[%d],brSum[%f], whinfo:%s", int(info->temporalLayers),
               count, int(total), sum, layers.c_str());
    return 0;
}

}  // namespace WVideo
