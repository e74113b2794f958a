// The conference states end to end: the test plays the bridge and walks the whole road from
// idle into a meeting, into a group room and back, and out again, against a fake front server,
// a fake room server and a fake group-room server, each on its own server-side session manager
// on 127.0.0.1. The room's modules are the fake components; the real framework and session
// manager run the client, and the state events travel through the hub on the main loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "meetingcore/core/ConfDataContainer.h"
#include "meetingcore/core/ConfStates.h"
#include "meetingcore/core/EventProcessorMgr.h"
#include "platform/MainLoop.h"
#include "tests/e2e/ContainerServerSide.h"
#include "tests/meetingcore/core/CoreTestLog.h"
#include "tests/peers/confserver/FakeConfServer.h"
#include "tests/peers/confroom/RoomRoad.h"
#include "tests/peers/confroom/StateRoadBridge.h"
#include "tests/peers/fakecomponents/FakeAVComponents.h"

namespace {

using zmpeer::FakeConfServer;
using zmpeer::UserEnters;
using Strings = std::vector<std::string>;

constexpr uint32_t kBoundMs = 20000;

// The bridge: every state's callback, recording in order under short names.
class Bridge : public zmpeer::StateRoadBridge {
public:
    bool Has(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }
    // The calls of one stage, and the next stage starts afresh.
    Strings Take() {
        Strings out;
        out.swap(calls);
        return out;
    }
    Strings calls;

private:
    void Heard(const std::string& call, const std::string& args) override {
        static const std::map<std::string, std::string> kNames = {
            {"OnAccountLogin", "account login"},
            {"OnActionResult", "result"},
            {"OnUserCancel", "user cancel"},
            {"OnSessionClosed", "closed"},
            {"OnSessionCreateFailed", "create failed"},
            {"OnState", "progress"},
            {"OnModuleLoginFailed", "module"},
            {"InputRoomPassword", "password"},
            {"OnFirstStateEvent", "first"},
            {"OnSecondStateEvent", "second"},
            {"OnThirdStateEvent", "third"},
            {"OnCancelStartup", "cancel startup"},
            {"OnStartupSuccess", "startup success"},
            {"OnExitStartup", "exit startup"},
            {"OnStartMainRoom", "start main room"},
            {"OnExitMainRoom", "exit main room"},
            {"OnUserEnter", "enter"},
            {"OnUserEnterGroupRoomRep", "group room"},
        };
        const auto name = kNames.find(call);
        const std::string& shown = name != kNames.end() ? name->second : call;
        calls.push_back(args.empty() ? shown : shown + " " + args);
    }
};

class ConfStateRoad : public ::testing::Test {
public:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(Open()); }
    void TearDown() override { Close(); }

    // The container started with its fake servers, the bridge attached; and the end of it,
    // which releases the container (a test may open it again).
    void Open() {
        ASSERT_NO_FATAL_FAILURE(side.Start(zmpeer::kLocalServerConfig));
        ASSERT_TRUE(zmpeer::UseFakeRoomComponents(c));
        ASSERT_TRUE(servers.Start(side));
        groupLink = servers.groupLink;
        zmpeer::CacheRoomLogin(c, side.Link(0));

        ctl = c.GetStateController();
        bridge.Attach(*ctl);
        open = true;
    }
    void Close() {
        if (!open) return;
        open = false;
        main()->ExitMainMeetingRoom();
        loop.RunUntilIdle();
        zmpeer::StateRoadBridge::Detach(*ctl);
        zmpeer::EndRoad(side, servers);
    }

    // From the start-up into the meeting: the room hears the client is ready.
    void IntoTheMeeting() {
        ASSERT_EQ(1, startup()->StartupMeetingRoom());
        ASSERT_TRUE(Heard("result 0")) << ::testing::PrintToString(bridge.calls);
        ASSERT_EQ(1, startup()->StartupSuccess());
        ASSERT_TRUE(Heard("startup success"));
        ASSERT_EQ(1, main()->StartMainMeetingRoom());
        ASSERT_TRUE(Received(*room, 6517, 1));
        ASSERT_TRUE(Heard("start main room"));
        bridge.Take();
    }
    // The room sends the local user to group room 77, and the switch there is asked for.
    void ToTheGroupRoomUnanswered() {
        const uint16_t roomSession = room->Sessions().back();
        ASSERT_TRUE(room->Push(roomSession, "<cmd id=\"6623\"><RoomInfo><RoomID val=\"77\"/><Theme val=\"Group 1\"/>"
                                            "</RoomInfo></cmd>"));
        ASSERT_TRUE(room->Push(roomSession, "<cmd id=\"6624\"><RoomID val=\"77\"/><SrcUserID val=\"2002\"/>"
                                            "<RoomSrvNodeID val=\"g-node\"/><Token val=\"g-tok\"/><SrvAddr val=\"" +
                                                groupLink + "\"/></cmd>"));
        ASSERT_TRUE(Heard("group room 77")) << ::testing::PrintToString(bridge.calls);
        bridge.Take();
        ASSERT_EQ(1, c.ReadySwitchGroupRoom(77));
        ASSERT_EQ(1, toGroup()->Switch());
        ASSERT_TRUE(Received(*group, 6501, 1));
    }
    // The same, and the switch there succeeds.
    void IntoTheGroupRoom() {
        ASSERT_NO_FATAL_FAILURE(ToTheGroupRoomUnanswered());
        ASSERT_TRUE(Heard("result 0")) << ::testing::PrintToString(bridge.calls);
        ASSERT_EQ(1, toGroup()->SwitchSuccess());
        ASSERT_TRUE(Heard("third"));
        bridge.Take();
    }
    // Lets whatever is under way arrive.
    void Settle(uint32_t ms = 150) {
        loop.RunUntil([] { return false; }, ms);
    }

    NoneConfState* none() { return static_cast<NoneConfState*>(ctl->getStateObj(ConfState_None)); }
    StartupRoomConfState* startup() { return static_cast<StartupRoomConfState*>(ctl->getStateObj(ConfState_StartupRoom)); }
    MainRoomConfState* main() { return static_cast<MainRoomConfState*>(ctl->getStateObj(ConfState_MainRoom)); }
    SwitchGroupConfState* toGroup() { return static_cast<SwitchGroupConfState*>(ctl->getStateObj(ConfState_SwitchGroup)); }
    SwitchMainConfState* toMain() { return static_cast<SwitchMainConfState*>(ctl->getStateObj(ConfState_SwitchMain)); }
    LoginConfState* login() { return static_cast<LoginConfState*>(ctl->getStateObj(ConfState_Login)); }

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
    zmpeer::RoomServers servers;
    std::unique_ptr<FakeConfServer>& front = servers.front;
    std::unique_ptr<FakeConfServer>& room = servers.room;
    std::unique_ptr<FakeConfServer>& group = servers.group;
    Bridge bridge;
    bool open = false;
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

// A cancel given in the same turn of the main loop as the start wins over the start event
// still queued: the start is neither heard nor run, nothing reaches a server, and a later start
// goes ahead.
TEST_F(ConfStateRoad, ACancelInTheStartsTurnWinsOverTheQueuedStart) {
    struct Case {
        const char* name;
        std::function<void(ConfStateRoad&)> startThenCancel;
        const char* heard;
    };
    const std::vector<Case> cases = {
        {"start-up, cancel",
         [](ConfStateRoad& t) {
             ASSERT_EQ(1, t.startup()->StartupMeetingRoom());
             ASSERT_EQ(1, t.startup()->CancelStartup());
         },
         "cancel startup"},
        {"start-up after a password, cancel",
         [](ConfStateRoad& t) {
             ASSERT_EQ(1, t.startup()->StartupMeetingRoomWhenInputRoomPassWord(true));
             ASSERT_EQ(1, t.startup()->CancelStartup());
         },
         "cancel startup"},
        {"log-in, cancel log-in",
         [](ConfStateRoad& t) {
             ASSERT_EQ(1, t.login()->LoginServer());
             ASSERT_EQ(1, t.login()->CancelLogin());
         },
         "OnCancelLogin"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        bridge.Take();
        ASSERT_NO_FATAL_FAILURE(k.startThenCancel(*this));
        ASSERT_TRUE(Heard(k.heard)) << ::testing::PrintToString(bridge.calls);
        Settle();
        EXPECT_EQ(Strings{k.heard}, bridge.Take());
        EXPECT_EQ(0u, c.GetLoginSessionID());
        EXPECT_EQ(0u, c.GetMainSessionID());
        EXPECT_TRUE(front->Received().empty()) << ::testing::PrintToString(front->Received());
        EXPECT_TRUE(room->Received().empty());
    }
    // The cancels leave no start blocked: the next one goes into the meeting.
    ASSERT_NO_FATAL_FAILURE(IntoTheMeeting());
}

// The container is released and started again between two roads in one process: the states
// and their actions live on and follow the processors of the new start; the bridge detaches
// from both roads without touching a processor of the first.
TEST_F(ConfStateRoad, TwoRoadsWithTheContainerStartedAgainBetween) {
    ASSERT_NO_FATAL_FAILURE(IntoTheMeeting());
    ASSERT_NO_FATAL_FAILURE(IntoTheGroupRoom());
    Close();
    ASSERT_NO_FATAL_FAILURE(Open());

    // Every action reached through its state is on the processor of the new start.
    EventProcessorMgr* processors = c.GetEventProcessorMgr();
    ASSERT_NE(nullptr, processors);
    EXPECT_EQ(processors->GetEventProcessor(ConfState_Login), login()->GetAction()->GetEventProcessor());
    EXPECT_EQ(processors->GetEventProcessor(ConfState_StartupRoom), startup()->GetAction()->GetEventProcessor());
    EXPECT_EQ(processors->GetEventProcessor(ConfState_SwitchGroup), toGroup()->GetAction()->GetEventProcessor());

    ASSERT_NO_FATAL_FAILURE(IntoTheMeeting());
    ASSERT_NO_FATAL_FAILURE(IntoTheGroupRoom());
    EXPECT_TRUE(c.IsInGroupRoom());
}

}  // namespace

// The container is released while an action is still under way (no exit, no cancel, the
// bridge still attached) and started again: the actions left behind hold processors of the
// first start, and the next road goes through them all the same.
TEST_F(ConfStateRoad, ReleasedWithAnActionUnderWayAndStartedAgain) {
    struct Case {
        const char* name;
        std::function<void(ConfStateRoad&)> leaveUnderWay;
    };
    const std::vector<Case> cases = {
        {"a start-up waiting for the room's log-in reply",
         [](ConfStateRoad& t) {
             t.room->SetReplies(6501, {});
             ASSERT_EQ(1, t.startup()->StartupMeetingRoom());
             ASSERT_TRUE(t.Received(*t.room, 6501, 1));
         }},
        {"a start-up that has its result, not yet told it succeeded",
         [](ConfStateRoad& t) {
             ASSERT_EQ(1, t.startup()->StartupMeetingRoom());
             ASSERT_TRUE(t.Heard("result 0"));
         }},
        {"in the meeting", [](ConfStateRoad& t) { ASSERT_NO_FATAL_FAILURE(t.IntoTheMeeting()); }},
        {"a switch waiting for the group room's log-in reply",
         [](ConfStateRoad& t) {
             ASSERT_NO_FATAL_FAILURE(t.IntoTheMeeting());
             t.group->SetReplies(6501, {});
             ASSERT_NO_FATAL_FAILURE(t.ToTheGroupRoomUnanswered());
         }},
        {"in the group room", [](ConfStateRoad& t) {
             ASSERT_NO_FATAL_FAILURE(t.IntoTheMeeting());
             ASSERT_NO_FATAL_FAILURE(t.IntoTheGroupRoom());
         }},
        {"a log-in under way", [](ConfStateRoad& t) { ASSERT_EQ(1, t.login()->LoginServer()); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_NO_FATAL_FAILURE(k.leaveUnderWay(*this));
        Settle(50);
        open = false;
        zmpeer::EndRoad(side, servers);
        ASSERT_NO_FATAL_FAILURE(Open());
        bridge.Take();
        ASSERT_NO_FATAL_FAILURE(IntoTheMeeting());
        ASSERT_NO_FATAL_FAILURE(IntoTheGroupRoom());
        EXPECT_TRUE(c.IsInGroupRoom());
        Close();
        ASSERT_NO_FATAL_FAILURE(Open());
        bridge.Take();
    }
}

// Start, cancel and start again in one turn: only the first start is dropped; the second goes
// into the room once.
TEST_F(ConfStateRoad, AStartAfterTheCancelInTheSameTurnStillRuns) {
    ASSERT_EQ(1, startup()->StartupMeetingRoom());
    ASSERT_EQ(1, startup()->CancelStartup());
    ASSERT_EQ(1, startup()->StartupMeetingRoom());
    ASSERT_TRUE(Heard("result 0")) << ::testing::PrintToString(bridge.calls);
    Settle();
    Strings calls = bridge.Take();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ((Strings{"cancel startup", "first"}), Strings(calls.begin(), calls.begin() + 2));
    EXPECT_EQ(1, std::count(calls.begin(), calls.end(), "first"));
    EXPECT_EQ(1, std::count(calls.begin(), calls.end(), "result 0"));
    EXPECT_EQ(1u, Count(*room, 6501));

    // The same for the log-in: log-in, cancel, log-in.
    ASSERT_EQ(1, login()->LoginServer());
    ASSERT_EQ(1, login()->CancelLogin());
    ASSERT_EQ(1, login()->LoginServer());
    ASSERT_TRUE(Heard("OnCancelLogin"));
    ASSERT_TRUE(loop.RunUntil([&] { return c.GetLoginSessionID() != 0; }, kBoundMs));
}
