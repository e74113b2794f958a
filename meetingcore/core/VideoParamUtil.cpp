#include "meetingcore/core/VideoParamUtil.h"

#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "meetingcore/records/DesktopLog.h"

namespace {

// Every tripling of the picture area above 320 x 240 doubles the bit rate per frame, from
// 10000 bit/s per frame at that size.
uint32_t LevelBitrate(uint32_t width, uint32_t height, uint32_t frameRate) {
    const double triplings = std::log10(static_cast<double>(width) * height / 76800.0) / std::log10(3.0);
    return static_cast<uint32_t>(std::pow(2.0, triplings) * 10000.0 * frameRate);
}

VideoParamLevel Level(uint32_t width, uint32_t height, const char* name, uint32_t frameRate) {
    VideoParamLevel level;
    level.nWidth = width;
    level.nHeight = height;
    std::strncpy(level.szName, name, sizeof(level.szName) - 1);
    level.nFrameRate = frameRate;
    level.nBitrate = LevelBitrate(width, height, frameRate);
    return level;
}

const std::array<VideoParamLevel, 4>& Levels() {
    static const std::array<VideoParamLevel, 4> levels = {
        Level(352, 288, "352 * 288", 10),
        Level(640, 480, "640 * 480", 20),
        Level(1280, 720, "1280 * 720", 30),
        Level(1920, 1080, "1920 * 1080", 30),
    };
    return levels;
}

}  // namespace

uint32_t VideoParamUtil::GetDefaultParamsCount() { return static_cast<uint32_t>(Levels().size()); }

const VideoParamLevel& VideoParamUtil::GetDefaultParams(uint32_t level) {
    static const VideoParamLevel none;
    return level < Levels().size() ? Levels()[level] : none;
}

void VideoParamUtil::ReBuildVideoParam(VideoParam& param, bool vertical) {
    if (vertical ? param.nWidth > param.nHeigth : param.nWidth < param.nHeigth)
        std::swap(param.nWidth, param.nHeigth);
}

void VideoParamUtil::CorrectVideoParamByWidth(VideoParam& param) {
    DesktopLogPrint(2, "VideoParamUtil::CorrectVideoParamByWidth _NONE : %d; %d; \n", param.nWidth, param.nHeigth);
    const auto& levels = Levels();
    size_t chosen = 0;
    if (param.nWidth > static_cast<int32_t>(levels[0].nWidth)) {
        for (size_t i = levels.size() - 1; i > 0; --i) {
            if (static_cast<int32_t>(levels[i].nWidth) <= param.nWidth) {
                chosen = i;
                break;
            }
        }
    }
    param.nWidth = static_cast<int32_t>(levels[chosen].nWidth);
    param.nHeigth = static_cast<int32_t>(levels[chosen].nHeight);
    DesktopLogPrint(2, "VideoParamUtil::CorrectVideoParamByWidth : %d; %d; \n", param.nWidth, param.nHeigth);
}
