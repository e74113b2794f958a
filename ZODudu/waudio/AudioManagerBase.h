// The platform-neutral audio manager: turns the device's irregular capture and playback
// callbacks into 10 ms blocks, converts between the device formats and the engine format, runs
// the echo canceller on every captured block with the played block as its reference, applies
// mutes, measures energies, plays the echo-delay test sound, and hands the audio to the
// engine through the capture and play callbacks. A platform subclass supplies the devices
// (the Inner* operations) and calls PreHandleCapAudioData / PreHandlePlayAudioData from its
// device callbacks.
//
// Threads: the device's audio thread runs both PreHandle* routines; every other operation comes
// from the engine's threads. StartCapture / StartPlay clear the blocking state (the raw format
// and the accumulation or remainder fill) before they start the device, which may already run
// for the other side.
//
// Locks, in this order: m_capBlockLock and m_playBlockLock (recursive; each held by its
// PreHandle* routine throughout and by its side's start and stop while they set the blocking
// state and the side's flag; both, capture first, by InitBeforeRun), then m_lock (recursive), which serialises the block work
// (but for the raw capture callback and the test recordings), the parameters, the converters'
// opening and closing, the test sound and destruction. Inside it the echo canceller's own locks
// are taken (AECProcessor.h). The capture and play callbacks run with the blocking lock of their
// side held, and (all but the raw capture callback) with m_lock; they must not wait for another
// thread that takes either. The delay callback runs on the canceller's threads without the
// manager's locks (state 2 on the audio thread, with them).
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ZODudu/waudio/AECProcessor.h"
#include "ZODudu/waudio/WAudioModule.h"
#include "ZODudu/waudiofilter/AudioFormat.h"
#include "ZODudu/waudiofilter/EnergyFilter.h"
#include "framecore/base/WLock.h"

namespace waudio {

// Capture kinds.
enum { AUDIO_CAP_PROCESSED = 0, AUDIO_CAP_RAW = 1 };

// (user value, kind, data, bytes); the answer is not read.
typedef int (*PFN_AudioCapCallback)(void* user, int kind, const uint8_t* data, uint32_t length);
// (user value, manager, buffer, bytes): fills the buffer with bytes of the engine format.
typedef int (*PFN_AudioPlayCallback)(void* user, void* context, uint8_t* buffer, uint32_t length);

enum AUDIO_PARAM {
    AUDIO_PARAM_AEC = 4097,
    AUDIO_PARAM_ANS = 4098,
    AUDIO_PARAM_VAD = 4099,
    AUDIO_PARAM_AGC = 4100,
    AUDIO_PARAM_AEC_OPTION = 4103,
    AUDIO_PARAM_CAP_VOLUME = 4106,
    AUDIO_PARAM_PLAY_VOLUME = 4107,
    AUDIO_PARAM_CAP_MUTE = 4108,
    AUDIO_PARAM_PLAY_MUTE = 4109,
    AUDIO_PARAM_OS_CAP_VOLUME = 4110,
    AUDIO_PARAM_OS_PLAY_VOLUME = 4111,
    AUDIO_PARAM_OS_CAP_MUTE = 4112,
    AUDIO_PARAM_OS_PLAY_MUTE = 4113,
    AUDIO_PARAM_CAP_INPUT_TYPE = 4114,
    AUDIO_PARAM_LOOPBACK_REF = 4120,
    AUDIO_PARAM_AEC_INFO = 4128,
    AUDIO_PARAM_AEC_PROCESS = 4129,
};

// A platform's mixer: volumes 0 to 65535.
class IVolumeControl {
public:
    virtual ~IVolumeControl() = default;
    virtual uint32_t GetCaptureVolume() = 0;
    virtual uint32_t GetPlayVolume() = 0;
    virtual int GetInputType() = 0;
};

class CAudioManagerBase {
public:
    static constexpr uint32_t kBufferBytes = 3840;  // two 10 ms blocks of 48 kHz stereo
    static constexpr uint32_t kMaxFileName = 255;
    static constexpr size_t kStatsGroup = 4;
    static constexpr uint32_t kLoopbackCaptureMode = 4822;

    CAudioManagerBase();
    virtual ~CAudioManagerBase();
    CAudioManagerBase(const CAudioManagerBase&) = delete;
    CAudioManagerBase& operator=(const CAudioManagerBase&) = delete;

    virtual int GetCapDevicesCount() = 0;
    virtual int GetCapDeviceInfo(int id, wchar_t* name, int length) = 0;
    virtual int GetPlayDevicesCount() = 0;
    virtual int GetPlayDeviceInfo(int id, wchar_t* name, int length) = 0;
    virtual int GetDefCapDevicesID() = 0;
    virtual int GetDefPlayDevicesID() = 0;
    virtual bool InnerStartCapture(int deviceId, tWAVEFORMATEX* rawFormat) = 0;
    virtual bool InnerStartPlay(int deviceId, tWAVEFORMATEX* rawFormat) = 0;
    virtual void InnerStopCapture() = 0;
    virtual void InnerStopPlay() = 0;
    virtual IAECDataProc* GetAecDataProc();
    virtual IAECControl* GetAecControl();
    virtual IVolumeControl* GetVolumeControl();

    // 1 when set up; 0 for a format that is not 16-bit PCM of 1 or 2 channels at 8 to 48 kHz.
    int InitBeforeRun(const tWAVEFORMATEX* format);
    bool StartCapture(int deviceId, void* user, PFN_AudioCapCallback callback);
    void StopCapture();
    bool StartPlay(int deviceId, void* user, PFN_AudioPlayCallback callback);
    void StopPlay();
    // False for a value that is not 4 bytes, an unknown id, and the processing switches
    // (AEC, ANS, VAD, AGC) before a successful InitBeforeRun or without a canceller that took
    // the format.
    bool SetParam(int id, const void* value, int size);
    bool GetParam(int id, void* value, int size);
    // False while a test sound plays already.
    bool StartDelayDetect(const char* fileName, int size, void* user, PFN_DelayDetectCallback callback);
    void StopDelayDetect();
    void SetEchoDelayTime(int ms);
    int StartSendStats(uint32_t time);
    int StopSendStats();
    int GetSendStats(uint32_t time, uint32_t* average, uint32_t* maximum);

    // From the device callbacks, on the audio thread.
    void PreHandleCapAudioData(const uint8_t* data, uint32_t length);
    void PreHandlePlayAudioData(uint8_t* buffer, uint32_t length);

    // For the platform subclass and tests.
    const tWAVEFORMATEX& AppFormat() const { return m_appFormat; }
    const tWAVEFORMATEX& RawCaptureFormat() const { return m_rawCapFormat; }
    const tWAVEFORMATEX& RawPlayFormat() const { return m_rawPlayFormat; }
    uint32_t CaptureMode() const { return m_captureMode; }
    uint32_t PlayMode() const { return m_playMode; }
    uint32_t PendingCaptureBytes() const { return m_capFill; }
    uint32_t PlayRemainderBytes() const { return m_playRemain; }
    bool IsTestSoundPlaying() const { return m_testPlaying.load(); }
    int GetCaptureEnergy() const { return m_capEnergy.GetEnergy(); }
    int GetPlayEnergy() const { return m_playEnergy.GetEnergy(); }

protected:
    uint32_t m_captureMode = 0;
    uint32_t m_playMode = 0;

private:
    void HandleCapBlock(const uint8_t* block, uint32_t length);
    void HandlePlayBlock(uint8_t* out, uint32_t length);
    // Test-sound bytes of the app format; 0 at the end (or when there is no sound to read),
    // which also reports the end to the delay callback.
    uint32_t ReadLocalFileData(uint8_t* out, uint32_t length);
    void CloseLocalFile();
    void ReadConfig();
    static int DelayEntry(void* user, DELAY_DETECT_STATE state, int delay);
    void Record(FILE* file, const uint8_t* data, uint32_t length);

    WBASELIB::WLock m_capBlockLock;   // m_rawCapFormat, m_capBuf, m_capFill
    WBASELIB::WLock m_playBlockLock;  // m_rawPlayFormat, m_playRemainBuf, m_playRemain
    WBASELIB::WLock m_lock;
    IVolumeControl* m_volume = nullptr;
    std::unique_ptr<CAECProcessor> m_aec;  // the echo canceller
    IAECControl* m_aecControl = nullptr;
    IAECDataProc* m_aecDataProc = nullptr;
    bool m_aecChosen = false;  // the engine type was read (the canceller is made once)

    // The record is packed: each is aligned so that its fields are.
    alignas(8) tWAVEFORMATEX m_appFormat{};
    alignas(8) tWAVEFORMATEX m_nearFormat{};
    alignas(8) tWAVEFORMATEX m_farFormat{};
    alignas(8) tWAVEFORMATEX m_outFormat{};
    alignas(8) tWAVEFORMATEX m_rawCapFormat{};
    alignas(8) tWAVEFORMATEX m_rawPlayFormat{};
    alignas(8) tWAVEFORMATEX m_testFormat{};

    audio_filter::AudioWaveFormatTrans m_capToNear;
    audio_filter::AudioWaveFormatTrans m_capToApp;
    audio_filter::AudioWaveFormatTrans m_outToApp;
    audio_filter::AudioWaveFormatTrans m_appToFar;
    audio_filter::AudioWaveFormatTrans m_appToPlay;
    audio_filter::AudioWaveFormatTrans m_fileToApp;

    std::vector<uint8_t> m_capBuf;      // accumulation
    uint32_t m_capFill = 0;
    std::vector<uint8_t> m_aecOutBuf;
    std::vector<uint8_t> m_playConvBuf;
    std::vector<uint8_t> m_playRemainBuf;
    uint32_t m_playRemain = 0;
    std::vector<uint8_t> m_testReadBuf;

    int m_capDeviceId = -1;
    int m_playDeviceId = -1;
    std::atomic<PFN_AudioCapCallback> m_capCallback{nullptr};
    std::atomic<void*> m_capUser{nullptr};
    PFN_AudioPlayCallback m_playCallback = nullptr;
    void* m_playUser = nullptr;
    std::atomic<PFN_DelayDetectCallback> m_delayCallback{nullptr};
    std::atomic<void*> m_delayUser{nullptr};

    // Changed under the side's blocking lock and m_lock; the blocking routines hand nothing on
    // while their side is stopped, even though the device may run on for the other side.
    std::atomic<bool> m_capturing{false};
    std::atomic<bool> m_playing{false};
    bool m_prepared = false;   // InitBeforeRun took a format
    bool m_capMute = false;
    bool m_playMute = false;
    bool m_processing = true;
    bool m_loopbackRef = false;
    std::atomic<bool> m_testPlaying{false};
    bool m_testHeaderRead = false;
    std::string m_testFileName;
    FILE* m_testFile = nullptr;
    uint32_t m_testStartTime = 0;

    audio_filter::CEnergyFilter m_capEnergy;
    audio_filter::CEnergyFilter m_playEnergy;

    std::atomic<bool> m_statsOn{false};
    std::vector<uint32_t> m_statsTimes;  // under m_lock
    std::atomic<uint32_t> m_statsLastReport{0};
    std::atomic<uint32_t> m_statsTotal{0};
    std::atomic<uint32_t> m_statsMax{0};
    std::atomic<uint32_t> m_statsCount{0};

    FILE* m_capRecord = nullptr;
    FILE* m_playRecord = nullptr;
};

}  // namespace waudio
