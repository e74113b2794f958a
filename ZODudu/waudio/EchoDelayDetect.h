// Measures how long the played sound takes to come back into the microphone. While a delay test
// runs, every captured frame (near end) is fed together with the frame played at the same time
// (far end); 10000 samples of both at 16 kHz mono are collected and the lag at which they line
// up is found by a lagged cross-correlation on the detector's own thread, then reported once
// through the result callback in milliseconds.
//
// Locks: one, m_lock. It guards the buffers, the fill count, the converters, the callback and
// the analysis waiting for the thread. ProcDetect only tries it, so the capture path never
// waits. The analysis (some 100 ms of arithmetic) always runs on the detector's thread and
// without the lock, over buffers handed to it: a stop only hands them over and returns at once,
// also when it comes from the audio path. The report runs with the lock held, so that a start
// or stop on another thread waits until a report under way has arrived; a report of a test
// after which another has started is dropped. The callback may call StartDetect or StopDetect
// on its own thread, but must not wait for another thread that does.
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
    // Ends the test. When at least 8000 samples are collected and a callback is set, the
    // detector's thread analyses and reports them afterwards; StopDetect does not wait for it.
    // Always true.
    bool StopDetect();

    // The absolute Pearson correlation, in single precision, of first[lag .. lag + count) and
    // second[0 .. count); 0 when either side is constant.
    static float CorrCoef(int lag, const int16_t* first, const int16_t* second, int count);

protected:
    uint32_t ThreadProcEx() override;

private:
    // One test's collected samples, handed to the thread.
    struct Analysis {
        std::unique_ptr<int16_t[]> nearBuf;
        std::unique_ptr<int16_t[]> farBuf;
        std::unique_ptr<double[]> work;
        uint32_t fill = 0;
        PFN_DelayDetectCallback callback = nullptr;
        void* user = nullptr;
        uint64_t test = 0;
    };
    // The delay in ms over an analysis's samples, or -1 without buffers or with fewer than 8000.
    static int EchoDetection(Analysis& a);
    // With m_lock held: the test's buffers become the analysis the thread runs next.
    void HandOverLocked();
    // Message 200: takes the analysis waiting (or the full buffers), runs it without the lock
    // and reports it unless another test has started meanwhile.
    void AnalyseOnThread();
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
    uint64_t m_test = 0;                 // counts the tests started
    std::unique_ptr<Analysis> m_waiting; // handed over by a stop, not yet taken by the thread
};

}  // namespace waudio
