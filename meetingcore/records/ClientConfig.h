// Configuration records of the client: what config.xml says about the client itself (its
// versions, kinds, application ids and capability) and the user's settings kept in the client
// configuration store. Plain values, copied whole. Each record starts with the default the
// client configuration gives it, except the folders built on the documents folder, which the
// configuration fills in.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "framecore/wnetwork/WNetworkDef.h"
#include "meetingcore/records/ConfRecords.h"

// What the client announces it can receive.
struct ClientCapability {
    int32_t nDownloadBitrate = 128000;
    int32_t nClientMode = 1;
};

// The client's own configuration. The room-config ceiling `config` starts at the client's
// defaults, which differ from those of a room reply.
struct ClientConfig {
    ClientConfig() {
        config.bEnableMultiVideo = 1;
        config.bEnableDualDisp = 1;
        config.bEnableAVMix = 1;
        config.dwAudioBrdCount = 300;
        config.dwVideoBrdCount = 300;
        config.dwVideoRcvCountChair = 300;
        config.dwVideoRcvCountAttender = 300;
        config.dwVideoWidth = 1280;
        config.dwVideoHeight = 720;
        config.dwVideoBitrate = 512;
        config.dwVideoFrameRate = 15;
        config.dwMediaBitrate = 256;
    }

    std::string strClientVersion = "0.0.0.0";
    std::string strGroupName = "Quorvel";
    std::string strProductName = "ZMDesktop";
    std::string strProductID = "ZMM003";
    uint16_t wFrontSrvAppID = 20;
    uint16_t wEntranceSrvAppID = 0;
    uint16_t wRoomAppID = 11;
    int32_t Series = 1;
    int32_t ClientType = 1;
    int32_t TerminalType = 3;
    ClientCapability ClientCapa;
    bool bCameraVerticalMode = false;
    bool bUseVirtualChannel = false;
    bool bSupportScreenDevice = false;
    bool bShowUserListTree = false;
    bool bOverlayNameOnLocal = true;
    bool bOverlayNameOnRemote = false;
    int32_t nInitWndMode = 1;
    int32_t nInitWndVideoRelayID = 0;
    int32_t nInitWndDataActive = 1;
    int32_t nMaxVideoSplitCount = 16;
    bool bDataFullMode = true;
    int32_t edition = 1;
    std::string strAdConfigLink;
    std::list<std::string> lsDefServer;
    std::map<std::string, std::string> mapAppCustomParam;
    RoomConfig config;
    std::string strDeviceID;
};

// One text overlay of the video: where, how large, which colour.
struct VideoOSDItem {
    int32_t nPos = 0;
    int32_t nSize = 0;
    uint32_t dwColor = 0;
};

// The overlays of the video: date and time, and the user's name.
struct VideoOSDParam {
    VideoOSDItem DateTime{3, 2, 0xFF8000};
    VideoOSDItem UserName{1, 2, 0xFF8000};
};

// Server preselection for the room log-in. Nothing writes it; the room start-up action sends
// strPreferServer.
struct PreSelectConfig {
    uint8_t bPreSelect = 0;
    std::string strPreferServer;
};

// General settings of the application.
struct SysParam {
    uint16_t wLanguage = 1;
    uint8_t bNotifyP2PSoftware = 1;
    std::string strUpgradeSilentVersion;
    uint8_t bAutoRun = 0;
    uint8_t bShowDept = 0;
};

// How the client reaches the servers: a fixed server port, a proxy, QoS and UDP settings.
struct NetworkParam {
    NetworkParam() {
        Proxy.nType = WNET_PROXY_SOCKS5;
        Proxy.nPort = 1080;
    }

    uint8_t bSetServerPort = 0;
    uint32_t dwServerPort = 1089;
    uint8_t bUserProxy = 0;
    WNET_PROXY Proxy{};          // szHost is not stored; strProxyAddr holds the address
    std::string strProxyAddr;
    uint8_t bEnableQos = 0;
    uint8_t bPreferLoginIP = 1;
    uint8_t bReuseUdpPort = 1;
    uint32_t dwMTU = 1024;
};

// Audio and video settings of the meeting window.
struct AVParam {
    int32_t wVideoPollTime = 15;
    int32_t nVideoDispMode = 2;
    uint8_t bOpenScreenDevice = 0;
    uint8_t bVNCShareStopVideoBrd = 1;
    uint8_t bMediaShareStopVideoBrd = 1;
    int32_t nLastAudioCapDevCount = 0;
    int32_t nLastAudioPlayDevCount = 0;
    std::string strPhotoPath;            // documents folder + "Photo"
    std::string strTestSoundAudioPath;   // documents folder + "Sound", a backslash, "LoopyMusic.wav"
};

// Where received files go.
struct FileParam {
    std::string strDownloadFilePath;     // documents folder + "RecvFiles"
    std::string strFileFixedFolder;
};

// Meeting recording on the server.
struct RecordParam {
    int32_t nRecordType = 2;
    int32_t nRecordQuality = 2;
    int32_t nRecordProfile = 2;
    int32_t nRecordRect = 1;
    int32_t nRecordLeft = 0;
    int32_t nRecordTop = 0;
    int32_t nRecordWidth = 0;
    int32_t nRecordHeight = 0;
    uint8_t bClipUponWnd = 0;
    uint8_t bRecordAudio = 1;
    uint8_t bRecordVideo = 1;
    uint8_t bRecordChat = 1;
    uint8_t bRecordWB = 1;
    uint8_t bRecordWE = 1;
    uint8_t bRecordVNC = 1;
    uint32_t dwMaxFileSize = 500;
    std::string strRecordPath;           // documents folder + "Record"
};

// The subtitle shown over the video.
struct CaptionParam {
    std::string strContent;
    uint32_t dwColor = 0xFF00;
    int32_t nSize = 2;
    int32_t nShowType = 88888;
};

// Recording on this device.
struct LocalRecordParam {
    uint8_t bEnableLocalRecord = 0;
    uint8_t bRecordAudio = 1;
    uint8_t bRecordVideo = 1;
    std::string strRecordPath;           // documents folder + "LocalRecord"
    uint32_t dwSaveDays = 7;
    uint32_t dwMaxFileSize = 500;
};

// Sharing a media file into the meeting.
struct MediaShareParam {
    int32_t nAudioEncoderID = 7;
    int32_t nAudioFEC = 1;
    int32_t nVideoEncoderID = 3;
    int32_t nVideoFrameRate = 15;
    int32_t nVideoBitrate = 128000;
    uint8_t bShareAudio = 1;
    uint8_t bShareVideo = 1;
    uint8_t bUserRawVideSize = 1;
    uint8_t bAutoAdjust = 1;
    uint8_t bShowPlayList = 1;
    std::list<std::string> lsPlayList;   // at most 100 entries are stored
};

// Sharing a screen region with the screen-capture driver.
struct DavEduzoParam {
    int32_t nQualityBias = 0;
    uint8_t bShareSound = 0;
    uint8_t bUseDriver = 0;
};

// How chat messages and knocks are announced.
struct MsgNotifyParam {
    uint8_t bMsgFlashWindow = 1;
    uint8_t bMsgAudioNotify = 0;
    uint8_t bMsgPopupWindow = 0;
    uint8_t bMsgHotShow = 1;
    std::string strMsgNotifyAudioPath;   // documents folder + "Sound", a backslash, "notify.wav"
    uint8_t bKnockWndNotify = 1;
    uint8_t bKnockAudioNotify = 1;
    std::string strKnockNotifyAudioPath; // documents folder + "Sound", a backslash, "knocking.wav"
    uint8_t bShowUserTips = 0;
    uint8_t bSaveChatMsg = 0;
    std::string strChatmsgSavePath;      // documents folder + "Chat"
    uint8_t bAllowVoicePrompts = 1;
};

// Converting shared documents.
struct DocShareParam {
    int32_t nOutType = 2;
    uint8_t bSaveNotify = 1;
    uint8_t bSaveInServer = 0;
};

// Keyboard shortcuts; a key code of 0 is none.
struct HotKeyDef {
    uint8_t bEnableHotKey = 0;
    uint32_t dwKeyMicMute = 0;
    uint32_t dwKeySoundMute = 0;
    uint32_t dwKeyFullWnd = 0;
    uint32_t dwKeyCycleVideoLayout = 0;
    uint32_t dwKeyIncVolume = 0;
    uint32_t dwKeyDecVolume = 0;
    uint32_t dwKeySpeak = 0;
    uint32_t dwKeyDataControl = 0;
    uint32_t dwKeyRecord = 0;
    uint32_t dwKeyQuit = 0;
};

// Branding texts of the deployment.
struct tagOEMInfo {
    std::string sProductName;
    std::string sCopyRight;
    std::string sCopyRightURL;
    std::string sMsgBoxTitle;
    std::string sMainTitle;
    std::string sHotLine;
    std::string sSubSwitch;
    std::string sServiceLink;
    std::string sManualFile;
    std::string sTutorialLink;
    std::string sFAQLink;
    std::string sErrSrvAddr;
    std::string sErrUserName;
    std::string sErrUserPwd;
    std::string sErrSrvPath;
    std::string sErrReportExe;
    std::string sVersion;
    std::string sAboutInfo;
};

// The last user and room this client was in.
struct tagUserLastConfigInfo {
    uint32_t dwUserID = 0;
    uint32_t dwRoomID = 0;
    std::string strLastTime;
};

// How often the client looks for updates (seconds) and when it last did.
struct UpdateParam {
    uint32_t dwTimer = 604800;
    uint32_t dwLastUpdate = 0;
};
