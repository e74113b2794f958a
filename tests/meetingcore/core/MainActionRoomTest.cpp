// The in-meeting action's handlers of the room's settings, rights and group rooms, the
// watermark handshake, the remote device parameters and the telephone call-out replies, over
// the started container: the writer on a recording session manager, the fake audio, video and
// whiteboard components, and the configuration in the test's data folder.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "MainActionTestSupport.h"
#include "meetingcore/core/VideoParamUtil.h"
#include "meetingcore/protocol/ConfMsgParser.h"
#include "meetingcore/protocol/ConfUserDataIds.h"
#include "meetingcore/records/RolePermissionTable.h"

// Named, so that a unity build joining this file with the other action tests keeps its names apart.
namespace roomactiontest {
namespace {

using Lines = std::vector<std::string>;

constexpr uint32_t kLocal = 1001;
constexpr uint32_t kBob = 2002;
constexpr uint32_t kCarol = 3003;

std::string N(int64_t v) { return std::to_string(v); }
std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// Every notification of these handlers, in order, as one line; room notifications also keep
// the room as the container held it during the call.
class Recorder : public IConfMainNotify {
public:
    void OnSetRoomMode(uint8_t b) override { Room("mode " + N(b)); }
    void OnSetRoomLock(uint8_t b) override { Room("lock " + N(b)); }
    void OnSetRoomRecord(uint8_t b) override { Room("record " + N(b)); }
    void OnRoomEnableChat(bool b) override { Room("chat " + N(b)); }
    void OnRoomEnableP2PChat(bool b) override { Room("p2pchat " + N(b)); }
    void OnRoomEnablePubChat(bool b) override { Room("pubchat " + N(b)); }
    void OnRoomEnableSendFile(bool b) override { Room("sendfile " + N(b)); }
    void OnRoomEnableSaveWB(bool b) override {
        Room("savewb " + N(b));
        if (onSaveWB) onSaveWB();
    }
    void OnRoomReservePresenterVideo(bool b) override { Room("presentervideo " + N(b)); }
    void OnRoomEnableVoiceMotivation(bool b) override { Room("voicemotivation " + N(b)); }
    void OnRoomEnableChatCheck(bool b) override { Room("chatcheck " + N(b)); }
    void OnRoomEnableMultiDataSharer(bool b) override { Room("multisharer " + N(b)); }
    void OnSetWaterMark(bool b, int timer) override { Room("watermark " + N(b) + " " + N(timer)); }
    void OnUpdateRolePermission(const std::string& role, const std::string& code, RolePermission number,
                                bool granted) override {
        Add("role " + role + " " + code + " " + N(number) + " " + N(granted));
    }
    void OnUpdateUserPermission(uint32_t user, const std::string& code, RolePermission number, int state) override {
        Add("userperm " + N(user) + " " + code + " " + N(number) + " " + N(state));
    }
    void OnOperateRights(int result, const OperateRightsData& d) override {
        Add("rights " + N(result) + " " + N(d.operate) + " " + N(d.rights) + " " + N(d.user));
    }
    void OnCreateGroupRoomMsg(const std::list<GroupRoomInfo>& rooms) override {
        std::string line = "groups";
        for (const GroupRoomInfo& r : rooms) line += " " + N(r.dwRoomID);
        Add(line);
    }
    void OnUserEnterGroupRoomRep(uint32_t user, const GroupRoomInfo& room, uint8_t right) override {
        Add("entergroup " + N(user) + " " + N(room.dwRoomID) + " " + N(right));
    }
    void OnCloseGroupRoomMsg(std::list<uint32_t>& ids) override {
        std::string line = "closegroups";
        for (uint32_t id : ids) line += " " + N(id);
        Add(line);
    }
    bool OnSetAudioParam(AudioParam& p) override {
        Add("setaudio " + N(p.nEncoderID));
        return consent;
    }
    bool OnSetVideoParam(VideoParam& p) override {
        Add("setvideo " + N(p.nWidth) + "x" + N(p.nHeigth) + " csp " + N(p.nVideoCsp));
        return consent;
    }
    void OnOSDParamNoitfy(const VideoOSDParam& p) override {
        Add("osd " + N(p.DateTime.nPos));
        if (onOSD) onOSD();
    }
    void OnCallInvitationReq(std::list<CallUserInfo>& calls) override {
        for (const CallUserInfo& call : calls) Add("invite " + Call(call));
    }
    void OnHangupReq(CallUserInfo& call) override { Add("hangup " + Call(call)); }
    void OnCallStateNotify(CallUserInfo& call) override { Add("callstate " + Call(call)); }
    void OnCallListReq(CallUserInfo& call) override { Add("calllist " + Call(call)); }
    void OnH323CallReq(uint32_t result, std::list<CallUserInfo>& calls) override {
        Add("h323call " + N(result) + " " + N(calls.size()));
    }
    void OnH323HangupReq(uint32_t result, CallUserInfo& call) override {
        Add("h323hangup " + N(result) + " " + call.strPhoneNumber);
    }
    void OnH323CallStateNotify(uint32_t state, int cause, const std::string& number) override {
        Add("h323state " + N(state) + " " + N(cause) + " " + number);
    }
    void OnAddFile(const WFILELISTITEM*) override {}
    void OnDelFile(const _GUID*) override {}
    void OnAddDir(const WFILELISTITEM*) override {}
    void OnDelDir(const _GUID*) override {}
    void OnRenameRep(const _GUID&, const wchar_t*, uint16_t) override {}
    void OnMoveFileRep(const _GUID&, const _GUID&, uint16_t) override {}

    // "<phone> id <call id> status <status> op <op> user <user id> virtual <gateway user> <name>"
    static std::string Call(const CallUserInfo& c) {
        return c.strPhoneNumber + " id " + N(c.dwID) + " status " + N(c.callStatus) + " op " + N(c.bOp) + " user " +
               N(c.dwUserID) + " virtual " + N(c.dwVirtualUserID) + " " + c.strNickName;
    }

    Lines calls;
    RoomInfo seen;   // the room during the last room notification
    bool consent = false;
    std::function<void()> onSaveWB;
    std::function<void()> onOSD;
    std::function<void()> onRoom;   // after any room notification

private:
    void Add(const std::string& line) { calls.push_back(line); }
    void Room(const std::string& line) {
        seen = CConfDataContainer::getInstance().GetCurrentRoomInfo();
        Add(line);
        if (onRoom) onRoom();
    }
};

// The parameter answers read back as the requesting client reads them.
class Answers : public IConfEventCallback {
public:
    void OnAudioParamRep(uint32_t src, uint32_t dst, RemoteAudioParam& p) override {
        lines.push_back("audio " + N(src) + "->" + N(dst));
        audio = p;
    }
    void OnVideoParamRep(uint32_t src, uint32_t dst, RemoteVideoParam& p) override {
        lines.push_back("video " + N(src) + "->" + N(dst));
        video = p;
    }
    void OnCameraParamRep(uint32_t src, uint32_t dst, std::list<RemoteCameraParam>& p) override {
        lines.push_back("camera " + N(src) + "->" + N(dst));
        cameras = p;
    }
    Lines lines;
    RemoteAudioParam audio;
    RemoteVideoParam video;
    std::list<RemoteCameraParam> cameras;
};

std::vector<unsigned char> Frame(const std::string& xml) {
    std::vector<unsigned char> frame(xml.size() + 1, 0);   // flag 0: plain text
    std::copy(xml.begin(), xml.end(), frame.begin() + 1);
    return frame;
}

class RoomActionTest : public avtest::MainActionFixture {
protected:
    void SetUp() override {
        MainActionFixture::SetUp();
        c.GetCallUserManager().Init();
        if (action) action->SetNotify(&rec);
    }
    void TearDown() override {
        c.GetCallUserManager().Init();
        MainActionFixture::TearDown();
    }

    // A room user.
    void AddUser(uint32_t id, const std::string& name, uint8_t sex = 1) {
        RoomUserInfo u;
        u.dwUserID = id;
        u.strNickName = name;
        u.bSex = sex;
        c.GetUserManager().AddUser(u);
    }
    // A message from the room, read and handed to the action.
    int Feed(const std::string& xml) {
        std::vector<unsigned char> frame = Frame(xml);
        return parser.ProcessMsg(kSession, frame.data(), static_cast<uint32_t>(frame.size()), action.get());
    }
    // The frames written since the last call, read back by another client's reader.
    Answers ReadBack() {
        Answers answers;
        ConfMsgParser reader;
        for (auto& f : sessions.Frames())
            reader.ProcessMsg(kSession, f.bytes.data(), static_cast<uint32_t>(f.bytes.size()), &answers);
        sessions.Clear();
        return answers;
    }
    // The configuration as the next start reads it from the data folder.
    std::unique_ptr<CConfConfig> Persisted() {
        auto config = std::make_unique<CConfConfig>();
        config->SetConfigInfo((data.path() / "config.xml").c_str(), data.str().c_str());
        EXPECT_EQ(1, config->LoadUserConfig());
        return config;
    }
    void Client(const std::function<void(ClientConfig&)>& change) {
        ClientConfig client;
        c.GetConfConfig()->ReadClientConfig(client);
        change(client);
        c.GetConfConfig()->WriteClientConfig(client);
    }

    ConfMsgParser parser;
    Recorder rec;
};

// ---- room settings ----

TEST_F(RoomActionTest, EachSettingIsStoredBeforeItIsToldAndAlsoWithoutListener) {
    struct Row {
        const char* name;
        std::function<void(CConfMainAction&)> handle;
        const char* told;
        uint8_t RoomInfo::*field;
        uint8_t stored;
    };
    const std::vector<Row> rows = {
        {"mode", [](CConfMainAction& a) { a.OnSetRoomMode(3); }, "mode 3", &RoomInfo::bRoomMode, 3},
        {"lock", [](CConfMainAction& a) { a.OnSetRoomLock(1); }, "lock 1", &RoomInfo::bRoomLock, 1},
        {"record", [](CConfMainAction& a) { a.OnSetRoomRecord(2); }, "record 2", &RoomInfo::bEnableRecord, 2},
        {"chat", [](CConfMainAction& a) { a.OnRoomEnableChat(true); }, "chat 1", &RoomInfo::bEnableChat, 1},
        {"p2p chat", [](CConfMainAction& a) { a.OnRoomEnableP2PChat(true); }, "p2pchat 1", &RoomInfo::bEnableP2PChat, 1},
        {"public chat", [](CConfMainAction& a) { a.OnRoomEnablePubChat(true); }, "pubchat 1", &RoomInfo::bEnablePubChat, 1},
        {"send file", [](CConfMainAction& a) { a.OnRoomEnableSendFile(true); }, "sendfile 1",
         &RoomInfo::bEnableSendFile, 1},
        {"save whiteboard", [](CConfMainAction& a) { a.OnRoomEnableSaveWB(true); }, "savewb 1",
         &RoomInfo::bEnableSaveWB, 1},
        {"presenter video", [](CConfMainAction& a) { a.OnRoomReservePresenterVideo(true); }, "presentervideo 1",
         &RoomInfo::bReservePresenterVideo, 1},
        {"voice motivation", [](CConfMainAction& a) { a.OnRoomEnableVoiceMotivation(true); }, "voicemotivation 1",
         &RoomInfo::bEnableVoiceMotivation, 1},
        {"chat check on", [](CConfMainAction& a) { a.OnRoomEnableChatCheck(true); }, "chatcheck 1",
         &RoomInfo::bEnableChatCheck, 2},
        {"chat check off", [](CConfMainAction& a) { a.OnRoomEnableChatCheck(false); }, "chatcheck 0",
         &RoomInfo::bEnableChatCheck, 1},
        {"several sharers", [](CConfMainAction& a) { a.OnRoomEnableMultiDataSharer(true); }, "multisharer 1",
         &RoomInfo::bEnableMultiDataSharer, 1},
        {"watermark", [](CConfMainAction& a) { a.OnSetWaterMark(true, 30); }, "watermark 1 30",
         &RoomInfo::bWaterMarkState, 1},
    };
    for (const Row& row : rows) {
        for (bool listener : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (listener ? "" : ", no listener"));
            // Every field set to 9 (the voice motivation's "not announced" too): only one moves.
            RoomInfo before;
            for (const Row& other : rows) before.*other.field = 9;
            c.GetCurrentRoomInfo() = before;
            rec.calls.clear();
            action->SetNotify(listener ? &rec : nullptr);
            row.handle(*action);
            RoomInfo expected = before;
            expected.*row.field = row.stored;
            for (const Row& other : rows)
                EXPECT_EQ(expected.*other.field, c.GetCurrentRoomInfo().*other.field) << other.name;
            if (listener) {
                EXPECT_EQ(Lines{row.told}, rec.calls);
                EXPECT_EQ(row.stored, rec.seen.*row.field) << "stored before the listener heard";
            } else {
                EXPECT_TRUE(rec.calls.empty());
            }
        }
    }
}

TEST_F(RoomActionTest, ARoomStateMessageRaisesOneSettingPerFieldItCarriesInOrder) {
    struct Row {
        const char* name;
        const char* fields;
        Lines told;
    };
    const Row rows[] = {
        {"only the lock", "<Lock val=\"1\"/>", {"lock 1"}},
        {"mode and chat", "<EnableChat val=\"5\"/><Mode val=\"2\"/>", {"mode 2", "chat 1"}},
        {"chat check off", "<EnableChatMsgCheck val=\"0\"/>", {"chatcheck 0"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        c.GetCurrentRoomInfo() = RoomInfo();
        rec.calls.clear();
        Feed(std::string("<cmd id=\"6610\">") + row.fields + "</cmd>");
        EXPECT_EQ(row.told, rec.calls);
    }
    EXPECT_EQ(1, c.GetCurrentRoomInfo().bEnableChatCheck);
    EXPECT_EQ(0, c.GetCurrentRoomInfo().bRoomLock) << "the last message carried no lock";
}

// The room state message is told field by field: a listener leaving the room on the first
// field hears none of the others, and hears settings again once the action is started anew.
TEST_F(RoomActionTest, ALeaveOnOneFieldOfARoomStateMessageEndsTheMessage) {
    bool left = false;
    rec.onRoom = [&] {
        if (!std::exchange(left, true)) action->Cancel();
    };
    Feed("<cmd id=\"6610\"><Lock val=\"1\"/><EnableChat val=\"0\"/><EnableSendFile val=\"1\"/></cmd>");
    EXPECT_EQ(Lines{"lock 1"}, rec.calls);

    ASSERT_EQ(1, action->Excute());
    rec.calls.clear();
    Feed("<cmd id=\"6610\"><Lock val=\"0\"/><EnableChat val=\"1\"/></cmd>");
    EXPECT_EQ((Lines{"lock 0", "chat 1"}), rec.calls);
}

TEST_F(RoomActionTest, SavingWhiteboardsSetsTheAccessModeBeforeTheListenerHears) {
    ASSERT_EQ(1, c.InitOnlineManagerComponent());
    ASSERT_EQ(1, c.InitFileComponent());
    Room([](RoomConfig& room) { room.bEnableWB = 1; });
    ASSERT_EQ(1, c.InitWBComponent());
    ASSERT_NE(nullptr, c.GetWhiteBoard());
    std::string modeHeard;
    rec.onSaveWB = [&] {
        const Lines calls = fakeav::Calls("MultiWhiteBoard", 0, "SetAccessMode");
        modeHeard = calls.empty() ? "none" : calls.back();
    };
    action->OnRoomEnableSaveWB(true);
    EXPECT_EQ("SetAccessMode 4", modeHeard);
    action->OnRoomEnableSaveWB(false);
    EXPECT_EQ("SetAccessMode 0", modeHeard);
}

// ---- rights, departments and group rooms ----

TEST_F(RoomActionTest, PermissionChangesReachTheEngineAndTellThePermissionsNumber) {
    meetingcore::RolePermissionTable::Rebuild();
    RolePermission next = 0;
    while (meetingcore::RolePermissionTable::CodeOf(next) != nullptr) ++next;
    auto roles = std::make_shared<std::list<RoleInfo>>(1);
    roles->front().code = "chair";
    c.InitRolePermission(roles, std::make_shared<std::map<std::string, RolePermissionInfo>>());
    RolePermissionEngine* engine = c.GetRolePermissionEngine();
    ASSERT_NE(nullptr, engine);

    action->OnUpdateRolePermission("chair", "zz.fresh", true);
    ASSERT_EQ(Lines{"role chair zz.fresh " + N(next) + " 1"}, rec.calls) << "a new code gets the next number";
    ASSERT_NE(nullptr, meetingcore::RolePermissionTable::CodeOf(next));
    EXPECT_EQ("zz.fresh", *meetingcore::RolePermissionTable::CodeOf(next));
    EXPECT_TRUE(engine->CheckRolePermission(next, "chair"));

    for (int state : {0, 1, 2}) {
        SCOPED_TRACE(state);
        rec.calls.clear();
        action->OnUpdateUserPermission(kBob, "zz.fresh", state);
        EXPECT_EQ(Lines{"userperm 2002 zz.fresh " + N(next) + " " + N(state)}, rec.calls);
        EXPECT_EQ(state, engine->VerifyUserPermissionAward(next, kBob));
    }
}

TEST_F(RoomActionTest, OperateRightsAreLoggedAndToldDepartmentPagesOnlyStored) {
    OperateRightsData data;
    data.operate = 1;
    data.rights = 4;
    data.user = kBob;
    action->OnOperateRights(0, data);
    EXPECT_TRUE(log.Has("OnQueryOperateRights: result=0, Operate=1, rights=4."));

    std::list<DeptNodeInfo> page(1);
    action->OnQueryDeptListRep(page, false);
    EXPECT_FALSE(c.GetUserManager().IsHaveDeptList()) << "not the last page";
    action->OnQueryDeptListRep(page, true);
    EXPECT_TRUE(c.GetUserManager().IsHaveDeptList());
    EXPECT_EQ(Lines{"rights 0 1 4 2002"}, rec.calls);
}

TEST_F(RoomActionTest, GroupRoomsAreAddedUpdatedAndClosed) {
    std::list<GroupRoomInfo> rooms(2);
    rooms.front().dwRoomID = 71;
    rooms.front().strTheme = "A";
    rooms.back().dwRoomID = 72;
    action->OnCreateGroupRoomMsg(rooms);
    ASSERT_EQ(2u, c.GetGroupRoomList().size());

    GroupRoomInfo update;
    update.dwRoomID = 71;
    update.strToken = "tok";
    update.strSrvAddr = "TCP:10.1.1.1:1089;";
    update.strRoomSrvNodeID = "node-71";
    update.strTheme = "changed";
    action->OnUserEnterGroupRoomRep(kBob, update, 3);
    GroupRoomInfo stored;
    ASSERT_TRUE(c.GetGroupRoomInfo(71, &stored));
    EXPECT_EQ("tok", stored.strToken);
    EXPECT_EQ("TCP:10.1.1.1:1089;", stored.strSrvAddr);
    EXPECT_EQ("node-71", stored.strRoomSrvNodeID);
    EXPECT_EQ("A", stored.strTheme) << "only the three fields of the answer";

    std::list<uint32_t> closed{72};
    action->OnCloseGroupRoomMsg(closed);
    EXPECT_FALSE(c.GetGroupRoomInfo(72, &stored));
    EXPECT_TRUE(c.GetGroupRoomInfo(71, &stored));
    EXPECT_EQ((Lines{"groups 71 72", "entergroup 2002 71 3", "closegroups 72"}), rec.calls);
    c.DelGroupRoom({71});
}

TEST_F(RoomActionTest, WatermarkRequestsAreAnsweredFromTheLocalUserAndAnswersMarkTheUser) {
    action->OnSendWaterMark(0);
    EXPECT_TRUE(sessions.Frames().empty()) << "no answer to sender 0";
    action->OnSendWaterMark(12);
    const auto frames = sessions.Frames();
    ASSERT_EQ(1u, frames.size());
    const std::string text = zmtest::RecordingSessionManager::Text(frames[0]);
    EXPECT_NE(std::string::npos, text.find("<SrcUserID val=\"1001\"")) << text;
    EXPECT_NE(std::string::npos, text.find("<DstUserID val=\"12\"")) << text;
    EXPECT_NE(std::string::npos, text.find("<msg id=\"6749\"")) << text;
    sessions.Clear();

    AddUser(kBob, "Bob");
    action->OnRetWaterMark(kBob);
    action->OnRetWaterMark(kBob);
    EXPECT_EQ(1, StoredUser(kBob).bEnableWaterMark);
    action->OnRetWaterMark(kCarol);
    RoomUserInfo carol;
    EXPECT_FALSE(c.GetUserManager().GetUser(kCarol, carol)) << "an unknown user is not added";
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_TRUE(sessions.Frames().empty());
}

// ---- remote device parameters ----

TEST_F(RoomActionTest, AnAudioRequestIsAnsweredWithTheStoredSettingsAndTheDevices) {
    action->OnAudioParamReq(kBob, kLocal);
    EXPECT_TRUE(ReadBack().lines.empty()) << "no audio device: no answer";

    ASSERT_NO_FATAL_FAILURE(Audio({L"mic A", L"mic B"}, {L"out"}));
    AudioParam stored;
    c.GetConfConfig()->ReadAudioParam(stored);
    stored.nEncoderID = 5;
    stored.nAEC = 2;
    c.GetConfConfig()->WriteAudioParam(stored);
    action->OnAudioParamReq(kBob, kLocal);
    Answers a = ReadBack();
    EXPECT_EQ(Lines{"audio 1001->2002"}, a.lines) << "source and destination exchanged";
    EXPECT_EQ((std::list<std::wstring>{L"mic A", L"mic B"}), a.audio.lsCapDevice);
    EXPECT_EQ(std::list<std::wstring>{L"out"}, a.audio.lsPlayDevice);
    EXPECT_EQ(5, a.audio.param.nEncoderID);
    EXPECT_EQ(2, a.audio.param.nAEC);
    EXPECT_TRUE(rec.calls.empty()) << "answered without the listener";
}

TEST_F(RoomActionTest, RequestsNotFromAUserToTheLocalUserAreNotAnswered) {
    ASSERT_NO_FATAL_FAILURE(Audio({L"mic"}, {L"out"}));
    Cameras({L"cam"});
    mgr.CreateVideoComponent();
    ASSERT_NE(nullptr, c.GetVideoDevice(0));
    struct Row {
        const char* name;
        uint32_t src;
        uint32_t dst;
    };
    for (const Row& row : {Row{"to another user", kBob, kCarol}, Row{"from user 0", 0, kLocal},
                           Row{"to nobody", kBob, 0}}) {
        SCOPED_TRACE(row.name);
        action->OnAudioParamReq(row.src, row.dst);
        action->OnVideoParamReq(row.src, row.dst);
        action->OnCameraParamReq(row.src, row.dst);
        EXPECT_TRUE(sessions.Frames().empty());
    }
    c.SetLocalUserID(0);
    action->OnVideoParamReq(kBob, 0);
    EXPECT_TRUE(sessions.Frames().empty()) << "before the local user is known";
}

TEST_F(RoomActionTest, AVideoRequestListsAtMostSixCamerasWithTheirStoredSettings) {
    Cameras({L"c0", L"c1", L"c2", L"c3", L"c4", L"c5", L"c6", L"c7"});
    fakeav::Locked([](fakeav::Settings& s) { s.video.inputs = {L"in0", L"in1"}; });
    mgr.CreateVideoComponent();
    ASSERT_NE(nullptr, c.GetVideoDevice(0));
    NetworkParam network;
    c.GetLoginNetworkParamFromCache(&network);
    network.bEnableQos = 1;
    c.SetLoginNetworkParamToCache(network);
    VideoParam slot;
    c.GetConfConfig()->ReadVideoParam(slot, 1);
    slot.nWidth = 480;
    slot.nHeigth = 640;
    c.GetConfConfig()->WriteVideoParam(slot, 1);

    struct Row {
        const char* name;
        bool vertical;
        bool multiVideo;
        int32_t width, height, indexCur;
    };
    for (const Row& row : {Row{"plain", false, false, 1280, 720, 0}, Row{"vertical, several videos", true, true, 720, 1280, -1}}) {
        SCOPED_TRACE(row.name);
        Client([&](ClientConfig& client) {
            client.bCameraVerticalMode = row.vertical;
            client.config.dwVideoWidth = 1280;
            client.config.dwVideoHeight = 720;
            client.config.dwVideoBitrate = 900;
            client.config.dwVideoFrameRate = 25;
            client.config.bEnableMultiVideo = row.multiVideo;
        });
        action->OnVideoParamReq(kBob, kLocal);
        Answers a = ReadBack();
        EXPECT_EQ(Lines{"video 1001->2002"}, a.lines);
        const RemoteVideoParam& v = a.video;
        EXPECT_EQ(row.width, v.nMaxVideoWidth);
        EXPECT_EQ(row.height, v.nMaxVideoHeight);
        EXPECT_EQ(100, v.nMaxQuality);
        EXPECT_EQ(900, v.nMaxBitrate);
        EXPECT_EQ(25, v.nMaxFrameRate);
        EXPECT_EQ(row.indexCur, v.nIndexCur);
        EXPECT_EQ(1, v.bEnableQos);
        ASSERT_EQ(6u, v.lsVideoParam.size());
        int i = 0;
        for (const RemoteVideoParamItem& item : v.lsVideoParam) {
            EXPECT_EQ("c" + N(i), Narrow(item.szCapDevice));
            EXPECT_EQ(i, item.param.nCapDevIndex);
            ++i;
        }
        const RemoteVideoParamItem& first = v.lsVideoParam.front();
        EXPECT_EQ((std::list<std::wstring>{L"in0", L"in1"}), first.lsInput);
        const RemoteVideoParamItem& second = *std::next(v.lsVideoParam.begin());
        EXPECT_EQ(640, second.param.nWidth) << "a stored upright slot is answered lying";
        EXPECT_EQ(480, second.param.nHeigth);
        EXPECT_TRUE(log.Has("OnVideoParamReq, Device Count = 6."));
    }
}

TEST_F(RoomActionTest, WithoutCamerasTheVideoAnswerIsEmptyAndNoCameraAnswerGoes) {
    action->OnVideoParamReq(kBob, kLocal);
    Answers a = ReadBack();
    EXPECT_EQ(Lines{"video 1001->2002"}, a.lines);
    EXPECT_EQ(0, a.video.nMaxVideoWidth);
    EXPECT_EQ(0, a.video.nMaxVideoHeight);
    EXPECT_EQ(0, a.video.nMaxQuality);
    EXPECT_EQ(0, a.video.nIndexCur);
    EXPECT_TRUE(a.video.lsVideoParam.empty());
    action->OnCameraParamReq(kBob, kLocal);
    EXPECT_TRUE(ReadBack().lines.empty());
}

TEST_F(RoomActionTest, ACameraRequestIsAnsweredFromTheLocalUserWithEachSlotsCamera) {
    Cameras({L"front", L"back"});
    Room([](RoomConfig& r) { r.bEnableMultiVideo = 1; });
    mgr.CreateVideoComponent();
    ASSERT_EQ(2, c.GetVideoDevCount());
    CameraParam control;
    control.nCameraType = 4;
    control.nBaudRate = 9600;
    c.GetConfConfig()->WriteCameraParam(control, 1);
    action->OnCameraParamReq(kBob, kLocal);
    Answers a = ReadBack();
    EXPECT_EQ(Lines{"camera 1001->2002"}, a.lines);
    ASSERT_EQ(2u, a.cameras.size());
    EXPECT_EQ(0, a.cameras.front().nMediaID);
    EXPECT_EQ("front", Narrow(a.cameras.front().strName));
    EXPECT_EQ(1, a.cameras.back().nMediaID);
    EXPECT_EQ("back", Narrow(a.cameras.back().strName));
    EXPECT_EQ(4, a.cameras.back().param.nCameraType);
    EXPECT_EQ(9600, a.cameras.back().param.nBaudRate);
}

TEST_F(RoomActionTest, ARemoteAudioChangeGetsAKnownEncoderAndAppliesOnlyWithConsent) {
    ASSERT_NO_FATAL_FAILURE(Audio({L"mic"}, {L"out"}));
    struct Row {
        int32_t encoder;
        int32_t told;
    };
    for (const Row& row : {Row{9, 6}, Row{7, 7}, Row{8, 6}, Row{-1, 6}, Row{0, 0}}) {
        for (bool consent : {false, true}) {
            SCOPED_TRACE(N(row.encoder) + (consent ? " consented" : " refused"));
            AudioParam stored;
            c.GetConfConfig()->ReadAudioParam(stored);
            stored.nEncoderID = 3;
            c.GetConfConfig()->WriteAudioParam(stored);
            rec.calls.clear();
            rec.consent = consent;
            AudioParam change = stored;
            change.nEncoderID = row.encoder;
            action->OnSetAudioParam(kBob, kLocal, change);
            EXPECT_EQ(Lines{"setaudio " + N(row.told)}, rec.calls);
            AudioParam after;
            c.GetConfConfig()->ReadAudioParam(after);
            EXPECT_EQ(consent ? row.told : 3, after.nEncoderID);
        }
    }
    action->SetNotify(nullptr);
    AudioParam change;
    c.GetConfConfig()->ReadAudioParam(change);
    change.nEncoderID = 3;
    c.GetConfConfig()->WriteAudioParam(change);
    change.nEncoderID = 7;
    action->OnSetAudioParam(kBob, kLocal, change);
    AudioParam after;
    c.GetConfConfig()->ReadAudioParam(after);
    EXPECT_EQ(3, after.nEncoderID) << "no listener: nothing applied";
}

// A change that names no sender, read from the room as the message comes: nobody to show the
// user as the one asking, and no remote device list to map its indexes by.
TEST_F(RoomActionTest, RemoteChangesFromUserZeroAreNeitherAskedNorApplied) {
    ASSERT_NO_FATAL_FAILURE(Audio({L"mic"}, {L"out"}));
    AudioParam stored;
    c.GetConfConfig()->ReadAudioParam(stored);
    stored.nEncoderID = 3;
    c.GetConfConfig()->WriteAudioParam(stored);
    NetworkParam network;
    c.GetLoginNetworkParamFromCache(&network);
    network.bEnableQos = 0;
    c.SetLoginNetworkParamToCache(network);
    Client([](ClientConfig& client) { client.bCameraVerticalMode = 0; });
    rec.consent = true;
    const std::string to = "<DstUserID val=\"" + N(kLocal) + "\"/>";
    for (const char* inner : {"<msg id=\"6735\"><EncoderID val=\"5\"/></msg>",
                              "<msg id=\"6705\"><EnableQos val=\"1\"/><Width val=\"640\"/></msg>"}) {
        SCOPED_TRACE(inner);
        Feed("<cmd id=\"6700\"><SrcUserID val=\"0\"/>" + to + inner + "</cmd>");
    }
    EXPECT_TRUE(rec.calls.empty());
    AudioParam after;
    c.GetConfConfig()->ReadAudioParam(after);
    EXPECT_EQ(3, after.nEncoderID);
    c.GetLoginNetworkParamFromCache(&network);
    EXPECT_EQ(0, network.bEnableQos);

    // The same changes from a user reach the listener (the messages themselves are read).
    for (const char* inner : {"<msg id=\"6735\"><EncoderID val=\"5\"/></msg>",
                              "<msg id=\"6705\"><EnableQos val=\"1\"/><Width val=\"640\"/></msg>"})
        Feed("<cmd id=\"6700\"><SrcUserID val=\"" + N(kBob) + "\"/>" + to + inner + "</cmd>");
    EXPECT_EQ((Lines{"setaudio 5", "setvideo 640x480 csp 8"}), rec.calls);
}

TEST_F(RoomActionTest, ARemoteVideoChangeSnapsToALevelBeforeTheListenerSeesIt) {
    struct Row {
        int32_t width;
        bool vertical;
        const char* told;
    };
    const Row rows[] = {
        {1000, false, "setvideo 640x480 csp 8"},  {300, false, "setvideo 352x288 csp 8"},
        {1920, false, "setvideo 1920x1080 csp 8"}, {1000, true, "setvideo 480x640 csp 8"},
        {-5, false, "setvideo 352x288 csp 8"},    {5000, false, "setvideo 1920x1080 csp 8"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(N(row.width) + (row.vertical ? " vertical" : ""));
        Client([&](ClientConfig& client) { client.bCameraVerticalMode = row.vertical; });
        rec.calls.clear();
        VideoParam change;
        change.nWidth = row.width;
        change.nHeigth = 7;
        change.nVideoCsp = 1;
        action->OnSetVideoParam(kBob, kLocal, false, change);
        EXPECT_EQ(Lines{row.told}, rec.calls);
    }
}

TEST_F(RoomActionTest, ARemoteVideoChangesQosSwitchOnlyWithConsent) {
    auto qos = [&] {
        NetworkParam cached;
        c.GetLoginNetworkParamFromCache(&cached);
        NetworkParam persisted;
        Persisted()->ReadNetParam(persisted);
        return N(cached.bEnableQos) + " " + N(persisted.bEnableQos);
    };
    NetworkParam network;
    c.GetLoginNetworkParamFromCache(&network);
    network.bEnableQos = 0;
    c.SetLoginNetworkParamToCache(network);
    c.GetConfConfig()->WriteNetParam(network);
    VideoParam change;
    change.nWidth = 640;

    rec.consent = false;
    action->OnSetVideoParam(kBob, kLocal, true, change);
    EXPECT_EQ("0 0", qos()) << "refused: this client's network setting stays";
    action->SetNotify(nullptr);
    action->OnSetVideoParam(kBob, kLocal, true, change);
    EXPECT_EQ("0 0", qos()) << "no listener: nothing changes";
    action->SetNotify(&rec);
    rec.consent = true;
    action->OnSetVideoParam(kBob, kLocal, true, change);
    EXPECT_EQ("1 1", qos()) << "consented: cached and persisted";
    EXPECT_EQ(2u, rec.calls.size()) << "the listener was asked twice";

    // The stored copy made to differ: a change with the cached flag writes nothing.
    network.bEnableQos = 0;
    c.GetConfConfig()->WriteNetParam(network);
    action->OnSetVideoParam(kBob, kLocal, true, change);
    EXPECT_EQ("1 0", qos()) << "the same flag: the network settings are not rewritten";
}

TEST_F(RoomActionTest, TheOnScreenDisplayIsStoredAndPersistedBeforeItIsTold) {
    VideoOSDParam osd;
    osd.DateTime.nPos = 4;
    osd.UserName.dwColor = 0x123456;
    std::string heard;
    rec.onOSD = [&] {
        VideoOSDParam stored;
        Persisted()->ReadOSDParam(stored);
        heard = N(stored.DateTime.nPos) + " " + N(stored.UserName.dwColor);
    };
    action->OnOSDParamNoitfy(osd);
    EXPECT_EQ(Lines{"osd 4"}, rec.calls);
    EXPECT_EQ("4 " + N(0x123456), heard);
}

// ---- telephone call-out ----

// A stored call of the call-out list.
CallUserInfo StoredCall(uint32_t id, const std::string& phone, uint32_t status, uint8_t op = 1) {
    CallUserInfo call(phone);
    call.dwID = id;
    call.strNickName = "callee" + N(id);
    call.dwUserID = 500 + id;
    call.callStatus = static_cast<CallUserInfo::CallUserStatus>(status);
    call.bOp = op;
    return call;
}

// An entry of a gateway reply, as the message reader fills it.
CallUserInfo Entry(const std::string& phone, uint32_t gatewayUser, uint32_t status = 800) {
    CallUserInfo call(phone);
    call.dwUserID = gatewayUser;
    call.callStatus = static_cast<CallUserInfo::CallUserStatus>(status);
    return call;
}

CallUserInfo WithGateway(CallUserInfo call, uint32_t gatewayUser) {
    call.dwVirtualUserID = gatewayUser;
    return call;
}

TEST_F(RoomActionTest, GatewayRepliesUpdateTheCallOutList) {
    constexpr uint32_t kDave = 4004;
    AddUser(kBob, "Bob", 1);
    AddUser(kCarol, "Carol", 0);
    AddUser(kDave, "Dave", 1);
    struct Row {
        const char* name;
        std::vector<CallUserInfo> stored;
        std::function<void(CConfMainAction&)> reply;
        Lines told;
        Lines after;   // the call-out list: one Recorder::Call line per call, by call id
        bool listener = true;
    };
    auto invite = [](uint32_t result, std::list<CallUserInfo> entries) {
        return [=](CConfMainAction& a) mutable { a.OnCallInvitationReq(result, entries); };
    };
    auto list = [](uint32_t result, std::list<CallUserInfo> entries) {
        return [=](CConfMainAction& a) mutable { a.OnCallListReq(result, entries); };
    };
    auto hangup = [](uint32_t result, const std::string& phone) {
        return [=](CConfMainAction& a) {
            CallUserInfo call(phone);
            a.OnHangupReq(result, call);
        };
    };
    auto state = [](uint32_t s, const std::string& phone) {
        return [=](CConfMainAction& a) { a.OnCallStateNotify(s, phone); };
    };
    const std::vector<Row> rows = {
        {"invitation accepted", {StoredCall(5, "555", 800)}, invite(0, {Entry("555", 9001)}),
         {"invite 555 id 5 status 802 op 2 user 505 virtual 9001 callee5"},
         {"555 id 5 status 802 op 2 user 505 virtual 9001 callee5"}},
        {"invitation failed 12293", {StoredCall(5, "555", 800)}, invite(12293, {Entry("555", 9001)}),
         {"invite 555 id 5 status 812 op 1 user 505 virtual 9001 callee5"}, {}},
        {"invitation failed 12289", {StoredCall(5, "555", 800)}, invite(12289, {Entry("555", 9001)}),
         {"invite 555 id 5 status 808 op 1 user 505 virtual 9001 callee5"}, {}},
        {"invitation refused", {StoredCall(5, "555", 800)}, invite(4097, {Entry("555", 9001)}),
         {"invite 555 id 5 status 803 op 1 user 505 virtual 9001 callee5"}, {}},
        {"invitation of a number never called", {StoredCall(5, "555", 800)}, invite(0, {Entry("777", 9001)}),
         {"invite 777 id 0 status 800 op 1 user 9001 virtual 0 "},
         {"555 id 5 status 800 op 1 user 505 virtual 0 callee5"}},
        {"call state 5 of a connected call", {StoredCall(5, "555", 801, 2)}, state(5, "555"), {},
         {"555 id 5 status 801 op 2 user 505 virtual 0 callee5"}},
        {"call state 5 of a call being set up", {StoredCall(5, "555", 802, 2)}, state(5, "555"),
         {"callstate 555 id 5 status 801 op 2 user 505 virtual 0 callee5"},
         {"555 id 5 status 801 op 2 user 505 virtual 0 callee5"}},
        {"call state 6", {StoredCall(5, "555", 801, 2)}, state(6, "555"),
         {"callstate 555 id 5 status 800 op 1 user 505 virtual 0 callee5"}, {}},
        {"call state 3", {StoredCall(5, "555", 802, 2)}, state(3, "555"), {},
         {"555 id 5 status 802 op 2 user 505 virtual 0 callee5"}},
        {"call state of an unknown number", {StoredCall(5, "555", 802, 2)}, state(6, "777"), {},
         {"555 id 5 status 802 op 2 user 505 virtual 0 callee5"}},
        {"hang-up result 2", {StoredCall(5, "555", 801, 2)}, hangup(2, "555"),
         {"hangup 555 id 5 status 805 op 2 user 505 virtual 0 callee5"}, {}},
        {"hang-up result 0", {StoredCall(5, "555", 801, 2)}, hangup(0, "555"),
         {"hangup 555 id 5 status 800 op 2 user 505 virtual 0 callee5"}, {}},
        {"hang-up of an unknown number", {StoredCall(5, "555", 801, 2)}, hangup(0, "777"), {},
         {"555 id 5 status 801 op 2 user 505 virtual 0 callee5"}},
        {"call list with a non-zero result", {}, list(1, {Entry("555", kBob, 801)}), {}, {}},
        {"call list without listener", {}, list(0, {Entry("555", kBob, 801)}), {}, {}, false},
        {"call list entry of a departed gateway user", {}, list(0, {Entry("555", 5005, 801)}), {}, {}},
        // A call this client placed and still keeps (its gateway user known from the
        // invitation's answer) is the list's entry: updated, not kept twice.
        {"call list entry of a call already kept",
         {WithGateway(StoredCall(5, "555", 802, 2), kBob)},
         list(0, {Entry("555", kBob, 801), Entry("666", kCarol, 804)}),
         {"calllist 555 id 5 status 801 op 2 user 505 virtual 2002 Bob",
          "calllist 666 id 3003 status 804 op 0 user 0 virtual 3003 Carol"},
         {"555 id 5 status 801 op 2 user 505 virtual 2002 Bob", "666 id 3003 status 804 op 0 user 0 virtual 3003 Carol"}},
        {"call list sent twice",
         {},
         [&](CConfMainAction& a) {
             list(0, {Entry("555", kBob, 801)})(a);
             list(0, {Entry("555", kBob, 801)})(a);
         },
         {"calllist 555 id 2002 status 801 op 2 user 0 virtual 2002 Bob",
          "calllist 555 id 2002 status 801 op 2 user 0 virtual 2002 Bob"},
         {"555 id 2002 status 801 op 2 user 0 virtual 2002 Bob"}},
        {"call list of three entries: each kept under its gateway user",
         {},
         list(0, {Entry("555", kBob, 801), Entry("666", kCarol, 804), Entry("777", kDave, 802)}),
         {"calllist 555 id 2002 status 801 op 2 user 0 virtual 2002 Bob",
          "calllist 666 id 3003 status 804 op 0 user 0 virtual 3003 Carol",
          "calllist 777 id 4004 status 802 op 0 user 0 virtual 4004 Dave"},
         {"555 id 2002 status 801 op 2 user 0 virtual 2002 Bob", "666 id 3003 status 804 op 0 user 0 virtual 3003 Carol",
          "777 id 4004 status 802 op 0 user 0 virtual 4004 Dave"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CCallUserManager& calls = c.GetCallUserManager();
        calls.Init();
        for (const CallUserInfo& call : row.stored) calls.AddCallUser(call);
        rec.calls.clear();
        action->SetNotify(row.listener ? &rec : nullptr);
        row.reply(*action);
        EXPECT_EQ(row.told, rec.calls);
        std::map<uint32_t, CallUserInfo> all;
        calls.GetAllCallPhone(all);
        Lines after;
        for (const auto& [id, call] : all) after.push_back(Recorder::Call(call));
        EXPECT_EQ(row.after, after);
    }
    // The three entries: each number finds its call, and each gateway user its own.
    for (const auto& [phone, gateway] : {std::pair<const char*, uint32_t>{"555", kBob}, {"666", kCarol}, {"777", kDave}}) {
        CallUserInfo found;
        EXPECT_TRUE(c.GetCallUserManager().GetCallUserByPhone(phone, found)) << phone;
        CallUserInfo byGateway;
        EXPECT_TRUE(c.GetCallUserManager().GetCallUserByVirtualUserID(gateway, byGateway)) << phone;
        EXPECT_EQ(phone, byGateway.strPhoneNumber);
    }
}

// The replies as the room sends them: the reader's gateway user id reaches the list, and
// call type 2 only goes on to the H.323 notifications.
TEST_F(RoomActionTest, GatewayMessagesFromTheRoomReachTheCallOutList) {
    AddUser(kBob, "Bob", 1);
    CCallUserManager& calls = c.GetCallUserManager();
    calls.AddCallUser(StoredCall(5, "555", 800));
    Feed("<cmd id=\"6742\"><CallType val=\"1\"/><OprResult val=\"0\"/><ReqCallInfo><CalleeUserID val=\"2002\"/>"
         "<CalleeNum val=\"555\"/></ReqCallInfo></cmd>");
    CallUserInfo call;
    ASSERT_TRUE(calls.GetCallUserByPhone("555", call));
    EXPECT_EQ(kBob, call.dwVirtualUserID) << "the gateway's user of the call";

    calls.Init();
    Feed("<cmd id=\"6747\"><CallType val=\"1\"/><OprResult val=\"0\"/><CallInfo><CalleeUserID val=\"2002\"/>"
         "<CalleeNum val=\"555\"/><CallState val=\"2\"/></CallInfo></cmd>");
    ASSERT_TRUE(calls.GetCallUserByPhone("555", call)) << "the call list's gateway user is in the room";
    EXPECT_EQ("Bob", call.strNickName);

    calls.Init();
    calls.AddCallUser(StoredCall(5, "555", 801, 2));
    rec.calls.clear();
    Feed("<cmd id=\"6742\"><CallType val=\"2\"/><OprResult val=\"0\"/><ReqCallInfo><CalleeUserID val=\"2002\"/>"
         "<CalleeNum val=\"555\"/></ReqCallInfo></cmd>");
    Feed("<cmd id=\"6744\"><CallType val=\"2\"/><OprResult val=\"0\"/><CalleeNum val=\"555\"/></cmd>");
    Feed("<cmd id=\"6745\"><CallType val=\"2\"/><CallState val=\"6\"/><ReleaseCause val=\"3\"/>"
         "<CalleeNum val=\"555\"/></cmd>");
    Feed("<cmd id=\"6747\"><CallType val=\"2\"/><OprResult val=\"0\"/><CallInfo><CalleeUserID val=\"2002\"/>"
         "<CalleeNum val=\"555\"/><CallState val=\"1\"/></CallInfo></cmd>");
    EXPECT_EQ((Lines{"h323call 0 1", "h323hangup 0 555", "h323state 6 3 555"}), rec.calls);
    ASSERT_TRUE(calls.GetCallUserByPhone("555", call));
    EXPECT_EQ(801u, call.callStatus) << "H.323 calls leave the telephone calls alone";
}

}  // namespace
}  // namespace roomactiontest
