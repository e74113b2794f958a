#include "ZODudu/waudio/EchoDelayDetect.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace waudio {

namespace {

constexpr const char* kDetectLog = "ZODudu/waudio/EchoDelayDetect";
// Converted samples one side may hold beyond the other before the excess is dropped.
constexpr uint32_t kMaxBacklogSamples = 480;

bool OpenTo16kMono(audio_filter::AudioWaveFormatTrans& trans, tWAVEFORMATEX* format, int rate, int channels) {
    if (rate <= 0 || channels < 1 || channels > 2) return false;
    audio_filter::AudioInitWaveFormat(format, static_cast<uint32_t>(rate), static_cast<uint16_t>(channels));
    tWAVEFORMATEX mono{};
    audio_filter::AudioInitWaveFormat(&mono, EchoDelayDetect::kSampleRate, 1);
    return trans.Open(format, &mono);
}

}  // namespace

EchoDelayDetect::EchoDelayDetect() { StartThread(); }

EchoDelayDetect::~EchoDelayDetect() {
    StopThread();
    {
        WBASELIB::WAutoLock guard(&m_lock);
        m_fill = 0;
    }
    StopDetect();
}

bool EchoDelayDetect::StartDetect(void* user, int nearRate, int nearChannels, int farRate, int farChannels,
                                  PFN_DelayDetectCallback callback) {
    StopDetect();
    WAUDIO_LOG(kDetectLog, "nSampleRateNear:%d,nChannelNear:%d,nSampleRateFar:%d,nChannelFar:%d", nearRate,
               nearChannels, farRate, farChannels);
    WBASELIB::WAutoLock guard(&m_lock);
    ++m_test;   // a report of the test before is dropped from now on
    m_waiting.reset();
    bool ok = OpenTo16kMono(m_nearTrans, &m_nearFormat, nearRate, nearChannels) &&
              OpenTo16kMono(m_farTrans, &m_farFormat, farRate, farChannels);
    if (ok) {
        // Zeroed, so that nothing uninitialised is ever read past the fill count.
        m_near.reset(new (std::nothrow) int16_t[kBufferSamples]());
        m_far.reset(new (std::nothrow) int16_t[kBufferSamples]());
        m_work.reset(new (std::nothrow) double[kLags]());
        ok = m_near && m_far && m_work;
    }
    if (!ok) {
        FreeLocked();
        return false;
    }
    m_fill = 0;
    m_callback = callback;
    m_user = user;
    return true;
}

void EchoDelayDetect::ProcDetect(const int16_t* nearFrame, const int16_t* farFrame, uint32_t samples) {
    if (nearFrame == nullptr || farFrame == nullptr || samples == 0) return;
    if (!m_lock.TryLock()) return;
    if (m_near && m_far) {
        const uint64_t nearBytes = uint64_t(samples) * m_nearFormat.nBlockAlign;
        const uint64_t farBytes = uint64_t(samples) * m_farFormat.nBlockAlign;
        if (nearBytes <= UINT32_MAX && farBytes <= UINT32_MAX &&
            m_nearTrans.Trans(reinterpret_cast<const uint8_t*>(nearFrame), static_cast<uint32_t>(nearBytes)) &&
            m_farTrans.Trans(reinterpret_cast<const uint8_t*>(farFrame), static_cast<uint32_t>(farBytes))) {
            uint32_t m = std::min(m_nearTrans.GetOutLen(), m_farTrans.GetOutLen()) / 2;
            const int16_t* nearIn = reinterpret_cast<const int16_t*>(m_nearTrans.GetOutPtr());
            const int16_t* farIn = reinterpret_cast<const int16_t*>(m_farTrans.GetOutPtr());
            bool full = false;
            uint32_t take = m;
            if (m_fill + m >= kBufferSamples) {
                take = kBufferSamples - m_fill;
                full = true;
            }
            if (take > 0) {
                std::memcpy(m_near.get() + m_fill, nearIn, take * sizeof(int16_t));
                std::memcpy(m_far.get() + m_fill, farIn, take * sizeof(int16_t));
            }
            m_fill += take;
            m_nearTrans.Consume(m * 2);
            m_farTrans.Consume(m * 2);
            if (m_nearTrans.GetOutLen() > kMaxBacklogSamples * 2) m_nearTrans.Consume();
            if (m_farTrans.GetOutLen() > kMaxBacklogSamples * 2) m_farTrans.Consume();
            if (full) PostThreadMessage(kMsgAnalyse, 0, 0);
        } else {
            m_nearTrans.Consume();
            m_farTrans.Consume();
        }
    }
    m_lock.UnLock();
}

bool EchoDelayDetect::StopDetect() {
    WBASELIB::WAutoLock guard(&m_lock);
    if (m_fill >= kMinSamples && m_callback != nullptr) HandOverLocked();
    FreeLocked();
    return true;
}

void EchoDelayDetect::HandOverLocked() {
    auto a = std::make_unique<Analysis>();
    a->nearBuf = std::move(m_near);
    a->farBuf = std::move(m_far);
    a->work = std::move(m_work);
    a->fill = m_fill;
    a->callback = m_callback;
    a->user = m_user;
    a->test = m_test;
    m_waiting = std::move(a);
    PostThreadMessage(kMsgAnalyse, 0, 0);
}

void EchoDelayDetect::FreeLocked() {
    m_near.reset();
    m_far.reset();
    m_work.reset();
    m_nearTrans.Close();
    m_farTrans.Close();
    m_fill = 0;
}

void EchoDelayDetect::Report(PFN_DelayDetectCallback callback, void* user, int delay) {
    if (callback == nullptr) return;
    if (delay >= 0)
        callback(user, DELAY_DETECT_SUCCEEDED, delay);
    else
        callback(user, DELAY_DETECT_FAILED, -1);
}

uint32_t EchoDelayDetect::ThreadProcEx() {
    for (;;) {
        WBASE_MSG msg{};
        const uint32_t r = WaitForThreadMsg(50, &msg);
        if (r == WBASELIB::WTHREAD_WAIT_STOP) break;
        if (r != WBASELIB::WTHREAD_WAIT_MSG) continue;
        do {
            if (msg.nMsgID == kMsgAnalyse) AnalyseOnThread();
        } while (!IsStopRequested() && PeekMessage(&msg));
    }
    return 0;
}

void EchoDelayDetect::AnalyseOnThread() {
    std::unique_ptr<Analysis> a;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        // A stop's analysis, or the buffers filled up: the test is over either way. Freed before
        // the report, so that a test the callback starts is never ended by this one.
        if (!m_waiting && m_fill == kBufferSamples && m_callback != nullptr) HandOverLocked();
        if (m_waiting) FreeLocked();
        a = std::move(m_waiting);
    }
    if (!a) return;   // already taken
    const int delay = EchoDetection(*a);
    WBASELIB::WAutoLock guard(&m_lock);
    if (a->test == m_test) Report(a->callback, a->user, delay);
}

int EchoDelayDetect::EchoDetection(Analysis& a) {
    if (!a.nearBuf || !a.farBuf || !a.work || a.fill < kMinSamples) return -1;
    const int16_t* nearBuf = a.nearBuf.get();
    const int16_t* farBuf = a.farBuf.get();
    double* work = a.work.get();
    const int32_t fill = static_cast<int32_t>(a.fill);
    for (int32_t k = 0; k < static_cast<int32_t>(kLags); ++k) {
        const int32_t count = fill - k;
        double sum = 0.0;
        for (int32_t n = 0; n < count; ++n)
            sum += static_cast<double>((int32_t(farBuf[n]) * int32_t(nearBuf[k + n])) / count);
        work[k] = sum;
    }
    // The strongest line-up in either sign: an ordinary echo path keeps the sign, a test sound
    // may come back inverted. Ties keep the earliest lag.
    uint32_t best = kFirstCandidate;
    double bestMagnitude = std::fabs(work[kFirstCandidate]);
    for (uint32_t k = kFirstCandidate + 1; k <= kLastCandidate; ++k) {
        const double magnitude = std::fabs(work[k]);
        if (magnitude > bestMagnitude) {
            bestMagnitude = magnitude;
            best = k;
        }
    }
    const float rho = CorrCoef(static_cast<int>(best), farBuf, nearBuf, 1000);
    WAUDIO_LOG(kDetectLog, "EchoDetection rho = %f pos_value = %d", static_cast<double>(rho), static_cast<int>(best));
    return static_cast<int>(best * 1000 / kSampleRate);
}

float EchoDelayDetect::CorrCoef(int lag, const int16_t* first, const int16_t* second, int count) {
    if (first == nullptr || second == nullptr || count <= 0 || lag < 0) return 0.0f;
    float sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (int i = 0; i < count; ++i) {
        const float x = first[lag + i];
        const float y = second[i];
        sx += x;
        sy += y;
        sxx += x * x;
        syy += y * y;
        sxy += x * y;
    }
    const float n = static_cast<float>(count);
    const float denominator = (sxx - sx * sx / n) * (syy - sy * sy / n);
    if (!(denominator > 0.0f)) return 0.0f;
    return std::fabs((sxy - sx * sy / n) / std::sqrt(denominator));
}

}  // namespace waudio
