// CNormalSpeexEngine: the one audio engine (IAudioEngine) over a handle of the audio engine's
// C API (WAudio.h). It keeps the capture and playback device lists (the platform's devices, then
// registered audio plug-ins as more capture devices), starts and stops capture and playback,
// forwards and remembers engine parameters, watches raw captured blocks for howling
// (RealHowlDector) and reports device-list changes.
//
// Threads and locks: m_engineLock (recursive) guards the device lists, the active plug-in, the
// capture source kind, the capture index and the capturing and playing flags; it is held for the
// whole of StartCapture, StopCapture, StartPlay, UpdateAudioDevice, the device queries and the
// plug-in registration, and the C API's start and stop calls are made under it (they take the
// audio manager's own locks after it). StopPlay, the parameter, volume and statistics calls do
// not take it. Captured blocks (the platform's audio thread, or a plug-in's thread) and played
// blocks run without it; the howling state belongs to the capture thread alone: StartCapture and
// StopCapture only post a reset request that the next captured block carries out, so no reset
// overlaps a block. HandleDeviceChangeCallback is called with m_engineLock held (see
// IAudioEngineCallback).
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "ZODudu/WAVDevice/IAudioEngine.h"
#include "ZODudu/waudio/WAudio.h"
#include "framecore/base/WLock.h"
#include "framecore/framework/FrameUnknown.h"

namespace av_device {

// One capture or playback device of the engine's lists.
struct EngineDeviceEntry {
    static constexpr int kNameChars = 512;   // with the terminator
    int32_t reserved = 0;
    int32_t kind = 0;                        // 0 platform device, 1 audio plug-in
    IAVPlugin* plugin = nullptr;
    wchar_t name[kNameChars] = {};
};

class CNormalSpeexEngine : public IAudioEngine, public FRAMEWORKSDK::CFrameUnknown {
public:
    static constexpr uint32_t kHowlWindowMs = 3000;
    static constexpr int32_t kHowlCap = 180;
    static constexpr int kPlatformNameChars = 256;

    CNormalSpeexEngine(IUnknown* outer = nullptr, IComponentFactory* factory = nullptr);
    ~CNormalSpeexEngine() override;

    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override;

    HRESULT Init(IAudioEngineCallback* callback, const tWAVEFORMATEX* format, const AudioParam* param) override;
    HRESULT StartCapture(int32_t index) override;
    HRESULT StopCapture() override;
    HRESULT StartPlay(int32_t index) override;
    HRESULT StopPlay() override;
    HRESULT SetParam(int32_t id, const void* value, int32_t size) override;
    HRESULT GetParam(int32_t id, void* value, int32_t size) override;
    HRESULT SetCapVolume(int32_t volume) override;
    HRESULT GetCapVolume(int32_t* volume, int32_t* maximum, int32_t* minimum) override;
    HRESULT GetSysCapVolume(int32_t* volume, int32_t* maximum, int32_t* minimum) override;
    HRESULT SetPlayVolume(int32_t volume) override;
    HRESULT GetPlayVolume(int32_t* volume, int32_t* maximum, int32_t* minimum) override;
    HRESULT GetSysPlayVolume(int32_t* volume, int32_t* maximum, int32_t* minimum) override;
    HRESULT SetCapMute(bool mute) override;
    HRESULT GetCapMute(bool* mute) override;
    HRESULT GetSysCapMute(bool* mute) override;
    HRESULT SetPlayMute(bool mute) override;
    HRESULT GetPlayMute(bool* mute) override;
    HRESULT GetSysPlayMute(bool* mute) override;
    HRESULT SetCapInputType(int32_t type) override;
    HRESULT GetCapInputType(int32_t* type) override;
    bool SupportParam(int32_t id) override;
    HRESULT StartDelayDetect(const char* fileName, int32_t size) override;
    HRESULT StopDelayDetect() override;
    HRESULT SetEchoDelayTime(int32_t ms) override;
    HRESULT GetCapRawDataFormat(tWAVEFORMATEX* format) override;
    HRESULT UnInitialize() override;
    int32_t GetCapDevCount() override;
    HRESULT GetCapDevInfo(int32_t index, wchar_t* name, int32_t length) override;
    int32_t GetPlayDevCount() override;
    HRESULT GetPlayDevInfo(int32_t index, wchar_t* name, int32_t length) override;
    HRESULT AddAudioPlugin(IAVPlugin* plugin, const wchar_t* name) override;
    HRESULT RemoveAudioPlugin(IAVPlugin* plugin) override;
    HRESULT UpdateAudioDevice() override;
    int32_t GetCapEnergy() override;
    int32_t GetPlayEnergy() override;
    int32_t StartSendStats(uint32_t time) override;
    int32_t StopSendStats() override;
    int32_t GetSendStats(uint32_t time, uint32_t* average, uint32_t* maximum) override;

    // A captured block: howling detection on raw blocks, then the callback.
    void HandleCaptureCallback(const uint8_t* data, uint32_t length, bool raw);
    void HandleDelayDetectCallback(waudio::DELAY_DETECT_STATE state, int32_t delay);

    // The C API's entries; a null adapter makes them do nothing.
    static int CaptureEntry(void* adapter, int kind, const uint8_t* data, uint32_t length);
    static int PlayEntry(void* adapter, void* context, uint8_t* buffer, uint32_t length);
    static int DelayEntry(void* adapter, waudio::DELAY_DETECT_STATE state, int delay);
    static void PluginSampleEntry(const AVPluginSample* sample, void* adapter);

    // For tests.
    WAudioHandle Handle() const { return m_handle; }
    bool IsCapturing() const { return m_capturing.load(); }
    bool IsPlaying() const { return m_playing.load(); }
    int32_t CaptureIndex() const { return m_capIndex; }
    int32_t PlayIndex() const { return m_playIndex; }
    int32_t CaptureSourceKind() const { return m_capSourceKind.load(); }

protected:
    // The parameter calls the device-list check makes to re-apply the remembered values.
    virtual bool ReapplyParam(int32_t id, int32_t value);
    // One raw block through the howling detector (RealHowlDectorProcess).
    virtual int DetectHowl(const short* samples, int* level);

private:
    struct HowlEvent {
        uint32_t time;
        int32_t level;
    };
    static constexpr size_t kMaxHowlEvents = 1024;

    bool CheckAudioDevInfo(int32_t* capIndex, int32_t* playIndex);
    bool CapturingFromPlugin() const;
    void ResetRemembered();
    HRESULT SetVolumeParam(int32_t id, int32_t value, bool pluginRefused, bool answerWithoutHandle);
    HRESULT GetVolumeParam(int32_t id, int32_t* volume, int32_t* maximum, int32_t* minimum, bool pluginRefused);
    HRESULT GetMuteParam(int32_t id, bool* mute, bool pluginRefused);
    void HowlStep(const uint8_t* data, uint32_t length);
    void ClearHowlEvents() { m_howlHead = m_howlCount = 0; }

    WBASELIB::WLock m_engineLock;
    alignas(8) tWAVEFORMATEX m_format{};
    WAudioHandle m_handle = nullptr;
    std::atomic<IAudioEngineCallback*> m_callback{nullptr};
    std::vector<EngineDeviceEntry> m_capList;
    std::vector<EngineDeviceEntry> m_playList;
    IAVPlugin* m_activePlugin = nullptr;
    PluginAudioFormat m_pluginFormat{};
    std::atomic<int32_t> m_capSourceKind{0};   // read unlocked by the parameter calls
    std::atomic<int32_t> m_capIndex{-1};    // read unlocked by the stop logs
    std::atomic<int32_t> m_playIndex{-1};   // StopPlay does not take the lock
    bool m_initialised = false;
    std::atomic<bool> m_capturing{false};
    std::atomic<bool> m_playing{false};
    std::atomic<bool> m_howlEnabled{true};

    // Remembered parameter values: set by the parameter calls, read by the device-list check.
    std::atomic<int32_t> m_aec{0}, m_ans{0}, m_vad{0}, m_agc{0}, m_aecProcess{1}, m_aecOption{0}, m_loopbackRef{0};
    std::atomic<int32_t> m_capMute{0}, m_playMute{0};

    // Howling state: the capture thread's alone (see above).
    std::atomic<bool> m_howlResetRequest{false};
    uint32_t m_howlBlockLength = 0;   // bytes the detector is open for; 0 closed
    int32_t m_lastHowl = 0;
    HowlEvent m_howlEvents[kMaxHowlEvents] = {};
    size_t m_howlHead = 0;
    size_t m_howlCount = 0;
};

}  // namespace av_device
