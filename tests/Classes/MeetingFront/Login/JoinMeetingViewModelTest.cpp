// The join by room number over a scripted environment: the input checks, the road of stages,
// the start-up values, the update gate, the errors that end a join and the cancel.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Classes/MeetingFront/Login/JoinMeeting/KALDOJoinMeetingViewModel.h"
#include "tests/Classes/MeetingFront/Login/ScriptedJoin.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/ClientConfigRecords.h"
#include "Classes/records/ZMAppGlobalVariables.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/shell/UITestHarness.h"
#include "tests/support/TestSupport.h"

using namespace zmplatform;
using rx::Signal;
using rx::Subscriber;
using rx::Unit;

using zmtest::ScriptedJoin;

namespace {

Error StageError(int64_t code) {
    return Error("MeetingFrontErrorDomain", code, {{Error::kLocalizedDescriptionKey, Value("stage " + std::to_string(code))}});
}

class JoinMeetingViewModelTest : public UITestHarness {
protected:
    void SetUp() override {
        // The background lanes run on the global pool, whose workers live for the process once
        // started: all are started before the fixture counts the threads.
        const int width = static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
        auto started = std::make_shared<std::atomic<int>>(0);
        auto finished = std::make_shared<std::atomic<int>>(0);
        for (int i = 0; i < width; ++i)
            DispatchQueue::global(QoS::Background).async([started, finished, width] {
                ++*started;
                zmtest::WaitUntil([&] { return started->load() >= width; }, std::chrono::milliseconds(2000));
                ++*finished;
            });
        ASSERT_TRUE(zmtest::WaitUntil([&] { return finished->load() == width; }));
        UITestHarness::SetUp();
        env = std::make_shared<ScriptedJoin>();
        JoinMeetingEnvironment::install(env);
        vm = ZMViewModel::create<KALDOJoinMeetingViewModel>();
        vm->roomID = "8001";
        vm->nickName = "Guest";
        vm->errors().signal().subscribe([this](const Error& e) { errors.push_back(e); });
        ZMAppGlobalVariables::shareInstance().setJoinMeetingWay(-1);
        ZMAppGlobalVariables::shareInstance().setUseCodeJoinMeeting(false);
    }
    void TearDown() override {
        vm.reset();
        JoinMeetingEnvironment::install(nullptr);
        env.reset();
        UITestHarness::TearDown();
    }

    // Executes the join and runs until it ends or stands still; the values it sent.
    struct Run {
        std::vector<int64_t> values;
        std::optional<Error> error;
        bool completed = false;
    };
    std::shared_ptr<Run> Join() {
        auto run = std::make_shared<Run>();
        vm->joinMeetingCommand()->execute(Unit()).subscribe(
            [run](const int64_t& v) { run->values.push_back(v); }, [run](const Error& e) { run->error = e; },
            [run] { run->completed = true; });
        Settle([run] { return run->completed || run->error.has_value(); });
        return run;
    }
    // Runs the main loop until pred holds (bounded; the stages after S4 hop back to the main
    // queue from a background lane).
    void Settle(const std::function<bool()>& pred) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            runUntilIdle();
            if (pred() || std::chrono::steady_clock::now() > deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        runUntilIdle();
    }
    bool Entered() const {
        return std::count(env->calls.begin(), env->calls.end(), "/push/MainViewModel") == 1;
    }

    std::shared_ptr<ScriptedJoin> env;
    std::shared_ptr<KALDOJoinMeetingViewModel> vm;
    std::vector<Error> errors;
};

TEST_F(JoinMeetingViewModelTest, InputIsCheckedInOrderBeforeAnyStage) {
    struct Case {
        bool online;
        std::string room, nick;
        bool reconnecting;
        const char* key;
    } cases[] = {
        {false, "", "", true, "noInternetTip"},
        {true, " \n\t", "", true, "v2_ConfIDNotEmpty"},
        {true, "8001", "  \n", true, "v2_NickNameNotEmpty"},
        {true, "8001", "Guest", true, "paasReconnectingTips"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        env->online = c.online;
        env->reconnecting = c.reconnecting;
        env->calls.clear();
        vm->roomID = c.room;
        vm->nickName = c.nick;
        auto run = Join();
        ASSERT_TRUE(run->error);
        EXPECT_EQ(run->error->localizedDescription(), ZMCommonString::getCommonStringByKey(c.key));
        EXPECT_EQ(run->error->info("ZMViewControllerMessageTypeKey").asInt(), 0);
        EXPECT_TRUE(env->Seen().empty());
        EXPECT_EQ(std::count(env->calls.begin(), env->calls.end(), "clearMark"), 1);
    }
    // Each was shown by the screen through the view model's errors.
    EXPECT_EQ(errors.size(), 4u);
}

TEST_F(JoinMeetingViewModelTest, TheRoadDependsOnSignInAndPlatformLogin) {
    struct Case {
        bool logOut, zbp;
        std::vector<std::string> road;
    } cases[] = {
        {true, true, {"S1", "S2", "S4", "S5", "S3", "S7", "S8", "S9", "S6", "S10"}},
        {true, false, {"S1", "S2", "S4", "S5", "S6", "S10"}},
        {false, true, {"S1", "S2", "S4", "S5", "S6", "S10"}},
        {false, false, {"S1", "S2", "S4", "S5", "S6", "S10"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "signed out " << c.logOut << ", platform login " << c.zbp);
        env->seen.clear();
        env->calls.clear();
        env->logOut = c.logOut;
        env->zbp = c.zbp;
        env->startupValues = {2, 3, 5, 11};
        auto run = Join();
        EXPECT_TRUE(run->completed);
        EXPECT_EQ(env->Seen(), c.road);
        // The start-up's values are passed on as they come.
        EXPECT_EQ(run->values, (std::vector<int64_t>{2, 3, 5, 11}));
        EXPECT_TRUE(Entered());
        EXPECT_EQ(env->joinArgs, std::string("8001||Guest|") + (c.logOut ? "out" : "in"));
        EXPECT_EQ(env->cached.nUserLoginType, c.logOut ? 2 : 1);
        EXPECT_EQ(env->cached.bLoginWithUnRegister, c.logOut);
        EXPECT_EQ(env->cached.dwLoginRoomID, 8001u);
    }
    // The entry: the record, the start-up accepted, then the meeting screen; the way is reset.
    EXPECT_EQ(env->calls, (std::vector<std::string>{"event home_join", "recordEntered 8001 Guest", "startupSuccess",
                                                    "/push/MainViewModel"}));
    EXPECT_TRUE(ZMAppGlobalVariables::shareInstance().isUseCodeJoinMeeting());
    EXPECT_EQ(ZMAppGlobalVariables::shareInstance().joinMeetingWay(), -1);
    EXPECT_FALSE(vm->onUpdateInfo().value().has_value());
}

TEST_F(JoinMeetingViewModelTest, NodeIdAndPasswordOfTheCachedParameters) {
    struct Case {
        bool setAddr;
        uint64_t type;
        const char* node;
    } cases[] = {{false, 2, "1"}, {false, 0, ""}, {false, 1, ""}, {true, 2, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.setAddr << " " << c.type);
        env->cached.bSetServerAddr = c.setAddr;
        env->type = c.type;
        Join();
        ASSERT_TRUE(env->room);
        EXPECT_EQ(env->room->first, 8001u);
        EXPECT_EQ(env->room->second, c.node);
    }
    // A URL login keeps the room password it brought; a typed one replaces any other.
    vm->roomPwd = "typed";
    env->cached.strRoomPassword = "from-url";
    env->byURL = true;
    Join();
    EXPECT_EQ(env->cached.strRoomPassword, std::optional<std::string>("from-url"));
    env->byURL = false;
    Join();
    EXPECT_EQ(env->cached.strRoomPassword, std::optional<std::string>("typed"));
    // A room number that is not a number is room 0.
    vm->roomID = "x12";
    Join();
    EXPECT_EQ(env->cached.dwLoginRoomID, 0u);
}

TEST_F(JoinMeetingViewModelTest, StageErrorsEndTheJoinOrLetItGoOn) {
    struct Case {
        const char* stage;
        uint64_t type;
        bool ends;
    } cases[] = {
        {"S1", 0, true},  {"S1", 2, false}, {"S2", 2, true}, {"S3", 0, true},  {"S4", 0, false},
        {"S5", 0, true},  {"S6", 0, true},  {"S7", 0, true}, {"S8", 0, true},  {"S9", 0, true},
        {"S10", 0, false},
    };
    env->zbp = true;  // signed out with platform login: every stage runs
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.stage << " on server type " << c.type);
        env->failing = {{c.stage, StageError(700)}};
        env->type = c.type;
        env->calls.clear();
        auto run = Join();
        if (c.ends) {
            ASSERT_TRUE(run->error);
            EXPECT_EQ(run->error->code(), 700);
            EXPECT_FALSE(Entered());
            EXPECT_EQ(std::count(env->calls.begin(), env->calls.end(), "clearMark"), 1);
        } else {
            EXPECT_TRUE(run->completed);
            EXPECT_TRUE(Entered());
        }
    }
}

TEST_F(JoinMeetingViewModelTest, TheUpdateGateHoldsUntilNoUpdateIsPending) {
    env->update = Value::Dict{{"hasNewVersion", Value(true)}, {"flag", Value(0)}, {"optionalUpdate", Value(true)}};
    // What the screen sees: the pending update, then null once the check has ended.
    std::vector<KALDOJoinMeetingViewModel::UpdateInfo> seen;
    vm->onUpdateInfo().signal().deliverOnMainThread().subscribe(
        [&](const KALDOJoinMeetingViewModel::UpdateInfo& i) { seen.push_back(i); });
    auto run = std::make_shared<Run>();
    vm->joinMeetingCommand()->execute(Unit()).subscribe([](const int64_t&) {}, [run](const Error& e) { run->error = e; },
                                                        [run] { run->completed = true; });
    Settle([&] { return seen.size() >= 3; });
    ASSERT_EQ(seen.size(), 3u);
    ASSERT_TRUE(seen[1]);
    EXPECT_TRUE(KALDOJoinMeetingViewModel::hasNewVersion(*seen[1]));
    EXPECT_FALSE(seen[2]);
    advance(60000);
    EXPECT_FALSE(run->completed);
    EXPECT_FALSE(Entered());
    // The screen's "later": the copy without a pending update lets it enter.
    Value::Dict later = *seen[1];
    later["hasNewVersion"] = Value(false);
    vm->onUpdateInfo().sendNext(later);
    Settle([run] { return run->completed; });
    EXPECT_TRUE(run->completed);
    EXPECT_TRUE(Entered());

    // A call join that took over keeps the gate from entering.
    env->calls.clear();
    env->update = Value::Dict{{"hasNewVersion", Value(false)}};
    auto second = std::make_shared<Run>();
    env->held = {"S10"};
    vm->joinMeetingCommand()->execute(Unit()).subscribe([](const int64_t&) {}, nullptr, [second] { second->completed = true; });
    Settle([this] { return env->IsWaiting("S10"); });
    ZMAppGlobalVariables::shareInstance().setJoinMeetingWay(3);
    env->Waiting("S10").sendCompleted();
    Settle([second] { return second->completed; });
    EXPECT_TRUE(second->completed);
    EXPECT_FALSE(Entered());
    EXPECT_EQ(ZMAppGlobalVariables::shareInstance().joinMeetingWay(), -1);
}

// The update service answers its flag as a boolean or a number (the front service's own "no
// update" is 0): a 1 is an update waiting, which must hold the join for the screen's alert.
TEST(JoinUpdateFlag, BooleansNumbersAndTextsSayWhetherAnUpdateWaits) {
    struct Case {
        Value flag;
        bool waiting;
    } cases[] = {
        {Value(true), true},     {Value(false), false},  {Value(int64_t(1)), true}, {Value(int64_t(0)), false},
        {Value(uint64_t(2)), true}, {Value(0.0), false}, {Value("YES"), true},      {Value("true"), true},
        {Value("1"), true},      {Value("0"), false},     {Value("NO"), false},     {Value(""), false},
        {Value(), false},        {Value(Value::Array{Value(true)}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag.toJson().value_or("?"));
        EXPECT_EQ(KALDOJoinMeetingViewModel::hasNewVersion(Value::Dict{{"hasNewVersion", c.flag}}), c.waiting);
    }
    EXPECT_FALSE(KALDOJoinMeetingViewModel::hasNewVersion(Value::Dict{}));
}

TEST_F(JoinMeetingViewModelTest, CancelStopsEveryStageStillToCome) {
    env->zbp = false;
    for (const char* stage : {"S2", "S5", "S6"}) {
        SCOPED_TRACE(stage);
        env->seen.clear();
        env->calls.clear();
        env->disposed.clear();
        env->waiting.clear();
        env->held = {stage};
        auto run = std::make_shared<Run>();
        vm->joinMeetingCommand()->execute(Unit()).subscribe([](const int64_t&) {}, [run](const Error& e) { run->error = e; },
                                                            [run] { run->completed = true; });
        Settle([this, stage] { return env->IsWaiting(stage); });
        ASSERT_EQ(env->Seen().back(), stage);
        vm->cancelJoinMeeting()->execute(Unit());
        runUntilIdle();
        EXPECT_TRUE(run->completed);
        EXPECT_FALSE(vm->joinMeetingCommand()->isExecuting());
        // The held stage was let go; a late answer starts nothing more.
        const std::vector<std::string> disposed = env->Disposed();
        EXPECT_NE(std::find(disposed.begin(), disposed.end(), stage), disposed.end());
        env->Waiting(stage).sendCompleted();
        runUntilIdle();
        EXPECT_EQ(env->Seen().back(), stage);
        EXPECT_NE(std::find(env->calls.begin(), env->calls.end(), "cancelStartup"), env->calls.end());
        EXPECT_NE(std::find(env->calls.begin(), env->calls.end(), "clearMark"), env->calls.end());
        EXPECT_FALSE(vm->onUpdateInfo().value().has_value());
        EXPECT_FALSE(Entered());
    }
}

// A cancel racing the update check (which runs on a background lane): its late answer enters
// nothing. A second tap on join while one runs starts no second chain.
TEST_F(JoinMeetingViewModelTest, ACancelDuringTheUpdateCheckAndASecondTapStartNothing) {
    env->zbp = false;
    env->held = {"S10"};
    auto first = std::make_shared<Run>();
    vm->joinMeetingCommand()->execute(Unit()).subscribe([](const int64_t&) {}, [first](const Error& e) { first->error = e; },
                                                        [first] { first->completed = true; });
    Settle([this] { return env->IsWaiting("S10"); });
    ASSERT_TRUE(env->IsWaiting("S10"));
    auto second = std::make_shared<Run>();
    vm->joinMeetingCommand()->execute(Unit()).subscribe([](const int64_t&) {}, [second](const Error& e) { second->error = e; },
                                                        [second] { second->completed = true; });
    runUntilIdle();
    const std::vector<std::string> seen = env->Seen();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "S1"), 1) << ::testing::PrintToString(seen);
    EXPECT_FALSE(first->completed || first->error);

    vm->cancelJoinMeeting()->execute(Unit());
    runUntilIdle();
    EXPECT_TRUE(first->completed);
    env->Waiting("S10").sendCompleted();
    runUntilIdle();
    EXPECT_FALSE(Entered());
    EXPECT_FALSE(vm->onUpdateInfo().value().has_value());
    EXPECT_EQ(std::count(env->calls.begin(), env->calls.end(), "startupSuccess"), 0);
}

TEST_F(JoinMeetingViewModelTest, DismissingTheLanguageChoiceCancelsTheJoin) {
    env->held = {"S6"};
    auto run = std::make_shared<Run>();
    vm->joinMeetingCommand()->execute(Unit()).subscribe([](const int64_t&) {}, nullptr, [run] { run->completed = true; });
    Settle([this] { return env->IsWaiting("S6"); });
    env->languageDismissed.sendNext(Unit());
    runUntilIdle();
    EXPECT_TRUE(run->completed);
    EXPECT_FALSE(vm->joinMeetingCommand()->isExecuting());
    EXPECT_NE(std::find(env->calls.begin(), env->calls.end(), "cancelStartup"), env->calls.end());
}

TEST_F(JoinMeetingViewModelTest, CallJoinRunsOnlyTheStartUpAndAppearanceResumesAJoin) {
    env->startupValues = {-1, 5};
    env->type = 2;
    auto run = std::make_shared<Run>();
    vm->callJoinMeetingCommand()->execute(Unit()).subscribe([run](const int64_t& v) { run->values.push_back(v); },
                                                            nullptr, [run] { run->completed = true; });
    Settle([run] { return run->completed; });
    EXPECT_EQ(env->Seen(), std::vector<std::string>{"call"});
    EXPECT_EQ(env->joinArgs, "8001|1");
    EXPECT_EQ(run->values, (std::vector<int64_t>{-1, 5}));
    // A call join leaves the record and the history alone.
    EXPECT_EQ(env->calls, (std::vector<std::string>{"startupSuccess", "/push/MainViewModel"}));
    EXPECT_EQ(ZMAppGlobalVariables::shareInstance().joinMeetingWay(), 3);

    // The screen appearing while the record says "in a meeting" starts a join by itself.
    env->seen.clear();
    env->step = 1;
    vm->didAppearSignal().sendNext(Unit());
    runUntilIdle();
    EXPECT_TRUE(env->Seen().empty());
    env->step = 2;
    vm->didAppearSignal().sendNext(Unit());
    Settle([this] { return !vm->joinMeetingCommand()->isExecuting(); });
    EXPECT_EQ(env->Seen().front(), "S1");
}

}  // namespace
