#include "meetingcore/core/ConfConfig.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <tinyxml.h>

#include "framecore/base/WDirectory.h"
#include "framecore/base/WTextConv.h"
#include "framecore/base/WXmlParser.h"
#include "meetingcore/records/DesktopLog.h"

namespace confconfig_io {

// The two directions of a store section. A section is described once (CConfConfig::Transfer),
// as the keys it holds in their write order; the writer stores each field, the reader takes
// each key present back into its field and leaves the field alone when the key is missing.
class StoreWriter {
public:
    static constexpr bool kReading = false;
    explicit StoreWriter(CXmlPersist& store) : m_store(store) {}
    CXmlPersist& Store() { return m_store; }

    void Int(const char* key, int32_t& v) { WriteIntValue(m_store, key, v); }
    void UInt(const char* key, uint32_t& v) { WriteIntValue(m_store, key, static_cast<int32_t>(v)); }
    void Short(const char* key, uint16_t& v) { WriteIntValue(m_store, key, v); }
    void Flag(const char* key, uint8_t& v) { WriteIntValue(m_store, key, v != 0 ? 1 : 0); }
    void Text(const char* key, std::string& v) { m_store.WriteStringValueA(key, v.c_str()); }
    // A fixed character field (size bytes, terminated unless full).
    void Chars(const char* key, char* field, size_t size) { m_store.WriteStringValueA(key, FieldText(field, size).c_str()); }
    void Secret(const char* key, std::string& v) { m_store.WritePassword(key, v.c_str()); }
    void SecretChars(const char* key, char* field, size_t size) { m_store.WritePassword(key, FieldText(field, size).c_str()); }
    // Keys that are written but never read back.
    void IntOut(const char* key, int32_t v) { WriteIntValue(m_store, key, v); }
    void FlagOut(const char* key, uint8_t v) { WriteIntValue(m_store, key, v != 0 ? 1 : 0); }
    // Keys that are read but never written.
    void TextIn(const char*, std::string&) {}
    void UIntIn(const char*, uint32_t&) {}

private:
    static std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }
    CXmlPersist& m_store;
};

class StoreReader {
public:
    static constexpr bool kReading = true;
    explicit StoreReader(CXmlPersist& store) : m_store(store) {}
    CXmlPersist& Store() { return m_store; }

    void Int(const char* key, int32_t& v) { ReadIntValue(m_store, key, v); }
    void UInt(const char* key, uint32_t& v) {
        int32_t n = 0;
        if (ReadIntValue(m_store, key, n))
            v = static_cast<uint32_t>(n);
    }
    void Short(const char* key, uint16_t& v) { ReadShortValue(m_store, key, v); }
    void Flag(const char* key, uint8_t& v) { ReadBoolValue(m_store, key, v); }
    void Text(const char* key, std::string& v) { m_store.ReadStringValueA(key, v); }
    // At most size - 1 bytes, cut at a character boundary, then terminated.
    void Chars(const char* key, char* field, size_t size) {
        std::string text;
        if (m_store.ReadStringValueA(key, text))
            CopyToField(text, field, size);
    }
    void Secret(const char* key, std::string& v) { m_store.ReadPassword(key, v); }
    void SecretChars(const char* key, char* field, size_t size) {
        std::string text;
        if (m_store.ReadPassword(key, text))
            CopyToField(text, field, size);
    }
    void IntOut(const char*, int32_t) {}
    void FlagOut(const char*, uint8_t) {}
    void TextIn(const char* key, std::string& v) { Text(key, v); }
    void UIntIn(const char* key, uint32_t& v) { UInt(key, v); }

private:
    static void CopyToField(const std::string& text, char* field, size_t size) {
        const std::string cut = WBASELIB::Utf8Prefix(text, size - 1);
        std::memset(field, 0, size);
        std::memcpy(field, cut.data(), cut.size());
    }
    CXmlPersist& m_store;
};

// The three log-in lists: keys pattern 0 to 9. Written whole (the first ten entries, then ""
// so that older entries are blanked); read back without empty values and duplicates.
template <class IO>
void TransferLoginList(IO& io, const char* pattern, std::list<std::string>& list) {
    char key[32];
    if constexpr (IO::kReading) {
        list.clear();
        for (size_t i = 0; i < CConfConfig::kLoginListKeys; ++i) {
            std::snprintf(key, sizeof(key), pattern, static_cast<int>(i));
            std::string value;
            if (io.Store().ReadStringValueA(key, value) && !value.empty() && !CConfConfig::FindString(list, value))
                list.push_back(value);
        }
    } else {
        auto it = list.begin();
        for (size_t i = 0; i < CConfConfig::kLoginListKeys; ++i) {
            std::snprintf(key, sizeof(key), pattern, static_cast<int>(i));
            io.Store().WriteStringValueA(key, it != list.end() ? (it++)->c_str() : "");
        }
    }
}

// The play list: PlayListCount (at most 100), then PlayItem0 upwards. Reading stops at the
// first missing item; the count is taken as unsigned.
template <class IO>
void TransferPlayList(IO& io, std::list<std::string>& list) {
    char key[32];
    if constexpr (IO::kReading) {
        list.clear();
        int32_t stored = 0;
        if (!ReadIntValue(io.Store(), "PlayListCount", stored))
            return;
        const uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(stored), CConfConfig::kMaxPlayListItems);
        for (uint32_t i = 0; i < count; ++i) {
            std::snprintf(key, sizeof(key), "PlayItem%u", i);
            std::string value;
            if (!io.Store().ReadStringValueA(key, value))
                break;
            list.push_back(value);
        }
    } else {
        const size_t count = std::min(list.size(), CConfConfig::kMaxPlayListItems);
        WriteIntValue(io.Store(), "PlayListCount", static_cast<int32_t>(count));
        auto it = list.begin();
        for (size_t i = 0; i < count; ++i, ++it) {
            std::snprintf(key, sizeof(key), "PlayItem%zu", i);
            io.Store().WriteStringValueA(key, it->c_str());
        }
    }
}

}  // namespace confconfig_io

namespace {

const char* const kConfigSoundFolder = "Sound\\";

// The room-config flags that a room narrows: set only while both sides have them.
constexpr uint8_t RoomConfig::*kConfigRoomFlags[] = {
    &RoomConfig::bEnableWB, &RoomConfig::bEnableWEB, &RoomConfig::bEnableApp, &RoomConfig::bEnableMedia,
    &RoomConfig::bEnableChat, &RoomConfig::bEnableFile, &RoomConfig::bEnableVote, &RoomConfig::bEnableAudio,
    &RoomConfig::bEnableVideo, &RoomConfig::bEnableMultiVideo, &RoomConfig::bEnableDualDisp, &RoomConfig::bEnableAVMix,
};
// The room-config limits that take the smaller of the two.
constexpr uint32_t RoomConfig::*kConfigRoomMinimums[] = {
    &RoomConfig::dwAudioBrdCount, &RoomConfig::dwVideoBrdCount, &RoomConfig::dwVideoRcvCountChair,
    &RoomConfig::dwVideoRcvCountAttender, &RoomConfig::dwVideoWidth, &RoomConfig::dwVideoHeight,
};

// config.xml elements, by kind of field.
struct ConfigXmlText { const char* element; std::string ClientConfig::*field; };
struct ConfigXmlInt { const char* element; int32_t ClientConfig::*field; };
struct ConfigXmlAppID { const char* element; uint16_t ClientConfig::*field; };
struct ConfigXmlBool { const char* element; bool ClientConfig::*field; };
struct ConfigXmlLimit { const char* element; uint32_t RoomConfig::*field; };
struct ConfigXmlRoomFlag { const char* element; uint8_t RoomConfig::*field; };

const ConfigXmlText kConfigXmlTexts[] = {
    {"GroupName", &ClientConfig::strGroupName}, {"ProductName", &ClientConfig::strProductName},
    {"Version", &ClientConfig::strClientVersion}, {"ProductID", &ClientConfig::strProductID},
    {"AdConfig", &ClientConfig::strAdConfigLink},
};
const ConfigXmlInt kConfigXmlInts[] = {
    {"ProductSeries", &ClientConfig::Series}, {"ClientType", &ClientConfig::ClientType},
    {"TerminalType", &ClientConfig::TerminalType}, {"InitWndMode", &ClientConfig::nInitWndMode},
    {"InitWndVideoRelayID", &ClientConfig::nInitWndVideoRelayID}, {"InitWndDataActive", &ClientConfig::nInitWndDataActive},
    {"MaxVideoSplitCount", &ClientConfig::nMaxVideoSplitCount}, {"ClientEdition", &ClientConfig::edition},
};
const ConfigXmlAppID kConfigXmlAppIDs[] = {
    {"FrontSrvAppID", &ClientConfig::wFrontSrvAppID}, {"EntranceSrvAppID", &ClientConfig::wEntranceSrvAppID},
    {"RoomAppID", &ClientConfig::wRoomAppID},
};
const ConfigXmlBool kConfigXmlBools[] = {
    {"SupportScreenDevice", &ClientConfig::bSupportScreenDevice}, {"CameraVerticalMode", &ClientConfig::bCameraVerticalMode},
    {"OverlayNameOnLocalVideo", &ClientConfig::bOverlayNameOnLocal},
    {"OverlayNameOnRemoteVideo", &ClientConfig::bOverlayNameOnRemote}, {"ShowUserListTree", &ClientConfig::bShowUserListTree},
};
const ConfigXmlLimit kConfigXmlLimits[] = {
    {"MaxFrameRate", &RoomConfig::dwVideoFrameRate}, {"MaxVideoWidth", &RoomConfig::dwVideoWidth},
    {"MaxVideoHeight", &RoomConfig::dwVideoHeight}, {"MaxVideoBitrate", &RoomConfig::dwVideoBitrate},
    {"MaxMediaBitrate", &RoomConfig::dwMediaBitrate},
};
const ConfigXmlRoomFlag kConfigXmlRoomFlags[] = {
    {"SupportDualMode", &RoomConfig::bEnableDualDisp}, {"SupportMultiVideoChannel", &RoomConfig::bEnableMultiVideo},
    {"EnableAudio", &RoomConfig::bEnableAudio}, {"EnableVideo", &RoomConfig::bEnableVideo},
    {"EnableWB", &RoomConfig::bEnableWB}, {"EnableWEB", &RoomConfig::bEnableWEB}, {"EnableVNC", &RoomConfig::bEnableApp},
    {"EnableMedia", &RoomConfig::bEnableMedia}, {"EnableChat", &RoomConfig::bEnableChat},
    {"EnableFile", &RoomConfig::bEnableFile}, {"EnableVote", &RoomConfig::bEnableVote},
};

// The element's number; false (v untouched) when the element is missing or has no text.
bool ConfigXmlNumber(const TiXmlElement* root, const char* element, int& v) {
    return WBASELIB::TiXmlGetElementValue(root, element, v) != nullptr;
}

const char* ConfigSectionName(int section, uint8_t slot, char* buffer, size_t size);

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction and defaults

CConfConfig::CConfConfig() {
    InitConfig();
}

CConfConfig::~CConfConfig() {
    m_store.Release();
}

bool CConfConfig::FindString(const std::list<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

int CConfConfig::InitConfig() {
    m_strModulePath = WBASELIB::GetModulePath();
    const std::string& docs = m_strModulePath;

    ClientConfig client;
    client.lsDefServer = std::move(m_clientConfig.lsDefServer);
    // Set once by the application at start; nothing would set it again after a reload.
    client.strDeviceID = std::move(m_clientConfig.strDeviceID);
    m_clientConfig = std::move(client);

    m_loginParam = LoginParam();
    m_loginParam.bSaveUserPassword = 1;
    m_loginParam.nUserLoginType = 1;
    m_loginParam.bExitNormalOnMeetingRoom = 1;

    GetDefaultNetParam(m_netParam);
    m_sysParam = SysParam();

    m_avParam = AVParam();
    m_avParam.strPhotoPath = docs + "Photo";
    m_avParam.strTestSoundAudioPath = docs + kConfigSoundFolder + "LoopyMusic.wav";

    m_audioParam = AudioParam();
    m_audioParam.nCapVolume = 100;
    m_audioParam.nPlayVolume = 100;
    GetDefaultAudioParam(m_audioParam);

    for (uint8_t i = 0; i < kVideoSlots; ++i) {
        m_videoParam[i] = VideoParam();
        m_videoParam[i].nCapDevIndex = i;
        GetDefaultVideoParam(m_videoParam[i]);
        m_cameraParam[i] = CameraParam();
        m_cameraParam[i].nDevIndex = i;
        m_cameraParam[i].nBaudRate = 9600;
        m_cameraParam[i].nAddrCode = 1;
    }

    m_fileParam.strDownloadFilePath = docs + "RecvFiles";
    m_recordParam = RecordParam();
    m_recordParam.strRecordPath = docs + "Record";
    m_localRecordParam = LocalRecordParam();
    m_localRecordParam.strRecordPath = docs + "LocalRecord";
    m_mediaShareParam = MediaShareParam();
    GetDefaultMsgNotifyParam(m_msgNotifyParam);
    GetDefaultOSDParam(m_osdParam);
    m_docShareParam = DocShareParam();
    m_hotKey = HotKeyDef();
    GetDefaultHotKeyDefParam(m_hotKey);
    m_nWaterMarkTimer = 1;
    m_userLastConfig = tagUserLastConfigInfo();
    m_captionParam = CaptionParam();
    return 1;
}

int CConfConfig::GetDefaultVideoParam(VideoParam& p) {
    p.nEncoderID = 3;
    p.nEncoderMode = 2;
    p.nFrameRate = 10;
    p.nVBRQuality = 70;
    p.nBitrate = 128000;
    p.nKeyFrameInterval = 20;
    p.nWidth = 320;
    p.nHeigth = 240;
    p.nVideoStandand = 1;
    p.bAutoAdjust = 0;
    p.bDenoise = 0;
    p.bShowSysTime = 0;
    p.bShowUserName = 0;
    p.bVSlip = 0;
    p.nVideoCsp = 8;
    p.videoModel = 3;
    return 1;
}

int CConfConfig::GetDefaultAudioParam(AudioParam& p) {
    p.nCapInput = 0;
    p.bCapVolumeAutoAdjust = 1;
    p.nEncoderID = 6;
    p.nAEC = 0;
    p.nANS = 1;
    p.nFEC = 1;
    p.nAGC = 1;
    p.nVAD = 0;
    p.bAutoAdjust = 1;
    p.bAudioEngine = 1;
    return 1;
}

int CConfConfig::GetDefaultNetParam(NetworkParam& p) {
    std::string address = std::move(p.strProxyAddr);
    p = NetworkParam();
    p.strProxyAddr = std::move(address);
    return 1;
}

int CConfConfig::GetDefaultMsgNotifyParam(MsgNotifyParam& p) {
    const uint8_t voicePrompts = p.bAllowVoicePrompts;
    p = MsgNotifyParam();
    p.bAllowVoicePrompts = voicePrompts;
    p.strMsgNotifyAudioPath = m_strModulePath + kConfigSoundFolder + "notify.wav";
    p.strKnockNotifyAudioPath = m_strModulePath + kConfigSoundFolder + "knocking.wav";
    p.strChatmsgSavePath = m_strModulePath + "Chat";
    return 1;
}

int CConfConfig::GetDefaultOSDParam(VideoOSDParam& p) {
    p = VideoOSDParam();
    return 1;
}

int CConfConfig::GetDefaultHotKeyDefParam(HotKeyDef& p) {
    p.bEnableHotKey = 0;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Paths and config.xml

int CConfConfig::SetConfigInfo(const char* configPath, const char* dataFolder) {
    m_strConfigPath = configPath != nullptr ? configPath : "";
    m_strDataFolder = dataFolder != nullptr ? dataFolder : "";
    if (!m_strDataFolder.empty() && m_strDataFolder.back() != '/')
        m_strDataFolder += '/';
    return 1;
}

int CConfConfig::SetDeviceID(const char* deviceID) {
    m_clientConfig.strDeviceID = deviceID != nullptr ? deviceID : "";
    return 1;
}

int CConfConfig::GetConfigDataFolder(std::string& folder) {
    folder.clear();
    if (m_strDataFolder.empty())
        return 0;
    folder = m_strDataFolder;
    auto it = m_clientConfig.mapAppCustomParam.find("UserDataDirName");
    if (it != m_clientConfig.mapAppCustomParam.end())
        folder += it->second;
    if (folder.back() != '/')
        folder += '/';
    return 1;
}

int CConfConfig::GetConfigDataFilePath(std::string& path) {
    if (!GetConfigDataFolder(path))
        return 0;
    path += "configData.xml";
    return 1;
}

int CConfConfig::SaveClientConfig() {
    return 1;
}

int CConfConfig::LoadClientConfig() {
    if (m_strConfigPath.empty())
        return 0;
    DesktopLogPrint(2, "config.xml:%s\n", m_strConfigPath.c_str());
    TiXmlDocument doc;
    if (!WBASELIB::TiXmlLoadFile(doc, m_strConfigPath.c_str())) {
        DesktopLogPrint(4, "config.xml ErrorId:%d ErrorCol:%d ErrorRow:%d.\nErrorDesc:%s\n", doc.ErrorId(),
                        doc.ErrorCol() + 1, doc.ErrorRow() + 1, doc.ErrorDesc());
        return 0;
    }
    const TiXmlElement* root = doc.FirstChildElement("root");
    if (root == nullptr) {
        DesktopLogPrint(4, "LoadClientConfig Not Found room element!");
        return 0;
    }

    ClientConfig& c = m_clientConfig;
    int n = 0;
    for (const ConfigXmlText& e : kConfigXmlTexts) {
        if (const char* text = WBASELIB::TiXmlGetValue(root, e.element))
            c.*e.field = WBASELIB::Utf8Prefix(text, CXmlPersist::kMaxTextBytes);
    }
    for (const ConfigXmlInt& e : kConfigXmlInts) {
        if (ConfigXmlNumber(root, e.element, n))
            c.*e.field = n;
    }
    if (ConfigXmlNumber(root, "ClientMode", n))
        c.ClientCapa.nClientMode = n;
    if (ConfigXmlNumber(root, "DownloadBitrate", n))
        c.ClientCapa.nDownloadBitrate = n;
    for (const ConfigXmlAppID& e : kConfigXmlAppIDs) {
        if (ConfigXmlNumber(root, e.element, n))
            c.*e.field = static_cast<uint16_t>(n);
    }
    for (const ConfigXmlBool& e : kConfigXmlBools) {
        if (ConfigXmlNumber(root, e.element, n))
            c.*e.field = n != 0;
    }
    for (const ConfigXmlLimit& e : kConfigXmlLimits) {
        if (ConfigXmlNumber(root, e.element, n))
            c.config.*e.field = static_cast<uint32_t>(n);
    }
    for (const ConfigXmlRoomFlag& e : kConfigXmlRoomFlags) {
        if (ConfigXmlNumber(root, e.element, n))
            c.config.*e.field = static_cast<uint8_t>(n);
    }

    c.lsDefServer.clear();
    if (const TiXmlElement* list = root->FirstChildElement("DefaultServerList")) {
        for (const TiXmlElement* server = list->FirstChildElement("Server"); server != nullptr;
             server = server->NextSiblingElement("Server")) {
            if (const char* text = server->GetText())
                c.lsDefServer.push_back(WBASELIB::Utf8Prefix(text, CXmlPersist::kMaxTextBytes));
        }
    }
    if (c.lsDefServer.empty())
        m_loginParam.bSetServerAddr = 1;  // the user has to name a server

    if (const TiXmlElement* params = root->FirstChildElement("AppCustomParam")) {
        for (const TiXmlElement* param = params->FirstChildElement("Param"); param != nullptr;
             param = param->NextSiblingElement("Param")) {
            const char* name = param->Attribute("Name");
            const char* value = param->Attribute("Value");
            if (name != nullptr && value != nullptr)
                c.mapAppCustomParam.emplace(WBASELIB::Utf8Prefix(name, CXmlPersist::kMaxTextBytes),
                                            WBASELIB::Utf8Prefix(value, CXmlPersist::kMaxTextBytes));
        }
    }
    return 1;
}

int CConfConfig::ReLoadUserConfig() {
    if (m_strConfigPath.empty() || m_strDataFolder.empty())
        return 0;
    InitConfig();
    if (!LoadClientConfig())
        return 0;
    return LoadUserConfig();
}

// ---------------------------------------------------------------------------------------------
// The store

template <class IO>
void CConfConfig::Transfer(Section section, IO& io, uint8_t slot) {
    switch (section) {
        case Section::System: {
            SysParam& p = m_sysParam;
            io.Short("Language", p.wLanguage);
            io.Flag("NotifyP2PSW", p.bNotifyP2PSoftware);
            io.Text("UpgradeSilentVersion", p.strUpgradeSilentVersion);
            io.Flag("AutoRun", p.bAutoRun);
            io.Flag("ShowDept", p.bShowDept);
            break;
        }
        case Section::Login: {
            LoginParam& p = m_loginParam;
            confconfig_io::TransferLoginList(io, "ServerAddr%d", p.lsServerAddr);
            confconfig_io::TransferLoginList(io, "UserName%d", p.lsUserName);
            confconfig_io::TransferLoginList(io, "NickName%d", p.lsNickName);
            io.Text("LastNickName", p.strLastNickName);
            io.Text("LastServerAddr", p.strLastServerAddr);
            io.Text("LastUserName", p.strLastUserName);
            io.Flag("SavePwd", p.bSaveUserPassword);
            io.Int("UserLoginType", p.nUserLoginType);
            io.UInt("LoginRoomID", p.dwLoginRoomID);
            io.Flag("UnRegister", p.bLoginWithUnRegister);
            io.Flag("AutoLogin", p.bAutoLogin);
            if constexpr (IO::kReading) {
                io.Secret("UserPwd", p.strUserPassword);
            } else {
                std::string kept = p.bSaveUserPassword ? p.strUserPassword : std::string();
                io.Secret("UserPwd", kept);
            }
            io.Flag("SetServerAddr", p.bSetServerAddr);
            io.UInt("MeetingModel", p.dwMeetingModel);
            io.Flag("ExitNormalOnMeetingRoom", p.bExitNormalOnMeetingRoom);
            io.Flag("MainSpeakerWhenException", p.bMainSpeakerWhenException);
            io.Text("LastLoginRoomName", p.strLastLoginRoomName);
            if constexpr (IO::kReading) {
                if (p.bSetServerAddr == 0 && m_clientConfig.lsDefServer.empty())
                    p.bSetServerAddr = 1;
            }
            break;
        }
        case Section::Audio: {
            AudioParam& p = m_audioParam;
            io.Int("AudioCapture", p.nCapDevIndex);
            io.Int("AudioPlayer", p.nPlayDevIndex);
            io.Int("AudioInput", p.nCapInput);
            io.Int("CaptureVolume", p.nCapVolume);
            io.Int("PlayerVolume", p.nPlayVolume);
            io.Flag("CapVolumeAutoAdjust", p.bCapVolumeAutoAdjust);
            io.Int("AudioEncoder", p.nEncoderID);
            io.Int("AEC", p.nAEC);
            io.Int("ANS", p.nANS);
            io.Int("AGC", p.nAGC);
            io.Int("FEC", p.nFEC);
            io.Int("VAD", p.nVAD);
            io.FlagOut("AutoAdjust", p.bAutoAdjust);
            io.IntOut("AudioEngine", p.bAudioEngine);
            io.Text("LastCapDevName", p.strLastCapDevName);
            io.Text("LastPlayDevName", p.strLastPlayDevName);
            break;
        }
        case Section::Video: {
            VideoParam& p = m_videoParam[slot];
            io.Int("VideoCapture", p.nCapDevIndex);
            io.Int("VideoEncoder", p.nEncoderID);
            io.Int("EncoderMode", p.nEncoderMode);
            io.Int("FrameRate", p.nFrameRate);
            io.Int("VBRQuality", p.nVBRQuality);
            io.Int("Bitrate", p.nBitrate);
            io.Int("KeyFrameInterval", p.nKeyFrameInterval);
            io.Int("VideoWidth", p.nWidth);
            io.Int("VideoHeight", p.nHeigth);
            io.Int("VideoInput", p.nVideoInput);
            io.Int("VideoStandand", p.nVideoStandand);
            io.FlagOut("AutoAdjust", p.bAutoAdjust);
            io.Flag("Denoise", p.bDenoise);
            io.Flag("VSlip", p.bVSlip);
            io.Flag("ShowSysTime", p.bShowSysTime);
            io.Flag("ShowUserName", p.bShowUserName);
            break;
        }
        case Section::Camera: {
            CameraParam& p = m_cameraParam[slot];
            io.Int("DevIndex", p.nDevIndex);
            io.Int("CameraType", p.nCameraType);
            io.Int("ControlPort", p.nControlPort);
            io.Int("BaudRate", p.nBaudRate);
            io.Int("AddrCode", p.nAddrCode);
            break;
        }
        case Section::File: {
            io.Text("DownloadPath", m_fileParam.strDownloadFilePath);
            if constexpr (IO::kReading) {
                // The fixed folder is taken only while none is set; a store without one gives "D:\".
                if (m_fileParam.strFileFixedFolder.empty() && !io.Store().ReadStringValueA("FileFixedFolder", m_fileParam.strFileFixedFolder))
                    m_fileParam.strFileFixedFolder = "D:\\";
            }
            break;
        }
        case Section::Record: {
            RecordParam& p = m_recordParam;
            io.Int("RecordType", p.nRecordType);
            io.Int("RecordQuality", p.nRecordQuality);
            io.Int("RecordProfile", p.nRecordProfile);
            io.Int("RecordRect", p.nRecordRect);
            io.Int("RecordLeft", p.nRecordLeft);
            io.Int("RecordTop", p.nRecordTop);
            io.Int("RecordWidth", p.nRecordWidth);
            io.Int("RecordHeight", p.nRecordHeight);
            io.Flag("ClipUponWnd", p.bClipUponWnd);
            io.Flag("RecordAudio", p.bRecordAudio);
            io.Flag("RecordVideo", p.bRecordVideo);
            io.Flag("RecordChat", p.bRecordChat);
            io.Flag("RecordWB", p.bRecordWB);
            io.Flag("RecordWE", p.bRecordWE);
            io.Flag("RecordVNC", p.bRecordVNC);
            io.UInt("MaxFileSize", p.dwMaxFileSize);
            io.Text("RecordPath", p.strRecordPath);
            break;
        }
        case Section::SubTitles: {
            io.Text("Content", m_captionParam.strContent);
            io.UInt("Color", m_captionParam.dwColor);
            io.Int("Size", m_captionParam.nSize);
            io.Int("ShowType", m_captionParam.nShowType);
            break;
        }
        case Section::Network: {
            NetworkParam& p = m_netParam;
            io.Flag("SetServerPort", p.bSetServerPort);
            io.UInt("ServerPort", p.dwServerPort);
            io.Flag("UseProxy", p.bUserProxy);
            io.UInt("ProxyType", p.Proxy.nType);
            io.Short("ProxyPort", p.Proxy.nPort);
            io.Text("ProxyAddr", p.strProxyAddr);
            io.Chars("ProxyUserName", p.Proxy.szUser, sizeof(p.Proxy.szUser));
            io.SecretChars("ProxyUserPassword", p.Proxy.szPassword, sizeof(p.Proxy.szPassword));
            io.Flag("QOS", p.bEnableQos);
            io.Flag("PreferLoginIP", p.bPreferLoginIP);
            io.Flag("ReusePort", p.bReuseUdpPort);
            io.UInt("MTU", p.dwMTU);
            break;
        }
        case Section::AVSetting: {
            AVParam& p = m_avParam;
            io.Text("PhotoSavePath", p.strPhotoPath);
            io.Int("VideoPollTime", p.wVideoPollTime);
            io.Int("VideoDispMode", p.nVideoDispMode);
            io.Flag("OpenScreenDevice", p.bOpenScreenDevice);
            io.Flag("VNCShareStopVideoBrd", p.bVNCShareStopVideoBrd);
            io.Flag("MediaShareStopVideoBrd", p.bMediaShareStopVideoBrd);
            io.Int("LastAudioCapDevCount", p.nLastAudioCapDevCount);
            io.Int("LastAudioPlayDevCount", p.nLastAudioPlayDevCount);
            io.TextIn("TestSoundAudioPath", p.strTestSoundAudioPath);
            break;
        }
        case Section::LocalRecord: {
            LocalRecordParam& p = m_localRecordParam;
            io.Flag("Enable", p.bEnableLocalRecord);
            io.Flag("RecordAudio", p.bRecordAudio);
            io.Flag("RecordVideo", p.bRecordVideo);
            io.Text("RecordPath", p.strRecordPath);
            io.UInt("SaveDays", p.dwSaveDays);
            io.UInt("MaxFileSize", p.dwMaxFileSize);
            break;
        }
        case Section::MediaShare: {
            MediaShareParam& p = m_mediaShareParam;
            io.Int("AudioCodec", p.nAudioEncoderID);
            io.Int("AudioFEC", p.nAudioFEC);
            io.Int("VideoCodec", p.nVideoEncoderID);
            io.Int("VideoFrameRate", p.nVideoFrameRate);
            io.Int("VideoBitrate", p.nVideoBitrate);
            io.Flag("ShareAudio", p.bShareAudio);
            io.Flag("ShareVideo", p.bShareVideo);
            io.Flag("UseRawVideoSize", p.bUserRawVideSize);
            io.Flag("AutoAdjust", p.bAutoAdjust);
            io.Flag("ShowPlayList", p.bShowPlayList);
            confconfig_io::TransferPlayList(io, p.lsPlayList);
            break;
        }
        case Section::MsgNotify: {
            MsgNotifyParam& p = m_msgNotifyParam;
            io.Flag("MsgFlashWnd", p.bMsgFlashWindow);
            io.Flag("MsgPopupWindow", p.bMsgPopupWindow);
            io.Flag("MsgHotShow", p.bMsgHotShow);
            io.Flag("MsgAudioNotify", p.bMsgAudioNotify);
            // The message sound is kept as its file name; it is looked for in the sound folder.
            if constexpr (IO::kReading) {
                std::string name;
                if (io.Store().ReadStringValueA("MsgAudioPath", name))
                    p.strMsgNotifyAudioPath = m_strModulePath + kConfigSoundFolder + name;
            } else {
                const size_t slash = p.strMsgNotifyAudioPath.find_last_of('\\');
                io.Store().WriteStringValueA("MsgAudioPath", slash == std::string::npos
                                                                 ? p.strMsgNotifyAudioPath.c_str()
                                                                 : p.strMsgNotifyAudioPath.c_str() + slash + 1);
            }
            io.Flag("KnockWndNotify", p.bKnockWndNotify);
            io.Flag("KnockAudioNotify", p.bKnockAudioNotify);
            // The knock sound is kept whole; a bare file name is looked for in the sound folder.
            io.Text("KnockAudioPath", p.strKnockNotifyAudioPath);
            if constexpr (IO::kReading) {
                std::string stored;
                if (io.Store().ReadStringValueA("KnockAudioPath", stored) && stored.find('\\') == std::string::npos)
                    p.strKnockNotifyAudioPath = m_strModulePath + kConfigSoundFolder + stored;
            }
            io.Flag("ShowUserTips", p.bShowUserTips);
            io.Flag("SaveChatMsg", p.bSaveChatMsg);
            io.Text("ChatMsgSavePath", p.strChatmsgSavePath);
            io.Flag("AllowVoicePrompts", p.bAllowVoicePrompts);
            break;
        }
        case Section::OSD: {
            VideoOSDParam& p = m_osdParam;
            io.Int("DateTimePos", p.DateTime.nPos);
            io.Int("DateTimeSize", p.DateTime.nSize);
            io.UInt("DateTimeColor", p.DateTime.dwColor);
            io.Int("UserNamePos", p.UserName.nPos);
            io.Int("UserNameSize", p.UserName.nSize);
            io.UInt("UserNameColor", p.UserName.dwColor);
            break;
        }
        case Section::DocShare: {
            io.Int("OutType", m_docShareParam.nOutType);
            io.Flag("SaveInServer", m_docShareParam.bSaveInServer);
            io.Flag("SaveNotify", m_docShareParam.bSaveNotify);
            break;
        }
        case Section::HotKey: {
            HotKeyDef& p = m_hotKey;
            io.Flag("Enable", p.bEnableHotKey);
            io.UInt("Quit", p.dwKeyQuit);
            io.UInt("Speak", p.dwKeySpeak);
            io.UInt("DataControl", p.dwKeyDataControl);
            io.UInt("Record", p.dwKeyRecord);
            io.UInt("FullScreen", p.dwKeyFullWnd);
            io.UInt("CycleVideoLayout", p.dwKeyCycleVideoLayout);
            io.UInt("MicMute", p.dwKeyMicMute);
            io.UInt("SoundMute", p.dwKeySoundMute);
            io.UInt("DecVolume", p.dwKeyDecVolume);
            io.UInt("IncVolume", p.dwKeyIncVolume);
            break;
        }
        case Section::WaterMark:
            io.Int("Timer", m_nWaterMarkTimer);
            break;
        case Section::OEM: {
            tagOEMInfo& p = m_oemInfo;
            io.Text("ProductName", p.sProductName);
            io.Text("CopyRight", p.sCopyRight);
            io.Text("CopyRightURL", p.sCopyRightURL);
            io.Text("MsgBoxTitle", p.sMsgBoxTitle);
            io.Text("MainTitle", p.sMainTitle);
            io.Text("HotLine", p.sHotLine);
            io.Text("SubSwitch", p.sSubSwitch);
            io.Text("ServiceLink", p.sServiceLink);
            io.Text("ManualFile", p.sManualFile);
            io.Text("TutorialLink", p.sTutorialLink);
            io.Text("FAQLink", p.sFAQLink);
            io.Text("ErrSrvAddr", p.sErrSrvAddr);
            io.Text("ErrUserName", p.sErrUserName);
            io.Text("ErrUserPwd", p.sErrUserPwd);
            io.Text("ErrSrvPath", p.sErrSrvPath);
            io.Text("ErrReportExe", p.sErrReportExe);
            io.Text("Version", p.sVersion);
            io.Text("AboutInfo", p.sAboutInfo);
            break;
        }
        case Section::UpdateCfg:
            io.UInt("Timer", m_updateParam.dwTimer);
            io.UIntIn("LastUpdate", m_updateParam.dwLastUpdate);
            break;
        case Section::UserLastConfigInfo:
            io.UInt("UserID", m_userLastConfig.dwUserID);
            io.UInt("RoomID", m_userLastConfig.dwRoomID);
            io.Text("LastTime", m_userLastConfig.strLastTime);
            break;
        case Section::Client:
            // Read back apart from ClientConfig, whose version config.xml gives.
            if constexpr (IO::kReading)
                io.Text("Version", m_strStoredClientVersion);
            else
                io.Text("Version", m_clientConfig.strClientVersion);
            break;
        case Section::DavEduzoParam:
            io.Int("QualityBias", m_davEduzoParam.nQualityBias);
            io.Flag("ShareSound", m_davEduzoParam.bShareSound);
            io.Flag("UseDriver", m_davEduzoParam.bUseDriver);
            break;
    }
}

namespace {

const char* ConfigSectionName(int section, uint8_t slot, char* buffer, size_t size) {
    static const char* const kNames[] = {
        "System", "Login", "Audio", "Video%u", "Cam%u", "File", "Record", "SubTitles", "Network", "AVSetting",
        "LocalRecord", "MediaShare", "MsgNotify", "OSD", "DocShare", "HotKey", "WaterMark", "OEM", "UpdateCfg",
        "UserLastConfigInfo", "Client", "DavEduzoParam",
    };
    std::snprintf(buffer, size, kNames[section], static_cast<unsigned>(slot));
    return buffer;
}

}  // namespace

void CConfConfig::WriteSection(Section section) {
    const uint8_t slots = (section == Section::Video || section == Section::Camera) ? kVideoSlots : 1;
    for (uint8_t slot = 0; slot < slots; ++slot) {
        char name[32];
        if (!m_store.CreateKey(ConfigSectionName(static_cast<int>(section), slot, name, sizeof(name))))
            continue;  // no store open: the record changed in memory only
        confconfig_io::StoreWriter writer(m_store);
        Transfer(section, writer, slot);
        m_store.CloseKey();
    }
}

void CConfConfig::ReadSection(Section section) {
    const uint8_t slots = (section == Section::Video || section == Section::Camera) ? kVideoSlots : 1;
    for (uint8_t slot = 0; slot < slots; ++slot) {
        char name[32];
        if (!m_store.OpenKey(ConfigSectionName(static_cast<int>(section), slot, name, sizeof(name))))
            continue;  // a missing section is skipped whole
        confconfig_io::StoreReader reader(m_store);
        Transfer(section, reader, slot);
        m_store.CloseKey();
    }
}

int CConfConfig::LoadUserConfig() {
    DesktopLogPrint(2, "Config.xml:%s\n", m_strConfigPath.c_str());
    if (m_clientConfig.strProductName.empty())
        LoadClientConfig();
    std::string path;
    if (!GetConfigDataFilePath(path)) {
        DesktopLogPrint(3, "No data folder: the settings are not kept.\n");
        return 1;
    }
    if (!m_store.Init(path.c_str())) {
        DesktopLogPrint(3, "The settings store path is refused (longer than %zu bytes).\n", CXmlPersist::kMaxPathBytes);
        return 1;
    }
    for (Section s : {Section::Client, Section::System, Section::Login, Section::Audio, Section::Video,
                      Section::Camera, Section::File, Section::Record, Section::SubTitles, Section::Network,
                      Section::AVSetting, Section::LocalRecord, Section::MediaShare, Section::MsgNotify, Section::OSD,
                      Section::DocShare, Section::HotKey, Section::WaterMark, Section::OEM, Section::UpdateCfg,
                      Section::UserLastConfigInfo, Section::DavEduzoParam})
        ReadSection(s);
    return 1;
}

int CConfConfig::SaveConfig() {
    for (Section s : {Section::System, Section::Login, Section::Audio, Section::Video, Section::Camera, Section::File,
                      Section::Record, Section::SubTitles, Section::Network, Section::AVSetting, Section::LocalRecord,
                      Section::MediaShare, Section::MsgNotify, Section::OSD, Section::DocShare, Section::HotKey,
                      Section::WaterMark, Section::OEM, Section::UpdateCfg, Section::UserLastConfigInfo,
                      Section::Client})
        WriteSection(s);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Records

int CConfConfig::IsHardwareClient() {
    return m_clientConfig.TerminalType == 2 ? 1 : 0;
}

int CConfConfig::ReadClientConfig(ClientConfig& config) {
    config = m_clientConfig;
    return 1;
}

int CConfConfig::WriteClientConfig(const ClientConfig& config) {
    m_clientConfig = config;
    return 1;
}

int CConfConfig::ReadAppCustomParam(const char* name, std::string& value) {
    value.clear();
    if (name == nullptr)
        return 0;
    auto it = m_clientConfig.mapAppCustomParam.find(name);
    if (it == m_clientConfig.mapAppCustomParam.end())
        return 0;
    value = it->second;
    return 1;
}

int CConfConfig::AdjustByRoomConfig(const RoomConfig& room) {
    RoomConfig& own = m_clientConfig.config;
    for (uint8_t RoomConfig::*flag : kConfigRoomFlags)
        own.*flag = (room.*flag != 0 && own.*flag != 0) ? 1 : 0;
    own.bWndMode = room.bWndMode;
    for (uint32_t RoomConfig::*limit : kConfigRoomMinimums)
        own.*limit = std::min(own.*limit, room.*limit);
    own.dwVideoBitrate = room.dwVideoBitrate;
    if (room.dwVideoFrameRate < own.dwVideoFrameRate) {
        own.dwVideoFrameRate = room.dwVideoFrameRate;
        m_mediaShareParam.nVideoFrameRate = static_cast<int32_t>(room.dwVideoFrameRate);
    }
    if (room.dwMediaBitrate < own.dwMediaBitrate) {
        own.dwMediaBitrate = room.dwMediaBitrate;
        m_mediaShareParam.nVideoBitrate = static_cast<int32_t>(room.dwMediaBitrate);
    }
    if (room.bWndMode != 0)
        m_clientConfig.nInitWndMode = room.bWndMode;
    AdjustMediaShareParam();
    return 1;
}

void CConfConfig::AdjustMediaShareParam() {
    uint32_t frameRate = 15;
    uint32_t bitrate = 512000;
    const RoomConfig& own = m_clientConfig.config;
    if (MeetingProductUtil::GetMeetingType(own) == 1) {
        frameRate = 10;
        bitrate = 384000;
    } else {
        const int level = MeetingProductUtil::GetVideoLevel(own);
        if (level == 1 || level == 2) {
            frameRate = 20;
            bitrate = 1024000;
        }
    }
    if (static_cast<uint32_t>(m_mediaShareParam.nVideoFrameRate) < frameRate)
        m_mediaShareParam.nVideoFrameRate = static_cast<int32_t>(frameRate);
    if (static_cast<uint32_t>(m_mediaShareParam.nVideoBitrate) < bitrate)
        m_mediaShareParam.nVideoBitrate = static_cast<int32_t>(bitrate);
}

int CConfConfig::ResetClientRoomConfig() {
    // A previous room narrowed these; limits config.xml does not name (the broadcast and
    // receive counts, the mix flag) would otherwise stay at that room's values.
    const ClientConfig defaults;
    m_clientConfig.config = defaults.config;
    m_clientConfig.nInitWndMode = defaults.nInitWndMode;
    return LoadClientConfig();
}

int CConfConfig::SearchP2PSoftware(std::map<uint32_t, std::string>&) {
    return 1;
}

int CConfConfig::ReadPreSelectConfig(PreSelectConfig* config) {
    if (config == nullptr)
        return 0;
    *config = m_preSelect;
    return 1;
}

int CConfConfig::WritePreSelectConfig(const PreSelectConfig& config) {
    m_preSelect = config;
    return 1;
}

#define ZM_CONFIG_READ_WRITE(Record, ReadName, WriteName, member, section) \
    int CConfConfig::ReadName(Record& param) {                             \
        param = member;                                                    \
        return 1;                                                          \
    }                                                                      \
    int CConfConfig::WriteName(const Record& param) {                      \
        member = param;                                                    \
        WriteSection(section);                                             \
        return 1;                                                          \
    }

ZM_CONFIG_READ_WRITE(LoginParam, ReadLoginParam, WriteLoginParam, m_loginParam, Section::Login)
ZM_CONFIG_READ_WRITE(SysParam, ReadSysParam, WriteSysParam, m_sysParam, Section::System)
ZM_CONFIG_READ_WRITE(NetworkParam, ReadNetParam, WriteNetParam, m_netParam, Section::Network)
ZM_CONFIG_READ_WRITE(AVParam, ReadAVParam, WriteAVParam, m_avParam, Section::AVSetting)
ZM_CONFIG_READ_WRITE(AudioParam, ReadAudioParam, WriteAudioParam, m_audioParam, Section::Audio)
ZM_CONFIG_READ_WRITE(FileParam, ReadFileParam, WriteFileParam, m_fileParam, Section::File)
ZM_CONFIG_READ_WRITE(RecordParam, ReadRecordParam, WriteRecordParam, m_recordParam, Section::Record)
ZM_CONFIG_READ_WRITE(CaptionParam, ReadCaptionParam, WriteCaptionParam, m_captionParam, Section::SubTitles)
ZM_CONFIG_READ_WRITE(LocalRecordParam, ReadLocalRecordParam, WriteLocalRecordParam, m_localRecordParam,
                     Section::LocalRecord)
ZM_CONFIG_READ_WRITE(MediaShareParam, ReadMediaShareParam, WriteMediaShareParam, m_mediaShareParam,
                     Section::MediaShare)
ZM_CONFIG_READ_WRITE(MsgNotifyParam, ReadMsgNotifyParam, WriteMsgNotifyParam, m_msgNotifyParam, Section::MsgNotify)
ZM_CONFIG_READ_WRITE(VideoOSDParam, ReadOSDParam, WriteOSDParam, m_osdParam, Section::OSD)
ZM_CONFIG_READ_WRITE(DocShareParam, ReadDocShareParam, WriteDocShareParam, m_docShareParam, Section::DocShare)
ZM_CONFIG_READ_WRITE(HotKeyDef, ReadHotKeyDefParam, WriteHotKeyDefParam, m_hotKey, Section::HotKey)
ZM_CONFIG_READ_WRITE(tagOEMInfo, ReadOEMInfoParam, WriteOEMInfoParam, m_oemInfo, Section::OEM)

#undef ZM_CONFIG_READ_WRITE

int CConfConfig::ReadVideoParam(VideoParam& param, uint8_t index) {
    const uint8_t slot = std::min<uint8_t>(index, kVideoSlots - 1);
    m_videoParam[slot].nCapDevIndex = slot;
    param = m_videoParam[slot];
    const RoomConfig& own = m_clientConfig.config;
    if (static_cast<uint32_t>(param.nWidth) > own.dwVideoWidth)
        param.nWidth = static_cast<int32_t>(own.dwVideoWidth);
    if (static_cast<uint32_t>(param.nHeigth) > own.dwVideoHeight)
        param.nHeigth = static_cast<int32_t>(own.dwVideoHeight);
    return 1;
}

int CConfConfig::WriteVideoParam(const VideoParam& param, uint8_t index) {
    if (index >= kVideoSlots)
        return 0;
    m_videoParam[index] = param;
    m_videoParam[index].nCapDevIndex = index;
    WriteSection(Section::Video);
    return 1;
}

int CConfConfig::ReadCameraParam(CameraParam& param, uint8_t index) {
    if (index >= kVideoSlots)
        return 0;
    param = m_cameraParam[index];
    return 1;
}

int CConfConfig::WriteCameraParam(const CameraParam& param, uint8_t index) {
    if (index >= kVideoSlots)
        return 0;
    m_cameraParam[m_clientConfig.config.bEnableMultiVideo != 0 ? index : 0] = param;
    WriteSection(Section::Camera);
    return 1;
}

int CConfConfig::WriteWaterMarkParam(int32_t timer) {
    m_nWaterMarkTimer = timer;
    WriteSection(Section::WaterMark);
    return 1;
}

int CConfConfig::ReadWaterMarkParam(int32_t& timer) {
    timer = m_nWaterMarkTimer;
    return 1;
}

int CConfConfig::IsEqualOEMInfo(const tagOEMInfo& info) {
    const tagOEMInfo& h = m_oemInfo;
    return (info.sProductName == h.sProductName && info.sCopyRight == h.sCopyRight &&
            info.sCopyRightURL == h.sCopyRightURL && info.sMsgBoxTitle == h.sMsgBoxTitle &&
            info.sMainTitle == h.sMainTitle && info.sHotLine == h.sHotLine && info.sSubSwitch == h.sSubSwitch &&
            info.sServiceLink == h.sServiceLink && info.sManualFile == h.sManualFile &&
            info.sTutorialLink == h.sTutorialLink && info.sFAQLink == h.sFAQLink &&
            info.sErrSrvAddr == h.sErrSrvAddr && info.sErrUserName == h.sErrUserName &&
            info.sErrUserPwd == h.sErrUserPwd && info.sErrSrvPath == h.sErrSrvPath &&
            info.sErrReportExe == h.sErrReportExe && info.sVersion == h.sVersion && info.sAboutInfo == h.sAboutInfo)
               ? 1
               : 0;
}

int CConfConfig::ReadUpdateParam(UpdateParam& param) {
    ReadSection(Section::UpdateCfg);
    param = m_updateParam;
    return 1;
}

int CConfConfig::WriteUserLastConfigInfo(const tagUserLastConfigInfo& info) {
    m_userLastConfig = info;
    WriteSection(Section::UserLastConfigInfo);
    return 1;
}

int CConfConfig::ReadUserLastConfigInfo(tagUserLastConfigInfo& info) {
    ReadSection(Section::UserLastConfigInfo);
    info = m_userLastConfig;
    return 1;
}

int CConfConfig::WriteDavEduzoParam(const DavEduzoParam& param) {
    m_davEduzoParam = param;
    WriteSection(Section::DavEduzoParam);
    return 1;
}

int CConfConfig::ReadDavEduzoParam(DavEduzoParam* param) {
    if (param == nullptr)
        return 0;
    ReadSection(Section::DavEduzoParam);
    *param = m_davEduzoParam;
    return 1;
}
