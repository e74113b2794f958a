// Measures how long the played sound takes to come back into the microphone. While a delay test
// runs, every captured frame (near end) is fed together with the frame played at the same time
// (far end); 10000 samples of both at 16 kHz mono are collected and the lag at which they line
// up is found by a lagged cross-correlation on the detector's own thread, then reported once
// through the result callback in milliseconds.
//
// Locks: one, m_lock. It guards the buffers, the fill count, the converters and the callback.
// ProcDetect only tries it (a frame pair arriving during an analysis is dropped), so the
// capture path never waits. The analysis and its report run with the lock held, on the
// detector's thread or in StopDetect, so that a start or stop on another thread waits until a
// report under way has arrived. The callback may call StartDetect or StopDetect on its own
// thread, but must not wait for another thread that does.
#pragma once

#include <cstdint>
#include <memory>

#include "ZODudu/waudio/WAudioModule.h"
#include "ZODudu/waudiofilter/AudioFormat.h"
#include "framecore/base/WLock.h"
#include "framecore/base/WThread.h"

namespace waudio {

class EchoDelayDetect : public WBASELIB::WThread {
public:
    static constexpr uint32_t kSampleRate = 16000;     // analysis rate, mono
    static constexpr uint32_t kBufferSamples = 10000;  // samples collected per side
    static constexpr uint32_t kMinSamples = 8000;      // fewest samples a stop still analyses
    static constexpr uint32_t kLags = 8000;            // lags 0 .. 7999 are summed
    static constexpr uint32_t kFirstCandidate = 500;   // the peak is looked for in 500 .. 7499
    static constexpr uint32_t kLastCandidate = 7499;
    static constexpr uint32_t kMsgAnalyse = 200;

    // Starts the detector's thread, which lives as long as the detector.
    EchoDelayDetect();
    ~EchoDelayDetect() override;

    // Ends a test under way (StopDetect, which may report it), then prepares a new one for
    // frames of the given formats (16-bit PCM, 1 or 2 channels). False, with nothing prepared,
    // when a format cannot be converted to 16 kHz mono or memory runs out.
    bool StartDetect(void* user, int nearRate, int nearChannels, int farRate, int farChannels,
                     PFN_DelayDetectCallback callback);
    // One pair of frames of `samples` samples per channel in the formats given to StartDetect.
    // Ignored without a test, for null frames, and while an analysis holds the lock.
    void ProcDetect(const int16_t* nearFrame, const int16_t* farFrame, uint32_t samples);
    // When at least 8000 samples are collected and a callback is set, analyses and reports them;
    // then frees the test's buffers. Always true.
    bool StopDetect();

    // The absolute Pearson correlation, in single precision, of first[lag .. lag + count) and
    // second[0 .. count); 0 when either side is constant.
    static float CorrCoef(int lag, const int16_t* first, const int16_t* second, int count);

protected:
    uint32_t ThreadProcEx() override;

private:
    // The analysis over the collected samples, with m_lock held: the delay in ms, or -1 without
    // buffers or with fewer than 8000 samples.
    int EchoDetection();
    // The analysis the thread runs for message 200 once the buffers are full.
    void AnalyseFull();
    // Frees the buffers and closes the converters, with m_lock held.
    void FreeLocked();
    static void Report(PFN_DelayDetectCallback callback, void* user, int delay);

    WBASELIB::WLock m_lock;
    std::unique_ptr<int16_t[]> m_near;   // kBufferSamples each, while a test runs
    std::unique_ptr<int16_t[]> m_far;
    std::unique_ptr<double[]> m_work;    // one sum per lag
    uint32_t m_fill = 0;
    tWAVEFORMATEX m_nearFormat{};
    tWAVEFORMATEX m_farFormat{};
    // Both sides go through a converter to 16 kHz mono (a copy when already in that format);
    // what one side converted beyond the other waits in its output for the next frame.
    audio_filter::AudioWaveFormatTrans m_nearTrans;
    audio_filter::AudioWaveFormatTrans m_farTrans;
    PFN_DelayDetectCallback m_callback = nullptr;
    void* m_user = nullptr;
};

}  // namespace waudio
