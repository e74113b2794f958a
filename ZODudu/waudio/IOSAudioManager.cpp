#include "ZODudu/waudio/IOSAudioManager.h"

#include <cstring>

#include "framecore/base/WTextConv.h"

namespace waudio {

namespace {

constexpr const char* kIOSManagerLog = "ZODudu/waudio/IOSAudioManager";

int DeviceName(const char* name, wchar_t* out, int length) {
    if (out == nullptr || length < 32) return -1;
    WBASELIB::ConvertAnsiToUnicode(name, out, length);
    return int(strlen(name));
}

}  // namespace

// ---- CIOSAudioDeviceWrap ----

CIOSAudioDeviceWrap::~CIOSAudioDeviceWrap() { Stop(); }

bool CIOSAudioDeviceWrap::Start(IOSAudioDataCallback* callback, int sampleRate, int channels, int frameIntervalMs) {
    if (m_device) return true;
    auto device = std::make_unique<AudioCoreDevice>(callback);
    device->setSampleRate(sampleRate);
    device->setChannels(channels);
    device->setFrameInterval(frameIntervalMs);
    device->setBitsPerSample(16);
    // A unit that does not open or start gives no audio: the caller hears of it.
    if (!device->open() || !device->start()) {
        device->close();
        return false;
    }
    m_device = std::move(device);
    return true;
}

void CIOSAudioDeviceWrap::Stop() {
    if (!m_device) return;
    m_device->stop();
    m_device->close();
    m_device.reset();
}

bool CIOSAudioDeviceWrap::IsSampleRateSurpported(int rate) {
    return m_device && m_device->IsSampleRateSurpported(double(rate));
}

// ---- CIOSAudioManager ----

CIOSAudioManager::~CIOSAudioManager() {
    std::lock_guard<std::mutex> guard(m_deviceLock);
    m_capActive = false;
    m_playActive = false;
    m_wrap.Stop();
}

int CIOSAudioManager::GetCapDeviceInfo(int, wchar_t* name, int length) {
    return DeviceName("IOS Audio Capture", name, length);
}

int CIOSAudioManager::GetPlayDeviceInfo(int, wchar_t* name, int length) {
    return DeviceName("IOS Audio Player", name, length);
}

bool CIOSAudioManager::ModeFormat(uint32_t mode, int* sampleRate, int* channels) {
    struct Mode {
        uint32_t mode;
        int rate;
        int channels;
    };
    static constexpr Mode kModes[] = {{0, 16000, 1},   {161, 16000, 1}, {162, 16000, 2}, {441, 44100, 1},
                                      {442, 44100, 2}, {481, 48000, 1}, {482, 48000, 2}};
    for (const Mode& m : kModes) {
        if (m.mode == mode) {
            *sampleRate = m.rate;
            *channels = m.channels;
            return true;
        }
    }
    return false;
}

bool CIOSAudioManager::InnerStart(bool capture, tWAVEFORMATEX* rawFormat) {
    std::lock_guard<std::mutex> guard(m_deviceLock);
    InnerStop(capture);
    int rate = 0;
    int channels = 0;
    if (rawFormat == nullptr || !ModeFormat(capture ? m_captureMode : m_playMode, &rate, &channels)) {
        WAUDIO_LOG(kIOSManagerLog, capture ? "CIOSAudioManager Capture Mode Unsupported!!\n"
                                        : "CIOSAudioManager Play Mode Unsupported!!\n");
        return false;
    }
    rawFormat->nChannels = uint16_t(channels);
    rawFormat->nSamplesPerSec = uint32_t(rate);
    audio_filter::AudioNormalizeWaveFormat(rawFormat);
    if (m_capActive.load() || m_playActive.load()) {
        // One unit serves both sides in one format.
        if (m_wrap.SampleRate() != rate || m_wrap.Channels() != channels) {
            WAUDIO_LOG(kIOSManagerLog, "CIOSAudioManager %s Mode %d differs from the running unit [%d Hz %d ch]!!\n",
                       capture ? "Capture" : "Play", int(capture ? m_captureMode : m_playMode), m_wrap.SampleRate(),
                       m_wrap.Channels());
            return false;
        }
    } else if (!m_wrap.Start(this, rate, channels, 10)) {
        WAUDIO_LOG(kIOSManagerLog, "CIOSAudioManager audio unit failed to start!!\n");
        return false;
    }
    (capture ? m_capActive : m_playActive) = true;
    return true;
}

bool CIOSAudioManager::InnerStartCapture(int, tWAVEFORMATEX* rawFormat) { return InnerStart(true, rawFormat); }

bool CIOSAudioManager::InnerStartPlay(int, tWAVEFORMATEX* rawFormat) { return InnerStart(false, rawFormat); }

void CIOSAudioManager::InnerStop(bool capture) {
    (capture ? m_capActive : m_playActive) = false;
    if (!(capture ? m_playActive : m_capActive).load()) m_wrap.Stop();
}

void CIOSAudioManager::InnerStopCapture() {
    std::lock_guard<std::mutex> guard(m_deviceLock);
    InnerStop(true);
}

void CIOSAudioManager::InnerStopPlay() {
    std::lock_guard<std::mutex> guard(m_deviceLock);
    InnerStop(false);
}

void CIOSAudioManager::OnAudioCaptureData(uint8_t* data, uint32_t length) { PreHandleCapAudioData(data, length); }

void CIOSAudioManager::OnAudioPlayData(uint8_t* buffer, uint32_t length) {
    if (m_playActive.load()) PreHandlePlayAudioData(buffer, length);
    else if (buffer != nullptr) memset(buffer, 0, length);
}

}  // namespace waudio
