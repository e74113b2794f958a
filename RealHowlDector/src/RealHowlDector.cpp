#include "RealHowlDector/src/RealHowlDector.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "RealHowlDector/src/HowlDectorHeap.h"

// The 48 kHz -> 16 kHz resampler of webrtc-audio-processing's signal-processing library: 480
// samples in, 160 out per call; its state is 32 words.
struct HowlResampleState {
    int32_t words[32];
};
extern "C" {
void WebRtcSpl_Resample48khzTo16khz(const int16_t* in, int16_t* out, HowlResampleState* state, int32_t* tmpmem);
void WebRtcSpl_ResetResample48khzTo16khz(HowlResampleState* state);
}
static_assert(sizeof(HowlResampleState) == 32 * sizeof(int32_t));

namespace {

constexpr int kLowFirst = 1;
constexpr int kLowLast = 30;
constexpr int kHighFirst = 31;

template <typename T>
T* ArenaArray(int count) {
    return static_cast<T*>(HowlDectorHeap_malloc(1, sizeof(T) * size_t(count), 16));
}

template <typename T>
void DropOldestAndAppend(T* history, T value) {
    std::memmove(history, history + 1, sizeof(T) * (RealHowlDector::kHistory - 1));
    history[RealHowlDector::kHistory - 1] = value;
}

}  // namespace

RealHowlDector::~RealHowlDector() { CloseHowlFFT(&m_fft); }

bool RealHowlDector::Open(int sampleRate, int blockLength, int mode) {
    (void)blockLength;
    m_mode = std::clamp(mode, 0, 2);
    if (sampleRate == 8000) {
        m_fftSize = 256;
        m_frameLength = 160;
        m_resample = 0;
    } else if (sampleRate == 16000) {
        m_fftSize = 512;
        m_frameLength = 320;
        m_resample = 0;
    } else if (sampleRate == 48000) {
        m_fftSize = 512;
        m_frameLength = 320;
        m_resample = 1;
        WebRtcSpl_ResetResample48khzTo16khz(reinterpret_cast<HowlResampleState*>(m_resampleState));
        if (m_resampleWork == nullptr) m_resampleWork = ArenaArray<int32_t>(kResampleWorkBytes / 4);
    }
    m_share = ArenaArray<double>(kHistoryRoom);
    m_lowMax = ArenaArray<double>(kHistoryRoom);
    m_highMax = ArenaArray<double>(kHistoryRoom);
    m_ratio = ArenaArray<double>(kHistoryRoom);
    m_fullSum = ArenaArray<double>(kHistoryRoom);
    m_peakBin = ArenaArray<int32_t>(kHistoryRoom);
    m_peakMean = ArenaArray<double>(kHistoryRoom);
    m_marks = ArenaArray<int16_t>(m_fftSize / 2);
    m_samples = ArenaArray<short>(2 * m_frameLength);
    const bool fftOk = OpenHowlFFT(&m_fft, m_fftSize, kHowlWindowHamming) == 0;
    m_historyFill = 0;
    m_strength = 0;
    m_lowAverage = 0;
    m_background = 0;
    m_framesAnalysed = 0;
    m_lowReference = 0;
    m_howling = 0;
    return fftOk && m_share && m_lowMax && m_highMax && m_ratio && m_fullSum && m_peakBin && m_peakMean &&
           m_marks && m_samples && (m_resample == 0 || m_resampleWork);
}

void RealHowlDector::Close() {
    CloseHowlFFT(&m_fft);
    m_resampleWork = nullptr;
    m_share = m_lowMax = m_highMax = m_ratio = m_fullSum = m_peakMean = nullptr;
    m_peakBin = nullptr;
    m_marks = nullptr;
    m_samples = nullptr;
}

int RealHowlDector::Process(const short* samples, int count, double& value) {
    switch (ProcessFrame(samples, count, m_howling, value)) {
        case kNoHowl: m_howling = 0; return 0;
        case kHowl: m_howling = 1; return 1;
        default: return m_howling;
    }
}

void RealHowlDector::PushHistories(double full, double share, double highMax, double lowMax, double ratio,
                                   int peakBin, double peakMean) {
    DropOldestAndAppend(m_fullSum, full);
    DropOldestAndAppend(m_share, share);
    DropOldestAndAppend(m_highMax, highMax);
    DropOldestAndAppend(m_lowMax, lowMax);
    DropOldestAndAppend(m_ratio, ratio);
    DropOldestAndAppend<int32_t>(m_peakBin, peakBin);
    DropOldestAndAppend(m_peakMean, peakMean);
}

int RealHowlDector::ProcessFrame(const short* samples, int count, int howling, double& value) {
    if (samples == nullptr || m_fft.n == 0 || m_samples == nullptr || m_share == nullptr) return kUndecided;
    const int L = m_frameLength;
    const int N = m_fftSize;
    const int half = N / 2;
    short* current = m_samples + L;

    // 1-3. The frame, into the current half of the sample history.
    short resampled[320];
    const short* frame = samples;
    int n = count;
    if (m_resample) {
        auto* state = reinterpret_cast<HowlResampleState*>(m_resampleState);
        WebRtcSpl_Resample48khzTo16khz(samples, resampled, state, m_resampleWork);
        WebRtcSpl_Resample48khzTo16khz(samples + 480, resampled + 160, state, m_resampleWork);
        frame = resampled;
        n = 320;
    } else if (n < 1) {
        return kUndecided;
    }
    n = std::min(n, L);
    long energy = 0;
    for (int i = 0; i < n; ++i) energy += std::abs(int(frame[i]));
    if (energy == 0) return kUndecided;
    std::memcpy(current, frame, sizeof(short) * size_t(n));
    std::memset(current + n, 0, sizeof(short) * size_t(L - n));

    // The last N - L samples of the previous frame, then the current frame (the previous frame
    // is all zeros before the first one).
    const short* input = m_samples + 2 * L - N;
    for (int i = 0; i < N; ++i) m_fft.data[i] = input[i];

    // 4. Magnitudes.
    HowlFFTProcess(&m_fft, 1);
    const double* m = m_fft.magnitude;

    // 5. Band measures.
    double lowSum = 0, lowMax = 0;
    for (int k = kLowFirst; k <= kLowLast && k < half; ++k) {
        lowSum += m[k];
        lowMax = std::max(lowMax, m[k]);
    }
    double highSum = 0, highMax = 0;
    int peak = 0;
    for (int k = kHighFirst; k < half; ++k) {
        highSum += m[k];
        if (m[k] > highMax) {
            highMax = m[k];
            peak = k;
        }
    }
    // A neighbour outside the spectrum (above the last bin) counts 0.
    const double peakSum = (peak > 0 ? m[peak - 1] : 0.0) + m[peak] + (peak + 1 < half ? m[peak + 1] : 0.0);
    const double peakMean = peakSum / 3.0;
    const double fullSum = lowSum + highSum;
    const double restMean = (highSum - peakSum) / double(half - 34);
    const double share = highSum / (fullSum + 1.0);
    if (m_framesAnalysed == 0) {
        m_background = fullSum;
        m_lowReference = lowMax;
    }

    // 6. Peak marks, then merging of marks within five bins.
    const double t = 0.15 * std::max(std::max(highMax, lowMax), 0.5 * m_lowReference);
    for (int j = 0; j < half; ++j) {
        if (m[j] > t) {
            if (j == 0) {
                // Bin 0 has no lower neighbour: it is compared with bin 1.
                m_marks[0] = (half > 1 && m[0] > m[1]) ? 1 : 0;
            } else if (m[j] > m[j - 1]) {
                m_marks[j] = 1;
                m_marks[j - 1] = 0;
            } else {
                m_marks[j] = 0;
            }
        } else {
            m_marks[j] = 0;
            if (j > 0 && j < half - 1) {
                const bool between = (m[j - 1] > t && m[j + 1] > t) || (j >= 2 && m[j - 2] > t && m[j + 1] > t) ||
                                     (j == 1 && half > 3 && m[0] > t && m[3] > t);
                if (between) m_marks[j] = 1;
            }
        }
    }
    for (int k = 0; k < half;) {
        const int last = std::min(k + 4, half - 1);
        int marked = 0, binSum = 0;
        for (int j = k; j <= last; ++j) {
            if (m_marks[j]) {
                ++marked;
                binSum += j;
            }
        }
        if (marked >= 2) {
            for (int j = k; j <= last; ++j) m_marks[j] = 0;
            const int centroid = binSum / marked;
            m_marks[centroid] = 1;
            k = centroid;
        } else {
            ++k;
        }
    }
    int peaks = 0;
    for (int j = 0; j < half; ++j) peaks += m_marks[j] ? 1 : 0;
    const bool manyPeaks = peaks >= 5;
    if (manyPeaks) m_lowReference = 0.95 * m_lowReference + 0.05 * lowMax;

    // 7. Histories.
    PushHistories(fullSum, share, highMax, lowMax, peakMean / (restMean + 1.0), peak, peakMean);

    // 8. Scan of the remembered frames, oldest first.
    int candidate = 1, streak = 0, merged = 0, gap = 0, fresh = 1, matched = 0;
    double spread = 0;
    double smoothedBin = m_peakBin[0];
    for (int k = 0; k < kHistory; ++k) {
        const int p = m_peakBin[k];
        const double distance = std::fabs(p - smoothedBin);
        const bool match = distance < 7.5 && m_ratio[k] > 12.0 && m_share[k] > 0.8 &&
                           m_peakMean[k] > 0.7 * m_highMax[k];
        if (match) {
            if (streak > 2) gap = 0;
            if (streak > 1 && fresh > 0) {
                merged += 1;
                fresh = 0;
            }
            if (merged > 1 || streak > 11) candidate = kHowl;
            streak += 1;
            matched += 1;
            const double d = m_fullSum[k] - m_background;
            spread += d * d;
        } else if (m_lowMax[k] > 0.1 * m_lowAverage) {
            if (gap > 2) {
                streak = 0;
                fresh = 1;
            }
            if (gap > 19) {
                merged = 0;
                candidate = kNoHowl;
            }
            gap += 1;
        }
        const double alpha = distance < 11.0 ? 0.2 : 0.8;
        smoothedBin = alpha * p + (1.0 - alpha) * smoothedBin;
    }

    // 9. Deviation of the matching frames and the spread of the energy.
    const double deviation =
        (matched > 0 && m_background > 0) ? std::sqrt(spread / matched) / m_background : 0.0;
    double energySpread = 0;
    for (int k = 0; k < kHistory; ++k) {
        if (m_fullSum[k] > 1.0) {
            const double d = m_fullSum[k] - m_background;
            energySpread += d * d;
        }
    }

    // 10. Decision.
    int result = kUndecided;
    if (m_framesAnalysed >= 99) {
        m_framesAnalysed = 98;
        const bool speechLike = manyPeaks && (fullSum - peakSum) >= 0.25 * m_background;
        result = (deviation < 0.5 || energySpread < 0.5 || speechLike) ? kUndecided : candidate;
        if (highSum < 2.0 * lowSum && fullSum > 0.85 * m_background && speechLike && m_strength < 1.25 * lowMax &&
            howling == 1)
            result = kNoHowl;
    }

    // 11-12. Slow averages.
    m_lowAverage = 0.98 * m_lowAverage + 0.02 * lowMax;
    auto ordinaryUpdate = [&] {
        if (fullSum > 0.1 * m_background) m_background = 0.99 * m_background + 0.01 * fullSum;
    };
    if (howling == 0 && result != kHowl) {
        ordinaryUpdate();
    } else {
        const double rest = fullSum - peakSum;
        if (rest > 0.1 * m_background)
            m_background = 0.99 * m_background + 0.01 * rest;
        else if (howling == 0 || result == kNoHowl)
            ordinaryUpdate();
    }

    // 13. Strength.
    if (result == kHowl) {
        m_strength = 0.85 * m_strength + 0.15 * highMax;
    } else if (result == kUndecided) {
        m_strength = 0.95 * m_strength + 0.05 * highMax;
    } else {
        const size_t oldest = kHistory / 2;
        std::fill(m_share, m_share + oldest, 0.0);
        std::fill(m_lowMax, m_lowMax + oldest, 0.0);
        std::fill(m_highMax, m_highMax + oldest, 0.0);
        std::fill(m_ratio, m_ratio + oldest, 0.0);
        std::fill(m_peakBin, m_peakBin + oldest, 0);
        std::fill(m_peakMean, m_peakMean + oldest, 0.0);
        std::fill(m_marks, m_marks + half, int16_t(0));
    }

    // 14. The current frame becomes the previous one.
    std::memcpy(m_samples, current, sizeof(short) * size_t(L));
    m_historyFill = L;
    m_framesAnalysed += 1;

    // 15.
    if (result != kNoHowl) value = m_strength;
    return result;
}
