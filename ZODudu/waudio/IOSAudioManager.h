// The audio manager of this platform: one capture device and one playback device served by a
// single audio unit (AudioCoreDevice) that captures and plays at once, at the format the
// capture or play mode names, in 10 ms device buffers.
//
// The unit is started by whichever side starts first, in that side's mode, and runs while
// either side is active. A second side whose mode names another format than the running
// unit's is refused (its start answers false) with a log line.
//
// Threads: starts and stops come from the engine's threads, which serialise all but the
// playback stop; m_deviceLock serialises the Inner* operations, so the unit is started and
// stopped by one of them at a time. It is taken with none of the base class's locks held and
// the unit's callbacks never take it. The callbacks arrive on the unit's audio thread and read
// the two active flags (atomics).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "ZODudu/waudio/AudioCoreDevice.h"
#include "ZODudu/waudio/AudioManagerBase.h"

namespace waudio {

class CIOSAudioDeviceWrap {
public:
    virtual ~CIOSAudioDeviceWrap();
    // True at once when a unit runs already. Otherwise opens and starts one; false (and no
    // unit kept) when either fails.
    virtual bool Start(IOSAudioDataCallback* callback, int sampleRate, int channels, int frameIntervalMs);
    virtual void Stop();
    virtual bool IsSampleRateSurpported(int rate);

    bool Running() const { return m_device != nullptr; }
    int SampleRate() const { return m_device ? int(m_device->sampleRate()) : 0; }
    int Channels() const { return m_device ? int(m_device->channels()) : 0; }
    AudioCoreDevice* Device() const { return m_device.get(); }

private:
    std::unique_ptr<AudioCoreDevice> m_device;
};

class CIOSAudioManager : public CAudioManagerBase, public IOSAudioDataCallback {
public:
    CIOSAudioManager() = default;
    ~CIOSAudioManager() override;

    int GetCapDevicesCount() override { return 1; }
    int GetCapDeviceInfo(int id, wchar_t* name, int length) override;
    int GetPlayDevicesCount() override { return 1; }
    int GetPlayDeviceInfo(int id, wchar_t* name, int length) override;
    int GetDefCapDevicesID() override { return 0; }
    int GetDefPlayDevicesID() override { return 0; }
    bool InnerStartCapture(int deviceId, tWAVEFORMATEX* rawFormat) override;
    bool InnerStartPlay(int deviceId, tWAVEFORMATEX* rawFormat) override;
    void InnerStopCapture() override;
    void InnerStopPlay() override;

    void OnAudioCaptureData(uint8_t* data, uint32_t length) override;
    void OnAudioPlayData(uint8_t* buffer, uint32_t length) override;

    CIOSAudioDeviceWrap& DeviceWrap() { return m_wrap; }

private:
    // The side's format from its mode; false for an unknown mode.
    static bool ModeFormat(uint32_t mode, int* sampleRate, int* channels);
    bool InnerStart(bool capture, tWAVEFORMATEX* rawFormat);
    void InnerStop(bool capture);  // with m_deviceLock held

    std::mutex m_deviceLock;  // m_wrap and the changes of the two flags
    CIOSAudioDeviceWrap m_wrap;
    std::atomic<bool> m_capActive{false};
    std::atomic<bool> m_playActive{false};
};

}  // namespace waudio
