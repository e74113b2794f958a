// Configuration records of the client: what config.xml says about the client itself (its
// versions, kinds, application ids and capability) and the overlay settings of the video.
// Plain values, copied whole.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "meetingcore/core/records/ConfRecords.h"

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
