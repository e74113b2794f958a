#include "ZODudu/waudio/WebRTCAECProcessor.h"

#include <new>

#include "ZODudu/waudiofilter/AudioFormat.h"

namespace waudio {

CWebRTCAECProcessor::CWebRTCAECProcessor(std::unique_ptr<zb_webrtc::WebRtcAudioProcess> wrapper)
    : m_wrapper(wrapper ? std::move(wrapper)
                        : std::unique_ptr<zb_webrtc::WebRtcAudioProcess>(new (std::nothrow)
                                                                             zb_webrtc::WebRtcAudioProcess())) {}

CWebRTCAECProcessor::~CWebRTCAECProcessor() {
    Release();
    WBASELIB::WAutoLock guard(&m_apmLock);
    m_wrapper.reset();
}

bool CWebRTCAECProcessor::Init(tWAVEFORMATEX* nearFormat, tWAVEFORMATEX* farFormat, tWAVEFORMATEX* outFormat) {
    if (nearFormat == nullptr || farFormat == nullptr || outFormat == nullptr) return false;
    switch (nearFormat->nSamplesPerSec) {
        case 8000:
        case 16000:
        case 32000:
        case 48000:
            break;
        default:
            nearFormat->nSamplesPerSec = 16000;
    }
    audio_filter::AudioNormalizeWaveFormat(nearFormat);
    *farFormat = *nearFormat;
    *outFormat = *nearFormat;
    m_captureInFormat = *nearFormat;
    m_captureOutFormat = *nearFormat;
    m_renderFormat = *farFormat;
    if (!CAECProcessor::Init(false, nearFormat, farFormat, outFormat)) return false;
    {
        WBASELIB::WAutoLock guard(&m_apmLock);
        if (!m_wrapper) return false;
        if (!m_wrapper->Init(GetFrameSize(), int(m_captureInFormat.nSamplesPerSec),
                             int(m_captureOutFormat.nSamplesPerSec), int(m_renderFormat.nSamplesPerSec),
                             m_captureInFormat.nChannels, m_captureOutFormat.nChannels, m_renderFormat.nChannels))
            return false;
    }
    UpdateDelay(0);
    return true;
}

void CWebRTCAECProcessor::Apply(std::atomic<int>& held, int value,
                                void (zb_webrtc::WebRtcAudioProcess::*setter)(int)) {
    WBASELIB::WAutoLock guard(&m_apmLock);
    if (held.load() == value) return;
    held.store(value);
    if (m_wrapper) (m_wrapper.get()->*setter)(value);
}

void CWebRTCAECProcessor::SetAEC(int value) { Apply(m_nAEC, value, &zb_webrtc::WebRtcAudioProcess::SetAEC); }
void CWebRTCAECProcessor::SetAGC(int value) { Apply(m_nAGC, value, &zb_webrtc::WebRtcAudioProcess::SetAGC); }
void CWebRTCAECProcessor::SetANS(int value) { Apply(m_nANS, value, &zb_webrtc::WebRtcAudioProcess::SetANS); }
void CWebRTCAECProcessor::SetVAD(int value) { Apply(m_nVAD, value, &zb_webrtc::WebRtcAudioProcess::SetVAD); }

int CWebRTCAECProcessor::DoProcess(const int16_t* nearFrame, const int16_t* farFrame, int16_t* out, uint32_t samples,
                                   bool* drop, int streamDelayMs) {
    if (nearFrame == nullptr || out == nullptr) return 0;
    WBASELIB::WAutoLock guard(&m_apmLock);
    if (!m_wrapper) return 0;
    return m_wrapper->DoProcess(nearFrame, farFrame, out, samples, drop, streamDelayMs < 0 ? 0 : streamDelayMs);
}

void CWebRTCAECProcessor::AnalyzeReference(const int16_t* farFrame, uint32_t samples) {
    WBASELIB::WAutoLock guard(&m_apmLock);
    if (m_wrapper) m_wrapper->AnalyzeReverse(farFrame, samples);
}

void CWebRTCAECProcessor::EnbleAecDelayAgnostic(bool enable) {
    WBASELIB::WAutoLock guard(&m_apmLock);
    if (m_wrapper) m_wrapper->EnbleAecDelayAgnostic(enable);
}

}  // namespace waudio
