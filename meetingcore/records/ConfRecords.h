// Plain records of the conference data model: rooms, the room's servers and features, room
// users with their channels, log-in parameters, department trees, group rooms, call-out
// users, chat messages and a few enumerations. The message reader fills them, the actions
// keep them in the data container, the bridge mirrors them field by field. Values only:
// every record copies whole, lists and maps included.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <optional>
#include <string>

#include "framecore/base/WLogFont.h"
#include "framecore/base/WTypes.h"
#include "meetingcore/records/AVParamRecords.h"
#include "meetingcore/records/VideoChannel.h"

namespace zbmeeting {
// Kind of terminal. The core stores and forwards the value; the numbering follows the
// servers. Named here are the kinds the core itself looks at.
enum TerminalType : int32_t {
    TERMINAL_DEFAULT = 1,     // a new room user
    TERMINAL_TELEPHONE = 4,   // a telephone user joined through the gateway
    TERMINAL_MEDIA = 6,       // always gets the media component
};
}  // namespace zbmeeting

// Client kind sent with the room login; passed through as the caller gives it.
enum CLIENTTYPE : uint32_t {};

// Kind of room list asked of the front server; the log-in actions ask for kind 1.
enum MCUROOMLISTTYPE : uint32_t {};

// One room-server entry of RoomInfo::lsService.
struct RoomServiceInfo {
    std::string strSrvAddr;   // address in the session address-link syntax
    std::string strSrvName;
};

// One meeting room as the front server and the room server describe it.
struct RoomInfo {
    uint32_t dwRoomID = 0;
    uint32_t dwRealRoomID = 0;
    uint16_t wRoomAppID = 0;
    uint32_t dwRoomUserID = 0;
    uint32_t dwReserved = 0;
    uint32_t dwCompanyID = 0;
    uint32_t dwMaxUserCount = 0;
    uint32_t dwCurUserCount = 0;
    std::string strRoomName;
    int32_t nVerifyMode = 0;
    uint8_t bIsTopNode = 0;
    std::list<RoomServiceInfo> lsService;
    std::string strRoomNodeID;
    std::string strRoomSrvNodeID;
    std::string strToken;
    uint8_t bRoomMode = 0;
    uint8_t bRoomLock = 0;
    uint8_t bH323VideoMode = 0;
    uint8_t bH323VideoNum = 0;
    uint8_t bEnableRecord = 0;
    uint8_t bEnableChat = 0;
    uint8_t bEnableP2PChat = 0;
    uint8_t bEnablePubChat = 0;
    uint8_t bEnableChatCheck = 0;        // 0 not announced, 1 off, 2 on
    uint8_t bEnableSendFile = 0;
    uint8_t bEnableSaveWB = 0;
    uint8_t bReservePresenterVideo = 0;
    uint8_t bEnableVoiceMotivation = 0;  // 0 off, 1 on, 255 not announced
    uint8_t bWaterMarkState = 0;
    uint8_t bUserSrvAVSetting = 0;
    uint8_t bUserRight = 0;
    uint8_t bEnableMultiDataSharer = 0;
    uint8_t bEnableMultiLanguage = 0;
    int64_t tStartTime = 0;              // local clock, seconds since 1970
};

// The servers of the room, from the room login reply.
struct RoomSrvInfo {
    std::string strVersion;
    uint8_t bSupportZBP = 0;
    uint16_t wAVAppID = 0;
    uint32_t dwAVCheckCode = 0;
    std::string strAVAddr;
    _GUID guidAV = GUID_NULL;
    uint16_t wVNCAppID = 0;
    uint32_t dwVNCCheckCode = 0;
    std::string strVNCAddr;
    _GUID guidVNC = GUID_NULL;
    uint16_t wWBDocAppID = 0;
    uint32_t dwWBDocCheckCode = 0;
    _GUID guidWBDoc = GUID_NULL;
    std::string strWBDocAddr;
    uint16_t wWebDocAppID = 0;
    uint32_t dwWebDocCheckCode = 0;
    _GUID guidWebDoc = GUID_NULL;
    std::string strWebDocAddr;
    uint16_t wFileSrvAppID = 0;
    std::string strFileSrvAddr;
};

// Features and AV limits of a room; the defaults are those of a reply that omits the value.
struct RoomConfig {
    uint8_t bEnableWB = 1;
    uint8_t bEnableWEB = 1;
    uint8_t bEnableApp = 1;
    uint8_t bEnableMedia = 1;
    uint8_t bEnableChat = 1;
    uint8_t bEnableFile = 1;
    uint8_t bEnableVote = 1;
    uint8_t bEnableAudio = 1;
    uint8_t bEnableVideo = 1;
    uint8_t bEnableMultiVideo = 0;
    uint8_t bEnableDualDisp = 0;
    uint8_t bEnableAVMix = 0;
    uint8_t bWndMode = 0;
    uint32_t dwAudioBrdCount = 16;
    uint32_t dwVideoBrdCount = 16;
    uint32_t dwVideoRcvCountChair = 16;
    uint32_t dwVideoRcvCountAttender = 16;
    uint32_t dwVideoWidth = 720;
    uint32_t dwVideoHeight = 576;
    uint32_t dwVideoBitrate = 1000;
    uint32_t dwVideoFrameRate = 30;
    uint32_t dwMediaBitrate = 1000;
};

// One participant of the room; dwUserID is the key of the user list.
struct RoomUserInfo {
    uint32_t dwUserID = 0;
    uint32_t dwShortNumber = 0;
    int32_t nSeatList = 0;                  // 0: no seat
    uint32_t dwPrivateTalkDstUserID = 0;
    zbmeeting::TerminalType TerminalType = zbmeeting::TERMINAL_DEFAULT;
    uint8_t bUserState = 0;                 // 0 online, 1 offline
    uint8_t bUserType = 0;
    uint8_t bUserRight = 0;                 // 1 listener, 2 attender, 3 chair
    uint8_t bUserLevel = 0;
    uint8_t bSex = 0;
    uint8_t bCallRight = 0;
    uint32_t dwBuyServer = 0;
    uint8_t bDataState = 0;                 // 0 none, 1 applying, 2 presenter
    uint8_t bVNCState = 0;
    uint8_t bVNCAudioID = 0;                // 255: none (set so when a user enters)
    uint8_t bPrivateTalkState = 0;
    uint8_t bAudioShareID = 0;
    uint8_t bVideoShareID = 0;
    uint8_t bMediaShareState = 0;
    uint8_t bAudioOutMute = 0;
    uint8_t bGroupState = 0;                // 2 while in a group room
    uint8_t bEnableChat = 0;
    uint8_t bEnableOnlineInvitation = 0;
    uint8_t bWBMarkState = 0;               // 2: annotation allowed
    uint8_t bEnableWaterMark = 0;
    CVideoChannelManager vclMgr;            // owned, copied with the record
    AudioChannel audioChannel;
    int32_t nDefVideoDevID = 0;
    std::string strUserIP;
    std::string strDeptID;
    std::string strNodeID;
    uint8_t bDataSharer = 0;
    uint8_t bSuperManager = 0;
    uint8_t bManager = 0;
    std::string strRole;
    std::string strLanguage;
    std::string strUserName;
    std::string strNickName;
    std::string strTel;
    std::string strMobile;
    std::string strEMail;
};

// How the client logs in. The client configuration gives the persisted defaults.
struct LoginParam {
    uint8_t bSetServerAddr = 0;
    std::list<std::string> lsServerAddr;
    std::string strLastServerAddr;
    std::list<std::string> lsUserName;
    std::string strLastUserName;
    std::list<std::string> lsNickName;
    std::string strLastNickName;
    uint32_t dwMeetingModel = 0;
    uint8_t bExitNormalOnMeetingRoom = 0;
    uint8_t bMainSpeakerWhenException = 0;
    std::string strLastLoginRoomName;
    std::string strUserPassword;
    std::string strRoomPassword;
    uint8_t bLoginWithUnRegister = 0;
    uint8_t bSaveUserPassword = 0;
    int32_t nUserLoginType = 0;
    int32_t nJoinType = 0;
    std::string strLoginAddrLink;
    uint32_t dwLoginRoomID = 0;
    uint8_t bAutoLogin = 0;
    uint8_t bRunFromCmdLine = 0;
    std::string strRunSeq;
    std::string token;
};

// The front-server user login reply.
struct LocalDoMainInfo {
    uint32_t dwLocalUserID = 0;
    std::string strLocalNodeID;
};

// Host name resolution handed out by the entrance configuration.
struct HostResolve {
    struct Entry {
        int32_t nType = 0;
        std::list<std::string> lsAddr;
    };
    std::string strHost;
    std::list<Entry> lsResolve;
};

// A user of a group room and its right there (values as RoomUserInfo::bUserRight).
struct GroupRoomUser {
    uint32_t dwUserID = 0;
    uint8_t bUserRight = 0;
};

// One group (breakout) room.
struct GroupRoomInfo {
    uint32_t dwRoomID = 0;
    uint32_t dwCreator = 0;
    uint32_t dwLocalTime = 0;
    uint32_t dwDuration = 0;
    uint32_t dwMaxUserCount = 0;
    uint8_t bEnableJoin = 0;
    uint8_t bEnableLeave = 0;
    std::string strTheme;
    std::string strRoomSrvNodeID;
    std::string strSrvAddr;
    std::string strToken;
    std::map<uint32_t, GroupRoomUser> mapUser;
};

// One node of the organisation or department tree.
struct DeptNodeInfo {
    int32_t nNodeType = 0;   // 1 organisation node, 2 department
    std::string strNodeID;
    std::string strNodeName;
    std::string strParentID; // empty for a root
    int32_t nLevel = 0;      // depth, 1 for a root
};

// One telephone call-out user; dwID is the key of the call list.
struct CallUserInfo {
    // State of a call. 801, 802 and 804 count as an active call; the gateway's results may
    // map to further values, which the field holds as they come.
    enum CallUserStatus : uint32_t {
        CALL_NONE = 800,          // not in a call
        CALL_CONNECTED = 801,     // connected (gateway call state 5, call-list state 2)
        CALL_CALLING = 802,       // call-list state 1
        CALL_REFUSED = 803,       // not counted as active
        CALL_RINGING = 804,       // call-list state 3
        CALL_HANGUP = 805,        // hung up with a cause
    };

    CallUserInfo() = default;
    // A call to the given number as the call list and the call actions build it.
    explicit CallUserInfo(const std::string& number)
        : bSex(2), strPhoneNumber(number), bOnline(1), bVirtualUser(1), bOp(1) {}

    static bool IsActiveStatus(uint32_t status) {
        return status == CALL_CONNECTED || status == CALL_CALLING || status == CALL_RINGING;
    }

    uint32_t dwID = 0;
    std::string strNickName;
    uint8_t bSex = 0;
    std::string strPhoneNumber;
    std::string strCallTime;
    CallUserStatus callStatus = CALL_NONE;
    uint32_t dwAccountID = 0;
    uint32_t dwUserID = 0;
    uint32_t dwVirtualUserID = 0;
    uint8_t bOnline = 0;
    uint8_t bVirtualUser = 0;
    uint8_t bOp = 0;   // 2 while connected, 1 after it ended
};

// The real user behind a chat proxy.
struct ChatProxyUser {
    int32_t user_type = 0;
    int32_t user_id = 0;
    std::string display_name;
};

// One chat message.
struct ChatMsgInfo {
    int32_t msg_number = 0;    // -1: the message has none
    std::string msg;
    uint32_t color = 0;
    // The message's font, or none. Held by value so that a message kept after the callback
    // that delivered it still has its font; reads like a pointer (if (font), font->lfHeight).
    std::optional<tagLOGFONTA> font;
    uint8_t need_check = 0;
    int32_t src_user_id = 0;
    ChatProxyUser src_real_user;
    int32_t dst_user_id = 0;
    ChatProxyUser dst_real_user;
};

// The room's video-polling state, passed on unchanged.
struct VideoPollingState {
    int32_t stateID = 0;
    int32_t operate = 0;        // 1 or 2
    uint8_t screen = 0;
    uint8_t position = 0;       // the window
    uint32_t interval = 0;      // seconds between switches
    uint32_t current_user = 0;
    uint32_t next_user = 0;
};

// One entry of a video-polling setting list.
struct VideoPollingParam {
    uint8_t bPollingID = 0;
    uint8_t bStatus = 0;
    uint8_t bScreen = 0;
    uint8_t bWindow = 0;
    int32_t nType = 0;
    uint32_t dwInterval = 0;    // seconds
    std::list<uint32_t> lsUserID;
};

// The answer to an operation-right query.
struct OperateRightsData {
    int32_t operate = 0;
    int32_t rights = 0;
    uint32_t user = 0;          // user who holds the right now
    int32_t rights_index = 0;
};

// Meeting type and video level of a room configuration.
class MeetingProductUtil {
public:
    // 2 when no video is broadcast, 1 when two streams are, else 0.
    static int GetMeetingType(const RoomConfig& config);
    // 2 for full HD and above, 1 above standard definition, 0 for standard definition.
    static int GetVideoLevel(const RoomConfig& config);
};
