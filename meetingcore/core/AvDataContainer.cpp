#include "meetingcore/core/AvDataContainer.h"

#include <cstdint>
#include <cstring>
#include <cwchar>

#include "ZODudu/WAVDevice/IAudioDevice.h"
#include "ZODudu/WAVDevice/IVideoRenderManager.h"
#include "ZODudu/wmultiavmp/IMultiAVMP.h"
#include "framecore/base/WCommonUtil.h"
#include "framecore/base/WTextConv.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "meetingcore/records/DesktopLog.h"

namespace {

constexpr uint32_t kNameChars = 256;

CConfConfig* Config() { return CConfDataContainer::getInstance().GetConfConfig(); }

// A name the device wrote into a zeroed buffer of 256 wide characters, as UTF-8 of at most
// 255 bytes (a longer one is cut at a character boundary).
std::string Utf8Name(const wchar_t* name) {
    char buffer[kNameChars] = {0};
    WBASELIB::ConvertUnicodeToUtf8(name, buffer, sizeof(buffer));
    return buffer;
}

}  // namespace

std::string CAvDataContainer::IdText(int32_t id) {
    std::string text;
    commonutil::ToAString(id, &text);
    return text;
}

std::string CAvDataContainer::IdText(uint32_t id) {
    std::string text;
    commonutil::ToAString(id, &text);
    return text;
}

CAvDataContainer& CAvDataContainer::GetInstance() {
    static CAvDataContainer instance;
    return instance;
}

CAvDataContainer::CAvDataContainer() { std::memset(m_records, 0, sizeof(m_records)); }

void CAvDataContainer::CreateAudioComponent() {
    DesktopLogPrint(2, "%s()\n", "CreateAudioComponent");
    CConfConfig* config = Config();
    IComponentFactory* factory = CConfDataContainer::getInstance().GetComponentFactory();
    if (!config || !factory) return;
    ClientConfig client;
    config->ReadClientConfig(client);
    ReleaseAudioComponent();
    if (!client.config.bEnableAudio) return;
    DesktopLogPrint(2, "Creating audio device.\n");
    IAudioDevice* device = nullptr;
    const HRESULT hr = factory->CreateComponent(CLSID_AudioDevice, IID_IAudioDevice, nullptr,
                                                reinterpret_cast<void**>(&device));
    if (FAILED(hr)) {
        DesktopLogPrint(4, "Create Audio Device Component Failed.\n");
        if (device) device->Release();
        device = nullptr;
    }
    m_pAudioDevice = device;
}

void CAvDataContainer::ReleaseAudioComponent() {
    if (!m_pAudioDevice) return;
    // The users' mixer sources live in this device: a later start of their audio must not
    // remove an id of the old device from the new one.
    CConfDataContainer& conf = CConfDataContainer::getInstance();
    conf.GetUserManager().ClearAudioSources();
    conf.GetMainRoomUserManager().ClearAudioSources();
    m_pAudioDevice->StopAudioDevice();
    m_pAudioDevice->Release();
    m_pAudioDevice = nullptr;
    ++m_audioReleases;
    DesktopLogPrint(2, "Release audio device.\n");
}

int32_t CAvDataContainer::StartCapture(int32_t index) {
    if (!m_pAudioDevice) return E_FAIL;
    m_pAudioDevice->StopCapture();
    const HRESULT hr = m_pAudioDevice->StartCapture(index);
    DesktopLogPrint(2, "CAvDataContainer::StartCapture index:%d, hr:%d.\n", index, hr);
    return hr;
}

int32_t CAvDataContainer::StartPlay(int32_t index) {
    if (!m_pAudioDevice) return 1;
    m_pAudioDevice->StopPlay();
    const HRESULT hr = m_pAudioDevice->StartPlay(index);
    DesktopLogPrint(2, "CAvDataContainer::StartPlay index:%d, hr:%d.\n", index, hr);
    return hr;
}

int32_t CAvDataContainer::GetAudioDeviceCount(bool capture) {
    if (!m_pAudioDevice) return 0;
    return capture ? m_pAudioDevice->GetCapDevicesCount() : m_pAudioDevice->GetPlayDevicesCount();
}

bool CAvDataContainer::GetAudioDeviceInfo(int32_t index, std::string* out, bool capture) {
    if (!out || !m_pAudioDevice) return false;
    wchar_t name[kNameChars] = {0};
    const HRESULT hr = capture ? m_pAudioDevice->GetCapDeviceInfo(index, name, kNameChars)
                               : m_pAudioDevice->GetPlayDeviceInfo(index, name, kNameChars);
    if (hr < 0) return false;
    name[kNameChars - 1] = 0;
    *out = Utf8Name(name);
    return true;
}

void CAvDataContainer::LoadAudioDevice() {
    DesktopLogPrint(2, "CAvDataContainer::LoadAudioDevice.\n");
    m_capNames.clear();
    m_playNames.clear();
    LoadAudioCapDevice();
    LoadAudioPlayDevice();
}

// The lists hold UTF-8, as GetAudioDeviceInfo gives the names: stored names and the priority
// list (both UTF-8) then match devices whose names are not ASCII.
void CAvDataContainer::LoadAudioCapDevice() { LoadAudioNames(true); }
void CAvDataContainer::LoadAudioPlayDevice() { LoadAudioNames(false); }

void CAvDataContainer::LoadAudioNames(bool capture) {
    if (!m_pAudioDevice) return;
    std::vector<std::string>& names = capture ? m_capNames : m_playNames;
    const int32_t count = capture ? m_pAudioDevice->GetCapDevicesCount() : m_pAudioDevice->GetPlayDevicesCount();
    if (capture)
        DesktopLogPrint(2, "LoadAudioCapDevice::m_pAudioDevice->GetCapDevicesCount() = %d\n", count);
    else
        DesktopLogPrint(2, "LoadAudioPlayDevice::m_pAudioDevice->GetPlayDevicesCount() = %d\n", count);
    for (int32_t i = 0; i < count; ++i) {
        wchar_t name[kNameChars] = {0};
        if (capture)
            m_pAudioDevice->GetCapDeviceInfo(i, name, kNameChars);
        else
            m_pAudioDevice->GetPlayDeviceInfo(i, name, kNameChars);
        name[kNameChars - 1] = 0;
        names.push_back(Utf8Name(name));
    }
}

int32_t CAvDataContainer::GetAudioDeviceIndexByName(const std::string& text, bool capture) const {
    const std::vector<std::string>& names = capture ? m_capNames : m_playNames;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == text) return static_cast<int32_t>(i);
    return -1;
}

int32_t CAvDataContainer::SetAudioParam(const AudioParam& param, bool setVolume) {
    if (!m_pAudioDevice) return 0;
    DesktopLogPrint(2,
                    "----->\nparam.nCapDevIndex:%d.param.strLastCapDevName:%s.param.nPlayDevIndex:%d."
                    "param.strLastPlayDevName:%s.param.bAudioEngine:%d.param.nCapInput:%d.param.nCapVolume:%d."
                    "param.nPlayVolume:%d. <-----\n",
                    param.nCapDevIndex, param.strLastCapDevName.c_str(), param.nPlayDevIndex,
                    param.strLastPlayDevName.c_str(), param.bAudioEngine, param.nCapInput, param.nCapVolume,
                    param.nPlayVolume);
    m_pAudioDevice->SetAudioEngine(param.bAudioEngine);
    m_pAudioDevice->SetCapInputType(static_cast<uint32_t>(param.nCapInput));
    if (setVolume) {
        m_pAudioDevice->SetCapVolume(param.nCapVolume);
        m_pAudioDevice->SetPlayVolume(param.nPlayVolume);
        m_pAudioDevice->SetCapMute(param.nCapVolume == 0);
        m_pAudioDevice->SetPlayMute(param.nPlayVolume == 0);
    }
    DesktopLogPrint(2,
                    "=======>\nparam.nAEC:%d.param.nANS:%d.param.nVAD:%d.param.nAGC:%d.param.nEncoderID:%d."
                    "param.bCapVolumeAutoAdjust:%d. <======\n",
                    param.nAEC, param.nANS, param.nVAD, param.nAGC, param.nEncoderID, param.bCapVolumeAutoAdjust);
    int32_t values[] = {param.nAEC, param.nANS, param.nVAD, param.nAGC, param.nEncoderID};
    const int32_t ids[] = {AUDIO_PARAM_AEC, AUDIO_PARAM_ANS, AUDIO_PARAM_VAD, AUDIO_PARAM_AGC, AUDIO_PARAM_CODEC};
    for (size_t i = 0; i < sizeof(ids) / sizeof(ids[0]); ++i) m_pAudioDevice->SetParam(ids[i], &values[i], 4);
    uint8_t autoAdjust = param.bCapVolumeAutoAdjust;
    m_pAudioDevice->SetParam(AUDIO_PARAM_AEC_OPTION, &autoAdjust, 1);
    if (IMultiAVMP* media = CConfDataContainer::getInstance().GetMultiAVMP()) media->EnableWinSizeAdaptive(1, "0", true);
    return 0;
}

void CAvDataContainer::CreateVideoDeviceComponent(bool notifyChange) {
    DesktopLogPrint(2, "%s()\n", "CreateVideoDeviceComponent");
    IComponentFactory* factory = CConfDataContainer::getInstance().GetComponentFactory();
    CConfConfig* config = Config();
    if (!factory || !config) return;
    ClientConfig client;
    config->ReadClientConfig(client);
    if (!client.config.bEnableVideo) return;
    int32_t i = 0;
    do {
        IVideoDevice* device = nullptr;
        const HRESULT hr = factory->CreateComponent(CLSID_VideoDevice, IID_IVideoDevice, nullptr,
                                                    reinterpret_cast<void**>(&device));
        if (FAILED(hr) || !device) {
            DesktopLogPrint(4, "Create Video Device Component Failed.\n");
            if (device) device->Release();
            break;
        }
        if (m_nVideoDevCount == 0) {
            if (notifyChange) device->NotifyCapDeviceChange();
            int32_t count = device->GetCapDevicesCount();
            if (count <= 0) {
                device->Release();
                break;
            }
            if (count > kMaxVideoDevices) count = kMaxVideoDevices;
            if (!client.config.bEnableMultiVideo) count = 1;
            m_nVideoDevCount = count;
            std::memset(m_records, 0, sizeof(m_records));
            m_nFilledCount = device->GetCapDeviceInfo(m_records, kDeviceRecords);
        }
        const int32_t id = m_records[i].nDeviceIndex;
        if (!AddVideoDevice(id, device)) {
            // The id is held by an earlier device, which stays: this one would be lost.
            device->Release();
        } else {
            IVideoRenderManager* render = nullptr;
            if (FAILED(device->QueryInterface(IID_IVideoRenderManager, reinterpret_cast<void**>(&render))) ||
                !render) {
                DesktopLogPrint(4, "Query Local VideoRenderManager Interface Failed.\n");
            } else if (!AddRenderManager(id, render)) {
                render->Release();
            }
        }
        if (!GetVideoDevice(0)) break;
        ++i;
    } while (i < m_nVideoDevCount);
}

bool CAvDataContainer::AddVideoDevice(int32_t id, IVideoDevice* device) {
    DesktopLogPrint(2, "Device Data Add VideoDevice ID = %d.\n", id);
    std::lock_guard<std::mutex> hold(m_videoLock);
    return m_videoDevices.emplace(id, device).second;
}

bool CAvDataContainer::AddRenderManager(int32_t id, IVideoRenderManager* render) {
    DesktopLogPrint(2, "Device Data Add RenderManager ID = %d.\n", id);
    return m_localRenders.emplace(id, render).second;
}

IVideoDevice* CAvDataContainer::GetVideoDevice(int32_t index) {
    if (index < 0 || index >= GetVideoDeviceCount()) return nullptr;
    return std::next(m_videoDevices.begin(), index)->second;
}

IVideoDevice* CAvDataContainer::HoldVideoDevice(int32_t index) {
    std::lock_guard<std::mutex> hold(m_videoLock);
    IVideoDevice* device = GetVideoDevice(index);
    if (device) device->AddRef();
    return device;
}

IVideoDevice* CAvDataContainer::GetVideoDeviceByID(int32_t id) {
    auto it = m_videoDevices.find(id);
    return it == m_videoDevices.end() ? nullptr : it->second;
}

int32_t CAvDataContainer::GetDeviceIDByIndex(int32_t index) const {
    if (index < 0 || index >= GetVideoDeviceCount()) return -1;
    return std::next(m_videoDevices.begin(), index)->first;
}

IVideoRenderManager* CAvDataContainer::GetLocalRender(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(m_localRenders.size())) return nullptr;
    return std::next(m_localRenders.begin(), index)->second;
}

void CAvDataContainer::ReleaseAllLocalRender() {
    for (auto& [id, render] : m_localRenders) {
        render->Release();
        DesktopLogPrint(2, "Device Data Release RenderManager ID = %d.\n", id);
    }
    m_localRenders.clear();
}

void CAvDataContainer::ReleaseAllVideoDevice() {
    // Out of the table first, so no frame can take a camera that is going.
    std::map<int32_t, IVideoDevice*> going;
    {
        std::lock_guard<std::mutex> hold(m_videoLock);
        going.swap(m_videoDevices);
    }
    for (auto& [id, device] : going) {
        device->StopCapture();
        device->Release();
        DesktopLogPrint(2, "Device Data Release VideoDevice ID = %d.\n", id);
    }
    m_nVideoDevCount = 0;
    m_nFilledCount = 0;
    std::memset(m_records, 0, sizeof(m_records));
}

void CAvDataContainer::EnableVideoDevice(bool enable) {
    for (auto& [id, device] : m_videoDevices) device->Enable(enable);
}

int32_t CAvDataContainer::GetDeviceIDByName(const wchar_t* name) const {
    if (!name) return -1;
    const int32_t filled = m_nFilledCount < kDeviceRecords ? m_nFilledCount : kDeviceRecords;
    for (int32_t i = 0; i < filled; ++i) {
        if (std::wcsstr(m_records[i].szDeviceName, name) != nullptr) return m_records[i].nDeviceIndex;
    }
    return -1;
}

void CAvDataContainer::InitVideoRecord(Video_Param& record) {
    std::memset(&record, 0, sizeof(record));
    record.EncParam.cTemporalLayerNum = record.EncParam.cSpatialLayerNum = record.EncParam.cQualityLayerNum = 1;
}

void CAvDataContainer::GetVideoCapEncParam(uint8_t id, const VideoParam& param, Video_Param& record) {
    Video_Capture_Param& cap = record.CapParam;
    cap.nCapDevIndex = id;
    cap.nWidth = param.nWidth;
    cap.nHeight = param.nHeigth;
    cap.nFrameRate = param.nFrameRate;
    cap.nVideoInputIndex = param.nVideoInput;
    cap.nVideoStandand = param.nVideoStandand;
    cap.bVideoDenoise = param.bDenoise;
    cap.bVFlip = param.bVSlip;
    cap.nVideoCsp = static_cast<uint32_t>(param.nVideoCsp);
    cap.bHFlip = param.bHFlip;
    cap.nBeautyLevel = static_cast<uint32_t>(param.nBeautyLevel);
    Video_Encoder_Param& enc = record.EncParam;
    enc.nRotation = param.rotationAngle;
    enc.nEncoderID = param.nEncoderID;
    enc.nEncoderMode = param.nEncoderMode;
    enc.nFrameRate = param.nFrameRate;
    enc.nVBRQuality = param.nVBRQuality;
    enc.nQuality = 100;
    enc.nBitRate = param.nBitrate;
    enc.nKeyFrameInterval = param.nKeyFrameInterval;
    CheckVideoParam(record);
}

void CAvDataContainer::CheckVideoParam(Video_Param& record) {
    CConfConfig* config = Config();
    if (!config) return;
    ClientConfig client;
    config->ReadClientConfig(client);
    const RoomConfig& limits = client.config;
    Video_Capture_Param& cap = record.CapParam;
    Video_Encoder_Param& enc = record.EncParam;
    if (cap.nWidth > static_cast<int64_t>(limits.dwVideoWidth)) cap.nWidth = static_cast<int32_t>(limits.dwVideoWidth);
    if (cap.nHeight > static_cast<int64_t>(limits.dwVideoHeight)) cap.nHeight = static_cast<int32_t>(limits.dwVideoHeight);
    const int64_t maxBitrate = static_cast<int64_t>(limits.dwVideoBitrate) * 1000;
    if (enc.nBitRate > maxBitrate) enc.nBitRate = static_cast<int32_t>(maxBitrate);
    const int64_t maxFrameRate = limits.dwVideoFrameRate;
    if (cap.nFrameRate > maxFrameRate) {
        // Lowered together, keeping the encoder's share of the capture rate and the key-frame
        // interval in seconds. An encoder rate of 0 leaves the interval as it is: there is no
        // interval in seconds to keep.
        const double encShare = static_cast<double>(enc.nFrameRate) / cap.nFrameRate;
        const bool keepInterval = enc.nFrameRate != 0;
        const double keySeconds = keepInterval ? static_cast<double>(enc.nKeyFrameInterval) / enc.nFrameRate : 0;
        cap.nFrameRate = static_cast<int32_t>(maxFrameRate);
        enc.nFrameRate = static_cast<int32_t>(encShare * static_cast<double>(maxFrameRate));
        if (keepInterval) enc.nKeyFrameInterval = static_cast<int32_t>(keySeconds * enc.nFrameRate);
    }
    enc.nEncoderMode = enc.nEncoderMode == 1 ? 1 : 2;
    record.profile = 0;
}

int32_t CAvDataContainer::SetVideoParam(IVideoDevice* device, const Video_Param& record) {
    if (!device) return 1;
    const HRESULT hr = device->SetParam(&record);
    const Video_Capture_Param& cap = record.CapParam;
    const Video_Encoder_Param& enc = record.EncParam;
    DesktopLogPrint(2,
                    "= SetVideoParam =====>\nresult:%d, Proflie:%d.\nCapParam.nCapDevIndex:%d, CapParam.nWidth:%d, "
                    "CapParam.nHeight:%d, CapParam.nFrameRate:%d, CapParam.nVideoInputIndex:%d, "
                    "CapParam.nVideoStandand:%d, CapParam.bVideoDenoise:%d CapParam.bVFlip:%d.\n",
                    hr, record.profile, cap.nCapDevIndex, cap.nWidth, cap.nHeight, cap.nFrameRate,
                    cap.nVideoInputIndex, cap.nVideoStandand, cap.bVideoDenoise, cap.bVFlip);
    DesktopLogPrint(2,
                    "EncParam.nEncoderID:%d, EncParam.nEncoderMode:%d, EncParam.nFrameRate:%d, "
                    "EncParam.nVBRQuality:%d, EncParam.nQuality:%d, EncParam.nBitRate:%d, "
                    "EncParam.nKeyFrameInterval:%d, EncParam.nSliceMaxSize:%d, EncParam.nEncoderProfile:%d, "
                    "EncParam.cSvc:%d, EncParam.cTemporalLayerNum:%d, EncParam.cSpatialLayerNum:%d, "
                    "EncParam.cQualityLayerNum:%d.\n<=====================\n",
                    enc.nEncoderID, enc.nEncoderMode, enc.nFrameRate, enc.nVBRQuality, enc.nQuality, enc.nBitRate,
                    enc.nKeyFrameInterval, enc.nSliceMaxSize, enc.nEncoderProfile, enc.cSvc, enc.cTemporalLayerNum,
                    enc.cSpatialLayerNum, enc.cQualityLayerNum);
    return hr;
}

bool CAvDataContainer::SetVideoDeviceParam(uint8_t id) {
    IVideoDevice* device = GetVideoDeviceByID(id);
    CConfConfig* config = Config();
    if (!device || !config) return false;
    VideoParam param;
    config->ReadVideoParam(param, id);
    Video_Param record;
    InitVideoRecord(record);
    GetVideoCapEncParam(id, param, record);
    const int32_t hr = SetVideoParam(device, record);
    if (IMultiAVMP* media = CConfDataContainer::getInstance().GetMultiAVMP()) {
        media->EnableWinSizeAdaptive(2, IdText(id).c_str(), true);
        SetMaxParamToMultiAVMP(media, id);
    }
    return hr >= 0;
}

void CAvDataContainer::SetMaxParamToMultiAVMP(IMultiAVMP* media, uint8_t id) {
    CConfConfig* config = Config();
    if (!config || !media) return;
    ClientConfig client;
    config->ReadClientConfig(client);
    const VideoMaxParam max = VideoCeiling(client.config);
    media->SetVideoSourceMaxParam(IdText(id).c_str(), &max);
}

namespace {

// A room limit as a ceiling of the media component: limits past its signed range are its top.
int32_t CeilingValue(uint64_t limit) {
    return limit > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(limit);
}

}  // namespace

VideoMaxParam CAvDataContainer::VideoCeiling(const RoomConfig& room) {
    VideoMaxParam max;
    max.nMaxWidth = CeilingValue(room.dwVideoWidth);
    max.nMaxHeight = CeilingValue(room.dwVideoHeight);
    max.nMaxFrameRate = CeilingValue(room.dwVideoFrameRate);
    max.nMaxBitrate = CeilingValue(static_cast<uint64_t>(room.dwVideoBitrate) * 1000);
    return max;
}
