// The one object through which the conference core puts AV settings into effect on the local
// devices: it has the AV device holder (CAvDataContainer) create and release the device
// components, chooses the default speaker and microphone (the one used last, else the first of
// the device priority list that is present, else the first device), starts capture and
// playback, applies audio and video settings for the local user or on a remote user's request
// (keeping the local user's channels in the room user list and telling the room about a
// changed audio channel), receives remote users' audio (a mixer source plus a media reception)
// and registers the local cameras as video sources of the media component.
//
// Failures of device starts go to the data container's error code: 0x100 capture, 0x101
// playback, 0x102 camera (0 at the start of each ApplyAudioParam).
//
// Lifecycle: one object per process, built empty on first use. Threads: the conference core's
// main thread only; no lock.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "meetingcore/records/AVParamRecords.h"
#include "meetingcore/records/VideoChannel.h"

struct IAudioDevice;
struct IVideoDevice;
struct IVideoRenderManager;

class CAvDeviceManager {
public:
    static CAvDeviceManager& GetInstance();

    CAvDeviceManager(const CAvDeviceManager&) = delete;
    CAvDeviceManager& operator=(const CAvDeviceManager&) = delete;

    // Forwarded to the holder.
    void CreateAudioComponent();
    void ReleaseAudioComponent();
    IAudioDevice* GetAudioDevice();
    void InitAudioDevice();   // refills the holder's audio device names
    IVideoDevice* GetVideoDevice(int32_t index);
    bool SetVideoDeviceParam(uint8_t id);
    IVideoRenderManager* GetLocalRender(int32_t index);
    int32_t GetVideoDeviceCount();
    void EnableVideoDevice(bool enable);

    // Chooses the playback or capture device of the record: the stored name where it is still
    // present (only the index follows it), else the first present device of the priority list,
    // else device 0, with that device's name. Nothing without devices of that direction.
    void GetNewDefaultAudioDevice(AudioParam& param, bool playback);
    // Chooses both devices of the stored settings and stores them; false without configuration.
    bool SetDefaultSpeakerAndMic();
    // Start the stored capture or playback device: true when it started or none is chosen
    // (negative index); false without configuration or when the device does not start.
    bool StartAudioCapture();
    bool StartAudioPlayer();

    // Applies audio settings (user 0: the local user's own; else a remote user's request, whose
    // indexes go through that user's device table). A device whose name or index changed is
    // started; a changed capture device updates the local user's audio channel and announces it
    // to the room (6508, operation 2). The settings are applied and stored either way. The local
    // user's bHasAudio; false without configuration.
    bool ApplyAudioParam(AudioParam& param, uint32_t userID);
    bool GetUserAudioDeviceIndex(uint32_t userID, int32_t& index, bool capture);

    // Reception of a remote user's audio: a mixer source of the audio device, the reception of
    // the media component and the audio level monitor. StartRecvUserAudio gives the source id,
    // StopRecvUserAudio the former one; 0 and nothing done for the local user, an unknown user
    // or without media component or audio device (the monitor forgets the user either way).
    uint32_t StartRecvUserAudio(uint32_t userID);
    uint32_t StopRecvUserAudio(uint32_t userID);

    void CreateVideoComponent();
    void InitVideoDevice(bool notifyChange);
    void ReleaseVideoComponent();
    void RemoveAllDeviceIndex();
    // Registers a camera (or every held camera) as a video source of the media component with
    // the client's video ceiling, when video is enabled.
    void AddVideoSource(int32_t id, IVideoDevice* device);
    void AddVideoSource();
    // Applies camera settings (user 0: the local user's; else through that user's device
    // table): sets them on a camera that has video, else starts it; stores the local user's
    // channel when it changed, the settings in the camera's slot and the last-configuration
    // record. The channel's bHasVideo; false when the index cannot be translated, without
    // configuration, or when the camera or the local user's channel of that id is missing.
    bool ApplyVideoParam(VideoParam& param, uint32_t userID);
    bool ApplyRemoteVideoParam(VideoParam& param, uint32_t userID);
    bool GetUserDeviceIDByIndex(uint32_t userID, int32_t index, int32_t& id);
    void SetOldVideoChannel(const std::map<uint32_t, VideoChannel>& channels);
    const std::vector<uint32_t>& GetOldVideoChannel() const { return m_oldVideoChannels; }

private:
    CAvDeviceManager() = default;
    ~CAvDeviceManager() = default;

    struct VideoIndex {
        int32_t index;
        int32_t deviceID;
    };
    struct AudioIndex {
        int32_t index;
        bool capture;
        std::string name;
    };
    // Starts the stored device of one direction (shared by StartAudioCapture and StartAudioPlayer).
    bool StartStoredAudio(bool capture);

    std::map<uint32_t, std::list<VideoIndex>> m_userVideoIndex;
    std::map<uint32_t, std::list<AudioIndex>> m_userAudioIndex;
    std::vector<uint32_t> m_oldVideoChannels;
};
