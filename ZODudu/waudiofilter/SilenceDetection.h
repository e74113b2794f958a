// Silence detection on the send side: a frame-by-frame voice verdict that turns into "silent"
// only after a long run of frames without voice, so that pauses between words are still sent.
//
// A detector belongs to one owner, which serialises its calls.
#pragma once

#include <cstdint>

struct WebRtcVadInst;

namespace audio_filter {

class CSilenceDetection {
public:
    virtual ~CSilenceDetection() = default;
    // Prepares detection of frames of `frameSamples` samples at `sampleRate` Hz.
    virtual bool Open(int frameSamples, int sampleRate) = 0;
    virtual void Close() = 0;
    // True when the stream has been without voice long enough to count as silent.
    virtual bool DetectSilence(short* samples, int count) = 0;
};

// Over the voice-activity detector of webrtc-audio-processing, in its most aggressive mode (3).
// The run of frames without voice becomes silence when it exceeds kSilentFrames; a voiced frame,
// or a frame the detector cannot judge (a length or rate it does not take), ends the run. The
// detector is initialised again every kReinitFrames frames, and put back into mode 3 each time.
class CSilenceDetectionWebRTC : public CSilenceDetection {
public:
    static constexpr int kSilentFrames = 249;      // more than this many: silent (5 s of 20 ms)
    static constexpr int kReinitFrames = 15000;

    CSilenceDetectionWebRTC() = default;
    ~CSilenceDetectionWebRTC() override;
    CSilenceDetectionWebRTC(const CSilenceDetectionWebRTC&) = delete;
    CSilenceDetectionWebRTC& operator=(const CSilenceDetectionWebRTC&) = delete;

    // Opening again starts afresh. False when the detector cannot be created or initialised.
    bool Open(int frameSamples, int sampleRate) override;
    void Close() override;
    // False (not silent) without an open detector or for null samples.
    bool DetectSilence(short* samples, int count) override;

private:
    bool InitDetector();

    WebRtcVadInst* m_vad = nullptr;
    int32_t m_silentRun = 0;
    int32_t m_framesSinceInit = 0;
    int32_t m_sampleRate = 16000;
};

}  // namespace audio_filter
