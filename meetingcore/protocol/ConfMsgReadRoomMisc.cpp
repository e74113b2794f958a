// Room notices and the remaining room-server messages: knocking at a locked room (6504, 6604),
// chat (6612), silence, captions and their end (6614, 6615, 6650), file-sent notices (6616),
// waiting in a locked room (6617), system messages (6618), the room watermark (6619), the
// audio-video mix (6620) and on-screen display (6622) parameters, group rooms (6623 to 6626),
// renaming (6627), the invitation code (6634) and the telephone and H.323 call replies (6742,
// 6744, 6745, 6747).
#include <tinyxml.h>

#include <cstdlib>
#include <cstring>

#include "framecore/base/WTime.h"

#include "framecore/base/WTextConv.h"
#include "meetingcore/protocol/ConfMsgReaderTable.h"
#include "meetingcore/protocol/ConfProtocolLog.h"
#include "meetingcore/protocol/ConfUserDataIds.h"

using namespace confmsg;

namespace {

enum : uint16_t {
    CMD_ALLOW_KNOCK_NOTIFY = 6504,
    CMD_KNOCK_USER_NOTIFY = 6604,
    CMD_CHAT_MSG = 6612,
    CMD_SILENT_NOTIFY = 6614,
    CMD_CAPTION_NOTIFY = 6615,
    CMD_SEND_FILE_NOTIFY = 6616,
    CMD_ROOM_LOCKED_WAITING = 6617,
    CMD_SYS_MSG = 6618,
    CMD_ROOM_DATA = 6619,
    CMD_AV_MIX_PARAM = 6620,
    CMD_OSD_PARAM = 6622,
    CMD_CREATE_GROUP_ROOM = 6623,
    CMD_ENTER_GROUP_ROOM_REP = 6624,
    CMD_CLOSE_GROUP_ROOM = 6625,
    CMD_ENTER_MAIN_ROOM_REP = 6626,
    CMD_MEETING_RENAME = 6627,
    CMD_ROOM_CONFIG_REP = 6634,
    CMD_CAPTION_CLOSE = 6650,
    CMD_CALL_INVITATION_REP = 6742,
    CMD_HANGUP_REP = 6744,
    CMD_CALL_STATE_NOTIFY = 6745,
    CMD_CALL_LIST_REP = 6747,
};

// Knocking users' names are kept in buffers of this many bytes.
constexpr size_t kKnockNameSize = 256;
// The real user's name of a chat message is kept in a buffer of this many bytes.
constexpr size_t kLiveUserNameSize = 512;

enum CallType { CALL_TELEPHONE = 1, CALL_H323 = 2 };


ConfMsgResult ReadAllowKnock(ConfMsgParser&, const TiXmlElement& cmd, IConfMsgReadCallback& callback) {
    callback.OnAllowKnockUserNotify(U32(IntOr(&cmd, "UserID", -1)), IntOr(&cmd, "Allow", 0) != 0);
    return CONFMSG_OK;
}

ConfMsgResult ReadKnockUser(ConfMsgParser&, const TiXmlElement& cmd, IConfMsgReadCallback& callback) {
    const int userID = IntOr(&cmd, "UserID", -1);
    std::string displayName;
    if (!GetString(&cmd, "DisplayName", displayName))
        return CONFMSG_DROPPED;
    const std::string nickName = WBASELIB::Utf8Prefix(StringOr(&cmd, "NickName"), kKnockNameSize - 1);
    const int online = IntOr(&cmd, "Online", -1);
    if (online == -1)
        return CONFMSG_DROPPED;
    displayName = WBASELIB::Utf8Prefix(displayName, kKnockNameSize - 1);
    callback.OnKnockUserNotify(U32(userID), displayName.c_str(), nickName.c_str(), online != 0);
    return CONFMSG_OK;
}

// The attribute of the "Font" element as an int; false when absent.
bool FontAttr(const TiXmlElement& font, const char* name, int& value) {
    return GetAttrInt(&font, name, value);
}

void ReadFont(const TiXmlElement& font, tagLOGFONTA& out) {
    out = tagLOGFONTA();
    if (const char* name = font.Attribute("Name")) {
        const std::string face = WBASELIB::Utf8Prefix(name, sizeof(out.lfFaceName) - 1);
        std::memcpy(out.lfFaceName, face.data(), face.size());
    }
    int v = 0;
    if (FontAttr(font, "Width", v))
        out.lfWidth = v;
    if (FontAttr(font, "Height", v))
        out.lfHeight = v;
    if (FontAttr(font, "Weight", v))
        out.lfWeight = v;
    if (FontAttr(font, "Underline", v))
        out.lfUnderline = Low8(v);
    if (FontAttr(font, "StrikeOut", v))
        out.lfStrikeOut = Low8(v);
    if (FontAttr(font, "CharSet", v))
        out.lfCharSet = Low8(v);
    if (FontAttr(font, "Italic", v))
        out.lfItalic = Low8(v);
}

ConfMsgResult ReadChatMsg(ConfMsgParser&, const TiXmlElement& cmd, IConfMsgReadCallback& callback) {
    const int src = IntOr(&cmd, "SrcUserID", -1);
    const int dst = IntOr(&cmd, "DstUserID", -1);
    const std::string text = StringOr(&cmd, "Text");
    if (src == -1 || dst == -1 || text.empty())
        return CONFMSG_DROPPED;
    ChatMsgInfo msg;
    msg.msg = text;
    msg.msg_number = IntOr(&cmd, "SerialNumber", -1);
    msg.need_check = IntOr(&cmd, "NeedCheck", 0) > 0 ? 1 : 0;
    msg.color = U32(IntOr(&cmd, "Color", 0));
    if (const TiXmlElement* font = cmd.FirstChildElement("Font")) {
        msg.font.emplace();
        ReadFont(*font, *msg.font);
    }
    msg.src_user_id = src;
    msg.dst_user_id = dst;
    std::string liveName;
    if (GetString(&cmd, "SrcLiveUserName", liveName)) {
        msg.src_real_user.display_name = WBASELIB::Utf8Prefix(liveName, kLiveUserNameSize - 1);
        msg.src_real_user.user_id = IntOr(&cmd, "SrcLiveUserId", 0);
        msg.src_real_user.user_type = IntOr(&cmd, "SrcUserType", 0);
        msg.dst_real_user.user_type = IntOr(&cmd, "DstUserType", 0);
        msg.dst_real_user.user_id = IntOr(&cmd, "DstLiveUserId", 0);
    } else {
        msg.src_real_user.user_id = src;
        msg.dst_real_user.user_id = dst;
    }
    callback.OnChatMsg(msg);
    return CONFMSG_OK;
}

ConfMsgResult ReadSilentNotify(ConfMsgParser&, const TiXmlElement&, IConfMsgReadCallback& callback) {
    callback.OnSilentNotify();
    return CONFMSG_OK;
}

ConfMsgResult ReadRoomLockedWaiting(ConfMsgParser&, const TiXmlElement&, IConfMsgReadCallback& callback) {
    callback.OnRoomLockedWaiting();
    return CONFMSG_OK;
}

ConfMsgResult ReadCaptionClose(ConfMsgParser&, const TiXmlElement&, IConfMsgReadCallback& callback) {
    callback.OnMeetingCharClose();
    return CONFMSG_OK;
}

ConfMsgResult ReadCaption(ConfMsgParser&, const TiXmlElement& cmd, IConfMsgReadCallback& callback) {
    const TiXmlElement* data = cmd.FirstChildElement("Data");
    if (data == nullptr)
        return CONFMSG_DROPPED;
    callback.OnMeetingCharNotify(IntOr(data, "Type", 0), IntOr(data, "Align", 1), StringOr(data, "Content"),
                                 IntOr(data, "RollTime", -1), U32(IntOr(data, "FontColor", -1)),
                                 IntOr(data, "FontSize", 2));
    return CONFMSG_OK;
}

ConfMsgResult ReadSendFileNotify(ConfMsgParser&, const TiXmlElement& cmd, IConfMsgReadCallback& callback) {
    const int src = IntOr(&cmd, "SrcUserID", -1);
    const TiXmlElement* file = cmd.FirstChildElement("FileInfo");
    if (file == nullptr)
        return CONFMSG_DROPPED;
    _GUID guid = GUID_NULL;
    GetGuid(file, "Guid", guid);
    std::string name = StringOr(file, "Name");
    std::string link = StringOr(file, "SrvAddrLink");
    callback.OnSendFileNotify(U32(src), guid, name, U32(IntOr(file, "Size", 0)), U32(IntOr(file, "CheckCode", -1)),
                              static_cast<uint16_t>(IntOr(file, "SrvAppID", 0)), link);
    return CONFMSG_OK;
}

ConfMsgResult ReadSysMsg(ConfMsgParser&, const TiXmlElement& cmd, IConfMsgReadCallback& callback) {
    std::string text;
    if (!GetString(&cmd, "Msg", text))
        return CONFMSG_DROPPED;
    callback.OnSysMsg(IntOr(&cmd, "Type", 1), text.c_str());
    return CONFMSG_OK;
}

ConfMsgResult ReadRoomData(ConfMsgParser&, const TiXmlElement& cmd, IConfMsgReadCallback& callback) {
    const TiXmlElement* item = cmd.FirstChildElement("DataItem");
    const TiXmlElement* data = item != nullptr ? item->FirstChildElement("RoomData") : nullptr;
    const TiXmlElement* msg = data != nullptr ? data->FirstChildElement("msg") : nullptr;
    int id = 0;
    if (msg == nullptr || !GetAttrInt(msg, "id", id) || id != SUB_WATERMARK_STATE)
        return CONFMSG_DROPPED;
    callback.OnSetWaterMark(IntOr(msg, "WaterMarkState", 0) != 0, IntOr(msg, "Timer", 0));
    return CONFMSG_OK;
}

ConfMsgResult ReadAVMixParam(ConfMsgParser&, const TiXmlElement& cmd, IConfMsgReadCallback& callback) {
    AudioMixParam audio;
    audio.nEncoderID = 8;
    audio.nFecType = 0;
    VideoMixParam video;
    video.nWidth = 320;
    video.nHeight = 240;
    video.nFrameRate = 10;
    video.nEncoderID = 3;
    video.nEncoderMode = 1;
    video.nBitrate = 64000;
    video.nVBRQuality = 80;
    video.nKeyFrameInterval = 10;
    if (const TiXmlElement* a = cmd.FirstChildElement("Audio")) {
        audio.nFecType = IntOr(a, "FecType", audio.nFecType);
        audio.nEncoderID = IntOr(a, "EncoderID", audio.nEncoderID);
    }
    if (const TiXmlElement* v = cmd.FirstChildElement("Video")) {
        video.nWidth = IntOr(v, "Width", video.nWidth);
        video.nHeight = IntOr(v, "Height", video.nHeight);
        video.nFrameRate = IntOr(v, "FrameRate", video.nFrameRate);
        video.nEncoderID = IntOr(v, "EncoderID", video.nEncoderID);
        video.nEncoderMode = IntOr(v, "EncoderMode", video.nEncoderMode);
        video.nBitrate = IntOr(v, "Bitrate", video.nBitrate);
        video.nVBRQuality = IntOr(v, "VBRQuality", video.nVBRQuality);
        video.nKeyFrameInterval = IntOr(v, "KeyFrameInterval", video.nKeyFrameInterval);
    }
    callback.OnAVMixParamRep(audio, video);
    return CONFMSG_OK;
}

ConfMsgResult ReadOSDParam(ConfMsgParser&, const TiXmlElement& cmd, IConfMsgReadCallback& callback) {
    const TiXmlElement* dateTime = cmd.FirstChildElement("DateTime");
    const TiXmlElement* userName = cmd.FirstChildElement("UserName");
    if (dateTime == nullptr || userName == nullptr)
        return CONFMSG_DROPPED;
    // Position and size the sender leaves out keep the record's defaults.
    VideoOSDParam param;
    param.DateTime.nPos = IntOr(dateTime, "Pos", param.DateTime.nPos);
    param.DateTime.nSize = IntOr(dateTime, "Size", param.DateTime.nSize);
    param.DateTime.dwColor = U32(IntOr(dateTime, "Color", -1));
    param.UserName.nPos = IntOr(userName, "Pos", param.UserName.nPos);
    param.UserName.nSize = IntOr(userName, "Size", param.UserName.nSize);
    param.UserName.dwColor = U32(IntOr(userName, "Color", static_cast<int>(param.DateTime.dwColor)));
    callback.OnOSDParamNoitfy(param);
    return CONFMSG_OK;
}

ConfMsgResult ReadCreateGroupRoom(ConfMsgParser&, const TiXmlElement& cmd, IConfMsgReadCallback& callback) {
    std::list<GroupRoomInfo> rooms;
    bool complete = true;
    for (const TiXmlElement* e = cmd.FirstChildElement("RoomInfo"); e != nullptr;
         e = e->NextSiblingElement("RoomInfo")) {
        int roomID = 0;
        if (!GetInt(e, "RoomID", roomID)) {
            complete = false;
            continue;
        }
        GroupRoomInfo room;
        room.dwRoomID = U32(roomID);
        room.strTheme = StringOr(e, "Theme");
        room.dwCreator = U32(IntOr(e, "Creator", 0));
        room.dwDuration = U32(IntOr(e, "Duration", 0));
        room.dwLocalTime = WBASELIB::GetTickCount();
        room.bEnableJoin = Low8(IntOr(e, "EnableJoin", 1));
        room.bEnableLeave = Low8(IntOr(e, "EnableLeave", 1));
        room.dwMaxUserCount = U32(IntOr(e, "MaxUserCount", -1));
        rooms.push_back(room);
    }
    if (rooms.empty())
        return CONFMSG_DROPPED;
    callback.OnCreateGroupRoomMsg(rooms);
    return complete ? CONFMSG_OK : CONFMSG_INCOMPLETE;
}

ConfMsgResult ReadEnterGroupRoomRep(ConfMsgParser&, const TiXmlElement& cmd, IConfMsgReadCallback& callback) {
    int roomID = 0;
    if (!GetInt(&cmd, "RoomID", roomID))
        return CONFMSG_DROPPED;
    GroupRoomInfo room;
    room.dwRoomID = U32(roomID);
    const int src = IntOr(&cmd, "SrcUserID", 0);
    room.strTheme = StringOr(&cmd, "Theme");
    room.dwCreator = U32(IntOr(&cmd, "Creator", 0));
    const int right = IntOr(&cmd, "Right", -1);
    if (!GetString(&cmd, "RoomSrvNodeID", room.strRoomSrvNodeID) || !GetString(&cmd, "Token", room.strToken) ||
        !GetString(&cmd, "SrvAddr", room.strSrvAddr))
        return CONFMSG_DROPPED;
    callback.OnUserEnterGroupRoomRep(U32(src), room, Low8(right));
    return CONFMSG_OK;
}

ConfMsgResult ReadCloseGroupRoom(ConfMsgParser&, const TiXmlElement& cmd, IConfMsgReadCallback& callback) {
    std::list<uint32_t> rooms;
    for (const TiXmlElement* e = cmd.FirstChildElement("RoomID"); e != nullptr; e = e->NextSiblingElement("RoomID")) {
        int id = 0;
        if (GetAttrInt(e, "val", id))
            rooms.push_back(U32(id));
    }
    if (rooms.empty())
        return CONFMSG_DROPPED;
    callback.OnCloseGroupRoomMsg(rooms);
    return CONFMSG_OK;
}

ConfMsgResult ReadEnterMainRoomRep(ConfMsgParser&, const TiXmlElement& cmd, IConfMsgReadCallback& callback) {
    callback.OnUserEnterMainRoomRep(U32(IntOr(&cmd, "SrcUserID", 0)));
    return CONFMSG_OK;
}

ConfMsgResult ReadMeetingRename(ConfMsgParser&, const TiXmlElement& cmd, IConfMsgReadCallback& callback) {
    const std::string name = StringOr(&cmd, "Name");
    callback.OnMeetingRenameReq(name.c_str());
    return CONFMSG_OK;
}

ConfMsgResult ReadRoomConfigRep(ConfMsgParser&, const TiXmlElement& cmd, IConfMsgReadCallback& callback) {
    ConfProtocolLog("ConfMsgParser::ParseRoomConfigRep.\n");
    const std::string code = StringOr(&cmd, "InviteCode");
    if (code.empty())
        return CONFMSG_DROPPED;
    callback.OnInvitationCodeReq(code.c_str());
    return CONFMSG_OK;
}

// The call type of a call message: telephone (1, also when absent) or H.323 (2); 0 for others.
int CallTypeOf(const TiXmlElement& cmd) {
    const int type = IntOr(&cmd, "CallType", CALL_TELEPHONE);
    return type == CALL_TELEPHONE || type == CALL_H323 ? type : 0;
}

// Telephone user ids are sent as decimal texts.
uint32_t DecimalID(const std::string& text) {
    return static_cast<uint32_t>(std::strtoll(text.c_str(), nullptr, 10));
}

ConfMsgResult ReadCallInvitationRep(ConfMsgParser&, const TiXmlElement& cmd, IConfMsgReadCallback& callback) {
    ConfProtocolLog("ConfMsgParser::ParseCallInvitationReq.\n");
    const int type = CallTypeOf(cmd);
    if (type == 0)
        return CONFMSG_DROPPED;
    const int result = IntOr(&cmd, "OprResult", -1);
    std::list<CallUserInfo> users;
    for (const TiXmlElement* e = cmd.FirstChildElement("ReqCallInfo"); e != nullptr;
         e = e->NextSiblingElement("ReqCallInfo")) {
        std::string userID;
        std::string number;
        if (!GetString(e, "CalleeUserID", userID) || !GetString(e, "CalleeNum", number))
            continue;
        CallUserInfo user(number);
        user.dwUserID = DecimalID(userID);
        users.push_back(user);
    }
    if (type == CALL_TELEPHONE)
        callback.OnCallInvitationReq(U32(result), users);
    else
        callback.OnH323CallReq(U32(result), users);
    return CONFMSG_OK;
}

ConfMsgResult ReadHangupRep(ConfMsgParser&, const TiXmlElement& cmd, IConfMsgReadCallback& callback) {
    ConfProtocolLog("ConfMsgParser::ParseHangupReq.\n");
    const int type = CallTypeOf(cmd);
    const int result = IntOr(&cmd, "OprResult", -1);
    std::string number;
    if (type == 0 || !GetString(&cmd, "CalleeNum", number))
        return CONFMSG_DROPPED;
    CallUserInfo user(number);
    if (type == CALL_TELEPHONE)
        callback.OnHangupReq(U32(result), user);
    else
        callback.OnH323HangupReq(U32(result), user);
    return CONFMSG_OK;
}

ConfMsgResult ReadCallStateNotify(ConfMsgParser&, const TiXmlElement& cmd, IConfMsgReadCallback& callback) {
    ConfProtocolLog("ConfMsgParser::ParseCallStatueNotify.\n");
    const int type = IntOr(&cmd, "CallType", CALL_TELEPHONE);
    const int state = IntOr(&cmd, "CallState", -1);
    const int cause = IntOr(&cmd, "ReleaseCause", -1);
    std::string number;
    if (!GetString(&cmd, "CalleeNum", number))
        return CONFMSG_DROPPED;
    ConfProtocolLog("ConfMsgParser::ParseCallStatueNotify:CallState:%d,ReleaseCause:%d,calltype:%d,strCallNum:%s.\n",
                    state, cause, type, number.c_str());
    if (number.empty())
        return CONFMSG_DROPPED;
    if (type == CALL_TELEPHONE)
        callback.OnCallStateNotify(U32(state), number);
    else if (type == CALL_H323)
        callback.OnH323CallStateNotify(U32(state), cause, number);
    else
        return CONFMSG_DROPPED;
    return CONFMSG_OK;
}

// Call-list states as the call records hold them; 0 for states that are not a call.
uint32_t CallListStatus(int state) {
    switch (state) {
    case 1:
        return CallUserInfo::CALL_CALLING;
    case 2:
        return CallUserInfo::CALL_CONNECTED;
    case 3:
        return CallUserInfo::CALL_RINGING;
    default:
        return CallUserInfo::CALL_NONE;
    }
}

ConfMsgResult ReadCallListRep(ConfMsgParser&, const TiXmlElement& cmd, IConfMsgReadCallback& callback) {
    ConfProtocolLog("ConfMsgParser::ParseCallListReq.\n");
    const int type = CallTypeOf(cmd);
    if (type == 0)
        return CONFMSG_DROPPED;
    const int result = IntOr(&cmd, "OprResult", -1);
    std::list<CallUserInfo> users;
    for (const TiXmlElement* e = cmd.FirstChildElement("CallInfo"); e != nullptr;
         e = e->NextSiblingElement("CallInfo")) {
        std::string number;
        std::string userID;
        int state = 0;
        if (!GetString(e, "CalleeNum", number) || !GetString(e, "CalleeUserID", userID) ||
            !GetInt(e, "CallState", state))
            continue;
        const uint32_t status = CallListStatus(state);
        if (state == 0 || status == CallUserInfo::CALL_NONE)
            continue;
        CallUserInfo user(number);
        user.callStatus = static_cast<CallUserInfo::CallUserStatus>(status);
        user.dwUserID = DecimalID(userID);
        users.push_back(user);
    }
    if (users.empty())
        return CONFMSG_DROPPED;
    if (type == CALL_TELEPHONE)
        callback.OnCallListReq(U32(result), users);
    else
        callback.OnH323CallListReq(U32(result), users);
    return CONFMSG_OK;
}

}  // namespace

void RegisterRoomMiscReaders(ConfMsgReaderTable& table) {
    table.Add(CMD_ALLOW_KNOCK_NOTIFY, ReadAllowKnock);
    table.Add(CMD_KNOCK_USER_NOTIFY, ReadKnockUser);
    table.Add(CMD_CHAT_MSG, ReadChatMsg);
    table.Add(CMD_SILENT_NOTIFY, ReadSilentNotify);
    table.Add(CMD_CAPTION_NOTIFY, ReadCaption);
    table.Add(CMD_SEND_FILE_NOTIFY, ReadSendFileNotify);
    table.Add(CMD_ROOM_LOCKED_WAITING, ReadRoomLockedWaiting);
    table.Add(CMD_SYS_MSG, ReadSysMsg);
    table.Add(CMD_ROOM_DATA, ReadRoomData);
    table.Add(CMD_AV_MIX_PARAM, ReadAVMixParam);
    table.Add(CMD_OSD_PARAM, ReadOSDParam);
    table.Add(CMD_CREATE_GROUP_ROOM, ReadCreateGroupRoom);
    table.Add(CMD_ENTER_GROUP_ROOM_REP, ReadEnterGroupRoomRep);
    table.Add(CMD_CLOSE_GROUP_ROOM, ReadCloseGroupRoom);
    table.Add(CMD_ENTER_MAIN_ROOM_REP, ReadEnterMainRoomRep);
    table.Add(CMD_MEETING_RENAME, ReadMeetingRename);
    table.Add(CMD_ROOM_CONFIG_REP, ReadRoomConfigRep);
    table.Add(CMD_CAPTION_CLOSE, ReadCaptionClose);
    table.Add(CMD_CALL_INVITATION_REP, ReadCallInvitationRep);
    table.Add(CMD_HANGUP_REP, ReadHangupRep);
    table.Add(CMD_CALL_STATE_NOTIFY, ReadCallStateNotify);
    table.Add(CMD_CALL_LIST_REP, ReadCallListRep);
}
