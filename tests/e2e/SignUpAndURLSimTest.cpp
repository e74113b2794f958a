// Other ways in, against the fake meeting service through the app's own start-up: the sign-up
// by phone (the texted code, the registration, a wrong code) and a URL-scheme login that joins
// a room as a guest.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <typeinfo>

#include "Classes/Base/UIBGNavigationController.h"
#include "Classes/Base/ZMAppHUD.h"
#include "Classes/MeetingFront/MeetingFrontService/FrontServiceStageHost.h"
#include "Classes/MeetingFront/MeetingFrontService/FrontServiceWebApi.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/MeetingFront/Register/RegisterTipVC.h"
#include "Classes/MeetingFront/Register/RegisterUserVC.h"
#include "Classes/MeetingInside/Main/MainViewController.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/Utils/Log/ZMLog.h"
#include "Classes/records/AppShell.h"
#include "platform/dispatch/Dispatch.h"
#include "tests/support/AppTestHarness.h"
#include "tests/support/TestSupport.h"

using namespace zmplatform;

namespace {

class OtherWaysIn : public zmtest::AppTestHarness {
protected:
    void SetUp() override {
        ASSERT_TRUE(startDispatchPool());
        // The timer thread, the countdown's queue and the log writer live for the process
        // once started: started before the threads are counted.
        auto ticked = std::make_shared<std::atomic<bool>>(false);
        RegisterUserVC::countdownTimers().start("warm-up", 0, false, [ticked] { *ticked = true; });
        ASSERT_TRUE(zmtest::WaitUntil([&] { return ticked->load(); }));
        ZMLogInfo("%s", "other ways in");
        zmtest::AppTestHarness::SetUp();
        if (HasFatalFailure()) return;
        InstallFrontServiceWebApiHooks(MeetingFrontManager::instance());
        RegisterHooks::install(RegisterHooks());
    }
    void TearDown() override {
        RegisterUserVC::countdownTimers().cancel(RegisterUserVC::kTimerName);
        ZMAppHUD::reset();
        FrontServiceStageHost::setWebApiHooks({});
        zmtest::AppTestHarness::TearDown();
    }
    UIAlertController* TopAlert() {
        UIAlertController* found = nullptr;
        for (UIViewController* vc = window->rootViewController().get(); vc; vc = vc->presentedViewController())
            if (auto* a = dynamic_cast<UIAlertController*>(vc)) found = a;
        return found;
    }
    std::string TopAlertTitle() {
        UIAlertController* a = TopAlert();
        return a ? a->alertTitle() : std::string();
    }
    void TypeInto(UITextField* field, const std::string& text) {
        field->becomeFirstResponder();
        field->insertText(text);
        runUntilIdle();
    }
};

TEST_F(OtherWaysIn, ANewUserSignsUpWithTheTextedCode) {
    ASSERT_TRUE(MeetingFrontService::instance().bPublicLogin());
    ASSERT_EQ(sim.command("sms-code 135790"), "ok");
    auto screen = make<RegisterUserVC>();
    auto nav = make<UIBGNavigationController>(make<ParentViewController>());
    window->setRootViewController(nav);
    runUntilIdle();
    nav->pushViewController(screen, false);
    runUntilIdle();
    TypeInto(screen->tfCompanyName(), "ACME");
    TypeInto(screen->tfNickName(), "Ann");
    TypeInto(screen->tfMobile(), "13900000001");
    tap("btnSendMessage");
    ASSERT_TRUE(settle([&] { return TopAlertTitle() == ZMCommonString::getCommonStringByKey("getPwdSuccess"); }))
        << TopAlertTitle();
    EXPECT_TRUE(screen->isOnReigster());
    const std::string asked = sim.command("received web");
    EXPECT_NE(asked.find("13900000001"), std::string::npos);
    EXPECT_NE(asked.find("contentTemplate=password"), std::string::npos) << asked;
    advance(3000);

    // A wrong code is refused with the server's text.
    TypeInto(screen->tfPwd(), "111111");
    tap("btnRegister");
    ASSERT_TRUE(settle([&] { return TopAlertTitle() == "The verification code is wrong"; })) << TopAlertTitle();
    EXPECT_EQ(dynamic_cast<RegisterTipVC*>(screen->presentedViewController()), nullptr);
    advance(3000);

    // The texted code registers the account.
    screen->tfPwd()->setText("");
    TypeInto(screen->tfPwd(), "135790");
    tap("btnRegister");
    ASSERT_TRUE(settle([&] { return dynamic_cast<RegisterTipVC*>(screen->presentedViewController()) != nullptr; }))
        << TopAlertTitle() << " busy " << (ZMAppHUD::hud() && ZMAppHUD::hud()->isShowing()) << " " << sim.command("received web").substr(0, 3000);
    auto* page = dynamic_cast<RegisterTipVC*>(screen->presentedViewController());
    EXPECT_EQ(page->user, "13900000001");
    EXPECT_EQ(page->password, "135790");
    const std::string registered = sim.command("received web");
    EXPECT_NE(registered.find("verifyCode=135790"), std::string::npos) << registered;
}

TEST_F(OtherWaysIn, AURLJoinsARoomAsAGuest) {
    ASSERT_EQ(sim.command("room 8001"), "ok");
    const std::string url = "launcher.kaldoent://svrAddress(127.0.0.1)svrPort(" + std::to_string(sim.port("front")) +
                            ")roomID(8001)nickName(Guest)userType(2)";
    ASSERT_TRUE(app().openURL(UIApplication::sharedApplication(), url));
    EXPECT_TRUE(app().urlLoginWithUnregister());
    auto entered = [] { return ParentViewController::viewContollerInstanceForClass<MainViewController>() != nullptr; };
    for (int step = 0; step < 240 && !entered(); ++step) {
        settle(entered, std::chrono::milliseconds(50));
        advance(500);
    }
    auto info0 = MeetingFrontService::instance().currentInfo();
    std::string stack;
    if (UINavigationController* nav = ParentViewController::getCurrentNavigationController())
        for (const auto& vc : nav->viewControllers()) stack += typeid(*vc).name() + std::string(" ");
    ASSERT_TRUE(entered()) << stack << " step " << (info0 ? info0->meetingStep : 99) << " front "
                           << sim.command("received front").substr(0, 2000) << " alert " << TopAlertTitle() << " " << (TopAlert() ? TopAlert()->message() : std::string());
    const std::string front = sim.command("received front");
    EXPECT_NE(front.find("8001"), std::string::npos) << front;
    auto info = MeetingFrontService::instance().currentInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->serverType, uint64_t(2));
}

}  // namespace
