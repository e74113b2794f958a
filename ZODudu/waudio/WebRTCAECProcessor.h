// The echo canceller of the audio engine: the echo cancellation processor over one
// webrtc-audio-processing instance (WebRtcAudioProcess), which also carries gain control, noise
// suppression, voice-activity detection and the high-pass filter.
//
// Locks: m_apmLock guards the wrapper; it is the innermost lock (AECProcessor.h), taken by
// DoProcess on the audio path, by the setters and by the delay-agnostic switch, which the
// detector's report may reach from its own thread.
#pragma once

#include <memory>

#include "ZODudu/waudio/AECProcessor.h"
#include "ZODudu/waudio/WebRtcAudioProcess.h"
#include "framecore/base/WLock.h"

namespace waudio {

class CWebRTCAECProcessor : public CAECProcessor {
public:
    // Null makes the wrapper of the library's own instance.
    explicit CWebRTCAECProcessor(std::unique_ptr<zb_webrtc::WebRtcAudioProcess> wrapper = nullptr);
    ~CWebRTCAECProcessor() override;

    // Runs at the near format's rate (16 kHz unless it is 8, 16, 32 or 48 kHz) and channels;
    // the far and out formats are overwritten with it. False, and no echo cancellation, when the
    // library's instance cannot be made or set up.
    bool Init(tWAVEFORMATEX* nearFormat, tWAVEFORMATEX* farFormat, tWAVEFORMATEX* outFormat) override;
    using CAECProcessor::Init;

    // A value equal to the held one changes nothing; others are held and reach the library.
    void SetAEC(int value) override;
    void SetAGC(int value) override;
    void SetANS(int value) override;
    void SetVAD(int value) override;

protected:
    int DoProcess(const int16_t* nearFrame, const int16_t* farFrame, int16_t* out, uint32_t samples, bool* drop,
                  int streamDelayMs) override;
    void EnbleAecDelayAgnostic(bool enable) override;
    bool TakesReferenceWhenPlayed() const override { return true; }
    void AnalyzeReference(const int16_t* farFrame, uint32_t samples) override;

private:
    // Holds value in held and calls the wrapper's setter when it changed.
    void Apply(std::atomic<int>& held, int value, void (zb_webrtc::WebRtcAudioProcess::*setter)(int));

    WBASELIB::WLock m_apmLock;
    std::unique_ptr<zb_webrtc::WebRtcAudioProcess> m_wrapper;
    tWAVEFORMATEX m_captureInFormat{};
    tWAVEFORMATEX m_captureOutFormat{};
    tWAVEFORMATEX m_renderFormat{};
};

}  // namespace waudio
