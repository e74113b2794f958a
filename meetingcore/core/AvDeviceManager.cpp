#include "meetingcore/core/AvDeviceManager.h"

#include "ZODudu/WAVDevice/IAudioDevice.h"
#include "ZODudu/WAVDevice/IVideoDevice.h"
#include "ZODudu/wmultiavmp/IMultiAVMP.h"
#include "meetingcore/core/AvDataContainer.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "meetingcore/records/DesktopLog.h"

namespace {

constexpr uint32_t kCaptureFailed = 0x100;
constexpr uint32_t kPlaybackFailed = 0x101;
constexpr uint32_t kCameraFailed = 0x102;
constexpr uint8_t kMediaAudio = 1;
constexpr uint8_t kMediaVideo = 2;

CConfDataContainer& Conf() { return CConfDataContainer::getInstance(); }
CAvDataContainer& Av() { return CAvDataContainer::GetInstance(); }

// Cleared on the stored record itself: ModifyUser keeps a stored source id that a record
// without one would drop, and a removed source would stay with the user.
void ClearStoredSource(uint32_t userID) {
    if (RoomUserInfo* stored = Conf().GetUserManager().GetUserObj(userID)) stored->audioChannel.dwSourceID = 0;
}

}  // namespace

CAvDeviceManager& CAvDeviceManager::GetInstance() {
    static CAvDeviceManager instance;
    return instance;
}

void CAvDeviceManager::CreateAudioComponent() { Av().CreateAudioComponent(); }
void CAvDeviceManager::ReleaseAudioComponent() { Av().ReleaseAudioComponent(); }
IAudioDevice* CAvDeviceManager::GetAudioDevice() { return Av().GetAudioDevice(); }
void CAvDeviceManager::InitAudioDevice() { Av().LoadAudioDevice(); }
IVideoDevice* CAvDeviceManager::GetVideoDevice(int32_t index) { return Av().GetVideoDevice(index); }
bool CAvDeviceManager::SetVideoDeviceParam(uint8_t id) { return Av().SetVideoDeviceParam(id); }
IVideoRenderManager* CAvDeviceManager::GetLocalRender(int32_t index) { return Av().GetLocalRender(index); }
int32_t CAvDeviceManager::GetVideoDeviceCount() { return Av().GetVideoDeviceCount(); }
void CAvDeviceManager::EnableVideoDevice(bool enable) { Av().EnableVideoDevice(enable); }

void CAvDeviceManager::GetNewDefaultAudioDevice(AudioParam& param, bool playback) {
    const bool capture = !playback;
    const int32_t count = Av().GetAudioDeviceCount(capture);
    if (count == 0) return;
    std::string& name = playback ? param.strLastPlayDevName : param.strLastCapDevName;
    int32_t& index = playback ? param.nPlayDevIndex : param.nCapDevIndex;
    if (!name.empty()) {
        const int32_t position = Av().GetAudioDeviceIndexByName(name, capture);
        if (position >= 0) {
            index = position;
            return;
        }
        name.clear();
    }
    const int32_t preferred = Conf().FindOnePriorityDevice(playback ? PriorityDevice::TYPE_SPEAKER
                                                                    : PriorityDevice::TYPE_MICROPHONE);
    index = preferred >= 0 && preferred < count ? preferred : 0;
    std::string deviceName;
    if (Av().GetAudioDeviceInfo(index, &deviceName, capture)) name = deviceName;
}

bool CAvDeviceManager::SetDefaultSpeakerAndMic() {
    CConfConfig* config = Conf().GetConfConfig();
    if (!config) return false;
    AudioParam param;
    config->ReadAudioParam(param);
    GetNewDefaultAudioDevice(param, true);
    GetNewDefaultAudioDevice(param, false);
    config->WriteAudioParam(param);
    return true;
}

bool CAvDeviceManager::StartStoredAudio(bool capture) {
    CConfConfig* config = Conf().GetConfConfig();
    if (!config) return false;
    AudioParam param;
    config->ReadAudioParam(param);
    const int32_t index = capture ? param.nCapDevIndex : param.nPlayDevIndex;
    if (index < 0) return true;
    if ((capture ? Av().StartCapture(index) : Av().StartPlay(index)) < 0) {
        if (capture)
            DesktopLogPrint(4, "CAvDeviceManager::StartAudioCapture %d Failed.\n", index);
        else
            DesktopLogPrint(4, "CAvDeviceManager::StartAudioPlayer %d Failed.\n", index);
        return false;
    }
    return true;
}

bool CAvDeviceManager::StartAudioCapture() { return StartStoredAudio(true); }
bool CAvDeviceManager::StartAudioPlayer() { return StartStoredAudio(false); }

bool CAvDeviceManager::ApplyAudioParam(AudioParam& param, uint32_t userID) {
    CConfDataContainer& conf = Conf();
    conf.SetErrorCode(0);
    CConfConfig* config = conf.GetConfConfig();
    if (!config) return false;
    AudioParam old;
    config->ReadAudioParam(old);
    RoomUserInfo local;
    conf.GetUserManager().GetLocalUser(local);

    if (userID != 0) {
        GetUserAudioDeviceIndex(userID, param.nPlayDevIndex, false);
        if (param.nPlayDevIndex < 0) {
            param.nPlayDevIndex = old.nPlayDevIndex;
            param.strLastPlayDevName = old.strLastPlayDevName;
        }
    }
    std::string name;
    if (Av().GetAudioDeviceInfo(param.nPlayDevIndex, &name, false)) {
        param.strLastPlayDevName = name;
        if (name != old.strLastPlayDevName || param.nPlayDevIndex != old.nPlayDevIndex) {
            const int32_t hr = Av().StartPlay(param.nPlayDevIndex);
            if (hr < 0) {
                DesktopLogPrint(4, "StartPlay Failed:%d\xEF\xBC\x81[%s] [%d] \n", hr, name.c_str(), param.nPlayDevIndex);
                conf.SetErrorCode(kPlaybackFailed);
            }
        }
    }

    if (userID != 0) {
        GetUserAudioDeviceIndex(userID, param.nCapDevIndex, true);
        if (param.nCapDevIndex < 0) {
            param.nCapDevIndex = old.nCapDevIndex;
            param.strLastCapDevName = old.strLastCapDevName;
        }
    }
    name.clear();
    if (Av().GetAudioDeviceInfo(param.nCapDevIndex, &name, true)) {
        param.strLastCapDevName = name;
        if (name != old.strLastCapDevName || param.nCapDevIndex != old.nCapDevIndex) {
            const int32_t hr = Av().StartCapture(param.nCapDevIndex);
            if (hr >= 0) {
                local.audioChannel.bHasAudio = 1;
            } else {
                DesktopLogPrint(4, "StartCapture Failed:%d\xEF\xBC\x81[%s] [%d] \n", hr, name.c_str(), param.nCapDevIndex);
                local.audioChannel.bHasAudio = 0;
                conf.SetErrorCode(kCaptureFailed);
            }
            local.audioChannel.nCapDevIndex = param.nCapDevIndex;
            conf.GetUserManager().ModifyUser(local.dwUserID, local);
            AudioChannel announced = local.audioChannel;
            announced.nOperation = 2;
            conf.GetMsgProcessor().WriteUserAudioInfo(local.dwUserID, announced);
        }
    }

    Av().SetAudioParam(param, true);
    config->WriteAudioParam(param);
    return local.audioChannel.bHasAudio != 0;
}

bool CAvDeviceManager::GetUserAudioDeviceIndex(uint32_t userID, int32_t& index, bool capture) {
    auto it = m_userAudioIndex.find(userID);
    if (it == m_userAudioIndex.end()) return false;
    for (const AudioIndex& entry : it->second) {
        if (entry.index == index && entry.capture == capture)
            index = Av().GetAudioDeviceIndexByName(entry.name, capture);
    }
    return index >= 0;
}

uint32_t CAvDeviceManager::StartRecvUserAudio(uint32_t userID) {
    CConfDataContainer& conf = Conf();
    IMultiAVMP* media = conf.GetMultiAVMP();
    IAudioDevice* audio = Av().GetAudioDevice();
    if (!media || !audio) return 0;
    if (userID == conf.GetUserManager().GetLocalUserID()) return 0;
    RoomUserInfo user;
    uint32_t source = 0;
    if (conf.GetUserManager().GetUser(userID, user)) {
        // A user heard already is stopped first: the new source replaces the old one, which
        // would otherwise stay on the device (and in the media reception) with nothing left to
        // remove it.
        if (user.audioChannel.dwSourceID != 0) {
            audio->RemoveSource(user.audioChannel.dwSourceID);
            ClearStoredSource(userID);
            media->StopRecvMedia(CAvDataContainer::IdText(userID).c_str(), kMediaAudio, "0");
        }
        source = audio->AddSource(AUDIO_SOURCE_ENCODED, nullptr);
        user.audioChannel.dwSourceID = source;
        conf.GetUserManager().ModifyUser(userID, user);
    }
    conf.GetAudioEnergy()->AddUser(user);
    if (source != 0) media->StartRecvMedia(CAvDataContainer::IdText(userID).c_str(), kMediaAudio, "0", source);
    return source;
}

uint32_t CAvDeviceManager::StopRecvUserAudio(uint32_t userID) {
    CConfDataContainer& conf = Conf();
    conf.GetAudioEnergy()->RemoveUser(userID);
    IMultiAVMP* media = conf.GetMultiAVMP();
    IAudioDevice* audio = Av().GetAudioDevice();
    if (!media || !audio || userID == conf.GetUserManager().GetLocalUserID()) return 0;
    RoomUserInfo user;
    if (!conf.GetUserManager().GetUser(userID, user) || user.audioChannel.dwSourceID == 0) return 0;
    const uint32_t source = user.audioChannel.dwSourceID;
    audio->RemoveSource(source);
    ClearStoredSource(userID);
    media->StopRecvMedia(CAvDataContainer::IdText(userID).c_str(), kMediaAudio, "0");
    return source;
}

void CAvDeviceManager::CreateVideoComponent() {
    DesktopLogPrint(2, "%s()\n", "CreateVideoComponent");
    InitVideoDevice(true);
}

void CAvDeviceManager::InitVideoDevice(bool notifyChange) {
    DesktopLogPrint(2, "%s()\n", "InitVideoDevice");
    Av().CreateVideoDeviceComponent(notifyChange);
    AddVideoSource();
}

void CAvDeviceManager::ReleaseVideoComponent() {
    Av().ReleaseAllLocalRender();
    Av().ReleaseAllVideoDevice();
    RemoveAllDeviceIndex();
}

void CAvDeviceManager::RemoveAllDeviceIndex() {
    m_userVideoIndex.clear();
    m_userAudioIndex.clear();
}

void CAvDeviceManager::AddVideoSource(int32_t id, IVideoDevice* device) {
    CConfConfig* config = Conf().GetConfConfig();
    IMultiAVMP* media = Conf().GetMultiAVMP();
    if (!config || !media) return;
    ClientConfig client;
    config->ReadClientConfig(client);
    if (!client.config.bEnableVideo) return;
    const std::string idText = CAvDataContainer::IdText(id);
    if (media->AddSource(kMediaVideo, idText.c_str(), device) < 0) {
        DesktopLogPrint(4, "add video device failed.\n");
        return;
    }
    media->EnableWinSizeAdaptive(kMediaVideo, idText.c_str(), true);
    const VideoMaxParam max = CAvDataContainer::VideoCeiling(client.config);
    media->SetVideoSourceMaxParam(idText.c_str(), &max);
}

void CAvDeviceManager::AddVideoSource() {
    for (int32_t i = 0; i < Av().GetVideoDeviceCount(); ++i) AddVideoSource(Av().GetDeviceIDByIndex(i), Av().GetVideoDevice(i));
}

bool CAvDeviceManager::GetUserDeviceIDByIndex(uint32_t userID, int32_t index, int32_t& id) {
    auto it = m_userVideoIndex.find(userID);
    if (it == m_userVideoIndex.end()) return false;
    for (const VideoIndex& pair : it->second) {
        if (pair.index != index) continue;
        CConfConfig* config = Conf().GetConfConfig();
        ClientConfig client;
        if (config) config->ReadClientConfig(client);
        if (client.config.bEnableMultiVideo && !Av().GetVideoDeviceByID(pair.deviceID)) return false;
        id = pair.deviceID;
        return true;
    }
    return false;
}

bool CAvDeviceManager::ApplyVideoParam(VideoParam& param, uint32_t userID) {
    CConfDataContainer& conf = Conf();
    int32_t deviceID = param.nCapDevIndex;
    if (userID != 0 && !GetUserDeviceIDByIndex(userID, param.nCapDevIndex, deviceID)) {
        DesktopLogPrint(4, "ApplyVideoParam UserID = %ld nIndex = %d Failed.\n", static_cast<long>(userID),
                        param.nCapDevIndex);
        return false;
    }
    CConfConfig* config = conf.GetConfConfig();
    if (!config) return false;
    RoomUserInfo local;
    conf.GetUserManager().GetLocalUser(local);
    const uint8_t id = static_cast<uint8_t>(deviceID);
    Video_Param record;
    CAvDataContainer::InitVideoRecord(record);
    Av().GetVideoCapEncParam(id, param, record);

    IVideoDevice* device = Av().GetVideoDeviceByID(deviceID);
    VideoChannel channel;
    if (!device || !local.vclMgr.GetChannel(id, channel)) return false;
    channel.nCapDevIndex = param.nCapDevIndex;
    bool changed = false;
    if (channel.bHasVideo) {
        if (Av().SetVideoParam(device, record) < 0) {
            channel.bHasVideo = 0;
            changed = true;
        }
    } else if (device->StartCapture(&record) >= 0) {
        channel.bHasVideo = 1;
        changed = true;
    } else {
        DesktopLogPrint(4, "Start Video Capture Device %d Failed.\n", deviceID);
        conf.SetErrorCode(kCameraFailed);
    }
    local.vclMgr.ModifyChannel(id, channel);
    if (IMultiAVMP* media = conf.GetMultiAVMP()) {
        media->EnableWinSizeAdaptive(kMediaVideo, CAvDataContainer::IdText(deviceID).c_str(), true);
        Av().SetMaxParamToMultiAVMP(media, id);
    }
    if (changed) conf.GetUserManager().ModifyUser(local.dwUserID, local);
    config->WriteVideoParam(param, id);
    tagUserLastConfigInfo last;
    config->ReadUserLastConfigInfo(last);
    last.dwUserID = local.dwUserID;
    last.dwRoomID = conf.GetCurrentRoomInfo().dwRoomID;
    config->WriteUserLastConfigInfo(last);
    return channel.bHasVideo != 0;
}

bool CAvDeviceManager::ApplyRemoteVideoParam(VideoParam& param, uint32_t userID) {
    if (CConfConfig* config = Conf().GetConfConfig()) {
        ClientConfig client;
        config->ReadClientConfig(client);
    }
    return ApplyVideoParam(param, userID);
}

void CAvDeviceManager::SetOldVideoChannel(const std::map<uint32_t, VideoChannel>& channels) {
    m_oldVideoChannels.clear();
    for (const auto& [id, channel] : channels) m_oldVideoChannels.push_back(id);
}
