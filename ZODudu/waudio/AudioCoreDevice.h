// The audio device of this platform: one voice-processing I/O unit of the headless audio
// layer (platform/audio) that captures and plays at once, set up in the process's audio
// session. Captured PCM goes to the delegate's OnAudioCaptureData, played PCM is asked of its
// OnAudioPlayData, output stays on the loudspeaker unless a headset is connected, and audio
// session interruptions are posted as "AudioSessionInterruptionNotification" on the default
// notification centre.
//
// ZBAudioSession puts the shared audio session into the category the meeting needs.
//
// Threads: the unit's two callbacks run on its audio thread and call the delegate there. The
// route-change listener and the interruption listener run on the thread that reports them.
// open, start, stop and close come from one owner thread; after stop or close returns no
// callback of the unit runs any more (the unit's own guarantee). No lock of the device's own.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/audio/AudioSession.h"
#include "platform/audio/VirtualAudioUnit.h"

namespace waudio {

// What the device calls on its audio thread.
class IOSAudioDataCallback {
public:
    virtual void OnAudioCaptureData(uint8_t* data, uint32_t length) = 0;
    virtual void OnAudioPlayData(uint8_t* buffer, uint32_t length) = 0;

protected:
    ~IOSAudioDataCallback() = default;
};

class ZBAudioSession {
public:
    // PlayAndRecord with mix-with-others, Bluetooth and default-to-speaker (options 13),
    // active, output on the loudspeaker.
    static void setPlayAndRecord();
    // Playback with the same options, active.
    static void setPlayback();
};

class AudioCoreDevice {
public:
    static constexpr uint32_t kCapBufBytes = 11520;  // 5760 samples

    // The defaults: 16000 Hz mono 16-bit, 40 ms frames, loudspeaker wanted, no delegate.
    AudioCoreDevice();
    explicit AudioCoreDevice(IOSAudioDataCallback* delegate);
    ~AudioCoreDevice();
    AudioCoreDevice(const AudioCoreDevice&) = delete;
    AudioCoreDevice& operator=(const AudioCoreDevice&) = delete;

    // Sets up the process's audio session once (again after a failure).
    static bool AudioCoreInit();
    static void AudioCoreUninit();

    IOSAudioDataCallback* delegate() const { return m_pCallback.load(); }
    void setDelegate(IOSAudioDataCallback* delegate) { m_pCallback.store(delegate); }

    int64_t channels() const { return m_channels; }
    void setChannels(int64_t v) { m_channels = v; }
    int64_t sampleRate() const { return m_sampleRate; }
    void setSampleRate(int64_t v) { m_sampleRate = v; }
    int64_t bitsPerSample() const { return m_bitsPerSample; }
    void setBitsPerSample(int64_t v) { m_bitsPerSample = v; }
    int64_t frameInterval() const { return m_frameInterval; }
    void setFrameInterval(int64_t v) { m_frameInterval = v; }

    bool open();
    bool updateAudioFormat();
    bool start();
    void stop();
    void close();

    bool hasHeadset();
    void setAudioRoute(bool speaker);
    void setSpeaker(bool speaker);
    bool useSpeaker() const { return m_bUseSpeaker.load(); }
    float getInputVolume();
    void setInputVolume(float volume);
    float getOutputVolume();
    void setOutputVolume(float volume);
    bool IsSampleRateSurpported(double rate);

    bool playing() const { return m_playing.load(); }
    int64_t frameLength() const { return m_aframeLen; }
    // The open unit, null when closed.
    std::shared_ptr<zmplatform::VirtualAudioUnit> audioUnit() const { return m_audioUnit; }

private:
    int InputCallback(size_t frames);
    int RenderCallback(int16_t* buffer, size_t frames);
    void audioRootChanged(uint32_t reason);
    static void interruptionListenerCallback(uint32_t state);

    std::atomic<bool> m_playing{false};
    int64_t m_aframeLen = 0;
    std::shared_ptr<zmplatform::VirtualAudioUnit> m_audioUnit;
    int16_t m_audioCapBuf[kCapBufBytes / 2] = {};
    bool m_stopped = false;
    int64_t m_channels = 1;
    int64_t m_sampleRate = 16000;
    int64_t m_bitsPerSample = 16;
    int64_t m_frameInterval = 40;
    std::atomic<IOSAudioDataCallback*> m_pCallback{nullptr};
    std::atomic<bool> m_bUseSpeaker{true};
    int m_routeListener = 0;  // id of the route-change listener, 0 when none
};

}  // namespace waudio
