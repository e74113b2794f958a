// The conference states driven as the bridge drives them: the states come from the container's
// controller, a recording callback listens to all of them, and the test calls their operations
// or hands them state events. The container is not started (no session manager: a session the
// actions ask for cannot be made); the writer sends through a recording session manager on a
// pretended login session, so the messages the actions write show up in the record.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "CoreTestLog.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "meetingcore/core/ConfStates.h"
#include "meetingcore/protocol/MsgMgr.h"
#include "meetingcore/protocol/SessionEventProcessor.h"
#include "platform/MainLoop.h"
#include "tests/support/RecordingSessionManager.h"
#include "tests/support/TestSupport.h"

// Allocations without exceptions fail on demand: the n-th one from now returns null (0: none).
namespace {
int g_failNothrowIn = 0;
}  // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (g_failNothrowIn > 0 && --g_failNothrowIn == 0) return nullptr;
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

namespace {

using Calls = std::vector<std::string>;
using Posted = std::vector<std::pair<int, int64_t>>;

constexpr uint16_t kLoginSession = 21;
constexpr uint16_t kRoomSession = 22;

// The state events as the hub delivers them (after the controller took them).
class PostedEvents : public MsgHandler {
public:
    int handleMsg(void* msg) override {
        const auto* r = static_cast<const MsgMgrRecord*>(msg);
        if (r != nullptr && r->nMsgID == MSGMGR_CONF_STATE) events.emplace_back(static_cast<int>(r->wParam), r->lParam);
        return 0;
    }
    Posted events;
};

// Every hook of every state and every notification of their actions, in order. Before each
// call, and at the end of a case, what the actions did meanwhile is put in between: the
// start-up mode they were given ("mode N"), the messages written ("sent N") and the login
// session closed.
class Recorder : public NoneConfStateCallBack,
                 public LoginConfStateCallback,
                 public LoginFrontServerConfStateCallback,
                 public SelectRoomConfStateCallback,
                 public StartuptRoomConfStateCallback,
                 public SwitchGroupConfStateCallback,
                 public SwitchMainConfStateCallback,
                 public MainRoomConfStateCallback {
public:
    void OnAccountLogin() override { Add("account login"); }
    void OnReservedAccountEvent() override { Add("reserved 1"); }
    void OnActionResult(int r) override { Add("result " + std::to_string(r)); }
    void OnSessionClosed() override { Add("closed"); }
    void OnSessionCreateFailed() override { Add("create failed"); }
    void OnCancelLogin() override { Add("cancel login"); }
    void OnReservedCancelEvent() override { Add("reserved 4"); }
    void OnLoadRoomList(const std::list<RoomInfo>&, bool) override { Add("rooms"); }
    void OnStartupRoom() override { Add("startup room"); }
    void LoadRoomList(const std::list<RoomInfo>&, bool) override { Add("select rooms"); }
    void ResetRoomList() override {}
    void OnSelectRoom() override { Add("select room"); }
    void OnSelectedRoom() override { Add("selected room"); }
    void OnCancelSelectRoom() override { Add("cancel select"); }
    void OnUserCancel() override { Add("user cancel"); }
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
    void OnReservedMainRoomEvent() override { Add("reserved 14"); }
    void OnReservedMainRoomEvent2() override { Add("reserved 15"); }
    void OnExitMainRoom() override { Add("exit main room"); }
    void OnSetRoomMode(uint8_t mode) override {
        Add("room mode " + std::to_string(mode));
        if (onRoomMode) onRoomMode();
    }
    void OnSetRoomLock(uint8_t lock) override { Add("room lock " + std::to_string(lock)); }
    void OnAddFile(const WFILELISTITEM*) override {}
    void OnDelFile(const _GUID*) override {}
    void OnAddDir(const WFILELISTITEM*) override {}
    void OnDelDir(const _GUID*) override {}
    void OnRenameRep(const _GUID&, const wchar_t*, uint16_t) override {}
    void OnMoveFileRep(const _GUID&, const _GUID&, uint16_t) override {}

    void Flush() {
        CConfDataContainer& c = CConfDataContainer::getInstance();
        auto* startup = static_cast<StartupRoomConfState*>(c.GetStateController()->getStateObj(ConfState_StartupRoom));
        if (startup->GetAction()->GetStartupMode() != mode) {
            mode = startup->GetAction()->GetStartupMode();
            calls.push_back("mode " + std::to_string(mode));
        }
        const auto frames = sessions->Frames();
        for (size_t i = framesSeen; i < frames.size(); ++i) {
            const std::string text = zmtest::RecordingSessionManager::Text(frames[i]);
            const size_t at = text.find("id=\"");
            calls.push_back("sent " + (at == std::string::npos ? text : text.substr(at + 4, text.find('"', at + 4) - at - 4)));
        }
        framesSeen = frames.size();
        if (loginOpen && c.GetLoginSessionID() == 0) calls.push_back("login closed");
        loginOpen = c.GetLoginSessionID() != 0;
    }
    // A fresh record: the actions' traces so far are taken as seen.
    void Reset() {
        Flush();
        calls.clear();
    }

    Calls calls;
    zmtest::RecordingSessionManager* sessions = nullptr;
    std::function<void()> onRoomMode;

private:
    void Add(const std::string& call) {
        Flush();
        calls.push_back(call);
    }
    uint32_t mode = 0;
    size_t framesSeen = 0;
    bool loginOpen = false;
};

// A state event handed to the state as the controller hands it.
int Deliver(ConfState* state, int event, int64_t step = 0) {
    MsgMgrRecord r;
    r.nMsgID = MSGMGR_CONF_STATE;
    r.wParam = static_cast<uint64_t>(event);
    r.lParam = step;
    return state->handleMsg(&r);
}

class ConfStates : public ::testing::Test {
protected:
    void SetUp() override {
        MsgMgr::getInstance()->addMsgHandler(&posted);
        sessions.AddSession(kLoginSession);
        sessions.AddSession(kRoomSession);
        ASSERT_TRUE(c.GetMsgProcessor().Init(&sessions));
        rec.sessions = &sessions;
        Listen(true);
    }
    void TearDown() override {
        main()->ExitMainMeetingRoom();
        loop.RunUntilIdle();
        Listen(false);
        c.SetLoginSessionID(0);
        c.SetMainSessionID(0);
        c.ClearRoomList();
        // The next test (or the next round of --gtest_repeat) starts from a room with no switches set.
        c.GetCurrentRoomInfo() = RoomInfo();
        c.GetMsgProcessor().Release();
        ctl->setCurState(ConfState_None);
        MsgMgr::getInstance()->removeMsgHandler(&posted);
    }

    // The recorder as every state's callback, or none.
    void Listen(bool on) {
        Recorder* r = on ? &rec : nullptr;
        none()->m_pCallBack = r;
        login()->SetCallback(r);
        select()->SetCallback(r);
        front()->SetCallback(r);
        startup()->SetCallback(r);
        main()->SetCallBack(r);
        group()->SetCallback(r);
        back()->SetCallback(r);
    }
    // A case starts logged in at the front server, on the login session, with a room listed.
    void Prepare(ConfStateEnum current) {
        c.SetLoginSessionID(kLoginSession);
        c.GetMsgProcessor().SetSessionID(kLoginSession);
        RoomInfo room;
        room.dwRoomID = 900;
        c.AddRoomListInfo({room});
        startup()->GetAction()->StartupMeetingRoom(0);  // no notify target yet: only the mode
        ctl->setCurState(current);
        posted.events.clear();
        rec.Reset();
    }

public:
    NoneConfState* none() { return static_cast<NoneConfState*>(ctl->getStateObj(ConfState_None)); }
    LoginConfState* login() { return static_cast<LoginConfState*>(ctl->getStateObj(ConfState_Login)); }
    SelectRoomConfState* select() { return static_cast<SelectRoomConfState*>(ctl->getStateObj(ConfState_SelectRoom)); }
    LoginFrontServerConfState* front() {
        return static_cast<LoginFrontServerConfState*>(ctl->getStateObj(ConfState_LoginFrontServer));
    }
    StartupRoomConfState* startup() { return static_cast<StartupRoomConfState*>(ctl->getStateObj(ConfState_StartupRoom)); }
    MainRoomConfState* main() { return static_cast<MainRoomConfState*>(ctl->getStateObj(ConfState_MainRoom)); }
    GroupRoomConfState* groupRoom() { return static_cast<GroupRoomConfState*>(ctl->getStateObj(ConfState_GroupRoom)); }
    SwitchGroupConfState* group() { return static_cast<SwitchGroupConfState*>(ctl->getStateObj(ConfState_SwitchGroup)); }
    SwitchMainConfState* back() { return static_cast<SwitchMainConfState*>(ctl->getStateObj(ConfState_SwitchMain)); }

protected:

    coretest::CapturedDesktopLog log;
    zmplatform::MainLoop loop;
    CConfDataContainer& c = CConfDataContainer::getInstance();
    ConfStateController* ctl = c.GetStateController();
    zmtest::RecordingSessionManager sessions;
    PostedEvents posted;
    Recorder rec;
};

// One operation or one delivered event of a state.
struct Case {
    const char* name;
    ConfStateEnum current;     // the current state before
    bool listening;            // the guard: the states' callback set
    bool meeting;              // the main room's action made first
    std::function<int(ConfStates&)> run;
    Calls calls;               // hooks, notifications and what the actions did, in order
    int returns;
    Posted posted;             // the state events the operation posted, as delivered
    ConfStateEnum after;       // the current state after
};

#define STATE_OP(state, call) [](ConfStates& t) { return t.state()->call; }
#define STATE_EVENT(state, ...) [](ConfStates& t) { return Deliver(t.state(), __VA_ARGS__); }

}  // namespace

TEST_F(ConfStates, EveryOperationAndEventOfEveryState) {
    // The front server's log-out and room log-out the leaving actions write on the login
    // session before they close it.
    const Calls leave = {"sent 30008", "sent 30010", "login closed"};
    auto with = [](Calls a, const Calls& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<Case> cases = {
        // idle
        {"UseAcountLogin", ConfState_Login, true, false, STATE_OP(none, UseAcountLogin()), {"account login"}, 1, {{0, 0}}, ConfState_None},
        {"None 0", ConfState_None, true, false, STATE_EVENT(none, 0), {"account login"}, 1, {}, ConfState_None},
        {"None 1", ConfState_None, true, false, STATE_EVENT(none, 1), {"reserved 1"}, 1, {}, ConfState_None},
        {"None other", ConfState_None, true, false, STATE_EVENT(none, 7), {}, 1, {}, ConfState_None},
        {"None unheard", ConfState_None, false, false, STATE_EVENT(none, 0), {}, 0, {}, ConfState_None},
        // user log-in: without a session manager the action's log-in fails at once
        {"Login LoginServer", ConfState_None, true, false, STATE_OP(login, LoginServer()), {"login closed", "create failed"}, 1, {{2, 0}}, ConfState_Login},
        {"Login CancelLogin", ConfState_None, true, false, STATE_OP(login, CancelLogin()), {"login closed", "cancel login"}, 1, {{22, 0}}, ConfState_Login},
        {"Login 2", ConfState_Login, true, false, STATE_EVENT(login, 2), {"login closed", "create failed"}, 1, {}, ConfState_Login},
        {"Login 2 unheard", ConfState_Login, false, false, STATE_EVENT(login, 2), {}, 1, {}, ConfState_Login},
        {"Login 22", ConfState_Login, true, false, STATE_EVENT(login, 22), {"cancel login"}, 1, {}, ConfState_Login},
        {"Login 4", ConfState_Login, true, false, STATE_EVENT(login, 4), {"reserved 4"}, 1, {}, ConfState_Login},
        {"Login 22 unheard", ConfState_Login, false, false, STATE_EVENT(login, 22), {}, 1, {}, ConfState_Login},
        {"Login other", ConfState_Login, true, false, STATE_EVENT(login, 3), {}, 0, {}, ConfState_Login},
        // room selection
        {"SelectRoom", ConfState_None, true, false, STATE_OP(select, SelectRoom()), {"sent 30002", "select room"}, 1, {{5, 0}}, ConfState_SelectRoom},
        {"SelectedRoom", ConfState_SelectRoom, true, false, STATE_OP(select, SelectedRoom()), {"selected room"}, 1, {{8, 0}}, ConfState_SelectRoom},
        {"CancelSelectRoom", ConfState_SelectRoom, true, false, STATE_OP(select, CancelSelectRoom()), {"sent 30010", "login closed", "cancel select"}, 1, {{6, 0}}, ConfState_SelectRoom},
        {"SelectRoom 5", ConfState_SelectRoom, true, false, STATE_EVENT(select, 5), {"sent 30002", "select room"}, 1, {}, ConfState_SelectRoom},
        {"SelectRoom 8", ConfState_SelectRoom, true, false, STATE_EVENT(select, 8), {"selected room"}, 1, {}, ConfState_SelectRoom},
        {"SelectRoom 6", ConfState_SelectRoom, true, false, STATE_EVENT(select, 6), {"cancel select"}, 1, {}, ConfState_SelectRoom},
        {"SelectRoom 5 unheard", ConfState_SelectRoom, false, false, STATE_EVENT(select, 5), {}, 0, {}, ConfState_SelectRoom},
        {"SelectRoom other", ConfState_SelectRoom, true, false, STATE_EVENT(select, 2), {}, 0, {}, ConfState_SelectRoom},
        // front-server log-in
        {"Front LoginServer", ConfState_None, true, false, STATE_OP(front, LoginServer()), {"login closed", "create failed"}, 1, {{2, 0}}, ConfState_LoginFrontServer},
        {"Front QueryRoomList", ConfState_None, true, false, STATE_OP(front, QueryRoomList()), {"sent 30002"}, 1, {{3, 0}}, ConfState_LoginFrontServer},
        {"Front CancelLogin", ConfState_LoginFrontServer, true, false, STATE_OP(front, CancelLogin()), {"login closed", "cancel login"}, 1, {{22, 0}}, ConfState_LoginFrontServer},
        {"Front StartupRoom", ConfState_LoginFrontServer, true, false, STATE_OP(front, StartupRoom()), {"startup room"}, 1, {{8, 0}}, ConfState_LoginFrontServer},
        {"Front 2", ConfState_LoginFrontServer, true, false, STATE_EVENT(front, 2), {"login closed", "create failed"}, 1, {}, ConfState_LoginFrontServer},
        {"Front 3", ConfState_LoginFrontServer, true, false, STATE_EVENT(front, 3), {"sent 30002"}, 1, {}, ConfState_LoginFrontServer},
        {"Front 8", ConfState_LoginFrontServer, true, false, STATE_EVENT(front, 8), {"startup room"}, 1, {}, ConfState_LoginFrontServer},
        {"Front 22", ConfState_LoginFrontServer, true, false, STATE_EVENT(front, 22), {"cancel login"}, 1, {}, ConfState_LoginFrontServer},
        {"Front 8 unheard", ConfState_LoginFrontServer, false, false, STATE_EVENT(front, 8), {}, 1, {}, ConfState_LoginFrontServer},
        {"Front other", ConfState_LoginFrontServer, true, false, STATE_EVENT(front, 5), {}, 0, {}, ConfState_LoginFrontServer},
        // room start-up: the hook, then the action with the step as its mode
        {"VeriyfyUser", ConfState_None, true, false, STATE_OP(startup, VeriyfyUser()), {"first", "mode 2", "login closed", "create failed"}, 1, {{9, 2}}, ConfState_StartupRoom},
        {"StartupMeetingRoom", ConfState_None, true, false, STATE_OP(startup, StartupMeetingRoom()), {"first", "mode 14", "login closed", "create failed"}, 1, {{9, 14}}, ConfState_StartupRoom},
        {"WhenUserSelectedRoom", ConfState_None, true, false, STATE_OP(startup, StartupMeetingRoomWhenUserSelectedRoom()), {"first", "mode 12", "sent 30004"}, 1, {{9, 12}}, ConfState_StartupRoom},
        {"WhenUpdateLater", ConfState_None, true, false, STATE_OP(startup, StartupMeetingRoomWhenUpdateLater()), {"third", "mode 14", "login closed", "create failed"}, 1, {{11, 14}}, ConfState_StartupRoom},
        {"WhenInputRoomPassWord front", ConfState_None, true, false, STATE_OP(startup, StartupMeetingRoomWhenInputRoomPassWord(true)), {"second", "mode 12", "sent 30004"}, 1, {{10, 12}}, ConfState_StartupRoom},
        {"WhenInputRoomPassWord room", ConfState_None, true, false, STATE_OP(startup, StartupMeetingRoomWhenInputRoomPassWord(false)), with({"second", "mode 8"}, with(leave, {"create failed"})), 1, {{10, 8}}, ConfState_StartupRoom},
        {"CancelStartup", ConfState_StartupRoom, true, false, STATE_OP(startup, CancelStartup()), with(leave, {"cancel startup"}), 1, {{6, 0}}, ConfState_StartupRoom},
        {"ExitStartupMeetingRoom", ConfState_StartupRoom, true, false, STATE_OP(startup, ExitStartupMeetingRoom()), leave, 1, {{22, 0}}, ConfState_None},
        {"StartupSuccess", ConfState_StartupRoom, true, false, STATE_OP(startup, StartupSuccess()), {"startup success"}, 1, {{12, 0}}, ConfState_StartupRoom},
        {"Startup 9", ConfState_StartupRoom, true, false, STATE_EVENT(startup, 9, 12), {"first", "mode 12", "sent 30004"}, 1, {}, ConfState_StartupRoom},
        {"Startup 10", ConfState_StartupRoom, true, false, STATE_EVENT(startup, 10, 12), {"second", "mode 12", "sent 30004"}, 1, {}, ConfState_StartupRoom},
        {"Startup 11", ConfState_StartupRoom, true, false, STATE_EVENT(startup, 11, 12), {"third", "mode 12", "sent 30004"}, 1, {}, ConfState_StartupRoom},
        {"Startup 6", ConfState_StartupRoom, true, false, STATE_EVENT(startup, 6), {"cancel startup"}, 1, {}, ConfState_StartupRoom},
        {"Startup 12", ConfState_StartupRoom, true, false, STATE_EVENT(startup, 12), {"startup success"}, 1, {}, ConfState_StartupRoom},
        {"Startup 22", ConfState_StartupRoom, true, false, STATE_EVENT(startup, 22), {"exit startup"}, 0, {}, ConfState_StartupRoom},
        {"Startup 9 unheard", ConfState_StartupRoom, false, false, STATE_EVENT(startup, 9, 12), {}, 0, {}, ConfState_StartupRoom},
        {"Startup other", ConfState_StartupRoom, true, false, STATE_EVENT(startup, 13), {}, 0, {}, ConfState_StartupRoom},
        // main room: the meeting's action tells the room the client is ready (6517) and asks
        // for the departments (6528)
        {"StartMainMeetingRoom", ConfState_None, true, false, STATE_OP(main, StartMainMeetingRoom()), {"sent 6517", "sent 6528", "start main room"}, 1, {{13, 0}}, ConfState_MainRoom},
        {"ExitMainMeetingRoom", ConfState_MainRoom, true, true, STATE_OP(main, ExitMainMeetingRoom()), leave, 1, {{22, 0}}, ConfState_MainRoom},
        {"ExitMainMeetingRoom outside", ConfState_MainRoom, true, false, STATE_OP(main, ExitMainMeetingRoom()), {}, 0, {}, ConfState_MainRoom},
        {"MainRoom 13", ConfState_MainRoom, true, true, STATE_EVENT(main, 13), {"start main room"}, 1, {}, ConfState_MainRoom},
        {"MainRoom 14", ConfState_MainRoom, true, true, STATE_EVENT(main, 14), {"reserved 14"}, 1, {}, ConfState_MainRoom},
        {"MainRoom 15", ConfState_MainRoom, true, true, STATE_EVENT(main, 15), {"reserved 15"}, 1, {}, ConfState_MainRoom},
        {"MainRoom 22", ConfState_MainRoom, true, true, STATE_EVENT(main, 22), {"exit main room"}, 1, {}, ConfState_MainRoom},
        {"MainRoom other", ConfState_MainRoom, true, true, STATE_EVENT(main, 12), {}, 0, {}, ConfState_MainRoom},
        {"MainRoom 13 outside", ConfState_MainRoom, true, false, STATE_EVENT(main, 13), {}, 0, {}, ConfState_MainRoom},
        {"MainRoom 13 unheard", ConfState_MainRoom, false, true, STATE_EVENT(main, 13), {}, 0, {}, ConfState_MainRoom},
        // group room: nothing sets its callback
        {"GroupRoom 18", ConfState_GroupRoom, true, false, STATE_EVENT(groupRoom, 18), {}, 0, {}, ConfState_GroupRoom},
        {"GroupRoom 22", ConfState_GroupRoom, true, false, STATE_EVENT(groupRoom, 22), {}, 0, {}, ConfState_GroupRoom},
        // switch into a group room: no session manager, so its session cannot be made
        // the failure is told, then the switch under way
        {"SwitchGroup Switch", ConfState_None, true, false, STATE_OP(group, Switch()), {"create failed", "progress 9", "first"}, 1, {{16, 0}}, ConfState_SwitchGroup},
        {"SwitchGroup CancelSwitch", ConfState_SwitchGroup, true, false, STATE_OP(group, CancelSwitch()), {"second"}, 1, {{12, 0}}, ConfState_SwitchGroup},
        {"SwitchGroup SwitchSuccess", ConfState_SwitchGroup, true, false, STATE_OP(group, SwitchSuccess()), {"third"}, 1, {{17, 0}}, ConfState_SwitchGroup},
        {"SwitchGroup 16", ConfState_SwitchGroup, true, false, STATE_EVENT(group, 16), {"first"}, 1, {}, ConfState_SwitchGroup},
        {"SwitchGroup 12", ConfState_SwitchGroup, true, false, STATE_EVENT(group, 12), {"second"}, 1, {}, ConfState_SwitchGroup},
        {"SwitchGroup 17", ConfState_SwitchGroup, true, false, STATE_EVENT(group, 17), {"third"}, 1, {}, ConfState_SwitchGroup},
        {"SwitchGroup 16 unheard", ConfState_SwitchGroup, false, false, STATE_EVENT(group, 16), {}, 0, {}, ConfState_SwitchGroup},
        {"SwitchGroup other", ConfState_SwitchGroup, true, false, STATE_EVENT(group, 20), {}, 0, {}, ConfState_SwitchGroup},
        // switch back to the main room: no session, reported inside Switch
        {"SwitchMain Switch", ConfState_None, true, false, STATE_OP(back, Switch()), {"progress 10", "result 0", "first"}, 1, {{20, 0}}, ConfState_SwitchMain},
        {"SwitchMain CancelSwitch", ConfState_SwitchMain, true, false, STATE_OP(back, CancelSwitch()), with(leave, {"second"}), 1, {{17, 0}}, ConfState_SwitchMain},
        {"SwitchMain SwitchSuccess", ConfState_SwitchMain, true, false, STATE_OP(back, SwitchSuccess()), {"third"}, 1, {{12, 0}}, ConfState_SwitchMain},
        {"SwitchMain 20", ConfState_SwitchMain, true, false, STATE_EVENT(back, 20), {"first"}, 1, {}, ConfState_SwitchMain},
        {"SwitchMain 17", ConfState_SwitchMain, true, false, STATE_EVENT(back, 17), {"second"}, 1, {}, ConfState_SwitchMain},
        {"SwitchMain 12", ConfState_SwitchMain, true, false, STATE_EVENT(back, 12), {"third"}, 1, {}, ConfState_SwitchMain},
        {"SwitchMain 20 unheard", ConfState_SwitchMain, false, false, STATE_EVENT(back, 20), {}, 0, {}, ConfState_SwitchMain},
        {"SwitchMain other", ConfState_SwitchMain, true, false, STATE_EVENT(back, 16), {}, 0, {}, ConfState_SwitchMain},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        if (k.meeting) {
            ctl->setCurState(ConfState_MainRoom);
            c.GetMsgProcessor().SetSessionID(kRoomSession);
            ASSERT_EQ(1, main()->StartMainMeetingRoom());
            loop.RunUntilIdle();
        }
        Listen(k.listening);
        Prepare(k.current);
        EXPECT_EQ(k.returns, k.run(*this));
        loop.RunUntilIdle();
        rec.Flush();
        EXPECT_EQ(k.calls, rec.calls);
        EXPECT_EQ(k.posted, posted.events);
        EXPECT_EQ(k.after, ctl->getCurState());
        Listen(true);
        main()->ExitMainMeetingRoom();
        loop.RunUntilIdle();
    }
}

// An event goes to the state current when it arrives, not to the one that posted it; two
// events posted back to back arrive in order.
TEST_F(ConfStates, EventsGoToTheStateCurrentAtDelivery) {
    // The front server's cancel leaves the current state alone: the start-up state hears 22.
    Prepare(ConfState_StartupRoom);
    EXPECT_EQ(1, front()->CancelLogin());
    EXPECT_EQ(ConfState_StartupRoom, ctl->getCurState());
    loop.RunUntilIdle();
    EXPECT_EQ((Calls{"login closed", "exit startup"}), rec.calls);
    EXPECT_EQ((Posted{{22, 0}}), posted.events);

    // Start, then cancel at once: the action is cancelled first (synchronously), then 9 and 6
    // arrive in that order; the cancel wins over the start still queued, which is neither
    // heard nor run.
    Prepare(ConfState_None);
    EXPECT_EQ(1, startup()->StartupMeetingRoomWhenUserSelectedRoom());
    EXPECT_EQ(1, startup()->CancelStartup());
    loop.RunUntilIdle();
    rec.Flush();
    EXPECT_EQ((Posted{{9, 12}, {6, 0}}), posted.events);
    EXPECT_EQ((Calls{"sent 30008", "sent 30010", "login closed", "cancel startup"}), rec.calls);

    // The same for the front server's log-in and its cancel.
    Prepare(ConfState_None);
    EXPECT_EQ(1, front()->LoginServer());
    EXPECT_EQ(1, front()->CancelLogin());
    loop.RunUntilIdle();
    rec.Flush();
    EXPECT_EQ((Posted{{2, 0}, {22, 0}}), posted.events);
    EXPECT_EQ((Calls{"login closed", "cancel login"}), rec.calls);

    // Whichever state's log-in or start-up is cancelled, no start queued before it runs: the
    // user log-in's start is dropped after the front server's cancel (both reach the log-in
    // state, current since LoginServer).
    Prepare(ConfState_None);
    EXPECT_EQ(1, login()->LoginServer());
    EXPECT_EQ(1, front()->CancelLogin());
    loop.RunUntilIdle();
    rec.Flush();
    EXPECT_EQ((Posted{{2, 0}, {22, 0}}), posted.events);
    EXPECT_EQ((Calls{"login closed", "cancel login"}), rec.calls);

    // A start posted after the cancel runs.
    Prepare(ConfState_StartupRoom);
    EXPECT_EQ(1, startup()->CancelStartup());
    EXPECT_EQ(1, startup()->StartupMeetingRoomWhenUserSelectedRoom());
    loop.RunUntilIdle();
    rec.Flush();
    EXPECT_EQ((Calls{"sent 30008", "sent 30010", "login closed", "cancel startup", "first", "mode 12", "create failed"}),
              rec.calls);
}

// Whatever start is still queued when the user cancels, the cancel wins: the front server's
// "start the room" and the room selection's "room selected" or "select a room" are neither
// heard nor run after a cancel given in the same turn; one given before them leaves them be.
TEST_F(ConfStates, ACancelWinsOverEveryStartStillQueued) {
    struct Row {
        const char* name;
        ConfStateEnum current;
        std::function<void(ConfStates&)> run;
        Calls calls;
    };
    const std::vector<Row> rows = {
        {"front StartupRoom, CancelLogin", ConfState_LoginFrontServer,
         [](ConfStates& t) {
             t.front()->StartupRoom();
             t.front()->CancelLogin();
         },
         {"login closed", "cancel login"}},
        {"front CancelLogin, StartupRoom", ConfState_LoginFrontServer,
         [](ConfStates& t) {
             t.front()->CancelLogin();
             t.front()->StartupRoom();
         },
         {"login closed", "cancel login", "startup room"}},
        {"SelectedRoom, CancelSelectRoom", ConfState_SelectRoom,
         [](ConfStates& t) {
             t.select()->SelectedRoom();
             t.select()->CancelSelectRoom();
         },
         {"sent 30010", "login closed", "cancel select"}},
        {"SelectRoom, CancelSelectRoom", ConfState_None,
         [](ConfStates& t) {
             t.select()->SelectRoom();
             t.select()->CancelSelectRoom();
         },
         {"sent 30010", "login closed", "cancel select"}},
        {"CancelSelectRoom, SelectedRoom", ConfState_SelectRoom,
         [](ConfStates& t) {
             t.select()->CancelSelectRoom();
             t.select()->SelectedRoom();
         },
         {"sent 30010", "login closed", "cancel select", "selected room"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Prepare(row.current);
        row.run(*this);
        loop.RunUntilIdle();
        rec.Flush();
        EXPECT_EQ(row.calls, rec.calls);
    }
}

TEST_F(ConfStates, BadInputChangesNothing) {
    Prepare(ConfState_StartupRoom);
    for (int bad : {1, 10, 11, 99, -1}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(nullptr, ctl->getStateObj(bad));
        ctl->setCurState(bad);
        EXPECT_EQ(ConfState_StartupRoom, ctl->getCurState());
    }
    MsgMgrRecord other;
    other.nMsgID = MSGMGR_SESSION_NOTIFY;
    other.wParam = CONFEVENT_STARTUP;
    EXPECT_EQ(0, ctl->handleMsg(nullptr));
    EXPECT_EQ(0, ctl->handleMsg(&other));
    ASSERT_EQ(1, main()->StartMainMeetingRoom());
    loop.RunUntilIdle();
    Prepare(ConfState_None);
    for (int s : {0, 2, 3, 4, 5, 6, 7, 8, 9}) {
        SCOPED_TRACE(s);
        ConfState* state = ctl->getStateObj(s);
        ASSERT_NE(nullptr, state);
        EXPECT_EQ(s, state->getThisConfStateEnum());
        EXPECT_EQ(0, state->handleMsg(nullptr));
        EXPECT_EQ(0, state->handleMsg(&other));
        // Event numbers past int are no events of ours, not the listed ones in their low bits;
        // the idle state answers them as it answers any other event.
        for (uint64_t event : {(uint64_t{1} << 32) | CONFEVENT_ACCOUNT_LOGIN, (uint64_t{1} << 32) | CONFEVENT_STARTUP,
                               (uint64_t{1} << 32) | CONFEVENT_SUCCESS, (uint64_t{0xffff} << 32) | CONFEVENT_EXIT,
                               uint64_t{0x80000000u} | CONFEVENT_START_MAIN_ROOM}) {
            MsgMgrRecord far;
            far.nMsgID = MSGMGR_CONF_STATE;
            far.wParam = event;
            far.lParam = 12;
            EXPECT_EQ(s == ConfState_None ? 1 : 0, state->handleMsg(&far)) << event;
        }
    }
    rec.Flush();
    EXPECT_TRUE(rec.calls.empty()) << ::testing::PrintToString(rec.calls);
}

// A state whose action could not be made: every operation that needs it does nothing, also
// the two that the bridge is told never to call then (SelectRoom, Switch).
TEST_F(ConfStates, StatesWithoutAnActionDoNothing) {
    ConfStateController own;
    // A state that cannot be made is not kept: the next request makes it.
    g_failNothrowIn = 1;
    EXPECT_EQ(nullptr, own.getStateObj(ConfState_SelectRoom));
    EXPECT_NE(nullptr, own.getStateObj(ConfState_SelectRoom));
    auto make = [&](ConfStateEnum s) {
        g_failNothrowIn = 2;  // the state is made, its action is not
        ConfState* state = own.getStateObj(s);
        g_failNothrowIn = 0;
        return state;
    };
    auto* login = static_cast<LoginConfState*>(make(ConfState_Login));
    auto* front = static_cast<LoginFrontServerConfState*>(make(ConfState_LoginFrontServer));
    auto* startup = static_cast<StartupRoomConfState*>(make(ConfState_StartupRoom));
    auto* group = static_cast<SwitchGroupConfState*>(make(ConfState_SwitchGroup));
    auto* back = static_cast<SwitchMainConfState*>(make(ConfState_SwitchMain));
    ConfStateController other;
    g_failNothrowIn = 2;
    auto* select = static_cast<SelectRoomConfState*>(other.getStateObj(ConfState_SelectRoom));
    g_failNothrowIn = 0;
    for (ConfState* s : std::initializer_list<ConfState*>{login, front, startup, group, back, select}) {
        ASSERT_NE(nullptr, s);
    }
    ASSERT_EQ(nullptr, select->GetAction());
    login->SetCallback(&rec);
    select->SetCallback(&rec);
    startup->SetCallback(&rec);
    group->SetCallback(&rec);
    back->SetCallback(&rec);

    Prepare(ConfState_None);
    const std::vector<std::function<int()>> operations = {
        [&] { return login->LoginServer(); },       [&] { return login->CancelLogin(); },
        [&] { return front->LoginServer(); },       [&] { return front->QueryRoomList(); },
        [&] { return front->CancelLogin(); },       [&] { return front->StartupRoom(); },
        [&] { return select->SelectRoom(); },       [&] { return select->SelectedRoom(); },
        [&] { return select->CancelSelectRoom(); }, [&] { return startup->StartupMeetingRoom(); },
        [&] { return startup->CancelStartup(); },   [&] { return startup->ExitStartupMeetingRoom(); },
        [&] { return startup->StartupSuccess(); },  [&] { return group->Switch(); },
        [&] { return group->CancelSwitch(); },      [&] { return back->Switch(); },
        [&] { return back->SwitchSuccess(); },
    };
    for (size_t i = 0; i < operations.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(0, operations[i]());
        EXPECT_EQ(ConfState_None, ctl->getCurState());
    }
    // No callback was stored either, so events reach no hook.
    EXPECT_EQ(0, Deliver(select, CONFEVENT_SELECT_ROOM));
    EXPECT_EQ(0, Deliver(login, CONFEVENT_EXIT));
    loop.RunUntilIdle();
    rec.Flush();
    EXPECT_TRUE(posted.events.empty());
    EXPECT_TRUE(rec.calls.empty()) << ::testing::PrintToString(rec.calls);
}

// A new meeting while the last one's action is still there ends that action first: it no
// longer listens for component results, and it goes with the next turn of the main loop.
TEST_F(ConfStates, ANewMeetingEndsTheEarlierMeetingsAction) {
    Prepare(ConfState_None);
    const size_t handlers = MsgMgr::getInstance()->GetHandlerCount();
    ASSERT_EQ(1, main()->StartMainMeetingRoom());
    IConfMainAction* first = main()->GetAction();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(handlers + 1, MsgMgr::getInstance()->GetHandlerCount()) << "the action's component handler";
    ASSERT_EQ(1, main()->StartMainMeetingRoom());
    EXPECT_NE(nullptr, main()->GetAction());
    EXPECT_EQ(handlers + 1, MsgMgr::getInstance()->GetHandlerCount()) << "the first action still listens";
    loop.RunUntilIdle();
    rec.Flush();
    EXPECT_EQ((Calls{"sent 6517", "sent 6528", "sent 6517", "sent 6528", "start main room", "start main room"}),
              rec.calls);

    // After leaving, no action and no hook for the exit.
    Prepare(ConfState_MainRoom);
    ASSERT_EQ(1, main()->ExitMainMeetingRoom());
    EXPECT_EQ(nullptr, main()->GetAction());
    EXPECT_EQ(handlers, MsgMgr::getInstance()->GetHandlerCount());
    loop.RunUntilIdle();
    rec.Flush();
    EXPECT_EQ((Calls{"sent 30008", "sent 30010", "login closed"}), rec.calls);
    EXPECT_EQ((Posted{{22, 0}}), posted.events);
}

// The listener leaves the meeting from the first field of a room state message: the reader
// still has the other fields to tell, and the action it tells them to is still there (told
// nothing more) until the main loop's next turn.
TEST_F(ConfStates, LeavingFromInsideARoomMessageLeavesTheReaderAnActionToFinishWith) {
    ctl->setCurState(ConfState_MainRoom);
    ASSERT_EQ(1, main()->StartMainMeetingRoom());
    loop.RunUntilIdle();
    auto* action = dynamic_cast<IConfEventCallback*>(main()->GetAction());
    ASSERT_NE(nullptr, action);
    SessionEventProcessor reader(action);
    Prepare(ConfState_MainRoom);
    rec.onRoomMode = [&] { main()->ExitMainMeetingRoom(); };
    const std::string frame = std::string(1, '\0') +
                              "<cmd id=\"6610\"><Mode val=\"1\"/><Lock val=\"1\"/><EnableChat val=\"0\"/></cmd>";
    std::vector<uint8_t> bytes(frame.begin(), frame.end());
    SESSION_EVENT event;
    event.nEvent = SESSION_EVENT_DATA;
    event.wSessionID = kRoomSession;
    event.pData = bytes.data();
    event.dwDataLen = static_cast<uint32_t>(bytes.size());
    reader.ProcessSessionEvent(&event);
    rec.onRoomMode = nullptr;
    EXPECT_EQ(nullptr, main()->GetAction());
    loop.RunUntilIdle();
    rec.Flush();
    EXPECT_EQ((Calls{"room mode 1", "sent 30008", "sent 30010", "login closed"}), rec.calls);
}

// A listener going away while its meeting runs is forgotten by the state and by the running
// action, and only that listener: the room's next message reaches nobody (the data is still
// updated), and the next meeting starts without it.
TEST_F(ConfStates, ADetachedListenerIsToldNothingMoreOfItsMeetingNorOfTheNext) {
    MainRoomConfStateCallback* listener = &rec;
    ctl->setCurState(ConfState_MainRoom);
    ASSERT_EQ(1, main()->StartMainMeetingRoom());
    loop.RunUntilIdle();
    auto* action = dynamic_cast<CConfMainAction*>(main()->GetAction());
    ASSERT_NE(nullptr, action);

    Recorder stranger;
    main()->DetachCallBack(&stranger);
    main()->DetachCallBack(nullptr);
    EXPECT_EQ(listener, main()->GetCallBack());
    EXPECT_EQ(listener, action->GetNotify());

    main()->DetachCallBack(listener);
    EXPECT_EQ(nullptr, main()->GetCallBack());
    EXPECT_EQ(nullptr, action->GetNotify());
    rec.Reset();
    SessionEventProcessor reader(action);
    const std::string frame = std::string(1, '\0') + "<cmd id=\"6610\"><Mode val=\"1\"/></cmd>";
    std::vector<uint8_t> bytes(frame.begin(), frame.end());
    SESSION_EVENT event;
    event.nEvent = SESSION_EVENT_DATA;
    event.wSessionID = kRoomSession;
    event.pData = bytes.data();
    event.dwDataLen = static_cast<uint32_t>(bytes.size());
    reader.ProcessSessionEvent(&event);
    EXPECT_EQ(1, c.GetCurrentRoomInfo().bRoomMode) << "the room's data still follows the room";

    // The next meeting's action has no listener: its start tells nobody of the room's flags.
    ASSERT_EQ(1, main()->StartMainMeetingRoom());
    auto* next = dynamic_cast<CConfMainAction*>(main()->GetAction());
    ASSERT_NE(nullptr, next);
    EXPECT_EQ(nullptr, next->GetNotify());
    loop.RunUntilIdle();
    rec.Flush();
    for (const std::string& call : rec.calls) EXPECT_EQ(0u, call.rfind("sent ", 0)) << call;
}

// The states over a started container: the container's processors are made anew by each
// Init, and the states follow.
class StartedStates : public ConfStates {
protected:
    void SetUp() override {
        const char* old = std::getenv("ZM_DOCUMENTS_DIR");
        if (old != nullptr) m_oldDocuments = old;
        ::setenv("ZM_DOCUMENTS_DIR", docs.str().c_str(), 1);
        ASSERT_NO_FATAL_FAILURE(Start());
        ConfStates::SetUp();
    }
    void TearDown() override {
        ConfStates::TearDown();
        c.Release();
        if (m_oldDocuments.empty())
            ::unsetenv("ZM_DOCUMENTS_DIR");
        else
            ::setenv("ZM_DOCUMENTS_DIR", m_oldDocuments.c_str(), 1);
    }
    void Start() {
        const auto config = data.WriteFile("config.xml", "<root><DefaultServerList><Server>127.0.0.1</Server>"
                                                         "</DefaultServerList></root>");
        ASSERT_EQ(1, c.PreInit(config.c_str(), data.str().c_str()));
        ASSERT_EQ(1, c.Init("", data.str().c_str()));
        // Nobody listens there: the log-in's session fails without reaching anyone.
        LoginParam login;
        login.strLoginAddrLink = "TCP:127.0.0.1:" + std::to_string(zmtest::FreeTcpPort());
        c.SetLoginInfoToCache(login);
    }
    zmtest::TempDir docs;
    zmtest::TempDir data;

private:
    std::string m_oldDocuments;
};

TEST_F(StartedStates, ActionsFollowTheProcessorsOfTheLatestStart) {
    EventProcessorMgr* processors = c.GetEventProcessorMgr();
    ASSERT_NE(nullptr, processors);
    EXPECT_EQ(processors->GetEventProcessor(ConfState_MainRoom), processors->GetEventProcessor(ConfState_SwitchGroup));

    // A state made now, on this start's processors.
    ConfStateController own;
    auto* login = static_cast<LoginConfState*>(own.getStateObj(ConfState_Login));
    ASSERT_NE(nullptr, login);
    login->SetCallback(&rec);
    EXPECT_EQ(1, Deliver(login, CONFEVENT_LOGIN_SERVER));
    EXPECT_EQ(static_cast<IConfEventCallback*>(login->GetAction()),
              processors->GetEventProcessor(ConfState_Login)->GetConfEventCallback());

    // Stopped and started again: the log-in listens on the new processor.
    c.Release();
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(c.GetMsgProcessor().Init(&sessions));
    EXPECT_EQ(1, Deliver(login, CONFEVENT_LOGIN_SERVER));
    EXPECT_EQ(static_cast<IConfEventCallback*>(login->GetAction()),
              c.GetEventProcessorMgr()->GetEventProcessor(ConfState_Login)->GetConfEventCallback());
    login->SetCallback(nullptr);
}


// Meetings ended just before the container is stopped and started again: their actions go
// in the main loop's next turn, after the processors and handlers they were detached from
// are gone and new ones made, and touch none of them.
TEST_F(StartedStates, EndedMeetingActionsGoAfterARestart) {
    ctl->setCurState(ConfState_MainRoom);
    c.GetMsgProcessor().SetSessionID(kRoomSession);
    const size_t handlers = MsgMgr::getInstance()->GetHandlerCount();
    ASSERT_EQ(1, main()->StartMainMeetingRoom());
    ASSERT_EQ(1, main()->StartMainMeetingRoom());  // ends the first
    ASSERT_EQ(1, main()->ExitMainMeetingRoom());   // ends the second
    c.Release();
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(c.GetMsgProcessor().Init(&sessions));
    loop.RunUntilIdle();
    EXPECT_EQ(handlers, MsgMgr::getInstance()->GetHandlerCount());
    EXPECT_EQ(nullptr, c.GetEventProcessorMgr()->GetEventProcessor(ConfState_MainRoom)->GetConfEventCallback());

    // A meeting running through the restart is ended by the next one, on the new processor.
    ASSERT_EQ(1, main()->StartMainMeetingRoom());
    c.Release();
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(c.GetMsgProcessor().Init(&sessions));
    c.GetMsgProcessor().SetSessionID(kRoomSession);
    ASSERT_EQ(1, main()->StartMainMeetingRoom());
    loop.RunUntilIdle();
    EXPECT_EQ(static_cast<IConfEventCallback*>(dynamic_cast<CConfMainAction*>(main()->GetAction())),
              c.GetEventProcessorMgr()->GetEventProcessor(ConfState_MainRoom)->GetConfEventCallback());
}
