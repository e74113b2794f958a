#include "Adaptor/MeetingCoreAdaptor/ConfConfigAdaptor.h"

#include "Adaptor/MeetingCoreAdaptor/AdaptorTexts.h"
#include "Classes/records/RecordConverters.h"

namespace {

using meetingcoreadaptor::NewText;

uint8_t ConfigFlag(bool b) { return b ? 1 : 0; }

// A media id the core can take for a write or a camera operation: 0 to 5.
bool ConfigSlotID(int64_t mediaID, uint8_t* slot) {
    if (mediaID < 0 || mediaID >= CConfConfig::kVideoSlots) return false;
    *slot = static_cast<uint8_t>(mediaID);
    return true;
}

void OSDItemToObj(const VideoOSDItem& in, std::shared_ptr<OSDSettingObj>& out) {
    if (out == nullptr) out = std::make_shared<OSDSettingObj>();
    out->nPos = in.nPos;
    out->nSize = in.nSize;
    out->dwColor = in.dwColor;
}

void ObjToOSDItem(const std::shared_ptr<OSDSettingObj>& in, VideoOSDItem& out) {
    if (in == nullptr) return;
    out.nPos = in->nPos;
    out.nSize = in->nSize;
    out.dwColor = static_cast<uint32_t>(in->dwColor);
}

}  // namespace

std::shared_ptr<ConfConfigAdaptor> ConfConfigAdaptor::initWithConfig(IConfConfig* config) {
    return zmplatform::make<ConfConfigAdaptor>(config);
}

// ---- general ----

bool ConfConfigAdaptor::isHardwareClient() {
    IConfConfig* c = confConfig();
    return c != nullptr && c->IsHardwareClient() != 0;
}

bool ConfConfigAdaptor::saveConfig() {
    IConfConfig* c = confConfig();
    return c != nullptr && c->SaveConfig() != 0;
}

bool ConfConfigAdaptor::loadClientConfig() {
    IConfConfig* c = confConfig();
    return c != nullptr && c->LoadClientConfig() != 0;
}

void ConfConfigAdaptor::SetDeviceID(const std::string& deviceID) {
    if (IConfConfig* c = confConfig()) c->SetDeviceID(deviceID.c_str());
}

bool ConfConfigAdaptor::ReadAppCustomParam(const std::string& name, std::string* value) {
    IConfConfig* c = confConfig();
    if (value == nullptr) return false;
    value->clear();
    if (c == nullptr) return false;
    std::string core;
    const bool found = c->ReadAppCustomParam(name.c_str(), core) != 0;
    *value = NewText(core);
    return found;
}

bool ConfConfigAdaptor::SearchP2PSoftware(std::map<uint64_t, std::string>* found) {
    IConfConfig* c = confConfig();
    if (c == nullptr || found == nullptr) return false;
    std::map<uint32_t, std::string> core;
    if (c->SearchP2PSoftware(core) == 0) return false;
    for (const auto& [number, name] : core) (*found)[number] = NewText(name);
    return true;
}

// ---- client and room configuration ----

bool ConfConfigAdaptor::ReadClientConfig(ClientConfigObj* config) {
    IConfConfig* c = confConfig();
    if (c == nullptr || config == nullptr) return false;
    ClientConfig core;
    const bool ok = c->ReadClientConfig(core) != 0;
    ConvertClientConfigToObj(core, config);
    return ok;
}

bool ConfConfigAdaptor::WriteClientConfig(const ClientConfigObj* config) {
    IConfConfig* c = confConfig();
    ClientConfig core;
    if (c == nullptr || !ConvertObjToClientConfig(config, core)) return false;
    return c->WriteClientConfig(core) != 0;
}

void ConfConfigAdaptor::AdjustByRoomConfig(const RoomConfigObj* room) {
    IConfConfig* c = confConfig();
    RoomConfig core;
    if (c != nullptr && ConvertObjToRoomConfig(room, core)) c->AdjustByRoomConfig(core);
}

// ---- login, network, video, audio, camera, caption ----

bool ConfConfigAdaptor::ReadLoginParam(LoginParamObj* param) {
    IConfConfig* c = confConfig();
    if (c == nullptr) return false;
    LoginParam core;
    const bool ok = c->ReadLoginParam(core) != 0;
    return ConvertLoginParamToObj(core, param) && ok;
}

bool ConfConfigAdaptor::WriteLoginParam(const LoginParamObj* param) {
    IConfConfig* c = confConfig();
    LoginParam core;
    if (c == nullptr || !ConvertObjToLoginParam(param, core)) return false;
    return c->WriteLoginParam(core) != 0;
}

bool ConfConfigAdaptor::ReadNetParam(NetworkParamObj* param) {
    IConfConfig* c = confConfig();
    if (c == nullptr) return false;
    NetworkParam core;
    const bool ok = c->ReadNetParam(core) != 0;
    return ConvertNetworkParamToObj(core, param) && ok;
}

bool ConfConfigAdaptor::WriteNetParam(const NetworkParamObj* param) {
    IConfConfig* c = confConfig();
    if (c == nullptr || param == nullptr) return false;
    // The stored section first: what the record does not carry keeps its stored value.
    NetworkParam core;
    c->ReadNetParam(core);
    if (!ConvertObjToNetworkParam(param, core)) return false;
    return c->WriteNetParam(core) != 0;
}

void ConfConfigAdaptor::GetDefaultNetParam(NetworkParamObj* param) {
    IConfConfig* c = confConfig();
    if (c == nullptr || param == nullptr) return;
    NetworkParam core;
    c->ReadNetParam(core);
    ConvertNetworkParamToObj(core, param);
}

bool ConfConfigAdaptor::ReadVideoParam(VideoParamObj* param, int64_t mediaID) {
    IConfConfig* c = confConfig();
    if (c == nullptr || param == nullptr || mediaID < 0) return false;
    VideoParam core;
    const uint8_t slot = mediaID > CConfConfig::kVideoSlots - 1 ? CConfConfig::kVideoSlots - 1 : static_cast<uint8_t>(mediaID);
    const bool ok = c->ReadVideoParam(core, slot) != 0;
    ConvertVideoParamToObj(core, param);
    return ok;
}

bool ConfConfigAdaptor::WriteVideoParam(const VideoParamObj* param, int64_t mediaID) {
    IConfConfig* c = confConfig();
    uint8_t slot = 0;
    VideoParam core;
    if (c == nullptr || !ConfigSlotID(mediaID, &slot) || !ConvertObjToVideoParam(param, core)) return false;
    return c->WriteVideoParam(core, slot) != 0;
}

void ConfConfigAdaptor::GetDefaultVideoParam(VideoParamObj* param) {
    IConfConfig* c = confConfig();
    if (c == nullptr || param == nullptr) return;
    VideoParam core;
    c->GetDefaultVideoParam(core);
    ConvertVideoParamToObj(core, param);
}

bool ConfConfigAdaptor::ReadAudioParam(AudioParamObj* param) {
    IConfConfig* c = confConfig();
    if (c == nullptr || param == nullptr) return false;
    AudioParam core;
    const bool ok = c->ReadAudioParam(core) != 0;
    ConvertAudioParamToObj(core, param);
    return ok;
}

bool ConfConfigAdaptor::WriteAudioParam(const AudioParamObj* param) {
    IConfConfig* c = confConfig();
    AudioParam core;
    if (c == nullptr || !ConvertObjToAudioParam(param, core)) return false;
    return c->WriteAudioParam(core) != 0;
}

void ConfConfigAdaptor::GetDefaultAudioParam(AudioParamObj* param) {
    IConfConfig* c = confConfig();
    if (c == nullptr || param == nullptr) return;
    AudioParam core;
    c->GetDefaultAudioParam(core);
    ConvertAudioParamToObj(core, param);
}

bool ConfConfigAdaptor::ReadCameraParam(CameraParamObj* param, int64_t mediaID) {
    IConfConfig* c = confConfig();
    uint8_t slot = 0;
    if (c == nullptr || param == nullptr || !ConfigSlotID(mediaID, &slot)) return false;
    CameraParam core;
    if (c->ReadCameraParam(core, slot) == 0) return false;
    param->nDevIndex = core.nDevIndex;
    param->nCameraType = core.nCameraType;
    param->nControlPort = core.nControlPort;
    param->nBaudRate = core.nBaudRate;
    param->nAddrCode = core.nAddrCode;
    return true;
}

bool ConfConfigAdaptor::WriteCameraParam(const CameraParamObj* param, int64_t mediaID) {
    IConfConfig* c = confConfig();
    uint8_t slot = 0;
    if (c == nullptr || param == nullptr || !ConfigSlotID(mediaID, &slot)) return false;
    CameraParam core;
    core.nDevIndex = param->nDevIndex;
    core.nCameraType = param->nCameraType;
    core.nControlPort = param->nControlPort;
    core.nBaudRate = param->nBaudRate;
    core.nAddrCode = param->nAddrCode;
    return c->WriteCameraParam(core, slot) != 0;
}

bool ConfConfigAdaptor::ReadCaptionParam(CaptionParamObj* param) {
    IConfConfig* c = confConfig();
    if (c == nullptr || param == nullptr) return false;
    CaptionParam core;
    const bool ok = c->ReadCaptionParam(core) != 0;
    ConvertCaptionParamToObj(core, param);
    return ok;
}

bool ConfConfigAdaptor::WriteCaptionParam(const CaptionParamObj* param) {
    IConfConfig* c = confConfig();
    CaptionParam core;
    if (c == nullptr || !ConvertObjToCaptionParam(param, core)) return false;
    return c->WriteCaptionParam(core) != 0;
}

// ---- sections converted here ----

bool ConfConfigAdaptor::ReadSysParam(SysParamObj* param) {
    IConfConfig* c = confConfig();
    if (c == nullptr || param == nullptr) return false;
    SysParam core;
    const bool ok = c->ReadSysParam(core) != 0;
    param->wLanguage = core.wLanguage;
    param->bNotifyP2PSoftware = core.bNotifyP2PSoftware != 0;
    param->strUpgradeSilentVersion = NewText(core.strUpgradeSilentVersion);
    param->bAutoRun = core.bAutoRun != 0;
    param->bShowDept = core.bShowDept != 0;
    return ok;
}

bool ConfConfigAdaptor::WriteSysParam(const SysParamObj* param) {
    IConfConfig* c = confConfig();
    if (c == nullptr || param == nullptr) return false;
    SysParam core;
    c->ReadSysParam(core);
    core.wLanguage = param->wLanguage;
    core.bNotifyP2PSoftware = ConfigFlag(param->bNotifyP2PSoftware);
    core.strUpgradeSilentVersion = param->strUpgradeSilentVersion;
    core.bAutoRun = ConfigFlag(param->bAutoRun);
    core.bShowDept = ConfigFlag(param->bShowDept);
    return c->WriteSysParam(core) != 0;
}

bool ConfConfigAdaptor::ReadAVParam(AVParamObj* param) {
    IConfConfig* c = confConfig();
    if (c == nullptr || param == nullptr) return false;
    AVParam core;
    const bool ok = c->ReadAVParam(core) != 0;
    param->wVideoPollTime = core.wVideoPollTime;
    param->nVideoDispMode = core.nVideoDispMode;
    param->bOpenScreenDevice = core.bOpenScreenDevice != 0;
    param->bVNCShareStopVideoBrd = core.bVNCShareStopVideoBrd != 0;
    param->bMediaShareStopVideoBrd = core.bMediaShareStopVideoBrd != 0;
    param->nLastAudioCapDevCount = core.nLastAudioCapDevCount;
    param->nLastAudioPlayDevCount = core.nLastAudioPlayDevCount;
    param->strPhotoPath = NewText(core.strPhotoPath);
    param->strTestSoundAudioPath = NewText(core.strTestSoundAudioPath);
    return ok;
}

bool ConfConfigAdaptor::WriteAVParam(const AVParamObj* param) {
    IConfConfig* c = confConfig();
    if (c == nullptr || param == nullptr) return false;
    AVParam core;
    c->ReadAVParam(core);
    core.wVideoPollTime = param->wVideoPollTime;
    core.nVideoDispMode = param->nVideoDispMode;
    core.bOpenScreenDevice = ConfigFlag(param->bOpenScreenDevice);
    core.bVNCShareStopVideoBrd = ConfigFlag(param->bVNCShareStopVideoBrd);
    core.bMediaShareStopVideoBrd = ConfigFlag(param->bMediaShareStopVideoBrd);
    core.nLastAudioCapDevCount = param->nLastAudioCapDevCount;
    core.nLastAudioPlayDevCount = param->nLastAudioPlayDevCount;
    core.strPhotoPath = param->strPhotoPath;
    core.strTestSoundAudioPath = param->strTestSoundAudioPath;
    return c->WriteAVParam(core) != 0;
}

bool ConfConfigAdaptor::ReadFileParam(FileParamObj* param) {
    IConfConfig* c = confConfig();
    if (c == nullptr || param == nullptr) return false;
    FileParam core;
    const bool ok = c->ReadFileParam(core) != 0;
    param->strDownloadFilePath = NewText(core.strDownloadFilePath);
    param->strFileFixedFolder = NewText(core.strFileFixedFolder);
    return ok;
}

bool ConfConfigAdaptor::WriteFileParam(const FileParamObj* param) {
    IConfConfig* c = confConfig();
    if (c == nullptr || param == nullptr) return false;
    FileParam core;
    c->ReadFileParam(core);
    core.strDownloadFilePath = param->strDownloadFilePath;
    core.strFileFixedFolder = param->strFileFixedFolder;
    return c->WriteFileParam(core) != 0;
}

bool ConfConfigAdaptor::ReadRecordParam(RecordParamObj* param) {
    IConfConfig* c = confConfig();
    if (c == nullptr || param == nullptr) return false;
    RecordParam core;
    const bool ok = c->ReadRecordParam(core) != 0;
    param->nRecordType = core.nRecordType;
    param->nRecordQuality = core.nRecordQuality;
    param->nRecordProfile = core.nRecordProfile;
    param->nRecordRect = core.nRecordRect;
    param->nRecordLeft = core.nRecordLeft;
    param->nRecordTop = core.nRecordTop;
    param->nRecordWidth = core.nRecordWidth;
    param->nRecordHeight = core.nRecordHeight;
    param->bClipUponWnd = core.bClipUponWnd != 0;
    param->bRecordAudio = core.bRecordAudio != 0;
    param->bRecordVideo = core.bRecordVideo != 0;
    param->bRecordChat = core.bRecordChat != 0;
    param->bRecordWB = core.bRecordWB != 0;
    param->bRecordWE = core.bRecordWE != 0;
    param->bRecordVNC = core.bRecordVNC != 0;
    param->dwMaxFileSize = core.dwMaxFileSize;
    param->strRecordPath = NewText(core.strRecordPath);
    return ok;
}

bool ConfConfigAdaptor::WriteRecordParam(const RecordParamObj* param) {
    IConfConfig* c = confConfig();
    if (c == nullptr || param == nullptr) return false;
    RecordParam core;
    c->ReadRecordParam(core);
    core.nRecordType = param->nRecordType;
    core.nRecordQuality = param->nRecordQuality;
    core.nRecordProfile = param->nRecordProfile;
    core.nRecordRect = param->nRecordRect;
    core.nRecordLeft = param->nRecordLeft;
    core.nRecordTop = param->nRecordTop;
    core.nRecordWidth = param->nRecordWidth;
    core.nRecordHeight = param->nRecordHeight;
    core.bClipUponWnd = ConfigFlag(param->bClipUponWnd);
    core.bRecordAudio = ConfigFlag(param->bRecordAudio);
    core.bRecordVideo = ConfigFlag(param->bRecordVideo);
    core.bRecordChat = ConfigFlag(param->bRecordChat);
    core.bRecordWB = ConfigFlag(param->bRecordWB);
    core.bRecordWE = ConfigFlag(param->bRecordWE);
    core.bRecordVNC = ConfigFlag(param->bRecordVNC);
    core.dwMaxFileSize = static_cast<uint32_t>(param->dwMaxFileSize);
    core.strRecordPath = param->strRecordPath;
    return c->WriteRecordParam(core) != 0;
}

bool ConfConfigAdaptor::ReadLocalRecordParam(LocalRecordParamObj* param) {
    IConfConfig* c = confConfig();
    if (c == nullptr || param == nullptr) return false;
    LocalRecordParam core;
    const bool ok = c->ReadLocalRecordParam(core) != 0;
    param->bEnableLocalRecord = core.bEnableLocalRecord != 0;
    param->bRecordAudio = core.bRecordAudio != 0;
    param->bRecordVideo = core.bRecordVideo != 0;
    param->strRecordPath = NewText(core.strRecordPath);
    param->dwSaveDays = core.dwSaveDays;
    param->dwMaxFileSize = core.dwMaxFileSize;
    return ok;
}

bool ConfConfigAdaptor::WriteLocalRecordParam(const LocalRecordParamObj* param) {
    IConfConfig* c = confConfig();
    if (c == nullptr || param == nullptr) return false;
    LocalRecordParam core;
    c->ReadLocalRecordParam(core);
    core.bEnableLocalRecord = ConfigFlag(param->bEnableLocalRecord);
    core.bRecordAudio = ConfigFlag(param->bRecordAudio);
    core.bRecordVideo = ConfigFlag(param->bRecordVideo);
    core.strRecordPath = param->strRecordPath;
    core.dwSaveDays = static_cast<uint32_t>(param->dwSaveDays);
    core.dwMaxFileSize = static_cast<uint32_t>(param->dwMaxFileSize);
    return c->WriteLocalRecordParam(core) != 0;
}

bool ConfConfigAdaptor::ReadMediaShareParam(MediaShareParamObj* param) {
    IConfConfig* c = confConfig();
    if (c == nullptr || param == nullptr) return false;
    MediaShareParam core;
    const bool ok = c->ReadMediaShareParam(core) != 0;
    param->nAudioEncoderID = core.nAudioEncoderID;
    param->nAudioFEC = core.nAudioFEC;
    param->nVideoEncoderID = core.nVideoEncoderID;
    param->nVideoFrameRate = core.nVideoFrameRate;
    param->nVideoBitrate = core.nVideoBitrate;
    param->bShareAudio = core.bShareAudio != 0;
    param->bShareVideo = core.bShareVideo != 0;
    param->bUserRawVideSize = core.bUserRawVideSize != 0;
    param->bAutoAdjust = core.bAutoAdjust != 0;
    param->bShowPlayList = core.bShowPlayList != 0;
    for (const std::string& item : core.lsPlayList) param->lsPlayList.push_back(NewText(item));
    return ok;
}

bool ConfConfigAdaptor::WriteMediaShareParam(const MediaShareParamObj* param) {
    IConfConfig* c = confConfig();
    if (c == nullptr || param == nullptr) return false;
    MediaShareParam core;
    c->ReadMediaShareParam(core);
    core.nAudioEncoderID = param->nAudioEncoderID;
    core.nAudioFEC = param->nAudioFEC;
    core.nVideoEncoderID = param->nVideoEncoderID;
    core.nVideoFrameRate = param->nVideoFrameRate;
    core.nVideoBitrate = param->nVideoBitrate;
    core.bShareAudio = ConfigFlag(param->bShareAudio);
    core.bShareVideo = ConfigFlag(param->bShareVideo);
    core.bUserRawVideSize = ConfigFlag(param->bUserRawVideSize);
    core.bAutoAdjust = ConfigFlag(param->bAutoAdjust);
    core.bShowPlayList = ConfigFlag(param->bShowPlayList);
    core.lsPlayList.assign(param->lsPlayList.begin(), param->lsPlayList.end());
    return c->WriteMediaShareParam(core) != 0;
}

bool ConfConfigAdaptor::msgNotifyParamToObj(const MsgNotifyParam& in, MsgNotifyParamObj* out) {
    if (out == nullptr) return false;
    out->bMsgFlashWindow = in.bMsgFlashWindow != 0;
    out->bMsgAudioNotify = in.bMsgAudioNotify != 0;
    out->bMsgPopupWindow = in.bMsgPopupWindow != 0;
    out->bMsgHotShow = in.bMsgHotShow != 0;
    out->strMsgNotifyAudioPath = NewText(in.strMsgNotifyAudioPath);
    out->bKnockWndNotify = in.bKnockWndNotify != 0;
    out->bKnockAudioNotify = in.bKnockAudioNotify != 0;
    out->strKnockNotifyAudioPath = NewText(in.strKnockNotifyAudioPath);
    out->bShowUserTips = in.bShowUserTips != 0;
    out->bSaveChatMsg = in.bSaveChatMsg != 0;
    out->strChatmsgSavePath = NewText(in.strChatmsgSavePath);
    return true;
}

bool ConfConfigAdaptor::ReadMsgNotifyParam(MsgNotifyParamObj* param) {
    IConfConfig* c = confConfig();
    if (c == nullptr || param == nullptr) return false;
    MsgNotifyParam core;
    const bool ok = c->ReadMsgNotifyParam(core) != 0;
    msgNotifyParamToObj(core, param);
    return ok;
}

bool ConfConfigAdaptor::WriteMsgNotifyParam(const MsgNotifyParamObj* param) {
    IConfConfig* c = confConfig();
    if (c == nullptr || param == nullptr) return false;
    MsgNotifyParam core;
    c->ReadMsgNotifyParam(core);
    core.bMsgFlashWindow = ConfigFlag(param->bMsgFlashWindow);
    core.bMsgAudioNotify = ConfigFlag(param->bMsgAudioNotify);
    core.bMsgPopupWindow = ConfigFlag(param->bMsgPopupWindow);
    core.bMsgHotShow = ConfigFlag(param->bMsgHotShow);
    core.strMsgNotifyAudioPath = param->strMsgNotifyAudioPath;
    core.bKnockWndNotify = ConfigFlag(param->bKnockWndNotify);
    core.bKnockAudioNotify = ConfigFlag(param->bKnockAudioNotify);
    core.strKnockNotifyAudioPath = param->strKnockNotifyAudioPath;
    core.bShowUserTips = ConfigFlag(param->bShowUserTips);
    core.bSaveChatMsg = ConfigFlag(param->bSaveChatMsg);
    core.strChatmsgSavePath = param->strChatmsgSavePath;
    return c->WriteMsgNotifyParam(core) != 0;
}

void ConfConfigAdaptor::GetDefaultMsgNotifyParam(MsgNotifyParamObj* param) {
    IConfConfig* c = confConfig();
    if (c == nullptr || param == nullptr) return;
    MsgNotifyParam core;
    c->GetDefaultMsgNotifyParam(core);
    msgNotifyParamToObj(core, param);
}

bool ConfConfigAdaptor::videoOSDParamToObj(const VideoOSDParam& in, VideoOSDParamObj* out) {
    if (out == nullptr) return false;
    OSDItemToObj(in.DateTime, out->DateTime);
    OSDItemToObj(in.UserName, out->UserName);
    return true;
}

bool ConfConfigAdaptor::ReadOSDParam(VideoOSDParamObj* param) {
    IConfConfig* c = confConfig();
    if (c == nullptr || param == nullptr) return false;
    VideoOSDParam core;
    const bool ok = c->ReadOSDParam(core) != 0;
    videoOSDParamToObj(core, param);
    return ok;
}

bool ConfConfigAdaptor::WriteOSDParam(const VideoOSDParamObj* param) {
    IConfConfig* c = confConfig();
    if (c == nullptr || param == nullptr) return false;
    VideoOSDParam core;
    c->ReadOSDParam(core);
    ObjToOSDItem(param->DateTime, core.DateTime);
    ObjToOSDItem(param->UserName, core.UserName);
    return c->WriteOSDParam(core) != 0;
}

void ConfConfigAdaptor::GetDefaultOSDParam(VideoOSDParamObj* param) {
    IConfConfig* c = confConfig();
    if (c == nullptr || param == nullptr) return;
    VideoOSDParam core;
    c->GetDefaultOSDParam(core);
    videoOSDParamToObj(core, param);
}

bool ConfConfigAdaptor::ReadDocShareParam(DocShareParamObj* param) {
    IConfConfig* c = confConfig();
    if (c == nullptr || param == nullptr) return false;
    DocShareParam core;
    const bool ok = c->ReadDocShareParam(core) != 0;
    param->nOutType = core.nOutType;
    param->bSaveNotify = core.bSaveNotify != 0;
    param->bSaveInServer = core.bSaveInServer != 0;
    return ok;
}

bool ConfConfigAdaptor::WriteDocShareParam(const DocShareParamObj* param) {
    IConfConfig* c = confConfig();
    if (c == nullptr || param == nullptr) return false;
    DocShareParam core;
    c->ReadDocShareParam(core);
    core.nOutType = param->nOutType;
    core.bSaveNotify = ConfigFlag(param->bSaveNotify);
    core.bSaveInServer = ConfigFlag(param->bSaveInServer);
    return c->WriteDocShareParam(core) != 0;
}

bool ConfConfigAdaptor::ReadWaterMarkParam(int64_t* value) {
    IConfConfig* c = confConfig();
    if (c == nullptr || value == nullptr) return false;
    int32_t core = 0;
    const bool ok = c->ReadWaterMarkParam(core) != 0;
    *value = core;
    return ok;
}

bool ConfConfigAdaptor::WriteWaterMarkParam(int64_t value) {
    IConfConfig* c = confConfig();
    if (c == nullptr) return false;
    return c->WriteWaterMarkParam(static_cast<int32_t>(static_cast<uint32_t>(value))) != 0;
}

bool ConfConfigAdaptor::hotKeyParamToObj(const HotKeyDef& in, HotKeyDefObj* out) {
    if (out == nullptr) return false;
    out->bEnableHotKey = in.bEnableHotKey != 0;
    out->dwKeyMicMute = in.dwKeyMicMute;
    out->dwKeySoundMute = in.dwKeySoundMute;
    out->dwKeyFullWnd = in.dwKeyFullWnd;
    out->dwKeyCycleVideoLayout = in.dwKeyCycleVideoLayout;
    out->dwKeyIncVolume = in.dwKeyIncVolume;
    out->dwKeyDecVolume = in.dwKeyDecVolume;
    out->dwKeySpeak = in.dwKeySpeak;
    out->dwKeyDataControl = in.dwKeyDataControl;
    out->dwKeyRecord = in.dwKeyRecord;
    out->dwKeyQuit = in.dwKeyQuit;
    return true;
}

bool ConfConfigAdaptor::ReadHotKeyDefParam(HotKeyDefObj* param) {
    IConfConfig* c = confConfig();
    if (c == nullptr || param == nullptr) return false;
    HotKeyDef core;
    const bool ok = c->ReadHotKeyDefParam(core) != 0;
    hotKeyParamToObj(core, param);
    return ok;
}

bool ConfConfigAdaptor::WriteHotKeyDefParam(const HotKeyDefObj* param) {
    IConfConfig* c = confConfig();
    if (c == nullptr || param == nullptr) return false;
    HotKeyDef core;
    c->ReadHotKeyDefParam(core);
    core.bEnableHotKey = ConfigFlag(param->bEnableHotKey);
    core.dwKeyMicMute = static_cast<uint32_t>(param->dwKeyMicMute);
    core.dwKeySoundMute = static_cast<uint32_t>(param->dwKeySoundMute);
    core.dwKeyFullWnd = static_cast<uint32_t>(param->dwKeyFullWnd);
    core.dwKeyCycleVideoLayout = static_cast<uint32_t>(param->dwKeyCycleVideoLayout);
    core.dwKeyIncVolume = static_cast<uint32_t>(param->dwKeyIncVolume);
    core.dwKeyDecVolume = static_cast<uint32_t>(param->dwKeyDecVolume);
    core.dwKeySpeak = static_cast<uint32_t>(param->dwKeySpeak);
    core.dwKeyDataControl = static_cast<uint32_t>(param->dwKeyDataControl);
    core.dwKeyRecord = static_cast<uint32_t>(param->dwKeyRecord);
    core.dwKeyQuit = static_cast<uint32_t>(param->dwKeyQuit);
    return c->WriteHotKeyDefParam(core) != 0;
}

bool ConfConfigAdaptor::GetDefaultHotKeyDefParam(HotKeyDefObj* param) {
    IConfConfig* c = confConfig();
    if (c == nullptr || param == nullptr) return false;
    HotKeyDef core;
    const bool ok = c->GetDefaultHotKeyDefParam(core) != 0;
    hotKeyParamToObj(core, param);
    return ok;
}

bool ConfConfigAdaptor::octocpp_oemInfo(const tagOEMInfoObj* in, tagOEMInfo* out) {
    if (in == nullptr || out == nullptr) return false;
    out->sProductName = in->sProductName;
    out->sCopyRight = in->sCopyRight;
    out->sCopyRightURL = in->sCopyRightURL;
    out->sMsgBoxTitle = in->sMsgBoxTitle;
    out->sMainTitle = in->sMainTitle;
    out->sHotLine = in->sHotLine;
    out->sServiceLink = in->sServiceLink;
    out->sManualFile = in->sManualFile;
    out->sTutorialLink = in->sTutorialLink;
    out->sFAQLink = in->sFAQLink;
    out->sErrSrvAddr = in->sErrSrvAddr;
    out->sErrUserName = in->sErrUserName;
    out->sErrUserPwd = in->sErrUserPwd;
    out->sErrSrvPath = in->sErrSrvPath;
    out->sErrReportExe = in->sErrReportExe;
    out->sVersion = in->sVersion;
    out->sAboutInfo = in->sAboutInfo;
    return true;
}

bool ConfConfigAdaptor::ReadOEMInfoParam(tagOEMInfoObj* info) {
    IConfConfig* c = confConfig();
    if (c == nullptr || info == nullptr) return false;
    tagOEMInfo core;
    const bool ok = c->ReadOEMInfoParam(core) != 0;
    ConvertStdStringToNSString(core.sProductName, &info->sProductName);
    ConvertStdStringToNSString(core.sCopyRight, &info->sCopyRight);
    ConvertStdStringToNSString(core.sCopyRightURL, &info->sCopyRightURL);
    ConvertStdStringToNSString(core.sMsgBoxTitle, &info->sMsgBoxTitle);
    ConvertStdStringToNSString(core.sMainTitle, &info->sMainTitle);
    ConvertStdStringToNSString(core.sHotLine, &info->sHotLine);
    ConvertStdStringToNSString(core.sServiceLink, &info->sServiceLink);
    ConvertStdStringToNSString(core.sManualFile, &info->sManualFile);
    ConvertStdStringToNSString(core.sTutorialLink, &info->sTutorialLink);
    ConvertStdStringToNSString(core.sFAQLink, &info->sFAQLink);
    ConvertStdStringToNSString(core.sErrSrvAddr, &info->sErrSrvAddr);
    ConvertStdStringToNSString(core.sErrUserName, &info->sErrUserName);
    ConvertStdStringToNSString(core.sErrUserPwd, &info->sErrUserPwd);
    ConvertStdStringToNSString(core.sErrSrvPath, &info->sErrSrvPath);
    ConvertStdStringToNSString(core.sErrReportExe, &info->sErrReportExe);
    ConvertStdStringToNSString(core.sVersion, &info->sVersion);
    ConvertStdStringToNSString(core.sAboutInfo, &info->sAboutInfo);
    return ok;
}

bool ConfConfigAdaptor::WriteOEMInfoParam(const tagOEMInfoObj* info) {
    IConfConfig* c = confConfig();
    tagOEMInfo core;
    if (c == nullptr || !octocpp_oemInfo(info, &core)) return false;
    return c->WriteOEMInfoParam(core) != 0;
}

bool ConfConfigAdaptor::IsEqualOEMInfo(const tagOEMInfoObj* info) {
    IConfConfig* c = confConfig();
    tagOEMInfo core;
    if (c == nullptr || !octocpp_oemInfo(info, &core)) return false;
    return c->IsEqualOEMInfo(core) != 0;
}
