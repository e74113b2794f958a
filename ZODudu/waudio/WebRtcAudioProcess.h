// One processing instance of webrtc-audio-processing (0.3) behind the echo canceller: echo
// cancellation, gain control, noise suppression, voice-activity detection and the high-pass
// filter, on 10 ms frames of interleaved 16-bit samples, which it converts to and from the
// library's per-channel float frames.
//
// Not locked: its owner serialises every call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace webrtc {
class AudioProcessing;
}

namespace zb_webrtc {

class WebRtcAudioProcess {
public:
    // Makes the library's processing instance; null when it cannot. Tests give their own.
    using Creator = std::function<webrtc::AudioProcessing*()>;

    explicit WebRtcAudioProcess(Creator creator = nullptr);
    virtual ~WebRtcAudioProcess();
    WebRtcAudioProcess(const WebRtcAudioProcess&) = delete;
    WebRtcAudioProcess& operator=(const WebRtcAudioProcess&) = delete;

    // One frame: near (capture input) and far (render) frames of `samples` samples per channel
    // into out (capture output). Answers 1 when out was written, 0 otherwise (no instance, a
    // frame of another size than Init's, a failed run: out is left as it was). *drop is never
    // written.
    // A null far frame: the render side was handed over already (AnalyzeReverse), only the
    // capture frame is processed.
    virtual int DoProcess(const int16_t* nearFrame, const int16_t* farFrame, int16_t* out, uint32_t samples,
                          bool* drop, int streamDelayMs);
    // One render (far) frame of `samples` samples per channel, handed to the canceller as it is
    // played, ahead of the echo it will explain. Answers 1 when it was taken.
    virtual int AnalyzeReverse(const int16_t* farFrame, uint32_t samples);

    // Makes and sets up the instance. False, with no instance left, for unequal rates, channel
    // counts other than 1 and 2, when the buffers or the instance cannot be had, or when the
    // library refuses the rates and channels.
    bool Init(uint32_t samplesPerFrame, int captureInRate, int captureOutRate, int renderRate,
              int captureInChannels, int captureOutChannels, int renderChannels);
    bool HasInstance() const { return m_apm != nullptr; }

    // Each switches its step on (non-zero) or off; nothing without an instance.
    void SetAEC(int value);
    void SetAGC(int value);
    void SetANS(int value);
    void SetVAD(int value);
    void EnbleAecDelayAgnostic(bool enable);

    // Float samples of the library (-1.0 .. 1.0) to 16-bit ones: x 32768 truncated toward zero,
    // saturated at -32768 and 32767.
    static int16_t FloatToS16(float value);

private:
    // An extra option handed to the library when `set` is 1.
    struct ExtraOption {
        uint8_t set = 0;
        uint8_t value = 0;
    };

    void SetExtraParam();

    Creator m_creator;
    std::unique_ptr<webrtc::AudioProcessing> m_apm;
    uint32_t m_samplesPerFrame = 0;
    // Capture input channels 0 and 1, render channels 0 and 1, capture output channels 0 and 1;
    // the channel-1 buffers stay empty for a mono stream.
    std::vector<float> m_capIn[2];
    std::vector<float> m_render[2];
    std::vector<float> m_capOut[2];
    int m_captureInRate = 0;
    int m_captureOutRate = 0;
    int m_renderRate = 0;
    int m_captureInChannels = 1;
    int m_captureOutChannels = 1;
    int m_renderChannels = 1;
    ExtraOption m_extendedFilter;
    ExtraOption m_delayAgnostic;
    ExtraOption m_experimentalNs;
};

}  // namespace zb_webrtc
