// The client configuration: what the conference core knows about the client before it talks
// to any server. config.xml (shipped with the application, read only) gives the product
// identity, capability limits, default servers and custom parameters (ClientConfig); the
// client configuration store "configData.xml" (a CXmlPersist in the data folder) keeps the
// user's settings, the last log-in data and the branding texts. Every record starts with its
// default (records/ClientConfig.h, AVParamRecords.h, ConfRecords.h).
//
// Start-up: SetConfigInfo, LoadClientConfig, LoadUserConfig. Afterwards each user reads a whole
// record by value and hands a changed record back with the matching write, which replaces the
// held copy and writes that record's section of the store at once. Passwords (the log-in
// password, kept only while bSaveUserPassword is set, and the proxy password) are not written
// into the store: they go to the store's private secrets file (see XmlPersist.h).
//
// Store sections, in the order SaveConfig writes them: System, Login, Audio, Video0..Video5,
// Cam0..Cam5, File, Record, SubTitles, Network, AVSetting, LocalRecord, MediaShare, MsgNotify,
// OSD, DocShare, HotKey, WaterMark, OEM, UpdateCfg, UserLastConfigInfo, Client. DavEduzoParam is
// written only by WriteDavEduzoParam.
//
// Main thread of the conference core only; no lock. Operations answer 1 unless stated.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "meetingcore/core/XmlPersist.h"
#include "meetingcore/records/AVParamRecords.h"
#include "meetingcore/records/ClientConfig.h"
#include "meetingcore/records/ConfRecords.h"

class IConfConfig {
public:
    // Keeps the path of config.xml and the data folder ("/" is added unless it ends with one;
    // an empty folder stays empty, and then no store is opened).
    virtual int SetConfigInfo(const char* configPath, const char* dataFolder) = 0;
    virtual int SetDeviceID(const char* deviceID) = 0;
    // The data folder, then the custom parameter "UserDataDirName" when config.xml has one,
    // ending with "/"; empty while there is no data folder.
    virtual int GetConfigDataFolder(std::string& folder) = 0;
    // GetConfigDataFolder + "configData.xml"; empty while there is no data folder.
    virtual int GetConfigDataFilePath(std::string& path) = 0;
    // Does nothing: ClientConfig is never stored.
    virtual int SaveClientConfig() = 0;
    // Reads config.xml. 0 for an empty path, a missing or malformed file (the parser's error
    // line goes to the conference log) or a file without "root"; the values read so far stay.
    virtual int LoadClientConfig() = 0;
    // Writes every section of the store.
    virtual int SaveConfig() = 0;
    // Opens the store (a missing or broken one starts anew) and reads every section it has.
    virtual int LoadUserConfig() = 0;
    // Back to every default, then both files again; 0 while a path is missing or config.xml fails.
    virtual int ReLoadUserConfig() = 0;
    // 1 when TerminalType is 2.
    virtual int IsHardwareClient() = 0;
    // Fill the defaults into the given record; fields the defaults do not name stay as they are.
    virtual int GetDefaultVideoParam(VideoParam& param) = 0;
    virtual int GetDefaultAudioParam(AudioParam& param) = 0;
    virtual int ReadClientConfig(ClientConfig& config) = 0;
    // The custom parameter of that name (out cleared first); 0 for a null or unknown name.
    virtual int ReadAppCustomParam(const char* name, std::string& value) = 0;
    // Replaces the held ClientConfig; not stored.
    virtual int WriteClientConfig(const ClientConfig& config) = 0;
    // Narrows the client's room-config ceiling by a room's configuration (see ConfConfig.cpp),
    // then raises the media-share rate and bit rate to the floor of the meeting.
    virtual int AdjustByRoomConfig(const RoomConfig& room) = 0;
    // Puts the room-config ceiling and the initial window mode back to their defaults and reads
    // config.xml again (custom parameters already known keep their value); its result.
    virtual int ResetClientRoomConfig() = 0;
    // Leaves the map as it is.
    virtual int SearchP2PSoftware(std::map<uint32_t, std::string>& found) = 0;
    virtual int ReadPreSelectConfig(PreSelectConfig* config) = 0;   // 0 for null
    virtual int WritePreSelectConfig(const PreSelectConfig& config) = 0;  // not stored
    virtual int ReadLoginParam(LoginParam& param) = 0;
    virtual int WriteLoginParam(const LoginParam& param) = 0;
    virtual int ReadSysParam(SysParam& param) = 0;
    virtual int WriteSysParam(const SysParam& param) = 0;
    virtual int ReadNetParam(NetworkParam& param) = 0;
    virtual int WriteNetParam(const NetworkParam& param) = 0;
    virtual int GetDefaultNetParam(NetworkParam& param) = 0;  // strProxyAddr stays as it is
    virtual int ReadAVParam(AVParam& param) = 0;
    virtual int WriteAVParam(const AVParam& param) = 0;
    // Slot index clamped to 5; the copy's size is cut to the room-config ceiling.
    virtual int ReadVideoParam(VideoParam& param, uint8_t index) = 0;
    // 0 for an index above 5; else the slot (whose nCapDevIndex becomes the index) and all six
    // video sections are written.
    virtual int WriteVideoParam(const VideoParam& param, uint8_t index) = 0;
    virtual int ReadAudioParam(AudioParam& param) = 0;
    virtual int WriteAudioParam(const AudioParam& param) = 0;
    virtual int ReadCameraParam(CameraParam& param, uint8_t index) = 0;  // 0 for an index above 5
    // 0 for an index above 5; writes slot 0 unless the client supports several videos.
    virtual int WriteCameraParam(const CameraParam& param, uint8_t index) = 0;
    virtual int ReadFileParam(FileParam& param) = 0;
    virtual int WriteFileParam(const FileParam& param) = 0;
    virtual int ReadRecordParam(RecordParam& param) = 0;
    virtual int WriteRecordParam(const RecordParam& param) = 0;
    virtual int WriteCaptionParam(const CaptionParam& param) = 0;
    virtual int ReadCaptionParam(CaptionParam& param) = 0;
    virtual int WriteLocalRecordParam(const LocalRecordParam& param) = 0;
    virtual int ReadLocalRecordParam(LocalRecordParam& param) = 0;
    virtual int WriteMediaShareParam(const MediaShareParam& param) = 0;
    virtual int ReadMediaShareParam(MediaShareParam& param) = 0;
    virtual int GetDefaultMsgNotifyParam(MsgNotifyParam& param) = 0;
    virtual int WriteMsgNotifyParam(const MsgNotifyParam& param) = 0;
    virtual int ReadMsgNotifyParam(MsgNotifyParam& param) = 0;
    virtual int GetDefaultOSDParam(VideoOSDParam& param) = 0;
    virtual int WriteOSDParam(const VideoOSDParam& param) = 0;
    virtual int ReadOSDParam(VideoOSDParam& param) = 0;
    virtual int WriteDocShareParam(const DocShareParam& param) = 0;
    virtual int ReadDocShareParam(DocShareParam& param) = 0;
    virtual int WriteWaterMarkParam(int32_t timer) = 0;
    virtual int ReadWaterMarkParam(int32_t& timer) = 0;
    virtual int GetDefaultHotKeyDefParam(HotKeyDef& param) = 0;  // bEnableHotKey = 0 only
    virtual int WriteHotKeyDefParam(const HotKeyDef& param) = 0;
    virtual int ReadHotKeyDefParam(HotKeyDef& param) = 0;
    virtual int ReadOEMInfoParam(tagOEMInfo& info) = 0;
    virtual int WriteOEMInfoParam(const tagOEMInfo& info) = 0;
    // 1 when all eighteen texts equal the held ones byte for byte.
    virtual int IsEqualOEMInfo(const tagOEMInfo& info) = 0;
    // These three read their section from the store again before copying out.
    virtual int ReadUpdateParam(UpdateParam& param) = 0;
    virtual int WriteUserLastConfigInfo(const tagUserLastConfigInfo& info) = 0;
    virtual int ReadUserLastConfigInfo(tagUserLastConfigInfo& info) = 0;
    virtual int WriteDavEduzoParam(const DavEduzoParam& param) = 0;
    virtual int ReadDavEduzoParam(DavEduzoParam* param) = 0;  // 0 for null

    virtual ~IConfConfig() = default;
};

class CConfConfig : public IConfConfig {
public:
    static constexpr uint8_t kVideoSlots = 6;
    static constexpr size_t kMaxPlayListItems = 100;
    static constexpr size_t kLoginListKeys = 10;

    CConfConfig();
    ~CConfConfig() override;
    CConfConfig(const CConfConfig&) = delete;
    CConfConfig& operator=(const CConfConfig&) = delete;

    // Every record back to its default; the default servers of config.xml stay, the custom
    // parameters are emptied.
    int InitConfig();
    // Whether text is in list (exact, case-sensitive).
    static bool FindString(const std::list<std::string>& list, const std::string& text);
    // The client version read back from the store's Client section.
    const std::string& GetStoredClientVersion() const { return m_strStoredClientVersion; }

    int SetConfigInfo(const char* configPath, const char* dataFolder) override;
    int SetDeviceID(const char* deviceID) override;
    int GetConfigDataFolder(std::string& folder) override;
    int GetConfigDataFilePath(std::string& path) override;
    int SaveClientConfig() override;
    int LoadClientConfig() override;
    int SaveConfig() override;
    int LoadUserConfig() override;
    int ReLoadUserConfig() override;
    int IsHardwareClient() override;
    int GetDefaultVideoParam(VideoParam& param) override;
    int GetDefaultAudioParam(AudioParam& param) override;
    int ReadClientConfig(ClientConfig& config) override;
    int ReadAppCustomParam(const char* name, std::string& value) override;
    int WriteClientConfig(const ClientConfig& config) override;
    int AdjustByRoomConfig(const RoomConfig& room) override;
    int ResetClientRoomConfig() override;
    int SearchP2PSoftware(std::map<uint32_t, std::string>& found) override;
    int ReadPreSelectConfig(PreSelectConfig* config) override;
    int WritePreSelectConfig(const PreSelectConfig& config) override;
    int ReadLoginParam(LoginParam& param) override;
    int WriteLoginParam(const LoginParam& param) override;
    int ReadSysParam(SysParam& param) override;
    int WriteSysParam(const SysParam& param) override;
    int ReadNetParam(NetworkParam& param) override;
    int WriteNetParam(const NetworkParam& param) override;
    int GetDefaultNetParam(NetworkParam& param) override;
    int ReadAVParam(AVParam& param) override;
    int WriteAVParam(const AVParam& param) override;
    int ReadVideoParam(VideoParam& param, uint8_t index) override;
    int WriteVideoParam(const VideoParam& param, uint8_t index) override;
    int ReadAudioParam(AudioParam& param) override;
    int WriteAudioParam(const AudioParam& param) override;
    int ReadCameraParam(CameraParam& param, uint8_t index) override;
    int WriteCameraParam(const CameraParam& param, uint8_t index) override;
    int ReadFileParam(FileParam& param) override;
    int WriteFileParam(const FileParam& param) override;
    int ReadRecordParam(RecordParam& param) override;
    int WriteRecordParam(const RecordParam& param) override;
    int WriteCaptionParam(const CaptionParam& param) override;
    int ReadCaptionParam(CaptionParam& param) override;
    int WriteLocalRecordParam(const LocalRecordParam& param) override;
    int ReadLocalRecordParam(LocalRecordParam& param) override;
    int WriteMediaShareParam(const MediaShareParam& param) override;
    int ReadMediaShareParam(MediaShareParam& param) override;
    int GetDefaultMsgNotifyParam(MsgNotifyParam& param) override;
    int WriteMsgNotifyParam(const MsgNotifyParam& param) override;
    int ReadMsgNotifyParam(MsgNotifyParam& param) override;
    int GetDefaultOSDParam(VideoOSDParam& param) override;
    int WriteOSDParam(const VideoOSDParam& param) override;
    int ReadOSDParam(VideoOSDParam& param) override;
    int WriteDocShareParam(const DocShareParam& param) override;
    int ReadDocShareParam(DocShareParam& param) override;
    int WriteWaterMarkParam(int32_t timer) override;
    int ReadWaterMarkParam(int32_t& timer) override;
    int GetDefaultHotKeyDefParam(HotKeyDef& param) override;
    int WriteHotKeyDefParam(const HotKeyDef& param) override;
    int ReadHotKeyDefParam(HotKeyDef& param) override;
    int ReadOEMInfoParam(tagOEMInfo& info) override;
    int WriteOEMInfoParam(const tagOEMInfo& info) override;
    int IsEqualOEMInfo(const tagOEMInfo& info) override;
    int ReadUpdateParam(UpdateParam& param) override;
    int WriteUserLastConfigInfo(const tagUserLastConfigInfo& info) override;
    int ReadUserLastConfigInfo(tagUserLastConfigInfo& info) override;
    int WriteDavEduzoParam(const DavEduzoParam& param) override;
    int ReadDavEduzoParam(DavEduzoParam* param) override;

private:
    // Each store section, read or written by one description (see ConfConfig.cpp).
    enum class Section {
        System, Login, Audio, Video, Camera, File, Record, SubTitles, Network, AVSetting, LocalRecord,
        MediaShare, MsgNotify, OSD, DocShare, HotKey, WaterMark, OEM, UpdateCfg, UserLastConfigInfo,
        Client, DavEduzoParam,
    };
    template <class IO>
    void Transfer(Section section, IO& io, uint8_t slot);
    void WriteSection(Section section);
    void ReadSection(Section section);
    void AdjustMediaShareParam();

    std::string m_strConfigPath;
    std::string m_strDataFolder;
    std::string m_strModulePath;   // the documents folder, ending with "/"
    CXmlPersist m_store;
    std::string m_strStoredClientVersion;

    ClientConfig m_clientConfig;
    PreSelectConfig m_preSelect;
    LoginParam m_loginParam;
    SysParam m_sysParam;
    NetworkParam m_netParam;
    AVParam m_avParam;
    VideoParam m_videoParam[kVideoSlots];
    AudioParam m_audioParam;
    CameraParam m_cameraParam[kVideoSlots];
    FileParam m_fileParam;
    RecordParam m_recordParam;
    CaptionParam m_captionParam;
    LocalRecordParam m_localRecordParam;
    MediaShareParam m_mediaShareParam;
    DavEduzoParam m_davEduzoParam;
    MsgNotifyParam m_msgNotifyParam;
    VideoOSDParam m_osdParam;
    DocShareParam m_docShareParam;
    HotKeyDef m_hotKey;
    tagOEMInfo m_oemInfo;
    int32_t m_nWaterMarkTimer = 1;
    tagUserLastConfigInfo m_userLastConfig;
    UpdateParam m_updateParam;
};
