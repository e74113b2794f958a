// The four default video levels and the two normalisations of a camera's settings: turning
// the picture upright or lying, and snapping its size to a level by width.
#pragma once

#include <cstdint>

#include "meetingcore/records/AVParamRecords.h"

struct VideoParamLevel {
    uint32_t nWidth = 0;
    uint32_t nHeight = 0;
    char szName[32] = {};
    uint32_t nFrameRate = 0;
    uint32_t nBitrate = 0;  // bit/s
};

class VideoParamUtil {
public:
    // Level 0 is 352 x 288 at 10 frames per second, level 3 is 1920 x 1080 at 30.
    static uint32_t GetDefaultParamsCount();
    // The entry of a level; a level not below GetDefaultParamsCount() gets an all-zero entry
    // (no size, no name).
    static const VideoParamLevel& GetDefaultParams(uint32_t level);
    // Swaps width and height so that the picture is upright (vertical) or lying (not
    // vertical); equal sides stay.
    static void ReBuildVideoParam(VideoParam& param, bool vertical);
    // Width and height become those of the largest level whose width is not above the given
    // width (level 0 when none is). Only the size changes.
    static void CorrectVideoParamByWidth(VideoParam& param);
};
