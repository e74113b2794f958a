#include "ZODudu/waudio/WebRtcAudioProcess.h"

#include <cmath>
#include <new>

#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include "ZODudu/waudio/WAudioModule.h"

namespace zb_webrtc {

namespace {

constexpr const char* kApmLog = "ZODudu/waudio/WebRtcAudioProcess";
constexpr float kToFloat = 1.0f / 32768.0f;

webrtc::AudioProcessing::ChannelLayout Layout(int channels) {
    return channels == 1 ? webrtc::AudioProcessing::kMono : webrtc::AudioProcessing::kStereo;
}

// Resizes without throwing; false when memory runs out.
bool Allocate(std::vector<float>& buffer, size_t size) {
    try {
        buffer.assign(size, 0.0f);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace

WebRtcAudioProcess::WebRtcAudioProcess(Creator creator) : m_creator(std::move(creator)) {}

WebRtcAudioProcess::~WebRtcAudioProcess() = default;

int16_t WebRtcAudioProcess::FloatToS16(float value) {
    if (!(value == value)) return 0;  // NaN
    const float scaled = std::trunc(value * 32768.0f);
    if (scaled >= 32767.0f) return 32767;
    if (scaled <= -32768.0f) return -32768;
    return static_cast<int16_t>(scaled);
}

bool WebRtcAudioProcess::Init(uint32_t samplesPerFrame, int captureInRate, int captureOutRate, int renderRate,
                              int captureInChannels, int captureOutChannels, int renderChannels) {
    m_apm.reset();
    for (int channels : {captureInChannels, captureOutChannels, renderChannels}) {
        if (channels != 1 && channels != 2) return false;
    }
    // Frames of one size on every stream: the rates are equal (the library could convert them,
    // but the frames handed in and out would then differ in length).
    if (samplesPerFrame == 0 || captureInRate != captureOutRate || captureInRate != renderRate) return false;
    m_samplesPerFrame = samplesPerFrame;
    for (int c = 0; c < 2; ++c) {
        if (!Allocate(m_capIn[c], c < captureInChannels ? samplesPerFrame : 0) ||
            !Allocate(m_render[c], c < renderChannels ? samplesPerFrame : 0) ||
            !Allocate(m_capOut[c], c < captureOutChannels ? samplesPerFrame : 0))
            return false;
    }

    std::unique_ptr<webrtc::AudioProcessing> apm(m_creator ? m_creator() : webrtc::AudioProcessing::Create());
    if (!apm) {
        WAUDIO_LOG(kApmLog, "Create audio proscessor failed.");
        return false;
    }
    const int result = apm->Initialize(captureInRate, captureOutRate, renderRate, Layout(captureInChannels),
                                       Layout(captureOutChannels), Layout(renderChannels));
    if (result != webrtc::AudioProcessing::kNoError) {
        WAUDIO_LOG(kApmLog, "Initialize audio processor failed, err = %d.", result);
        return false;
    }
    m_captureInRate = captureInRate;
    m_captureOutRate = captureOutRate;
    m_renderRate = renderRate;
    m_captureInChannels = captureInChannels;
    m_captureOutChannels = captureOutChannels;
    m_renderChannels = renderChannels;
    m_apm = std::move(apm);

    m_apm->echo_cancellation()->enable_drift_compensation(false);
    m_apm->gain_control()->set_analog_level_limits(0, 255);
    m_apm->high_pass_filter()->Enable(true);
    m_extendedFilter = {1, 1};
    m_delayAgnostic = {1, 1};
    m_experimentalNs = {1, 0};
    SetExtraParam();
    WAUDIO_LOG(kApmLog, "Init,channel = %d,samples_per_frame=%d", captureInChannels, int(samplesPerFrame));
    return true;
}

void WebRtcAudioProcess::SetExtraParam() {
    if (!m_apm) return;
    webrtc::Config config;
    if (m_delayAgnostic.set == 1) config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(m_delayAgnostic.value != 0));
    if (m_extendedFilter.set == 1)
        config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(m_extendedFilter.value != 0));
    if (m_experimentalNs.set == 1)
        config.Set<webrtc::ExperimentalNs>(new webrtc::ExperimentalNs(m_experimentalNs.value != 0));
    m_apm->SetExtraOptions(config);
}

void WebRtcAudioProcess::SetAEC(int value) {
    if (!m_apm) return;
    webrtc::EchoCancellation* aec = m_apm->echo_cancellation();
    aec->Enable(value != 0);
    aec->enable_metrics(true);
    // The lightest residual-echo suppression: a near talker over the far end keeps his level
    // (the moderate default took 10-20 dB off him in double talk).
    aec->set_suppression_level(webrtc::EchoCancellation::kLowSuppression);
}

void WebRtcAudioProcess::SetAGC(int value) {
    if (!m_apm) return;
    webrtc::GainControl* agc = m_apm->gain_control();
    agc->Enable(value != 0);
    agc->set_mode(webrtc::GainControl::kFixedDigital);
    agc->set_analog_level_limits(0, 255);
    agc->set_target_level_dbfs(2);
    agc->set_compression_gain_db(7);
    agc->enable_limiter(true);
}

void WebRtcAudioProcess::SetANS(int value) {
    if (!m_apm) return;
    webrtc::NoiseSuppression* ns = m_apm->noise_suppression();
    ns->Enable(value != 0);
    ns->set_level(webrtc::NoiseSuppression::kHigh);
}

void WebRtcAudioProcess::SetVAD(int value) {
    if (!m_apm) return;
    webrtc::VoiceDetection* vad = m_apm->voice_detection();
    vad->Enable(value != 0);
    vad->set_likelihood(webrtc::VoiceDetection::kModerateLikelihood);
}

void WebRtcAudioProcess::EnbleAecDelayAgnostic(bool enable) {
    if (m_delayAgnostic.value == uint8_t(enable)) return;
    WAUDIO_LOG(kApmLog, "EnbleAecDelayAgnostic(),enble=%d", int(enable));
    m_delayAgnostic = {1, uint8_t(enable)};
    SetExtraParam();
}

int WebRtcAudioProcess::AnalyzeReverse(const int16_t* farFrame, uint32_t samples) {
    if (!m_apm || farFrame == nullptr || samples != m_samplesPerFrame) return 0;
    for (uint32_t i = 0; i < samples; ++i) {
        for (int c = 0; c < m_renderChannels; ++c)
            m_render[c][i] = farFrame[i * m_renderChannels + c] * kToFloat;
    }
    const float* render[2] = {m_render[0].data(), m_render[1].data()};
    m_apm->AnalyzeReverseStream(render, samples, m_renderRate, Layout(m_renderChannels));
    return 1;
}

int WebRtcAudioProcess::DoProcess(const int16_t* nearFrame, const int16_t* farFrame, int16_t* out, uint32_t samples,
                                  bool* drop, int streamDelayMs) {
    if (!m_apm || nearFrame == nullptr || out == nullptr || samples != m_samplesPerFrame) return 0;
    if (farFrame != nullptr) AnalyzeReverse(farFrame, samples);
    for (uint32_t i = 0; i < samples; ++i) {
        for (int c = 0; c < m_captureInChannels; ++c)
            m_capIn[c][i] = nearFrame[i * m_captureInChannels + c] * kToFloat;
    }
    m_apm->set_stream_delay_ms(streamDelayMs < 0 ? 0 : streamDelayMs);
    const float* capIn[2] = {m_capIn[0].data(), m_capIn[1].data()};
    float* capOut[2] = {m_capOut[0].data(), m_capOut[1].data()};
    const int result = m_apm->ProcessStream(capIn, samples, m_captureInRate, Layout(m_captureInChannels),
                                            m_captureOutRate, Layout(m_captureOutChannels), capOut);
    if (result != webrtc::AudioProcessing::kNoError) {
        WAUDIO_LOG(kApmLog, "ERR:: Invoke ProcessStream failed, nSamples = %d,err = %d.\n", int(samples), result);
        return 0;
    }
    for (uint32_t i = 0; i < samples; ++i) {
        for (int c = 0; c < m_captureOutChannels; ++c)
            out[i * m_captureOutChannels + c] = FloatToS16(m_capOut[c][i]);
    }
    return 1;
}

}  // namespace zb_webrtc
