// Binding a social identity to an account over a scripted sign-in and web bridge: the checks,
// the stages of the run, the force-login prompt, failures, the bind request and the
// confirmation that opens the tab bar, with pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Classes/Base/AppDelegateState.h"
#include "Classes/Base/ParentViewController.h"
#include "Classes/Base/UIBGNavigationController.h"
#include "Classes/Base/ZMAppHUD.h"
#include "Classes/MeetingFront/Login/Binding/BindingViewController.h"
#include "Classes/Utils/Category/ZMError.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/Utils/Log/ZMLog.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Bundle.h"
#include "platform/shell/UITestHarness.h"
#include "tests/Classes/MeetingFront/Login/ScriptedSignIn.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TextWarmUp.h"

using namespace zmplatform;
using zmtest::ScriptedSignIn;

namespace {

using Strings = std::vector<std::string>;

std::string Text(const char* key) { return ZMCommonString::getCommonStringByKey(key); }

class BindingScreenTest : public UITestHarness {
protected:
    void SetUp() override {
        static const bool bundled = [] {
            const std::string option = std::string("--bundle-dir=") + ZM_APP_BUNDLE;
            const char* argv[] = {"test_login_binding", option.c_str()};
            return Bundle::setMainPathFromArguments(2, argv);
        }();
        ASSERT_TRUE(bundled);
        zmtest::WarmUpTextOnce();
        const int width = static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
        auto started = std::make_shared<std::atomic<int>>(0);
        auto finished = std::make_shared<std::atomic<int>>(0);
        for (QoS qos : {QoS::Default, QoS::Background})
            for (int i = 0; i < width; ++i)
                DispatchQueue::global(qos).async([started, finished, width] {
                    ++*started;
                    zmtest::WaitUntil([&] { return started->load() >= width; }, std::chrono::milliseconds(2000));
                    ++*finished;
                });
        ASSERT_TRUE(zmtest::WaitUntil([&] { return finished->load() == 2 * width; }));
        ZMLogInfo("%s", "binding test");
        m_threads = zmtest::TextWarmUpProbe::Count();
        UITestHarness::SetUp();
        goldenFolder = ZM_LOGIN_GOLDEN_DIR;
        state = std::make_shared<AppDelegateState>();
        state->setWindow(window);
        UIApplication::sharedApplication().setDelegate(state);
        env = std::make_shared<ScriptedSignIn>();
        SignInEnvironment::install(env);
        BindingHooks hooks;
        hooks.bindInfo = [this] { return bind; };
        hooks.queryUserInfo = [this](std::function<void(std::shared_ptr<tagUserInfoObj>)> answered) {
            web.push_back("queryUserInfo");
            auto info = std::make_shared<tagUserInfoObj>();
            info->userId = 4242;
            answered(info);
        };
        hooks.bindUser = [this](int64_t id, const std::string& openId, uint64_t type, const std::string& token,
                                std::function<void(std::shared_ptr<tagRespondInfoObj>)> answered) {
            web.push_back("bind " + std::to_string(id) + " " + openId + " " + std::to_string(type) + " " + token);
            if (!bindAnswers) {
                answered(nullptr);  // timed out or never sent
                return;
            }
            auto r = std::make_shared<tagRespondInfoObj>();
            r->nCode = bindCode;
            answered(r);
        };
        BindingHooks::install(std::move(hooks));
        bind.type = BindInfoObj::kTypeWeChat;
        bind.bindingOpenId = "open-1";
        bind.bindingToken = "tok-1";
    }
    void TearDown() override {
        if (screen) screen->view()->endEditing(true);
        window->setRootViewController(nullptr);
        runUntilIdle();
        screen.reset();
        nav.reset();
        ZMAppHUD::reset();
        ParentViewController::forgetTopVC();
        SignInEnvironment::install(nullptr);
        BindingHooks::install(BindingHooks());
        state->setWindow(nullptr);
        UIApplication::sharedApplication().setDelegate(nullptr);
        state.reset();
        zmtest::SettleThreads(m_threads);
        UITestHarness::TearDown();
    }
    // The login navigation: start screen, sign-in screen, result screen, binding screen.
    void Show() {
        nav = make<UIBGNavigationController>(make<ParentViewController>());
        show(nav);
        runUntilIdle();
        signIn = make<ParentViewController>();
        nav->pushViewController(signIn, false);
        result = make<KALDOLoginSuccessViewController>();
        nav->pushViewController(result, false);
        runUntilIdle();
        tap("bindingBtn");
        advance(1000);
        screen = std::dynamic_pointer_cast<BindingViewController>(nav->viewControllers().back());
        ASSERT_NE(screen, nullptr);
    }
    void Fill(const std::string& user, const std::string& pwd) {
        screen->userIDTextField()->setText("");
        screen->pwdTextField()->setText("");
        screen->userIDTextField()->becomeFirstResponder();
        screen->userIDTextField()->insertText(user);
        screen->pwdTextField()->becomeFirstResponder();
        screen->pwdTextField()->insertText(pwd);
        runUntilIdle();
    }
    void Settle(const std::function<bool()>& pred) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!pred() && std::chrono::steady_clock::now() < deadline) {
            runUntilIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        runUntilIdle();
    }
    UIAlertController* TopAlert() {
        UIAlertController* found = nullptr;
        for (UIViewController* vc = window->rootViewController().get(); vc; vc = vc->presentedViewController())
            if (auto* a = dynamic_cast<UIAlertController*>(vc)) found = a;
        for (UIViewController* vc = screen.get(); vc; vc = vc->presentedViewController())
            if (auto* a = dynamic_cast<UIAlertController*>(vc)) found = a;
        return found;
    }
    // Dismisses the alert shown by its action at index.
    void Answer(size_t index) {
        tap("alertAction" + std::to_string(index));
        advance(1000);
    }
    bool Has(const std::string& call) { return env->Count(call) > 0; }

    std::shared_ptr<AppDelegateState> state;
    std::shared_ptr<ScriptedSignIn> env;
    std::shared_ptr<UIBGNavigationController> nav;
    std::shared_ptr<ParentViewController> signIn;
    std::shared_ptr<KALDOLoginSuccessViewController> result;
    std::shared_ptr<BindingViewController> screen;
    BindInfoObj bind;
    int64_t bindCode = 1;
    bool bindAnswers = true;
    Strings web;
    size_t m_threads = 0;
};

TEST_F(BindingScreenTest, TheChecksStopARunBeforeItStarts) {
    Show();
    EXPECT_EQ(result->tipsLabel()->text(), Text("thirdLoginTips_"));
    EXPECT_TRUE(Has("event bind_choose_bind"));
    EXPECT_TRUE(Has("event bind_load"));
    const struct {
        bool online;
        std::string user, pwd, message;
    } cases[] = {
        {false, "alice", "secret", Text("noInternetTip")},
        {true, "", "secret", Text("UserNameEmptyMsg")},
        {true, "alice", "", Text("PasswordEmptyMsg")},
        {true, "alice", "abc", Text("pwdLengthTip")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        env->online = c.online;
        Fill(c.user, c.pwd);
        tap("btnBinding");
        advance(1000);
        UIAlertController* alert = TopAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->message(), c.message);
        EXPECT_TRUE(env->Seen().empty());
        EXPECT_FALSE(screen->isBinding());
        Answer(0);
    }
    // Typing cuts both fields to 32.
    Fill(std::string(40, 'u'), std::string(40, 'p'));
    EXPECT_EQ(screen->userIDTextField()->text(), std::string(32, 'u'));
    EXPECT_EQ(screen->pwdTextField()->text(), std::string(32, 'p'));
}

TEST_F(BindingScreenTest, ASignedInRunBindsAndShowsTheConfirmation) {
    const struct {
        bool zbp;
        uint64_t type;
        Strings stages;
        const char* tip;
    } cases[] = {
        {true, BindInfoObj::kTypeWeChat, {"E", "A", "L", "LF", "NF", "PA", "PL"}, "bindingWechatSuccessTips"},
        {false, BindInfoObj::kTypeQQ, {"E", "A", "L", "LF", "NF"}, "bindingQQSuccessTips"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tip);
        env->Clear();
        web.clear();
        env->zbp = c.zbp;
        bind.type = c.type;
        env->record = std::make_shared<ZMLoginServerInfo>();
        Show();
        Fill("alice", "secret");
        tap("btnBinding");
        Settle([&] { return dynamic_cast<BindSuccessViewController*>(nav->topViewController()->presentedViewController()); });
        advance(1000);
        // No update check on this road.
        EXPECT_EQ(env->Seen(), c.stages);
        EXPECT_EQ(env->loginArgs, (Strings{"alice|secret|account"}));
        EXPECT_EQ(web, (Strings{"queryUserInfo", "bind 4242 open-1 " + std::to_string(c.type) + " tok-1"}));
        EXPECT_EQ(env->record->lastUserName, "alice");
        EXPECT_EQ(env->record->lastPwd, "secret");
        EXPECT_EQ(env->record->meetingStep, 0u) << "binding leaves the meeting step";
        EXPECT_FALSE(Has("event login_ok"));
        // Back at the sign-in screen, the confirmation over it.
        EXPECT_EQ(nav->topViewController(), signIn.get());
        auto* done = dynamic_cast<BindSuccessViewController*>(signIn->presentedViewController());
        ASSERT_NE(done, nullptr);
        EXPECT_EQ(done->tipsLab()->text(), Text(c.tip));
        EXPECT_EQ(done->bindLab()->text(), Text("bindingSuccess"));
        EXPECT_TRUE(Has("event bind_ok_load"));
        EXPECT_FALSE(ZMAppHUD::hud() && ZMAppHUD::hud()->isShowing());
        tap("iKnowBtn");
        runUntilIdle();
        EXPECT_FALSE(Has("tabBar")) << "the tab bar waits for the dismissal";
        advance(1000);
        EXPECT_TRUE(Has("tabBar"));
        window->setRootViewController(nullptr);
        runUntilIdle();
    }
}

TEST_F(BindingScreenTest, AFailingStageEndsTheRunWithItsText) {
    const struct {
        const char* stage;
        std::string description, shown;
    } cases[] = {
        {"E", "no entrance", "no entrance"},
        {"L", "wrong password", "wrong password"},
        {"NF", "", Text("errorlogin")},
        {"PL", "platform refused", "platform refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stage);
        env->Clear();
        web.clear();
        env->zbp = true;
        env->failing = {{c.stage, ZMError::zm_defaultErrorWithDescription(c.description, 0)}};
        Show();
        Fill("alice", "secret");
        tap("btnBinding");
        Settle([&] { return TopAlert() != nullptr; });
        advance(1000);
        UIAlertController* alert = TopAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->message(), c.shown);
        EXPECT_TRUE(web.empty());
        EXPECT_EQ(nav->topViewController(), screen.get());
        EXPECT_FALSE(screen->isBinding());
        Answer(0);
        window->setRootViewController(nullptr);
        runUntilIdle();
    }
}

// The local features are not needed for a binding: their failure does not leave the run
// (and its busy overlay) waiting for ever.
TEST_F(BindingScreenTest, FailedLocalFeaturesDoNotStallTheRun) {
    env->failing = {{"LF", ZMError::zm_defaultErrorWithDescription("no features", 0)}};
    Show();
    Fill("alice", "secret");
    tap("btnBinding");
    Settle([&] { return !web.empty() && web.size() == 2; });
    EXPECT_EQ(env->Seen(), (Strings{"E", "A", "L", "LF", "NF"}));
    EXPECT_EQ(web.size(), 2u);
}

TEST_F(BindingScreenTest, AnAccountOnlineElsewhereAsksFirst) {
    for (bool goOn : {false, true}) {
        SCOPED_TRACE(goOn);
        env->Clear();
        web.clear();
        env->zbp = true;
        env->conflict = true;
        Show();
        Fill("alice", "secret");
        tap("btnBinding");
        Settle([&] { return screen->forceLoginAlert() != nullptr; });
        advance(1000);
        ASSERT_NE(screen->forceLoginAlert(), nullptr);
        EXPECT_EQ(TopAlert(), screen->forceLoginAlert().get());
        EXPECT_NE(screen->forceLoginAlert()->message().find("alice"), std::string::npos);
        ASSERT_EQ(screen->forceLoginAlert()->actions().size(), 2u);
        EXPECT_EQ(screen->forceLoginAlert()->actions()[0]->title(), Text("Cancel"));
        EXPECT_EQ(screen->forceLoginAlert()->actions()[1]->title(), Text("continueLogin"));
        if (!goOn) {
            Answer(0);
            runUntilIdle();
            EXPECT_EQ(TopAlert(), nullptr) << "a cancel ends without a word";
            EXPECT_FALSE(screen->isBinding());
            EXPECT_TRUE(web.empty());
            EXPECT_EQ(env->Count("force"), 0u);
        } else {
            Answer(1);
            Settle([&] { return web.size() == 2; });
            advance(1000);
            EXPECT_EQ(env->Count("force"), 0u);  // recorded under "seen", not calls
            const Strings seen = env->Seen();
            EXPECT_EQ(std::count(seen.begin(), seen.end(), "force"), 1);
            EXPECT_EQ(web.size(), 2u);
            EXPECT_NE(dynamic_cast<BindSuccessViewController*>(signIn->presentedViewController()), nullptr);
        }
        window->setRootViewController(nullptr);
        runUntilIdle();
    }
}

TEST_F(BindingScreenTest, ABindAnsweredWithMinusOneStaysOnTheScreen) {
    bindCode = -1;
    Show();
    Fill("alice", "secret");
    tap("btnBinding");
    Settle([&] { return web.size() == 2; });
    advance(1000);
    EXPECT_EQ(nav->topViewController(), screen.get());
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_FALSE(ZMAppHUD::hud() && ZMAppHUD::hud()->isShowing());
}

TEST_F(BindingScreenTest, ABindWithoutAnAnswerIsNoSuccess) {
    bindAnswers = false;
    Show();
    Fill("alice", "secret");
    tap("btnBinding");
    Settle([&] { return web.size() == 2 && TopAlert(); });
    advance(1000);
    EXPECT_EQ(nav->topViewController(), screen.get()) << "still on the binding screen";
    UIAlertController* alert = TopAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), Text("NetworkAbnormalMsg"));
    EXPECT_FALSE(ZMAppHUD::hud() && ZMAppHUD::hud()->isShowing());
    Answer(0);
}

TEST_F(BindingScreenTest, Pictures) {
    Show();
    Fill("alice", "secret");
    screen->view()->endEditing(true);
    advance(1000);
    expectPicture("bindingScreen", 0.01);
    auto done = make<BindSuccessViewController>();
    screen->presentViewController(done, false);
    advance(1000);
    expectPicture("bindConfirmation", 0.01);
}

}  // namespace
