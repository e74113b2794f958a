// The conference states end to end: the test plays the bridge and walks the whole road from
// idle into a meeting, into a group room and back, and out again, against a fake front server,
// a fake room server and a fake group-room server, each on its own server-side session manager
// on 127.0.0.1. The room's modules are the fake components; the real framework and session
// manager run the client, and the state events travel through the hub on the main loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "meetingcore/core/ConfDataContainer.h"
#include "meetingcore/core/ConfStates.h"
#include "platform/MainLoop.h"
#include "tests/e2e/ContainerServerSide.h"
#include "tests/meetingcore/core/CoreTestLog.h"
#include "tests/peers/confserver/FakeConfServer.h"
#include "tests/peers/fakecomponents/FakeAVComponents.h"

namespace {

using zmpeer::FakeConfServer;
using Strings = std::vector<std::string>;

constexpr uint16_t kFrontAppID = 20;  // the client configuration's defaults
constexpr uint16_t kRoomAppID = 11;
constexpr uint32_t kRoomID = 900;
constexpr uint32_t kBoundMs = 20000;

// The bridge: every state's callback, recording in order.
class Bridge : public NoneConfStateCallBack,
               public StartuptRoomConfStateCallback,
               public MainRoomConfStateCallback,
               public SwitchGroupConfStateCallback,
               public SwitchMainConfStateCallback {
public:
    void OnAccountLogin() override { Add("account login"); }
    void OnActionResult(int r) override { Add("result " + std::to_string(r)); }
    void OnUserCancel() override { Add("user cancel"); }
    void OnSessionClosed() override { Add("closed"); }
    void OnSessionCreateFailed() override { Add("create failed"); }
    void OnState(int p) override { Add("progress " + std::to_string(p)); }
    void OnModuleLoginFailed(int m, int r) override { Add("module " + std::to_string(m) + " " + std::to_string(r)); }
    void InputRoomPassword(int f) override { Add("password " + std::to_string(f)); }
    void OnFirstStateEvent() override { Add("first"); }
    void OnSecondStateEvent() override { Add("second"); }
    void OnThirdStateEvent() override { Add("third"); }
    void OnCancelStartup() override { Add("cancel startup"); }
    void OnStartupSuccess() override { Add("startup success"); }
    void OnExitStartup() override { Add("exit startup"); }
    void OnStartMainRoom() override { Add("start main room"); }
    void OnExitMainRoom() override { Add("exit main room"); }
    void OnUserEnter(RoomUserInfo& u) override { Add("enter " + std::to_string(u.dwUserID)); }
    void OnUserEnterGroupRoomRep(uint32_t, const GroupRoomInfo& room, uint8_t) override {
        Add("group room " + std::to_string(room.dwRoomID));
    }
    void OnAddFile(const WFILELISTITEM*) override {}
    void OnDelFile(const _GUID*) override {}
    void OnAddDir(const WFILELISTITEM*) override {}
    void OnDelDir(const _GUID*) override {}
    void OnRenameRep(const _GUID&, const wchar_t*, uint16_t) override {}
    void OnMoveFileRep(const _GUID&, const _GUID&, uint16_t) override {}

    bool Has(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }
    // The calls of one stage, and the next stage starts afresh.
    Strings Take() {
        Strings out;
        out.swap(calls);
        return out;
    }
    Strings calls;

private:
    void Add(const std::string& call) { calls.push_back(call); }
};

std::string RoomLoginRep(const std::string& roomLink) {
    return "<cmd id=\"30005\" ver=\"1.3\"><Result val=\"0\"/><RoomNodeID val=\"room-node\"/><RoomID val=\"" +
           std::to_string(kRoomID) +
           "\"/><RoomUserID val=\"1001\"/><RoomSrvNodeID val=\"srv-node\"/><Token val=\"tok-1\"/>"
           "<RoomVerifyMode val=\"2\"/><Server><SrvAddr val=\"" +
           roomLink + "\"/><SrvName val=\"room\"/></Server></cmd>";
}

const char* const kLoginRep =
    "<cmd id=\"6601\" ver=\"3.0\"><Result val=\"0\"/><RoomInfo><Name val=\"Room A\"/><RoomConfig>"
    "<EnableMultiVideo val=\"1\"/><VideoWidth val=\"640\"/><VideoHeight val=\"480\"/><VideoBitrate val=\"300\"/>"
    "<VideoFrameRate val=\"20\"/></RoomConfig></RoomInfo>"
    "<UserInfo><DisplayName val=\"Alice A\"/><Right val=\"3\"/><Role val=\"chair\"/></UserInfo></cmd>";
const char* const kRoles =
    "<cmd id=\"6631\"><Role><RoleCode val=\"chair\"/><Permissions><Chat val=\"1\"/></Permissions></Role>"
    "<RoleEnd/></cmd>";

std::string UserEnters(uint32_t id, const char* name) {
    return "<cmd id=\"6602\"><User><UserID val=\"" + std::to_string(id) +
           "\"/><Right val=\"2\"/><UserLevel val=\"1\"/><Name val=\"" + name + "\"/><DisplayName val=\"" + name +
           "\"/><Role val=\"attendee\"/><DataState val=\"0\"/><VNCState val=\"0\"/></User></cmd>";
}

class ConfStateRoad : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(side.Start("<root><DefaultServerList><Server>127.0.0.1</Server></DefaultServerList></root>"));
        fakeav::Reset();
        ASSERT_EQ(S_OK, fakeav::Register());
        // Init made the real online manager; the fake takes its place.
        c.ReleaseOnlineManagerComponent();
        ASSERT_EQ(1, c.InitOnlineManagerComponent());
        fakeav::Locked([](fakeav::Settings& s) {
            s.online.joinState = 0;
            s.files.loginReport = 0;
        });
        size_t roomIndex = 0;
        size_t groupIndex = 0;
        ASSERT_NO_FATAL_FAILURE(roomIndex = side.AddServer());
        ASSERT_NO_FATAL_FAILURE(groupIndex = side.AddServer());
        groupLink = side.Link(groupIndex);
        front = std::make_unique<FakeConfServer>(side.Server(0), kFrontAppID);
        room = std::make_unique<FakeConfServer>(side.Server(roomIndex), kRoomAppID);
        group = std::make_unique<FakeConfServer>(side.Server(groupIndex), kRoomAppID);
        ASSERT_TRUE(front->Start());
        ASSERT_TRUE(room->Start());
        ASSERT_TRUE(group->Start());
        front->SetReplies(30004, {RoomLoginRep(side.Link(roomIndex))});
        room->SetReplies(6501, {kLoginRep, kRoles});
        group->SetReplies(6501, {kLoginRep});

        LoginParam login;
        login.strLoginAddrLink = side.Link(0);
        login.strLastUserName = "alice";
        c.SetLoginInfoToCache(login);
        c.SetCurrentRoomID(kRoomID, "");

        ctl = c.GetStateController();
        none()->m_pCallBack = &bridge;
        startup()->SetCallback(&bridge);
        main()->SetCallBack(&bridge);
        toGroup()->SetCallback(&bridge);
        toMain()->SetCallback(&bridge);
    }

    void TearDown() override {
        main()->ExitMainMeetingRoom();
        loop.RunUntilIdle();
        none()->m_pCallBack = nullptr;
        startup()->SetCallback(nullptr);
        main()->SetCallBack(nullptr);
        toGroup()->SetCallback(nullptr);
        toMain()->SetCallback(nullptr);
        startup()->GetAction()->Done();
        toGroup()->GetAction()->Done();
        c.ExitRoom();
        ctl->setCurState(ConfState_None);
        c.SetLocalUserID(0);
        c.SetMultiAVMP(nullptr);
        for (FakeConfServer* s : {front.get(), room.get(), group.get()})
            if (s) s->Stop();
        side.StopServer();
        front.reset();
        room.reset();
        group.reset();
        c.SetLoginInfoToCache(LoginParam());
        c.GetCurrentRoomInfo() = RoomInfo();
        c.ClearRoomList();
        side.Finish();
        fakeav::Reset();
    }

    NoneConfState* none() { return static_cast<NoneConfState*>(ctl->getStateObj(ConfState_None)); }
    StartupRoomConfState* startup() { return static_cast<StartupRoomConfState*>(ctl->getStateObj(ConfState_StartupRoom)); }
    MainRoomConfState* main() { return static_cast<MainRoomConfState*>(ctl->getStateObj(ConfState_MainRoom)); }
    SwitchGroupConfState* toGroup() { return static_cast<SwitchGroupConfState*>(ctl->getStateObj(ConfState_SwitchGroup)); }
    SwitchMainConfState* toMain() { return static_cast<SwitchMainConfState*>(ctl->getStateObj(ConfState_SwitchMain)); }

    bool Heard(const std::string& call) {
        return loop.RunUntil([&] { return bridge.Has(call); }, kBoundMs);
    }
    static size_t Count(FakeConfServer& server, uint16_t id) {
        const auto ids = server.Received();
        return static_cast<size_t>(std::count(ids.begin(), ids.end(), id));
    }
    bool Received(FakeConfServer& server, uint16_t id, size_t n) {
        return loop.RunUntil([&] { return Count(server, id) >= n; }, kBoundMs);
    }

    coretest::CapturedDesktopLog log;
    zmtest::ContainerServerSide side;
    CConfDataContainer& c = side.c;
    zmplatform::MainLoop loop;
    ConfStateController* ctl = nullptr;
    std::string groupLink;
    std::unique_ptr<FakeConfServer> front;
    std::unique_ptr<FakeConfServer> room;
    std::unique_ptr<FakeConfServer> group;
    Bridge bridge;
};

TEST_F(ConfStateRoad, FromIdleIntoTheMeetingThroughAGroupRoomAndOut) {
    // Idle: the account log-in is asked for.
    ASSERT_EQ(1, none()->UseAcountLogin());
    ASSERT_TRUE(Heard("account login"));
    EXPECT_EQ(Strings{"account login"}, bridge.Take());

    // The start-up: the state's hook first, then the action's road to its result.
    ASSERT_EQ(1, startup()->StartupMeetingRoom());
    EXPECT_EQ(ConfState_StartupRoom, ctl->getCurState());
    ASSERT_TRUE(Heard("result 0")) << ::testing::PrintToString(bridge.calls);
    Strings calls = bridge.Take();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ("first", calls.front());
    EXPECT_EQ("result 0", calls.back());
    EXPECT_EQ(1, std::count(calls.begin(), calls.end(), "result 0"));
    ASSERT_EQ(1, startup()->StartupSuccess());
    ASSERT_TRUE(Heard("startup success"));
    EXPECT_EQ(Strings{"startup success"}, bridge.Take());

    // The meeting: the room hears the client is ready, and a user entering reaches the bridge.
    ASSERT_EQ(1, main()->StartMainMeetingRoom());
    EXPECT_EQ(ConfState_MainRoom, ctl->getCurState());
    ASSERT_NE(nullptr, main()->GetAction());
    ASSERT_TRUE(Received(*room, 6517, 1));
    ASSERT_TRUE(Heard("start main room"));
    const uint16_t roomSession = room->Sessions().back();
    ASSERT_TRUE(room->Push(roomSession, UserEnters(2002, "bob")));
    ASSERT_TRUE(Heard("enter 2002")) << ::testing::PrintToString(bridge.calls);

    // The room opens a group room and sends the local user there.
    ASSERT_TRUE(room->Push(roomSession, "<cmd id=\"6623\"><RoomInfo><RoomID val=\"77\"/><Theme val=\"Group 1\"/>"
                                        "</RoomInfo></cmd>"));
    ASSERT_TRUE(room->Push(roomSession, "<cmd id=\"6624\"><RoomID val=\"77\"/><SrcUserID val=\"2002\"/>"
                                        "<RoomSrvNodeID val=\"g-node\"/><Token val=\"g-tok\"/><SrvAddr val=\"" +
                                            groupLink + "\"/></cmd>"));
    ASSERT_TRUE(Heard("group room 77")) << ::testing::PrintToString(bridge.calls);
    bridge.Take();

    // Into the group room, as the bridge does it: the container prepares, the state switches.
    ASSERT_EQ(1, c.ReadySwitchGroupRoom(77));
    ASSERT_EQ(1, toGroup()->Switch());
    EXPECT_EQ(ConfState_SwitchGroup, ctl->getCurState());
    ASSERT_TRUE(Heard("result 0")) << ::testing::PrintToString(bridge.calls);
    ASSERT_TRUE(Received(*group, 6501, 1));
    ASSERT_EQ(1, toGroup()->SwitchSuccess());
    ASSERT_TRUE(Heard("third"));
    // The session asked for and the switch under way, then the state's started hook; the
    // action's result once the group room answered, then the succeeded hook.
    EXPECT_EQ((Strings{"progress 2", "progress 9", "first", "result 0", "third"}), bridge.Take());
    EXPECT_TRUE(c.IsInGroupRoom());

    // Back to the main room: reported inside Switch, then the state's hooks.
    ASSERT_EQ(1, c.ReadySwitchMainRoom());
    ASSERT_EQ(1, toMain()->Switch());
    EXPECT_EQ(ConfState_SwitchMain, ctl->getCurState());
    ASSERT_EQ(1, toMain()->SwitchSuccess());
    ASSERT_TRUE(Heard("third"));
    EXPECT_EQ((Strings{"progress 10", "result 0", "first", "third"}), bridge.Take());

    // The meeting goes on with a new action, on the main room's session again.
    ASSERT_EQ(1, main()->StartMainMeetingRoom());
    ASSERT_TRUE(Received(*room, 6517, 2)) << "the room hears the client is ready again";
    ASSERT_TRUE(Heard("start main room"));
    ASSERT_TRUE(room->Push(roomSession, UserEnters(2003, "carol")));
    ASSERT_TRUE(Heard("enter 2003")) << ::testing::PrintToString(bridge.calls);

    // Out: the room hears the log-out; the exit's event finds no action and calls no hook.
    ASSERT_EQ(1, main()->ExitMainMeetingRoom());
    EXPECT_EQ(nullptr, main()->GetAction());
    ASSERT_TRUE(Received(*room, 6505, 1));
    loop.RunUntil([] { return false; }, 100);
    EXPECT_FALSE(bridge.Has("exit main room"));
}

}  // namespace
