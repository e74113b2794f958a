// The frame-level core of the echo canceller: pairs every 10 ms captured (near-end) frame with
// the far-end frame that was played out, keeps the queue of played frames within the window the
// canceller can use, decides the stream delay the canceller is told, runs the echo-delay test on
// demand, and leaves the signal processing to a subclass (DoProcess).
//
// The reference must reach the canceller before the echo it explains. In the normal mode the
// queue settles some 70-80 ms deep (the priming rule), so the frame paired with a capture was
// played that long ago: an echo path shorter than that would be in the capture before its
// reference. A subclass that can take the reference on its own (TakesReferenceWhenPlayed) is
// therefore handed every played frame as it is played (AnalyzeReference) and processes the
// captures alone. A known delay (echo time, measured, set) counts from the paired frame, so the
// canceller is told it plus the queue's depth: the delay from the playing of a frame to its
// echo. Unknown, the canceller finds the path itself (delay-agnostic), told kShortestPathMs: a
// delay told beyond the path would again put the echo ahead of its reference. The queue, its
// priming and the stream delay stay what callers and the echo-delay test see.
//
// Threads: ProcessSoundData and ProcessCaptureData come from the audio path, serialised by the
// caller (the audio manager's lock); control calls come from other threads, also serialised
// by the caller. The detector reports on its own thread.
//
// Locks, in the order they may be taken: the detector's lock (EchoDelayDetect.h), then
// m_delayLock, then whatever the subclass takes in EnbleAecDelayAgnostic, DoProcess and
// AnalyzeReference. The pools lock themselves. m_delayLock guards the delay callback and the
// stream-delay decision; the detector is never called with it held. The delay callback runs
// with m_delayLock and the detector's lock held: it may call back into this processor on its own
// thread, but must not wait for another thread that does.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "ZODudu/waudio/EchoDelayDetect.h"
#include "ZODudu/waudio/WAudioModule.h"
#include "ZODudu/waudiofilter/WaveFormat.h"
#include "framecore/base/WFlexBuffer.h"
#include "framecore/base/WLock.h"
#include "framecore/base/WPoolTemplate.h"
#include "framecore/base/WThread.h"

namespace waudio {

// Settings of the echo canceller.
class IAECControl {
public:
    enum ENUM_AEC_BUFF_CTRL {
        AEC_BUFF_CTRL_NORMAL = 0,    // the reference comes from the playback path, primed first
        AEC_BUFF_CTRL_LOOPBACK = 1,  // the reference arrives on its own; used whenever one is queued
    };

    virtual ~IAECControl() = default;
    // May change all three formats to the ones the canceller runs at.
    virtual bool Init(tWAVEFORMATEX* nearFormat, tWAVEFORMATEX* farFormat, tWAVEFORMATEX* outFormat) = 0;
    virtual void Reset() = 0;
    virtual int GetAEC() = 0;
    virtual void SetAEC(int value) = 0;
    virtual int GetAGC() = 0;
    virtual void SetAGC(int value) = 0;
    virtual int GetANS() = 0;
    virtual void SetANS(int value) = 0;
    virtual int GetVAD() = 0;
    virtual void SetVAD(int value) = 0;
    virtual int GetAECOption() = 0;
    virtual void SetAECOption(int value) = 0;
    virtual void UpdateDelay(int extraMs) = 0;
    virtual bool StartDelayDetect(void* user, PFN_DelayDetectCallback callback) = 0;
    virtual void StopDelayDetect() = 0;
    virtual void SetEchoDelayTime(int ms) = 0;
    virtual void SetBuffCtrlMode(ENUM_AEC_BUFF_CTRL mode) = 0;
    virtual int64_t GetAECInfo() = 0;
};

// Audio through the echo canceller, in 10 ms frames of the formats Init settled.
class IAECDataProc {
public:
    virtual ~IAECDataProc() = default;
    // One captured frame of `samples` samples per channel; the processed frame goes to out.
    // *drop may be set to ask the caller not to deliver it.
    virtual void ProcessCaptureData(const int16_t* nearFrame, uint32_t samples, int16_t* out, bool* drop) = 0;
    // One played frame, the echo reference.
    virtual void ProcessSoundData(const int16_t* farFrame, uint32_t samples) = 0;
};

class IAECProcessor : public IAECControl, public IAECDataProc, public WBASELIB::WThread {};

// One queued frame with the time it was queued.
class CAECBuffer : public WBASELIB::WFlexBuffer {
public:
    explicit CAECBuffer(uint32_t size) : WBASELIB::WFlexBuffer(size) {}
    uint32_t m_dwTimeStamp = 0;
};

class CAECProcessor : public IAECProcessor {
public:
    static constexpr uint32_t kPoolElements = 32;
    static constexpr uint32_t kPoolElementBytes = 960;
    static constexpr uint32_t kPrimeAbove = 6;      // queued frames a new one must find to prime
    static constexpr uint32_t kMinQueued = 2;       // fewer queued at a capture: reset
    static constexpr uint32_t kMaxQueued = 14;      // more queued at a capture: reset
    static constexpr int kDefaultStreamDelayMs = 120;
    static constexpr int kEchoTimeOffsetMs = 80;
    // No device plays a frame and hears it back sooner: the delay the canceller is told while it
    // finds the path itself.
    static constexpr int kShortestPathMs = 20;

    // Opens the test recordings when "avcore.test.audio.engine.record" is true.
    CAECProcessor();
    ~CAECProcessor() override;

    // The base Init: the three sample rates must be equal.
    bool Init(bool threaded, const tWAVEFORMATEX* nearFormat, const tWAVEFORMATEX* farFormat,
              const tWAVEFORMATEX* outFormat);
    using IAECControl::Init;

    void Reset() override;
    int GetAEC() override { return m_nAEC.load(); }
    int GetAGC() override { return m_nAGC.load(); }
    int GetANS() override { return m_nANS.load(); }
    int GetVAD() override { return m_nVAD.load(); }
    int GetAECOption() override { return 0; }
    void SetAECOption(int) override {}
    void UpdateDelay(int extraMs) override;
    bool StartDelayDetect(void* user, PFN_DelayDetectCallback callback) override;
    void StopDelayDetect() override;
    void SetEchoDelayTime(int ms) override;
    void SetBuffCtrlMode(ENUM_AEC_BUFF_CTRL mode) override;
    int64_t GetAECInfo() override { return 0; }

    void ProcessCaptureData(const int16_t* nearFrame, uint32_t samples, int16_t* out, bool* drop) override;
    void ProcessSoundData(const int16_t* farFrame, uint32_t samples) override;

    // What the canceller is told: the stream delay in ms (at least 0).
    int GetStreamDelay() const { return m_streamDelay.load(); }
    // The delay the last captured frame was processed with: the stream delay, plus the depth of
    // the queue when the reference went to the canceller as it was played.
    int GetProcessingDelay() const { return m_processingDelay.load(); }
    uint32_t GetFrameSize() const { return m_frameSize; }
    bool IsPrimed() const { return m_primed.load(); }
    bool IsDelayTestActive() const { return m_delayTestActive.load(); }
    uint32_t GetQueuedFarFrames() { return m_farPool.GetDataCount(); }
    // Threaded mode: frames the thread has processed and not yet handed back to a capture.
    uint32_t GetProcessedFrames() { return m_outPool.GetDataCount(); }

    // Ends the threaded mode's hand-off: also wakes the thread from its wait on the capture pool.
    void SetStop() override;

protected:
    // The subclass's signal processing: near and far frames of `samples` samples per channel
    // into out. Answers 1 when out was written.
    virtual int DoProcess(const int16_t* nearFrame, const int16_t* farFrame, int16_t* out, uint32_t samples,
                          bool* drop, int streamDelayMs) = 0;
    virtual void EnbleAecDelayAgnostic(bool enable) = 0;
    // Whether the subclass takes played frames as they are played (normal mode, unthreaded).
    virtual bool TakesReferenceWhenPlayed() const { return false; }
    // One played frame, handed over as it is played when TakesReferenceWhenPlayed.
    virtual void AnalyzeReference(const int16_t* /*farFrame*/, uint32_t /*samples*/) {}

    uint32_t ThreadProcEx() override;
    // Turns every processing step off, stops the capture pool and the thread, and deletes the
    // detector (a test under way ends without a report). Every subclass's destructor runs it:
    // both threads call into the subclass.
    void Release();

    // The result of a test: state 1 stores the delay as the detected delay.
    int HandleDelayDetectCallback(DELAY_DETECT_STATE state, int delay);

    std::atomic<int> m_nAEC{0};
    std::atomic<int> m_nAGC{0};
    std::atomic<int> m_nANS{0};
    std::atomic<int> m_nVAD{0};

    tWAVEFORMATEX m_nearFormat{};
    tWAVEFORMATEX m_farFormat{};
    tWAVEFORMATEX m_outFormat{};

private:
    static int DelayEntry(void* user, DELAY_DETECT_STATE state, int delay);
    // The reference for the next captured frame in the normal mode; null for silence.
    CAECBuffer* TakeFarFrame();
    // Records, feeds the detector and processes one frame pair.
    void ProcessPair(const int16_t* nearFrame, const int16_t* farFrame, int16_t* out, bool* drop);
    void Record(FILE* file, const void* data, uint32_t bytes);
    bool ReferenceWhenPlayed() const;

    uint32_t m_frameSize = 0;               // samples per channel in 10 ms
    std::vector<int16_t> m_silence;
    WBASELIB::WPoolTemplate<CAECBuffer> m_farPool{kPoolElements, kPoolElementBytes};
    WBASELIB::WPoolTemplate<CAECBuffer> m_capPool{kPoolElements, kPoolElementBytes};
    WBASELIB::WPoolTemplate<CAECBuffer> m_outPool{kPoolElements, kPoolElementBytes};
    bool m_threaded = false;
    std::atomic<bool> m_primed{false};
    std::atomic<int> m_buffCtrlMode{AEC_BUFF_CTRL_NORMAL};
    std::atomic<bool> m_delayTestActive{false};

    WBASELIB::WLock m_delayLock;
    std::atomic<int> m_detectedDelay{-1};
    std::atomic<int> m_setEchoDelay{-1};
    std::atomic<int> m_streamDelay{0};
    // The age of the paired frame at the last primed capture (queued frames x 10 ms); before the
    // first, the depth the priming rule settles at.
    std::atomic<int> m_queueLagMs{int(kPrimeAbove + 2) * 10};
    std::atomic<int> m_processingDelay{0};
    std::atomic<int> m_rawStreamDelay{0};   // the stream delay before an echo time's is raised to 0
    std::atomic<bool> m_agnostic{true};
    PFN_DelayDetectCallback m_delayCallback = nullptr;  // guarded by m_delayLock
    void* m_delayUser = nullptr;

    std::unique_ptr<EchoDelayDetect> m_detector;
    FILE* m_nearFile = nullptr;
    FILE* m_farFile = nullptr;
    FILE* m_outFile = nullptr;
};

}  // namespace waudio
