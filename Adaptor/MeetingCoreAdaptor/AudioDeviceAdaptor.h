// The screens' handle on the conference core's one audio device (device lists, capture and
// playback, data sinks, mixer sources, volumes, energies and mutes, engine start and stop), and
// the two bridges that bring the device's audio-thread events back into the app:
// AudioDeviceNotify (howling and echo-delay detection, to an AudioDeviceDelegate) and
// IAudioDataSinkCppToOc (PCM of a data sink, to an AudioDataTarget), made by
// AudioDataSinkAdaptor.
//
// AudioDeviceAdaptor keeps nothing of the core: each call looks the device up in the data
// container (CConfDataContainer::GetAudioDevice) and passes through, answering 0 (false)
// without a device and 0, with nothing called, for a missing holder, record or buffer. Core
// results are passed on unchanged, widened to 64 bits. Names come back as in
// VideoDeviceAdaptor.h: a cleared 256-character wide buffer, then a cleared 256-byte UTF-8 one;
// the callers' size arguments are not used.
//
// Lifetimes. The device loads its callback pointer and calls it on its detector threads without
// a lock, and the only way to unregister is to register another: so the notifies are never
// freed. There are two for the process, used in turn: each configAudioDeviceNotify (on any
// adaptor) registers the one not registered now with its delegate and clears the delegate of the
// other, so a detector that loaded the replaced pointer finds it alive and silent, and any number
// of meetings keeps the same two. Freeing the adaptor leaves its notify registered and
// forwarding. A data sink bridge is shared-owned: adding it to the device through this adaptor
// takes a share and removing it gives that share back, so a bridge outlives every registration,
// even when its AudioDataSinkAdaptor has gone. Shares held for a device the data container has
// since released (stopped, so its threads call no sink) are given back at the next init or sink
// addition.
//
// Threads and locks. The adaptors are used on the main thread; the notify and the sink bridge
// are called on the device's audio threads and forward there, synchronously. Locks: each
// notify's and bridge's weak reference has its own (DelegateRef), and the table of sink shares
// has one. All are leaves: none is held while another is taken, while the core is called, or while a delegate or target runs; so a delegate
// or target may do anything, including re-pointing or releasing what called it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "Adaptor/MeetingCoreAdaptor/BaseStateAdaptor.h"
#include "Classes/records/AVAdaptorParamRecords.h"
#include "ZODudu/WAVDevice/IAudioDevice.h"

// The app side of the device's detectors (the audio service implements it); called on the
// device's audio threads.
class AudioDeviceDelegate {
public:
    virtual ~AudioDeviceDelegate() = default;
    virtual void handleHowlChanged(int32_t level) { (void)level; }
    virtual int32_t handleDelayDetectCallBack(uint64_t state, int32_t delay) {
        (void)state;
        (void)delay;
        return 0;
    }
};

// The device's callback: each event loads the delegate once and goes nowhere without one.
class AudioDeviceNotify : public IAudioDeviceCallback {
public:
    void setDelegate(std::weak_ptr<AudioDeviceDelegate> delegate) { m_delegate.Set(std::move(delegate)); }
    void clearDelegate() { m_delegate.Clear(); }
    std::shared_ptr<AudioDeviceDelegate> delegate() const { return m_delegate.Load(); }

    // The delegate's answer to a delay detection (the state widened), 0 without delegate.
    int32_t DelayDetect(int32_t state, int32_t delay);
    void OnDelayDetect(int32_t state, int32_t delay) override { DelayDetect(state, delay); }
    void OnHowlChanged(int32_t level) override;

private:
    meetingcoreadaptor::DelegateRef<AudioDeviceDelegate> m_delegate;
};

// What the data-sink calls register: an object that hands out a core audio sink.
class AudioDataSinkHolder {
public:
    virtual ~AudioDataSinkHolder() = default;
    virtual IAudioDataSink* getAudioDataSinkPtr() = 0;
};

// What setSyncTime registers: an object that hands out a core playback clock.
class PlaySyncTimeHolder {
public:
    virtual ~PlaySyncTimeHolder() = default;
    virtual IPlaySyncTime* getPlaySyncTimePtr() = 0;
};

// The receiver of a sink bridge's PCM, on the device's capture or playback thread.
class AudioDataTarget {
public:
    virtual ~AudioDataTarget() = default;
    virtual void onAudioData(unsigned char* data, uint32_t dataLen, uint64_t userData) = 0;
};

// A core audio sink that hands every block to a weakly held target (nothing without one).
class IAudioDataSinkCppToOc : public IAudioDataSink, public std::enable_shared_from_this<IAudioDataSinkCppToOc> {
public:
    void setTarget(std::weak_ptr<AudioDataTarget> target) { m_target.Set(std::move(target)); }
    void OnAudioData(unsigned char* data, uint32_t length, uint64_t userData) override;
    ~IAudioDataSinkCppToOc() override = default;

private:
    meetingcoreadaptor::DelegateRef<AudioDataTarget> m_target;
};

// A ready-made sink holder: owns one share of its bridge, made with no target.
class AudioDataSinkAdaptor : public AudioDataSinkHolder {
public:
    AudioDataSinkAdaptor() : m_bridge(std::make_shared<IAudioDataSinkCppToOc>()) {}
    void setIAudioDataSinkAdaptor(std::weak_ptr<AudioDataTarget> target) { m_bridge->setTarget(std::move(target)); }
    IAudioDataSink* getAudioDataSinkPtr() override { return m_bridge.get(); }
    const std::shared_ptr<IAudioDataSinkCppToOc>& iAudioDataSinkCppToOc() const { return m_bridge; }

private:
    std::shared_ptr<IAudioDataSinkCppToOc> m_bridge;
};

class AudioDeviceAdaptor : public AudioDeviceDelegate {
public:
    // The adaptor, or none when the data container has no audio device now.
    static std::unique_ptr<AudioDeviceAdaptor> init();
    AudioDeviceAdaptor(const AudioDeviceAdaptor&) = delete;
    AudioDeviceAdaptor& operator=(const AudioDeviceAdaptor&) = delete;
    ~AudioDeviceAdaptor() override = default;

    // The container's device now (null without one); never stored.
    IAudioDevice* vptr_audioDevice() const;
    void setVptr_audioDevice(IAudioDevice* device) { m_storedDevice = device; }
    // The notify the last configAudioDeviceNotify made (null before); may be read from any thread.
    AudioDeviceNotify* p_Notify() const { return m_notify.load(); }

    // The kept notify not registered now, given the delegate and registered with
    // SetAuidoDeviceCallback; nothing without a device. The notify it replaces stops forwarding.
    void configAudioDeviceNotify(std::weak_ptr<AudioDeviceDelegate> delegate);

    int64_t getCapDevicesCount();
    int64_t getCapDeviceInfo(int32_t number, std::string* devName, int64_t size);
    int64_t getPlayDevicesCount();
    int64_t getPlayDeviceInfo(int32_t number, std::string* devName, int64_t size);
    int64_t getEncoderCount();
    int64_t getEncoderInfo(int32_t number, int32_t* encoderID, int32_t* bitrate, std::string* encoderName, int64_t size);
    int64_t startCapture(int32_t device);
    int64_t stopCapture();
    int64_t startPlay(int32_t device);
    int64_t stopPlay();
    int64_t addPlayDataSink(AudioDataSinkHolder* sink, uint64_t dwUserData);
    int64_t removePlayDataSink(AudioDataSinkHolder* sink);
    int64_t getPlayDataFormat(WaveFormatExObj* format);
    int64_t addCapDataSink(AudioDataSinkHolder* sink, uint64_t dwUserData);
    int64_t removeCapDataSink(AudioDataSinkHolder* sink);
    int64_t setParam(int32_t id, void* value, int32_t valueSize);
    int64_t getParam(int32_t id, void* value, int32_t valueSize);
    // A mixer source of type 1 without format: its id, 0 when refused.
    uint64_t addSource();
    int64_t setSyncTime(uint32_t sourceID, PlaySyncTimeHolder* syncTime);
    int64_t removeSource(uint32_t sourceID);
    bool sourceIsExist(uint32_t sourceID);
    int64_t writeSource(uint32_t sourceID, unsigned char* data, uint32_t dataLen);
    int64_t setSourceVolume(uint32_t sourceID, int32_t volume);
    int64_t getSourceVolume(uint32_t sourceID, int32_t* volume, int32_t* maxVolume, int32_t* minVolume);
    int64_t getSourceEnergy(uint32_t sourceID, int32_t* energy, int32_t* maxEnergy, int32_t* minEnergy);
    int64_t getCapEnergy(int32_t* energy, int32_t* maxEnergy, int32_t* minEnergy);
    int64_t getPlayEnergy(int32_t* energy, int32_t* maxEnergy, int32_t* minEnergy);
    int64_t setCapVolume(int32_t volume);
    int64_t getCapVolume(int32_t* volume, int32_t* maxVolume, int32_t* minVolume);
    int64_t setPlayVolume(int32_t volume);
    int64_t getPlayVolume(int32_t* volume, int32_t* maxVolume, int32_t* minVolume);
    int64_t setCapMute(bool mute);
    int64_t getCapMute(bool* mute);
    int64_t setPlayMute(bool mute);
    int64_t getPlayMute(bool* mute);
    // The core's 32-bit type, in and out, widened without sign.
    int64_t setCapInputType(uint64_t type);
    int64_t getCapInputType(uint64_t* type);
    int64_t setPlayLocal(bool play);
    int64_t getPlayLocal(bool* play);
    int64_t setPlaySoftMute(bool mute);
    int64_t getPlaySoftMute(bool* mute);
    int64_t setAudioEngine(int32_t engine);
    int64_t startAudioDevice(int32_t capDev, int32_t playDev);
    int64_t stopAudioDevice();

private:
    AudioDeviceAdaptor() = default;

    IAudioDevice* m_storedDevice = nullptr;  // written only
    std::atomic<AudioDeviceNotify*> m_notify{nullptr};  // one of the two kept notifies, see above
};
