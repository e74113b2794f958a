// Binding a social identity to an account on the real front service against the fake meeting
// service, nothing scripted between: the app's social kit answers an open id no account has,
// the sign-in's social login is refused by the sim and opens the binding screens, the binding
// run signs the account in stage by stage at the sim and binds the open id there, after which
// the sim lets the open id sign in as that account. Also the platform login refused as online
// elsewhere (the prompt, its cancel and the forced login) and a refused password.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h"
#include "Adaptor/PaasOnlineAdaptor/PaasOnlineAdaptor.h"
#include "Classes/App/PlatformKits.h"
#include "Classes/Base/ZMAppHUD.h"
#include "Classes/MeetingFront/Login/Binding/BindingViewController.h"
#include "Classes/MeetingFront/Login/SignIn/KALDOSignInViewController.h"
#include "Classes/MeetingFront/MeetingFrontService/FrontServiceStageHost.h"
#include "Classes/MeetingFront/MeetingFrontService/FrontServiceWebApi.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/MeetingFront/MeetingFrontService/ZMLoginServerInfo.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/Utils/Log/ZMLog.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "tests/support/AppTestHarness.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TextWarmUp.h"

using namespace zmplatform;

namespace {

using Strings = std::vector<std::string>;

std::string Text(const char* key) { return ZMCommonString::getCommonStringByKey(key); }

constexpr const char* kToken = "social-token-1";

// One request the sim's web API received.
struct Request {
    std::string path, body;
};

class BindingOnTheSim : public zmtest::AppTestHarness {
protected:
    void SetUp() override {
        ASSERT_TRUE(startDispatchPool());
        // Text measuring, the timer thread and the log writer live for the process once
        // started: started before the threads are counted.
        zmtest::WarmUpTextOnce();
        auto fired = std::make_shared<std::atomic<bool>>(false);
        DispatchQueue::global().after(0, [fired] { *fired = true; });
        ASSERT_TRUE(zmtest::WaitUntil([&] { return fired->load(); }));
        ZMLogInfo("%s", "binding on the sim");
        zmtest::AppTestHarness::SetUp();
        if (HasFatalFailure()) return;
        InstallFrontServiceWebApiHooks(MeetingFrontManager::instance());
        SignInEnvironment::install(nullptr);
        BindingHooks::install(BindingHooks());
        ASSERT_TRUE(MeetingFrontService::instance().bPublicLogin());
    }
    void TearDown() override {
        if (screen) screen->view()->endEditing(true);
        if (window) window->setRootViewController(nullptr);
        runUntilIdle();
        screen.reset();
        ZMAppHUD::reset();
        SocialKit::shared().setNextOutcome({});
        FrontServiceStageHost::setWebApiHooks({});
        zmtest::AppTestHarness::TearDown();
    }

    UINavigationController& Nav() { return *app().loginRootViewController(); }

    // From the start screen to the binding screen: the sign-in screen's social login with the
    // open id the social kit answers, refused by the sim as bound to no account, opens the
    // result screen, whose button opens the binding screen.
    void OpenBindingScreen(uint64_t type, const std::string& openId) {
        SocialKit::Outcome outcome;
        outcome.user.uid = openId;
        outcome.user.accessToken = kToken;
        SocialKit::shared().setNextOutcome(outcome);
        show(app().loginRootViewController());
        Nav().popToRootViewController(false);
        runUntilIdle();
        tap("userLoginBtn");
        advance(1000);
        auto* signIn = dynamic_cast<KALDOSignInViewController*>(Nav().topViewController());
        ASSERT_NE(signIn, nullptr);
        UIButton* social = type == BindInfoObj::kTypeQQ ? signIn->qqLoginBtn() : signIn->wechatLoginBtn();
        // The social buttons stay hidden on this edition; their actions are bound all the same.
        social->sendActionsForControlEvents(UIControlEventTouchUpInside);
        ASSERT_TRUE(settle([&] { return dynamic_cast<KALDOLoginSuccessViewController*>(Nav().topViewController()) != nullptr; }))
            << Received();
        advance(1000);
        tap("bindingBtn");
        advance(1000);
        screen = std::dynamic_pointer_cast<BindingViewController>(Nav().viewControllers().back());
        ASSERT_NE(screen, nullptr);
        ASSERT_EQ(Nav().viewControllers().size(), 4u);
        signInScreen = Nav().viewControllers()[1].get();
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
    UIAlertController* TopAlert() {
        UIAlertController* found = nullptr;
        for (UIViewController* vc = window->rootViewController().get(); vc; vc = vc->presentedViewController())
            if (auto* a = dynamic_cast<UIAlertController*>(vc)) found = a;
        for (UIViewController* vc = screen.get(); vc; vc = vc->presentedViewController())
            if (auto* a = dynamic_cast<UIAlertController*>(vc)) found = a;
        return found;
    }
    BindSuccessViewController* Confirmation() {
        return signInScreen ? dynamic_cast<BindSuccessViewController*>(signInScreen->presentedViewController()) : nullptr;
    }
    bool Busy() { return ZMAppHUD::hud() && ZMAppHUD::hud()->isShowing(); }

    std::string Received(const char* server = "web") { return sim.command(std::string("received ") + server); }
    std::vector<Request> WebRequests() {
        std::vector<Request> out;
        const std::string answer = Received();
        std::optional<Value> list = Value::fromJson(answer.size() > 3 ? answer.substr(3) : "[]");
        if (list)
            for (const Value& r : list->asArray()) out.push_back({r["path"].asText(), r["body"].asText()});
        return out;
    }
    // The platform logins (BASE 10000) the sim's signalling server received, their texts.
    Strings PresenceLogins() {
        Strings out;
        const std::string answer = Received("signalling");
        std::optional<Value> list = Value::fromJson(answer.size() > 3 ? answer.substr(3) : "[]");
        if (list)
            for (const Value& m : list->asArray())
                if (m["business"].asText() == "BASE" && m["id"].asInt() == 10000) out.push_back(m["text"].asText());
        return out;
    }
    static Strings PathsFrom(const std::vector<Request>& all, size_t from) {
        Strings paths;
        for (size_t i = from; i < all.size(); ++i) paths.push_back(all[i].path);
        return paths;
    }
    static bool InOrder(const Strings& got, const Strings& want) {
        auto at = got.begin();
        for (const std::string& w : want) {
            at = std::find(at, got.end(), w);
            if (at == got.end()) return false;
            ++at;
        }
        return true;
    }
    // Whether the sim signs the open id in now: the front service's open-id login, completed
    // (the account's name in the login cache) or refused.
    std::optional<std::string> OpenIdSignsInAs(uint64_t type, const std::string& openId) {
        bool ended = false, completed = false;
        auto login = MeetingFrontService::instance().zm_loginWithOpenID(openId, kToken, type).subscribe(
            nullptr, [&](const Error&) { ended = true; }, [&] { completed = ended = true; });
        EXPECT_TRUE(settle([&] { return ended; }));
        login.dispose();
        if (!completed) return std::nullopt;
        LoginParamObj cached;
        MeetingFrontService::instance().getCachedLoginParam(&cached);
        return cached.strLastUserName.value_or(std::string());
    }

    // Signs out as the room list's sign-out does (the front service's marks, the web session,
    // the platform login), so that the next case starts signed out as a user would.
    void SignOut() {
        AppDelegateFlags::shared()->isLogOut = true;
        MeetingFrontService::instance().clearMark();
        MeetingFrontManager::instance().loginout();
        std::shared_ptr<PaasOnlineAdaptor> paas;
        if (auto online = ConfDataContainerAdaptor::getInstance().onlineMgr()) paas = online->paasOnlineAdaptor();
        if (paas) paas->logout();
        EXPECT_TRUE(settle([&] { return !paas || paas->currentPaasOnlineStatus() == PaasOnlineAdaptor::kPaasOffline; }));
    }

    std::shared_ptr<BindingViewController> screen;
    UIViewController* signInScreen = nullptr;
};

// An open id no account has: the account signs in on the binding screen through the stages at
// the sim (no update check), the bind request carries the open id, its type and token for the
// account's user id, and the sim then signs the open id in as that account; the login
// navigation is back at the sign-in screen under the confirmation with the platform's tip.
TEST_F(BindingOnTheSim, AnUnboundOpenIdIsBoundToTheAccountThatSignsIn) {
    ASSERT_EQ(sim.command("platform-login on"), "ok");
    const struct {
        uint64_t type;
        const char* openId;
        const char* tip;
    } cases[] = {
        {BindInfoObj::kTypeWeChat, "wx-open-7", "bindingWechatSuccessTips"},
        {BindInfoObj::kTypeQQ, "qq-open-7", "bindingQQSuccessTips"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.openId);
        EXPECT_EQ(OpenIdSignsInAs(c.type, c.openId), std::nullopt) << "bound to no account at first";
        OpenBindingScreen(c.type, c.openId);
        if (HasFatalFailure()) return;
        const size_t before = WebRequests().size();
        const size_t loginsBefore = PresenceLogins().size();
        Fill("alice", "alice-pass");
        tap("btnBinding");
        ASSERT_TRUE(settle([&] { return Confirmation() != nullptr || TopAlert() != nullptr; }))
            << ::testing::PrintToString(PathsFrom(WebRequests(), before));
        advance(1000);
        ASSERT_NE(Confirmation(), nullptr) << (TopAlert() ? TopAlert()->message() : std::string()) << " "
                                           << ::testing::PrintToString(PathsFrom(WebRequests(), before));

        // The stages' requests in order, and no update check among them.
        const std::vector<Request> all = WebRequests();
        const Strings paths = PathsFrom(all, before);
        // The address takes the user id as it is, no separator between.
        const std::string bindPath = "/api/INTERFACE_CREATE_BINDINFO1001";
        EXPECT_TRUE(InOrder(paths, {"/api/OAUTH_GET_TOKEN", "/zmapi/features/network",
                                    "/api/INTERFACE_QUERY_REGISTER_PAAS_AUTH_INFO", "/api/INTERFACE_QUERY_USERINFO",
                                    bindPath}))
            << ::testing::PrintToString(paths);
        EXPECT_EQ(std::count(paths.begin(), paths.end(), "/zmapi/client/update"), 0) << ::testing::PrintToString(paths);
        EXPECT_EQ(Received("update"), "ok []");
        EXPECT_GT(PresenceLogins().size(), loginsBefore) << "the platform login reached the sim";
        // The account's password grant, and the bind request's fields.
        std::optional<std::string> grant, bound;
        for (size_t i = before; i < all.size(); ++i) {
            if (all[i].path == "/api/OAUTH_GET_TOKEN" && !grant) grant = all[i].body;
            if (all[i].path == bindPath) bound = all[i].body;
        }
        ASSERT_TRUE(grant && bound);
        EXPECT_NE(grant->find("grant_type=password"), std::string::npos) << *grant;
        EXPECT_NE(grant->find("username=alice"), std::string::npos) << *grant;
        EXPECT_NE(bound->find(std::string("bindingValue=") + c.openId), std::string::npos) << *bound;
        EXPECT_NE(bound->find("bindingType=" + std::to_string(c.type)), std::string::npos) << *bound;
        EXPECT_NE(bound->find(std::string("thirdPartyToken=") + kToken), std::string::npos) << *bound;

        // Back at the sign-in screen, the confirmation over it.
        EXPECT_EQ(Nav().topViewController(), signInScreen);
        EXPECT_EQ(Confirmation()->tipsLab()->text(), Text(c.tip));
        EXPECT_EQ(Confirmation()->bindLab()->text(), Text("bindingSuccess"));
        EXPECT_FALSE(Busy());
        EXPECT_FALSE(screen->isBinding());
        ASSERT_TRUE(MeetingFrontService::instance().currentInfo());
        EXPECT_EQ(MeetingFrontService::instance().currentInfo()->lastUserName, "alice");

        // The password kept in the login record reached the secrets files only, not the user
        // defaults or any other file of the data folder in clear.
        zmplatform::UserDefaults::standard().synchronize();
        std::vector<std::string> files = {zmplatform::UserDefaults::standard().path()};
        std::error_code ec;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dataDir(), ec))
            if (entry.is_regular_file()) files.push_back(entry.path().string());
        for (const std::string& file : files) {
            const std::filesystem::path path(file);
            if (path.filename() == MeetingFrontService::kSecretsFileName || path.extension() == ".secrets") continue;
            std::ifstream in(path, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(bytes.find("alice-pass"), std::string::npos) << file;
        }

        // The sim now signs the open id in as alice.
        EXPECT_EQ(OpenIdSignsInAs(c.type, c.openId), std::optional<std::string>("alice"));
        Confirmation()->dismissViewController(false);
        runUntilIdle();
        screen.reset();
        SignOut();
    }
}

// The platform login refused as online elsewhere: the prompt names the account; "Cancel" ends
// the run without a word and binds nothing; "continueLogin" forces the login, which the sim
// takes, and the run binds.
TEST_F(BindingOnTheSim, AnAccountOnlineElsewhereAsksBeforeItBinds) {
    ASSERT_EQ(sim.command("platform-login on"), "ok");
    ASSERT_EQ(sim.command("presence-conflict on"), "ok");
    const std::string openId = "wx-open-8";
    for (bool goOn : {false, true}) {
        SCOPED_TRACE(goOn ? "continueLogin" : "Cancel");
        OpenBindingScreen(BindInfoObj::kTypeWeChat, openId);
        if (HasFatalFailure()) return;
        const size_t before = WebRequests().size();
        Fill("alice", "alice-pass");
        tap("btnBinding");
        ASSERT_TRUE(settle([&] { return screen->forceLoginAlert() != nullptr || TopAlert() != nullptr; }))
            << ::testing::PrintToString(PathsFrom(WebRequests(), before));
        advance(1000);
        ASSERT_NE(screen->forceLoginAlert(), nullptr) << (TopAlert() ? TopAlert()->message() : std::string());
        EXPECT_EQ(TopAlert(), screen->forceLoginAlert().get());
        EXPECT_NE(screen->forceLoginAlert()->message().find("alice"), std::string::npos);
        EXPECT_FALSE(Busy());
        ASSERT_EQ(screen->forceLoginAlert()->actions().size(), 2u);
        EXPECT_EQ(screen->forceLoginAlert()->actions()[0]->title(), Text("Cancel"));
        EXPECT_EQ(screen->forceLoginAlert()->actions()[1]->title(), Text("continueLogin"));
        if (!goOn) {
            tap("alertAction0");
            advance(1000);
            // Whatever the presence client still reports, nothing more comes of this run.
            settle([] { return false; }, std::chrono::milliseconds(300));
            advance(1000);
            EXPECT_EQ(TopAlert(), nullptr) << "a cancel ends without a word";
            EXPECT_FALSE(screen->isBinding());
            EXPECT_FALSE(Busy());
            EXPECT_EQ(Nav().topViewController(), screen.get());
            const Strings paths = PathsFrom(WebRequests(), before);
            EXPECT_EQ(std::count_if(paths.begin(), paths.end(),
                                    [](const std::string& p) { return p.find("INTERFACE_CREATE_BINDINFO") != std::string::npos; }),
                      0)
                << ::testing::PrintToString(paths);
            EXPECT_EQ(OpenIdSignsInAs(BindInfoObj::kTypeWeChat, openId), std::nullopt) << "nothing was bound";
        } else {
            UIAlertController* prompt = screen->forceLoginAlert().get();
            tap("alertAction1");
            advance(1000);
            ASSERT_TRUE(settle([&] { return Confirmation() != nullptr || (TopAlert() != nullptr && TopAlert() != prompt); }))
                << Received("signalling");
            advance(1000);
            ASSERT_NE(Confirmation(), nullptr) << (TopAlert() ? TopAlert()->message() : std::string());
            const Strings logins = PresenceLogins();
            ASSERT_FALSE(logins.empty());
            EXPECT_NE(logins.back().find("\"force_login\":1"), std::string::npos) << logins.back();
            EXPECT_EQ(Confirmation()->tipsLab()->text(), Text("bindingWechatSuccessTips"));
            EXPECT_EQ(OpenIdSignsInAs(BindInfoObj::kTypeWeChat, openId), std::optional<std::string>("alice"));
            Confirmation()->dismissViewController(false);
            runUntilIdle();
        }
        screen.reset();
        SignOut();
    }
}

// A password the sim refuses ends the run at the account login with that stage's text; nothing
// later is asked for and nothing is bound.
TEST_F(BindingOnTheSim, ARefusedPasswordShowsTheStagesText) {
    OpenBindingScreen(BindInfoObj::kTypeWeChat, "wx-open-9");
    if (HasFatalFailure()) return;
    const size_t before = WebRequests().size();
    Fill("alice", "not-her-pass");
    tap("btnBinding");
    ASSERT_TRUE(settle([&] { return TopAlert() != nullptr; }));
    advance(1000);
    ASSERT_NE(TopAlert(), nullptr);
    EXPECT_EQ(TopAlert()->message(), Text("LoginUsernameOrPasswordErrorMsg"));
    EXPECT_FALSE(screen->isBinding());
    EXPECT_FALSE(Busy());
    EXPECT_EQ(Nav().topViewController(), screen.get());
    const Strings paths = PathsFrom(WebRequests(), before);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/api/OAUTH_GET_TOKEN"), 1) << ::testing::PrintToString(paths);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/zmapi/features/network"), 0) << ::testing::PrintToString(paths);
    EXPECT_EQ(OpenIdSignsInAs(BindInfoObj::kTypeWeChat, "wx-open-9"), std::nullopt);
    tap("alertAction0");
    advance(1000);
}

}  // namespace
