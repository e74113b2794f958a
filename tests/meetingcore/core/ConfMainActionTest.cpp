// The in-meeting action over the started container: its commands on the writer (bound to a
// recording session manager), its start, and its handlers of room user events and audio
// reception, with the fake audio device and media component behind the AV device manager.
#include <gtest/gtest.h>

#include <tinyxml.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "MainActionTestSupport.h"
#include "meetingcore/core/ConfMainAction.h"
#include "meetingcore/core/EventProcessorMgr.h"
#include "meetingcore/protocol/SessionEventProcessor.h"
#include "tests/support/RecordingSessionManager.h"

namespace {

using Lines = std::vector<std::string>;
using avtest::Cat;

constexpr uint32_t kLocal = 1001;
constexpr uint32_t kBob = 2002;
constexpr uint32_t kCarol = 3003;
constexpr uint32_t kDave = 4004;

std::string N(uint32_t v) { return std::to_string(v); }

// Every notification the tests look at, in order, as one line each.
class Recorder : public IConfMainNotify {
public:
    void OnUserOnline(RoomUserInfo& u) override { Add("online " + N(u.dwUserID)); }
    void OnUserEnter(RoomUserInfo& u) override {
        Add("enter " + N(u.dwUserID));
        if (onEnter) onEnter();
    }
    void OnUserLeave(uint32_t u) override { Add("leave " + N(u)); }
    void OnUserKicked(uint32_t u) override { Add("kicked by " + N(u)); }
    void OnUserAVInfoState(uint32_t u) override { Add("avinfo " + N(u)); }
    void OnUserAudioState(uint32_t u, uint8_t id, uint8_t s) override { Add("audio " + N(u) + " " + N(id) + " " + N(s)); }
    void OnUserVideoState(uint32_t u, uint8_t s, uint8_t id) override { Add("video " + N(u) + " " + N(s) + " " + N(id)); }
    void OnUserDataState(uint32_t u, uint8_t s) override { Add("data " + N(u) + " " + N(s)); }
    void OnUserVNCState(uint32_t u, uint8_t s) override { Add("vnc " + N(u) + " " + N(s)); }
    void OnUserVNCAudioState(uint32_t u, uint8_t s) override { Add("vncaudio " + N(u) + " " + N(s)); }
    void OnUserWBMarkState(uint32_t u, uint8_t s) override { Add("mark " + N(u) + " " + N(s)); }
    void OnSharerState(uint32_t u, uint8_t s) override { Add("sharer " + N(u) + " " + N(s)); }
    void OnManagerState(uint32_t u, uint8_t s) override { Add("manager " + N(u) + " " + N(s)); }
    void OnUserRight(uint32_t u, uint8_t s) override { Add("right " + N(u) + " " + N(s)); }
    void OnUserEnableChat(uint32_t u, bool b) override { Add("userchat " + N(u) + " " + N(b)); }
    void OnEnableOnlineInvitation(uint32_t u, bool b) override { Add("invitation " + N(u) + " " + N(b)); }
    void OnUserAudioOutMute(uint32_t u, uint8_t m) override { Add("outmute " + N(u) + " " + N(m)); }
    void OnUserGroupStateMsg(uint32_t u, uint8_t s) override { Add("group " + N(u) + " " + N(s)); }
    void OnUserMediaShare(uint32_t src, uint32_t u, uint8_t a, uint8_t v, uint8_t s) override {
        Add("mediashare " + N(src) + " " + N(u) + " " + N(a) + " " + N(v) + " " + N(s));
    }
    void OnUserPrivateTalkState(PrivateTalkEvent e) override {
        Add("talk " + N(e.dwOptUserID) + " " + N(e.dwUserID) + " " + N(e.dwDstUserID) + " " + N(e.bState));
        if (onTalk) onTalk(e);
    }
    void OnUserPrivateTalkState2(uint32_t opt, uint32_t u, uint32_t dst, uint8_t s, uint8_t prev) override {
        Add("talk2 " + N(opt) + " " + N(u) + " " + N(dst) + " " + N(s) + " " + N(prev));
        if (onTalk2) onTalk2(u, s);
    }
    void OnUserUpdateInfo(RoomUserInfo& u) override {
        Add("info " + N(u.dwUserID) + " " + u.strNickName + " terminal " + N(u.TerminalType));
    }
    void OnSetRoomLock(uint8_t b) override { Add("lock " + N(b)); }
    void OnRoomEnableChat(bool b) override { Add("chat " + N(b)); }
    void OnRoomEnableP2PChat(bool b) override { Add("p2pchat " + N(b)); }
    void OnRoomEnablePubChat(bool b) override { Add("pubchat " + N(b)); }
    void OnRoomEnableSendFile(bool b) override { Add("sendfile " + N(b)); }
    void OnRoomEnableSaveWB(bool b) override { Add("savewb " + N(b)); }
    void OnRoomReservePresenterVideo(bool b) override { Add("presentervideo " + N(b)); }
    void OnSessionReconnecting(uint16_t s) override { Add("reconnecting " + N(s)); }
    void OnSessionReconnected(uint16_t s) override { Add("reconnected " + N(s)); }
    void OnSessionClosed(uint16_t s) override { Add("closed " + N(s)); }
    void OnSysMsg(int type, const char* text) override { Add("sys " + N(type) + " " + text); }
    void OnCloseRoom(int reason) override { Add("closeroom " + N(reason)); }
    void OnAddFile(const WFILELISTITEM*) override { Add("addfile"); }
    void OnDelFile(const _GUID*) override { Add("delfile"); }
    void OnAddDir(const WFILELISTITEM*) override { Add("adddir"); }
    void OnDelDir(const _GUID*) override { Add("deldir"); }
    void OnRenameRep(const _GUID&, const wchar_t*, uint16_t r) override { Add("rename " + N(r)); }
    void OnMoveFileRep(const _GUID&, const _GUID&, uint16_t r) override { Add("move " + N(r)); }

    Lines calls;
    std::function<void(const PrivateTalkEvent&)> onTalk;
    std::function<void(uint32_t, uint8_t)> onTalk2;
    std::function<void()> onEnter;

private:
    void Add(const std::string& line) { calls.push_back(line); }
};

// The command id, the inner id of user-to-user data ("msg", 0 when none) and the text of a frame.
struct Sent {
    int id = 0;
    int inner = 0;
    std::string text;
};

Sent Decode(const std::string& text) {
    Sent s;
    s.text = text;
    TiXmlDocument doc;
    doc.Parse(text.c_str());
    if (const TiXmlElement* root = doc.RootElement()) {
        root->QueryIntAttribute("id", &s.id);
        if (const TiXmlElement* msg = root->FirstChildElement("msg")) msg->QueryIntAttribute("id", &s.inner);
    }
    return s;
}

class MainActionTest : public avtest::MainActionFixture {
protected:
    void SetUp() override {
        MainActionFixture::SetUp();
        if (action) action->SetNotify(&rec);
    }

    std::vector<Sent> Frames() {
        std::vector<Sent> out;
        for (const auto& f : sessions.Frames()) out.push_back(Decode(zmtest::RecordingSessionManager::Text(f)));
        sessions.Clear();
        return out;
    }
    Lines Ids() {
        Lines out;
        for (const Sent& s : Frames()) out.push_back(N(s.id));
        return out;
    }
    // A remote user in the room list.
    RoomUserInfo Remote(uint32_t id, uint8_t audioState = 0) {
        RoomUserInfo u;
        u.dwUserID = id;
        u.strNickName = "user" + N(id);
        u.audioChannel.bHasAudio = 1;
        u.audioChannel.bState = audioState;
        return u;
    }
    void Add(RoomUserInfo u) { c.GetUserManager().AddUser(u); }
    // The media fake and an audio device, so that audio reception reaches the media fake.
    void Media() {
        ASSERT_NO_FATAL_FAILURE(GiveMedia());
        ASSERT_NO_FATAL_FAILURE(Audio({L"mic"}, {L"out"}));
    }
    // From now on for Reception.
    void Mark() { m_mark = fakeav::Calls("MultiAVMP").size(); }
    // "start <user>" / "stop <user>" per audio reception the media fake was asked for since the
    // mark, in order.
    Lines Reception() {
        Lines out;
        const Lines calls = fakeav::Calls("MultiAVMP");
        for (size_t i = m_mark; i < calls.size(); ++i) {
            const std::string& call = calls[i];
            std::istringstream in(call);
            std::string name, user;
            int type = 0;
            in >> name >> user >> type;
            if (type != 1) continue;   // audio only
            if (name == "StartRecvMedia") out.push_back("start " + user);
            if (name == "StopRecvMedia") out.push_back("stop " + user);
        }
        return out;
    }
    void MixMode(int mode) {
        ClientConfig client;
        c.GetConfConfig()->ReadClientConfig(client);
        client.ClientCapa.nClientMode = mode;
        c.GetConfConfig()->WriteClientConfig(client);
    }
    void SetLocal(std::function<void(RoomUserInfo&)> change) {
        RoomUserInfo u = StoredUser(kLocal);
        change(u);
        c.GetUserManager().ModifyUser(kLocal, u);
    }
    bool Listed(uint32_t id) {
        RoomUserInfo u;
        return c.GetUserManager().GetUser(id, u);
    }

    Recorder rec;
    size_t m_mark = 0;
};

// ---- commands ----

TEST_F(MainActionTest, EachCommandWritesItsMessageWithTheArgumentsItWasGiven) {
    IConfMsgWriter& w = c.GetMsgProcessor();
    CConfMainAction& a = *action;
    const _GUID g{0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};
    const UserIDList users{7, 8};
    RemoteAudioParam rap;
    rap.param.nAEC = 3;
    AudioParam ap;
    ap.nAGC = 2;
    RemoteVideoParam rvp;
    VideoParam vp;
    vp.nFrameRate = 17;
    std::list<RemoteCameraParam> cams(2);
    RemoteCameraParam cam;
    MeetingWndState wnd;
    std::vector<MeetingWndState> wnds(2);
    ChatMsgInfo chat;
    chat.msg = "hello";
    AudioChannel ac;
    ac.bHasAudio = 1;
    ac.bID = 4;
    std::map<uint32_t, VideoChannel> vc{{1, VideoChannel{}}};
    RoomUserInfo info = Remote(kBob);
    ClientCapability capa;
    OperateRightsData rights;
    AudioMixParam amp;
    VideoMixParam vmp;
    VideoOSDParam osd;
    CVoteInfo vote;
    std::list<VoteItemResult> results(1);
    std::list<GroupRoomInfo> groups(1);
    std::map<uint32_t, GroupRoomUser> groupUsers{{7, GroupRoomUser{}}};
    std::list<CallUserInfo> callees{CallUserInfo("555")};

    struct Row {
        const char* name;
        int id;
        int inner;
        std::function<void()> command;
        std::function<void()> expected;   // the writer called as the command must call it
    };
    const std::vector<Row> rows = {
        {"SendFileInfo", 6516, 0, [&] { a.SendFileInfo(users, g, "f.txt", 10, 99, 5, "link"); },
         [&] { w.WriteSendFileInfo(users, g, "f.txt", 10, 99, 5, "link"); }},
        {"TransDataReceiveInfo", 6700, 6706, [&] { a.TransDataReceiveInfo(7, 8, g, 2); },
         [&] { w.WriteTransDataReceiveInfo(7, 8, g, 2); }},
        {"CmdMeetingChar", 6515, 0, [&] { a.CmdMeetingChar(users, 1, 2, 30, "hi", 4, 0xFF00, 12); },
         [&] { w.WriteCmdMeetingChar(users, 1, 2, 30, "hi", 4, 0xFF00, 12); }},
        {"CmdCloseMeetingChar", 6550, 0, [&] { a.CmdCloseMeetingChar(); }, [&] { w.WriteCmdCloseMeetingChar(); }},
        {"CmdSilent", 6514, 0, [&] { a.CmdSilent(); }, [&] { w.WriteCmdSilent(); }},
        {"AllowKnockNotify", 6504, 0, [&] { a.AllowKnockNotify(7, true); }, [&] { w.WriteAllowKnockNotify(7, true); }},
        {"VNCControlState", 6700, 6701, [&] { a.VNCControlState(7, 8, 2); }, [&] { w.WriteVNCControlState(7, 8, 2); }},
        {"ControlCamera", 6700, 6702, [&] { a.ControlCamera(7, 8, 3, 1); }, [&] { w.WriteControlCamera(7, 8, 3, 1); }},
        {"AudioParamReq", 6700, 6718, [&] { a.AudioParamReq(7, 8); }, [&] { w.WriteAudioParamReq(7, 8); }},
        {"AudioParamRep", 6700, 6719, [&] { a.AudioParamRep(7, 8, rap); }, [&] { w.WriteAudioParamRep(7, 8, rap); }},
        {"SetAudioParam", 6700, 6735, [&] { a.SetAudioParam(7, 8, ap); }, [&] { w.WriteSetAudioParam(7, 8, ap); }},
        {"VideoParamReq", 6700, 6737, [&] { a.VideoParamReq(7, 8); }, [&] { w.WriteVideoParamReq(7, 8); }},
        {"VideoParamRep", 6700, 6720, [&] { a.VideoParamRep(7, 8, rvp); }, [&] { w.WriteVideoParamRep(7, 8, rvp); }},
        {"SetVideoParam", 6700, 6705, [&] { a.SetVideoParam(7, 8, vp, true); }, [&] { w.WriteSetVideoParam(7, 8, vp, true); }},
        {"SetVVDev", 6700, 6707, [&] { a.SetVVDev(7, 8, 3); }, [&] { w.WriteSetVVDev(7, 8, 3); }},
        {"CameraParamReq", 6700, 6708, [&] { a.CameraParamReq(7, 8); }, [&] { w.WriteCameraParamReq(7, 8); }},
        {"CameraParamRep", 6700, 6709, [&] { a.CameraParamRep(7, 8, cams); }, [&] { w.WriteCameraParamRep(7, 8, cams); }},
        {"SetCameraParam", 6700, 6710, [&] { a.SetCameraParam(7, 8, cam); }, [&] { w.WriteSetCameraParam(7, 8, cam); }},
        {"WndState one layout, first flag set", 6513, 0, [&] { a.WndState(wnd, true, false); },
         [&] { w.WriteWndState(wnd, true); }},
        {"WndState one layout, second flag set", 6513, 0, [&] { a.WndState(wnd, false, true); },
         [&] { w.WriteWndState(wnd, false); }},
        {"WndState layout list", 6513, 0, [&] { a.WndState(wnds, false, true); }, [&] { w.WriteWndState(wnds, false); }},
        {"ChatMsg", 6512, 0, [&] { a.ChatMsg(chat); }, [&] { w.WriteChatMsg(chat); }},
        {"ChatMsgCheck", 6529, 0, [&] { a.ChatMsgCheck(chat, true); }, [&] { w.WriteChatMsgCheck(chat, true); }},
        {"RoomLock", 6510, 0, [&] { a.RoomLock(1); }, [&] { w.WriteRoomLock(1); }},
        {"RoomMode", 6510, 0, [&] { a.RoomMode(2); }, [&] { w.WriteRoomMode(2); }},
        {"RoomRecord", 6510, 0, [&] { a.RoomRecord(1); }, [&] { w.WriteRoomRecord(1); }},
        {"UserDataState", 6509, 0, [&] { a.UserDataState(7, 2); }, [&] { w.WriteUserDataState(7, 2); }},
        {"SharerState", 6509, 0, [&] { a.SharerState(7, 1); }, [&] { w.WriteSharerState(7, 1); }},
        {"ManagerState", 6509, 0, [&] { a.ManagerState(7, 1); }, [&] { w.WriteManagerState(7, 1); }},
        {"UserVNCState", 6509, 0, [&] { a.UserVNCState(7, 2); }, [&] { w.WriteUserVNCState(7, 2, 253); }},
        {"UserMediaShare", 6509, 0, [&] { a.UserMediaShare(7, 1, 2, 3); }, [&] { w.WriteUserMediaShare(7, 1, 2, 3); }},
        {"UserAudioOutMute", 6509, 0, [&] { a.UserAudioOutMute(7, 1); }, [&] { w.WriteUserAudioOutMute(7, 1); }},
        {"UserPrivateTalkState", 6509, 0, [&] { a.UserPrivateTalkState(7, 8, 2); },
         [&] { w.WriteUserPrivateTalkState(7, 8, 2); }},
        {"UserVideoState", 6509, 0, [&] { a.UserVideoState(7, 1, 2); }, [&] { w.WriteUserVideoState(7, 1, 2); }},
        {"UserAudioState", 6509, 0, [&] { a.UserAudioState(7, 1, 2); }, [&] { w.WriteUserAudioState(7, 1, 2); }},
        {"UserAvInfo", 6508, 0, [&] { a.UserAvInfo(7, ac, 3, vc); }, [&] { w.WriteUserAvInfo(7, ac, 3, vc); }},
        {"UserUpdateInfo", 6509, 0, [&] { a.UserUpdateInfo(info); }, [&] { w.WriteUserUpdateInfo(info); }},
        {"UserWBMarkState", 6509, 0, [&] { a.UserWBMarkState(7, 2); }, [&] { w.WriteUserWBMarkState(7, 2); }},
        {"CloseRoom", 6507, 0, [&] { a.CloseRoom(3, "bye"); }, [&] { w.WriteCloseRoom(3, "bye"); }},
        {"KickUser", 6506, 0, [&] { a.KickUser(5, 9); }, [&] { w.WriteKickUser(0, 9); }},
        {"WriteServerRecordStatus", 6510, 0, [&] { a.WriteServerRecordStatus(2); }, [&] { w.WriteServerRecordStatus(2); }},
        {"InitComplete", 6517, 0, [&] { a.InitComplete(); }, [&] { w.WriteInitComplete(); }},
        {"ReqOfflines", 6503, 0, [&] { a.ReqOfflines(); }, [&] { w.WriteReqOfflines(); }},
        {"LogoutReq", 6505, 0, [&] { a.LogoutReq(7, 900, "node"); }, [&] { w.WriteLogoutReq(7, 900, "node"); }},
        {"LoginReq", 6501, 0,
         [&] { a.LoginReq(CLIENTTYPE(1), zbmeeting::TERMINAL_DEFAULT, "node", 900, 7, 0, "al", 1, "tok", 2, "pw", capa, 86); },
         [&] { w.WriteLoginReq(CLIENTTYPE(1), zbmeeting::TERMINAL_DEFAULT, "node", 900, 7, 0, "al", 1, "tok", 2, "pw", capa, 86, ""); }},
        {"SetRolePermission", 6532, 0, [&] { a.SetRolePermission({"chair"}, {"Chat"}, {"Vote"}); },
         [&] { w.WriteSetRolePermission({"chair"}, {"Chat"}, {"Vote"}); }},
        {"SetUserPermission", 6535, 0, [&] { a.SetUserPermission(7, {"Chat"}, {}); },
         [&] { w.WriteSetUserPermission(7, {"Chat"}, {}); }},
        {"RequestOperRight", 6530, 0, [&] { a.RequestOperRight(true, 3); }, [&] { w.WriteRequestOperRight(true, 3); }},
        {"QueryOperateRights", 6530, 0, [&] { a.QueryOperateRights(rights); }, [&] { w.WriteQueryOperateRights(rights); }},
        {"AVMixParamReq", 6520, 0, [&] { a.AVMixParamReq(); }, [&] { w.WriteAVMixParamReq(); }},
        {"SetAVMixParam", 6521, 0, [&] { a.SetAVMixParam(true, amp, vmp); }, [&] { w.WriteSetAVMixParam(true, amp, vmp); }},
        {"SetOSDParam", 6522, 0, [&] { a.SetOSDParam(osd); }, [&] { w.WriteSetOSDParam(osd); }},
        {"StartQuickRollCall", 6700, 6721, [&] { a.StartQuickRollCall(7, users, g, 60); },
         [&] { w.WriteStartQuickRollCall(7, users, g, 60); }},
        {"StopQuickRollCall", 6700, 6722, [&] { a.StopQuickRollCall(7, users, g); },
         [&] { w.WriteStopQuickRollCall(7, users, g); }},
        {"AckQuickRollCall", 6700, 6723, [&] { a.AckQuickRollCall(7, 8, g); }, [&] { w.WriteAckQuickRollCall(7, 8, g); }},
        {"ReqChairRight", 6511, 0, [&] { a.ReqChairRight(1, "pw"); }, [&] { w.WriteReqChairRight(1, "pw"); }},
        {"RoomEnableChat", 6510, 0, [&] { a.RoomEnableChat(1); }, [&] { w.WriteRoomEnableChat(1); }},
        {"RoomEnableP2PChat", 6510, 0, [&] { a.RoomEnableP2PChat(0); }, [&] { w.WriteRoomEnableP2PChat(0); }},
        {"RoomEnablePubChat", 6510, 0, [&] { a.RoomEnablePubChat(1); }, [&] { w.WriteRoomEnablePubChat(1); }},
        {"RoomEnableSendFile", 6510, 0, [&] { a.RoomEnableSendFile(1); }, [&] { w.WriteRoomEnableSendFile(1); }},
        {"RoomEnableSaveWB", 6510, 0, [&] { a.RoomEnableSaveWB(0); }, [&] { w.WriteRoomEnableSaveWB(0); }},
        {"RoomReservePresenterVideo", 6510, 0, [&] { a.RoomReservePresenterVideo(1); },
         [&] { w.WriteRoomReservePresenterVideo(1); }},
        {"RoomEnableVoiceMotivation", 6510, 0, [&] { a.RoomEnableVoiceMotivation(1); },
         [&] { w.WriteRoomEnableVoiceMotivation(1); }},
        {"UserEnableChat", 6509, 0, [&] { a.UserEnableChat(7, 0); }, [&] { w.WriteUserEnableChat(7, 0); }},
        {"VideoPollPreNotify", 6700, 6738, [&] { a.VideoPollPreNotify(7, 8, 1, 15); },
         [&] { w.WriteVideoPollPreNotify(7, 8, 1, 15); }},
        {"StartVote", 6700, 6739, [&] { a.StartVote(7, users, vote); }, [&] { w.WriteStartVote(7, users, vote); }},
        {"StopVote", 6700, 6740, [&] { a.StopVote(7, 3); }, [&] { w.WriteStopVote(7, 3); }},
        {"CloseVote", 6700, 6741, [&] { a.CloseVote(7, 3); }, [&] { w.WriteCloseVote(7, 3); }},
        {"BrdVoteResult", 6700, 6742, [&] { a.BrdVoteResult(7, users, vote); }, [&] { w.WriteBrdVoteResult(7, users, vote); }},
        {"VoteResult", 6700, 6743, [&] { a.VoteResult(7, 8, 3, true, results); },
         [&] { w.WriteVoteResult(7, 8, 3, true, results); }},
        {"CreateGroupRoom", 6523, 0, [&] { a.CreateGroupRoom(groups); }, [&] { w.WriteCreateGroupRoom(groups); }},
        {"EnterGroupRoomReq", 6524, 0, [&] { a.EnterGroupRoomReq(5, groupUsers); },
         [&] { w.WriteEnterGroupRoomReq(5, groupUsers); }},
        {"EnterMainRoomReq", 6526, 0, [&] { a.EnterMainRoomReq(users); }, [&] { w.WriteEnterMainRoomReq(users); }},
        {"UserGroupState", 6509, 0, [&] { a.UserGroupState(7, 2); }, [&] { w.WriteUserGroupState(7, 2); }},
        {"CloseGroupRoom", 6525, 0, [&] { a.CloseGroupRoom({5, 6}, kSession); }, [&] { w.WriteCloseGroupRoom({5, 6}, kSession); }},
        {"ClientWaterMark", 6700, 6748, [&] { a.ClientWaterMark(8); }, [&] { w.WriteClientWaterMark(8); }},
        {"ClientWaterMarkRet", 6700, 6749, [&] { a.ClientWaterMarkRet(7, 8); }, [&] { w.WriteClientWaterMarkRet(7, 8); }},
        {"WaterMarkStat", 6519, 0, [&] { a.WaterMarkStat(true, 30); }, [&] { w.WriteWaterMarkStat(true, 30); }},
        {"CallInvitation", 6741, 0, [&] { a.CallInvitation(callees, 1); }, [&] { w.WriteCallInvitation(callees, 1); }},
        {"Hangup", 6743, 0, [&] { a.Hangup(callees, 1); }, [&] { w.WriteHangup(callees, 1); }},
        {"CallList", 6746, 0, [&] { a.CallList(7, 900, 1); }, [&] { w.WriteCallList(7, 900, 1); }},
        {"SendInvitationCodeCmd", 6534, 0, [&] { a.SendInvitationCodeCmd(); }, [&] { w.WriteInvitationCodeReq(); }},
    };
    ASSERT_EQ(82u, rows.size()) << "81 commands, WndState in two rows of the one-layout form";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.command();
        const std::vector<Sent> got = Frames();
        row.expected();
        const std::vector<Sent> want = Frames();
        ASSERT_EQ(1u, got.size());
        ASSERT_EQ(1u, want.size());
        EXPECT_EQ(row.id, got[0].id);
        EXPECT_EQ(row.inner, got[0].inner);
        EXPECT_EQ(want[0].text, got[0].text);
    }
    EXPECT_TRUE(log.Has("CConfMainAction::SendInvitationCodeCmd.\n"));
}

// What the commands' remarks put on the wire, read from the frames themselves.
TEST_F(MainActionTest, CommandRemarksOnTheWire) {
    action->UserVNCState(7, 2);
    action->KickUser(5, 9);
    MeetingWndState wnd;
    action->WndState(wnd, false, true);
    ClientCapability capa;
    action->LoginReq(CLIENTTYPE(1), zbmeeting::TERMINAL_DEFAULT, "node", 900, 7, 0, "al", 1, "tok", 2, "pw", capa, 86);
    const std::vector<Sent> sent = Frames();
    ASSERT_EQ(4u, sent.size());
    for (const char* field : {"<UserID val=\"7\" />", "<VNCState val=\"2\" />", "val=\"253\""})
        EXPECT_NE(std::string::npos, sent[0].text.find(field)) << field << " in " << sent[0].text;
    EXPECT_NE(std::string::npos, sent[1].text.find("<UserID val=\"9\" />")) << sent[1].text;
    EXPECT_EQ(std::string::npos, sent[1].text.find("\"5\"")) << "the operator is not written: " << sent[1].text;
    const size_t layout = sent[2].text.find("<V3>");
    ASSERT_NE(std::string::npos, layout) << sent[2].text;
    EXPECT_NE(std::string::npos, sent[2].text.find("<ValidFullMode val=\"0\" />", layout)) << "the first flag: " << sent[2].text;
    EXPECT_EQ(std::string::npos, sent[3].text.find("dev")) << "an empty device id: " << sent[3].text;
}

// ---- start ----

TEST_F(MainActionTest, WithoutAListenerExcuteRefusesAndDoesNothing) {
    SessionEventProcessor* processor = c.GetEventProcessorMgr()->GetEventProcessor(ConfState_MainRoom);
    action->SetNotify(nullptr);
    action->SetEventProcessor(processor);
    EXPECT_EQ(0, action->Excute());
    EXPECT_TRUE(Frames().empty());
    EXPECT_EQ(nullptr, processor->GetConfEventCallback());
}

TEST_F(MainActionTest, ExcuteListensToTheMainSessionAndAsksForTheDepartmentsUnlessKnown) {
    SessionEventProcessor* processor = c.GetEventProcessorMgr()->GetEventProcessor(ConfState_MainRoom);
    c.SetMainSessionID(kSession);
    action->SetEventProcessor(processor);
    ASSERT_EQ(1, action->Excute());
    EXPECT_EQ(Lines({"6517", "6528"}), Ids()) << "no audio or video: no 6508";
    EXPECT_EQ(action.get(), processor->GetConfEventCallback());
    EXPECT_EQ(kSession, processor->GetSessionID());
    EXPECT_TRUE(log.Has("CConfMainAction::Excute success.\n"));

    // A department list in the room's users.
    c.GetUserManager().SetDeptList({DeptNodeInfo{}}, true);
    ASSERT_EQ(1, action->Excute());
    EXPECT_EQ(Lines({"6517"}), Ids());

    // In a group room, the main room's list counts too.
    GroupRoomInfo group;
    group.dwRoomID = 55;
    group.strRoomSrvNodeID = "group-node";
    group.strSrvAddr = "127.0.0.1:1";
    c.AddGroupRoom({group});
    ASSERT_EQ(1, c.ReadySwitchGroupRoom(55));
    ASSERT_FALSE(c.GetUserManager().IsHaveDeptList());
    ASSERT_TRUE(c.GetMainRoomUserManager().IsHaveDeptList());
    Frames();
    AddLocalUser(kLocal);
    ASSERT_EQ(1, action->Excute());
    EXPECT_EQ(Lines({"6517"}), Ids());
    c.ReadySwitchMainRoom();
}

TEST_F(MainActionTest, ExcuteAnnouncesTheLocalAudioAndVideoWithDefaultDeviceZero) {
    struct Case {
        const char* name;
        bool audio;
        bool video;
        bool announced;
    };
    for (const Case& k : {Case{"neither", false, false, false}, Case{"audio", true, false, true},
                          Case{"video", false, true, true}}) {
        SCOPED_TRACE(k.name);
        SetLocal([&](RoomUserInfo& u) {
            u.audioChannel.bHasAudio = k.audio;
            u.vclMgr.Clear();
            if (k.video) {
                VideoChannel v;
                v.bID = 1;
                u.vclMgr.AddChannel(v);
            }
            u.nDefVideoDevID = 5;
        });
        ASSERT_EQ(1, action->Excute());
        const std::vector<Sent> sent = Frames();
        EXPECT_EQ(0, StoredUser(kLocal).nDefVideoDevID);
        if (!k.announced) {
            EXPECT_EQ(2u, sent.size());
            continue;
        }
        ASSERT_EQ(3u, sent.size());
        EXPECT_EQ(6508, sent[2].id);
        EXPECT_NE(std::string::npos, sent[2].text.find("<UserID val=\"1001\" />")) << sent[2].text;
        EXPECT_NE(std::string::npos, sent[2].text.find("DefVideoDevID val=\"0\"")) << sent[2].text;
    }
}

TEST_F(MainActionTest, ExcuteReplaysTheRoomFlagsInOrder) {
    struct Case {
        const char* name;
        std::function<void(RoomInfo&)> room;
        Lines calls;
    };
    const std::vector<Case> cases = {
        {"all off", [](RoomInfo&) {},
         {"chat 0", "p2pchat 0", "pubchat 0", "sendfile 0", "savewb 0", "presentervideo 0"}},
        {"locked, chats on, the rest on",
         [](RoomInfo& r) {
             r.bRoomLock = 2;
             r.bEnableChat = r.bEnableP2PChat = r.bEnablePubChat = 1;
             r.bEnableSendFile = r.bEnableSaveWB = r.bReservePresenterVideo = 1;
         },
         {"lock 2", "sendfile 1", "savewb 1", "presentervideo 1"}},
        {"only private chat off",
         [](RoomInfo& r) { r.bEnableChat = r.bEnablePubChat = 1; },
         {"p2pchat 0", "sendfile 0", "savewb 0", "presentervideo 0"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        c.GetCurrentRoomInfo() = RoomInfo();
        k.room(c.GetCurrentRoomInfo());
        rec.calls.clear();
        ASSERT_EQ(1, action->Excute());
        EXPECT_EQ(k.calls, rec.calls);
    }
}

// ---- session and file events ----

TEST_F(MainActionTest, SessionEventsPassOnlyForTheMainSession) {
    SessionEventProcessor* processor = c.GetEventProcessorMgr()->GetEventProcessor(ConfState_MainRoom);
    c.SetMainSessionID(kSession);
    action->SetEventProcessor(processor);
    ASSERT_EQ(1, action->Excute());
    rec.calls.clear();
    for (uint16_t s : {uint16_t(kSession), uint16_t(kSession + 1)}) {
        action->OnSessionReconnecting(s);
        action->OnSessionReconnected(s);
        action->OnSessionClosed(s);
    }
    EXPECT_EQ(Lines({"reconnecting 21", "reconnected 21", "closed 21"}), rec.calls);

    // Without a listener nothing passes.
    rec.calls.clear();
    action->SetNotify(nullptr);
    action->OnSessionClosed(kSession);
    EXPECT_TRUE(rec.calls.empty());
}

TEST_F(MainActionTest, FileEventsAndForwardedMessagesReachTheListener) {
    const _GUID g{};
    action->OnAddFile(nullptr);
    action->OnDelFile(&g);
    action->OnAddDir(nullptr);
    action->OnDelDir(&g);
    action->OnRenameRep(g, L"n", 1);
    action->OnMoveFileRep(g, g, 2);
    action->OnSysMsg(4, "text");
    action->OnCloseRoom(3);
    EXPECT_EQ(Lines({"addfile", "delfile", "adddir", "deldir", "rename 1", "move 2", "sys 4 text", "closeroom 3"}),
              rec.calls);
}

// A listener that ends the action inside a notification, and an action that is gone while the
// room session still delivers: neither touches the freed action.
TEST_F(MainActionTest, AnActionEndedByItsListenerOrDestroyedHearsNothingMore) {
    SessionEventProcessor* processor = c.GetEventProcessorMgr()->GetEventProcessor(ConfState_MainRoom);
    c.SetMainSessionID(kSession);
    action->SetEventProcessor(processor);
    ASSERT_EQ(1, action->Excute());
    rec.calls.clear();
    Add(Remote(kBob));
    Add(Remote(kCarol));
    // Two private-talk changes queued; the listener deletes the action when the first applies.
    rec.onTalk = [&](const PrivateTalkEvent& e) {
        if (e.dwUserID == kBob) action->OnUserPrivateTalkState(kLocal, kCarol, kLocal, 1);
    };
    rec.onTalk2 = [&](uint32_t, uint8_t) { action.reset(); };
    action->OnUserPrivateTalkState(kLocal, kBob, kLocal, 1);
    EXPECT_EQ(nullptr, action);
    EXPECT_EQ(Lines({"talk 1001 2002 1001 1", "talk 1001 3003 1001 1", "talk2 1001 2002 1001 1 0"}), rec.calls);
    EXPECT_EQ(nullptr, processor->GetConfEventCallback()) << "the room session reaches nobody";
}

// A listener that leaves the room inside a notification (the screen layer's exit): the
// handler under way stops there, and the users after the first are not put back into the list
// the exit has just emptied.
TEST_F(MainActionTest, ALeaveInsideANotificationEndsTheHandlerUnderWay) {
    SessionEventProcessor* processor = c.GetEventProcessorMgr()->GetEventProcessor(ConfState_MainRoom);
    action->SetEventProcessor(processor);
    ASSERT_EQ(1, action->Excute());
    rec.calls.clear();
    bool left = false;
    rec.onEnter = [&] {
        if (!std::exchange(left, true)) action->Cancel();
    };
    std::vector<RoomUserInfo> users{Remote(kBob), Remote(kCarol)};
    action->OnUserEnter(users);
    EXPECT_EQ(Lines{"enter 2002"}, rec.calls);
    EXPECT_FALSE(Listed(kCarol)) << "nothing of the left room is listed";
    EXPECT_EQ(nullptr, processor->GetConfEventCallback());
    // The action may start again afterwards.
    rec.onEnter = nullptr;
    AddLocalUser(kLocal);
    ASSERT_EQ(1, action->Excute());
    std::vector<RoomUserInfo> again{Remote(kBob), Remote(kCarol)};
    rec.calls.clear();
    action->OnUserEnter(again);
    EXPECT_EQ(Lines({"enter 2002", "enter 3003"}), rec.calls);
}

// ---- room users ----

TEST_F(MainActionTest, EnteringUsers) {
    ASSERT_NO_FATAL_FAILURE(Media());
    RoomUserInfo known = Remote(kBob);
    known.strNickName = "old";
    Add(known);
    struct Case {
        const char* name;
        int clientMode;
        std::vector<RoomUserInfo> users;
        Lines calls;
        Lines reception;
    };
    RoomUserInfo localEntry = StoredUser(kLocal);
    localEntry.audioChannel.bState = 2;
    const std::vector<Case> cases = {
        {"a listed user is online again, a new one enters", 1, {Remote(kBob, 2), Remote(kCarol, 0)},
         {"online 2002", "enter 3003"}, {"start 2002"}},
        {"mixed mode starts no reception", 2, {Remote(kDave, 2)}, {"enter 4004"}, {}},
        {"mixed mode 3 neither", 3, {Remote(kDave, 2)}, {"online 4004"}, {}},
        {"the local user's own entry starts none", 1, {localEntry}, {"online 1001"}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        MixMode(k.clientMode);
        rec.calls.clear();
        Mark();
        std::vector<RoomUserInfo> users = k.users;
        action->OnUserEnter(users);
        EXPECT_EQ(k.calls, rec.calls);
        EXPECT_EQ(k.reception, Reception());
    }
    EXPECT_EQ("user2002", StoredUser(kBob).strNickName) << "the stored record is replaced";
    EXPECT_EQ(2, StoredUser(kBob).audioChannel.bState);
}

// A heard user whose entry comes again (a reconnect, the list at a new login) replaces its
// record: the reception under way must not be lost with the old record, or nothing could stop
// it any more.
TEST_F(MainActionTest, AHeardUserEnteringAgainLeavesNoReceptionBehind) {
    ASSERT_NO_FATAL_FAILURE(Media());
    struct Case {
        const char* name;
        uint8_t audioAgain;
        Lines reception;   // on the entry, then on the leave
    };
    const std::vector<Case> cases = {
        {"audio off now", 0, {"stop 2002"}},
        {"audio still on", 2, {"stop 2002", "start 2002", "stop 2002"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        c.GetUserManager().RemoveUser(kBob);
        Add(Remote(kBob, 2));
        c.StartRecvUserAudio(kBob);
        const size_t sourcesBefore = fakeav::Calls("AudioDevice", 0, "AddSource").size();
        const size_t removedBefore = fakeav::Calls("AudioDevice", 0, "RemoveSource").size();
        Mark();
        std::vector<RoomUserInfo> again{Remote(kBob, k.audioAgain)};
        action->OnUserEnter(again);
        action->OnUserLeave(kBob);
        EXPECT_EQ(k.reception, Reception());
        const size_t added = fakeav::Calls("AudioDevice", 0, "AddSource").size() - sourcesBefore;
        const size_t removed = fakeav::Calls("AudioDevice", 0, "RemoveSource").size() - removedBefore;
        EXPECT_EQ(added + 1, removed) << "every source on the device is removed again";
    }
}

TEST_F(MainActionTest, LeavingUsers) {
    ASSERT_NO_FATAL_FAILURE(Media());
    RoomUserInfo member = Remote(kBob, 2);
    member.bUserType = 1;
    std::vector<RoomUserInfo> users{member, Remote(kCarol, 2)};
    action->OnUserEnter(users);
    Mark();
    rec.calls.clear();

    action->OnUserLeave(kBob);
    action->OnUserLeave(kCarol);
    action->OnUserLeave(9999);
    EXPECT_EQ(Lines({"leave 2002", "leave 3003", "leave 9999"}), rec.calls);
    EXPECT_EQ(Lines({"stop 2002", "stop 3003"}), Reception());
    ASSERT_TRUE(Listed(kBob)) << "a user of type 1 stays listed";
    EXPECT_EQ(1, StoredUser(kBob).bUserState) << "offline";
    EXPECT_FALSE(Listed(kCarol));
}

TEST_F(MainActionTest, OnlyAKickOfTheLocalUserByAListedUserClosesTheSessions) {
    Add(Remote(kBob));
    struct Case {
        const char* name;
        uint32_t kicker;
        uint32_t kicked;
        bool acts;
    };
    for (const Case& k : {Case{"an unknown kicker", 9999, kLocal, false}, Case{"another user kicked", kBob, kCarol, false},
                          Case{"the local user kicked", kBob, kLocal, true}}) {
        SCOPED_TRACE(k.name);
        c.SetMainSessionID(kSession);
        rec.calls.clear();
        action->OnUserKicked(k.kicker, k.kicked);
        EXPECT_EQ(k.acts ? Lines{"kicked by 2002"} : Lines{}, rec.calls);
        EXPECT_EQ(k.acts ? 0u : kSession, c.GetMainSessionID());
    }
}

TEST_F(MainActionTest, AudioAndVideoChannelDescriptions) {
    ASSERT_NO_FATAL_FAILURE(Media());
    auto audio = [](int op, uint8_t id, uint8_t state) {
        AudioChannel a;
        a.nOperation = op;
        a.bID = id;
        a.bState = state;
        a.bHasAudio = 1;
        a.strName = "mic " + N(id);
        return a;
    };
    auto videos = [](std::vector<std::pair<int, uint8_t>> ops) {
        VideoChannelMap m;
        for (auto [op, id] : ops) {
            VideoChannel v;
            v.nOperation = op;
            v.bID = id;
            v.bRecvVideo = 1;
            v.strName = "cam " + N(op);
            m[id] = v;
        }
        return m;
    };
    struct Case {
        const char* name;
        uint32_t user;
        uint8_t storedState;
        bool hasAudio, hasVideo, hasDefault;
        AudioChannel audio;
        VideoChannelMap videos;
        Lines sent;             // ids of frames written
        Lines reception;
        std::function<void(const RoomUserInfo&)> check;
    };
    const std::vector<Case> cases = {
        {"add over an active channel: state 0 written, reception stopped", kBob, 2, true, false, false,
         audio(1, 4, 0), {}, {"6509"}, {"stop 2002"},
         [](const RoomUserInfo& u) {
             EXPECT_EQ(4, u.audioChannel.bID);
             EXPECT_EQ(0, u.audioChannel.bState);
             EXPECT_EQ("mic 4", u.audioChannel.strName);
         }},
        {"modify copies name, operation and id only", kBob, 2, true, false, false, audio(2, 6, 0), {}, {}, {},
         [](const RoomUserInfo& u) {
             EXPECT_EQ(6, u.audioChannel.bID);
             EXPECT_EQ(2, u.audioChannel.bState) << "state kept";
         }},
        {"remove stops an active channel and clears the audio", kBob, 2, true, false, false, audio(3, 0, 0), {}, {},
         {"stop 2002"}, [](const RoomUserInfo& u) { EXPECT_EQ(0, u.audioChannel.bHasAudio); }},
        {"an operation outside 1 to 3 changes nothing", kBob, 2, true, false, false, audio(7, 9, 0), {}, {}, {}, [](const RoomUserInfo& u) { EXPECT_EQ(0, u.audioChannel.bID); }},
        {"the local user's add writes no state", kLocal, 2, true, false, false, audio(1, 4, 2), {}, {}, {},
         [](const RoomUserInfo& u) { EXPECT_EQ(4, u.audioChannel.bID); }},
        {"video add, modify and remove", kBob, 0, false, true, false, {}, videos({{1, 3}, {2, 1}, {3, 2}}), {}, {},
         [](const RoomUserInfo& u) {
             VideoChannel v;
             ASSERT_TRUE(u.vclMgr.GetChannel(3, v));
             EXPECT_EQ(0, v.bRecvVideo) << "an added channel is not received yet";
             ASSERT_TRUE(u.vclMgr.GetChannel(1, v));
             EXPECT_EQ("cam 2", v.strName);
             EXPECT_FALSE(u.vclMgr.GetChannel(2, v));
         }},
        {"a modify beside a default device is ignored", kBob, 0, false, true, true, {}, videos({{1, 3}, {2, 1}, {3, 2}}),
         {}, {},
         [](const RoomUserInfo& u) {
             VideoChannel v;
             EXPECT_TRUE(u.vclMgr.GetChannel(3, v));
             ASSERT_TRUE(u.vclMgr.GetChannel(1, v));
             EXPECT_EQ("old", v.strName);
             EXPECT_FALSE(u.vclMgr.GetChannel(2, v));
             EXPECT_EQ(8, u.nDefVideoDevID);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        c.GetUserManager().RemoveUser(kBob);
        RoomUserInfo bob = Remote(kBob, k.storedState);
        for (uint8_t id : {1, 2}) {
            VideoChannel v;
            v.bID = id;
            v.strName = "old";
            bob.vclMgr.AddChannel(v);
        }
        std::vector<RoomUserInfo> users{bob};
        action->OnUserEnter(users);
        Mark();
        if (k.user == kLocal) SetLocal([&](RoomUserInfo& u) { u.audioChannel.bState = k.storedState; });
        Frames();
        rec.calls.clear();
        AudioChannel a = k.audio;
        VideoChannelMap v = k.videos;
        action->OnUserAVInfoState(k.user, k.hasAudio, k.hasVideo, k.hasDefault, a, 8, v);
        EXPECT_EQ(k.sent, Ids());
        EXPECT_EQ(k.reception, Reception());
        EXPECT_EQ(Lines{"avinfo " + N(k.user)}, rec.calls);
        k.check(StoredUser(k.user));
    }
    AudioChannel a = audio(1, 1, 2);
    VideoChannelMap none;
    rec.calls.clear();
    action->OnUserAVInfoState(9999, true, false, false, a, 0, none);
    EXPECT_TRUE(rec.calls.empty()) << "an unknown user raises nothing";
}

TEST_F(MainActionTest, SingleFieldChangesAreStoredThenRaised) {
    Add(Remote(kBob));
    struct Case {
        const char* name;
        std::function<void()> handler;
        const char* call;
        std::function<int(const RoomUserInfo&)> field;
        int value;
    };
    CConfMainAction& a = *action;
    const std::vector<Case> cases = {
        {"data", [&] { a.OnUserDataState(kBob, 2); }, "data 2002 2", [](const RoomUserInfo& u) { return u.bDataState; }, 2},
        {"vnc", [&] { a.OnUserVNCState(kBob, 1); }, "vnc 2002 1", [](const RoomUserInfo& u) { return u.bVNCState; }, 1},
        {"vnc audio", [&] { a.OnUserVNCAudioState(kBob, 9); }, "vncaudio 2002 9",
         [](const RoomUserInfo& u) { return u.bVNCAudioID; }, 9},
        {"mark", [&] { a.OnUserWBMarkState(kBob, 2); }, "mark 2002 2", [](const RoomUserInfo& u) { return u.bWBMarkState; }, 2},
        {"sharer", [&] { a.OnSharerState(kBob, 1); }, "sharer 2002 1", [](const RoomUserInfo& u) { return u.bDataSharer; }, 1},
        {"manager", [&] { a.OnManagerState(kBob, 1); }, "manager 2002 1", [](const RoomUserInfo& u) { return u.bManager; }, 1},
        {"right", [&] { a.OnUserRight(kBob, 3); }, "right 2002 3", [](const RoomUserInfo& u) { return u.bUserRight; }, 3},
        {"chat", [&] { a.OnUserEnableChat(kBob, true); }, "userchat 2002 1",
         [](const RoomUserInfo& u) { return u.bEnableChat; }, 1},
        {"invitation", [&] { a.OnEnableOnlineInvitation(kBob, true); }, "invitation 2002 1",
         [](const RoomUserInfo& u) { return u.bEnableOnlineInvitation; }, 1},
        {"out mute", [&] { a.OnUserAudioOutMute(kBob, 1); }, "outmute 2002 1",
         [](const RoomUserInfo& u) { return u.bAudioOutMute; }, 1},
        {"group", [&] { a.OnUserGroupStateMsg(kBob, 2); }, "group 2002 2", [](const RoomUserInfo& u) { return u.bGroupState; }, 2},
        {"media share", [&] { a.OnUserMediaShare(kCarol, kBob, 1, 2, 3); }, "mediashare 3003 2002 1 2 3",
         [](const RoomUserInfo& u) { return u.bMediaShareState; }, 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        rec.calls.clear();
        k.handler();
        EXPECT_EQ(Lines{k.call}, rec.calls);
        EXPECT_EQ(k.value, k.field(StoredUser(kBob)));
    }
    // Unknown users: only the group state is still raised.
    rec.calls.clear();
    a.OnUserDataState(9999, 2);
    a.OnUserAudioOutMute(9999, 1);
    a.OnUserGroupStateMsg(9999, 2);
    EXPECT_EQ(Lines{"group 9999 2"}, rec.calls);

    // A media share the local user made is ignored entirely.
    rec.calls.clear();
    a.OnUserMediaShare(kLocal, kBob, 9, 9, 9);
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_EQ(3, StoredUser(kBob).bMediaShareState);
}

// The local user's playback mute reaches the audio device; another user's does not.
TEST_F(MainActionTest, OnlyTheLocalUsersOutputMuteReachesTheAudioDevice) {
    ASSERT_NO_FATAL_FAILURE(Audio({L"mic"}, {L"out"}));
    Add(Remote(kBob));
    action->OnUserAudioOutMute(kBob, 1);
    EXPECT_TRUE(fakeav::Calls("AudioDevice", 0, "SetPlaySoftMute").empty());
    action->OnUserAudioOutMute(kLocal, 1);
    EXPECT_EQ(1u, fakeav::Calls("AudioDevice", 0, "SetPlaySoftMute").size());
    EXPECT_EQ(1, StoredUser(kLocal).bAudioOutMute);
    EXPECT_EQ(Lines({"outmute 2002 1", "outmute 1001 1"}), rec.calls);
}

TEST_F(MainActionTest, AGroupRoomDepartureStopsAnActiveSpeaker) {
    ASSERT_NO_FATAL_FAILURE(Media());
    std::vector<RoomUserInfo> users{Remote(kBob, 2)};
    action->OnUserEnter(users);
    Mark();
    action->OnUserGroupStateMsg(kBob, 2);
    EXPECT_EQ(Lines{"stop 2002"}, Reception());
    EXPECT_EQ(2, StoredUser(kBob).bGroupState);
}

TEST_F(MainActionTest, AnInfoUpdateOfACallOutUserIsNotifiedAsATelephone) {
    Add(Remote(kBob));
    Add(Remote(kCarol));
    CallUserInfo call("555");
    call.dwVirtualUserID = kCarol;
    call.dwID = 77;
    call.callStatus = CallUserInfo::CALL_CONNECTED;
    c.GetCallUserManager().AddCallUser(call);
    for (uint32_t id : {kBob, kCarol}) {
        RoomUserInfo info = Remote(id);
        info.strNickName = "new" + N(id);
        info.strEMail = "x@y";
        info.TerminalType = zbmeeting::TERMINAL_DEFAULT;
        action->OnUserUpdateInfo(info);
        EXPECT_EQ("x@y", StoredUser(id).strEMail);
        EXPECT_EQ(zbmeeting::TERMINAL_DEFAULT, StoredUser(id).TerminalType) << "the stored user keeps its type";
    }
    EXPECT_EQ(Lines({"info 2002 new2002 terminal 1", "info 3003 new3003 terminal 4"}), rec.calls);
    CallUserInfo stored;
    ASSERT_TRUE(c.GetCallUserManager().GetCallUserByVirtualUserID(kCarol, stored));
    EXPECT_EQ("new3003", stored.strNickName);
    c.GetCallUserManager().Clear();
}

// ---- private talk ----

TEST_F(MainActionTest, PrivateTalkChangesArriveAtOnceAndApplyInOrder) {
    Add(Remote(kBob));
    Add(Remote(kCarol));
    // The listener causes a second change while the first is applied.
    bool sent = false;
    rec.onTalk2 = [&](uint32_t, uint8_t) {
        if (sent) return;
        sent = true;
        action->OnUserPrivateTalkState(kLocal, kCarol, kBob, 2);
    };
    // And a third arrives while the first is announced.
    rec.onTalk = [&](const PrivateTalkEvent& e) {
        if (e.dwUserID == kLocal) action->OnUserPrivateTalkState(kLocal, kBob, kLocal, 1);
    };
    action->OnUserPrivateTalkState(kLocal, kLocal, kBob, 1);
    EXPECT_EQ(Lines({"talk 1001 1001 2002 1", "talk 1001 2002 1001 1", "talk2 1001 1001 2002 1 0",
                     "talk 1001 3003 2002 2", "talk2 1001 2002 1001 1 1", "talk2 1001 3003 2002 2 0"}),
              rec.calls);
    EXPECT_EQ(1, StoredUser(kLocal).bPrivateTalkState);
    EXPECT_EQ(kBob, StoredUser(kLocal).dwPrivateTalkDstUserID);
    EXPECT_EQ(2, StoredUser(kCarol).bPrivateTalkState);
    EXPECT_EQ(kLocal, StoredUser(kBob).dwPrivateTalkDstUserID) << "the local user's partner is marked";
}

TEST_F(MainActionTest, TheEndOfTheLocalPrivateTalkResumesEveryActiveSpeaker) {
    ASSERT_NO_FATAL_FAILURE(Media());
    SetLocal([](RoomUserInfo& u) {
        u.audioChannel.bState = 2;
        u.bPrivateTalkState = 2;
        u.dwPrivateTalkDstUserID = kBob;
    });
    Add(Remote(kBob, 2));
    Add(Remote(kCarol, 2));
    Add(Remote(kDave, 0));
    RoomUserInfo grouped = Remote(5005, 2);
    grouped.bGroupState = 2;
    Add(grouped);
    // Bob was heard during the talk.
    c.StartRecvUserAudio(kBob);
    Mark();
    action->OnUserPrivateTalkState(kBob, kLocal, 0, 0);
    EXPECT_EQ(Lines({"stop 2002", "start 2002", "start 3003"}), Reception());
    EXPECT_EQ(Lines({"talk 2002 1001 0 0", "talk2 2002 1001 0 0 2"}), rec.calls);

    // In mixed mode nothing is switched.
    SetLocal([](RoomUserInfo& u) { u.bPrivateTalkState = 2; });
    MixMode(2);
    Mark();
    action->OnUserPrivateTalkState(kBob, kLocal, 0, 0);
    EXPECT_TRUE(Reception().empty());
}

// ---- audio ----

TEST_F(MainActionTest, AudioStateRules) {
    ASSERT_NO_FATAL_FAILURE(Media());
    struct Case {
        const char* name;
        int clientMode;
        uint8_t localTalk;
        uint32_t user;
        uint8_t before;
        uint8_t state;
        Lines reception;
        uint8_t stored;
        Lines energy;   // users in the audio level monitor afterwards
    };
    const std::vector<Case> cases = {
        {"a speaker goes active", 1, 0, kBob, 0, 2, {"start 2002"}, 2, {"2002"}},
        {"an active speaker goes off", 1, 0, kBob, 2, 0, {"stop 2002"}, 0, {}},
        {"waiting starts nothing", 1, 0, kBob, 0, 1, {}, 1, {}},
        {"mixed mode switches nothing", 2, 0, kBob, 0, 2, {}, 2, {}},
        {"during the local private talk nothing switches", 1, 2, kBob, 0, 2, {}, 2, {}},
        {"the local user's audio enters the level monitor", 1, 0, kLocal, 0, 2, {}, 2, {"1001"}},
        {"and leaves it", 1, 0, kLocal, 2, 0, {}, 0, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        MixMode(k.clientMode);
        c.GetAudioEnergy()->ClearUser();
        c.GetUserManager().RemoveUser(kBob);
        Add(Remote(kBob, k.before));
        SetLocal([&](RoomUserInfo& u) {
            u.bPrivateTalkState = k.localTalk;
            if (k.user == kLocal) u.audioChannel.bState = k.before;
        });
        if (k.before == 2 && k.user != kLocal) c.StartRecvUserAudio(kBob);
        c.GetAudioEnergy()->ClearUser();
        if (k.before == 2 && k.user == kLocal) c.GetAudioEnergy()->AddUser(StoredUser(kLocal));
        Mark();
        rec.calls.clear();
        action->OnUserAudioState(k.user, 0, k.state);
        EXPECT_EQ(k.reception, Reception());
        EXPECT_EQ(k.stored, StoredUser(k.user).audioChannel.bState);
        Lines energy;
        for (const RoomUserInfo& u : c.GetAudioEnergy()->GetUsers()) energy.push_back(N(u.dwUserID));
        EXPECT_EQ(k.energy, energy);
        EXPECT_EQ(Lines{"audio " + N(k.user) + " 0 " + N(k.state)}, rec.calls);
    }
    // Unknown users and states outside 0 to 2 are refused without a notification.
    MixMode(1);
    rec.calls.clear();
    action->OnUserAudioState(9999, 0, 2);
    action->OnUserAudioState(kBob, 0, 7);
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_NE(7, StoredUser(kBob).audioChannel.bState);
}

TEST_F(MainActionTest, APauseWithTheModifyFlagClearStopsButKeepsTheState) {
    ASSERT_NO_FATAL_FAILURE(Media());
    Add(Remote(kBob, 2));
    c.StartRecvUserAudio(kBob);
    Mark();
    action->RecevieUserAudio(kBob, 0, 0, false);
    EXPECT_EQ(Lines{"stop 2002"}, Reception());
    EXPECT_EQ(2, StoredUser(kBob).audioChannel.bState);
}

// A room with simultaneous translation: Bob speaks English, Carol interprets into French, Dave
// interprets into English.
class TranslationTest : public MainActionTest {
protected:
    void SetUp() override {
        MainActionTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(Media());
        c.GetCurrentRoomInfo().bEnableMultiLanguage = 1;
        TranslateInfoMap table;
        table[kCarol] = Interpreter(kCarol, "en", "fr");
        table[kDave] = Interpreter(kDave, "fr", "en");
        c.InitTranslate(table, true);
        for (auto [id, lang] : {std::pair{kBob, "en"}, std::pair{kCarol, "en"}, std::pair{kDave, "fr"}}) {
            RoomUserInfo u = Remote(id);
            u.strLanguage = lang;
            Add(u);
        }
    }
    static TranslateInfo Interpreter(uint32_t id, const char* from, const char* to) {
        TranslateInfo t;
        t.user_id = id;
        t.src_lan.lan_code = from;
        t.dst_lan.lan_code = to;
        return t;
    }
    void Listen(const char* language) {
        SetLocal([&](RoomUserInfo& u) { u.strLanguage = language; });
    }
    // Everyone's main channel goes active.
    void AllSpeak() {
        for (uint32_t id : {kBob, kCarol, kDave}) action->OnUserAudioState(id, 0, 2);
    }
    static Lines Sorted(Lines l) {
        std::sort(l.begin(), l.end());
        return l;
    }
};

TEST_F(TranslationTest, ListenersHearTheirLanguageAndTheInterpretersIntoIt) {
    struct Case {
        const char* name;
        const char* language;
        bool localInterprets;
        Lines heard;
    };
    const std::vector<Case> cases = {
        {"a French listener", "fr", false, {"start 3003"}},
        {"an English listener", "en", false, {"start 2002", "start 4004"}},
        {"an English interpreter hears no interpreter", "en", true, {"start 2002"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        if (k.localInterprets) {
            TranslateInfoMap table;
            table[kLocal] = Interpreter(kLocal, "fr", "en");
            c.InitTranslate(table, true);
        }
        Listen(k.language);
        for (uint32_t id : {kBob, kCarol, kDave}) {
            action->OnUserAudioState(id, 0, 0);
            c.GetTranslateEngine()->RemoveAudio(id);
        }
        Mark();
        rec.calls.clear();
        AllSpeak();
        EXPECT_EQ(k.heard, Sorted(Reception()));
        EXPECT_EQ(Lines({"audio 2002 0 2", "audio 3003 0 2", "audio 4004 0 2"}), rec.calls);
        for (uint32_t id : {kBob, kCarol, kDave}) EXPECT_EQ(2, StoredUser(id).audioChannel.bState);
    }
}

TEST_F(TranslationTest, ANewListeningLanguageReroutesTheChannels) {
    Listen("fr");
    AllSpeak();
    Mark();
    rec.calls.clear();
    action->OnReceiveLanguage(kLocal, kLocal, "en");
    EXPECT_EQ(Lines({"start 2002", "start 4004", "stop 3003"}), Sorted(Reception()));
    EXPECT_EQ("en", StoredUser(kLocal).strLanguage);
    EXPECT_TRUE(rec.calls.empty()) << "no notification of its own";
}

TEST_F(TranslationTest, WaitingAndOtherMediaIdsTakeThePlainRule) {
    Listen("fr");
    Mark();
    action->OnUserAudioState(kBob, 3, 2);   // another channel of an English speaker
    EXPECT_EQ(Lines{"start 2002"}, Reception());
    EXPECT_TRUE(c.GetTranslateEngine()->GetTranslateAudioMap().empty());
    action->OnUserAudioState(kCarol, 0, 1);
    EXPECT_EQ(1, StoredUser(kCarol).audioChannel.bState);
    EXPECT_TRUE(c.GetTranslateEngine()->GetTranslateAudioMap().empty());
}

// A speaker whose entry is still in the translation table after it left the room: the others
// are routed all the same, whatever order the table is walked in (the departed speaker's entry
// is made first in one run and last in the other).
TEST_F(TranslationTest, ASpeakerWhoLeftDoesNotStopTheRouting) {
    Listen("en");
    c.GetUserManager().RemoveUser(kBob);
    for (uint32_t id : {kCarol, kDave}) c.GetUserManager().GetUserObj(id)->audioChannel.bState = 2;
    for (bool bobFirst : {true, false}) {
        SCOPED_TRACE(bobFirst ? "the departed speaker's entry made first" : "made last");
        std::vector<uint32_t> order = {kCarol, kDave};
        order.insert(bobFirst ? order.begin() : order.end(), kBob);
        for (uint32_t id : {kBob, kCarol, kDave}) c.GetTranslateEngine()->RemoveAudio(id);
        for (uint32_t id : order) {
            TranslateAudioInfo entry;
            entry.user_id = id;
            entry.is_translate_user = id != kBob;
            entry.pause = 1;
            c.GetTranslateEngine()->AddAudio(entry);
        }
        c.StopRecvUserAudio(kDave);
        Mark();
        action->OnUpdateReceiveAudio();
        EXPECT_EQ(Lines{"start 4004"}, Reception());
    }
}

// The end of the local private talk resumes the active speakers, but not the channels the
// routing keeps paused: an English listener must not hear the interpreter into French.
TEST_F(TranslationTest, TheEndOfTheLocalPrivateTalkResumesOnlyTheRoutedChannels) {
    Listen("en");
    AllSpeak();
    SetLocal([](RoomUserInfo& u) {
        u.bPrivateTalkState = 2;
        u.dwPrivateTalkDstUserID = kBob;
    });
    Mark();
    action->OnUserPrivateTalkState(kBob, kLocal, 0, 0);
    EXPECT_EQ(Lines({"start 2002", "start 4004", "stop 2002", "stop 4004"}), Sorted(Reception()));
    EXPECT_NE(0, c.GetTranslateEngine()->GetTranslateAudioMap().at(kCarol).pause) << "still paused";
}

// A heard speaker whose reception stops for a new audio channel or a visit to a group room is
// heard again once its audio is back on: the routing must not still count it as heard.
TEST_F(TranslationTest, ASpeakerStoppedForANewChannelOrAGroupRoomIsHeardAgain) {
    Listen("en");
    const std::vector<std::pair<const char*, std::function<void()>>> stops = {
        {"a new audio channel", [&] {
             AudioChannel added;
             added.nOperation = 1;
             added.bHasAudio = 1;
             VideoChannelMap none;
             action->OnUserAVInfoState(kBob, true, false, false, added, 0, none);
         }},
        {"a group room visited", [&] {
             action->OnUserGroupStateMsg(kBob, 2);
             action->OnUserGroupStateMsg(kBob, 0);
         }},
    };
    for (const auto& [name, stop] : stops) {
        SCOPED_TRACE(name);
        action->OnUserAudioState(kBob, 0, 2);
        Mark();
        stop();
        EXPECT_EQ(Lines{"stop 2002"}, Reception());
        Mark();
        action->OnUserAudioState(kBob, 0, 2);
        EXPECT_EQ(Lines{"start 2002"}, Reception());
        action->OnUserAudioState(kBob, 0, 0);
    }
}

TEST_F(TranslationTest, LeavingAndEnteringSpeakersGoThroughTheRouting) {
    Listen("en");
    Mark();
    RoomUserInfo eve = Remote(5005, 2);
    eve.strLanguage = "en";
    std::vector<RoomUserInfo> users{eve};
    action->OnUserEnter(users);
    EXPECT_EQ(Lines{"start 5005"}, Reception());
    Mark();
    action->OnUserLeave(5005);
    EXPECT_EQ(Lines{"stop 5005"}, Reception());
    EXPECT_EQ(0u, c.GetTranslateEngine()->GetTranslateAudioMap().count(5005));
}

// ---- without a listener ----

TEST_F(MainActionTest, WithoutAListenerEveryHandlerStillUpdatesTheData) {
    ASSERT_NO_FATAL_FAILURE(Media());
    action->SetNotify(nullptr);
    std::vector<RoomUserInfo> users{Remote(kBob, 2), Remote(kCarol)};
    action->OnUserEnter(users);
    EXPECT_TRUE(Listed(kBob));
    EXPECT_EQ(Lines{"start 2002"}, Reception());
    action->OnUserDataState(kBob, 2);
    action->OnUserAudioState(kCarol, 0, 2);
    action->OnUserPrivateTalkState(kLocal, kBob, kLocal, 1);
    action->OnUserLeave(kCarol);
    EXPECT_EQ(2, StoredUser(kBob).bDataState);
    EXPECT_EQ(1, StoredUser(kBob).bPrivateTalkState);
    EXPECT_FALSE(Listed(kCarol));
    EXPECT_EQ(Lines({"start 2002", "start 3003", "stop 3003"}), Reception());
    EXPECT_TRUE(rec.calls.empty());
}

// Listeners calling commands from inside notifications: the commands only write.
TEST_F(MainActionTest, AListenerMayCallCommandsInsideNotifications) {
    Add(Remote(kBob));
    rec.onTalk2 = [&](uint32_t user, uint8_t state) { action->UserPrivateTalkState(user, kLocal, state); };
    action->OnUserPrivateTalkState(kLocal, kBob, kLocal, 2);
    EXPECT_EQ(Lines{"6509"}, Ids());
    EXPECT_EQ(2, StoredUser(kBob).bPrivateTalkState);
}

}  // namespace
