#include "ZODudu/avqostransfer/FECAdjust.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "ZODudu/avqostransfer/FramePacker.h"
#include "ZODudu/avqostransfer/ParamConfig.h"
#include "framecore/base/WLock.h"
#include "framecore/base/WTime.h"

namespace avqos_transfer {

namespace {

constexpr uint32_t kKStepMs = 30000;      // K is looked at no more often than this
constexpr uint32_t kKFallMs = 120000;     // and falls only this long after the last change
constexpr uint32_t kRateWindowMs = 5000;  // rate measured from the samples (video)
constexpr uint32_t kInitialFrameDuration = 40;

// Taken by Release across its read, change and write of the QoS client parameters, so that
// streams ending on several threads do not write back each other's pair as it was.
WBASELIB::WLock g_releaseLock;

// Milliseconds of a run of lost packets (kept within a signed 32-bit value, as it is stored).
uint32_t RunDuration(uint32_t packets, uint32_t frameDuration) {
    return uint32_t(std::min<uint64_t>(uint64_t(packets) * frameDuration, INT32_MAX));
}

}  // namespace

CFECAdjust::CFECAdjust() = default;

CFECAdjust::~CFECAdjust() = default;

void CFECAdjust::Init(IFECAdjustNotify* notify, uint8_t mediaType) {
    m_notify = notify;
    m_mediaType = mediaType;
    m_lastAdjustTime = WBASELIB::GetTickCount();
    m_windowBytes = 0;
    m_lastChangeSeq = 0;
    QosClientSParam param;
    CParamConfig::ReadQosClientSParam(&param);
    if (mediaType == kAudio) {
        m_rScale = std::min(param.ARScale, 1.0);
        m_lossDuration = uint32_t(std::max(param.ALostDuration, 0));
    } else {
        m_rScale = std::min(param.VRScale, 0.5);
        m_lossDuration = uint32_t(std::max(param.VLostDuration, 0));
    }
    m_backRScale = m_rScale;
    m_frameDuration = kInitialFrameDuration;
}

void CFECAdjust::SetEncoderRate(double bitRate, int frameRate) {
    m_rate = bitRate;
    if (frameRate > 0) m_frameRate = frameRate;
}

int CFECAdjust::RepairCount(double rScale, int k) {
    int t = 1;
    if (rScale >= 0.01) t = std::clamp(int(std::ceil(rScale * k)), 1, 16);
    if (k == 16) t = std::max(t, 3);
    return t;
}

int CFECAdjust::ComputeK(uint32_t lossDuration, uint32_t frameDuration, double rScale, int currentK, bool nack,
                         uint32_t rtt) {
    const uint32_t t = std::clamp<uint64_t>(uint64_t(lossDuration) * 3 / 2, 20, 640);
    const uint32_t f = std::max<uint32_t>(frameDuration, 1);
    const int m = int(2 * ((t + f - 1) / f));
    const int c = std::abs(currentK - m) / double(m) < 0.25 ? currentK : m;
    int k;
    if (c < 5 && rScale <= 0.25)
        k = 4;
    else
        k = c < 9 ? 8 : 11;
    if (nack) {
        if (rtt <= 50)
            k = 4;
        else if (rtt <= 130 && k > 8)
            k = 8;
    }
    return k;
}

double CFECAdjust::ComputeRScale(uint8_t mediaType, double s, int& counter, uint32_t loss, uint32_t lossAfterFec) {
    counter = lossAfterFec != 0 ? 0 : counter + 1;
    const double base = loss > 99 ? 10.0 : double(loss) / double(100 - loss);
    double target = base;
    if (mediaType == kAudio)
        target = 2 * base;
    else if (mediaType == kVideo)
        target = 1.5 * base;

    double next = s;
    if (lossAfterFec != 0) {
        next = target >= s ? target : 1.25 * s;
    } else if (target > s) {
        next = (target + s) / 2;
    } else if (mediaType == kAudio) {
        if (counter >= 12) {
            next = s - (s - target) / 4;
            counter = 0;
        }
    } else if (mediaType == kVideo) {
        if (counter >= 6) {
            next = (s + target) / 2;
            counter = 0;
        }
    }
    if (mediaType == kAudio)
        next = std::clamp(next, 0.25, 1.0);
    else if (mediaType == kVideo)
        next = std::clamp(next, 0.0, 0.5);
    return next;
}

void CFECAdjust::OnSample(uint32_t length, uint32_t duration) {
    const uint32_t now = WBASELIB::GetTickCount();
    bool first = false;
    if (m_k == 0) {
        if (m_mediaType == kAudio) m_frameDuration = duration != 0 ? duration : kInitialFrameDuration;
        m_k = ComputeK(m_lossDuration, m_frameDuration, m_rScale, 0, m_nack, m_rtt);
        m_r = RepairCount(m_rScale, m_k);
        if (m_mediaType != kAudio) m_frameLen = CFramePacker::kMaxFrameLen;
        m_lastAdjustTime = now;
        first = true;
    }
    if (m_mediaType == kAudio && uint32_t(m_frameLen) != length) {
        m_frameLen = int(length);
        m_lastAdjustTime = now;
        OnAdjustParam(m_k, m_r, m_frameLen);
    } else if (first) {
        OnAdjustParam(m_k, m_r, m_frameLen);
    }

    if (m_mediaType != kAudio) {
        if (m_windowBytes == 0) m_windowStart = now;
        const uint32_t elapsed = now - m_windowStart;
        if (elapsed >= kRateWindowMs) {
            m_rate = double(m_windowBytes) * 8000.0 / elapsed;
            m_windowStart = now;
            m_windowBytes = 0;
        }
        m_windowBytes += length;
    }
}

void CFECAdjust::OnState(AVQosState& state, uint16_t sequence) {
    const uint32_t now = WBASELIB::GetTickCount();
    bool due = false;

    // The RTT moves only by 20 ms or more into another band (up to 50, 51 to 130, above).
    const int64_t c = m_rtt, x = state.dwRtt;
    if (std::llabs(c - x) >= 20) {
        if ((c <= 50 && x > 50) || (c >= 51 && c <= 130 && (x < 51 || x > 130)) || (c >= 131 && x <= 250))
            m_rtt = state.dwRtt;
    }

    // R from the loss, in every report but the one right after a change of R.
    if (uint16_t(sequence - m_lastChangeSeq) >= 2) {
        if (state.dwFecLossRate < 3)
            state.dwFlags &= ~0xFFu;
        else if (!m_autoFec || m_rScale >= TopRScale())
            state.dwFlags = (state.dwFlags & ~0xFFu) | 1u;
        const double next = ComputeRScale(m_mediaType, m_rScale, m_quietCount, state.dwLossRate, state.dwFecLossRate);
        if (next != m_rScale) {
            m_rScale = next;
            const int r = RepairCount(m_rScale, m_k);
            if (r != m_r) {
                m_r = r;
                m_lastChangeSeq = sequence;
                due = true;
            }
        }
    }

    m_maxBitrate = std::max(m_maxBitrate, state.dwBitrate);
    m_maxLossRate = std::max(m_maxLossRate, state.dwLossRate);
    m_maxLostRun = std::max(m_maxLostRun, state.dwMaxLostRun);
    m_maxFecLossRate = std::max(m_maxFecLossRate, state.dwFecLossRate);
    m_maxBackLossRate = std::max(m_maxBackLossRate, state.dwBackLossRate);
    m_maxBackLostRun = std::max(m_maxBackLostRun, state.dwBackMaxLostRun);
    m_maxBackFecLossRate = std::max(m_maxBackFecLossRate, state.dwBackFecLossRate);

    // K (and the video frame length), at most every 30 s, once a first sample has set them.
    if (m_k != 0 && now - m_lastAdjustTime >= kKStepMs && m_maxBitrate != 0 && m_frameDuration != 0) {
        m_lossDuration = RunDuration(m_maxLostRun, m_frameDuration);
        const uint32_t backDuration = RunDuration(m_maxBackLostRun, m_frameDuration);
        bool lengthChanged = false;
        if (m_mediaType != kAudio && m_rate > 1000 && m_frameLen >= 1) {
            const double v = std::floor(m_rate / m_frameRate * 0.0625);
            const int len = v > 999 ? 1000 : v > 487 ? 488 : 232;
            if (len != m_frameLen) {
                m_frameLen = len;
                m_lastAdjustTime = now;
                lengthChanged = true;
                due = true;
            }
            m_frameDuration = std::max<uint32_t>(1, uint32_t(std::floor(len * 8000.0 / m_rate)));
        }
        const int k1 = ComputeK(m_lossDuration, m_frameDuration, m_rScale, m_k, m_nack, m_rtt);
        m_backRScale = ComputeRScale(m_mediaType, m_backRScale, m_backQuietCount, m_maxBackLossRate,
                                     m_maxBackFecLossRate);
        const int k2 = ComputeK(backDuration, m_frameDuration, m_backRScale, m_k, m_nack, m_rtt);
        const int k = std::max(k1, k2);
        if (k > m_k || (k < m_k && (lengthChanged || now - m_lastAdjustTime >= kKFallMs))) {
            m_k = k;
            m_r = RepairCount(m_rScale, m_k);
            m_lastAdjustTime = now;
            due = true;
        }
        ClearPeriod();
    }

    if (due && m_k != 0) OnAdjustParam(m_k, m_r, m_frameLen);
}

void CFECAdjust::ClearPeriod() {
    m_maxBitrate = m_maxLossRate = m_maxLostRun = m_maxFecLossRate = 0;
    m_maxBackLossRate = m_maxBackLostRun = m_maxBackFecLossRate = 0;
}

void CFECAdjust::OnAdjustParam(int k, int r, int frameLen) {
    int useK = k;
    int useR = m_autoFec ? r : m_manualR;
    if (m_manualK != 0 && m_manualK != k) {
        useK = m_manualK;
        useR = m_autoFec ? RepairCount(m_rScale, m_manualK) : m_manualR;
    }
    if (m_notify) m_notify->OnFECParam(useK, useR, frameLen);
}

void CFECAdjust::SetFEC(bool automatic, int k, int r) {
    const int manualK = k == 0 ? 0 : std::clamp(k, 4, 16);
    const int manualR = (k == 0 || automatic || r <= 0) ? 0 : std::min(r, manualK);
    if (automatic == m_autoFec && manualK == m_manualK && manualR == m_manualR) return;
    m_autoFec = automatic;
    m_manualK = manualK;
    m_manualR = manualR;
    if (m_frameLen >= 1 && m_k >= 1) OnAdjustParam(m_k, m_r, m_frameLen);
}

void CFECAdjust::Release() {
    WBASELIB::WAutoLock guard(&g_releaseLock);
    QosClientSParam param;
    CParamConfig::ReadQosClientSParam(&param);
    if (m_mediaType == kAudio) {
        param.ALostDuration = int(m_lossDuration);
        param.ARScale = m_rScale;
    } else {
        param.VLostDuration = int(m_lossDuration);
        param.VRScale = m_rScale;
    }
    CParamConfig::WriteQosClientSParam(param);
}

}  // namespace avqos_transfer
