// The sign-in view model over a scripted environment: the input rules, the enable rules, the
// staged chain with and without the platform login, the update gate, the forced login, the
// social sign-in and what a successful sign-in records.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Classes/MeetingFront/Login/SignIn/KALDOSignInViewModel.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/Utils/Log/ZMLog.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/shell/UITestHarness.h"
#include "tests/Classes/MeetingFront/Login/ScriptedSignIn.h"
#include "tests/support/TestSupport.h"

using namespace zmplatform;
using rx::Unit;
using zmtest::ScriptedSignIn;

namespace {

using Strings = std::vector<std::string>;

class SignInViewModelTest : public UITestHarness {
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
        // The chain logs its stages: the log writer lives for the process once started.
        ZMLogInfo("%s", "sign-in test");
        UITestHarness::SetUp();
        env = std::make_shared<ScriptedSignIn>();
        SignInEnvironment::install(env);
        vm = ZMViewModel::create<KALDOSignInViewModel>();
        vm->userID = "alice";
        vm->password = "alice-pass";
        vm->errors().signal().subscribe([this](const Error& e) { errors.push_back(e); });
    }
    void TearDown() override {
        vm.reset();
        SignInEnvironment::install(nullptr);
        env.reset();
        UITestHarness::TearDown();
    }

    struct Run {
        std::vector<uint64_t> values;
        std::optional<Error> error;
        bool completed = false;
        bool Ended() const { return completed || error.has_value(); }
    };
    std::shared_ptr<Run> Execute(const std::shared_ptr<KALDOSignInViewModel::LoginCommand>& command) {
        auto run = std::make_shared<Run>();
        command->execute(Unit()).subscribe([run](const uint64_t& v) { run->values.push_back(v); },
                                           [run](const Error& e) { run->error = e; }, [run] { run->completed = true; });
        Settle([run] { return run->Ended(); });
        return run;
    }
    std::shared_ptr<Run> Login() { return Execute(vm->loginCommand()); }
    // Runs the main loop until pred holds or 5 s passed (the stages after NF hop back from a
    // background lane), then once more until idle.
    void Settle(const std::function<bool()>& pred) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!pred() && std::chrono::steady_clock::now() < deadline) {
            runUntilIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        runUntilIdle();
    }
    std::optional<Value::Dict> UpdateNow() {
        std::optional<Value::Dict> now;
        vm->onUpdateInfo().signal().take(1).subscribe([&](const KALDOSignInViewModel::UpdateInfo& v) { now = v; });
        return now;
    }

    std::shared_ptr<ScriptedSignIn> env;
    std::shared_ptr<KALDOSignInViewModel> vm;
    std::vector<Error> errors;
};

TEST_F(SignInViewModelTest, InputRulesFailBeforeAnyStageAndClearTheMark) {
    struct Case {
        bool online, httpsTime;
        int64_t type;
        std::string password;
        const char* key;  // null: the chain starts
    } cases[] = {
        {false, true, 0, "alice-pass", "noInternetTip"},
        {true, true, 0, "abc", "pwdLengthTip"},
        {true, true, 0, "abcd", nullptr},
        {true, true, 1, "", nullptr},  // code mode never checks the password
        {true, false, 0, "abcd", "HTTPSInvalidError"},
        {true, false, 1, "", "HTTPSInvalidError"},
        {false, false, 0, "abc", "noInternetTip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password + (c.key ? c.key : " starts"));
        env->Clear();
        env->online = c.online;
        env->httpsTime = c.httpsTime;
        vm->type = c.type;
        vm->password = c.password;
        vm->phoneNumber = "13800000000";
        vm->code = "123456";
        const size_t errorsBefore = errors.size();
        auto run = Login();
        if (!c.key) {
            EXPECT_TRUE(run->completed);
            EXPECT_FALSE(env->Seen().empty());
            EXPECT_EQ(env->Count("clearMark"), 0u);
            continue;
        }
        ASSERT_TRUE(run->error);
        EXPECT_EQ(run->error->localizedDescription(), ZMCommonString::getCommonStringByKey(c.key));
        EXPECT_EQ(run->error->info("ZMViewControllerMessageTypeKey").asInt(), 0);
        EXPECT_TRUE(env->Seen().empty());
        EXPECT_EQ(env->Count("clearMark"), 1u);
        EXPECT_EQ(errors.size(), errorsBefore + 1);
    }
}

TEST_F(SignInViewModelTest, PasswordLengthCountsCharactersNotBytes) {
    // Three characters of three bytes each: still too short.
    vm->password = "\xE5\xAF\x86\xE7\xA0\x81\xE5\x95\x8A";
    auto run = Login();
    ASSERT_TRUE(run->error);
    EXPECT_EQ(run->error->localizedDescription(), ZMCommonString::getCommonStringByKey("pwdLengthTip"));
}

TEST_F(SignInViewModelTest, EnableRules) {
    struct Case {
        int64_t type;
        std::string user, pwd, phone, code;
        bool login;
    } cases[] = {
        {0, "a", "b", "", "", true},
        {0, "", "b", "13800000000", "123456", false},
        {0, "a", "", "13800000000", "123456", false},
        {1, "a", "b", "1380000000", "123456", false},
        {1, "", "", "13800000000", "123456", true},
        {1, "", "", "138000000001", "123456", true},
        {1, "", "", "13800000000", "12345", false},
        {1, "", "", "13800000000", "1234567", false},
    };
    std::vector<bool> seen;
    vm->enableLoginSignal().subscribe([&](const bool& v) { seen.push_back(v); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user + "|" + c.pwd + "|" + c.phone + "|" + c.code);
        vm->type = c.type;
        vm->userID = c.user;
        vm->password = c.pwd;
        vm->phoneNumber = c.phone;
        vm->code = c.code;
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), c.login);
    }
    // Only changes are sent.
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_NE(seen[i], seen[i - 1]);
}

TEST_F(SignInViewModelTest, CodeButtonStaysOffWhileCountingAlsoWhenTheNumberChanges) {
    std::vector<bool> seen;
    vm->enabledCodeSignal().subscribe([&](const bool& v) { seen.push_back(v); });
    vm->phoneNumber = "13800000000";
    EXPECT_TRUE(seen.back());
    vm->phoneNumber = "           ";  // eleven blanks
    EXPECT_FALSE(seen.back());
    vm->phoneNumber = "13800000000";
    vm->isCountDown = true;
    vm->phoneNumber = "13900000000";
    EXPECT_FALSE(seen.back());
    vm->phoneNumber = "139000000001";
    EXPECT_FALSE(seen.back());
    vm->isCountDown = false;
    vm->phoneNumber = "13900000000";
    EXPECT_TRUE(seen.back());
}

TEST_F(SignInViewModelTest, StagesRunInOrderWithAndWithoutThePlatformLogin) {
    struct Case {
        bool zbp;
        Strings road;
    } cases[] = {
        {true, {"E", "A", "L", "LF", "NF", "PA", "PL", "U"}},
        {false, {"E", "A", "L", "LF", "NF", "U"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zbp);
        env->Clear();
        env->zbp = c.zbp;
        auto run = Login();
        EXPECT_TRUE(run->completed);
        Strings seen = env->Seen();
        // LF runs beside the login: only its start after A is fixed.
        Strings withoutLF = seen;
        withoutLF.erase(std::remove(withoutLF.begin(), withoutLF.end(), "LF"), withoutLF.end());
        Strings expected = c.road;
        expected.erase(std::remove(expected.begin(), expected.end(), "LF"), expected.end());
        EXPECT_EQ(withoutLF, expected);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), "LF"), 1);
        EXPECT_EQ(env->loginArgs, Strings({"alice|alice-pass|account"}));
        EXPECT_EQ(env->Count("tabBar"), 1u);
    }
}

TEST_F(SignInViewModelTest, CodeModeLogsInWithThePhoneAndTheCode) {
    vm->type = 1;
    vm->phoneNumber = "13800000000";
    vm->code = "654321";
    auto run = Login();
    EXPECT_TRUE(run->completed);
    EXPECT_EQ(env->loginArgs, Strings({"13800000000|654321|code"}));
}

TEST_F(SignInViewModelTest, AFailingStageEndsTheSignInWithItsOwnError) {
    for (const char* stage : {"E", "A", "L", "NF", "PA", "PL"}) {
        SCOPED_TRACE(stage);
        env->Clear();
        env->zbp = true;
        env->failing = {{stage, Error("MeetingFrontErrorDomain", 669, {{Error::kLocalizedDescriptionKey, Value(stage)}})}};
        auto run = Login();
        ASSERT_TRUE(run->error);
        EXPECT_EQ(run->error->localizedDescription(), stage);
        EXPECT_EQ(env->Count("clearMark"), 1u);
        EXPECT_EQ(env->Count("tabBar"), 0u);
        EXPECT_FALSE(UpdateNow().has_value());
    }
    // A failing local-feature fetch or update check does not end it.
    for (const char* stage : {"LF", "U"}) {
        SCOPED_TRACE(stage);
        env->Clear();
        env->failing = {{stage, Error("x", 1, {})}};
        auto run = Login();
        EXPECT_TRUE(run->completed);
        EXPECT_EQ(env->Count("tabBar"), 1u);
    }
}

TEST_F(SignInViewModelTest, ANewVersionHoldsTheChainUntilTheScreenGoesOnOrCancels) {
    Value::Dict newVersion{{"hasNewVersion", Value(true)}, {"flag", Value(int64_t(0))}};
    // "later": the screen sends the answer again without the new version.
    env->update = newVersion;
    auto run = std::make_shared<Run>();
    vm->loginCommand()->execute(Unit()).subscribe(nullptr, [run](const Error& e) { run->error = e; },
                                                  [run] { run->completed = true; });
    Settle([&] { return UpdateNow() && KALDOSignInViewModel::hasNewVersion(*UpdateNow()); });
    ASSERT_TRUE(UpdateNow());
    EXPECT_FALSE(run->Ended());
    EXPECT_EQ(env->Count("tabBar"), 0u);
    Value::Dict later = newVersion;
    later["hasNewVersion"] = Value(false);
    vm->onUpdateInfo().sendNext(later);
    Settle([run] { return run->Ended(); });
    EXPECT_TRUE(run->completed);
    EXPECT_EQ(env->Count("tabBar"), 1u);
    EXPECT_FALSE(UpdateNow().has_value()) << "the ended chain leaves no answer behind";

    // Updating now: the screen cancels; the chain is disposed without success.
    env->Clear();
    auto second = std::make_shared<Run>();
    vm->loginCommand()->execute(Unit()).subscribe(nullptr, [second](const Error& e) { second->error = e; },
                                                  [second] { second->completed = true; });
    Settle([&] { return UpdateNow().has_value(); });
    ASSERT_TRUE(UpdateNow());
    vm->cancelLogin()->execute(Unit());
    Settle([] { return false; });
    EXPECT_FALSE(second->error);
    EXPECT_EQ(env->Count("tabBar"), 0u);
    EXPECT_EQ(env->Count("clearMark"), 1u);
    EXPECT_FALSE(vm->loginCommand()->isExecuting());
    EXPECT_FALSE(UpdateNow().has_value());

    // A later attempt starts with the answer null, so a "later" answer of the first attempt
    // left on the subject cannot end it before its own stages ran.
    env->Clear();
    env->update = std::nullopt;
    env->held = {"NF"};
    vm->onUpdateInfo().sendNext(later);
    auto third = std::make_shared<Run>();
    vm->loginCommand()->execute(Unit()).subscribe(nullptr, nullptr, [third] { third->completed = true; });
    Settle([&] { return env->IsWaiting("NF"); });
    ASSERT_TRUE(env->IsWaiting("NF"));
    EXPECT_FALSE(third->completed);
    EXPECT_FALSE(UpdateNow().has_value());
    env->Waiting("NF").sendCompleted();
    Settle([third] { return third->completed; });
    EXPECT_TRUE(third->completed) << "an update check without an answer lets it go on";
}

TEST_F(SignInViewModelTest, OnlineElsewhereWaitsForTheForcedLogin) {
    env->zbp = true;
    env->conflict = true;
    auto run = std::make_shared<Run>();
    vm->loginCommand()->execute(Unit()).subscribe([run](const uint64_t& v) { run->values.push_back(v); },
                                                  [run](const Error& e) { run->error = e; },
                                                  [run] { run->completed = true; });
    Settle([run] { return !run->values.empty(); });
    EXPECT_EQ(run->values, std::vector<uint64_t>({36}));
    EXPECT_FALSE(run->Ended());
    auto forced = Execute(vm->forceLoginCommand());
    EXPECT_TRUE(forced->completed);
    Settle([run] { return run->Ended(); });
    EXPECT_TRUE(run->completed);
    Strings seen = env->Seen();
    EXPECT_EQ(seen.back(), "U");
    EXPECT_EQ(env->Count("tabBar"), 1u);
    EXPECT_EQ(env->record->meetingStep, 1u);
    EXPECT_EQ(env->record->lastUserName, "alice");
}

TEST_F(SignInViewModelTest, CancelDisposesEveryStageAndClearsTheMark) {
    env->held = {"L"};
    auto run = std::make_shared<Run>();
    vm->loginCommand()->execute(Unit()).subscribe(nullptr, [run](const Error& e) { run->error = e; },
                                                  [run] { run->completed = true; });
    Settle([&] { return env->IsWaiting("L"); });
    ASSERT_TRUE(env->IsWaiting("L"));
    vm->cancelLogin()->execute(Unit());
    Settle([] { return false; });
    Strings disposed = env->Disposed();
    EXPECT_NE(std::find(disposed.begin(), disposed.end(), "L"), disposed.end());
    EXPECT_FALSE(vm->loginCommand()->isExecuting());
    EXPECT_EQ(env->Count("clearMark"), 1u);
    // The login answering after the cancel goes nowhere.
    env->Waiting("L").sendCompleted();
    Settle([] { return false; });
    Strings seen = env->Seen();
    EXPECT_EQ(std::find(seen.begin(), seen.end(), "NF"), seen.end());
    EXPECT_EQ(env->Count("tabBar"), 0u);
}

TEST_F(SignInViewModelTest, SuccessRecordsTheSignInUnlessAURLLoginSetTheStep) {
    struct Case {
        bool byURL;
        uint64_t stepBefore, stepAfter;
    } cases[] = {{false, 0, 1}, {true, 0, 0}, {false, 2, 2}, {true, 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.byURL) + " " + std::to_string(c.stepBefore));
        env->Clear();
        env->byURL = c.byURL;
        env->record->meetingStep = c.stepBefore;
        auto run = Login();
        ASSERT_TRUE(run->completed);
        EXPECT_EQ(env->record->meetingStep, c.stepAfter);
        EXPECT_EQ(env->record->lastUserName, "alice");
        EXPECT_EQ(env->record->lastPwd, "alice-pass");
        // Recorded, then saved, then the tab bar.
        Strings order;
        for (const auto& call : env->calls)
            if (call == "loginInfoDidChange" || call == "tabBar" || call == "event login_ok") order.push_back(call);
        EXPECT_EQ(order, Strings({"event login_ok", "loginInfoDidChange", "tabBar"}));
    }
}

TEST_F(SignInViewModelTest, AppearingSignsInAgainOnlyWithAStep) {
    vm->didAppearSignal().sendNext(Unit());
    Settle([] { return false; });
    EXPECT_TRUE(env->Seen().empty());
    EXPECT_EQ(env->Count("event login_load"), 1u);
    env->step = 1;
    vm->didAppearSignal().sendNext(Unit());
    Settle([&] { return env->Count("tabBar") == 1; });
    EXPECT_EQ(env->Count("tabBar"), 1u);
}

TEST_F(SignInViewModelTest, SocialSignIn) {
    using State = SocialAuthResult::State;
    struct Case {
        const char* name;
        State state;
        std::string uid, token;
        bool bound;
        bool completed;
        const char* errorKey;
        bool tabBar, bindingRoute;
    } cases[] = {
        {"bound", State::Success, "open-1", "tok", true, true, nullptr, true, false},
        {"unbound", State::Success, "open-1", "tok", false, true, nullptr, false, true},
        {"cancelled", State::Cancelled, "", "", true, true, nullptr, false, false},
        {"failed", State::Failed, "open-1", "tok", true, false, "LoginFailedMsg", false, false},
        {"no token", State::Success, "open-1", "", true, false, "LoginFailedMsg", false, false},
        {"no uid", State::Success, "", "tok", true, false, "LoginFailedMsg", false, false},
    };
    for (const Case& c : cases) {
        for (bool qq : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (qq ? " qq" : " wechat"));
            env->Clear();
            errors.clear();
            env->social = SocialAuthResult{c.state, c.uid, c.token};
            env->failing.clear();
            if (!c.bound) env->failing = {{"O", Error("MeetingFrontErrorDomain", 669, {{Error::kLocalizedDescriptionKey, Value("unbound")}})}};
            auto run = Execute(qq ? vm->qqLoginCommand() : vm->wechatLoginCommand());
            EXPECT_EQ(run->completed, c.completed);
            EXPECT_EQ(env->Count(qq ? "social 4" : "social 3"), 1u);
            EXPECT_EQ(env->Count(qq ? "event login_qq" : "event login_wechat"), 1u);
            if (c.errorKey) {
                ASSERT_EQ(errors.size(), 1u);
                EXPECT_EQ(errors[0].localizedDescription(), ZMCommonString::getCommonStringByKey(c.errorKey));
                EXPECT_EQ(env->Count("clearMark"), 1u);
            } else {
                EXPECT_TRUE(errors.empty()) << errors[0].localizedDescription();
            }
            EXPECT_EQ(env->Count("tabBar"), c.tabBar ? 1u : 0u);
            EXPECT_EQ(env->Count("/push/LoginSuccessViewModel"), c.bindingRoute ? 1u : 0u);
            if (c.state == State::Success && !c.uid.empty() && !c.token.empty()) {
                EXPECT_EQ(env->loginArgs, Strings({c.uid + "|" + c.token + (qq ? "|4" : "|3")}));
            }
        }
    }
}

TEST_F(SignInViewModelTest, PagesAndCode) {
    vm->forgetAccountCommand()->execute(Unit());
    vm->go2SettingCommand()->execute(Unit());
    vm->phoneNumber = "13800000000";
    bool sent = false;
    vm->obtainVerificationCodeCommand()->execute(Unit()).subscribe(nullptr, nullptr, [&] { sent = true; });
    runUntilIdle();
    EXPECT_EQ(env->calls, Strings({"forget", "event login_forget", "settings"}));
    EXPECT_TRUE(sent);
    EXPECT_EQ(env->loginArgs, Strings({"code 13800000000"}));
    // A code request's errors are the screen's to show, not the view model's.
    env->failing = {{"SMS", Error("x", 671, {})}};
    vm->obtainVerificationCodeCommand()->execute(Unit());
    runUntilIdle();
    EXPECT_TRUE(errors.empty());
}

}  // namespace
