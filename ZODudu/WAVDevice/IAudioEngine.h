// The audio engine as the audio device drives it: capture and playback devices (the platform's,
// then registered audio plug-ins as more capture devices), engine parameters, volumes and mutes,
// echo-delay tests, howling detection, and the device-list check. Everything the engine produces
// comes back through IAudioEngineCallback.
//
// Results are status codes: 0 success, 0x80004003 a missing pointer, 0x80004005 a failure (also
// without an engine handle), 0x80070057 a bad argument, 0x8007000E a buffer too small,
// 0x80004001 not supported while capture runs on a plug-in, 0x80004002 a plug-in entry without
// a plug-in.
#pragma once

#include <cstdint>

#include "ZODudu/WAVDevice/IAVPlugin.h"
#include "ZODudu/waudio/WAudioModule.h"
#include "ZODudu/waudiofilter/WaveFormat.h"
#include "framecore/framework/FrameUnknown.h"

namespace av_device {

// {F25C11F5-3851-4BF3-A544-E21256636C7D}
inline constexpr _GUID IID_IAudioEngine = {0xF25C11F5, 0x3851, 0x4BF3, {0xA5, 0x44, 0xE2, 0x12, 0x56, 0x63, 0x6C, 0x7D}};

// The howling detection switch, kept by the engine itself (4 bytes, 0 or 1).
inline constexpr int32_t AUDIO_PARAM_HOWL_DETECT = 4130;

// What a device-list check found.
enum AudioDeviceChangeType : int32_t {
    AUDIO_DEVICE_CAP_REMOVED = 0,     // the capture device in use is gone (index -1)
    AUDIO_DEVICE_CAP_SELECTED = 1,    // the capture device in use has a new index
    AUDIO_DEVICE_PLAY_REMOVED = 2,
    AUDIO_DEVICE_PLAY_SELECTED = 3,
};

// The audio device's parameter record, handed to Init (which does not read it).
struct AudioParam {
    bool playing = false;
    int32_t playIndex = -1;
    bool capturing = false;
    int32_t capIndex = -1;
    int32_t agc = 0;
    int32_t ans = 0;
    int32_t aec = 0;
    int32_t vad = 0;
    int32_t aecOption = 0;
    int32_t capMute = 0;
    int32_t playMute = 0;
};

// Implemented by the audio device. The play and capture calls come on the platform's audio
// thread (captured blocks from a plug-in on the plug-in's thread) and must not wait for a thread
// that calls the engine; the device-change calls come from UpdateAudioDevice with the engine
// lock held: the callback may call the engine on the same thread, but must not wait for another
// thread that does.
class IAudioEngineCallback {
public:
    // Fills a playback block; answers the bytes it handled.
    virtual uint32_t HandlePlayCallback(uint8_t* buffer, uint32_t length) = 0;
    virtual void HandleCaptureRawCallback(const uint8_t* data, uint32_t length) = 0;
    virtual void HandleCaptureProcessedCallback(const uint8_t* data, uint32_t length) = 0;
    virtual void HandleDelayDetectCallback(waudio::DELAY_DETECT_STATE state, int32_t delayMs) = 0;
    virtual void HandleDeviceChangeCallback(AudioDeviceChangeType type, int32_t index) = 0;
    // The howling value of the last three seconds, 0 to 100.
    virtual void HandleCaptureHowlChanged(int32_t value) = 0;

protected:
    virtual ~IAudioEngineCallback() = default;
};

struct IAudioEngine : public IUnknown {
    virtual HRESULT Init(IAudioEngineCallback* callback, const tWAVEFORMATEX* format, const AudioParam* param) = 0;
    virtual HRESULT StartCapture(int32_t index) = 0;   // 255: the default device
    virtual HRESULT StopCapture() = 0;
    virtual HRESULT StartPlay(int32_t index) = 0;      // 255: the default device
    virtual HRESULT StopPlay() = 0;
    virtual HRESULT SetParam(int32_t id, const void* value, int32_t size) = 0;
    virtual HRESULT GetParam(int32_t id, void* value, int32_t size) = 0;
    // Volumes 0 to 100; the getters write (value, maximum 100, minimum 0).
    virtual HRESULT SetCapVolume(int32_t volume) = 0;
    virtual HRESULT GetCapVolume(int32_t* volume, int32_t* maximum, int32_t* minimum) = 0;
    virtual HRESULT GetSysCapVolume(int32_t* volume, int32_t* maximum, int32_t* minimum) = 0;
    virtual HRESULT SetPlayVolume(int32_t volume) = 0;
    virtual HRESULT GetPlayVolume(int32_t* volume, int32_t* maximum, int32_t* minimum) = 0;
    virtual HRESULT GetSysPlayVolume(int32_t* volume, int32_t* maximum, int32_t* minimum) = 0;
    virtual HRESULT SetCapMute(bool mute) = 0;
    virtual HRESULT GetCapMute(bool* mute) = 0;
    virtual HRESULT GetSysCapMute(bool* mute) = 0;
    virtual HRESULT SetPlayMute(bool mute) = 0;
    virtual HRESULT GetPlayMute(bool* mute) = 0;
    virtual HRESULT GetSysPlayMute(bool* mute) = 0;
    virtual HRESULT SetCapInputType(int32_t type) = 0;
    virtual HRESULT GetCapInputType(int32_t* type) = 0;
    virtual bool SupportParam(int32_t id) = 0;
    virtual HRESULT StartDelayDetect(const char* fileName, int32_t size) = 0;
    virtual HRESULT StopDelayDetect() = 0;
    virtual HRESULT SetEchoDelayTime(int32_t ms) = 0;
    virtual HRESULT GetCapRawDataFormat(tWAVEFORMATEX* format) = 0;
    virtual HRESULT UnInitialize() = 0;
    virtual int32_t GetCapDevCount() = 0;
    virtual HRESULT GetCapDevInfo(int32_t index, wchar_t* name, int32_t length) = 0;
    virtual int32_t GetPlayDevCount() = 0;
    virtual HRESULT GetPlayDevInfo(int32_t index, wchar_t* name, int32_t length) = 0;
    virtual HRESULT AddAudioPlugin(IAVPlugin* plugin, const wchar_t* name) = 0;
    virtual HRESULT RemoveAudioPlugin(IAVPlugin* plugin) = 0;
    virtual HRESULT UpdateAudioDevice() = 0;
    virtual int32_t GetCapEnergy() = 0;
    virtual int32_t GetPlayEnergy() = 0;
    virtual int32_t StartSendStats(uint32_t time) = 0;
    virtual int32_t StopSendStats() = 0;
    virtual int32_t GetSendStats(uint32_t time, uint32_t* average, uint32_t* maximum) = 0;
};

}  // namespace av_device
