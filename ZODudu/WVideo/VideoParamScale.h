// The size, frame rate and bit rate one outgoing camera stream is encoded with, chosen from a
// ladder of 8 sizes by 9 frame rates with a bit rate for each cell (one table for H.265, codec id
// 9, one for every other codec). The owner feeds it the user's requested parameters, the size of
// the receiver's window, the codec in use and the bit rate bandwidth estimation allows, and reads
// back the current parameters after each change.
//
// Profile 0 is fixed: the current parameters follow the user's and the window only. Profiles 1
// to 3 adapt to the bit rate, between 10 fps and at most 30, 20 or 15 fps, climbing a size when
// the bit rate pays for it at 25 fps (or the profile's cap) and dropping one when it cannot pay
// for it at 10 fps. Their range (minimum, maximum, current bit rate) goes to the
// IVideoEncoderChange listener.
//
// Not locked: the owner serialises every call and calls the listener with its own lock held.
// A zero width or height (also after rounding down to multiples of 8) is refused with a log.
#pragma once

#include <cstdint>

#include "ZODudu/WVideo/IVideoEncoderChange.h"
#include "ZODudu/WVideo/VideoParam.h"

namespace WVideo {

struct VideoEncParam {
    uint16_t width;
    uint16_t height;
    uint16_t frameRate;
    uint32_t bitRate;  // bit/s
};

constexpr int kSizeLevels = 8;
constexpr int kFpsLevels = 9;
constexpr int32_t kCodecH265 = 9;

// Ladder sizes of the size levels and frame rates of the frame-rate levels.
extern const uint16_t kLadderWidth[kSizeLevels];
extern const uint16_t kLadderHeight[kSizeLevels];
extern const uint16_t kLadderFps[kFpsLevels];
// Bit rates in kbit/s by [size level][frame-rate level], and the factors between the two scales.
extern const uint32_t kRateTableH264[kSizeLevels][kFpsLevels];
extern const uint32_t kRateTableH265[kSizeLevels][kFpsLevels];
extern const double kH265Factor[kSizeLevels][kFpsLevels];

// The smallest level whose ladder area is not below area (7 above 1920 x 1080).
int SizeLevelOfArea(uint32_t area);

class VideoParamScale {
public:
    VideoParamScale();
    virtual ~VideoParamScale() = default;

    // Only used in log lines.
    void SetStmID(uint32_t stmId) { m_stmId = stmId; }

    // 0 to 3; anything else is logged and ignored. A new profile reports the range.
    void SetProfile(VIDEO_PROFILE_TYPE profile);
    // The user's parameters, the encoder id and whether the H.265 ceiling (1200 in place of
    // 1000 bit/s per table unit) applies.
    void SetUserEncParam(const VideoEncParam& param, long long codecId, bool h265Ceiling);
    // The receiver's window; one below 76,800 pixels counts as 320 x 240.
    void SetWndSize(uint16_t width, uint16_t height);
    // The bit rate bandwidth adaptation wants; clamped to the maximum, ignored by profile 0.
    void UpdateBitRate(uint32_t bitrate);
    void SetVideoMinBitRate(long bitrate);
    // Reports the range to a listener at once; null stops the reports.
    void SetBandwidthAdaptationRangeChangeCallBack(IVideoEncoderChange* listener);
    void OnCodecIDChange(int codecId);
    void GetCurEncParam(VideoEncParam* param) const;

    // Walks (orgW, orgH) down in steps that keep its aspect ratio exactly while the next step's
    // area stays above targetW x targetH, and writes the last size reached, rounded down to
    // multiples of 8 and at most 8192 a side. Sources that are not multiples of 8 stop before a
    // side would reach 0 or below.
    static void AdjustRatioByOrgSize(uint16_t* outW, uint16_t* outH, uint16_t targetW, uint16_t targetH,
                                     uint16_t orgW, uint16_t orgH);

private:
    void UpdateLimit();
    // The level of a frame rate; above 60 is logged and counts as level 6.
    int GetFpsLevelByFps(uint16_t fps) const;
    // Profile 0's bit rate for the current size.
    uint32_t AdjustBitrate() const;
    void UpdatedCurSizeByBitrate();
    void UpdatedCurFpsBySizeAndBitrate();
    void ReportRange();
    bool Adaptive() const { return m_profile != 0; }
    // Bit/s of a table cell: 1000 per kbit/s, or the H.265 ceiling's 1200.
    uint32_t Rate(int sizeLevel, int fpsLevel, uint32_t perUnit = 1000) const;
    bool SizeRefused(const char* what, uint32_t width, uint32_t height) const;

    uint32_t m_stmId = 0xFFFFFFFF;
    VIDEO_PROFILE_TYPE m_profile = 1;
    bool m_h265Ceiling = false;
    VideoEncParam m_user{3840, 2160, 60, 12900000};
    VideoEncParam m_cur{};
    uint16_t m_wndWidth = 3840;
    uint16_t m_wndHeight = 2160;
    int32_t m_codecId = -1;
    int32_t m_maxFpsLevel = 0;
    int32_t m_minFpsLevel = 0;
    int32_t m_maxSizeLevel = 0;
    uint32_t m_maxBitrate = 0;
    uint32_t m_minBitrate = 80000;
    int32_t m_curSizeLevel = 7;
    IVideoEncoderChange* m_listener = nullptr;  // not owned
};

}  // namespace WVideo
