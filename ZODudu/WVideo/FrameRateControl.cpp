#include "ZODudu/WVideo/FrameRateControl.h"

#include "ZODudu/WVideo/WVideo.h"
#include "framecore/base/WTime.h"

namespace WVideo {

bool CFrameRateControl::RateControl() {
    const uint32_t now = WBASELIB::GetTickCount();
    if (!m_windowOpen) {
        m_windowOpen = true;
        m_windowStart = now;
        m_accepted = 0;
        return false;
    }
    const uint32_t elapsed = now - m_windowStart;
    if (elapsed == 0) return false;
    if (uint64_t(m_accepted + 1) * 1000 / elapsed > uint64_t(m_frameRate)) return false;
    ++m_accepted;
    if (elapsed >= 1000) {
        m_windowStart = now;
        m_accepted = 0;
    }
    return true;
}

void CFrameRateControl::SetFrameRate(int fps) {
    WVIDEO_LOG("ZODudu/WVideo/FrameRateControl", "INF:CFrameRateControl::SetFrameRate %d\n", fps);
    if (fps <= 0) return;
    m_frameRate = fps > 60 ? 60 : fps;
}

}  // namespace WVideo
