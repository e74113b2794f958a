// The conference-state adaptors over the started data container, beside the fake front, room
// and group-room servers of the room road: what their commands post to the core's hub and
// which state they leave current, what the core's callbacks hand to the delegates, and what
// happens when a delegate or an adaptor goes away first.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <new>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/LoginExStateAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/LoginStateAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/NoneStateAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/SelectRoomStateAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/StartUpRoomStateAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/SwitchRoomStateAdaptors.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "meetingcore/core/ConfStates.h"
#include "meetingcore/protocol/MsgMgr.h"
#include "platform/Console.h"
#include "platform/MainLoop.h"
#include "tests/Adaptor/MeetingCoreAdaptor/RecordingDelegate.h"
#include "tests/meetingcore/core/CoreTestLog.h"
#include "tests/peers/confroom/RoomRoad.h"
#include "tests/peers/confroom/StateRoadBridge.h"
#include "tests/peers/confserver/FakeConfServer.h"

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

using adaptortest::RecordingDelegate;
using Strings = std::vector<std::string>;
using Posted = std::vector<std::pair<int, int64_t>>;

constexpr uint32_t kBoundMs = 20000;

std::vector<std::string> g_console;
void KeepConsoleLine(const char* line) { g_console.push_back(line); }

// The state events (1125) as the hub hands them out, after the controller took them.
class PostedEvents : public MsgHandler {
public:
    int handleMsg(void* msg) override {
        const auto* r = static_cast<const MsgMgrRecord*>(msg);
        if (r != nullptr && r->nMsgID == MSGMGR_CONF_STATE) events.emplace_back(static_cast<int>(r->wParam), r->lParam);
        return 0;
    }
    Posted events;
};

// A controller of the test's own: states 2 and 4 of the wrong class, state 5 without an action.
class OddController : public ConfStateController {
protected:
    ConfState* StateObjAllocater(ConfStateEnum state) override {
        switch (state) {
        case ConfState_Login:
        case ConfState_LoginFrontServer:
            return new NoneConfState();
        case ConfState_StartupRoom: {
            g_failNothrowIn = 1;
            auto* s = new StartupRoomConfState();
            g_failNothrowIn = 0;
            return s;
        }
        default:
            return ConfStateController::StateObjAllocater(state);
        }
    }
};

// An adaptor that takes its state from another controller.
template <class Adaptor>
class OnController : public Adaptor {
public:
    explicit OnController(ConfStateController* controller) : m_controller(controller) {}

protected:
    ConfStateController* StateController() override { return m_controller; }

private:
    ConfStateController* m_controller;
};

class StateAdaptors : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sides.StartContainer(zmpeer::kLocalServerConfig));
        ASSERT_TRUE(zmpeer::UseFakeRoomComponents(c));
        ASSERT_TRUE(servers.Start(sides));
        zmpeer::CacheRoomLogin(c, sides.Link(0));
        ctl = c.GetStateController();
        MsgMgr::getInstance()->addMsgHandler(&posted);
    }
    void TearDown() override {
        MsgMgr::getInstance()->removeMsgHandler(&posted);
        zmpeer::StateRoadBridge::Detach(*ctl);
        loop.RunUntilIdle();
        zmpeer::EndRoad(sides, servers, &loop);
    }

    bool Heard(RecordingDelegate& d, const std::string& call) {
        return loop.RunUntil([&] { return d.Has(call); }, kBoundMs);
    }
    bool Posts(size_t n) {
        return loop.RunUntil([&] { return posted.events.size() >= n; }, kBoundMs);
    }
    template <class State>
    State* StateOf(ConfStateEnum n) {
        return dynamic_cast<State*>(ctl->getStateObj(n));
    }

    coretest::CapturedDesktopLog log;
    zmpeer::ContainerSides sides;
    CConfDataContainer& c = sides.c;
    zmpeer::RoomServers servers;
    zmplatform::MainLoop loop;
    ConfStateController* ctl = nullptr;
    PostedEvents posted;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

// Every command: the one event it posts (never delivered inside the command) and the state
// current once the event was handled.
TEST_F(StateAdaptors, EachCommandPostsItsEventAndLeavesItsState) {
    NoneStateAdaptor none;
    none.initWithUICallback(delegate);
    LoginStateAdaptor login;
    login.initWithUICallback(delegate);
    LoginExStateAdaptor loginEx;
    loginEx.initWithUICallback(delegate);
    SelectRoomStateAdaptor select;
    select.initWithUICallback(delegate);
    StartUpRoomStateAdaptor startup;
    startup.initWithUICallback(delegate);
    SwitchGroupRoomStateAdaptor toGroup;
    toGroup.initWithUICallback(delegate);
    SwitchMainRoomStateAdaptor toMain;
    toMain.initWithUICallback(delegate);

    struct Case {
        const char* name;
        std::function<void()> command;
        int event;
        int64_t step;
        ConfStateEnum after;
    };
    const std::vector<Case> cases = {
        {"StartLoginServer", [&] { none.StartLoginServer(); }, 0, 0, ConfState_None},
        {"loginServer", [&] { login.loginServer(); }, 2, 0, ConfState_Login},
        {"cancelLogin", [&] { login.cancelLogin(); }, 22, 0, ConfState_Login},
        {"ex loginServer", [&] { loginEx.loginServer(); }, 2, 0, ConfState_LoginFrontServer},
        {"ex queryRoomList", [&] { loginEx.queryRoomList(); }, 3, 0, ConfState_LoginFrontServer},
        {"ex startupRoom", [&] { loginEx.startupRoom(); }, 8, 0, ConfState_LoginFrontServer},
        {"ex cancelLogin", [&] { loginEx.cancelLogin(); }, 22, 0, ConfState_LoginFrontServer},
        {"StartSelectRoom", [&] { select.StartSelectRoom(); }, 5, 0, ConfState_SelectRoom},
        {"SelectedRoom", [&] { select.SelectedRoom(); }, 8, 0, ConfState_SelectRoom},
        {"CancelSelectRoom", [&] { select.CancelSelectRoom(); }, 6, 0, ConfState_SelectRoom},
        {"VeriyfyUser", [&] { startup.VeriyfyUser(); }, 9, 2, ConfState_StartupRoom},
        {"StartupMeetingRoom", [&] { startup.StartupMeetingRoom(); }, 9, 14, ConfState_StartupRoom},
        {"WhenUserSelectedRoom", [&] { startup.StartupMeetingRoomWhenUserSelectedRoom(); }, 9, 12,
         ConfState_StartupRoom},
        {"WhenUpdateLater", [&] { startup.StartupMeetingRoomWhenUpdateLater(); }, 11, 14, ConfState_StartupRoom},
        {"WhenInputRoomPassWord", [&] { startup.StartupMeetingRoomWhenInputRoomPassWord(); }, 10, 12,
         ConfState_StartupRoom},
        {"CancelStartup", [&] { startup.CancelStartup(); }, 6, 0, ConfState_StartupRoom},
        {"StartupSuccess", [&] { startup.StartupSuccess(); }, 12, 0, ConfState_StartupRoom},
        {"ExitStartupMeetingRoom", [&] { startup.ExitStartupMeetingRoom(); }, 22, 0, ConfState_None},
        {"group Switch", [&] { toGroup.Switch(); }, 16, 0, ConfState_SwitchGroup},
        {"group CancelSwitch", [&] { toGroup.CancelSwitch(); }, 12, 0, ConfState_SwitchGroup},
        {"group SwitchSuccess", [&] { toGroup.SwitchSuccess(); }, 17, 0, ConfState_SwitchGroup},
        {"main Switch", [&] { toMain.Switch(); }, 20, 0, ConfState_SwitchMain},
        {"main CancelSwitch", [&] { toMain.CancelSwitch(); }, 17, 0, ConfState_SwitchMain},
        {"main SwitchSuccess", [&] { toMain.SwitchSuccess(); }, 12, 0, ConfState_SwitchMain},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        loop.RunUntilIdle();
        posted.events.clear();
        k.command();
        EXPECT_TRUE(posted.events.empty());
        ASSERT_TRUE(Posts(1));
        loop.RunUntilIdle();
        EXPECT_EQ(posted.events, (Posted{{k.event, k.step}}));
        EXPECT_EQ(ctl->getCurState(), k.after);
    }
}

// A whole start-up against the fake servers: progress and the result reach the delegate, each
// after the command returned; the state's own hooks give it nothing.
TEST_F(StateAdaptors, AStartUpReportsProgressAndItsResult) {
    StartUpRoomStateAdaptor startup;
    startup.initWithUICallback(delegate);
    startup.StartupMeetingRoom();
    EXPECT_TRUE(delegate->calls.empty());
    ASSERT_TRUE(Heard(*delegate, "OnActionResult 0")) << ::testing::PrintToString(delegate->calls);
    EXPECT_EQ(delegate->Only("OnState"), (Strings{"OnState 2", "OnState 11", "OnState 12", "OnState 2", "OnState 3",
                                                  "OnState 5", "OnState 6", "OnState 7", "OnState 8"}));
    EXPECT_EQ(delegate->Only("OnActionResult"), Strings{"OnActionResult 0"});

    delegate->calls.clear();
    startup.StartupSuccess();
    ASSERT_TRUE(Posts(1));
    loop.RunUntilIdle();
    EXPECT_TRUE(delegate->calls.empty()) << ::testing::PrintToString(delegate->calls);
}

// The private-server log-in: a second adaptor of the state takes over from the first, and
// keeps it when the first is released; room lists arrive as lists, an empty one empty.
TEST_F(StateAdaptors, ASecondLoginAdaptorTakesOverAndRoomListsArrive) {
    auto first = std::make_unique<LoginExStateAdaptor>();
    auto firstDelegate = std::make_shared<RecordingDelegate>();
    first->initWithUICallback(firstDelegate);
    LoginExStateAdaptor second;
    second.initWithUICallback(delegate);
    ASSERT_EQ(first->GetAction(), second.GetAction());

    second.loginServer();
    ASSERT_TRUE(Heard(*delegate, "OnActionResult 0")) << ::testing::PrintToString(delegate->calls);
    servers.front->SetReplies(30002, {"<cmd id=\"30003\"><Result val=\"0\"/><RoomNodeID val=\"rn\"/>"
                                      "<RoomInfo><RoomID val=\"900\"/><Name val=\"Room A\"/></RoomInfo>"
                                      "<RoomInfo><RoomID val=\"901\"/><Name val=\"Room B\"/></RoomInfo></cmd>"});
    second.queryRoomList();
    ASSERT_TRUE(Heard(*delegate, "OnLoadRoomList [900:Room A|901:Room B]")) << ::testing::PrintToString(delegate->calls);
    EXPECT_TRUE(firstDelegate->calls.empty());

    first.reset();
    delegate->calls.clear();
    servers.front->SetReplies(30002, {"<cmd id=\"30003\"><Result val=\"0\"/><RoomNodeID val=\"rn\"/></cmd>"});
    second.queryRoomList();
    ASSERT_TRUE(Heard(*delegate, "OnLoadRoomList []")) << ::testing::PrintToString(delegate->calls);
    EXPECT_TRUE(firstDelegate->calls.empty());
}

// What each notify hands on, called as the core calls it; "" for nothing. The same calls with
// the delegate gone deliver nothing, and every query answers NO.
TEST_F(StateAdaptors, NotifiesForwardAsTheirTablesSayAndNothingOnceTheDelegateWent) {
    NoneStateAdaptor none;
    none.initWithUICallback(delegate);
    LoginStateAdaptor login;
    login.initWithUICallback(delegate);
    LoginExStateAdaptor loginEx;
    loginEx.initWithUICallback(delegate);
    SelectRoomStateAdaptor select;
    select.initWithUICallback(delegate);
    StartUpRoomStateAdaptor startup;
    startup.initWithUICallback(delegate);
    SwitchGroupRoomStateAdaptor toGroup;
    toGroup.initWithUICallback(delegate);
    SwitchMainRoomStateAdaptor toMain;
    toMain.initWithUICallback(delegate);
    NoneStateNotify& n0 = *none.GetNotify();
    CLoginServerNotify& n2 = *login.GetNotify();
    CLoginServerExNotify& n4 = *loginEx.GetNotify();
    CSelectRoomNotify& n3 = *select.GetNotify();
    CStartupRoomNotify& n5 = *startup.GetNotify();
    SwitchGroupRoomNotify& n8 = *toGroup.GetNotify();
    SwitchMainRoomNotify& n9 = *toMain.GetNotify();

    RoomInfo room;
    room.dwRoomID = 7;
    room.strRoomName = "Seven";
    const std::list<RoomInfo> rooms = {room};
    const std::list<std::string> urls = {"http://a", "", "http://c"};

    struct Case {
        const char* name;
        std::function<void()> call;
        std::string heard;
    };
    const std::vector<Case> cases = {
        {"none event 0", [&] { n0.OnAccountLogin(); }, ""},
        {"none event 1", [&] { n0.OnReservedAccountEvent(); }, ""},
        {"none login view", [&] { n0.enterIntoLoginView(); }, "enterIntoLoginView"},
        {"login result", [&] { n2.OnActionResult(-5); }, "OnActionResult -5"},
        {"login closed", [&] { n2.OnSessionClosed(); }, "OnSessionClosed"},
        {"login create failed", [&] { n2.OnSessionCreateFailed(); }, "OnSessionCreateFailed"},
        {"login cancelled", [&] { n2.OnCancelLogin(); }, ""},
        {"login event 4", [&] { n2.OnReservedCancelEvent(); }, ""},
        {"login not need update", [&] { n2.OnNotNeedUpdate(); }, "OnNotNeedUpdate"},
        {"login need update, core form", [&] { n2.OnNeedUpdate(); }, "OnNeedUpdate 0  []"},
        {"login need update", [&] { n2.OnNeedUpdate(true, "", urls); }, "OnNeedUpdate 1  [http://a||http://c]"},
        {"ex result", [&] { n4.OnActionResult(4098); }, "OnActionResult 4098"},
        {"ex rooms", [&] { n4.OnLoadRoomList(rooms, true); }, "OnLoadRoomList [7:Seven]"},
        {"ex no rooms", [&] { n4.OnLoadRoomList({}, false); }, "OnLoadRoomList []"},
        {"ex startup room", [&] { n4.OnStartupRoom(); }, ""},
        {"ex cancelled", [&] { n4.OnCancelLogin(); }, ""},
        {"ex rooms failed", [&] { n4.OnLoadRoomFailed(3); }, "OnLoadRoomFailed 3"},
        {"ex need update", [&] { n4.OnNeedUpdate(false, "9.1", {}); }, "OnNeedUpdate 0 9.1 []"},
        {"select result", [&] { n3.OnActionResult(1); }, "OnActionResult 1"},
        {"select rooms", [&] { n3.LoadRoomList(rooms, false); }, "LoadRoomList [7:Seven]"},
        {"select no rooms", [&] { n3.LoadRoomList({}, true); }, "LoadRoomList []"},
        {"select reset", [&] { n3.ResetRoomList(); }, "ResetRoomList"},
        {"select hooks", [&] {
             n3.OnSelectRoom();
             n3.OnSelectedRoom();
             n3.OnCancelSelectRoom();
         }, ""},
        {"startup state", [&] { n5.OnState(12); }, "OnState 12"},
        {"startup user cancel", [&] { n5.OnUserCancel(); }, "OnUserCancel"},
        {"startup module failed", [&] { n5.OnModuleLoginFailed(1, -1); }, ""},
        {"startup password", [&] { n5.InputRoomPassword(1); }, "InputRoomPassword"},
        {"startup hooks", [&] {
             n5.OnFirstStateEvent();
             n5.OnSecondStateEvent();
             n5.OnThirdStateEvent();
             n5.OnCancelStartup();
             n5.OnStartupSuccess();
             n5.OnExitStartup();
         }, ""},
        {"startup need update", [&] { n5.OnNeedUpdate(true, "2.0", urls); }, "OnNeedUpdate 1 2.0 [http://a||http://c]"},
        {"group result", [&] { n8.OnActionResult(0); }, "OnActionResult 0"},
        {"group views", [&] {
             n8.enterIntoGroupRoomView();
             n8.backToMainRoom();
             n8.OnFirstStateEvent();
         }, ""},
        {"main closed", [&] { n9.OnSessionClosed(); }, "OnSessionClosed"},
        {"main views", [&] {
             n9.enterIntoMainRoomView();
             n9.backToGroupRoom();
             n9.OnThirdStateEvent();
         }, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        delegate->calls.clear();
        k.call();
        EXPECT_EQ(delegate->calls, k.heard.empty() ? Strings{} : Strings{k.heard});
    }

    // The answers go back to the caller.
    delegate->answer = true;
    EXPECT_TRUE(n2.AnswerNotNeedUpdate());
    EXPECT_TRUE(n4.OnNeedUpdate(true, "1", {}));
    EXPECT_TRUE(n5.AnswerInputRoomPassword(0));
    EXPECT_TRUE(n8.OnNeedUpdate(false, "", {}));

    // The delegate goes: nothing is delivered, and the queries answer NO.
    std::weak_ptr<RecordingDelegate> gone = delegate;
    auto witness = std::make_shared<Strings>();
    delegate->after = [witness](const std::string& call) { witness->push_back(call); };
    delegate.reset();
    ASSERT_TRUE(gone.expired());
    for (const Case& k : cases) k.call();
    EXPECT_FALSE(n2.AnswerNotNeedUpdate());
    EXPECT_FALSE(n4.AnswerNotNeedUpdate());
    EXPECT_FALSE(n4.OnNeedUpdate(true, "1", {}));
    EXPECT_FALSE(n5.AnswerInputRoomPassword(1));
    EXPECT_FALSE(n5.OnNeedUpdate(true, "1", urls));
    EXPECT_FALSE(n9.AnswerInputRoomPassword(0));
    EXPECT_TRUE(witness->empty());
}

// An adaptor released while its state's events are still on their way: the state no longer
// calls the freed notify (AddressSanitizer would see it), and the next adaptor gets them.
TEST_F(StateAdaptors, AnAdaptorReleasedBeforeItsStatesEventDetachesItsNotify) {
    struct Case {
        const char* name;
        // Makes an adaptor, runs a command whose event the state hands to its callback, and
        // releases the adaptor; the state's callback afterwards.
        std::function<const void*()> run;
    };
    auto callbackOf = [](auto* state) -> const void* { return state->GetCallback(); };
    const std::vector<Case> cases = {
        {"none", [&]() -> const void* {
             {
                 NoneStateAdaptor a;
                 a.initWithUICallback(delegate);
                 a.StartLoginServer();
             }
             return StateOf<NoneConfState>(ConfState_None)->m_pCallBack;
         }},
        {"login", [&] {
             {
                 LoginStateAdaptor a;
                 a.initWithUICallback(delegate);
                 a.cancelLogin();
             }
             return callbackOf(StateOf<LoginConfState>(ConfState_Login));
         }},
        {"login ex", [&] {
             {
                 LoginExStateAdaptor a;
                 a.initWithUICallback(delegate);
                 a.cancelLogin();
             }
             return callbackOf(StateOf<LoginFrontServerConfState>(ConfState_LoginFrontServer));
         }},
        {"select room", [&] {
             {
                 SelectRoomStateAdaptor a;
                 a.initWithUICallback(delegate);
                 a.CancelSelectRoom();
             }
             return callbackOf(StateOf<SelectRoomConfState>(ConfState_SelectRoom));
         }},
        {"startup", [&] {
             {
                 StartUpRoomStateAdaptor a;
                 a.initWithUICallback(delegate);
                 a.StartupSuccess();
             }
             return callbackOf(StateOf<StartupRoomConfState>(ConfState_StartupRoom));
         }},
        {"switch group", [&] {
             {
                 SwitchGroupRoomStateAdaptor a;
                 a.initWithUICallback(delegate);
                 a.SwitchSuccess();
             }
             return callbackOf(StateOf<SwitchGroupConfState>(ConfState_SwitchGroup));
         }},
        {"switch main", [&] {
             {
                 SwitchMainRoomStateAdaptor a;
                 a.initWithUICallback(delegate);
                 a.SwitchSuccess();
             }
             return callbackOf(StateOf<SwitchMainConfState>(ConfState_SwitchMain));
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        loop.RunUntilIdle();
        posted.events.clear();
        EXPECT_EQ(k.run(), nullptr);
        ASSERT_TRUE(Posts(1));
        loop.RunUntilIdle();
    }

    // Released after a newer adaptor of the same state armed: the newer one keeps the state.
    auto older = std::make_unique<StartUpRoomStateAdaptor>();
    older->initWithUICallback(delegate);
    StartUpRoomStateAdaptor newer;
    newer.initWithUICallback(delegate);
    older.reset();
    EXPECT_EQ(StateOf<StartupRoomConfState>(ConfState_StartupRoom)->GetCallback(), newer.GetNotify());
}

// A state of another class is not held and its commands do nothing; a state without an action
// is held, and its commands do nothing either.
TEST_F(StateAdaptors, WrongStatesAndStatesWithoutActionTakeNoCommand) {
    OddController odd;
    ASSERT_NE(nullptr, odd.getStateObj(ConfState_StartupRoom));
    ASSERT_EQ(nullptr, dynamic_cast<StartupRoomConfState*>(odd.getStateObj(ConfState_StartupRoom))->GetAction());
    OnController<LoginStateAdaptor> login(&odd);
    login.initWithUICallback(delegate);
    OnController<LoginExStateAdaptor> loginEx(&odd);
    loginEx.initWithUICallback(delegate);
    OnController<StartUpRoomStateAdaptor> startup(&odd);
    startup.initWithUICallback(delegate);
    EXPECT_EQ(nullptr, login.GetAction());
    EXPECT_EQ(nullptr, loginEx.GetAction());
    EXPECT_NE(nullptr, startup.GetAction());

    ctl->setCurState(ConfState_MainRoom);
    loop.RunUntilIdle();
    posted.events.clear();
    login.loginServer();
    login.cancelLogin();
    loginEx.loginServer();
    loginEx.queryRoomList();
    loginEx.cancelLogin();
    loginEx.startupRoom();
    startup.VeriyfyUser();
    startup.StartupMeetingRoom();
    startup.StartupMeetingRoomWhenInputRoomPassWord();
    startup.CancelStartup();
    startup.ExitStartupMeetingRoom();
    startup.StartupSuccess();
    loop.RunUntilIdle();
    EXPECT_TRUE(posted.events.empty());
    EXPECT_EQ(ctl->getCurState(), ConfState_MainRoom);
    EXPECT_TRUE(delegate->calls.empty());
}

// The delegate or the adaptor goes away from inside a callback: the callback ends safely, and
// nothing is delivered afterwards.
TEST_F(StateAdaptors, ReleasesFromInsideACallbackAreSafe) {
    auto startup = std::make_unique<StartUpRoomStateAdaptor>();
    startup->initWithUICallback(delegate);

    // The delegate lets the last reference to itself go: it lives until its call returns, and
    // the query made of it still answers.
    std::weak_ptr<RecordingDelegate> watch = delegate;
    delegate->answer = true;
    delegate->after = [this](const std::string&) { delegate.reset(); };
    EXPECT_TRUE(startup->GetNotify()->AnswerInputRoomPassword(1));
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(startup->GetNotify()->AnswerInputRoomPassword(1));

    // A delegate that releases the adaptor from its first callback of a real start-up.
    auto next = std::make_shared<RecordingDelegate>();
    startup->setUICallback(next);
    next->after = [&startup](const std::string&) { startup.reset(); };
    startup->StartupMeetingRoom();
    ASSERT_TRUE(loop.RunUntil([&] { return !startup; }, kBoundMs));
    EXPECT_EQ(StateOf<StartupRoomConfState>(ConfState_StartupRoom)->GetCallback(), nullptr);
    // The start-up runs on, through the room's log-in, with nobody to tell.
    ASSERT_TRUE(loop.RunUntil([&] { return !servers.room->Requests().empty(); }, kBoundMs));
    loop.RunUntilIdle();
    EXPECT_EQ(next->calls.size(), 1u) << ::testing::PrintToString(next->calls);
}

// The switch notifies' view operations write a debug line each and tell the delegate nothing.
TEST_F(StateAdaptors, SwitchNotifiesWriteDebugLinesForTheirViewOperations) {
    SwitchGroupRoomStateAdaptor toGroup;
    toGroup.initWithUICallback(delegate);
    SwitchMainRoomStateAdaptor toMain;
    toMain.initWithUICallback(delegate);
    struct Case {
        std::function<void()> call;
        const char* line;
    };
    const std::vector<Case> cases = {
        {[&] { toGroup.GetNotify()->enterIntoGroupRoomView(); }, "Print: SwitchGroupRoomNotify::enterIntoGroupRoomView"},
        {[&] { toGroup.GetNotify()->backToMainRoom(); }, "Print: SwitchGroupRoomNotify::backToMainRoom"},
        {[&] { toMain.GetNotify()->enterIntoMainRoomView(); }, "Print: SwitchMainRoomNotify::enterIntoMainRoomView"},
        {[&] { toMain.GetNotify()->backToGroupRoom(); }, "Print: SwitchMainRoomNotify::backToGroupRoom"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.line);
        g_console.clear();
        zmplatform::ConsoleSetSink(&KeepConsoleLine);
        k.call();
        zmplatform::ConsoleSetSink(nullptr);
        std::string all;
        for (const std::string& line : g_console) all += line;
        EXPECT_NE(all.find(k.line), std::string::npos) << all;
    }
    EXPECT_TRUE(delegate->calls.empty());
}

// A notify's delegate re-pointed from another thread while the notify forwards: every
// callback reaches exactly one of the delegates, and the sanitizer sees no race.
TEST(StateNotify, TheDelegateMayBeRepointedFromAnotherThread) {
    CStartupRoomNotify notify;
    auto a = std::make_shared<RecordingDelegate>();
    auto b = std::make_shared<RecordingDelegate>();
    a->answer = true;
    b->answer = true;
    constexpr int kCalls = 2000;
    std::thread flipper([&] {
        for (int i = 0; i < kCalls; ++i) {
            if (i % 2 == 0)
                notify.SetDelegate(a);
            else
                notify.SetDelegate(b);
        }
    });
    int answered = 0;
    for (int i = 0; i < kCalls; ++i) {
        notify.OnState(i);
        if (notify.AnswerInputRoomPassword(0)) ++answered;
    }
    flipper.join();
    // Each call reached one delegate at most (none before the first set); each answer YES
    // came from a delegate that heard the query.
    EXPECT_LE(a->Only("OnState").size() + b->Only("OnState").size(), static_cast<size_t>(kCalls));
    EXPECT_EQ(a->Only("InputRoomPassword").size() + b->Only("InputRoomPassword").size(),
              static_cast<size_t>(answered));
    // The last one set takes what follows.
    notify.OnState(-1);
    EXPECT_EQ(b->calls.back(), "OnState -1");
}

// The adaptor released from inside each callback of a whole start-up in turn: the core holds no
// pointer to the freed notify afterwards (the sanitizers see any use), and the rest of the
// start-up, which still runs, reaches nobody.
class ReleasedAtCallback : public StateAdaptors, public ::testing::WithParamInterface<size_t> {};

TEST_P(ReleasedAtCallback, TheStartUpRunsOnWithNobodyToTell) {
    const size_t at = GetParam();
    auto startup = std::make_unique<StartUpRoomStateAdaptor>();
    startup->initWithUICallback(delegate);
    size_t seen = 0;
    std::function<void(const std::string&)> count;
    count = [&](const std::string&) {
        if (++seen == at)
            startup.reset();
        else
            delegate->after = count;
    };
    delegate->after = count;
    startup->StartupMeetingRoom();
    ASSERT_TRUE(loop.RunUntil([&] { return !startup; }, kBoundMs)) << ::testing::PrintToString(delegate->calls);
    EXPECT_EQ(StateOf<StartupRoomConfState>(ConfState_StartupRoom)->GetCallback(), nullptr);
    // The room's log-in and its roles are asked for either way; nothing more is heard.
    ASSERT_TRUE(loop.RunUntil([&] { return servers.room->Requests().size() >= 1; }, kBoundMs));
    loop.RunUntilIdle();
    EXPECT_EQ(delegate->calls.size(), at) << ::testing::PrintToString(delegate->calls);
}

// A whole start-up tells the delegate ten things (nine progress steps and the result).
INSTANTIATE_TEST_SUITE_P(EachOfTen, ReleasedAtCallback, ::testing::Range<size_t>(1, 11));

}  // namespace
