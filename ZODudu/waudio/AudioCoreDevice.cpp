#include "ZODudu/waudio/AudioCoreDevice.h"

#include <string>

#include "ZODudu/waudio/WAudioModule.h"
#include "platform/foundation/NotificationCenter.h"

namespace waudio {

using zmplatform::AudioElement;
using zmplatform::AudioSession;

namespace {

constexpr const char* kDeviceLog = "ZODudu/waudio/AudioCoreDevice";
constexpr uint32_t kCategoryOptions =
    zmplatform::kAudioSessionMixWithOthers | zmplatform::kAudioSessionAllowBluetooth |
    zmplatform::kAudioSessionDefaultToSpeaker;

std::atomic<bool> g_audioCoreInited{false};

void LogError(const char* step, long status) { WAUDIO_LOG(kDeviceLog, "Error with %s - %ld", step, status); }

}  // namespace

// ---- ZBAudioSession ----

void ZBAudioSession::setPlayAndRecord() {
    auto session = AudioSession::shared();
    const bool category = session->setCategory(zmplatform::AudioSessionCategory::PlayAndRecord, kCategoryOptions) == 0;
    WAUDIO_LOG(kDeviceLog, "setCategory %d \n", int(category));
    const bool active = session->setActive(true) == 0;
    session->overrideOutputToSpeaker(true);
    WAUDIO_LOG(kDeviceLog, "setActive %d \n", int(active));
}

void ZBAudioSession::setPlayback() {
    auto session = AudioSession::shared();
    const bool category = session->setCategory(zmplatform::AudioSessionCategory::Playback, kCategoryOptions) == 0;
    WAUDIO_LOG(kDeviceLog, "setCategory %d \n", int(category));
    const bool active = session->setActive(true) == 0;
    WAUDIO_LOG(kDeviceLog, "setActive %d \n", int(active));
}

// ---- AudioCoreDevice ----

AudioCoreDevice::AudioCoreDevice() { ZBAudioSession::setPlayAndRecord(); }

AudioCoreDevice::AudioCoreDevice(IOSAudioDataCallback* delegate) : AudioCoreDevice() { m_pCallback = delegate; }

AudioCoreDevice::~AudioCoreDevice() { close(); }

bool AudioCoreDevice::AudioCoreInit() {
    if (g_audioCoreInited.load()) return true;
    ZBAudioSession::setPlayAndRecord();
    auto session = AudioSession::shared();
    if (int status = session->initialize(&AudioCoreDevice::interruptionListenerCallback)) {
        WAUDIO_LOG(kDeviceLog, "AudioSessionInitialize() failed with status code=%d", status);
        return false;
    }
    if (int status = session->setActive(true)) {
        WAUDIO_LOG(kDeviceLog, "AudioSessionSetActive(true) failed with status code=%d", status);
        return false;
    }
    g_audioCoreInited = true;
    return true;
}

void AudioCoreDevice::AudioCoreUninit() {
    if (g_audioCoreInited.exchange(false)) AudioSession::shared()->setActive(false);
}

bool AudioCoreDevice::open() {
    if (m_audioUnit) return false;
    AudioCoreInit();
    auto session = AudioSession::shared();
    if (m_routeListener == 0)
        m_routeListener = session->addRouteChangeListener([this](uint32_t reason) { audioRootChanged(reason); });
    int status = 0;
    m_audioUnit = zmplatform::AudioHardware::shared()->createUnit(&status);
    if (!m_audioUnit) {
        LogError("AudioComponentInstanceNew", status);
        return false;
    }
    if ((status = m_audioUnit->enableIO(AudioElement::Microphone, true)) != 0) {
        LogError("kAudioOutputUnitProperty_EnableIO mic", status);
        return false;
    }
    if ((status = m_audioUnit->enableIO(AudioElement::Speaker, true)) != 0) {
        LogError("kAudioOutputUnitProperty_EnableIO speak", status);
        return false;
    }
    status = m_audioUnit->setRenderCallback([this](int16_t* buffer, size_t frames) { return RenderCallback(buffer, frames); });
    if (status != 0) {
        LogError("kAudioUnitProperty_SetRenderCallback Speak", status);
        return false;
    }
    if ((status = m_audioUnit->setInputCallback([this](size_t frames) { return InputCallback(frames); })) != 0) {
        LogError("kAudioUnitProperty_SetRenderCallback Mic", status);
        return false;
    }
    updateAudioFormat();
    if ((status = m_audioUnit->initialize()) != 0) {
        LogError("AudioUnitInitialize Speak", status);
        return false;
    }
    ZBAudioSession::setPlayAndRecord();
    return true;
}

bool AudioCoreDevice::updateAudioFormat() {
    if (int status = AudioSession::shared()->setPreferredIOBufferDuration(double(m_frameInterval) / 1000.0))
        LogError("kAudioSessionProperty_PreferredHardwareIOBufferDuration ", status);
    m_aframeLen = m_frameInterval * m_sampleRate / 1000;
    m_playing = true;
    const zmplatform::AudioFormat format{int(m_sampleRate), int(m_channels)};
    // The layer runs 16-bit PCM only.
    const int unsupported = m_bitsPerSample == 16 ? 0 : zmplatform::kAudioUnitFormatNotSupported;
    int status = !m_audioUnit ? zmplatform::kAudioUnitNotInitialized
                              : unsupported ? unsupported : m_audioUnit->setStreamFormat(AudioElement::Speaker, format);
    if (status != 0) {
        LogError("kAudioUnitProperty_StreamFormat Speak", status);
        return false;
    }
    if ((status = m_audioUnit->setStreamFormat(AudioElement::Microphone, format)) != 0) {
        LogError("kAudioUnitProperty_StreamFormat Mic", status);
        return false;
    }
    ZBAudioSession::setPlayAndRecord();
    return true;
}

bool AudioCoreDevice::start() {
    if (!m_audioUnit) return false;
    updateAudioFormat();
    if (int status = m_audioUnit->start()) {
        LogError("AudioOutputUnitStart Speak", status);
        return false;
    }
    setAudioRoute(m_bUseSpeaker.load() && !hasHeadset());
    ZBAudioSession::setPlayAndRecord();
    m_stopped = false;
    return true;
}

void AudioCoreDevice::stop() {
    if (m_audioUnit) {
        if (int status = m_audioUnit->stop()) LogError("AudioOutputUnitStop Speak", status);
    }
    m_stopped = true;
}

void AudioCoreDevice::close() {
    if (!m_audioUnit) return;
    if (!m_stopped) stop();
    m_audioUnit->uninitialize();
    m_audioUnit.reset();
    if (m_routeListener != 0) AudioSession::shared()->removeRouteChangeListener(m_routeListener);
    m_routeListener = 0;
}

bool AudioCoreDevice::hasHeadset() {
    std::string route;
    if (AudioSession::shared()->routeName(&route) != 0 || route.empty()) {
        WAUDIO_LOG(kDeviceLog, "AudioRoute: SILENT, do nothing!");
        return false;
    }
    WAUDIO_LOG(kDeviceLog, "AudioRoute: %s", route.c_str());
    return route.find("Headphone") != std::string::npos || route.find("Headset") != std::string::npos ||
           route.find("BT") != std::string::npos;
}

void AudioCoreDevice::setAudioRoute(bool speaker) {
    if (AudioSession::shared()->overrideOutputToSpeaker(speaker) != 0)
        WAUDIO_LOG(kDeviceLog, "ERROR AudioSessionSetProperty Speaker route !");
    else
        WAUDIO_LOG(kDeviceLog, "set speaker to %s", speaker ? "yes" : "no");
}

void AudioCoreDevice::setSpeaker(bool speaker) {
    m_bUseSpeaker = speaker;
    setAudioRoute(speaker);
}

float AudioCoreDevice::getInputVolume() {
    float volume = 0.0f;
    if (!m_audioUnit || m_audioUnit->getVolume(AudioElement::Microphone, &volume) != 0) return 0.0f;
    return volume;
}

void AudioCoreDevice::setInputVolume(float volume) {
    if (m_audioUnit) m_audioUnit->setVolume(AudioElement::Microphone, volume);
}

float AudioCoreDevice::getOutputVolume() { return float(AudioSession::shared()->outputVolume()); }

void AudioCoreDevice::setOutputVolume(float volume) {
    if (m_audioUnit) m_audioUnit->setVolume(AudioElement::Speaker, volume);
}

bool AudioCoreDevice::IsSampleRateSurpported(double rate) {
    return AudioSession::shared()->setPreferredSampleRate(rate) == 0;
}

int AudioCoreDevice::InputCallback(size_t frames) {
    const uint64_t channels = uint64_t(m_channels);
    uint64_t bytes = 2 * channels * frames;
    if (bytes > kCapBufBytes) bytes = kCapBufBytes;
    // The unit renders whole frames into the buffer list.
    const int status = m_audioUnit->renderInput(m_audioCapBuf, size_t(bytes / (2 * channels)));
    if (status != 0) {
        WAUDIO_LOG(kDeviceLog, "inRender: error %d\n", status);
        return status;
    }
    if (IOSAudioDataCallback* callback = m_pCallback.load())
        callback->OnAudioCaptureData(reinterpret_cast<uint8_t*>(m_audioCapBuf), uint32_t(bytes));
    return status;
}

int AudioCoreDevice::RenderCallback(int16_t* buffer, size_t frames) {
    if (IOSAudioDataCallback* callback = m_pCallback.load())
        callback->OnAudioPlayData(reinterpret_cast<uint8_t*>(buffer), uint32_t(2 * uint64_t(m_channels) * frames));
    return 0;
}

void AudioCoreDevice::audioRootChanged(uint32_t reason) {
    if (!m_playing.load()) {
        WAUDIO_LOG(kDeviceLog, "Audio route change while application audio is stopped.");
        return;
    }
    if (reason == zmplatform::kAudioRouteChangeOldDeviceUnavailable) {
        WAUDIO_LOG(kDeviceLog, "Audio output device was removed; stopping audio playback.");
        setAudioRoute(m_bUseSpeaker.load());
        return;
    }
    const char* r = reinterpret_cast<const char*>(&reason);
    WAUDIO_LOG(kDeviceLog, "A route change occurred that does not require stopping application audio. %c%c%c%c", r[0],
               r[1], r[2], r[3]);
}

void AudioCoreDevice::interruptionListenerCallback(uint32_t state) {
    WAUDIO_LOG(kDeviceLog, "interruptionListenerCallback");
    uint32_t type = zmplatform::kAudioSessionInterruptionShouldResume;
    uint32_t read = type;
    if (AudioSession::shared()->interruptionType(&read) == 0) type = read;
    zmplatform::Value::Dict info;
    info["AudioSessionInterruptionStateKey"] = zmplatform::Value(state);
    info["AudioSessionInterruptionTypeKey"] = zmplatform::Value(type);
    zmplatform::NotificationCenter::defaultCenter().post("AudioSessionInterruptionNotification", nullptr,
                                                         zmplatform::Value(std::move(info)));
}

}  // namespace waudio
