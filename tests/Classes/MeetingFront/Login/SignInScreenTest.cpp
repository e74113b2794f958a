// The sign-in screen over a scripted sign-in: the tabs and links by server and edition, the
// field limits and filters, the code countdown on the test clock, the code request's errors,
// the return key, the force-login prompt, the registration page's new account, with pictures.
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
#include "Classes/MeetingFront/Login/SignIn/KALDOSignInViewController.h"
#include "Classes/MeetingFront/Register/RegisterViewController.h"
#include "Classes/Utils/Category/ZMError.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/Utils/Log/ZMLog.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Utf16.h"
#include "platform/shell/UITestHarness.h"
#include "tests/Classes/MeetingFront/Login/ScriptedSignIn.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TextWarmUp.h"

using namespace zmplatform;
using zmtest::ScriptedSignIn;

namespace {

using Strings = std::vector<std::string>;

std::string Text(const char* key) { return ZMCommonString::getCommonStringByKey(key); }

class SignInScreenTest : public UITestHarness {
protected:
    void SetUp() override {
        static const bool bundled = [] {
            const std::string option = std::string("--bundle-dir=") + ZM_APP_BUNDLE;
            const char* argv[] = {"test_login_signinscreen", option.c_str()};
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
        // The countdown's timer lives on the timer thread, which lives for the process once
        // started: started here too.
        auto fired = std::make_shared<std::atomic<bool>>(false);
        DispatchQueue::global().after(0, [fired] { *fired = true; });
        ASSERT_TRUE(zmtest::WaitUntil([&] { return fired->load(); }));
        // The chain logs its stages: the log writer lives for the process once started.
        ZMLogInfo("%s", "sign-in test");
        m_threads = zmtest::TextWarmUpProbe::Count();
        UITestHarness::SetUp();
        goldenFolder = ZM_LOGIN_GOLDEN_DIR;
        state = std::make_shared<AppDelegateState>();
        state->setWindow(window);
        UIApplication::sharedApplication().setDelegate(state);
        env = std::make_shared<ScriptedSignIn>();
        SignInEnvironment::install(env);
    }
    void TearDown() override {
        if (screen) screen->view()->endEditing(true);
        window->setRootViewController(nullptr);
        runUntilIdle();
        screen.reset();
        nav.reset();
        vm.reset();
        ZMAppHUD::reset();
        ParentViewController::forgetTopVC();
        SignInEnvironment::install(nullptr);
        state->setWindow(nullptr);
        UIApplication::sharedApplication().setDelegate(nullptr);
        state.reset();
        zmtest::SettleThreads(m_threads);
        UITestHarness::TearDown();
    }
    void Show() {
        vm = ZMViewModel::create<KALDOSignInViewModel>();
        screen = ZMViewController::initWithViewModel<KALDOSignInViewController>(vm);
        nav = make<UIBGNavigationController>(screen);
        show(nav);
        runUntilIdle();
    }
    void TypeInto(UITextField* field, const std::string& text) {
        field->becomeFirstResponder();
        field->insertText(text);
        runUntilIdle();
    }
    // Runs the main loop until pred holds (the chain comes back from a background lane).
    void Settle(const std::function<bool()>& pred) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!pred() && std::chrono::steady_clock::now() < deadline) {
            runUntilIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        runUntilIdle();
    }
    UIAlertController* Presented() {
        UIViewController* p = nav ? nav->presentedViewController() : nullptr;
        if (!p && screen) p = screen->presentedViewController();
        return dynamic_cast<UIAlertController*>(p);
    }
    void CodeMode() {
        screen->titleView()->updateSelectedTitleView(1);
        runUntilIdle();
    }

    std::shared_ptr<AppDelegateState> state;
    std::shared_ptr<ScriptedSignIn> env;
    std::shared_ptr<KALDOSignInViewModel> vm;
    std::shared_ptr<KALDOSignInViewController> screen;
    std::shared_ptr<UIBGNavigationController> nav;
    size_t m_threads = 0;
};

TEST_F(SignInScreenTest, TabsAndLinksFollowTheServerAndTheEdition) {
    struct Case {
        bool publicServer, standard;
        size_t tabs;
        bool links;
    } cases[] = {{true, true, 2, true}, {false, true, 1, false}, {true, false, 1, false}, {false, false, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.publicServer) + std::to_string(c.standard));
        env->publicServer = c.publicServer;
        env->standard = c.standard;
        Show();
        EXPECT_EQ(screen->titleView()->titleButtons().size(), c.tabs);
        EXPECT_EQ(InputInjector::isShown(screen->forgetAccountBtn()), c.links);
        EXPECT_EQ(InputInjector::isShown(screen->registerBtn()), c.links);
        // The social area stays hidden but its buttons are bound.
        EXPECT_FALSE(InputInjector::isShown(screen->qqLoginBtn()));
        EXPECT_FALSE(InputInjector::isShown(screen->wechatLoginBtn()));
        EXPECT_TRUE(InputInjector::isShown(screen->userIDTextField()));
        EXPECT_FALSE(InputInjector::isShown(screen->codeTextField()));
        window->setRootViewController(nullptr);
        runUntilIdle();
    }
}

TEST_F(SignInScreenTest, AccountTabPicture) {
    env->keptUser = "alice";
    Show();
    EXPECT_EQ(screen->userIDTextField()->text(), "alice");
    EXPECT_FALSE(screen->loginButton()->isEnabled());
    TypeInto(screen->pwdTextField(), "secret");
    EXPECT_TRUE(screen->loginButton()->isEnabled());
    screen->view()->endEditing(true);
    runUntilIdle();
    expectPicture("signin_account_tab", 0.01);
}

TEST_F(SignInScreenTest, CodeTabPicture) {
    Show();
    CodeMode();
    EXPECT_EQ(vm->type.get(), 1);
    EXPECT_FALSE(InputInjector::isShown(screen->userIDTextField()));
    EXPECT_TRUE(InputInjector::isShown(screen->phoneNumberTextField()));
    EXPECT_FALSE(screen->codeButton()->isEnabled());
    TypeInto(screen->phoneNumberTextField(), "13800000000");
    EXPECT_TRUE(screen->codeButton()->isEnabled());
    EXPECT_FALSE(screen->loginButton()->isEnabled());
    TypeInto(screen->codeTextField(), "123456");
    EXPECT_TRUE(screen->loginButton()->isEnabled());
    screen->view()->endEditing(true);
    runUntilIdle();
    expectPicture("signin_code_tab", 0.01);
}

TEST_F(SignInScreenTest, FieldLimitsAndFilters) {
    const std::string tenKB(10240, 'p');
    const std::string composed31 = std::string(31, 'a') + "e\xCC\x81" + "zz";  // é as e + combining accent at 31-32
    struct Case {
        bool code, publicServer;
        const char* field;
        std::string typed;
        std::string left;  // what the field holds afterwards
    } cases[] = {
        {false, true, "userIDTextField", std::string(40, 'u'), std::string(32, 'u')},
        {false, true, "userIDTextField", composed31, std::string(31, 'a')},
        {false, true, "userIDTextField", "a\xF0\x9F\x98\x80", ""},       // emoji refused
        {false, true, "userIDTextField", "\xE2\x9E\x8B", "\xE2\x9E\x8B"},  // nine-key symbol kept
        {false, true, "userIDTextField", std::string("a\0b", 3), ""},    // NUL refused
        {false, true, "pwdTextField", std::string(40, 'p'), std::string(32, 'p')},
        {false, false, "pwdTextField", std::string(70, 'p'), std::string(64, 'p')},
        {false, true, "pwdTextField", tenKB, std::string(32, 'p')},
        {false, true, "pwdTextField", std::string("a\0b", 3), std::string("a\0b", 3)},  // kept as typed
        {true, true, "phoneNumberTextField", "1380000000a", ""},
        {true, true, "phoneNumberTextField", "\xEF\xBC\x91\xEF\xBC\x93", ""},  // full-width digits
        {true, true, "phoneNumberTextField", std::string("138\0", 4), ""},
        {true, true, "phoneNumberTextField", std::string(40, '1'), std::string(32, '1')},
        {true, true, "codeTextField", "12345678", "123456"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.typed.size()));
        env->publicServer = c.publicServer;
        env->standard = true;
        Show();
        if (c.code) CodeMode();
        auto* f = dynamic_cast<UITextField*>(InputInjector::find(c.field).view);
        ASSERT_NE(f, nullptr);
        f->setText("");
        TypeInto(f, c.typed);
        EXPECT_EQ(f->text(), c.left);
        const std::string name = c.field;
        const std::string model = name == "userIDTextField"        ? vm->userID.get()
                                  : name == "pwdTextField"         ? vm->password.get()
                                  : name == "phoneNumberTextField" ? vm->phoneNumber.get()
                                                                   : vm->code.get();
        EXPECT_EQ(model, c.left);
        screen->view()->endEditing(true);
        window->setRootViewController(nullptr);
        runUntilIdle();
    }
}

TEST_F(SignInScreenTest, MarkedTextAtTheLimitIsLeftUntilCommitted) {
    Show();
    UITextField* f = screen->userIDTextField();
    f->setText("");
    TypeInto(f, std::string(31, 'a'));
    f->setMarkedText("xyz", {3, 0});
    screen->textChange();
    EXPECT_EQ(Utf16::length(f->text()), 34u) << "nothing cut while composing";
    f->unmarkText();
    screen->textChange();
    EXPECT_EQ(Utf16::length(f->text()), 32u);
}

TEST_F(SignInScreenTest, CountdownFromSixtyThenTheCodeAgain) {
    Show();
    CodeMode();
    TypeInto(screen->phoneNumberTextField(), "13800000000");
    Run("tap codeButton");
    Settle([&] { return screen->isCounting(); });
    ASSERT_TRUE(screen->isCounting());
    EXPECT_TRUE(vm->isCountDown.get());
    auto retry = [](int n) {
        std::string t = Text("RetryVerificationCode");
        return t.replace(t.find("%@"), 2, std::to_string(n));
    };
    Settle([&] { return screen->codeButton()->titleForState(UIControlState::Normal) == retry(60); });
    EXPECT_EQ(screen->codeButton()->titleForState(UIControlState::Normal), retry(60));
    EXPECT_FALSE(screen->codeButton()->isEnabled());
    // Another number meanwhile does not make the button usable.
    screen->phoneNumberTextField()->insertText("9");
    runUntilIdle();
    EXPECT_FALSE(screen->codeButton()->isEnabled());
    for (int n = 59; n >= 1; --n) {
        advance(1000);
        Settle([&] { return screen->codeButton()->titleForState(UIControlState::Normal) == retry(n); });
        ASSERT_EQ(screen->codeButton()->titleForState(UIControlState::Normal), retry(n));
        EXPECT_FALSE(screen->codeButton()->isEnabled());
    }
    advance(1000);
    Settle([&] { return !screen->isCounting(); });
    EXPECT_EQ(screen->codeButton()->titleForState(UIControlState::Normal), Text("GetVerificationCode"));
    EXPECT_TRUE(screen->codeButton()->isEnabled());
    EXPECT_FALSE(vm->isCountDown.get());
    EXPECT_EQ(env->loginArgs, Strings({"code 13800000000"}));
}

TEST_F(SignInScreenTest, CodeRequestErrors) {
    Show();
    CodeMode();
    TypeInto(screen->phoneNumberTextField(), "13800000000");
    // Type 2: a tip.
    env->failing = {{"SMS", ZMError::zm_defaultErrorWithDescription("not bound", 2)}};
    Run("tap codeButton");
    Settle([] { return false; });
    EXPECT_EQ(Presented(), nullptr);
    EXPECT_TRUE(screen->codeButton()->isEnabled());
    ASSERT_TRUE(ZMAppHUD::hud());
    EXPECT_EQ(ZMAppHUD::hud()->label()->text(), "not bound");
    // Type 0: the registration prompt, whose "Register" opens the page.
    env->failing = {{"SMS", ZMError::zm_defaultErrorWithDescription("no account", 0)}};
    advance(5000);
    Run("tap codeButton");
    Settle([&] { return Presented() != nullptr; });
    UIAlertController* alert = Presented();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), "no account");
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->actions()[1]->title(), Text("Register"));
    Run("tap alertAction1");
    advance(1000);
    EXPECT_TRUE(dynamic_cast<RegisterViewController*>(nav->topViewController()));
}

TEST_F(SignInScreenTest, ReturnMovesToThePasswordThenSignsIn) {
    Show();
    UITextField* user = screen->userIDTextField();
    UITextField* pwd = screen->pwdTextField();
    TypeInto(user, "alice");
    EXPECT_TRUE(screen->textFieldShouldReturn(*user));
    EXPECT_TRUE(pwd->isFirstResponder());
    pwd->insertText("alice-pass");
    runUntilIdle();
    EXPECT_TRUE(screen->textFieldShouldReturn(*pwd));
    EXPECT_FALSE(pwd->isFirstResponder());
    Settle([&] { return env->Count("tabBar") == 1; });
    EXPECT_EQ(env->loginArgs, Strings({"alice|alice-pass|account"}));
}

TEST_F(SignInScreenTest, OnlineElsewhereAsksBeforeTakingOver) {
    struct Case {
        bool code;
        bool goOn;
    } cases[] = {{false, false}, {false, true}, {true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + std::to_string(c.goOn));
        env->Clear();
        env->zbp = true;
        env->conflict = true;
        Show();
        if (c.code) {
            CodeMode();
            TypeInto(screen->phoneNumberTextField(), "13800000000");
            TypeInto(screen->codeTextField(), "123456");
        } else {
            TypeInto(screen->userIDTextField(), "alice");
            TypeInto(screen->pwdTextField(), "alice-pass");
        }
        Run("tap loginButton");
        Settle([&] { return Presented() != nullptr; });
        advance(500);  // an action pressed while the alert still comes in is ignored
        UIAlertController* alert = Presented();
        ASSERT_NE(alert, nullptr);
        EXPECT_NE(alert->message().find(c.code ? "13800000000" : "alice"), std::string::npos) << alert->message();
        if (!c.code && !c.goOn) expectPicture("signin_force_login_prompt", 0.01);
        Run(c.goOn ? "tap alertAction1" : "tap alertAction0");
        advance(1000);
        Settle([&] { return !vm->loginCommand()->isExecuting(); });
        EXPECT_FALSE(vm->loginCommand()->isExecuting());
        EXPECT_EQ(env->Count("tabBar"), c.goOn ? 1u : 0u);
        EXPECT_EQ(env->Count("clearMark"), c.goOn ? 0u : 1u);
        window->setRootViewController(nullptr);
        runUntilIdle();
    }
}

TEST_F(SignInScreenTest, ANewAccountFromTheRegistrationPageSignsIn) {
    Show();
    CodeMode();
    Run("tap registerBtn");
    advance(1000);
    auto* page = dynamic_cast<RegisterViewController*>(nav->topViewController());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->registerSuccessBlock());
    page->registerSuccessBlock()(std::string("bob"), std::string("bob-pass"));
    Settle([&] { return env->Count("tabBar") == 1; });
    EXPECT_EQ(vm->type.get(), 0);
    EXPECT_EQ(screen->userIDTextField()->text(), "bob");
    EXPECT_EQ(env->loginArgs, Strings({"bob|bob-pass|account"}));
}

TEST_F(SignInScreenTest, UpdatePromptsFromTheSecondWindow) {
    // "flag" not 0: no prompt, the sign-in goes on.
    env->update = Value::Dict{{"hasNewVersion", Value(true)}, {"flag", Value(int64_t(1))}};
    Show();
    TypeInto(screen->pwdTextField(), "alice-pass");
    TypeInto(screen->userIDTextField(), "alice");
    Run("tap loginButton");
    Settle([&] { return env->Count("tabBar") == 1; });
    EXPECT_EQ(env->Count("tabBar"), 1u);
    EXPECT_EQ(screen->alertWindow(), nullptr);
    // A forced update: the alert comes from the second window; its button cancels the sign-in.
    env->Clear();
    env->update = Value::Dict{{"hasNewVersion", Value(true)}, {"flag", Value(int64_t(0))}, {"optionalUpdate", Value(false)},
                              {"newVersion", Value("9.9")}};
    Run("tap loginButton");
    Settle([&] { return screen->alertWindow() && screen->alertWindow()->rootViewController()->presentedViewController(); });
    ASSERT_NE(screen->alertWindow(), nullptr);
    auto* alert = dynamic_cast<UIAlertController*>(screen->alertWindow()->rootViewController()->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(vm->loginCommand()->isExecuting());
    advance(500);  // an action pressed while the alert still comes in is ignored
    Run("tap alertAction0");
    advance(1000);
    Settle([&] { return !vm->loginCommand()->isExecuting(); });
    EXPECT_FALSE(vm->loginCommand()->isExecuting());
    EXPECT_EQ(env->Count("tabBar"), 0u);
    EXPECT_EQ(env->Count("clearMark"), 1u);
}

}  // namespace
