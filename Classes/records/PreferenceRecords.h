// The client's preferences as the conference core's configuration keeps them: system options,
// audio-video options, file folders, server and local recording, media sharing, message
// notification, the on-screen display over video, document sharing, hot keys and captions.
// Record rules: ClientConfigRecords.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// System options.
class SysParamObj {
public:
    uint16_t wLanguage = 0;  // interface language code
    bool bNotifyP2PSoftware = false;
    std::string strUpgradeSilentVersion;
    bool bAutoRun = false;
    bool bShowDept = false;
};

// Audio-video options.
class AVParamObj {
public:
    int32_t wVideoPollTime = 0;
    int32_t nVideoDispMode = 0;  // 3 while a shared media stream is received
    bool bOpenScreenDevice = false;
    bool bVNCShareStopVideoBrd = false;
    bool bMediaShareStopVideoBrd = false;
    int32_t nLastAudioCapDevCount = 0;
    int32_t nLastAudioPlayDevCount = 0;
    std::string strPhotoPath;
    std::string strTestSoundAudioPath;
};

// File folders.
class FileParamObj {
public:
    std::string strDownloadFilePath;
    std::string strFileFixedFolder;
};

// Recording on the server.
class RecordParamObj {
public:
    int32_t nRecordType = 0;
    int32_t nRecordQuality = 0;
    int32_t nRecordProfile = 0;
    int32_t nRecordRect = 0;  // which recording area to use
    int32_t nRecordLeft = 0;
    int32_t nRecordTop = 0;
    int32_t nRecordWidth = 0;
    int32_t nRecordHeight = 0;
    bool bClipUponWnd = false;
    bool bRecordAudio = false;
    bool bRecordVideo = false;
    bool bRecordChat = false;
    bool bRecordWB = false;
    bool bRecordWE = false;
    bool bRecordVNC = false;
    uint64_t dwMaxFileSize = 0;
    std::string strRecordPath;
};

// Recording on this device.
class LocalRecordParamObj {
public:
    bool bEnableLocalRecord = false;
    bool bRecordAudio = false;
    bool bRecordVideo = false;
    std::string strRecordPath;
    uint64_t dwSaveDays = 0;  // days local recordings are kept
    uint64_t dwMaxFileSize = 0;
};

// Media-sharing options.
class MediaShareParamObj {
public:
    int32_t nAudioEncoderID = 0;
    int32_t nAudioFEC = 0;
    int32_t nVideoEncoderID = 0;
    int32_t nVideoFrameRate = 0;
    int32_t nVideoBitrate = 0;
    bool bShareAudio = false;
    bool bShareVideo = false;
    bool bUserRawVideSize = false;  // keep the source video size
    bool bAutoAdjust = false;
    bool bShowPlayList = false;
    std::vector<std::string> lsPlayList;  // file paths
};

// Message and knock notification options.
class MsgNotifyParamObj {
public:
    bool bMsgFlashWindow = false;
    bool bMsgAudioNotify = false;
    bool bMsgPopupWindow = false;
    bool bMsgHotShow = false;
    std::string strMsgNotifyAudioPath;
    bool bKnockWndNotify = false;
    bool bKnockAudioNotify = false;
    std::string strKnockNotifyAudioPath;
    bool bShowUserTips = false;
    bool bSaveChatMsg = false;
    std::string strChatmsgSavePath;
};

// One on-screen display item over video.
class OSDSettingObj {
public:
    int32_t nPos = 0;
    int32_t nSize = 0;
    uint64_t dwColor = 0;
};

// The two on-screen display items, each its own record.
class VideoOSDParamObj {
public:
    VideoOSDParamObj() = default;
    VideoOSDParamObj(const VideoOSDParamObj&) = delete;
    VideoOSDParamObj& operator=(const VideoOSDParamObj&) = delete;

    std::shared_ptr<OSDSettingObj> DateTime = std::make_shared<OSDSettingObj>();
    std::shared_ptr<OSDSettingObj> UserName = std::make_shared<OSDSettingObj>();
};

// Document sharing options.
class DocShareParamObj {
public:
    int32_t nOutType = 0;  // output type of converted documents
    bool bSaveNotify = false;
    bool bSaveInServer = false;
};

// Hot keys: a key code each, 0 when unset.
class HotKeyDefObj {
public:
    bool bEnableHotKey = false;
    uint64_t dwKeyMicMute = 0;
    uint64_t dwKeySoundMute = 0;
    uint64_t dwKeyFullWnd = 0;
    uint64_t dwKeyCycleVideoLayout = 0;
    uint64_t dwKeyIncVolume = 0;
    uint64_t dwKeyDecVolume = 0;
    uint64_t dwKeySpeak = 0;
    uint64_t dwKeyDataControl = 0;
    uint64_t dwKeyRecord = 0;
    uint64_t dwKeyQuit = 0;
};

// Caption shown over video.
class CaptionParamObj {
public:
    uint64_t dwColor = 0;
    int32_t nSize = 0;
    int32_t nShowType = 0;
    std::string strContent;
};
