// The sign-up by phone over a scripted web bridge: the field rules, the buttons, the code
// countdown on the test clock, the registration's answers, and the result page that keeps the
// new account in the login record, with pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Classes/Base/AppDelegateState.h"
#include "Classes/Base/ParentViewController.h"
#include "Classes/Base/UIBGNavigationController.h"
#include "Classes/Base/ZMAppHUD.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/MeetingFront/MeetingFrontService/ZMLoginServerInfo.h"
#include "Classes/MeetingFront/Register/RegisterTipVC.h"
#include "Classes/MeetingFront/Register/RegisterUserVC.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/shell/UITestHarness.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TextWarmUp.h"

using namespace zmplatform;

namespace {

std::string Text(const char* key) { return ZMCommonString::getCommonStringByKey(key); }

// The web bridge as the screen sees it: what was asked, and the answers the test gives.
struct ScriptedBridge {
    bool online = true;
    int64_t registerTask = 7;
    std::vector<std::string> calls, events, routes, opened;
    RegisterHooks::Back<tagRespondInfoObj> codeBack;
    RegisterHooks::Back<tagProductInfoObj> registerBack;
    std::function<void()> timeOut;
    std::map<std::string, std::string> errorInfo;
    std::shared_ptr<ZMLoginServerInfo> record = std::make_shared<ZMLoginServerInfo>();
    std::function<void()> saved;

    RegisterHooks Hooks() {
        RegisterHooks h;
        h.isEnableInterNet = [this] { return online; };
        h.queryMobileCode = [this](const std::string& mobile, int32_t type, RegisterHooks::Back<tagRespondInfoObj> back) {
            calls.push_back("code " + mobile + " " + std::to_string(type));
            codeBack = std::move(back);
            return int64_t(3);
        };
        h.regUserV2 = [this](const std::string& name, const std::string& company, const std::string& phone,
                             const std::string& code, RegisterHooks::Back<tagProductInfoObj> back) {
            calls.push_back("register " + name + "|" + company + "|" + phone + "|" + code);
            registerBack = std::move(back);
            return registerTask;
        };
        h.setTimeOutBlock = [this](std::function<void()> block) { timeOut = std::move(block); };
        h.getErrorInfo = [this](int32_t task, tagRespondErrorInfoObj* info) {
            calls.push_back("errorInfo " + std::to_string(task));
            info->errInfo = errorInfo;
        };
        h.postEvent = [this](const std::string& e) { events.push_back(e); };
        h.currentInfo = [this] { return record; };
        h.loginInfoDidChange = [this] {
            calls.push_back("loginInfoDidChange");
            if (saved) saved();
        };
        h.openRoute = [this](const std::string& r) {
            routes.push_back(r);
            return true;
        };
        h.openURL = [this](const std::string& u) { opened.push_back(u); };
        h.webHost = [] { return std::string("https://web.example.test"); };
        return h;
    }
    void AnswerCode(int64_t code, const std::string& message) {
        auto r = std::make_shared<tagRespondInfoObj>();
        r->nCode = code;
        r->strMessage = message;
        codeBack(3, r);
    }
    void AnswerRegistration(int64_t code) {
        auto r = std::make_shared<tagProductInfoObj>();
        r->rep->nCode = code;
        registerBack(7, r);
    }
};

class RegisterUserTest : public UITestHarness {
protected:
    void SetUp() override {
        static const bool bundled = [] {
            const std::string option = std::string("--bundle-dir=") + ZM_APP_BUNDLE;
            const char* argv[] = {"test_register_phone", option.c_str()};
            return Bundle::setMainPathFromArguments(2, argv);
        }();
        ASSERT_TRUE(bundled);
        zmtest::WarmUpTextOnce();
        // The pool's workers, the timer thread and the countdown's queue live for the process
        // once started: started before the threads are counted.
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
        auto fired = std::make_shared<std::atomic<bool>>(false);
        DispatchQueue::global().after(0, [fired] { *fired = true; });
        ASSERT_TRUE(zmtest::WaitUntil([&] { return fired->load(); }));
        RegisterUserVC::countdownTimers();
        m_threads = zmtest::TextWarmUpProbe::Count();
        UITestHarness::SetUp();
        goldenFolder = ZM_REGISTER_GOLDEN_DIR;
        state = std::make_shared<AppDelegateState>();
        state->setWindow(window);
        UIApplication::sharedApplication().setDelegate(state);
        RegisterHooks::install(bridge.Hooks());
    }
    void TearDown() override {
        RegisterUserVC::countdownTimers().cancel(RegisterUserVC::kTimerName);
        if (screen) screen->view()->endEditing(true);
        window->setRootViewController(nullptr);
        runUntilIdle();
        screen.reset();
        nav.reset();
        ZMAppHUD::reset();
        ParentViewController::forgetTopVC();
        RegisterHooks::install(RegisterHooks());
        state->setWindow(nullptr);
        UIApplication::sharedApplication().setDelegate(nullptr);
        state.reset();
        zmtest::SettleThreads(m_threads);
        UITestHarness::TearDown();
    }
    void Show() {
        screen = make<RegisterUserVC>();
        nav = make<UIBGNavigationController>(make<ParentViewController>());
        show(nav);
        runUntilIdle();
        nav->pushViewController(screen, false);
        runUntilIdle();
    }
    void TypeInto(UITextField* field, const std::string& text) {
        field->becomeFirstResponder();
        field->insertText(text);
        runUntilIdle();
    }
    void Fill(const std::string& phone, const std::string& code) {
        TypeInto(screen->tfCompanyName(), "ACME");
        TypeInto(screen->tfNickName(), "Ann");
        TypeInto(screen->tfMobile(), phone);
        TypeInto(screen->tfPwd(), code);
    }
    // Runs the main loop until pred holds (the countdown ticks on its own queue).
    void Settle(const std::function<bool()>& pred) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!pred() && std::chrono::steady_clock::now() < deadline) {
            runUntilIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        runUntilIdle();
    }
    // The alert shown last (tips and message boxes go above everything).
    UIAlertController* TopAlert() {
        UIAlertController* found = nullptr;
        for (UIViewController* vc = window->rootViewController().get(); vc; vc = vc->presentedViewController())
            if (auto* a = dynamic_cast<UIAlertController*>(vc)) found = a;
        if (UIViewController* host = ZMAppHUD::alertWindowVC())
            for (UIViewController* vc = host; vc; vc = vc->presentedViewController())
                if (auto* a = dynamic_cast<UIAlertController*>(vc)) found = a;
        return found;
    }
    std::string SendTitle() { return screen->btnSendMessage()->titleForState(UIControlState::Disabled); }
    bool Busy() { return ZMAppHUD::hud() && ZMAppHUD::hud()->isShowing(); }

    ScriptedBridge bridge;
    std::shared_ptr<AppDelegateState> state;
    std::shared_ptr<RegisterUserVC> screen;
    std::shared_ptr<UIBGNavigationController> nav;
    size_t m_threads = 0;
};

TEST(RegisterUserRules, PhoneAndCodeFieldsKeepWhatTheServerTakes) {
    const std::string digits40(40, '5');
    std::string letterAt35 = digits40;
    letterAt35[34] = 'x';
    const struct {
        std::string typed, kept;
    } phones[] = {
        {"12a", "12"},
        {"abc", ""},
        {digits40, std::string(32, '5')},
        {letterAt35, std::string(34, '5')},  // after a removal the length is not cut again
        {"13800000000", "13800000000"},
        {"1２3", "1"},                        // a full-width digit is not a decimal digit here
        {std::string(10240, '7'), std::string(32, '7')},
        {std::string(10240, 'z'), "0"},     // more than 100 to take off
        {"1" + std::string(99, 'z'), "1"},  // exactly 99 taken off
    };
    for (const auto& p : phones) {
        SCOPED_TRACE(p.typed.substr(0, 50));
        EXPECT_EQ(RegisterUserVC::cleanedPhone(p.typed), p.kept);
    }
    EXPECT_EQ(RegisterUserVC::cutCode("1234567"), "123456");
    EXPECT_EQ(RegisterUserVC::cutCode(std::string(10240, '9')), "999999");
    EXPECT_EQ(RegisterUserVC::cutCode("12345"), "12345");
}

TEST_F(RegisterUserTest, TypingFollowsTheFieldRulesAndTheButtonsFollowTheForm) {
    Show();
    EXPECT_EQ(screen->title(), Text("Register"));
    EXPECT_FALSE(screen->btnSendMessage()->isEnabled());
    EXPECT_FALSE(screen->btnRegister()->isEnabled());
    TypeInto(screen->tfMobile(), "12a");
    EXPECT_EQ(screen->tfMobile()->text(), "12");
    // A long name is kept as typed.
    const std::string longName(10240, 'n');
    TypeInto(screen->tfNickName(), longName);
    EXPECT_EQ(screen->tfNickName()->text(), longName);
    TypeInto(screen->tfPwd(), "1234567");
    EXPECT_EQ(screen->tfPwd()->text(), "123456");

    const struct {
        std::string company, phone;
        bool send, reg;
    } cases[] = {
        {"ACME", "123456", false, true},  // six digits: Register only
        {"ACME", "1234567", true, true},  // seven: both
        {"", "1234567", true, false},     // no company
        {"ACME", "12345", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.company + " " + c.phone);
        screen->tfCompanyName()->setText("");
        screen->tfMobile()->setText("");
        TypeInto(screen->tfCompanyName(), c.company);
        TypeInto(screen->tfMobile(), c.phone);
        EXPECT_EQ(screen->btnSendMessage()->isEnabled(), c.send);
        EXPECT_EQ(screen->btnRegister()->isEnabled(), c.reg);
    }
}

TEST_F(RegisterUserTest, TheCountdownShowsSixtyToOneThenOffersReget) {
    Show();
    TypeInto(screen->tfMobile(), "13800000000");
    tap("btnSendMessage");
    runUntilIdle();
    EXPECT_EQ(bridge.calls, (std::vector<std::string>{"code 13800000000 1"}));
    EXPECT_TRUE(screen->isOnReigster());
    EXPECT_FALSE(screen->btnSendMessage()->isEnabled());
    EXPECT_NE(std::find(bridge.events.begin(), bridge.events.end(), "phone_register_getpwd"), bridge.events.end());
    // The server took the request: the countdown goes on.
    bridge.AnswerCode(1, "sent");
    runUntilIdle();
    ASSERT_NE(TopAlert(), nullptr);
    EXPECT_EQ(TopAlert()->alertTitle(), Text("getPwdSuccess"));
    for (int n = 60; n >= 1; --n) {
        advance(1000);
        Settle([&] { return SendTitle() == std::to_string(n) + "s"; });
        ASSERT_EQ(SendTitle(), std::to_string(n) + "s");
        if (n == 58) {
            // Editing the number meanwhile does not make the button usable.
            TypeInto(screen->tfMobile(), "9");
            EXPECT_FALSE(screen->btnSendMessage()->isEnabled());
        }
    }
    EXPECT_TRUE(screen->isOnReigster());
    advance(1000);  // the 61st tick
    Settle([&] { return !screen->isOnReigster(); });
    EXPECT_FALSE(screen->isOnReigster());
    EXPECT_EQ(screen->btnSendMessage()->titleForState(UIControlState::Normal), Text("reget"));
    EXPECT_EQ(SendTitle(), Text("reget"));
    EXPECT_TRUE(screen->btnSendMessage()->isEnabled());
    EXPECT_FALSE(RegisterUserVC::countdownTimers().isRunning(RegisterUserVC::kTimerName));
}

TEST_F(RegisterUserTest, ARefusedOrUnansweredCodeRequestStopsTheCountdown) {
    // The server's refusal shows its message; a request without a result object (the network
    // went meanwhile) offers "reget" too.
    for (bool withAnswer : {true, false}) {
        SCOPED_TRACE(withAnswer);
        Show();
        TypeInto(screen->tfMobile(), "13800000000");
        tap("btnSendMessage");
        advance(1000);
        Settle([&] { return SendTitle() == "60s"; });
        ASSERT_EQ(SendTitle(), "60s");
        if (withAnswer) bridge.AnswerCode(0, "number already registered");
        else bridge.codeBack(10000, nullptr);
        runUntilIdle();
        EXPECT_FALSE(screen->isOnReigster());
        EXPECT_TRUE(screen->btnSendMessage()->isEnabled());
        EXPECT_EQ(SendTitle(), Text("reget"));
        if (withAnswer) {
            ASSERT_NE(TopAlert(), nullptr);
            EXPECT_EQ(TopAlert()->alertTitle(), "number already registered");
        }
        // No tick of the stopped countdown comes back.
        advance(3000);
        runUntilIdle();
        EXPECT_EQ(SendTitle(), Text("reget"));
        advance(3000);
        window->setRootViewController(nullptr);
        runUntilIdle();
    }
}

TEST_F(RegisterUserTest, WithoutNetworkNothingIsSent) {
    Show();
    Fill("13800000000", "123456");
    bridge.online = false;
    tap("btnSendMessage");
    runUntilIdle();
    tap("btnRegister");
    runUntilIdle();
    EXPECT_TRUE(bridge.calls.empty());
    EXPECT_FALSE(screen->isOnReigster());
    ASSERT_NE(TopAlert(), nullptr);
    EXPECT_EQ(TopAlert()->message(), Text("noInternetTip"));
    EXPECT_FALSE(Busy());
}

TEST_F(RegisterUserTest, ARegistrationEndsInTheResultPageOrATip) {
    Show();
    Fill("13800000000", "654321");
    tap("btnRegister");
    runUntilIdle();
    EXPECT_EQ(bridge.calls, (std::vector<std::string>{"register Ann|ACME|13800000000|654321"}));
    EXPECT_TRUE(Busy());
    EXPECT_EQ(ZMAppHUD::hud()->label()->text(), Text("registering"));

    // Refused: the first text of the error information; the form stays.
    bridge.errorInfo = {{"a", ""}, {"message", "this phone is taken"}, {"z", "later"}};
    bridge.AnswerRegistration(0);
    advance(500);
    EXPECT_FALSE(Busy());
    ASSERT_NE(TopAlert(), nullptr);
    EXPECT_EQ(TopAlert()->alertTitle(), "this phone is taken");
    EXPECT_EQ(bridge.calls.back(), "errorInfo 7");
    EXPECT_EQ(screen->tfMobile()->text(), "13800000000");
    advance(3000);

    // No answer within the bridge's time-out.
    tap("btnRegister");
    runUntilIdle();
    ASSERT_TRUE(bridge.timeOut);
    bridge.timeOut();
    advance(500);
    EXPECT_FALSE(Busy());
    ASSERT_NE(TopAlert(), nullptr);
    EXPECT_EQ(TopAlert()->alertTitle(), Text("NetworkAbnormalMsg"));
    advance(3000);

    // Nothing sent (not the public server): the overlay does not wait for an answer.
    bridge.registerTask = 0;
    tap("btnRegister");
    advance(500);
    EXPECT_FALSE(Busy());
    ASSERT_NE(TopAlert(), nullptr);
    EXPECT_EQ(TopAlert()->alertTitle(), Text("NetworkAbnormalMsg"));
    advance(3000);

    // Accepted: the result page with the phone number and the code.
    bridge.registerTask = 7;
    tap("btnRegister");
    runUntilIdle();
    bridge.AnswerRegistration(1);
    advance(1000);
    EXPECT_FALSE(Busy());
    auto* page = dynamic_cast<RegisterTipVC*>(screen->presentedViewController());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->user, "13800000000");
    EXPECT_EQ(page->password, "654321");
    EXPECT_EQ(page->modalPresentationStyle(), UIModalPresentationStyle::FullScreen);
    for (const char* e : {"sign_up", "sign_up_ok", "register_ok_load"})
        EXPECT_NE(std::find(bridge.events.begin(), bridge.events.end(), e), bridge.events.end()) << e;
}

TEST_F(RegisterUserTest, TheResultPageKeepsTheAccountAndReturnsToSignIn) {
    for (bool withRecord : {true, false}) {
        SCOPED_TRACE(withRecord);
        bridge.routes.clear();
        bridge.calls.clear();
        bridge.record = withRecord ? std::make_shared<ZMLoginServerInfo>() : nullptr;
        Show();
        auto page = make<RegisterTipVC>();
        page->user = "13800000000";
        page->password = "654321";
        screen->presentViewController(page, true);
        advance(1000);
        ASSERT_EQ(screen->presentedViewController(), page.get());
        tap("btnStart");
        runUntilIdle();
        EXPECT_TRUE(bridge.routes.empty()) << "the route waits for the dismissal";
        advance(1000);
        EXPECT_EQ(screen->presentedViewController(), nullptr);
        EXPECT_EQ(bridge.routes, (std::vector<std::string>{RegisterTipVC::kSignInRoute}));
        if (withRecord) {
            EXPECT_EQ(bridge.record->lastUserName, "13800000000");
            EXPECT_EQ(bridge.record->lastPwd, "654321");
            EXPECT_EQ(bridge.record->meetingStep, ZMLoginServerInfo::kStepLoggedIn);
            EXPECT_EQ(bridge.calls, (std::vector<std::string>{"loginInfoDidChange"}));
        } else {
            EXPECT_TRUE(bridge.calls.empty());
        }
        window->setRootViewController(nullptr);
        runUntilIdle();
    }
}

// The password kept by the result page goes to the front service's secrets file, never into
// the user defaults' file.
TEST_F(RegisterUserTest, TheKeptPasswordStaysOutOfTheDefaultsFile) {
    std::filesystem::create_directories(dataDir() + "/front");
    std::shared_ptr<MeetingFrontService> service = MeetingFrontService::make(defaults(), dataDir() + "/front");
    ASSERT_NE(service->currentInfo(), nullptr);
    bridge.record = service->currentInfo();
    bridge.saved = [&] { service->loginInfoDidChange(); };
    Show();
    auto page = make<RegisterTipVC>();
    page->user = "13800000000";
    page->password = "Secret-3141";
    screen->presentViewController(page, true);
    advance(1000);
    tap("btnStart");
    advance(1000);
    defaults().synchronize();
    EXPECT_EQ(service->lastPwd, "Secret-3141");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dataDir())) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        if (entry.path().filename() == MeetingFrontService::kSecretsFileName) continue;
        EXPECT_EQ(bytes.str().find("Secret-3141"), std::string::npos) << entry.path();
    }
    // A service made again reads the password back from its secrets.
    std::shared_ptr<MeetingFrontService> again = MeetingFrontService::make(defaults(), dataDir() + "/front");
    ASSERT_NE(again->currentInfo(), nullptr);
    EXPECT_EQ(again->currentInfo()->lastPwd, "Secret-3141");
}

TEST_F(RegisterUserTest, TheAgreementLinkOpensThePrivacyPage) {
    Show();
    tap("agreementBtn");
    runUntilIdle();
    EXPECT_EQ(bridge.opened, (std::vector<std::string>{"https://web.example.test/common/Privacy.html"}));
}

TEST_F(RegisterUserTest, PictureWhileCounting) {
    Show();
    Fill("13800000000", "123456");
    tap("btnSendMessage");
    for (int i = 0; i < 3; ++i) {
        advance(1000);
        Settle([&] { return SendTitle() == std::to_string(60 - i) + "s"; });
    }
    screen->view()->endEditing(true);
    advance(1000);
    Settle([&] { return SendTitle() == "57s"; });
    expectPicture("registerCounting", 0.01);
}

}  // namespace
