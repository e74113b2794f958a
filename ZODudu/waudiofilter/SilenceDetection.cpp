#include "ZODudu/waudiofilter/SilenceDetection.h"

#include <cstddef>

// webrtc-audio-processing exports its voice-activity detector's C functions but installs no
// header for them; these are their prototypes.
extern "C" {
typedef struct WebRtcVadInst VadInst;
VadInst* WebRtcVad_Create(void);
void WebRtcVad_Free(VadInst* handle);
int WebRtcVad_Init(VadInst* handle);
int WebRtcVad_set_mode(VadInst* handle, int mode);
int WebRtcVad_Process(VadInst* handle, int fs, const int16_t* audio_frame, size_t frame_length);
}

namespace audio_filter {

namespace {
constexpr int kMostAggressive = 3;
}

CSilenceDetectionWebRTC::~CSilenceDetectionWebRTC() { Close(); }

bool CSilenceDetectionWebRTC::InitDetector() {
    return WebRtcVad_Init(m_vad) == 0 && WebRtcVad_set_mode(m_vad, kMostAggressive) == 0;
}

bool CSilenceDetectionWebRTC::Open(int /*frameSamples*/, int sampleRate) {
    Close();
    m_vad = WebRtcVad_Create();
    if (m_vad == nullptr) return false;
    if (!InitDetector()) {
        Close();
        return false;
    }
    m_silentRun = 0;
    m_framesSinceInit = 0;
    m_sampleRate = sampleRate;
    return true;
}

void CSilenceDetectionWebRTC::Close() {
    if (m_vad != nullptr) WebRtcVad_Free(m_vad);
    m_vad = nullptr;
}

bool CSilenceDetectionWebRTC::DetectSilence(short* samples, int count) {
    if (m_vad == nullptr || samples == nullptr || count <= 0) return false;
    const int verdict = WebRtcVad_Process(m_vad, m_sampleRate, samples, static_cast<size_t>(count));
    if (verdict == 0) {
        if (m_silentRun < kSilentFrames + 1) ++m_silentRun;   // no need to count further
    } else {
        m_silentRun = 0;   // voice, or a frame the detector could not judge
    }
    if (++m_framesSinceInit >= kReinitFrames) {
        InitDetector();
        m_framesSinceInit = 0;
    }
    return m_silentRun > kSilentFrames;
}

}  // namespace audio_filter
