// The conference core's rooms and participants as the screens see them: a room as the front
// server lists it and as the client is logged into it with its room-server entries, a
// participant with its audio channel and its video channels, a breakout room with its members, a
// private-talk state change and a node of the participant tree. Each record mirrors one core
// structure (meetingcore/records/ConfRecords.h); the converters of RecordConverters.h copy
// between the two. Record rules: ClientConfigRecords.h.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Classes/records/VideoChannelMgrAdaptor.h"

// One room-server entry of RoomInfoObj::lsService.
class RoomServiceInfoObj {
public:
    std::string strSrvAddr;
    std::string strSrvName;
};

// One room.
class RoomInfoObj {
public:
    RoomInfoObj() = default;
    RoomInfoObj(const RoomInfoObj&) = delete;
    RoomInfoObj& operator=(const RoomInfoObj&) = delete;

    uint64_t dwRoomID = 0;
    uint64_t dwRealRoomID = 0;  // from the room-login reply; read from the core only
    uint16_t wRoomAppID = 0;
    uint64_t dwRoomUserID = 0;  // the local user's id inside the room
    uint64_t dwMaxUserCount = 0;
    uint64_t dwCompanyID = 0;
    uint64_t dwCurUserCount = 0;
    std::string strRoomName;
    int32_t nVerifyMode = 0;
    bool bIsTopNode = false;
    std::vector<std::shared_ptr<RoomServiceInfoObj>> lsService;
    std::string strRoomNodeID;
    std::string strRoomSrvNodeID;
    std::string strToken;
    uint8_t bRoomMode = 0;
    uint8_t bRoomLock = 0;
    bool bEnableRecord = false;
    bool bEnableChat = false;
    bool bEnableP2PChat = false;
    bool bEnablePubChat = false;
    bool bEnableChatCheck = false;  // the core announced the chat check on (2); read from the core only
    bool bEnableSendFile = false;
    bool bEnableSaveWB = false;
    bool bReservePresenterVideo = false;
    bool bWaterMarkState = false;
    uint8_t bUserSrvAVSetting = 0;
    uint8_t bUserRight = 0;
    int64_t tStartTime = 0;
    uint8_t bEnableVoiceMotivation = 0;
    uint8_t bEnableMultiDataSharer = 0;
    uint8_t bEnableMultiLanguage = 0;  // read from the core only
};

// The audio channel of a participant.
class AudioChannelObj {
public:
    int32_t nCapDevIndex = 0;
    int32_t nOperation = 0;
    uint8_t bID = 0;
    uint8_t bState = 0;
    uint8_t bHasAudio = 0;
    uint64_t dwSourceID = 0;  // never exchanged with the core
    std::string strName;
};

// One participant.
class RoomUserInfoObj {
public:
    RoomUserInfoObj() = default;
    RoomUserInfoObj(const RoomUserInfoObj&) = delete;
    RoomUserInfoObj& operator=(const RoomUserInfoObj&) = delete;

    uint64_t dwUserID = 0;
    int32_t nSeatList = 0;  // a non-zero seat sorts before zero, lower first
    uint64_t dwPrivateTalkDstUserID = 0;
    int32_t TerminalType = 0;
    uint8_t bUserState = 0;  // 0 online, 1 offline
    uint8_t bUserType = 0;
    uint8_t bUserRight = 0;
    uint8_t bUserLevel = 0;
    uint8_t bSex = 0;
    uint8_t bCallRight = 0;
    uint64_t dwBuyServer = 0;
    uint8_t bDataState = 0;  // 2: presents data
    uint8_t bVNCState = 0;
    uint8_t bVNCAudioID = 0;
    uint8_t bPrivateTalkState = 0;
    uint8_t bAudioShareID = 0;
    uint8_t bVideoShareID = 0;
    uint8_t bMediaShareState = 0;
    uint8_t bAudioOutMute = 0;
    uint8_t bGroupState = 0;
    uint8_t bEnableChat = 0;
    uint8_t bWBMarkState = 0;
    uint8_t bEnableOnlineInvitation = 0;
    uint8_t bEnableWaterMark = 0;
    int32_t nDefVideoDevID = -1;  // -1: none; read from the core only
    // The user's video channels: an adaptor that holds no core manager until the user is
    // converted from the core.
    std::shared_ptr<VideoChannelMgrAdaptor> vclMgr = std::make_shared<VideoChannelMgrAdaptor>();
    std::shared_ptr<AudioChannelObj> audioChannel = std::make_shared<AudioChannelObj>();
    std::string strUserIP;
    std::string strDeptID;
    std::string strNodeID;
    std::string strUserName;  // login name
    std::string strNickName;  // display name
    std::string strTel;
    std::string strMobile;
    std::string strEMail;
    uint8_t bDataSharer = 0;
    uint8_t bSuperManager = 0;
    uint8_t bManager = 0;
    std::string strRole;
    std::string strLanguage;
};

// One member of a breakout room.
class GroupRoomUserObj {
public:
    uint64_t dwUserID = 0;
    uint8_t bUserRight = 0;
};

// Members of a breakout room by user id.
using GroupRoomUserMap = std::map<int64_t, std::shared_ptr<GroupRoomUserObj>>;

// One breakout room; written to the core only.
class GroupRoomInfoObj {
public:
    GroupRoomInfoObj() = default;
    GroupRoomInfoObj(const GroupRoomInfoObj&) = delete;
    GroupRoomInfoObj& operator=(const GroupRoomInfoObj&) = delete;

    uint64_t dwRoomID = 0;
    uint64_t dwCreator = 0;
    uint64_t dwLocalTime = 0;
    uint64_t dwDuration = 0;
    uint64_t dwMaxUserCount = 0;
    uint8_t bEnableJoin = 0;
    uint8_t bEnableLeave = 0;
    std::string strTheme;
    std::string strRoomSrvNodeID;
    std::string strSrvAddr;
    std::string strToken;
    std::shared_ptr<GroupRoomUserMap> mapUser;  // none until the caller sets one
};

// One private-talk state change.
class PrivatetalkInfoObj {
public:
    uint64_t dwOptUserID = 0;    // who made the change
    uint64_t dwStateUserID = 0;  // whose state changed
    uint64_t dwDstUserID = 0;    // the other party
    uint8_t bPrivateTalkState = 0;
};

// One node of the participant tree (a department or an organisation node).
class DeptNodeInfoObj {
public:
    int32_t nNodeType = 0;
    std::string strNodeID;
    std::string strNodeName;
    std::string strParentID;
    int32_t nLevel = 0;  // 1 for a node whose parent is not listed before it
};
