// The log-in, room start-up and room switch actions of the started data container against a
// fake front server and fake room servers, each on its own server-side session manager on
// 127.0.0.1. The room's modules are the fake components (file manager, presence tunnel); the
// real framework and session manager run the client. The tests drive the actions through the
// operations the states call and make the state current for the routing of session events.
#include <gtest/gtest.h>

#include <tinyxml.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "meetingcore/core/ConfDataContainer.h"
#include "meetingcore/core/LoginActions.h"
#include "meetingcore/core/StartupRoomAction.h"
#include "meetingcore/core/SwitchRoomActions.h"
#include "meetingcore/protocol/MsgMgr.h"
#include "meetingcore/protocol/SessionEventProcessor.h"
#include "meetingcore/protocol/SessionMsgHandler.h"
#include "platform/MainLoop.h"
#include "tests/e2e/ContainerServerSide.h"
#include "tests/meetingcore/core/CoreTestLog.h"
#include "tests/peers/confroom/RoomRoad.h"
#include "tests/peers/confserver/FakeConfServer.h"
#include "tests/peers/fakecomponents/FakeAVComponents.h"

namespace {

using zmpeer::FakeConfServer;
using Strings = std::vector<std::string>;

using zmpeer::kRoomAppID;
using zmpeer::kRoomID;
using zmpeer::kRoomRoles;
using zmpeer::kRoomUserID;
using zmpeer::RoomLoginReply;
using zmpeer::RoomServerEntry;
constexpr uint32_t kBoundMs = 20000;

// Everything the actions tell their listener, in order.
class Recorder : public IStartupRoomNotify,
                 public ILoginActionNotify,
                 public ILoginFrontServerActionNotify,
                 public ISelectRoomNotify {
public:
    void OnActionResult(int r) override { Add("result " + std::to_string(r)); }
    void OnUserCancel() override { Add("cancel"); }
    void OnSessionClosed() override { Add("closed"); }
    void OnSessionCreateFailed() override { Add("create failed"); }
    void OnState(int s) override { Add("state " + std::to_string(s)); }
    void OnModuleLoginFailed(int m, int r) override { Add("module " + std::to_string(m) + " " + std::to_string(r)); }
    void InputRoomPassword(int front) override { Add("password " + std::to_string(front)); }
    void OnFirstStateEvent() override {}
    void OnSecondStateEvent() override {}
    void OnThirdStateEvent() override {}
    void OnLoadRoomList(const std::list<RoomInfo>& rooms, bool top) override { AddRooms("rooms", rooms, top); }
    void LoadRoomList(const std::list<RoomInfo>& rooms, bool top) override { AddRooms("select rooms", rooms, top); }
    void ResetRoomList() override { Add("reset rooms"); }

    bool Has(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }
    size_t Count(const std::string& call) const { return std::count(calls.begin(), calls.end(), call); }
    // The calls that start with a prefix.
    Strings Only(const std::string& prefix) const {
        Strings out;
        for (const std::string& c : calls)
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }

    Strings calls;

private:
    void Add(const std::string& call) { calls.push_back(call); }
    void AddRooms(const char* what, const std::list<RoomInfo>& rooms, bool top) {
        std::string text = std::string(what) + (top ? " top" : "");
        for (const RoomInfo& r : rooms) text += " " + std::to_string(r.dwRoomID) + ":" + r.strRoomName;
        Add(text);
    }
};

// The value of a field of a request ("?" when absent).
std::string Field(const FakeConfServer::Request& r, const char* name) {
    TiXmlDocument doc;
    doc.Parse(r.text.c_str());
    const TiXmlElement* root = doc.RootElement();
    const TiXmlElement* e = root != nullptr ? root->FirstChildElement(name) : nullptr;
    const char* val = e != nullptr ? e->Attribute("val") : nullptr;
    return val != nullptr ? val : "?";
}

std::string LoginRep(int result, const std::string& avSetting = "") {
    if (result != 0) return "<cmd id=\"6601\" ver=\"3.0\"><Result val=\"" + std::to_string(result) + "\"/></cmd>";
    return "<cmd id=\"6601\" ver=\"3.0\"><Result val=\"0\"/><RoomInfo><Name val=\"Room A\"/><Lock val=\"1\"/>"
           "<RoomConfig><EnableMultiVideo val=\"1\"/><VideoWidth val=\"640\"/><VideoHeight val=\"480\"/><VideoBitrate val=\"300\"/>"
           "<VideoFrameRate val=\"20\"/></RoomConfig></RoomInfo>"
           "<UserInfo><DisplayName val=\"Alice A\"/><Right val=\"3\"/><Role val=\"chair\"/></UserInfo>" +
           avSetting + "</cmd>";
}

const char* const kTranslations =
    "<cmd id=\"6641\"><Language><UserID val=\"1001\"/><SrcCode val=\"en\"/><DstCode val=\"fr\"/></Language><End/></cmd>";
const char* const kLockedWaiting = "<cmd id=\"6617\"/>";

class RoomRoad : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(side.Start("<root><DefaultServerList><Server>127.0.0.1</Server></DefaultServerList>"
                                           "<DeviceID>dev-9</DeviceID></root>"));
        ASSERT_TRUE(zmpeer::UseFakeRoomComponents(c));
        c.GetConfConfig()->SetDeviceID("dev-9");
        ASSERT_TRUE(servers.Start(side));
        roomLink = servers.roomLink;
        groupLink = servers.groupLink;
        front->SetReplies(30002, {"<cmd id=\"30003\"><Result val=\"0\"/><RoomNodeID val=\"rn\"/><IsTopNode val=\"1\"/>"
                                  "<RoomInfo><RoomID val=\"900\"/><Name val=\"Room A\"/></RoomInfo>"
                                  "<RoomInfo><RoomID val=\"901\"/><Name val=\"Room B\"/></RoomInfo></cmd>"});
        room->SetReplies(6501, {LoginRep(0), kTranslations, kRoomRoles});
        group->SetReplies(6501, {LoginRep(0)});

        LoginParam login;
        login.strLastNickName = "Al";
        login.strRoomPassword = "secret";
        zmpeer::CacheRoomLogin(c, side.Link(0), login);

        startup.SetEventProcessor(Processor(ConfState_StartupRoom));
        startup.SetNotify(&rec);
    }

    void TearDown() override {
        startup.Done();
        zmpeer::EndRoad(side, servers);
    }

    SessionEventProcessor* Processor(ConfStateEnum state) { return c.GetEventProcessorMgr()->GetEventProcessor(state); }

    // Makes the state current and starts the start-up action in that mode.
    int Startup(uint32_t mode) {
        c.GetStateController()->setCurState(ConfState_StartupRoom);
        return startup.StartupMeetingRoom(mode);
    }
    bool Heard(const std::string& call) {
        return loop.RunUntil([&] { return rec.Has(call); }, kBoundMs);
    }
    bool Received(FakeConfServer& server, size_t n) {
        return loop.RunUntil([&] { return server.Requests().size() >= n; }, kBoundMs);
    }
    // Lets whatever is under way arrive.
    void Settle(uint32_t ms = 150) {
        loop.RunUntil([] { return false; }, ms);
    }
    // A full start (mode 14) up to its final result.
    void StartRoom() {
        ASSERT_EQ(1, Startup(14));
        ASSERT_TRUE(Heard("result 0")) << ::testing::PrintToString(rec.calls);
    }
    // A further session of the client, to the group room's server, whose events take the same
    // road as the room's: its id once the server has it, 0 when it could not be opened.
    uint16_t OpenOtherSession() {
        WBASE_NOTIFY notify{};
        c.GetSessionMsgHandler()->GetSessionNotify(notify);
        const size_t before = group->Sessions().size();
        const uint16_t other = c.GetSessionManager()->CreateSession(groupLink.c_str(), SESSIONTYPE_0, kRoomAppID, &notify);
        if (other == 0 || !loop.RunUntil([&] { return group->Sessions().size() > before; }, kBoundMs)) return 0;
        return other;
    }
    static Strings Ids(FakeConfServer& server) {
        Strings out;
        for (uint16_t id : server.Received()) out.push_back(std::to_string(id));
        return out;
    }

    coretest::CapturedDesktopLog log;
    zmtest::ContainerServerSide side;
    CConfDataContainer& c = side.c;
    zmplatform::MainLoop loop;
    std::string roomLink;
    std::string groupLink;
    zmpeer::RoomServers servers;
    std::unique_ptr<FakeConfServer>& front = servers.front;
    std::unique_ptr<FakeConfServer>& room = servers.room;
    std::unique_ptr<FakeConfServer>& group = servers.group;
    CStartupRoomAction startup;
    Recorder rec;
};

// ---- start-up ----

TEST_F(RoomRoad, AFullStartReachesTheRoomWithItsModulesAndRolePermissions) {
    ASSERT_NO_FATAL_FAILURE(StartRoom());
    Settle();
    EXPECT_EQ(rec.Only("state"), (Strings{"state 2", "state 11", "state 12", "state 2", "state 3", "state 5",
                                          "state 6", "state 7", "state 8"}));
    EXPECT_EQ(1u, rec.Count("result 0"));
    EXPECT_TRUE(rec.Only("module").empty());

    // The front server saw the user and room log-ins on one session, which the client closed.
    EXPECT_EQ(Ids(*front), (Strings{"30000", "30004"}));
    const auto frontRequests = front->Requests();
    EXPECT_EQ(frontRequests[0].session, frontRequests[1].session);
    ASSERT_TRUE(loop.RunUntil([&] { return front->Closed().size() == 1; }, kBoundMs));
    EXPECT_EQ("secret", Field(frontRequests[1], "RoomPassword"));
    EXPECT_EQ(std::to_string(kRoomID), Field(frontRequests[1], "RoomID"));

    // The room log-in as the front server's reply and the cached log-in make it.
    const auto roomRequests = room->Requests();
    ASSERT_FALSE(roomRequests.empty());
    const FakeConfServer::Request& login = roomRequests[0];
    EXPECT_EQ(6501, login.id);
    const Strings fields = {Field(login, "RoomSrvNodeID"), Field(login, "RoomID"),     Field(login, "UserID"),
                            Field(login, "UserName"),      Field(login, "UserType"),   Field(login, "Token"),
                            Field(login, "VerifyMode"),    Field(login, "RoomPassword"), Field(login, "DeviceID"),
                            Field(login, "ShortNumber"),   Field(login, "ClientType"), Field(login, "TerminalType")};
    EXPECT_EQ(fields, (Strings{"srv-node", "900", "1001", "alice", "1", "tok-1", "2", "secret", "dev-9", "?", "1",
                               "3"}));

    // What the replies said is in the container.
    EXPECT_EQ("Room A", c.GetCurrentRoomInfo().strRoomName);
    EXPECT_EQ("srv-node", c.GetCurrentRoomInfo().strRoomSrvNodeID);
    EXPECT_EQ(kRoomUserID, c.GetLocalUserID());
    RoomUserInfo local;
    ASSERT_TRUE(c.GetUserManager().GetUser(kRoomUserID, local));
    EXPECT_EQ("alice", local.strUserName);
    EXPECT_EQ("Alice A", local.strNickName);
    EXPECT_EQ(1, local.bUserType);
    EXPECT_EQ(1, local.bEnableChat);
    EXPECT_NE(0u, c.GetMainSessionID());
    EXPECT_EQ(0u, c.GetLoginSessionID());
    ASSERT_NE(nullptr, c.GetRolePermissionEngine());
    EXPECT_TRUE(c.GetRolePermissionEngine()->IsRolePermissionEngineCompleted());

    // Each step of the road was recorded with its result.
    for (meetingcore::StepType step :
         {meetingcore::STEP_FRONT_CONNECT, meetingcore::STEP_FRONT_USER, meetingcore::STEP_FRONT_ROOM_LIST,
          meetingcore::STEP_MEETING_CONNECT, meetingcore::STEP_MEETING_LOGIN, meetingcore::STEP_FILE_MGR,
          meetingcore::STEP_LOCAL_AUDIO, meetingcore::STEP_LOCAL_VIDEO}) {
        meetingcore::StepResult result;
        ASSERT_TRUE(c.GetStepResultCollect().GetStep(step, result)) << step;
        EXPECT_EQ(0, result.result) << step;
        EXPECT_TRUE(result.end.sec != 0 || result.end.usec != 0) << step;
    }
    // The link to the room servers ends each address with one ";".
    EXPECT_TRUE(log.Has("CreateMainSession:" + roomLink + ";.")) << log.All();
}

// The room servers' addresses joined into one link: one ";" after each, whether the server's
// entry ends with one or not.
TEST_F(RoomRoad, TheServiceLinkEndsEachAddressWithOneSemicolon) {
    front->SetReplies(30004, {RoomLoginReply(RoomServerEntry(roomLink) + RoomServerEntry(roomLink + ";"))});
    ASSERT_NO_FATAL_FAILURE(StartRoom());
    EXPECT_TRUE(log.Has("CreateMainSession:" + roomLink + ";" + roomLink + ";.")) << log.All();
}

TEST_F(RoomRoad, TheFinalResultWaitsForTheRolePermissionsAfterTheLastModuleResult) {
    room->SetReplies(6501, {LoginRep(0)});
    ASSERT_EQ(1, Startup(14));
    ASSERT_TRUE(Heard("state 8"));
    ASSERT_TRUE(loop.RunUntil([&] { return startup.GetLoginModuleCount() == 0; }, kBoundMs));
    Settle();
    EXPECT_FALSE(rec.Has("result 0"));
    ASSERT_TRUE(room->Push(room->Sessions().back(), kRoomRoles));
    ASSERT_TRUE(Heard("result 0"));
}

TEST_F(RoomRoad, ModuleResultsDecideTheFinalResult) {
    struct Case {
        const char* name;
        int32_t joinState;
        int64_t fileReport;
        HRESULT fileInit;
        Strings modules;
        const char* result;
    };
    const std::vector<Case> cases = {
        {"the join fails", 5, 0, S_OK, {"module 0 5"}, "result 4098"},
        {"the file log-in fails", 0, 7, S_OK, {"module 2 7"}, "result 4098"},
        {"the file component does not start, the join succeeds", 0, 0, E_FAIL, {}, "result 0"},
        {"the file component does not start, the join fails", 9, 0, E_FAIL, {"module 0 9"}, "result 4098"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        rec.calls.clear();
        fakeav::Locked([&](fakeav::Settings& s) {
            s.online.joinState = k.joinState;
            s.files.loginReport = k.fileReport;
            s.files.initialize = k.fileInit;
        });
        c.CloseMainSession();
        ASSERT_EQ(1, Startup(14));
        ASSERT_TRUE(Heard(k.result)) << ::testing::PrintToString(rec.calls);
        Settle();
        EXPECT_EQ(rec.Only("module"), k.modules);
        EXPECT_EQ(rec.Only("result"), Strings{k.result});
        startup.Done();
        c.ExitRoom();
    }
}

// The file manager reports its log-in again (as it does when its session closes), or reports
// one it never started; the presence join comes last. Each module's result counts once, for
// its own module: one final result, after the join, with the join's outcome.
TEST_F(RoomRoad, EachModuleResultCountsOnceForItsOwnModule) {
    struct Case {
        const char* name;
        HRESULT fileInit;
        int join;
        Strings modules;
        const char* result;
    };
    const std::vector<Case> cases = {
        {"the file manager reports 0 then 3, the join succeeds", S_OK, 0, {}, "result 0"},
        {"the file manager reports 0 then 3, the join fails", S_OK, 5, {"module 0 5"}, "result 4098"},
        {"a file manager that never started reports 3, the join succeeds", E_FAIL, 0, {}, "result 0"},
    };
    room->SetReplies(6501, {LoginRep(0)});
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        rec.calls.clear();
        fakeav::Locked([&](fakeav::Settings& s) {
            s.online.joinState = -1;
            s.files.loginReport = 0;
            s.files.initialize = k.fileInit;
        });
        c.CloseMainSession();
        ASSERT_EQ(1, Startup(14));
        // In the room, the file manager's first report (if any) taken: the join is awaited.
        ASSERT_TRUE(loop.RunUntil([&] { return rec.Has("state 8") && startup.GetLoginModuleCount() == 1; }, kBoundMs))
            << ::testing::PrintToString(rec.calls);
        ASSERT_TRUE(MsgMgr::getInstance()->sendMsg(MSGMGR_FILESERVER_LOGIN, 3, 0, 0));
        const size_t roles = log.Count("OnRolePermissionRep");
        ASSERT_TRUE(room->Push(room->Sessions().back(), kRoomRoles));
        ASSERT_TRUE(loop.RunUntil([&] { return log.Count("OnRolePermissionRep") > roles; }, kBoundMs));
        EXPECT_EQ(1, startup.GetLoginModuleCount());
        EXPECT_TRUE(rec.Only("result").empty()) << ::testing::PrintToString(rec.calls);

        ASSERT_TRUE(MsgMgr::getInstance()->sendMsg(MSGMGR_JOIN_MEETING, static_cast<uint64_t>(k.join), 0, 0));
        ASSERT_TRUE(Heard(k.result)) << ::testing::PrintToString(rec.calls);
        Settle();
        EXPECT_EQ(rec.Only("module"), k.modules);
        EXPECT_EQ(rec.Only("result"), Strings{k.result});
        EXPECT_TRUE(log.Has("log-in result 3 of module 2, which is awaited by nobody, ignored")) << log.All();
        startup.Done();
        c.ExitRoom();
    }
}

// A presence join that cannot start stops the start after the room log-in and ends it with the
// result of a failed room service, once (a late role permission reports nothing more): whoever
// waits for the start hears its end instead of waiting for ever. Both ways it fails: no tunnel,
// or a tunnel that refuses the join.
TEST_F(RoomRoad, APresenceJoinThatCannotStartEndsTheStartWithAFailure) {
    for (const bool tunnel : {false, true}) {
        SCOPED_TRACE(tunnel ? "the join refused" : "no tunnel");
        rec.calls.clear();
        fakeav::Locked([tunnel](fakeav::Settings& s) {
            s.online.tunnel = tunnel;
            s.online.join = false;
        });
        ASSERT_EQ(1, Startup(14));
        ASSERT_TRUE(Heard("result 4098")) << ::testing::PrintToString(rec.calls);
        EXPECT_EQ(rec.Only("module"), Strings{"module 3 -1"});
        // The room's role permissions arrive after it.
        Settle();
        EXPECT_EQ(rec.Only("result"), Strings{"result 4098"});
        EXPECT_FALSE(rec.Has("state 6"));
        startup.Done();
        c.ExitRoom();
    }
}

TEST_F(RoomRoad, RoomPasswordsAskedByTheFrontServerAndByTheRoom) {
    front->SetReplies(30004, {RoomLoginReply("", 8457)});
    ASSERT_EQ(1, Startup(14));
    ASSERT_TRUE(Heard("password 1"));
    const uint16_t loginSession = c.GetLoginSessionID();
    EXPECT_NE(0u, loginSession);

    // The retry with the password goes straight to the room log-in on the open session.
    front->SetReplies(30004, {RoomLoginReply(RoomServerEntry(roomLink))});
    room->SetReplies(6501, {LoginRep(8457)});
    ASSERT_EQ(1, Startup(12));
    ASSERT_TRUE(Heard("password 0"));
    EXPECT_EQ(Ids(*front), (Strings{"30000", "30004", "30004"}));
    const auto frontRequests = front->Requests();
    EXPECT_EQ(frontRequests[1].session, frontRequests[2].session);
    EXPECT_EQ(0u, c.GetMainSessionID());

    // The room's password: only the room log-in again, on a new main session.
    room->SetReplies(6501, {LoginRep(0), kRoomRoles});
    ASSERT_EQ(1, Startup(8));
    ASSERT_TRUE(Heard("result 0")) << ::testing::PrintToString(rec.calls);
    EXPECT_EQ(Ids(*front).size(), 3u);
    EXPECT_EQ(Ids(*room), (Strings{"6501", "6501"}));
    EXPECT_EQ(2u, room->Sessions().size());
    EXPECT_EQ(1u, rec.Count("password 1"));
    EXPECT_EQ(1u, rec.Count("password 0"));
}

TEST_F(RoomRoad, FrontServerRoomFailuresLogOutOfTheRoom) {
    struct Case {
        const char* name;
        std::string reply;
        const char* result;
    };
    const std::vector<Case> cases = {
        {"no servers", RoomLoginReply(""), "result 8454"},
        {"refused", RoomLoginReply(RoomServerEntry(roomLink), 8460), "result 8460"},
        {"no result field", "<cmd id=\"30005\"><RoomID val=\"900\"/></cmd>", "result -1"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        rec.calls.clear();
        const size_t before = front->Requests().size();
        front->SetReplies(30004, {k.reply});
        ASSERT_EQ(1, Startup(14));
        ASSERT_TRUE(Heard(k.result)) << ::testing::PrintToString(rec.calls);
        // Logged out of the room and the user, on the login session.
        ASSERT_TRUE(Received(*front, before + 4));
        const auto requests = front->Requests();
        EXPECT_EQ(30008, requests[before + 2].id);
        EXPECT_EQ(30010, requests[before + 3].id);
        EXPECT_EQ(std::to_string(kRoomID), Field(requests[before + 2], "RoomID"));
        EXPECT_EQ(requests[before + 1].session, requests[before + 2].session);
        EXPECT_EQ(0u, c.GetLoginSessionID());
        EXPECT_EQ(0u, c.GetMainSessionID());
        EXPECT_TRUE(room->Requests().empty());
    }
}

TEST_F(RoomRoad, AFailedRoomLogInForgetsTheRoomPasswordAndLogsOutOnAnOpenLoginSession) {
    room->SetReplies(6501, {LoginRep(8461)});
    struct Case {
        const char* name;
        bool loginSessionOpen;
    };
    for (const Case& k : {Case{"login session closed by the front road", false}, Case{"login session open", true}}) {
        SCOPED_TRACE(k.name);
        rec.calls.clear();
        LoginParam login;
        c.GetLoginInfoFromCache(&login);
        login.strRoomPassword = "secret";
        c.SetLoginInfoToCache(login);
        const size_t before = front->Requests().size();
        if (k.loginSessionOpen) {
            // The user verified alone keeps the login session; the room's servers are known.
            ASSERT_EQ(1, Startup(2));
            ASSERT_TRUE(Heard("state 11"));
            RoomServiceInfo service;
            service.strSrvAddr = roomLink;
            c.GetCurrentRoomInfo().lsService = {service};
            ASSERT_EQ(1, Startup(8));
        } else {
            ASSERT_EQ(1, Startup(14));
        }
        ASSERT_TRUE(Heard("result 8461")) << ::testing::PrintToString(rec.calls);
        Settle();
        c.GetLoginInfoFromCache(&login);
        EXPECT_EQ("", login.strRoomPassword);
        EXPECT_EQ(0u, c.GetLoginSessionID());
        EXPECT_EQ(0u, c.GetMainSessionID());
        Strings after;
        const auto requests = front->Requests();
        for (size_t i = before; i < requests.size(); ++i) after.push_back(std::to_string(requests[i].id));
        const Strings expected = k.loginSessionOpen ? Strings{"30000", "30008"} : Strings{"30000", "30004"};
        EXPECT_EQ(after, expected);
    }
}

TEST_F(RoomRoad, ALockedRoomHoldsTheUserUntilTheRoomAnswers) {
    room->SetReplies(6501, {kLockedWaiting});
    ASSERT_EQ(1, Startup(14));
    ASSERT_TRUE(Heard("state 4"));
    Settle();
    EXPECT_FALSE(rec.Has("state 5"));
    const uint16_t session = room->Sessions().back();
    ASSERT_TRUE(room->Push(session, LoginRep(0)));
    ASSERT_TRUE(room->Push(session, kRoomRoles));
    ASSERT_TRUE(Heard("result 0"));
}

// Replies the action did not ask for, or on a session they do not belong to, change nothing.
TEST_F(RoomRoad, StrayAndRepeatedRepliesChangeNothing) {
    room->SetReplies(6501, {});
    ASSERT_EQ(1, Startup(14));
    ASSERT_TRUE(Received(*room, 1));
    const uint16_t session = room->Sessions().back();
    // Front-server replies on the room's session, and a user log-in reply nobody asked for.
    ASSERT_TRUE(room->Push(session, RoomLoginReply("", 8457)));
    ASSERT_TRUE(room->Push(session, "<cmd id=\"30001\"><Result val=\"5\"/></cmd>"));
    Settle();
    EXPECT_FALSE(rec.Has("password 1"));
    EXPECT_TRUE(rec.Only("result").empty());
    // The room's answer, twice, and the role permissions, twice: one final result.
    ASSERT_TRUE(room->Push(session, LoginRep(0)));
    ASSERT_TRUE(room->Push(session, kRoomRoles));
    ASSERT_TRUE(room->Push(session, LoginRep(0)));
    ASSERT_TRUE(room->Push(session, kRoomRoles));
    ASSERT_TRUE(Heard("result 0"));
    // And once more after the result.
    ASSERT_TRUE(room->Push(session, LoginRep(0)));
    ASSERT_TRUE(room->Push(session, kRoomRoles));
    Settle(300);
    EXPECT_EQ(rec.Only("result"), Strings{"result 0"});
    EXPECT_EQ(1u, rec.Count("state 5"));
}

// A room log-in reply that comes on another of the client's sessions while the room's is awaited
// is not taken for the room's.
TEST_F(RoomRoad, ARoomReplyOnAnotherSessionIsNotTheRooms) {
    room->SetReplies(6501, {});
    ASSERT_EQ(1, Startup(14));
    ASSERT_TRUE(Received(*room, 1));
    const uint16_t other = OpenOtherSession();
    ASSERT_NE(0u, other);
    ASSERT_TRUE(group->Push(group->Sessions().back(), LoginRep(0)));
    ASSERT_TRUE(group->Push(group->Sessions().back(), kRoomRoles));
    Settle(300);
    EXPECT_FALSE(rec.Has("state 5")) << ::testing::PrintToString(rec.calls);
    EXPECT_TRUE(rec.Only("result").empty());
    // The room's own answer is still taken.
    ASSERT_TRUE(room->Push(room->Sessions().back(), LoginRep(0)));
    ASSERT_TRUE(room->Push(room->Sessions().back(), kRoomRoles));
    ASSERT_TRUE(Heard("result 0"));
    c.GetSessionManager()->CloseSession(other);
}

// The room's other messages (role permissions, translations, the locked room's waiting) count
// only when they come on the room's session: role permissions from another session do not end
// the start-up.
TEST_F(RoomRoad, TheRoomsOtherMessagesOnAnotherSessionAreNotTheRooms) {
    room->SetReplies(6501, {LoginRep(0)});
    ASSERT_EQ(1, Startup(14));
    ASSERT_TRUE(Heard("state 8"));
    ASSERT_TRUE(loop.RunUntil([&] { return startup.GetLoginModuleCount() == 0; }, kBoundMs));
    const uint16_t other = OpenOtherSession();
    ASSERT_NE(0u, other);
    for (const char* text : {kLockedWaiting, kTranslations, kRoomRoles})
        ASSERT_TRUE(group->Push(group->Sessions().back(), text));
    Settle(300);
    EXPECT_TRUE(rec.Only("result").empty()) << ::testing::PrintToString(rec.calls);
    EXPECT_FALSE(rec.Has("state 4"));
    ASSERT_TRUE(room->Push(room->Sessions().back(), kRoomRoles));
    ASSERT_TRUE(Heard("result 0"));
    c.GetSessionManager()->CloseSession(other);
}

// A room log-in started again while the client is still in a room leaves that room's session
// instead of keeping it open beside the new one.
TEST_F(RoomRoad, AStartAgainClosesTheRoomSessionItReplaces) {
    ASSERT_NO_FATAL_FAILURE(StartRoom());
    const uint16_t first = room->Sessions().back();
    startup.Done();
    rec.calls.clear();
    ASSERT_NO_FATAL_FAILURE(StartRoom());
    ASSERT_TRUE(loop.RunUntil([&] {
        const auto closed = room->Closed();
        return std::find(closed.begin(), closed.end(), first) != closed.end();
    }, kBoundMs)) << ::testing::PrintToString(room->Closed());
    EXPECT_EQ(2u, room->Sessions().size());
}

// An action destroyed while its reply is under way leaves no trace in its processor: the reply
// reaches nobody.
TEST_F(RoomRoad, AnActionDestroyedWhileItsReplyIsUnderWayHearsNothing) {
    front->SetReplies(30000, {});
    front->SetReplies(30002, {});
    const std::string userReply = "<cmd id=\"30001\"><Result val=\"0\"/><LocalNodeID val=\"node-1\"/><LocalUserID val=\"1001\"/></cmd>";
    const std::string listReply = "<cmd id=\"30003\"><Result val=\"0\"/><RoomNodeID val=\"rn\"/></cmd>";
    struct Case {
        const char* name;
        ConfStateEnum state;
        // Starts a fresh action with a request to the front server left unanswered.
        std::function<std::unique_ptr<IAction>()> start;
        std::string reply;
    };
    const std::vector<Case> cases = {
        {"log-in", ConfState_Login,
         [&] {
             auto a = std::make_unique<CLoginServerAction>();
             a->SetEventProcessor(Processor(ConfState_Login));
             a->SetNotify(&rec);
             EXPECT_EQ(1, a->LoginServer());
             return std::unique_ptr<IAction>(std::move(a));
         },
         userReply},
        {"front server", ConfState_LoginFrontServer,
         [&] {
             auto a = std::make_unique<LoginFrontServerAction>();
             a->SetEventProcessor(Processor(ConfState_LoginFrontServer));
             a->SetNotify(&rec);
             EXPECT_EQ(1, a->LoginServer());
             return std::unique_ptr<IAction>(std::move(a));
         },
         userReply},
        {"room selection", ConfState_SelectRoom,
         [&] {
             auto a = std::make_unique<CSelectRoomAction>();
             a->SetEventProcessor(Processor(ConfState_SelectRoom));
             a->SetNotify(&rec);
             EXPECT_EQ(1, a->StartSelectRoom());
             return std::unique_ptr<IAction>(std::move(a));
         },
         listReply},
        {"start-up", ConfState_StartupRoom,
         [&] {
             auto a = std::make_unique<CStartupRoomAction>();
             a->SetEventProcessor(Processor(ConfState_StartupRoom));
             a->SetNotify(&rec);
             EXPECT_EQ(1, a->StartupMeetingRoom(14));
             return std::unique_ptr<IAction>(std::move(a));
         },
         userReply},
    };
    startup.SetEventProcessor(nullptr);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        rec.calls.clear();
        c.GetStateController()->setCurState(k.state);
        if (k.state == ConfState_SelectRoom && c.GetLoginSessionID() == 0) {
            // The selection runs on an open login session.
            front->SetReplies(30000, {userReply});
            CLoginServerAction login;
            login.SetEventProcessor(Processor(ConfState_Login));
            login.SetNotify(&rec);
            c.GetStateController()->setCurState(ConfState_Login);
            ASSERT_EQ(1, login.LoginServer());
            ASSERT_TRUE(Heard("result 0"));
            front->SetReplies(30000, {});
            rec.calls.clear();
            c.GetStateController()->setCurState(k.state);
        }
        const size_t before = front->Requests().size();
        std::unique_ptr<IAction> action = k.start();
        ASSERT_TRUE(Received(*front, before + 1));
        action.reset();
        EXPECT_EQ(nullptr, Processor(k.state)->GetConfEventCallback());
        const Strings heard = rec.calls;
        ASSERT_TRUE(front->Push(front->Requests().back().session, k.reply));
        Settle(300);
        EXPECT_EQ(heard, rec.calls);
        c.CloseLoginSession();
    }
}

// Starts and log-ins repeated back to back, and cancelled while their replies are under way:
// only the last one is answered, once, and every session before it is closed.
TEST_F(RoomRoad, StartsAndLogInsRepeatedBackToBackEndOnce) {
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(1, Startup(14));
        startup.CancelStartup();
    }
    ASSERT_EQ(1, Startup(14));
    ASSERT_EQ(1, Startup(14));
    ASSERT_TRUE(Heard("result 0")) << ::testing::PrintToString(rec.calls);
    Settle(300);
    EXPECT_EQ(rec.Only("result"), Strings{"result 0"});
    EXPECT_EQ(1u, rec.Count("state 5"));
    EXPECT_TRUE(rec.Only("closed").empty());
    EXPECT_TRUE(rec.Only("create failed").empty());
    EXPECT_EQ(1u, room->Sessions().size());
    startup.Done();
    c.ExitRoom();

    rec.calls.clear();
    CLoginServerAction login;
    login.SetEventProcessor(Processor(ConfState_Login));
    login.SetNotify(&rec);
    c.GetStateController()->setCurState(ConfState_Login);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(1, login.LoginServer());
    ASSERT_TRUE(Heard("result 0"));
    Settle(300);
    EXPECT_EQ(rec.calls, Strings{"result 0"});
    const uint16_t kept = c.GetLoginSessionID();
    EXPECT_NE(0u, kept);
    login.CancelLogin();
    EXPECT_EQ(0u, c.GetLoginSessionID());
    ASSERT_TRUE(loop.RunUntil([&] { return front->Closed().size() == front->Sessions().size(); }, kBoundMs))
        << front->Sessions().size() << " sessions, " << front->Closed().size() << " closed";
}

// A front server's reply that comes on another of the client's sessions while the login
// session's is awaited is not taken for the front server's.
TEST_F(RoomRoad, AFrontReplyOnAnotherSessionIsNotTheFrontServers) {
    const std::string userReply = "<cmd id=\"30001\"><Result val=\"0\"/><LocalNodeID val=\"node-1\"/>"
                                  "<LocalUserID val=\"1001\"/></cmd>";
    front->SetReplies(30000, {});
    CLoginServerAction login;
    login.SetEventProcessor(Processor(ConfState_Login));
    login.SetNotify(&rec);
    struct Road {
        const char* name;
        ConfStateEnum state;
        std::function<int()> start;
        const char* heard;
    };
    for (const Road& r : {Road{"log-in", ConfState_Login, [&] { return login.LoginServer(); }, "result 0"},
                          Road{"start-up", ConfState_StartupRoom, [&] { return startup.StartupMeetingRoom(2); },
                               "state 11"}}) {
        SCOPED_TRACE(r.name);
        rec.calls.clear();
        c.GetStateController()->setCurState(r.state);
        const size_t before = front->Requests().size();
        ASSERT_EQ(1, r.start());
        ASSERT_TRUE(Received(*front, before + 1));
        const uint16_t other = OpenOtherSession();
        ASSERT_NE(0u, other);
        ASSERT_TRUE(group->Push(group->Sessions().back(), userReply));
        Settle(300);
        EXPECT_FALSE(rec.Has(r.heard)) << ::testing::PrintToString(rec.calls);
        ASSERT_TRUE(front->Push(front->Requests().back().session, userReply));
        ASSERT_TRUE(Heard(r.heard));
        c.GetSessionManager()->CloseSession(other);
        c.CloseLoginSession();
    }
}

TEST_F(RoomRoad, ARoomPasswordAskedTwiceByOneReplyIsAskedOnce) {
    front->SetReplies(30004, {RoomLoginReply("", 8457), RoomLoginReply("", 8457)});
    ASSERT_EQ(1, Startup(14));
    ASSERT_TRUE(Heard("password 1"));
    Settle(300);
    EXPECT_EQ(1u, rec.Count("password 1"));
}

TEST_F(RoomRoad, SessionFailuresEndInTheirNotification) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* heard;
    };
    const std::vector<Case> cases = {
        {"the room server closes the session", [&] { room->SetReplies(6501, {FakeConfServer::kCloseSession}); },
         "closed"},
        {"the front server closes the session", [&] { front->SetReplies(30000, {FakeConfServer::kCloseSession}); },
         "closed"},
        {"the front server closes the session at the room log-in",
         [&] { front->SetReplies(30004, {FakeConfServer::kCloseSession}); }, "closed"},
        {"the room server closes the session of a user waiting in the locked room",
         [&] { room->SetReplies(6501, {kLockedWaiting, FakeConfServer::kCloseSession}); }, "closed"},
        {"the room server closes the session after its answer, before the role permissions",
         [&] { room->SetReplies(6501, {LoginRep(0), FakeConfServer::kCloseSession}); }, "closed"},
        {"the front server refuses the connection",
         [&] {
             LoginParam login;
             c.GetLoginInfoFromCache(&login);
             login.strLoginAddrLink = "TCP:127.0.0.1:" + std::to_string(zmtest::FreeTcpPort());
             c.SetLoginInfoToCache(login);
         },
         "create failed"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        rec.calls.clear();
        k.arrange();
        ASSERT_EQ(1, Startup(14));
        ASSERT_TRUE(Heard(k.heard)) << ::testing::PrintToString(rec.calls);
        EXPECT_TRUE(rec.Only("result").empty());
        EXPECT_EQ(0u, c.GetLoginSessionID());
        EXPECT_EQ(0u, c.GetMainSessionID());
        room->SetReplies(6501, {LoginRep(0), kRoomRoles});
        front->SetReplies(30000, {"<cmd id=\"30001\"><Result val=\"0\"/><LocalNodeID val=\"node-1\"/>"
                                  "<LocalUserID val=\"1001\"/></cmd>"});
        front->SetReplies(30004, {RoomLoginReply(RoomServerEntry(roomLink))});
        Settle();
        EXPECT_TRUE(rec.Only("result").empty()) << ::testing::PrintToString(rec.calls);
    }
}

TEST_F(RoomRoad, NothingStartsWithoutANotifyTarget) {
    CStartupRoomAction silent;
    silent.SetEventProcessor(Processor(ConfState_StartupRoom));
    c.GetStateController()->setCurState(ConfState_StartupRoom);
    EXPECT_EQ(0, silent.StartupMeetingRoom(14));
    CLoginServerAction login;
    EXPECT_EQ(0, login.LoginServer());
    LoginFrontServerAction frontLogin;
    EXPECT_EQ(0, frontLogin.LoginServer());
    CSwitchGroupRoomAction groupSwitch;
    groupSwitch.SetEventProcessor(Processor(ConfState_SwitchGroup));
    EXPECT_EQ(0, groupSwitch.Excute());
    CSwitchMainRoomAction mainSwitch;
    EXPECT_EQ(0, mainSwitch.Excute());
    Settle();
    EXPECT_TRUE(room->Sessions().empty());
    EXPECT_TRUE(group->Sessions().empty());
    EXPECT_TRUE(front->Sessions().empty());
    EXPECT_EQ(0u, c.GetLoginSessionID());
}

// ---- video settings of the room ----

TEST_F(RoomRoad, TheRoomsVideoSettingsAreStoredPerCamera) {
    fakeav::Locked([](fakeav::Settings& s) { s.video.cameras = {L"Cam A", L"Cam B"}; });
    const std::string serverAV =
        "<AVSetting><UseSetting val=\"1\"/><VideoCodec val=\"7\"/><VideoQuality val=\"4\"/>"
        "<VideoBitrate val=\"900\"/><VideoSize val=\"7\"/></AVSetting>";
    CConfConfig& config = *c.GetConfConfig();
    VideoParam defaults;
    config.GetDefaultVideoParam(defaults);
    struct Case {
        const char* name;
        std::string avSetting;
        bool sameUserAndRoom;
        int32_t encoder;
        int32_t bitrate;
    };
    // The room configuration caps the size at 640 x 480 and the bit rate at 300 kbit/s.
    const std::vector<Case> cases = {
        {"server settings", serverAV, false, 7, 300000},
        {"client settings", "", false, defaults.nEncoderID, 300000},
        {"same user and room: nothing recomputed", serverAV, true, 55, 123},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        rec.calls.clear();
        tagUserLastConfigInfo last;
        last.dwUserID = k.sameUserAndRoom ? kRoomUserID : 1;
        last.dwRoomID = kRoomID;
        config.WriteUserLastConfigInfo(last);
        VideoParam marker;
        marker.nEncoderID = 55;
        marker.nBitrate = 123;
        for (uint8_t i = 0; i < 2; ++i) config.WriteVideoParam(marker, i);
        room->SetReplies(6501, {LoginRep(0, k.avSetting), kRoomRoles});
        c.CloseMainSession();
        ASSERT_EQ(1, Startup(8 | 4 | 2));
        ASSERT_TRUE(Heard("result 0")) << ::testing::PrintToString(rec.calls);
        for (uint8_t i = 0; i < 2; ++i) {
            VideoParam stored;
            config.ReadVideoParam(stored, i);
            EXPECT_EQ(k.encoder, stored.nEncoderID) << int(i);
            EXPECT_EQ(k.bitrate, stored.nBitrate) << int(i);
            if (!k.sameUserAndRoom) {
                EXPECT_LE(stored.nWidth, 640) << int(i);
                EXPECT_EQ(15, stored.nFrameRate) << int(i);  // the client's, below the room's
            }
        }
        config.ReadUserLastConfigInfo(last);
        EXPECT_EQ(kRoomUserID, last.dwUserID);
        EXPECT_EQ(kRoomID, last.dwRoomID);
        RoomUserInfo local;
        ASSERT_TRUE(c.GetUserManager().GetUser(kRoomUserID, local));
        const auto& channels = local.vclMgr.GetChannelMap();
        ASSERT_EQ(2u, channels.size());
        EXPECT_EQ("Cam B", channels.at(1).strName);
        startup.Done();
        c.ExitRoom();
    }
}

// ---- the log-in and front-server roads ----

TEST_F(RoomRoad, ASecondLogInClosesTheFirstSession) {
    CLoginServerAction login;
    login.SetEventProcessor(Processor(ConfState_Login));
    login.SetNotify(&rec);
    c.GetStateController()->setCurState(ConfState_Login);
    front->SetReplies(30000, {});
    ASSERT_EQ(1, login.LoginServer());
    ASSERT_TRUE(Received(*front, 1));
    const uint16_t first = c.GetLoginSessionID();
    front->SetReplies(30000, {"<cmd id=\"30001\"><Result val=\"0\"/><LocalNodeID val=\"node-7\"/>"
                              "<LocalUserID val=\"77\"/></cmd>"});
    ASSERT_EQ(1, login.LoginServer());
    EXPECT_NE(first, c.GetLoginSessionID());
    ASSERT_TRUE(Heard("result 0"));
    ASSERT_TRUE(loop.RunUntil([&] { return front->Closed().size() == 1; }, kBoundMs));
    EXPECT_EQ(front->Sessions().front(), front->Closed().front());
    // The session stays open for the room start-up, and the action hears no more of it.
    EXPECT_NE(0u, c.GetLoginSessionID());
    EXPECT_EQ(nullptr, Processor(ConfState_Login)->GetConfEventCallback());
    EXPECT_EQ("node-7", c.GetLocalDomainInfo().strLocalNodeID);
    EXPECT_EQ(77u, c.GetLocalDomainInfo().dwLocalUserID);
    EXPECT_EQ(1u, rec.calls.size());

    // A start-up with the front server's room log-in goes on on that session.
    startup.Done();
    rec.calls.clear();
    ASSERT_EQ(1, Startup(12));
    ASSERT_TRUE(Heard("result 0")) << ::testing::PrintToString(rec.calls);
    EXPECT_EQ(Ids(*front), (Strings{"30000", "30000", "30004"}));
    EXPECT_EQ(front->Requests()[1].session, front->Requests()[2].session);
}

TEST_F(RoomRoad, FrontServerRoomLists) {
    LoginFrontServerAction frontLogin;
    frontLogin.SetEventProcessor(Processor(ConfState_LoginFrontServer));
    frontLogin.SetNotify(&rec);
    c.GetStateController()->setCurState(ConfState_LoginFrontServer);
    EXPECT_EQ(0, frontLogin.QueryRoomList());  // no login session yet
    ASSERT_EQ(1, frontLogin.LoginServer());
    ASSERT_TRUE(Heard("result 0"));
    ASSERT_EQ(1, frontLogin.QueryRoomList());
    ASSERT_TRUE(Heard("rooms top 900:Room A 901:Room B"));
    EXPECT_EQ(2u, c.GetRoomList().size());

    // An empty list is a list too; the container's list is the new one.
    front->SetReplies(30002, {"<cmd id=\"30003\"><Result val=\"0\"/><RoomNodeID val=\"rn\"/></cmd>"});
    ASSERT_EQ(1, frontLogin.QueryRoomList());
    ASSERT_TRUE(Heard("rooms"));
    EXPECT_TRUE(c.GetRoomList().empty());

    // The room selection loads the list again on the same session, and cancelling it logs out.
    CSelectRoomAction select;
    select.SetEventProcessor(Processor(ConfState_SelectRoom));
    select.SetNotify(&rec);
    frontLogin.LoginDone();
    c.GetStateController()->setCurState(ConfState_SelectRoom);
    front->SetReplies(30002, {"<cmd id=\"30003\"><Result val=\"0\"/><RoomNodeID val=\"rn\"/>"
                              "<RoomInfo><RoomID val=\"902\"/><Name val=\"Room C\"/></RoomInfo></cmd>"});
    ASSERT_EQ(1, select.StartSelectRoom());
    ASSERT_TRUE(Heard("select rooms 902:Room C"));
    const size_t before = front->Requests().size();
    ASSERT_EQ(1, select.CancelSelectRoom());
    ASSERT_TRUE(Received(*front, before + 1));
    EXPECT_EQ(30010, front->Requests()[before].id);
    EXPECT_EQ(0u, c.GetLoginSessionID());
    ASSERT_TRUE(loop.RunUntil([&] { return front->Closed().size() == 1; }, kBoundMs));
    EXPECT_EQ(0, select.StartSelectRoom());
    const auto requests = front->Requests();
    for (const auto& r : requests) EXPECT_EQ(requests[0].session, r.session) << r.id;
}

TEST_F(RoomRoad, ARefusedUserLogInLogsOutAndClosesTheSession) {
    front->SetReplies(30000, {"<cmd id=\"30001\"><Result val=\"8200\"/></cmd>"});
    struct Road {
        const char* name;
        ConfStateEnum state;
        std::function<int()> start;
    };
    CLoginServerAction login;
    LoginFrontServerAction frontLogin;
    login.SetEventProcessor(Processor(ConfState_Login));
    login.SetNotify(&rec);
    frontLogin.SetEventProcessor(Processor(ConfState_LoginFrontServer));
    frontLogin.SetNotify(&rec);
    for (const Road& r : {Road{"log-in", ConfState_Login, [&] { return login.LoginServer(); }},
                          Road{"front server", ConfState_LoginFrontServer, [&] { return frontLogin.LoginServer(); }}}) {
        SCOPED_TRACE(r.name);
        rec.calls.clear();
        const size_t before = front->Requests().size();
        const size_t closed = front->Closed().size();
        c.GetStateController()->setCurState(r.state);
        ASSERT_EQ(1, r.start());
        ASSERT_TRUE(Heard("result 8200"));
        ASSERT_TRUE(Received(*front, before + 2));
        EXPECT_EQ(30010, front->Requests()[before + 1].id);
        EXPECT_EQ(0u, c.GetLoginSessionID());
        ASSERT_TRUE(loop.RunUntil([&] { return front->Closed().size() == closed + 1; }, kBoundMs));
    }
    login.Done();
    frontLogin.Done();
}

TEST_F(RoomRoad, TheFrontServerClosingTheLoginSessionIsReported) {
    front->SetReplies(30000, {FakeConfServer::kCloseSession});
    CLoginServerAction login;
    login.SetEventProcessor(Processor(ConfState_Login));
    login.SetNotify(&rec);
    c.GetStateController()->setCurState(ConfState_Login);
    ASSERT_EQ(1, login.LoginServer());
    ASSERT_TRUE(Heard("closed"));
    EXPECT_EQ(0u, c.GetLoginSessionID());
    EXPECT_TRUE(rec.Only("result").empty());
    login.Done();
}

// ---- room switches ----

class RoomSwitch : public RoomRoad {
protected:
    // In the room, then into the group room's preparation.
    void EnterGroupRoomData(uint32_t userCount) {
        ASSERT_NO_FATAL_FAILURE(StartRoom());
        startup.Done();
        rec.calls.clear();
        GroupRoomInfo g;
        g.dwRoomID = 77;
        g.strTheme = "Group 1";
        g.strRoomSrvNodeID = "g-node";
        g.strSrvAddr = groupLink;
        g.strToken = "g-tok";
        c.AddGroupRoom({g});
        ASSERT_EQ(1, c.ReadySwitchGroupRoom(77));
        c.GetCurrentRoomInfo().dwCurUserCount = userCount;
        groupAction.SetEventProcessor(Processor(ConfState_SwitchGroup));
        groupAction.SetNotify(&rec);
        c.GetStateController()->setCurState(ConfState_SwitchGroup);
    }
    void TearDown() override {
        groupAction.Done();
        RoomRoad::TearDown();
    }
    CSwitchGroupRoomAction groupAction;
};

// A group room whose session cannot be requested: the failure is told, and the switch is
// reported under way all the same (the bridge hears both and decides).
TEST_F(RoomSwitch, ASessionThatCannotBeRequestedStillReportsTheSwitchUnderWay) {
    ASSERT_NO_FATAL_FAILURE(EnterGroupRoomData(0));
    c.GetCurrentRoomInfo().lsService.clear();
    EXPECT_EQ(1, groupAction.Excute());
    EXPECT_EQ(rec.calls, (Strings{"create failed", "state 9"}));
    Settle();
    EXPECT_TRUE(group->Sessions().empty());
}

TEST_F(RoomSwitch, IntoAGroupRoomAndBack) {
    ASSERT_NO_FATAL_FAILURE(EnterGroupRoomData(0));
    ASSERT_EQ(1, groupAction.Excute());
    EXPECT_EQ(rec.calls, (Strings{"state 2", "state 9"}));
    ASSERT_TRUE(Heard("result 0")) << ::testing::PrintToString(rec.calls);
    const auto groupRequests = group->Requests();
    ASSERT_FALSE(groupRequests.empty());
    const FakeConfServer::Request& login = groupRequests[0];
    EXPECT_EQ(6501, login.id);
    EXPECT_EQ("?", Field(login, "ShortNumber"));
    EXPECT_EQ("g-node", Field(login, "RoomSrvNodeID"));
    EXPECT_EQ("77", Field(login, "RoomID"));
    EXPECT_EQ("g-tok", Field(login, "Token"));
    EXPECT_EQ("", Field(login, "DeviceID"));
    EXPECT_EQ("alice", Field(login, "UserName"));
    EXPECT_EQ("Room A", c.GetCurrentRoomInfo().strRoomName);
    EXPECT_NE(nullptr, c.GetUserManager().GetLocalUser());
    groupAction.Done();
    // Nothing of the group room's main session reaches the action any more.
    EXPECT_EQ(nullptr, Processor(ConfState_SwitchGroup)->GetConfEventCallback());

    // Back: without media the main room is reported at once, inside Excute.
    rec.calls.clear();
    c.SetMultiAVMP(nullptr);
    ASSERT_EQ(1, c.ReadySwitchMainRoom());
    CSwitchMainRoomAction mainAction;
    mainAction.SetNotify(&rec);
    c.GetStateController()->setCurState(ConfState_SwitchMain);
    ASSERT_EQ(1, mainAction.Excute());
    EXPECT_EQ(rec.calls, (Strings{"state 10", "result 0"}));
    EXPECT_EQ(kRoomUserID, c.GetLocalUserID());
    EXPECT_NE(nullptr, c.GetUserManager().GetLocalUser());
    mainAction.Done();
}

// With a media component the switches take its log-in as done: the container hands the media
// notify record to no component, so no media result comes to wait for.
TEST_F(RoomSwitch, WithAMediaComponentBothSwitchesEndAtOnce) {
    ASSERT_NO_FATAL_FAILURE(EnterGroupRoomData(0));
    ASSERT_NE(nullptr, c.GetMultiAVMP());
    ASSERT_EQ(1, groupAction.Excute());
    ASSERT_TRUE(Heard("result 0")) << ::testing::PrintToString(rec.calls);
    groupAction.Done();

    rec.calls.clear();
    ASSERT_EQ(1, c.ReadySwitchMainRoom());
    const size_t sourcesBefore = fakeav::Calls("MultiAVMP", 0, "AddSource ").size();
    CSwitchMainRoomAction mainAction;
    mainAction.SetNotify(&rec);
    c.GetStateController()->setCurState(ConfState_SwitchMain);
    ASSERT_EQ(1, mainAction.Excute());
    EXPECT_EQ(rec.calls, (Strings{"state 10", "result 0"}));
    EXPECT_GT(fakeav::Calls("MultiAVMP", 0, "AddSource ").size(), sourcesBefore);
    // A media result coming late changes nothing.
    mainAction.OnAVMPLoginResult(4097);
    EXPECT_EQ(rec.calls, (Strings{"state 10", "result 0"}));
    mainAction.Done();
}

TEST_F(RoomSwitch, AGroupRoomLogInCarriesTheUserCountAsShortNumber) {
    ASSERT_NO_FATAL_FAILURE(EnterGroupRoomData(5));
    ASSERT_EQ(1, groupAction.Excute());
    ASSERT_TRUE(Received(*group, 1));
    EXPECT_EQ("5", Field(group->Requests()[0], "ShortNumber"));
}

TEST_F(RoomSwitch, AGroupRoomClosingItsSessionIsReportedWithoutLeaving) {
    ASSERT_NO_FATAL_FAILURE(EnterGroupRoomData(0));
    group->SetReplies(6501, {FakeConfServer::kCloseSession});
    ASSERT_EQ(1, groupAction.Excute());
    ASSERT_TRUE(Heard("closed"));
    EXPECT_TRUE(rec.Only("result").empty());
    // The main room's session is still kept for the way back.
    EXPECT_TRUE(c.IsInGroupRoom());
    EXPECT_NE(0u, c.GetMainRoomSessionID());
}

// The main room's session, kept for the way back, closing during the switch is reported too.
TEST_F(RoomSwitch, TheKeptMainRoomSessionClosingIsReported) {
    ASSERT_NO_FATAL_FAILURE(EnterGroupRoomData(0));
    group->SetReplies(6501, {});
    ASSERT_EQ(1, groupAction.Excute());
    ASSERT_TRUE(Received(*group, 1));
    ASSERT_TRUE(room->Push(room->Sessions().back(), FakeConfServer::kCloseSession));
    ASSERT_TRUE(Heard("closed")) << ::testing::PrintToString(rec.calls);
    EXPECT_TRUE(rec.Only("result").empty());
    EXPECT_TRUE(c.IsInGroupRoom());
}

TEST_F(RoomSwitch, AGroupRoomAskingForItsPasswordAsksTheUser) {
    ASSERT_NO_FATAL_FAILURE(EnterGroupRoomData(0));
    group->SetReplies(6501, {LoginRep(8457)});
    ASSERT_EQ(1, groupAction.Excute());
    ASSERT_TRUE(Heard("password 0"));
    EXPECT_TRUE(rec.Only("result").empty());
}

}  // namespace
