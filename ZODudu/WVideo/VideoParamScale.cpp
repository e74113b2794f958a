#include "ZODudu/WVideo/VideoParamScale.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "ZODudu/WVideo/WVideo.h"

namespace WVideo {

namespace {
constexpr const char* kScaleSource = "ZODudu/WVideo/VideoParamScale";
constexpr uint32_t kSizeAreaLimit[kSizeLevels - 1] = {76800, 172800, 307200, 480000, 921600, 1296000, 2073600};
constexpr uint32_t kMinWndArea = 76800;
constexpr uint16_t kMaxSide = 8192;
}  // namespace

const uint16_t kLadderWidth[kSizeLevels] = {320, 480, 640, 800, 1280, 1440, 1920, 3840};
const uint16_t kLadderHeight[kSizeLevels] = {240, 360, 480, 600, 720, 900, 1080, 2160};
const uint16_t kLadderFps[kFpsLevels] = {5, 10, 15, 18, 20, 25, 30, 45, 60};

const uint32_t kRateTableH264[kSizeLevels][kFpsLevels] = {
    {50, 100, 150, 180, 200, 250, 300, 450, 650},
    {87, 173, 261, 314, 346, 434, 521, 750, 1000},
    {120, 240, 360, 432, 460, 600, 720, 1080, 1440},
    {187, 375, 563, 675, 700, 900, 1125, 1530, 2150},
    {239, 479, 719, 863, 900, 1100, 1400, 2000, 2450},
    {384, 768, 1153, 1383, 1537, 1921, 2305, 3500, 4500},
    {480, 960, 1440, 1728, 1920, 2400, 3000, 4600, 6400},
    {1500, 2600, 3700, 4300, 4900, 6200, 7700, 10700, 12900},
};

const uint32_t kRateTableH265[kSizeLevels][kFpsLevels] = {
    {130, 180, 220, 230, 240, 260, 290, 350, 400},
    {157, 233, 277, 304, 336, 366, 431, 550, 650},
    {220, 270, 330, 372, 392, 450, 520, 700, 850},
    {230, 305, 393, 483, 505, 610, 725, 905, 1210},
    {229, 339, 489, 613, 630, 730, 910, 1230, 1450},
    {294, 498, 653, 823, 927, 1151, 1355, 2000, 2500},
    {370, 670, 870, 1058, 1150, 1410, 1530, 2300, 3100},
    {1000, 1700, 2400, 2700, 3000, 3700, 4400, 5245, 6200},
};

const double kH265Factor[kSizeLevels][kFpsLevels] = {
    {2.6, 1.8, 1.46, 1.27, 1.2, 1.04, 0.96, 0.78, 0.62},
    {1.8, 1.34, 1.06, 0.96, 0.97, 0.84, 0.82, 0.73, 0.65},
    {1.83, 1.12, 0.91, 0.86, 0.85, 0.75, 0.72, 0.65, 0.59},
    {1.22, 0.81, 0.69, 0.71, 0.72, 0.67, 0.64, 0.59, 0.56},
    {0.95, 0.7, 0.68, 0.71, 0.7, 0.66, 0.65, 0.62, 0.59},
    {0.76, 0.64, 0.56, 0.59, 0.6, 0.59, 0.58, 0.57, 0.56},
    {0.77, 0.69, 0.6, 0.61, 0.59, 0.58, 0.51, 0.5, 0.48},
    {0.67, 0.65, 0.65, 0.62, 0.57, 0.59, 0.57, 0.49, 0.48},
};

int SizeLevelOfArea(uint32_t area) {
    for (int level = 0; level < kSizeLevels - 1; ++level) {
        if (area <= kSizeAreaLimit[level]) return level;
    }
    return kSizeLevels - 1;
}

VideoParamScale::VideoParamScale() {
    UpdateLimit();
    m_cur = m_user;
}

uint32_t VideoParamScale::Rate(int sizeLevel, int fpsLevel, uint32_t perUnit) const {
    const auto& table = m_codecId == kCodecH265 ? kRateTableH265 : kRateTableH264;
    return table[sizeLevel][fpsLevel] * perUnit;
}

int VideoParamScale::GetFpsLevelByFps(uint16_t fps) const {
    if (fps > 60) {
        WVIDEO_LOG(kScaleSource, "unsupport fps ,stmid[%d] wFps[%d].", int(m_stmId), int(fps));
        return 6;
    }
    int level = 0;
    while (fps > kLadderFps[level]) ++level;
    return level;
}

bool VideoParamScale::SizeRefused(const char* what, uint32_t width, uint32_t height) const {
    if (width != 0 && height != 0) return false;
    WVIDEO_LOG(kScaleSource, "%s refused,stmid[%d] w[%u] h[%u]: a side is 0.", what, int(m_stmId), width, height);
    return true;
}

void VideoParamScale::ReportRange() {
    if (m_listener != nullptr) m_listener->OnBandwidthAdaptationRange(m_minBitrate, m_maxBitrate, m_cur.bitRate);
}

void VideoParamScale::UpdateLimit() {
    if (m_profile == 0) {
        m_minFpsLevel = 0;
        m_maxFpsLevel = kFpsLevels - 1;
    } else {
        static constexpr int kFpsCap[4] = {0, 6, 4, 2};
        m_minFpsLevel = 1;
        m_maxFpsLevel = std::min(GetFpsLevelByFps(m_user.frameRate), kFpsCap[m_profile]);
    }
    const uint32_t wndArea = uint32_t(m_wndWidth) * m_wndHeight;
    const uint32_t userArea = uint32_t(m_user.width) * m_user.height;
    m_maxSizeLevel = SizeLevelOfArea(std::min(wndArea, userArea));
    const uint32_t oldMax = m_maxBitrate;
    const uint32_t perUnit = m_codecId == kCodecH265 && m_h265Ceiling ? 1200 : 1000;
    m_maxBitrate = Rate(m_maxSizeLevel, m_maxFpsLevel, perUnit);
    if (m_curSizeLevel > m_maxSizeLevel) m_curSizeLevel = m_maxSizeLevel;
    if (m_maxBitrate != oldMax) ReportRange();
}

void VideoParamScale::SetProfile(VIDEO_PROFILE_TYPE profile) {
    WVIDEO_LOG(kScaleSource, "set profile,stmid[%d] profile[%d].", int(m_stmId), int(profile));
    if (profile < 0 || profile > 3) {
        WVIDEO_LOG(kScaleSource, "invalid profile,stmid[%d] prfile[%d].", int(m_stmId), int(profile));
        return;
    }
    if (profile == m_profile) return;
    m_profile = profile;
    UpdateLimit();
    ReportRange();
}

void VideoParamScale::SetUserEncParam(const VideoEncParam& param, long long codecId, bool h265Ceiling) {
    if (SizeRefused("SetUserEncParam", param.width & ~7u, param.height & ~7u)) return;
    const uint32_t oldBitrate = m_cur.bitRate;
    m_h265Ceiling = h265Ceiling;
    m_user = param;
    m_codecId = int32_t(codecId);
    if (m_codecId == kCodecH265) {
        const int sizeLevel = SizeLevelOfArea(uint32_t(m_user.width) * m_user.height);
        m_user.bitRate = uint32_t(m_user.bitRate / kH265Factor[sizeLevel][GetFpsLevelByFps(m_user.frameRate)]);
    }
    WVIDEO_LOG(kScaleSource, "SetUserEncParam,stmid[%d] w[%d] h[%d] fps[%d] wndw[%d] wndh[%d].", int(m_stmId),
               int(m_user.width), int(m_user.height), int(m_user.frameRate), int(m_wndWidth), int(m_wndHeight));
    m_user.width &= ~7u;
    m_user.height &= ~7u;
    const uint32_t userArea = uint32_t(m_user.width) * m_user.height;
    if (Adaptive()) {
        UpdateLimit();
        m_cur.bitRate = m_maxBitrate;
        UpdatedCurSizeByBitrate();
        m_curSizeLevel = SizeLevelOfArea(uint32_t(m_cur.width) * m_cur.height);
        UpdatedCurFpsBySizeAndBitrate();
        if (m_cur.bitRate != oldBitrate) ReportRange();
        return;
    }
    m_cur = m_user;
    const bool wndSmaller = uint32_t(m_wndWidth) * m_wndHeight < userArea;
    AdjustRatioByOrgSize(&m_cur.width, &m_cur.height, wndSmaller ? m_wndWidth : m_user.width,
                         wndSmaller ? m_wndHeight : m_user.height, m_user.width, m_user.height);
    m_cur.bitRate = AdjustBitrate();
}

void VideoParamScale::SetWndSize(uint16_t width, uint16_t height) {
    if (SizeRefused("SetWndSize", width, height)) return;
    if (uint32_t(width) * height < kMinWndArea) {
        width = 320;
        height = 240;
    }
    if (width == m_wndWidth && height == m_wndHeight) return;
    WVIDEO_LOG(kScaleSource, "SetWndSize stmid[%d] w[%d] h[%d]\n", int(m_stmId), int(width), int(height));
    m_wndWidth = width;
    m_wndHeight = height;
    if (Adaptive()) {
        const uint32_t oldMax = m_maxBitrate;
        const uint32_t oldBitrate = m_cur.bitRate;
        UpdateLimit();
        if (m_cur.bitRate > m_maxBitrate || m_cur.bitRate == oldMax) {
            m_cur.bitRate = m_maxBitrate;
            UpdatedCurSizeByBitrate();
            UpdatedCurFpsBySizeAndBitrate();
        }
        if (m_cur.bitRate != oldBitrate) ReportRange();
        return;
    }
    uint16_t targetW = m_wndWidth;
    uint16_t targetH = m_wndHeight;
    if (uint32_t(m_wndWidth) * m_wndHeight > uint32_t(m_user.width) * m_user.height) {
        m_cur = m_user;
        targetW = m_user.width;
        targetH = m_user.height;
    }
    AdjustRatioByOrgSize(&m_cur.width, &m_cur.height, targetW, targetH, m_user.width, m_user.height);
    m_cur.bitRate = AdjustBitrate();
}

void VideoParamScale::UpdateBitRate(uint32_t bitrate) {
    if (!Adaptive()) return;
    const uint32_t next = std::min(bitrate, m_maxBitrate);
    if (next == m_cur.bitRate) return;
    m_cur.bitRate = next;
    UpdatedCurSizeByBitrate();
    UpdatedCurFpsBySizeAndBitrate();
}

void VideoParamScale::SetVideoMinBitRate(long bitrate) {
    WVIDEO_LOG(kScaleSource, "SetVideoMinBitRate,dwVideMinBitRate = %d", int(bitrate));
    if (uint32_t(bitrate) == m_minBitrate) return;
    m_minBitrate = uint32_t(bitrate);
    ReportRange();
}

void VideoParamScale::SetBandwidthAdaptationRangeChangeCallBack(IVideoEncoderChange* listener) {
    m_listener = listener;
    ReportRange();
}

void VideoParamScale::OnCodecIDChange(int codecId) {
    if (codecId == m_codecId) return;
    m_codecId = codecId;
    if (!Adaptive()) m_cur.bitRate = AdjustBitrate();
}

void VideoParamScale::GetCurEncParam(VideoEncParam* param) const {
    if (param != nullptr) *param = m_cur;
}

void VideoParamScale::AdjustRatioByOrgSize(uint16_t* outW, uint16_t* outH, uint16_t targetW, uint16_t targetH,
                                           uint16_t orgW, uint16_t orgH) {
    int64_t w = orgW;
    int64_t h = orgH;
    const uint32_t g = std::gcd(uint32_t(orgW), uint32_t(orgH));
    if (g != 0) {
        const int64_t stepW = 8 * int64_t(orgW) / g;
        const int64_t stepH = 8 * int64_t(orgH) / g;
        const int64_t target = int64_t(targetW) * targetH;
        while (w - stepW > 0 && h - stepH > 0 && (w - stepW) * (h - stepH) > target) {
            w -= stepW;
            h -= stepH;
        }
    }
    if (outW != nullptr) *outW = uint16_t(std::min<int64_t>(w & ~int64_t(7), kMaxSide));
    if (outH != nullptr) *outH = uint16_t(std::min<int64_t>(h & ~int64_t(7), kMaxSide));
}

uint32_t VideoParamScale::AdjustBitrate() const {
    const uint32_t area = uint32_t(m_cur.width) * m_cur.height;
    const uint32_t userArea = uint32_t(m_user.width) * m_user.height;
    const uint32_t perFps = uint32_t(10000.0 * std::pow(2.0, std::log(area / 56320.0) / std::log(3.0)));
    const uint32_t cap = std::min<uint32_t>(m_user.bitRate, perFps * uint32_t(m_cur.frameRate));
    const uint32_t floor =
        uint32_t(m_user.bitRate / std::pow(2.0, std::log(double(userArea) / area) / std::log(3.0)));
    uint32_t result = int32_t(cap) > int32_t(floor) ? cap : floor;
    if (m_codecId == kCodecH265)
        result = uint32_t(kH265Factor[SizeLevelOfArea(area)][GetFpsLevelByFps(m_cur.frameRate)] * result);
    return result;
}

void VideoParamScale::UpdatedCurSizeByBitrate() {
    int level = m_curSizeLevel;
    const int lo = m_minFpsLevel;
    const int hi = std::min(m_maxFpsLevel, 5);
    const uint32_t cur = m_cur.bitRate;
    if (cur < Rate(level, lo) && level >= 1) {
        --level;
        while (level > 0 && cur < Rate(level, lo)) --level;
    } else if (cur > Rate(level, hi) && level <= 6 && level < m_maxSizeLevel) {
        ++level;
        while (cur > Rate(level, hi) && level < 7 && level < m_maxSizeLevel) ++level;
    }
    m_curSizeLevel = level;
    uint16_t targetW = kLadderWidth[level];
    uint16_t targetH = kLadderHeight[level];
    if (uint32_t(targetW) * targetH > uint32_t(m_user.width) * m_user.height) {
        targetW = m_user.width;
        targetH = m_user.height;
    }
    AdjustRatioByOrgSize(&m_cur.width, &m_cur.height, targetW, targetH, m_user.width, m_user.height);
}

void VideoParamScale::UpdatedCurFpsBySizeAndBitrate() {
    int chosen = m_maxFpsLevel;
    for (int i = m_minFpsLevel; i <= m_maxFpsLevel; ++i) {
        if (Rate(m_curSizeLevel, i) > m_cur.bitRate) {
            chosen = std::max(i - 1, int(m_minFpsLevel));
            break;
        }
    }
    m_cur.frameRate = kLadderFps[chosen];
}

}  // namespace WVideo
