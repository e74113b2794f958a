// IAudioDevice: the voice device of a meeting ("AudioDevice" component of the AV device module).
// It captures, processes and encodes the local voice, mixes the received voices of the mixer
// sources for playback, and hands every audio stream to the data sinks that subscribe to it.
//
// Results are status codes: 0 success, 0x80004003 for a missing pointer, 0x80004005 for a
// failure; device starts give a negative code when the device cannot start.
#pragma once

#include <cstdint>

#include "ZODudu/waudiofilter/WaveFormat.h"
#include "framecore/framework/FrameUnknown.h"

inline constexpr _GUID CLSID_AudioDevice = {0xF0645FDB, 0xA8E3, 0x45BD, {0x8C, 0x1A, 0x54, 0x23, 0x7A, 0x1F, 0x6E, 0xBF}};
inline constexpr _GUID IID_IAudioDevice = {0xDC26810D, 0xD3CC, 0x48BF, {0x94, 0xBB, 0xE5, 0x6B, 0x7F, 0xAE, 0x58, 0xBA}};

// Parameters of SetParam and GetParam.
enum AudioDeviceParamId : int32_t {
    AUDIO_PARAM_AEC = 4097,              // echo cancellation, 4 bytes
    AUDIO_PARAM_ANS = 4098,              // noise suppression, 4 bytes
    AUDIO_PARAM_VAD = 4099,              // voice activity detection, 4 bytes
    AUDIO_PARAM_AGC = 4100,              // gain control, 4 bytes
    AUDIO_PARAM_CODEC = 4102,            // encoder id, 4 bytes
    AUDIO_PARAM_AEC_OPTION = 4103,       // automatic capture volume, 1 byte
};

// What a mixer source is fed with: 1 encoded packets as received, 2 PCM.
enum _AudioSourceType : int32_t { AUDIO_SOURCE_ENCODED = 1, AUDIO_SOURCE_PCM = 2 };

class IPlaySyncTime;
class IReversedDataCb;

// Receiver of one audio stream; called on the device's worker thread, the data valid during
// the call. Not reference-counted.
class IAudioDataSink {
public:
    virtual void OnAudioData(unsigned char* data, uint32_t length, uint64_t userData) = 0;

protected:
    virtual ~IAudioDataSink() = default;
};

// Implemented by the application bridge: echo-delay measurements and howling.
class IAudioDeviceCallback {
public:
    virtual void OnDelayDetect(int32_t state, int32_t delay) = 0;
    virtual void OnHowlChanged(int32_t value) = 0;

protected:
    virtual ~IAudioDeviceCallback() = default;
};

struct IAudioDevice : public IUnknown {
    virtual uint32_t GetStmID() = 0;
    virtual uint32_t GetRemoteStmID(uint32_t sourceId) = 0;

    // Devices: counts and names (callers pass a zeroed buffer and its capacity in characters).
    virtual int32_t GetCapDevicesCount() = 0;
    virtual HRESULT GetCapDeviceInfo(int32_t index, wchar_t* name, uint32_t capacity) = 0;
    virtual int32_t GetPlayDevicesCount() = 0;
    virtual HRESULT GetPlayDeviceInfo(int32_t index, wchar_t* name, uint32_t capacity) = 0;
    virtual int32_t GetEncoderCount() = 0;
    virtual HRESULT GetEncoderInfo(int32_t index, int32_t* id, int32_t* bitrate, wchar_t* name, uint32_t capacity) = 0;
    virtual HRESULT StartCapture(int32_t index) = 0;
    virtual HRESULT StopCapture() = 0;
    virtual HRESULT StartPlay(int32_t index) = 0;
    virtual HRESULT StopPlay() = 0;

    // Data sinks of the streams and their formats.
    virtual HRESULT AddPlayDataSink(IAudioDataSink* sink, uint64_t userData) = 0;
    virtual HRESULT RemovePlayDataSink(IAudioDataSink* sink) = 0;
    virtual HRESULT GetPlayDataFormat(tWAVEFORMATEX* format) = 0;
    virtual HRESULT AddSysPlayDataSink(IAudioDataSink* sink, uint64_t userData) = 0;
    virtual HRESULT RemoveSysPlayDataSink(IAudioDataSink* sink) = 0;
    virtual HRESULT GetSysPlayDataFormat(tWAVEFORMATEX* format) = 0;
    virtual HRESULT AddCapDataSink(IAudioDataSink* sink, uint64_t userData) = 0;
    virtual HRESULT RemoveCapDataSink(IAudioDataSink* sink) = 0;
    virtual HRESULT AddRawCapDataSink(IAudioDataSink* sink, uint64_t userData) = 0;
    virtual HRESULT RemoveRawCapDataSink(IAudioDataSink* sink) = 0;
    virtual HRESULT GetRawCapDataFormat(tWAVEFORMATEX* format) = 0;
    virtual HRESULT AddCapProcessedDataSink(IAudioDataSink* sink, uint64_t userData) = 0;
    virtual HRESULT RemoveCapProcessedDataSink(IAudioDataSink* sink) = 0;
    virtual HRESULT GetCapProcessedDataFormat(tWAVEFORMATEX* format) = 0;
    virtual HRESULT AddMixDataSink(IAudioDataSink* sink, uint64_t userData) = 0;
    virtual HRESULT RemoveMixDataSink(IAudioDataSink* sink) = 0;
    virtual HRESULT GetMixDataFormat(tWAVEFORMATEX* format) = 0;

    virtual HRESULT SetParam(int32_t id, void* value, int32_t size) = 0;
    virtual HRESULT GetParam(int32_t id, void* value, int32_t size) = 0;

    // Mixer sources: AddSource gives the source id (0: none).
    virtual uint32_t AddSource(_AudioSourceType type, const tWAVEFORMATEX* format) = 0;
    virtual HRESULT RemoveSource(uint32_t sourceId) = 0;
    virtual HRESULT SetSyncTime(uint32_t sourceId, IPlaySyncTime* sync) = 0;
    virtual bool SourceIsExist(uint32_t sourceId) = 0;
    virtual HRESULT WriteSource(uint32_t sourceId, unsigned char* data, uint32_t length) = 0;
    virtual HRESULT SetSourceVolume(uint32_t sourceId, int32_t volume) = 0;
    virtual HRESULT GetSourceVolume(uint32_t sourceId, int32_t* volume, int32_t* maximum, int32_t* minimum) = 0;
    virtual HRESULT GetSourceEnergy(uint32_t sourceId, int32_t* energy, int32_t* maximum, int32_t* minimum) = 0;
    virtual HRESULT SetSourceAlwaysMix(uint32_t sourceId, bool always) = 0;

    virtual HRESULT GetPlayEnergy(int32_t* energy, int32_t* maximum, int32_t* minimum) = 0;
    virtual HRESULT GetCapEnergy(int32_t* energy, int32_t* maximum, int32_t* minimum) = 0;

    // Volumes, mutes and the capture input.
    virtual HRESULT SetCapVolume(int32_t volume) = 0;
    virtual HRESULT GetCapVolume(int32_t* volume, int32_t* maximum, int32_t* minimum) = 0;
    virtual HRESULT GetSysCapVolume(int32_t* volume, int32_t* maximum, int32_t* minimum) = 0;
    virtual HRESULT SetPlayVolume(int32_t volume) = 0;
    virtual HRESULT GetPlayVolume(int32_t* volume, int32_t* maximum, int32_t* minimum) = 0;
    virtual HRESULT GetSysPlayVolume(int32_t* volume, int32_t* maximum, int32_t* minimum) = 0;
    virtual HRESULT SetCapMute(bool mute) = 0;
    virtual HRESULT GetCapMute(bool* mute) = 0;
    virtual HRESULT SetPlayMute(bool mute) = 0;
    virtual HRESULT GetPlayMute(bool* mute) = 0;
    virtual HRESULT GetSysPlayMute(bool* mute) = 0;
    virtual HRESULT GetSysCapMute(bool* mute) = 0;
    virtual HRESULT SetCapInputType(uint32_t type) = 0;
    virtual HRESULT GetCapInputType(uint32_t* type) = 0;

    virtual HRESULT SetPlayLocal(bool play) = 0;
    virtual HRESULT GetPlayLocal(bool* play) = 0;
    virtual HRESULT SetPlaySoftMute(bool mute) = 0;
    virtual HRESULT GetPlaySoftMute(bool* mute) = 0;

    virtual HRESULT SetAudioEngine(int32_t engine) = 0;
    virtual HRESULT StartAudioDevice(int32_t capIndex, int32_t playIndex) = 0;
    virtual HRESULT StopAudioDevice() = 0;
    virtual HRESULT StartDelayDetect(char* path, uint32_t length) = 0;
    virtual HRESULT StopDelayDetect() = 0;
    virtual HRESULT SetEchoDelayTime(int32_t delayMs) = 0;
    virtual HRESULT NotifyAudioDeviceChange() = 0;
    virtual uint32_t GetSecondStmID() = 0;
    virtual HRESULT SetReversedDataCallback(uint32_t sourceId, IReversedDataCb* callback) = 0;
    virtual HRESULT GetSourceFormat(uint32_t sourceId, uint32_t* sampleRate, uint32_t* channels) = 0;

    // Statistics.
    virtual HRESULT StartSendStats() = 0;
    virtual HRESULT StopSendStats() = 0;
    virtual HRESULT GetSendStats(uint32_t* captureRate, uint32_t* avgProcessMs, uint32_t* avgEncodeMs,
                                 uint32_t* maxProcessMs, uint32_t* maxEncodeMs, uint32_t* kbps) = 0;
    virtual HRESULT StartRecvStats(uint32_t sourceId) = 0;
    virtual HRESULT StopRecvStats(uint32_t sourceId) = 0;
    virtual HRESULT GetRecvStats(uint32_t sourceId, uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d) = 0;
    virtual HRESULT StartCartonStats(uint32_t sourceId) = 0;
    virtual HRESULT StopCartonStats(uint32_t sourceId) = 0;
    virtual HRESULT GetCartonStats(uint32_t sourceId, const char* name, void* monitor) = 0;
    virtual HRESULT StartP2pRttStats(uint32_t sourceId, uint32_t a, uint32_t b) = 0;
    virtual HRESULT StopP2pRttStats(uint32_t sourceId) = 0;

    virtual HRESULT SetAuidoDeviceCallback(IAudioDeviceCallback* callback) = 0;

protected:
    virtual ~IAudioDevice() = default;
};
