// The holder of the client's own AV device components: the audio device, the local cameras
// (one "VideoDevice" component per camera, at most six, each under the device id of its camera
// record) with their local render managers, and the names of the audio devices. It turns a
// camera's VideoParam into the device's Video_Param within the limits of the client
// configuration. The AV device manager drives it; the data container uses a few lookups.
//
// Lifecycle: one object per process, built empty on first use. The components live from their
// Create... operation to their Release... operation; the destructor frees only the holder's own
// tables, so the components are released before the process ends.
//
// Threads: the conference core's main thread, except HoldVideoDevice, which the camera's capture
// queue may call at any time. One lock, m_videoLock, a leaf: the main thread holds it while it
// changes the camera table (adding a camera, emptying the table at the release) and
// HoldVideoDevice while it looks a camera up and counts a reference; nothing is called out
// under it but that AddRef. Main-thread reads of the table take no lock, as only the main
// thread writes it. A camera is stopped and released after it left the table, outside the lock,
// so a frame that holds it finishes on a live device and frees it with its own reference.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ZODudu/WAVDevice/IVideoDevice.h"
#include "ZODudu/WVideo/VideoParam.h"
#include "ZODudu/wmultiavmp/IMultiAVMP.h"
#include "meetingcore/records/ConfRecords.h"
#include "meetingcore/records/AVParamRecords.h"

struct IAudioDevice;
struct IVideoRenderManager;

class CAvDataContainer {
public:
    static constexpr int32_t kMaxVideoDevices = 6;
    static constexpr int32_t kDeviceRecords = 12;

    static CAvDataContainer& GetInstance();

    CAvDataContainer(const CAvDataContainer&) = delete;
    CAvDataContainer& operator=(const CAvDataContainer&) = delete;

    // Audio. CreateAudioComponent releases a held device, then creates "AudioDevice" when the
    // client's room configuration enables audio (nothing without configuration or factory).
    void CreateAudioComponent();
    void ReleaseAudioComponent();
    IAudioDevice* GetAudioDevice() { return m_pAudioDevice; }   // not counted for the caller
    // Counts the audio devices released so far: a device is the same while this stays, even when
    // a new one is made at the address of an old one.
    uint64_t GetAudioReleaseCount() const { return m_audioReleases; }
    // Stop, then start the device; the device's result. Without audio device capture gives
    // 0x80004005 and playback 1 (playback counts as started).
    int32_t StartCapture(int32_t index);
    int32_t StartPlay(int32_t index);
    int32_t GetAudioDeviceCount(bool capture);
    // The device's name as UTF-8 into out; false (out unchanged) without out, without audio
    // device or when the device refuses.
    bool GetAudioDeviceInfo(int32_t index, std::string* out, bool capture);
    // Refills both name lists (UTF-8, in device order).
    void LoadAudioDevice();
    // Position of the first name equal to text byte for byte; -1 when none.
    int32_t GetAudioDeviceIndexByName(const std::string& text, bool capture) const;
    const std::vector<std::string>& GetCapDeviceNames() const { return m_capNames; }
    const std::vector<std::string>& GetPlayDeviceNames() const { return m_playNames; }
    // Applies the settings to the audio device (volumes and mutes only with setVolume); 0.
    int32_t SetAudioParam(const AudioParam& param, bool setVolume);

    // Video. CreateVideoDeviceComponent makes one "VideoDevice" per camera the first device
    // reports (at most six, one unless several cameras are allowed) when the room configuration
    // enables video; a new device whose record id is already held is released.
    void CreateVideoDeviceComponent(bool notifyChange);
    // Adds the pair unless the id is held (a held id keeps its device); whether it was added.
    bool AddVideoDevice(int32_t id, IVideoDevice* device);
    bool AddRenderManager(int32_t id, IVideoRenderManager* render);
    // By position in ascending id order; none beyond the end.
    IVideoDevice* GetVideoDevice(int32_t index);
    IVideoDevice* GetVideoDeviceByID(int32_t id);
    // GetVideoDevice's camera with a reference counted for the caller (who releases it), or none;
    // from any thread.
    IVideoDevice* HoldVideoDevice(int32_t index);
    int32_t GetVideoDeviceCount() const { return static_cast<int32_t>(m_videoDevices.size()); }
    // -1 for a negative index or one not below the count.
    int32_t GetDeviceIDByIndex(int32_t index) const;
    IVideoRenderManager* GetLocalRender(int32_t index);
    void ReleaseAllLocalRender();
    void ReleaseAllVideoDevice();
    void EnableVideoDevice(bool enable);
    // Id of the first filled camera record whose name contains name; -1 when none.
    int32_t GetDeviceIDByName(const wchar_t* name) const;

    // A user or device id as the media component names it: decimal text.
    static std::string IdText(int32_t id);
    static std::string IdText(uint32_t id);

    // A record as the callers start it: all zero, the three layer counts 1.
    static void InitVideoRecord(Video_Param& record);
    // Fills record from param for device id, then applies the configuration's limits.
    void GetVideoCapEncParam(uint8_t id, const VideoParam& param, Video_Param& record);
    // The limits of the client configuration: size, bit rate, and a frame rate above the limit
    // lowered with the encoder frame rate and key-frame interval in proportion. Encoder mode 1
    // stays, any other becomes 2; the profile becomes 0. Nothing without configuration.
    void CheckVideoParam(Video_Param& record);
    // The device's SetParam result; 1 without device.
    int32_t SetVideoParam(IVideoDevice* device, const Video_Param& record);
    // Applies the stored settings of slot id to the device of that id; whether it accepted them.
    bool SetVideoDeviceParam(uint8_t id);
    // The client's video ceiling: size, frame rate and bit rate (bit/s) of the room configuration;
    // a limit past the ceiling's signed range (the room's limits come from the server) is INT32_MAX.
    static VideoMaxParam VideoCeiling(const RoomConfig& room);
    // Hands the configuration's video ceiling for the source id to the media component.
    void SetMaxParamToMultiAVMP(IMultiAVMP* media, uint8_t id);

    // How many cameras the first device reported (at most six), and how many records it filled.
    int32_t GetVideoDevCount() const { return m_nVideoDevCount; }
    int32_t GetFilledRecordCount() const { return m_nFilledCount; }

private:
    CAvDataContainer();
    ~CAvDataContainer() = default;

    void LoadAudioCapDevice();
    void LoadAudioPlayDevice();
    void LoadAudioNames(bool capture);

    IAudioDevice* m_pAudioDevice = nullptr;
    uint64_t m_audioReleases = 0;
    std::vector<std::string> m_capNames;
    std::vector<std::string> m_playNames;
    int32_t m_nVideoDevCount = 0;
    int32_t m_nFilledCount = 0;
    std::mutex m_videoLock;
    std::map<int32_t, IVideoDevice*> m_videoDevices;  // written under m_videoLock
    VideoCapDeviceInfo m_records[kDeviceRecords];
    std::map<int32_t, IVideoRenderManager*> m_localRenders;
};
