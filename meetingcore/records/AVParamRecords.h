// Audio and video parameter records of the conference data model: the local audio and
// camera settings, camera control lines, a room user's audio channel, the server-side mix
// parameters, and the forms in which one user reports its devices and settings to another.
// Plain values: copied whole, lists included.
#pragma once

#include <cstdint>
#include <list>
#include <string>

// Local audio settings. The client configuration sets the defaults.
struct AudioParam {
    int32_t nCapDevIndex = 0;        // position in the capture device list; negative: none
    int32_t nPlayDevIndex = 0;       // position in the playback device list; negative: none
    int32_t nCapInput = 0;
    int32_t nCapVolume = 0;          // 0 also mutes capture
    int32_t nPlayVolume = 0;         // 0 also mutes playback
    uint8_t bCapVolumeAutoAdjust = 0;
    int32_t nEncoderID = 0;
    int32_t nAEC = 0;
    int32_t nANS = 0;
    int32_t nFEC = 0;
    int32_t nAGC = 0;
    int32_t nVAD = 0;
    uint8_t bAutoAdjust = 0;
    int32_t bAudioEngine = 0;        // engine choice, handed to the audio device as is
    std::string strLastCapDevName;
    std::string strLastPlayDevName;
};

// Settings of one local camera (one slot of the client configuration).
struct VideoParam {
    int32_t nEncoderID = 0;
    int32_t nEncoderMode = 0;        // the device gets 1 when this is 1, else 2
    int32_t nFrameRate = 0;
    int32_t nVBRQuality = 0;
    int32_t nBitrate = 0;            // bit/s
    int32_t nKeyFrameInterval = 0;
    int32_t nCapDevIndex = 0;        // local: device id; remote: position in that user's device table
    int32_t nWidth = 0;
    int32_t nHeigth = 0;
    int32_t nVideoInput = 0;
    int32_t nVideoStandand = 0;
    uint8_t bAutoAdjust = 0;
    uint8_t bDenoise = 0;
    uint8_t bShowSysTime = 0;
    uint8_t bShowUserName = 0;
    uint8_t bVSlip = 0;              // vertical flip
    uint8_t bHFlip = 0;
    uint8_t bDefCamera = 0;
    int32_t nVideoCsp = 0;
    int32_t rotationAngle = 0;
    int32_t videoModel = 0;
    int32_t nBeautyLevel = 0;
};

// Control line of one camera slot (pan/tilt).
struct CameraParam {
    int32_t nDevIndex = 0;
    int32_t nCameraType = 0;
    int32_t nControlPort = 0;
    int32_t nBaudRate = 0;
    int32_t nAddrCode = 0;
};

// The audio channel of a room user.
struct AudioChannel {
    int32_t nCapDevIndex = 0;
    int32_t nOperation = 0;          // 1 add, 2 modify, 3 remove
    uint8_t bID = 0;                 // media id of the audio
    uint8_t bState = 0;              // 0 off, 1 waiting, 2 active
    uint8_t bHasAudio = 0;
    uint32_t dwSourceID = 0;         // remote user: mixer source that plays this user (0 none)
    std::string strName;
};

// Audio of the server-side mix.
struct AudioMixParam {
    int32_t nEncoderID = 0;
    int32_t nFecType = 0;
};

// Video of the server-side mix.
struct VideoMixParam {
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    int32_t nFrameRate = 0;
    int32_t nEncoderID = 0;
    int32_t nEncoderMode = 0;
    int32_t nBitrate = 0;
    int32_t nVBRQuality = 0;
    int32_t nKeyFrameInterval = 0;
};

// One user's audio settings and devices as reported to another user.
struct RemoteAudioParam {
    AudioParam param;
    std::list<std::wstring> lsPlayDevice;
    std::list<std::wstring> lsCapDevice;
};

// One camera of a remote user: its settings, name and video inputs.
struct RemoteVideoParamItem {
    VideoParam param;
    std::wstring szCapDevice;
    std::list<std::wstring> lsInput;
};

// One user's video settings as reported to another user, one item per camera.
struct RemoteVideoParam {
    int32_t nMaxVideoWidth = 0;
    int32_t nMaxVideoHeight = 0;
    int32_t nMaxQuality = 0;
    int32_t nMaxBitrate = 0;
    int32_t nMaxFrameRate = 0;
    int32_t nIndexCur = 0;
    uint8_t bEnableQos = 0;
    std::list<RemoteVideoParamItem> lsVideoParam;
};

// One user's camera control settings as reported to another user.
struct RemoteCameraParam {
    int32_t nMediaID = 0;
    std::wstring strName;
    CameraParam param;
};
