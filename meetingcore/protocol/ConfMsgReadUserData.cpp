// User-to-user data (6700): one client's message to another, relayed by the room server. The
// "msg" element's "id" names what it carries: screen-sharing and camera control, audio, video
// and camera parameters, quick roll calls, votes, video-polling settings, watermarks and
// window layout queries.
//
// Messages that change this client (control of its screen share or camera, its device and its
// audio, video and camera settings) are acted on only when they are addressed to the local
// user; the room server relays what a peer sends, so anything else is dropped. Until the local
// user is known (its id is 0) none is acted on: 0 is also the wire's "no receiver".
#include <tinyxml.h>

#include <vector>

#include "framecore/base/WTextConv.h"
#include "framecore/base/WXmlParser.h"
#include "meetingcore/protocol/IConfCoreHost.h"
#include "meetingcore/protocol/ConfMsgReaderTable.h"
#include "meetingcore/protocol/ConfProtocolLog.h"
#include "meetingcore/protocol/ConfUserDataIds.h"

using namespace confmsg;

namespace {

enum : uint16_t {
    CMD_USER_DATA = 6700,
};

// Longest camera name, in characters.
constexpr uint32_t kCameraNameChars = 255;
// Longest device or video-input name, in characters.
constexpr uint32_t kDeviceNameChars = 256;
// Vote texts travel in buffers of this many bytes; a longer text counts as absent.
constexpr uint32_t kVoteTextSize = 1024;
constexpr int kDefaultRollCallSeconds = 15;
constexpr int kDefaultVideoModel = 3;
constexpr int kDefaultAudioEngine = 1;

// One message being read: its addressing and its "msg" element.
struct UserData {
    uint32_t src = 0;
    uint32_t dst = 0;
    int subID = 0;
    const TiXmlElement* msg = nullptr;
};

// True when a message that changes this client is meant for it; logs the others.
bool ForLocalUser(const UserData& data) {
    IConfCoreHost* host = GetConfCoreHost();
    const uint32_t local = host != nullptr ? host->GetLocalUserID() : 0;
    if (local != 0 && data.dst == local)
        return true;
    ConfProtocolLog("ParseTransData: MsgID %d from %u to %u is not for the local user %u, dropped.\n", data.subID,
                    data.src, data.dst, local);
    return false;
}

// The "val" attribute of element as a wide text of at most maxChars characters; false when
// absent, not UTF-8 or longer.
bool WideAttribute(const TiXmlElement& element, uint32_t maxChars, std::wstring& out) {
    const char* text = element.Attribute("val");
    if (text == nullptr)
        return false;
    if (*text == '\0') {
        out.clear();
        return true;
    }
    std::vector<wchar_t> buffer(maxChars + 1, L'\0');
    if (WBASELIB::ConvertUtf8ToUnicode(text, buffer.data(), static_cast<int>(buffer.size())) < 1)
        return false;
    out.assign(buffer.data());
    return true;
}

// A wide field of at most maxChars characters: 1 read, 0 absent, -1 present but unusable
// (longer, or not UTF-8).
int WideField(const TiXmlElement* e, const char* name, uint32_t maxChars, std::wstring& out) {
    const char* text = WXmlParser_GetFieldValue(e, name);
    if (text == nullptr)
        return 0;
    std::vector<wchar_t> buffer(maxChars + 1, L'\0');
    if (*text != '\0' && WXmlParser_GetFieldValue(e, name, buffer.data(), static_cast<uint32_t>(buffer.size())) ==
                             nullptr)
        return -1;
    out.assign(buffer.data());
    return 1;
}

void ReadIntIfPresent(const TiXmlElement* e, const char* name, int32_t& member) {
    int value = 0;
    if (GetInt(e, name, value))
        member = value;
}

void ReadFlagIfPresent(const TiXmlElement* e, const char* name, uint8_t& member) {
    int value = 0;
    if (GetInt(e, name, value))
        member = value != 0 ? 1 : 0;
}

// Present fields only; the record starts cleared.
void ReadVideoParam(const TiXmlElement* e, VideoParam& p) {
    p = VideoParam();
    ReadIntIfPresent(e, "EncoderID", p.nEncoderID);
    ReadIntIfPresent(e, "EncoderMode", p.nEncoderMode);
    ReadIntIfPresent(e, "FrameRate", p.nFrameRate);
    ReadIntIfPresent(e, "VBRQuality", p.nVBRQuality);
    ReadIntIfPresent(e, "Bitrate", p.nBitrate);
    ReadIntIfPresent(e, "KeyFrameInterval", p.nKeyFrameInterval);
    ReadIntIfPresent(e, "CapDevId", p.nCapDevIndex);
    ReadIntIfPresent(e, "Width", p.nWidth);
    ReadIntIfPresent(e, "Heigth", p.nHeigth);
    ReadIntIfPresent(e, "VideoInput", p.nVideoInput);
    ReadIntIfPresent(e, "VideoStandand", p.nVideoStandand);
    ReadFlagIfPresent(e, "Denoise", p.bDenoise);
    ReadFlagIfPresent(e, "VSlip", p.bVSlip);
    ReadFlagIfPresent(e, "AutoAdjust", p.bAutoAdjust);
    ReadFlagIfPresent(e, "ShowSysTime", p.bShowSysTime);
    ReadFlagIfPresent(e, "ShowUserName", p.bShowUserName);
    p.bDefCamera = IntOr(e, "DefCamera", 0) != 0 ? 1 : 0;
    p.videoModel = IntOr(e, "VideoModal", kDefaultVideoModel);
}

// Present fields only; the record starts cleared.
void ReadAudioParam(const TiXmlElement* e, AudioParam& p) {
    p = AudioParam();
    ReadIntIfPresent(e, "CapDevId", p.nCapDevIndex);
    ReadIntIfPresent(e, "PlayDevId", p.nPlayDevIndex);
    ReadIntIfPresent(e, "CapInput", p.nCapInput);
    ReadIntIfPresent(e, "CapVolume", p.nCapVolume);
    ReadIntIfPresent(e, "PlayVolume", p.nPlayVolume);
    ReadFlagIfPresent(e, "CapVolumeAutoAdjust", p.bCapVolumeAutoAdjust);
    ReadIntIfPresent(e, "EncoderID", p.nEncoderID);
    ReadIntIfPresent(e, "AEC", p.nAEC);
    ReadIntIfPresent(e, "ANS", p.nANS);
    ReadIntIfPresent(e, "FEC", p.nFEC);
    ReadIntIfPresent(e, "AGC", p.nAGC);
    ReadIntIfPresent(e, "VAD", p.nVAD);
    ReadFlagIfPresent(e, "AutoAdjust", p.bAutoAdjust);
    p.bAudioEngine = IntOr(e, "AudioEngine", kDefaultAudioEngine);
}

// False when the name is longer than a camera name may be (or not UTF-8).
bool ReadCameraParam(const TiXmlElement* e, RemoteCameraParam& p) {
    p = RemoteCameraParam();
    if (WideField(e, "Name", kCameraNameChars, p.strName) < 0)
        return false;
    p.nMediaID = IntOr(e, "MediaID", 0);
    p.param.nDevIndex = IntOr(e, "DevIndex", 0);
    p.param.nCameraType = IntOr(e, "Type", 0);
    p.param.nControlPort = IntOr(e, "Port", 0);
    p.param.nBaudRate = IntOr(e, "BaudRate", 0);
    p.param.nAddrCode = IntOr(e, "AddrCode", 0);
    return true;
}

// 6739 and 6742: a vote, with the counts when withCounts.
void ReadVote(const TiXmlElement* msg, bool withCounts, CVoteInfo& vote) {
    vote.dwVoteID = U32(IntOr(msg, "ID", 0));
    vote.dwCreateUserID = U32(IntOr(msg, "Creator", 0));
    vote.strName.clear();
    vote.strDesc.clear();
    GetBoundedString(msg, "Name", kVoteTextSize, vote.strName);
    GetBoundedString(msg, "Desc", kVoteTextSize, vote.strDesc);
    vote.nDurationMinute = IntOr(msg, "Dura", 15);
    vote.bRememName = IntOr(msg, "Remem", 0) != 0;
    if (withCounts) {
        vote.dwAllUserCount = U32(IntOr(msg, "UserCount", 0));
        vote.dwVotedUserCount = U32(IntOr(msg, "Voted", 0));
        vote.dwGiveupUserCount = U32(IntOr(msg, "Giveup", 0));
    }
    for (const TiXmlElement* e = msg->FirstChildElement("Item"); e != nullptr; e = e->NextSiblingElement("Item")) {
        VoteItem item;
        if (!GetInt(e, "Type", item.nType) || !GetBoundedString(e, "Cont", kVoteTextSize, item.strContent))
            continue;
        for (const TiXmlElement* o = e->FirstChildElement("Opt"); o != nullptr; o = o->NextSiblingElement("Opt")) {
            VoteOption option;
            if (!GetBoundedString(o, "Text", kVoteTextSize, option.strText))
                continue;
            option.nVotedCount = withCounts ? IntOr(o, "Count", 0) : 0;
            item.lsOption.push_back(option);
        }
        if (!item.lsOption.empty())
            vote.lsVoteItem.push_back(item);
    }
}

ConfMsgResult ReadCameraParamRep(const UserData& d, IConfMsgReadCallback& callback) {
    std::list<RemoteCameraParam> params;
    bool complete = true;
    for (const TiXmlElement* e = d.msg->FirstChildElement("ParamItem"); e != nullptr;
         e = e->NextSiblingElement("ParamItem")) {
        RemoteCameraParam param;
        if (ReadCameraParam(e, param))
            params.push_back(param);
        else
            complete = false;
    }
    callback.OnCameraParamRep(d.src, d.dst, params);
    return complete ? CONFMSG_OK : CONFMSG_INCOMPLETE;
}

ConfMsgResult ReadAudioParamRep(const UserData& d, IConfMsgReadCallback& callback) {
    RemoteAudioParam param;
    bool complete = true;
    for (const TiXmlElement* e = d.msg->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
        std::list<std::wstring>* target = nullptr;
        if (e->ValueStr() == "PlayDevice")
            target = &param.lsPlayDevice;
        else if (e->ValueStr() == "CapDevice")
            target = &param.lsCapDevice;
        else
            continue;
        std::wstring name;
        if (WideAttribute(*e, kDeviceNameChars, name))
            target->push_back(name);
        else
            complete = false;
    }
    ReadAudioParam(d.msg, param.param);
    callback.OnAudioParamRep(d.src, d.dst, param);
    return complete ? CONFMSG_OK : CONFMSG_INCOMPLETE;
}

ConfMsgResult ReadVideoParamRep(const UserData& d, IConfMsgReadCallback& callback) {
    RemoteVideoParam param;
    // A limit the sender left out reads as -1 ("not stated").
    param.nMaxVideoWidth = IntOr(d.msg, "MaxVideoWidth", -1);
    param.nMaxVideoHeight = IntOr(d.msg, "MaxVideoHeight", -1);
    param.nMaxQuality = IntOr(d.msg, "MaxQulity", -1);
    param.nMaxBitrate = IntOr(d.msg, "MaxBitRate", -1);
    param.nMaxFrameRate = IntOr(d.msg, "MaxFrameRate", -1);
    param.nIndexCur = IntOr(d.msg, "IndexCur", -1);
    param.bEnableQos = IntOr(d.msg, "EnableQos", -1) != 0 ? 1 : 0;
    bool complete = true;
    for (const TiXmlElement* e = d.msg->FirstChildElement("paramitem"); e != nullptr;
         e = e->NextSiblingElement("paramitem")) {
        RemoteVideoParamItem item;
        // A device name must be there and short enough: it names the camera to the user.
        if (WideField(e, "CapDevice", kDeviceNameChars - 1, item.szCapDevice) != 1) {
            complete = false;
            continue;
        }
        if (const TiXmlElement* inputs = e->FirstChildElement("VideoInputList")) {
            for (const TiXmlElement* input = inputs->FirstChildElement("Input"); input != nullptr;
                 input = input->NextSiblingElement("Input")) {
                std::wstring name;
                if (WideAttribute(*input, kDeviceNameChars, name))
                    item.lsInput.push_back(name);
                else
                    complete = false;
            }
        }
        ReadVideoParam(e, item.param);
        param.lsVideoParam.push_back(item);
    }
    callback.OnVideoParamRep(d.src, d.dst, param);
    return complete ? CONFMSG_OK : CONFMSG_INCOMPLETE;
}

ConfMsgResult ReadVoteResult(const UserData& d, IConfMsgReadCallback& callback) {
    const int voteID = IntOr(d.msg, "ID", 0);
    const int giveup = IntOr(d.msg, "Giveup", 0);
    std::list<VoteItemResult> results;
    if (giveup == 0) {
        for (const TiXmlElement* ret = d.msg->FirstChildElement("Ret"); ret != nullptr;
             ret = ret->NextSiblingElement("Ret")) {
            VoteItemResult result;
            result.nItem = IntOr(ret, "Item", -1);
            for (const TiXmlElement* sel = ret->FirstChildElement("Sel"); sel != nullptr;
                 sel = sel->NextSiblingElement("Sel")) {
                int value = 0;
                if (GetAttrInt(sel, "val", value))
                    result.lsSel.push_back(value);
            }
            if (result.nItem != -1 && !result.lsSel.empty())
                results.push_back(result);
        }
    }
    callback.OnVoteResult(d.src, U32(voteID), giveup != 0, results);
    return CONFMSG_OK;
}

ConfMsgResult ReadVideoPollingRep(const UserData& d, IConfMsgReadCallback& callback) {
    std::list<VideoPollingParam> params;
    for (const TiXmlElement* e = d.msg->FirstChildElement("VideoPolling"); e != nullptr;
         e = e->NextSiblingElement()) {
        int pollingID = 0;
        if (!GetAttrInt(e, "val", pollingID))
            continue;
        VideoPollingParam param;
        param.bPollingID = Low8(pollingID);
        param.nType = IntOr(e, "Type", 0);
        param.bScreen = Low8(IntOr(e, "Screen", 0));
        param.bWindow = Low8(IntOr(e, "Window", 0));
        param.dwInterval = U32(IntOr(e, "Interval", 0)) / 1000;  // milliseconds on the wire
        param.bStatus = Low8(IntOr(e, "Status", 0));
        if (const TiXmlElement* users = e->FirstChildElement("UserList")) {
            for (const TiXmlElement* user = users->FirstChildElement("UserID"); user != nullptr;
                 user = user->NextSiblingElement("UserID")) {
                int userID = 0;
                if (GetAttrInt(user, "val", userID))
                    param.lsUserID.push_back(U32(userID));
            }
        }
        params.push_back(param);
    }
    callback.OnSetVideoPollingRep(params);
    return CONFMSG_OK;
}

ConfMsgResult ReadSetWndStateRep(const UserData& d, IConfMsgReadCallback& callback) {
    LogElement("ConfMsgParser::ParseSetWndState:%s\n", *d.msg);
    std::vector<MeetingWndState> states;
    ConfMsgParser::ParseMeetingWndState(*d.msg, states, nullptr, nullptr);
    if (states.empty())
        return CONFMSG_DROPPED;
    callback.OnSetWndStateRep(states);
    return CONFMSG_OK;
}

ConfMsgResult DispatchUserData(const UserData& d, IConfMsgReadCallback& callback) {
    const TiXmlElement* msg = d.msg;
    int value = 0;
    switch (d.subID) {
    case SUB_VNC_CONTROL_STATE:
        if (!GetInt(msg, "state", value))
            return CONFMSG_DROPPED;
        if (!ForLocalUser(d))
            return CONFMSG_DROPPED;
        callback.OnVNCControlState(d.src, d.dst, Low8(value));
        return CONFMSG_OK;
    case SUB_CONTROL_CAMERA:
        if (!GetInt(msg, "cmd", value))
            return CONFMSG_DROPPED;
        if (!ForLocalUser(d))
            return CONFMSG_DROPPED;
        callback.OnControlCamera(d.src, d.dst, Low8(value), Low8(IntOr(msg, "ID", 0)));
        return CONFMSG_OK;
    case SUB_SET_VIDEO_PARAM: {
        if (!ForLocalUser(d))
            return CONFMSG_DROPPED;
        VideoParam param;
        ReadVideoParam(msg, param);
        callback.OnSetVideoParam(d.src, d.dst, IntOr(msg, "EnableQos", 1) != 0, param);
        return CONFMSG_OK;
    }
    case SUB_TRANS_DATA_RECEIVE_INFO: {
        _GUID guid = GUID_NULL;
        GetGuid(msg, "Guid", guid);
        callback.OnTransDataFileStatus(d.src, d.dst, guid, Low8(IntOr(msg, "RecvState", -1)));
        return CONFMSG_OK;
    }
    case SUB_SET_VVDEV:
        if (!GetInt(msg, "VVDev", value))
            return CONFMSG_DROPPED;
        if (!ForLocalUser(d))
            return CONFMSG_DROPPED;
        callback.OnSetVVDev(d.src, d.dst, value);
        return CONFMSG_OK;
    case SUB_CAMERA_PARAM_REQ:
        callback.OnCameraParamReq(d.src, d.dst);
        return CONFMSG_OK;
    case SUB_CAMERA_PARAM_REP:
        return ReadCameraParamRep(d, callback);
    case SUB_SET_CAMERA_PARAM: {
        if (!ForLocalUser(d))
            return CONFMSG_DROPPED;
        RemoteCameraParam param;
        if (!ReadCameraParam(msg, param)) {
            ConfProtocolLog("ParseTransData: camera name too long, dropped.\n");
            return CONFMSG_DROPPED;
        }
        callback.OnSetCameraParam(d.src, d.dst, param);
        return CONFMSG_OK;
    }
    case SUB_AUDIO_PARAM_REQ:
        callback.OnAudioParamReq(d.src, d.dst);
        return CONFMSG_OK;
    case SUB_AUDIO_PARAM_REP:
        return ReadAudioParamRep(d, callback);
    case SUB_VIDEO_PARAM_REP:
        return ReadVideoParamRep(d, callback);
    case SUB_START_QUICK_ROLLCALL: {
        _GUID guid = GUID_NULL;
        if (!GetGuid(msg, "GUID", guid))
            return CONFMSG_DROPPED;
        callback.OnStartQuickRollCall(d.src, guid, U32(IntOr(msg, "Duration", kDefaultRollCallSeconds)));
        return CONFMSG_OK;
    }
    case SUB_STOP_QUICK_ROLLCALL: {
        _GUID guid = GUID_NULL;
        if (!GetGuid(msg, "GUID", guid))
            return CONFMSG_DROPPED;
        callback.OnStopQuickRollCall(d.src, guid);
        return CONFMSG_OK;
    }
    case SUB_ACK_QUICK_ROLLCALL: {
        _GUID guid = GUID_NULL;
        if (!GetGuid(msg, "GUID", guid))
            return CONFMSG_DROPPED;
        callback.OnAckQuickRollCall(d.src, d.dst, guid);
        return CONFMSG_OK;
    }
    case SUB_SET_AUDIO_PARAM: {
        if (!ForLocalUser(d))
            return CONFMSG_DROPPED;
        AudioParam param;
        ReadAudioParam(msg, param);
        callback.OnSetAudioParam(d.src, d.dst, param);
        return CONFMSG_OK;
    }
    case SUB_VIDEO_PARAM_REQ:
        callback.OnVideoParamReq(d.src, d.dst);
        return CONFMSG_OK;
    case SUB_VIDEO_POLL_PRE_NOTIFY: {
        const int userID = IntOr(msg, "UserID", 0);
        const int mediaID = IntOr(msg, "MediaID", -1);
        const int remain = IntOr(msg, "RemainTime", 0);
        if (userID == 0 || remain == 0 || mediaID == -1)
            return CONFMSG_DROPPED;
        callback.OnVideoPollPreNotify(d.src, U32(userID), Low8(mediaID), U32(remain));
        return CONFMSG_OK;
    }
    case SUB_START_VOTE:
    case SUB_BRD_VOTE_RESULT: {
        CVoteInfo vote;
        const bool results = d.subID == SUB_BRD_VOTE_RESULT;
        ReadVote(msg, results, vote);
        if (results)
            callback.OnBrdVoteResult(d.src, vote);
        else
            callback.OnStartVote(d.src, vote);
        return CONFMSG_OK;
    }
    case SUB_STOP_VOTE:
    case SUB_CLOSE_VOTE:
        if (!GetInt(msg, "ID", value))
            return CONFMSG_DROPPED;
        if (d.subID == SUB_STOP_VOTE)
            callback.OnStopVote(d.src, U32(value));
        else
            callback.OnCloseVote(d.src, U32(value));
        return CONFMSG_OK;
    case SUB_VOTE_RESULT:
        return ReadVoteResult(d, callback);
    case SUB_CLIENT_WATERMARK:
        callback.OnSendWaterMark(d.src);
        return CONFMSG_OK;
    case SUB_CLIENT_WATERMARK_RET:
        callback.OnRetWaterMark(d.src);
        return CONFMSG_OK;
    case SUB_GET_WND_STATE_REQ:
        callback.OnGetWndStateReq(d.src, d.dst);
        return CONFMSG_OK;
    case SUB_SET_WND_STATE_REP:
        return ReadSetWndStateRep(d, callback);
    case SUB_GET_VIDEO_POLLING_REQ:
        callback.OnGetVideoPollingReq(d.src, d.dst);
        return CONFMSG_OK;
    case SUB_SET_VIDEO_POLLING_REP:
        return ReadVideoPollingRep(d, callback);
    default:
        return CONFMSG_UNKNOWN_COMMAND;
    }
}

ConfMsgResult ReadUserData(ConfMsgParser&, const TiXmlElement& cmd, IConfMsgReadCallback& callback) {
    UserData d;
    const int src = IntOr(&cmd, "SrcUserID", -1);
    const int dst = IntOr(&cmd, "DstUserID", -1);
    d.msg = cmd.FirstChildElement("msg");
    if (src == -1 || dst == -1 || d.msg == nullptr || !GetAttrInt(d.msg, "id", d.subID))
        return CONFMSG_DROPPED;
    d.src = U32(src);
    d.dst = U32(dst);
    ConfProtocolLog("ParseTransData MsgID:%d.\n", d.subID);
    return DispatchUserData(d, callback);
}

}  // namespace

void RegisterUserDataReaders(ConfMsgReaderTable& table) {
    table.Add(CMD_USER_DATA, ReadUserData);
}
