#include "ZODudu/ROdaVU/RateControl.h"

#include <algorithm>

#include "ZODudu/ROdaVU/VncMPLog.h"

namespace vnchost {

namespace {

struct LadderStep {
    int32_t fps;
    int32_t quality;
};

constexpr LadderStep kDocumentLadder[VideoParamCaculator::kLevels] = {
    {1, 46}, {3, 46}, {5, 46}, {5, 47}, {6, 57}, {6, 58}, {7, 59}, {7, 50}, {8, 54}, {8, 54}, {9, 56}, {10, 58}};
constexpr LadderStep kVideoLadder[VideoParamCaculator::kLevels] = {
    {3, 32}, {5, 32}, {7, 32}, {9, 32}, {11, 33}, {13, 33}, {15, 34}, {17, 34}, {19, 35}, {21, 35}, {23, 36}, {25, 36}};

}  // namespace

void VideoParamCaculator::Reset() {
    m_mode = document;
    m_level = 2;
    m_adjust = true;
}

void VideoParamCaculator::SetMode(Mode mode) {
    if (mode == m_mode) return;
    m_mode = mode;
    VNCMP_LOG(mode == video ? "VideoParamCaculator::SetMode video\n" : "VideoParamCaculator::SetMode document\n");
    m_adjust = true;
}

bool VideoParamCaculator::NeedAdjust() {
    const bool adjust = m_adjust;
    m_adjust = false;
    return adjust;
}

int32_t VideoParamCaculator::GetFrameRate() const {
    return (m_mode == video ? kVideoLadder : kDocumentLadder)[m_level].fps;
}

int32_t VideoParamCaculator::GetQuality() const {
    return (m_mode == video ? kVideoLadder : kDocumentLadder)[m_level].quality;
}

void VideoParamCaculator::UpFeedback() { Move(std::min(m_level + 1, kLevels - 1), true); }

void VideoParamCaculator::DownFeedback(int32_t n) { Move(std::max(m_level - std::max(n, 0), 0), false); }

void VideoParamCaculator::DownFeedback() { Move(m_level / 2, false); }

void VideoParamCaculator::Move(int32_t level, bool up) {
    if (level == m_level) return;
    m_level = level;
    m_adjust = true;
    if (up)
        VNCMP_LOG("VideoParamCaculator::UpFeedback adjust level:%d, frameRate:%d, quality:%d\n", m_level,
                  GetFrameRate(), GetQuality());
    else
        VNCMP_LOG("VideoParamCaculator::DownFeedback adjust level:%d, frameRate:%d, quality:%d\n", m_level,
                  GetFrameRate(), GetQuality());
}

void CRateControl::Reset() {
    m_lastSend = 0;
    m_sent = false;
    m_frameRate = 12;
    m_interval = 1000 / 12;
}

void CRateControl::SetFrameRate(int32_t rate) {
    if (rate < 1) return;
    m_frameRate = std::min(rate, kMaxFrameRate);
    m_interval = uint32_t(1000 / m_frameRate);
}

bool CRateControl::Allows(uint32_t now, int32_t* wait) const {
    int32_t ignored = 0;
    if (wait == nullptr) wait = &ignored;
    if (!m_sent) {
        *wait = int32_t(m_interval);
        return true;
    }
    const uint32_t step = std::max<uint32_t>(m_interval, kMinStepMs);
    const uint32_t since = now - m_lastSend;
    if (since < step) {
        *wait = int32_t(step - since);
        return false;
    }
    *wait = int32_t(step);
    return true;
}

bool CRateControl::CanSend(uint32_t now, int32_t* wait) {
    if (!Allows(now, wait)) return false;
    m_sent = true;
    m_lastSend = now;
    return true;
}

}  // namespace vnchost
