// The room login reply (6601), the user list and user messages (6602 to 6609) and the
// department list (6628).
#include <tinyxml.h>

#include <ctime>

#include "framecore/base/WXmlParser.h"
#include "meetingcore/protocol/IConfCoreHost.h"
#include "meetingcore/records/StepResultCollect.h"
#include "meetingcore/protocol/ConfMsgReaderTable.h"
#include "meetingcore/protocol/ConfProtocolLog.h"

using namespace confmsg;

namespace {

enum : uint16_t {
    CMD_LOGIN_REP = 6601,
    CMD_USER_ENTER = 6602,
    CMD_OFFLINE_USERS = 6603,
    CMD_USER_LEAVE = 6605,
    CMD_USER_KICKED = 6606,
    CMD_CLOSE_ROOM = 6607,
    CMD_USER_AV_INFO = 6608,
    CMD_USER_STATE_CHANGED = 6609,
    CMD_DEPT_LIST_REP = 6628,
};

// Sizes of the buffers some user fields are kept in; longer values count as absent.
constexpr uint32_t kUserInfoTextSize = 256;
// A user id of -1 (4294967295) names nobody: 6608 and 6609 carrying it are not about a user.
constexpr int kNoUser = -1;

template <typename T>
T As(int v) {
    return static_cast<T>(v);
}

const TiXmlElement* Child(const TiXmlElement* e, const char* name) {
    return e != nullptr ? e->FirstChildElement(name) : nullptr;
}

// Hands every permission child of element to the core for the user: the child's name is the
// permission code, its "val" the decision (0 withdrawn, 1 granted); "val" 2 or none is skipped.
void ApplyUserPermissions(const TiXmlElement& element, uint32_t dwUserID) {
    IConfCoreHost* host = GetConfCoreHost();
    if (host == nullptr)
        return;
    for (const TiXmlElement* child = element.FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        int value = 0;
        if (!GetAttrInt(child, "val", value) || value == 2 || child->ValueStr().empty())
            continue;
        host->OnUpdateUserPermission(dwUserID, child->ValueStr(), value);
    }
}

void ReadDeptNodes(const TiXmlElement* parent, const char* name, int type, std::list<DeptNodeInfo>& out) {
    if (parent == nullptr)
        return;
    for (const TiXmlElement* e = parent->FirstChildElement(name); e != nullptr; e = e->NextSiblingElement(name)) {
        DeptNodeInfo node;
        node.nNodeType = type;
        node.strNodeID = StringOr(e, "NodeID");
        node.strNodeName = StringOr(e, "NodeName");
        node.strParentID = StringOr(e, "ParentNodeID");
        out.push_back(node);
    }
}

// ---- 6601 room login reply ----

void ReadRoomInfo(const TiXmlElement* e, RoomInfo& room) {
    room.strRoomName = StringOr(e, "Name");
    room.bH323VideoMode = Low8(IntOr(e, "H323VideoMode", 1));
    room.bH323VideoNum = Low8(IntOr(e, "H323VideoNum", 0));
    room.dwCompanyID = U32(IntOr(e, "CompanyID", -1));
    room.bRoomMode = Low8(IntOr(e, "Mode", 0));
    room.bRoomLock = Low8(IntOr(e, "Lock", 0));
    room.bEnableRecord = Low8(IntOr(e, "EnableRecord", 0));
    room.bEnableChat = Low8(IntOr(e, "EnableChat", 1));
    room.bEnableP2PChat = Low8(IntOr(e, "EnableP2PChat", 1));
    room.bEnablePubChat = Low8(IntOr(e, "EnablePubChat", 1));
    int chatCheck = 0;
    room.bEnableChatCheck = GetInt(e, "EnableChatMsgCheck", chatCheck) ? (chatCheck != 0 ? 2 : 1) : 0;
    room.bEnableSendFile = Low8(IntOr(e, "EnableSendFile", 1));
    room.bEnableSaveWB = Low8(IntOr(e, "EnableSaveWB", 0));
    room.bReservePresenterVideo = Low8(IntOr(e, "EnableKeepVideo", 0));
    room.bEnableVoiceMotivation = Low8(IntOr(e, "EnableVoiceMotivation", 255));
    room.bEnableMultiDataSharer = Low8(IntOr(e, "EnableMultiDataSharer", 0));
    room.bEnableMultiLanguage = Low8(IntOr(e, "EnableMultiLanguage", 0));
    // The local clock now, or the server's start time moved onto the local clock.
    room.tStartTime = static_cast<int64_t>(std::time(nullptr));
    int start = 0;
    int now = 0;
    if (GetInt(e, "StartTime", start) && GetInt(e, "CurTime", now))
        room.tStartTime += static_cast<int64_t>(start) - static_cast<int64_t>(now);
}

void ReadRoomConfig(const TiXmlElement* e, RoomConfig& config) {
    config.bEnableWB = Low8(IntOr(e, "EnableWB", 1));
    config.bEnableWEB = Low8(IntOr(e, "EnableWeb", 1));
    config.bEnableApp = Low8(IntOr(e, "EnableApp", 1));
    config.bEnableMedia = Low8(IntOr(e, "EnableMedia", 1));
    config.bEnableChat = Low8(IntOr(e, "EnableChat", 1));
    config.bEnableFile = Low8(IntOr(e, "EnableFile", 1));
    config.bEnableVote = Low8(IntOr(e, "EnableVote", 1));
    config.bEnableAudio = Low8(IntOr(e, "EnableAudio", 1));
    config.bEnableVideo = Low8(IntOr(e, "EnableVideo", 1));
    config.bEnableMultiVideo = Low8(IntOr(e, "EnableMultiVideo", 0));
    config.bEnableDualDisp = Low8(IntOr(e, "EnableDualDisp", 0));
    config.bEnableAVMix = Low8(IntOr(e, "EnableAVMix", 0));
    config.bWndMode = Low8(IntOr(e, "WndMode", 0));
    config.dwAudioBrdCount = U32(IntOr(e, "AudioBrdCount", 16));
    config.dwVideoBrdCount = U32(IntOr(e, "VideoBrdCount", 16));
    config.dwVideoRcvCountChair = U32(IntOr(e, "VideoRcvCountChair", 16));
    config.dwVideoRcvCountAttender = U32(IntOr(e, "VideoRcvCountAttender", 16));
    config.dwVideoWidth = U32(IntOr(e, "VideoWidth", 720));
    config.dwVideoHeight = U32(IntOr(e, "VideoHeight", 576));
    config.dwVideoBitrate = U32(IntOr(e, "VideoBitrate", 1000));
    config.dwMediaBitrate = config.dwVideoBitrate;
    config.dwVideoFrameRate = U32(IntOr(e, "VideoFrameRate", 30));
}

void VideoSizeOf(int size, int32_t& width, int32_t& height) {
    static const int32_t kSizes[][2] = {{160, 120}, {176, 144}, {320, 240}, {352, 288},  {640, 480},
                                        {704, 576}, {720, 576}, {1280, 720}, {1920, 1080}};
    if (size < 0 || size >= static_cast<int>(sizeof(kSizes) / sizeof(kSizes[0])))
        size = 2;
    width = kSizes[size][0];
    height = kSizes[size][1];
}

void ReadAVSetting(const TiXmlElement* e, RoomInfo& room, VideoParam& video) {
    const int useSetting = IntOr(e, "UseSetting", 0);
    room.bUserSrvAVSetting = Low8(useSetting);
    if (useSetting == 0)
        return;
    video.nEncoderID = IntOr(e, "VideoCodec", 0);
    video.nEncoderMode = IntOr(e, "VideoEncoderMode", 0);
    video.nVBRQuality = IntOr(e, "VideoQuality", 0);
    video.nBitrate = IntOr(e, "VideoBitrate", 0);
    VideoSizeOf(IntOr(e, "VideoSize", 2), video.nWidth, video.nHeigth);
    video.bDenoise = 1;
}

void ReadLocalUser(const TiXmlElement* e, RoomUserInfo& user) {
    user.TerminalType = zbmeeting::TERMINAL_DEFAULT;
    user.nSeatList = IntOr(e, "SeatList", 0);
    user.bUserRight = Low8(IntOr(e, "Right", 0));
    user.bUserLevel = Low8(IntOr(e, "UserLevel", 0));
    user.bSex = Low8(IntOr(e, "Sex", 0));
    user.bCallRight = Low8(IntOr(e, "CallRight", 0));
    const int buyServer = IntOr(e, "BuyServer", 0);
    user.dwBuyServer = buyServer < 0 ? 0 : U32(buyServer);
    user.bEnableOnlineInvitation = IntOr(e, "EnableOnlineInvitation", 0) != 0 ? 1 : 0;
    user.strUserIP = StringOr(e, "UserIP");
    user.strDeptID = StringOr(e, "DeptID");
    user.strNodeID = StringOr(e, "UserNodeID");
    user.strNickName = StringOr(e, "DisplayName");
    user.strTel = StringOr(e, "Tel");
    user.strMobile = StringOr(e, "Mobile");
    user.strEMail = StringOr(e, "EMail");
    user.bDataSharer = Low8(IntOr(e, "DataSharerState", 0));
    user.bSuperManager = Low8(IntOr(e, "SuperManager", 0));
    user.bManager = Low8(IntOr(e, "ManagerState", 0));
    user.strRole = StringOr(e, "Role");
}

// One server element: application id, check code, address and GUID; an absent element leaves
// them zero and empty.
void ReadServer(const TiXmlElement* e, uint16_t& appID, uint32_t& checkCode, std::string& addr, _GUID& guid) {
    if (e == nullptr)
        return;
    appID = As<uint16_t>(IntOr(e, "AppID", 0));
    checkCode = U32(IntOr(e, "CheckCode", 0));
    addr = StringOr(e, "Addr");
    GetGuid(e, "Guid", guid);
}

ConfMsgResult ReadLoginRep(ConfMsgParser&, const TiXmlElement& cmd, IConfMsgReadCallback& callback) {
    LogElement("ParseLoginRep:%s\n", cmd);
    const int result = IntOr(&cmd, "Result", -1);
    meetingcore::GetStepResultCollect().StepComplete(meetingcore::STEP_MEETING_LOGIN, result);

    std::list<DeptNodeInfo> nodes;
    std::list<DeptNodeInfo> depts;
    // Every record starts from the values of a reply that omits all fields.
    RoomInfo room;
    ReadRoomInfo(nullptr, room);
    RoomConfig config;
    ReadRoomConfig(nullptr, config);
    RoomUserInfo user;
    ReadLocalUser(nullptr, user);
    VideoParam video;
    RoomSrvInfo servers;

    if (result == 0) {
        ReadDeptNodes(Child(&cmd, "NodeInfo"), "Node", 1, nodes);
        ReadDeptNodes(Child(&cmd, "DeptInfo"), "Dept", 2, depts);
        IConfCoreHost* host = GetConfCoreHost();
        if (const TiXmlElement* permissions = Child(&cmd, "UserPermission"); permissions != nullptr && host != nullptr)
            ApplyUserPermissions(*permissions, host->GetLocalUserID());

        const TiXmlElement* roomElement = Child(&cmd, "RoomInfo");
        ReadRoomInfo(roomElement, room);
        ReadRoomConfig(Child(roomElement, "RoomConfig"), config);
        ReadAVSetting(Child(&cmd, "AVSetting"), room, video);
        ReadLocalUser(Child(&cmd, "UserInfo"), user);

        if (const char* version = WXmlParser_GetVersion(&cmd))
            servers.strVersion = version;
        servers.bSupportZBP = Low8(IntOr(&cmd, "SupportZBP", 0));
        ReadServer(Child(&cmd, "AVServer"), servers.wAVAppID, servers.dwAVCheckCode, servers.strAVAddr,
                   servers.guidAV);
        ReadServer(Child(&cmd, "VNCServer"), servers.wVNCAppID, servers.dwVNCCheckCode, servers.strVNCAddr,
                   servers.guidVNC);
        ReadServer(Child(&cmd, "WBDoc"), servers.wWBDocAppID, servers.dwWBDocCheckCode, servers.strWBDocAddr,
                   servers.guidWBDoc);
        ReadServer(Child(&cmd, "WebDoc"), servers.wWebDocAppID, servers.dwWebDocCheckCode, servers.strWebDocAddr,
                   servers.guidWebDoc);
        if (const TiXmlElement* files = Child(&cmd, "FilesServer")) {
            servers.wFileSrvAppID = As<uint16_t>(IntOr(files, "AppID", 0));
            servers.strFileSrvAddr = StringOr(files, "Addr");
        }
    }
    callback.OnLoginRep(result, nodes, depts, room, config, user, video, servers);
    return CONFMSG_OK;
}

// ---- 6602 users entered, 6603 offline users ----

// Reads the complete "ID", "Name" and "State" of a channel element; false when one is missing.
bool ReadChannelFields(const TiXmlElement* e, int& id, std::string& name, int& state) {
    return GetInt(e, "ID", id) && GetString(e, "Name", name) && GetInt(e, "State", state);
}

// One "User" element of 6602. False when a required field is missing.
bool ReadEnteredUser(const TiXmlElement* e, RoomUserInfo& user) {
    int v = 0;
    if (!GetInt(e, "UserID", v))
        return false;
    user.dwUserID = U32(v);
    user.dwShortNumber = U32(IntOr(e, "ShortNumber", 0));
    if (!GetInt(e, "Right", v))
        return false;
    user.bUserRight = Low8(v);
    if (!GetInt(e, "UserLevel", v))
        return false;
    user.bUserLevel = Low8(v);
    user.nSeatList = IntOr(e, "SeatList", 0);
    if (!GetString(e, "Name", user.strUserName) || !GetString(e, "DisplayName", user.strNickName))
        return false;
    if (!GetString(e, "Role", user.strRole))
        return false;
    user.bSuperManager = Low8(IntOr(e, "SuperManager", 0));
    user.bManager = Low8(IntOr(e, "ManagerState", 0));
    user.bDataSharer = Low8(IntOr(e, "DataSharerState", 0));
    user.strLanguage = StringOr(e, "Language");
    if (!GetInt(e, "DataState", v))
        return false;
    user.bDataState = Low8(v);
    if (!GetInt(e, "VNCState", v))
        return false;
    user.bVNCState = Low8(v);
    user.bVNCAudioID = Low8(IntOr(e, "VNCAudioID", 255));
    user.bGroupState = Low8(IntOr(e, "GroupState", 0));
    user.bWBMarkState = Low8(IntOr(e, "WBMarkState", 0));
    user.strNodeID = StringOr(e, "UserNodeID");
    user.strDeptID = StringOr(e, "DeptID");
    user.strUserIP = StringOr(e, "UserIP");
    user.bUserType = Low8(IntOr(e, "UserType", 0));
    user.bSex = Low8(IntOr(e, "Sex", 0));
    user.strTel = StringOr(e, "Tel");
    user.strMobile = StringOr(e, "Mobile");
    user.strEMail = StringOr(e, "EMail");

    for (const TiXmlElement* a = e->FirstChildElement("Audio"); a != nullptr; a = a->NextSiblingElement("Audio")) {
        int id = 0;
        int state = 0;
        std::string name;
        if (!ReadChannelFields(a, id, name, state))
            break;
        user.audioChannel.bID = Low8(id);
        user.audioChannel.strName = name;
        user.audioChannel.bState = Low8(state);
        user.audioChannel.bHasAudio = 1;
    }
    for (const TiXmlElement* c = e->FirstChildElement("Video"); c != nullptr; c = c->NextSiblingElement("Video")) {
        int id = 0;
        int state = 0;
        VideoChannel channel;
        if (!ReadChannelFields(c, id, channel.strName, state))
            break;
        channel.bID = Low8(id);
        channel.bState = Low8(state);
        channel.bRecvVideo = 0;
        user.vclMgr.AddChannel(channel);
    }
    user.nDefVideoDevID = IntOr(e, "DefVideoDevID", 0);
    if (const TiXmlElement* talk = e->FirstChildElement("PrivateTalk")) {
        int dst = 0;
        int state = 0;
        if (!GetInt(talk, "DstUserID", dst) || !GetInt(talk, "State", state))
            return false;
        user.dwPrivateTalkDstUserID = U32(dst);
        user.bPrivateTalkState = Low8(state);
    }
    user.bAudioShareID = Low8(IntOr(e, "AudioShareID", 0));
    user.bVideoShareID = Low8(IntOr(e, "VideoShareID", 0));
    user.bMediaShareState = Low8(IntOr(e, "MediaShareState", 0));
    user.bAudioOutMute = Low8(IntOr(e, "AudioOutMute", 0));
    user.TerminalType = As<zbmeeting::TerminalType>(IntOr(e, "TerminalType", zbmeeting::TERMINAL_DEFAULT));
    user.bEnableChat = IntOr(e, "EnableChat", 1) != 0 ? 1 : 0;
    user.bEnableOnlineInvitation = IntOr(e, "EnableOnlineInvitation", 0) != 0 ? 1 : 0;
    return true;
}

// Reads the "User" elements of cmd with readUser up to the first one it refuses (the rest of
// the list is not trusted either) and hands the users read to the callback.
ConfMsgResult ReadUserList(const TiXmlElement& cmd, bool (*readUser)(const TiXmlElement* e, RoomUserInfo& user),
                           IConfMsgReadCallback& callback) {
    std::vector<RoomUserInfo> users;
    ConfMsgResult status = CONFMSG_OK;
    for (const TiXmlElement* e = cmd.FirstChildElement("User"); e != nullptr; e = e->NextSiblingElement("User")) {
        RoomUserInfo user;
        if (!readUser(e, user)) {
            status = CONFMSG_INCOMPLETE;
            break;
        }
        users.push_back(std::move(user));
    }
    callback.OnUserEnter(users);
    return status;
}

// A user of 6602 with its permissions, which are applied only for users that enter the list.
bool ReadEnteredUserAndPermissions(const TiXmlElement* e, RoomUserInfo& user) {
    if (!ReadEnteredUser(e, user))
        return false;
    if (const TiXmlElement* permissions = e->FirstChildElement("UserPermission"))
        ApplyUserPermissions(*permissions, user.dwUserID);
    return true;
}

ConfMsgResult ReadUserEnter(ConfMsgParser&, const TiXmlElement& cmd, IConfMsgReadCallback& callback) {
    return ReadUserList(cmd, ReadEnteredUserAndPermissions, callback);
}

// One "User" element of 6603. False when a required field is missing.
bool ReadOfflineUser(const TiXmlElement* e, RoomUserInfo& user) {
    int id = 0;
    int right = 0;
    int level = 0;
    if (!GetInt(e, "UserID", id) || !GetInt(e, "Right", right) || !GetInt(e, "UserLevel", level) ||
        !GetString(e, "Name", user.strUserName) || !GetString(e, "DisplayName", user.strNickName))
        return false;
    user.dwUserID = U32(id);
    user.bUserRight = Low8(right);
    user.bUserLevel = Low8(level);
    user.nSeatList = IntOr(e, "SeatList", 0);
    user.TerminalType = zbmeeting::TERMINAL_DEFAULT;
    user.bUserState = 1;
    user.bUserType = 1;
    user.bSex = Low8(IntOr(e, "Sex", 0));
    user.bCallRight = Low8(IntOr(e, "CallRight", 0));
    int buyServer = 0;
    if (GetInt(e, "BuyServer", buyServer))
        user.dwBuyServer = buyServer < 0 ? 0 : U32(buyServer);
    else
        user.dwBuyServer = 0xFFFFFFFFu;
    user.strUserIP = StringOr(e, "UserIP");
    user.strDeptID = StringOr(e, "DeptID");
    user.strNodeID = StringOr(e, "UserNodeID");
    user.strTel = StringOr(e, "Tel");
    user.strMobile = StringOr(e, "Mobile");
    user.strEMail = StringOr(e, "EMail");
    return true;
}

ConfMsgResult ReadOfflineUsers(ConfMsgParser&, const TiXmlElement& cmd, IConfMsgReadCallback& callback) {
    return ReadUserList(cmd, ReadOfflineUser, callback);
}

// ---- 6605 to 6609 ----

ConfMsgResult ReadUserLeave(ConfMsgParser&, const TiXmlElement& cmd, IConfMsgReadCallback& callback) {
    int userID = 0;
    if (!GetInt(&cmd, "UserID", userID))
        return CONFMSG_DROPPED;
    callback.OnUserLeave(U32(userID));
    return CONFMSG_OK;
}

ConfMsgResult ReadUserKicked(ConfMsgParser&, const TiXmlElement& cmd, IConfMsgReadCallback& callback) {
    const int kickID = IntOr(&cmd, "KickID", 0);
    const int userID = IntOr(&cmd, "UserID", 0);
    if (kickID == 0 || userID == 0)
        return CONFMSG_DROPPED;
    callback.OnUserKicked(U32(kickID), U32(userID));
    return CONFMSG_OK;
}

ConfMsgResult ReadCloseRoom(ConfMsgParser&, const TiXmlElement& cmd, IConfMsgReadCallback& callback) {
    callback.OnCloseRoom(IntOr(&cmd, "Reason", 0));
    return CONFMSG_OK;
}

ConfMsgResult ReadUserAVInfo(ConfMsgParser&, const TiXmlElement& cmd, IConfMsgReadCallback& callback) {
    int userID = kNoUser;
    const bool hasUser = GetInt(&cmd, "UserID", userID) && userID != kNoUser;
    AudioChannel audio;
    const TiXmlElement* audioElement = cmd.FirstChildElement("Audio");
    if (audioElement != nullptr) {
        if (!GetString(audioElement, "Name", audio.strName))
            return CONFMSG_DROPPED;
        audio.nOperation = IntOr(audioElement, "Operation", 0);
        audio.bID = Low8(IntOr(audioElement, "ID", 0));
        audio.bState = 0;
        audio.bHasAudio = 1;
    }
    int defVideoDev = 0;
    const bool hasDefVideoDev = GetInt(&cmd, "DefVideoDevID", defVideoDev);
    VideoChannelMap videos;
    bool hasVideo = false;
    for (const TiXmlElement* e = cmd.FirstChildElement("Video"); e != nullptr; e = e->NextSiblingElement("Video")) {
        VideoChannel channel;
        if (!GetString(e, "Name", channel.strName))
            return CONFMSG_DROPPED;
        channel.nOperation = IntOr(e, "Operation", 0);
        channel.bID = Low8(IntOr(e, "ID", 0));
        channel.bState = 0;
        channel.bHasVideo = 1;
        videos[channel.bID] = channel;
        hasVideo = true;
    }
    if (!hasUser)
        return CONFMSG_DROPPED;
    callback.OnUserAVInfoState(U32(userID), audioElement != nullptr, hasVideo, hasDefVideoDev, audio, defVideoDev,
                               videos);
    return CONFMSG_OK;
}

ConfMsgResult ReadUserStateChanged(ConfMsgParser&, const TiXmlElement& cmd, IConfMsgReadCallback& callback) {
    LogElement("ConfMsgParser::ProcessMsg CONF_CMDID_USERSTATECHANGED:%s.\n", cmd);
    // Every part of this message is about the user it names.
    int userValue = kNoUser;
    if (!GetInt(&cmd, "UserID", userValue) || userValue == kNoUser)
        return CONFMSG_DROPPED;
    const uint32_t userID = U32(userValue);
    const uint32_t srcUserID = U32(IntOr(&cmd, "SrcUserID", 0));

    int audioID = -1;
    int audioState = -1;
    if (const TiXmlElement* audio = cmd.FirstChildElement("Audio")) {
        audioID = IntOr(audio, "ID", -1);
        audioState = IntOr(audio, "State", -1);
    }
    VideoChannelMap videos;
    for (const TiXmlElement* e = cmd.FirstChildElement("Video"); e != nullptr; e = e->NextSiblingElement("Video")) {
        VideoChannel channel;
        channel.nOperation = -1;
        channel.bID = Low8(IntOr(e, "ID", 0));
        channel.bState = Low8(IntOr(e, "State", 0));
        videos[channel.bID] = channel;
    }
    const int dataState = IntOr(&cmd, "DataState", -1);
    const int vncState = IntOr(&cmd, "VNCState", -1);
    const int vncAudioID = IntOr(&cmd, "VNCAudioID", -1);
    const int wbMarkState = IntOr(&cmd, "WBMarkState", -1);
    const int sharerState = IntOr(&cmd, "DataSharerState", -1);
    const int managerState = IntOr(&cmd, "ManagerState", -1);

    if (audioState != -1)
        callback.OnUserAudioState(userID, Low8(audioID), Low8(audioState));
    if (!videos.empty())
        callback.OnUserVideoState(userID, videos);
    if (dataState != -1)
        callback.OnUserDataState(userID, Low8(dataState));
    if (vncState != -1)
        callback.OnUserVNCState(userID, Low8(vncState));
    if (vncAudioID != -1)
        callback.OnUserVNCAudioState(userID, Low8(vncAudioID));
    if (wbMarkState != -1)
        callback.OnUserWBMarkState(userID, Low8(wbMarkState));

    if (const TiXmlElement* talk = cmd.FirstChildElement("PrivateTalk")) {
        int opt = 0;
        int dst = 0;
        int state = 0;
        if (GetInt(talk, "OptUserID", opt) && GetInt(talk, "DstUserID", dst) && GetInt(talk, "State", state))
            callback.OnUserPrivateTalkState(U32(opt), userID, U32(dst), Low8(state));
    }
    int audioShareID = 0;
    int videoShareID = 0;
    if (GetInt(&cmd, "AudioShareID", audioShareID) && GetInt(&cmd, "VideoShareID", videoShareID)) {
        callback.OnUserMediaShare(srcUserID, userID, Low8(audioShareID), Low8(videoShareID),
                                  Low8(IntOr(&cmd, "MediaShareState", 2)));
    }
    int v = 0;
    if (GetInt(&cmd, "AudioOutMute", v))
        callback.OnUserAudioOutMute(userID, Low8(v));
    if (GetInt(&cmd, "Right", v))
        callback.OnUserRight(userID, Low8(v));
    if (GetInt(&cmd, "EnableChat", v))
        callback.OnUserEnableChat(userID, v != 0);
    if (GetInt(&cmd, "GroupState", v))
        callback.OnUserGroupStateMsg(userID, Low8(v));
    if (GetInt(&cmd, "EnableOnlineInvitation", v))
        callback.OnEnableOnlineInvitation(userID, v != 0);
    if (sharerState != -1)
        callback.OnSharerState(userID, Low8(sharerState));
    if (managerState != -1)
        callback.OnManagerState(userID, Low8(managerState));

    if (const TiXmlElement* info = cmd.FirstChildElement("Info")) {
        RoomUserInfo user;
        user.dwUserID = userID;
        user.TerminalType = zbmeeting::TERMINAL_DEFAULT;
        user.bSex = Low8(IntOr(info, "Sex", 0));
        GetBoundedString(info, "DisplayName", kUserInfoTextSize, user.strNickName);
        GetBoundedString(info, "Tel", kUserInfoTextSize, user.strTel);
        GetBoundedString(info, "Mobile", kUserInfoTextSize, user.strMobile);
        GetBoundedString(info, "EMail", kUserInfoTextSize, user.strEMail);
        callback.OnUserUpdateInfo(user);
    }
    return CONFMSG_OK;
}

// ---- 6628 department list ----

ConfMsgResult ReadDeptList(ConfMsgParser&, const TiXmlElement& cmd, IConfMsgReadCallback& callback) {
    std::list<DeptNodeInfo> depts;
    for (const TiXmlElement* e = cmd.FirstChildElement("Dept"); e != nullptr; e = e->NextSiblingElement("Dept")) {
        DeptNodeInfo node;
        node.nNodeType = 2;
        node.strNodeID = StringOr(e, "NodeID");
        node.strNodeName = StringOr(e, "DeptName");
        node.strParentID = StringOr(e, "ParentDeptID");
        depts.push_back(node);
    }
    callback.OnQueryDeptListRep(depts, cmd.FirstChildElement("DeptEnd") != nullptr);
    return CONFMSG_OK;
}

}  // namespace

void RegisterUserReaders(ConfMsgReaderTable& table) {
    table.Add(CMD_LOGIN_REP, ReadLoginRep);
    table.Add(CMD_USER_ENTER, ReadUserEnter);
    table.Add(CMD_OFFLINE_USERS, ReadOfflineUsers);
    table.Add(CMD_USER_LEAVE, ReadUserLeave);
    table.Add(CMD_USER_KICKED, ReadUserKicked);
    table.Add(CMD_CLOSE_ROOM, ReadCloseRoom);
    table.Add(CMD_USER_AV_INFO, ReadUserAVInfo);
    table.Add(CMD_USER_STATE_CHANGED, ReadUserStateChanged);
    table.Add(CMD_DEPT_LIST_REP, ReadDeptList);
}
