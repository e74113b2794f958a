// What the encoder benchmark's runs share: the frames, their format and the settings.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/common/I420Format.h"
#include "third/VCodecWrapper/VCodecWrapper.h"

namespace videoencodebench {

inline constexpr int kW = 1280, kH = 720, kFps = 30, kBitRate = 1400000, kFrames = 30, kRepetitions = 5;

// A second of a panning gradient with a moving box.
inline const std::vector<std::vector<uint8_t>>& Frames() {
    static const std::vector<std::vector<uint8_t>> frames = [] {
        std::vector<std::vector<uint8_t>> v;
        for (int i = 0; i < kFrames; ++i) {
            std::vector<uint8_t> p(size_t(kW) * kH * 3 / 2);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    p[size_t(y) * kW + x] = uint8_t(16 + ((x + y + 6 * i) * 219 / (kW + kH)) % 220);
            for (int y = 100 + 3 * i; y < 260 + 3 * i; ++y)
                for (int x = 200 + 10 * i; x < 360 + 10 * i; ++x)
                    p[size_t(y) * kW + x] = uint8_t(200 + ((x ^ y) & 31));
            for (size_t k = size_t(kW) * kH; k < p.size(); ++k)
                p[k] = uint8_t(96 + (k / 7 + size_t(i)) % 64);
            v.push_back(std::move(p));
        }
        return v;
    }();
    return frames;
}

inline tagBITMAPINFOHEADER Format() { return zmbench::I420Format(kW, kH); }

inline Video_Encoder_Param Param(int layers) {
    Video_Encoder_Param p{};
    p.nEncoderID = 3;
    p.nEncoderMode = 1;
    p.nFrameRate = kFps;
    p.nVBRQuality = 80;
    p.nQuality = 100;
    p.nBitRate = kBitRate;
    p.nKeyFrameInterval = 4 * kFps;
    p.nEncoderProfile = 2;
    p.cTemporalLayerNum = 1;
    p.cSpatialLayerNum = uint8_t(layers);
    const int widths[] = {320, 640, 1280}, heights[] = {180, 360, 720}, rates[] = {150000, 450000, 800000};
    for (int i = 0; i < layers; ++i) {
        const int from = 3 - layers + i;
        p.svcInfo.wWidth[i] = uint16_t(widths[from]);
        p.svcInfo.wHeight[i] = uint16_t(heights[from]);
        p.svcInfo.dwBitrate[i] = uint32_t(layers == 1 ? kBitRate : rates[from]);
    }
    return p;
}

// Adds the OpenH264 runs (one and three layers, ours and direct).
void RegisterOpenH264Runs(std::vector<benchmark::internal::Benchmark*>& runs);

}  // namespace videoencodebench
