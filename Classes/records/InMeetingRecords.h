// In-meeting data of the conference core as the screens see it: chat messages with their
// relayed sender and receiver, entries of the room's shared-file list, operate-rights requests
// and answers, the state of video polling, and the local client's audio, video and camera
// parameters; then the remote and mixing parameter records, which the screens use as plain
// records. Record rules: ClientConfigRecords.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The real sender or receiver of a relayed chat message.
class ChatProxyUserObj {
public:
    int64_t user_type = 0;
    int64_t user_id = 0;
    std::string display_name;
};

// One chat message as received.
class ChatMsgInfoObj {
public:
    ChatMsgInfoObj() = default;
    ChatMsgInfoObj(const ChatMsgInfoObj&) = delete;
    ChatMsgInfoObj& operator=(const ChatMsgInfoObj&) = delete;

    int64_t msg_number = 0;  // serial number
    std::string msg;
    int64_t color = 0;  // 0x00BBGGRR
    bool need_check = false;  // waits for the chat check
    int64_t src_user_id = 0;
    std::shared_ptr<ChatProxyUserObj> src_real_user = std::make_shared<ChatProxyUserObj>();
    int64_t dst_user_id = 0;
    std::shared_ptr<ChatProxyUserObj> dst_real_user = std::make_shared<ChatProxyUserObj>();
};

// One file or folder of the room's shared-file list.
class FileListItemObj {
public:
    std::string guidFile;    // GUID text
    std::string guidParent;  // GUID text of the parent folder
    std::string strFileDisplayName;
    std::string strFileName;
    std::string strFileExName;
    uint64_t dwFileSize = 0;
    uint64_t dwCheckCode = 0;
    uint64_t dwCreatorID = 0;
    uint16_t wFileType = 0;
    uint16_t wFileWidth = 0;
    uint16_t wFileHeight = 0;
    uint16_t wSubFileCount = 0;
    std::string strFileUrl;
    uint16_t wFileServerAppID = 0;
    std::string strFileServerAddrLink;
};

// One operate-rights request (to the core) or answer (from the core).
class OperateRightsDataObj {
public:
    // The requester's completion: a success flag and the answer.
    using Callback = std::function<void(bool success, const std::shared_ptr<OperateRightsDataObj>& answer)>;

    int32_t operate = 0;
    int32_t rights = 0;
    int32_t user = 0;
    int32_t rights_index = 0;
    Callback callback;  // a copy of what was set; never exchanged with the core
};

// The state of video polling (participants' videos shown in turn).
class VideoPollingStateObj {
public:
    uint64_t stateID = 0;
    int64_t operate = 0;
    uint64_t screen = 0;
    uint64_t position = 0;
    uint64_t interval = 0;  // time between two switches
    uint64_t current_user = 0;
    uint64_t next_user = 0;
    uint64_t mediaID = 0;  // never filled from the core
};

// Video capture and encoding parameters.
class VideoParamObj {
public:
    int32_t nEncoderID = 0;
    int32_t nEncoderMode = 0;
    int32_t nFrameRate = 0;
    int32_t nVBRQuality = 0;
    int32_t nBitrate = 0;
    int32_t nKeyFrameInterval = 0;
    int32_t nCapDevIndex = 0;
    int32_t nWidth = 0;
    int32_t nHeigth = 0;
    int32_t nVideoInput = 0;
    int32_t nVideoStandand = 0;
    bool bAutoAdjust = false;
    bool bDenoise = false;
    bool bShowSysTime = false;
    bool bShowUserName = false;
    bool bVSlip = false;  // vertical flip
    int32_t nBeautyLevel = 0;  // written to the core only
    bool bHFlip = false;       // written to the core only
    int32_t nVideoCsp = 0;     // colour space
    int32_t rotationAngle = 0;
    int32_t videoModel = 0;
};

// Audio capture, playback and processing parameters.
class AudioParamObj {
public:
    int32_t nCapDevIndex = 0;
    int32_t nPlayDevIndex = 0;
    int32_t nCapInput = 0;
    int32_t nCapVolume = 0;
    int32_t nPlayVolume = 0;
    bool bCapVolumeAutoAdjust = false;
    int32_t nEncoderID = 0;
    int32_t nAEC = 0;
    int32_t nANS = 0;
    int32_t nFEC = 0;
    int32_t nAGC = 0;
    int32_t nVAD = 0;
    bool bAutoAdjust = false;
    int32_t bAudioEngine = 0;  // audio engine in use
    std::string strLastCapDevName;
    std::string strLastPlayDevName;
};

// Control parameters of a camera steered over a serial line.
class CameraParamObj {
public:
    int32_t nDevIndex = 0;
    int32_t nCameraType = 0;
    int32_t nControlPort = 0;
    int32_t nBaudRate = 0;
    int32_t nAddrCode = 0;
};

// Upper limits for a video source.
class VideoMaxParamObj {
public:
    int32_t nMaxWidth = 0;
    int32_t nMaxHeight = 0;
    int32_t nMaxFrameRate = 0;
    int32_t nMaxBitrate = 0;
};

// A remote client's audio parameters and devices.
class RemoteAudioParamObj {
public:
    RemoteAudioParamObj() = default;
    RemoteAudioParamObj(const RemoteAudioParamObj&) = delete;
    RemoteAudioParamObj& operator=(const RemoteAudioParamObj&) = delete;

    std::shared_ptr<AudioParamObj> param = std::make_shared<AudioParamObj>();
    std::vector<std::string> lsPlayDevice;
    std::vector<std::string> lsCapDevice;
};

// One video source of a remote client.
class RemoteVideoParamItemObj {
public:
    RemoteVideoParamItemObj() = default;
    RemoteVideoParamItemObj(const RemoteVideoParamItemObj&) = delete;
    RemoteVideoParamItemObj& operator=(const RemoteVideoParamItemObj&) = delete;

    std::shared_ptr<VideoParamObj> param = std::make_shared<VideoParamObj>();
    std::string szCapDevice;
    std::vector<std::string> lsInput;
};

// A remote client's video limits and sources.
class RemoteVideoParamObj {
public:
    RemoteVideoParamObj() = default;
    RemoteVideoParamObj(const RemoteVideoParamObj&) = delete;
    RemoteVideoParamObj& operator=(const RemoteVideoParamObj&) = delete;

    int32_t nMaxVideoWidth = 0;
    int32_t nMaxVideoHeight = 0;
    int32_t nMaxQuality = 0;
    int32_t nMaxBitrate = 0;
    int32_t nMaxFrameRate = 0;
    int32_t nIndexCur = 0;
    bool bEnableQos = false;
    std::vector<std::shared_ptr<RemoteVideoParamItemObj>> lsVideoParam;
};

// A remote client's camera.
class RemoteCameraParamObj {
public:
    RemoteCameraParamObj() = default;
    RemoteCameraParamObj(const RemoteCameraParamObj&) = delete;
    RemoteCameraParamObj& operator=(const RemoteCameraParamObj&) = delete;

    int32_t nMediaID = 0;
    std::string strName;
    std::shared_ptr<CameraParamObj> param = std::make_shared<CameraParamObj>();
};

class AudioMixParamObj {
public:
    int32_t nEncoderID = 0;
    int32_t nFecType = 0;
};

class VideoMixParamObj {
public:
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    int32_t nFrameRate = 0;
    int32_t nEncoderID = 0;
    int32_t nEncoderMode = 0;
    int32_t nBitrate = 0;
    int32_t nVBRQuality = 0;
    int32_t nKeyFrameInterval = 0;
};

// One recorded medium of a user.
class RecordMediaItemObj {
public:
    uint64_t dwUserID = 0;
    uint8_t bMediaID = 0;
};

// Where a user's recorded video sits.
class RecordVideoItemPosObj {
public:
    uint64_t dwUserID = 0;
    uint8_t bMediaID = 0;
    uint8_t bPos = 0;
};
