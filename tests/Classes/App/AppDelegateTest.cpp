#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <string>
#include <vector>

#include "Classes/App/NewFeaturesViewController.h"
#include "Classes/App/PlatformKits.h"
#include "Classes/MeetingFront/Login/KDLoginRootViewController.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/notifications/UserNotifications.h"
#include "tests/Classes/App/AppFixture.h"
#include "tests/Classes/MeetingFront/Login/ScriptedJoin.h"
#include "tests/support/TestSupport.h"
#include "platform/dispatch/Dispatch.h"
#include "Classes/MeetingFront/Login/JoinMeeting/KALDOJoinMeetingViewController.h"

using namespace zmplatform;

namespace {

class AppDelegateTest : public apptest::AppFixture {
protected:
    bool Called(const std::string& name) const { return std::count(calls.begin(), calls.end(), name) > 0; }
    // The calls after the first one of that name.
    std::vector<std::string> CallsFrom(size_t start) const {
        return std::vector<std::string>(calls.begin() + static_cast<long>(start), calls.end());
    }
};

const std::vector<std::string> kLaunchCalls = {
    "statusBarPortrait", "startCrashReporting", "setLogLevel", "registerNotification", "documentsPath",
    "setLocalDir", "initDataContainer", "deviceId", "setDeviceId", "makeNoneStateAdaptor", "isStandardEdition",
    "registerSharePlatforms", "registerRoutes", "pushPrivacyHint", "styleLoadingView", "readOemInfo",
    "isEqualOemInfo", "initWebManager", "setNetState", "monitorReachability", "startAnalytics",
    "startCrashDumpWriter", "postEvent", "crashUpload"};

// The start-up's calls in their order; a failed data container changes nothing after it.
TEST_F(AppDelegateTest, StartUpCallsInOrderEvenAfterAFailedDataContainer) {
    containerStarts = false;
    std::vector<std::string> events;
    AppServices s = Services();
    s.postEvent = [&](const std::string& e) { events.push_back(e); };
    Launch(std::move(s));
    EXPECT_EQ(calls, kLaunchCalls);
    EXPECT_EQ(events, std::vector<std::string>{"launch"});
    EXPECT_EQ(localDir, dataDir() + "/Documents/");
    EXPECT_EQ(netStates, std::vector<bool>{true});
    AppRunFlags& f = AppDelegateState::flags();
    EXPECT_TRUE(f.isLogOut && f.isAppActived && f.doNotDisturbInMeeting && f.cleanedDataBeforeURLLogin);
    EXPECT_FALSE(f.shouldRotate || f.isSignInNotification || f.isOnMeetingRoom || f.openWithUrl || f.openByLink ||
                 f.openByApps);
    // the reachability callback: not reachable is offline, every other status online
    ASSERT_TRUE(reachabilityChanged);
    for (int status : {kReachabilityNotReachable, kReachabilityViaWWAN, kReachabilityViaWiFi}) reachabilityChanged(status);
    EXPECT_EQ(netStates, (std::vector<bool>{true, false, true, true}));
}

// What start-up leaves out: the crash client for other bundle identifiers, the share
// platforms for other editions, the OEM write when the stored record is the same, the English
// switch when the device's language is supported.
TEST_F(AppDelegateTest, StartUpStepsThatDependOnTheBundleEditionOemAndLanguage) {
    struct Case {
        const char* name;
        const char* bundleId;
        bool standard;
        bool oemEqual;
        const char* language;
        std::vector<std::string> added, dropped;
    } cases[] = {
        {"other bundle", "com.example.other", true, true, "en-US", {}, {"startCrashReporting"}},
        {"other edition", "com.kaldo.meeting", false, true, "en-US", {}, {"registerSharePlatforms"}},
        {"OEM differs", "com.kaldo.meeting", true, false, "en-US", {"writeOemInfo"}, {}},
        {"unsupported language", "com.kaldo.meeting", true, true, "fr-FR", {"switchLanguage"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        info["CFBundleIdentifier"] = Value(c.bundleId);
        oemEqual = c.oemEqual;
        language = c.language;
        AppServices s = Services();
        const bool standard = c.standard;
        s.isStandardEdition = [standard] { return standard; };
        auto delegate = std::make_shared<AppDelegate>(std::move(s));
        delegate->didFinishLaunching(UIApplication::sharedApplication());
        for (const std::string& name : c.dropped) EXPECT_EQ(std::count(calls.begin(), calls.end(), name), 0) << name;
        for (const std::string& name : c.added) EXPECT_EQ(std::count(calls.begin(), calls.end(), name), 1) << name;
        EXPECT_EQ(calls.size(), kLaunchCalls.size() - c.dropped.size() + c.added.size());
        delegate->window()->setRootViewController(nullptr);
    }
    runUntilIdle();
}

// "SupportLanguage" against the device's first language: a piece contained in it keeps the
// device's strings; none, or a missing key, switches to English.
TEST_F(AppDelegateTest, SupportedLanguageTable) {
    struct Case {
        const char* table;  // nullptr: the key is missing
        const char* language;
        bool supported;
    } cases[] = {
        {"zh;en", "en-US", true},   {"zh;en", "zh-Hans-CN", true}, {"zh;en", "fr-FR", false},
        {nullptr, "en-US", false},  {"zh;;en", "fr-FR", false},     {"", "en", false},
    };
    for (const Case& c : cases) {
        if (c.table)
            strings["SupportLanguage"] = c.table;
        else
            strings.erase("SupportLanguage");
        language = c.language;
        AppDelegate delegate(Services());
        EXPECT_EQ(delegate.supportCurrentLanguage(), c.supported) << (c.table ? c.table : "(missing)") << " " << c.language;
    }
}

// The first launch of a version shows the guide (the login bar hidden, the version stored
// before its button is touched); the same version goes straight to the start screen; an empty
// version shows the guide and stores nothing.
TEST_F(AppDelegateTest, LaunchGuideOncePerVersion) {
    struct Case {
        const char* stored;  // nullptr: nothing stored
        const char* bundle;
        bool guide;
        const char* storedAfter;  // nullptr: nothing stored
    } cases[] = {
        {nullptr, "5.2.0.1", true, "5.2.0.1"},
        {"5.2.0.1", "5.2.0.1", false, "5.2.0.1"},
        {"5.2.0.0", "5.2.0.1", true, "5.2.0.1"},
        {nullptr, "", true, nullptr},
        {"", "", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored ? c.stored : "(none)") + " -> " + c.bundle);
        if (c.stored)
            defaults().set("CFBundleVersion", Value(c.stored));
        else
            defaults().remove("CFBundleVersion");
        info["CFBundleVersion"] = Value(c.bundle);
        auto delegate = std::make_shared<AppDelegate>(Services());
        delegate->didFinishLaunching(UIApplication::sharedApplication());
        UIViewController* root = delegate->window()->rootViewController().get();
        EXPECT_EQ(dynamic_cast<NewFeaturesViewController*>(root) != nullptr, c.guide);
        EXPECT_EQ(root == delegate->loginRootViewController().get(), !c.guide);
        EXPECT_EQ(defaults().contains("CFBundleVersion"), c.storedAfter != nullptr);
        if (c.storedAfter) EXPECT_EQ(defaults().text("CFBundleVersion"), c.storedAfter);
        if (c.guide) EXPECT_TRUE(delegate->loginRootViewController()->isNavigationBarHidden());
        delegate->window()->setRootViewController(nullptr);
    }
    runUntilIdle();
}

// The guide's start button hands over to the login navigation on the next turn, not at once.
TEST_F(AppDelegateTest, GuideButtonShowsTheStartScreenOnTheNextTurn) {
    Launch();
    auto* guide = dynamic_cast<NewFeaturesViewController*>(window->rootViewController().get());
    ASSERT_NE(guide, nullptr);
    ASSERT_EQ(guide->model->nFeaturesModelCount, 2);
    EXPECT_EQ(guide->model->str_newFeatureBtnTitle, "Start");
    EXPECT_EQ(guide->model->arr_newFeatureDics[1].at("title").asText(), "Title 1");
    guide->ExperienceClick();
    EXPECT_EQ(window->rootViewController().get(), guide);
    runUntilIdle();
    EXPECT_EQ(window->rootViewController(), app->loginRootViewController());
    EXPECT_NE(dynamic_cast<KDLoginRootViewController*>(app->loginRootViewController()->topViewController()), nullptr);
}

TEST_F(AppDelegateTest, OrientationMaskFollowsShouldRotate) {
    Launch();
    UIApplication& a = UIApplication::sharedApplication();
    EXPECT_EQ(app->supportedInterfaceOrientationsForWindow(a, window.get()), 2u);
    AppDelegateState::flags().shouldRotate = true;
    EXPECT_EQ(app->supportedInterfaceOrientationsForWindow(a, window.get()), 26u);
    AppDelegateState::flags().shouldRotate = false;
}

// Every 15 s of the clock the idle flag goes off and on again, ending on.
TEST_F(AppDelegateTest, IdleTimerKeepsTheScreenAwakeEvery15Seconds) {
    Launch();
    UIApplication& a = UIApplication::sharedApplication();
    for (int round = 0; round < 3; ++round) {
        a.setIdleTimerDisabled(false);
        advance(14900);
        EXPECT_FALSE(a.isIdleTimerDisabled()) << round;
        advance(100);
        EXPECT_TRUE(a.isIdleTimerDisabled()) << round;
    }
}

// A fresh install gets the thirteen defaults; a second run changes none, a stored value stays.
TEST_F(AppDelegateTest, CheckLocalConfigWritesMissingKeysOnly) {
    const std::vector<std::pair<std::string, Value>> expected = {
        {"config_PrivateNetworkState", Value(int64_t(0))}, {"PrivateServerLoginInfos", Value(Value::Array())},
        {"configNetWorkSwith", Value(int64_t(1))},         {"configTipWWANSwith", Value(false)},
        {"configRoomSrvAddr", Value(";")},                 {"configRoomName", Value(";")},
        {"configRoomID", Value("0")},                      {"configDataState", Value("")},
        {"configUserRight", Value("0")},                   {"configLastloginUserID", Value("")},
        {"configlastStrRoomNodeID", Value("1")},           {"configAudioState", Value("")},
        {"configLastUserName", Value("")}};
    Launch();
    EXPECT_EQ(defaults().all().size(), expected.size() + 1);  // and the version of the guide
    for (const auto& [key, value] : expected) EXPECT_EQ(defaults().value(key), value) << key;
    defaults().set("configRoomID", Value("8123"));
    defaults().set("configTipWWANSwith", Value(true));
    app->checkLocalConfig();
    EXPECT_EQ(defaults().text("configRoomID"), "8123");
    EXPECT_TRUE(defaults().boolean("configTipWWANSwith"));
    EXPECT_EQ(defaults().all().size(), expected.size() + 1);
}

// Background and foreground: the flag, the notifications, signalActive NO then YES.
TEST_F(AppDelegateTest, BackgroundAndForegroundFlagsNotificationsAndSignal) {
    Launch();
    std::vector<std::string> posted;
    NotificationToken back = NotificationCenter::defaultCenter().addObserver(
        "changeToBackground", nullptr, DispatchQueue(), [&](const Notification& n) { posted.push_back(n.name); });
    NotificationToken fore = NotificationCenter::defaultCenter().addObserver(
        "changeToForeground", nullptr, DispatchQueue(), [&](const Notification& n) { posted.push_back(n.name); });
    std::vector<bool> active;
    app->signalActive().signal().subscribe([&](bool v) { active.push_back(v); }, nullptr, nullptr);
    Run("background");
    EXPECT_FALSE(AppDelegateState::flags().isAppActived);
    Run("foreground");
    EXPECT_TRUE(AppDelegateState::flags().isAppActived);
    EXPECT_EQ(posted, (std::vector<std::string>{"changeToBackground", "changeToForeground"}));
    EXPECT_EQ(active, (std::vector<bool>{true, false, true}));
}

// A launch while the app is in the background (the system starts it there, or it goes there
// before the launch finished) leaves it inactive until it comes to the foreground.
TEST_F(AppDelegateTest, LaunchInTheBackgroundStaysInactiveUntilForeground) {
    Run("background");
    ASSERT_EQ(UIApplication::sharedApplication().applicationState(), UIApplicationState::Background);
    app = std::make_shared<AppDelegate>(Services());
    std::vector<bool> active;
    app->signalActive().signal().subscribe([&](bool v) { active.push_back(v); }, nullptr, nullptr);
    UIApplication::sharedApplication().setDelegate(app);
    UIApplication::sharedApplication().finishLaunching();
    window = app->window();
    runUntilIdle();
    EXPECT_FALSE(AppDelegateState::flags().isAppActived);
    ASSERT_FALSE(active.empty());
    EXPECT_FALSE(active.back());
    Run("foreground");
    EXPECT_TRUE(AppDelegateState::flags().isAppActived);
    EXPECT_TRUE(active.back());
}

// A pending roll-call reminder: on return its delivered notifications are removed (the legacy
// scheduled ones before system 10), the flag clears and signInActive fires once.
TEST_F(AppDelegateTest, RollCallReminderIsRemovedOnReturn) {
    UNUserNotificationCenter& center = UNUserNotificationCenter::currentNotificationCenter();
    center.reset();
    AppServices s = Services();
    s.removeDeliveredNotifications = [&center] { center.removeAllDeliveredNotifications(); };
    Launch(std::move(s));
    ASSERT_TRUE(center.addNotificationRequest({"signin", "Roll call", "Sign in now", 0}));
    ASSERT_TRUE(center.deliver("signin"));
    int signIns = 0;
    app->signInActive().signal().subscribe([&](const rx::Unit&) { ++signIns; }, nullptr, nullptr);
    AppDelegateState::flags().isSignInNotification = true;
    Run("background");
    Run("foreground");
    Run("background");
    Run("foreground");
    EXPECT_EQ(signIns, 1);
    EXPECT_FALSE(AppDelegateState::flags().isSignInNotification);
    EXPECT_TRUE(center.deliveredNotifications().empty());
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "removeDeliveredNotifications"), 1);
    center.reset();
}

// Back in the foreground the room list logs in again unless in a meeting or on the public cloud.
TEST_F(AppDelegateTest, ForegroundReloginTable) {
    struct Case {
        uint64_t step;
        bool publicLogin;
        bool relogin;
    } cases[] = {{0, false, true}, {1, false, true}, {2, false, false}, {1, true, false}, {0, true, false}};
    Launch();
    for (const Case& c : cases) {
        meetingStep = c.step;
        publicLogin = c.publicLogin;
        calls.clear();
        app->willEnterForeground(UIApplication::sharedApplication());
        EXPECT_EQ(Called("relogin"), c.relogin) << c.step << " " << c.publicLogin;
    }
}

// Terminate: the share stop in a meeting, the app step's cancels, then the fixed steps.
TEST_F(AppDelegateTest, TerminateStepsInOrder) {
    const std::vector<std::string> tail = {"exitWebManager", "logoutPresence", "releaseDataContainer",
                                           "stopCrashDumpWriter"};
    struct Case {
        int32_t step;
        bool inMeeting;
        bool reminder;
        std::vector<std::string> head;
    } cases[] = {
        {1, false, false, {"appStep", "cancelLogin", "cancelEnter"}},
        {3, false, false, {"appStep", "cancelStartupRoom"}},
        {4, true, true, {"stopShareScreen", "appStep", "exitMeetingRoom"}},
        {0, false, false, {"appStep"}},
        {2, false, false, {"appStep"}},
    };
    Launch();
    for (const Case& c : cases) {
        appStep = c.step;
        AppDelegateState::flags().isOnMeetingRoom = c.inMeeting;
        AppDelegateState::flags().isSignInNotification = c.reminder;
        calls.clear();
        app->willTerminate(UIApplication::sharedApplication());
        std::vector<std::string> expected = c.head;
        expected.insert(expected.end(), tail.begin(), tail.end());
        if (c.reminder) expected.push_back("removeDeliveredNotifications");
        EXPECT_EQ(calls, expected) << "step " << c.step;
    }
    AppDelegateState::flags().isOnMeetingRoom = false;
}

// The real exit of the terminate step in a room: the room service's meeting screen is asked to
// leave; without a room service nothing is made.
TEST(AppServicesDefaults, ExitMeetingRoomAsksTheRoomServiceToLeave) {
    int exits = 0;
    auto room = MeetingRoomService::shareInstance();
    room->exitMeetingRoomSubject.signal().subscribe([&](zmplatform::rx::Unit) { ++exits; });
    AppServices::defaults().exitMeetingRoom();
    EXPECT_EQ(1, exits);
    room.reset();
    MeetingRoomService::destroy();
    AppServices::defaults().exitMeetingRoom();
    EXPECT_EQ(nullptr, MeetingRoomService::current());
}

// The default private server: the flag before a URL login, the front service's current server
// and the settings' list with port "1089", then "ServerLoginStyleChange".
TEST_F(AppDelegateTest, InitPrivateConfigSavesTheDefaultPrivateServer) {
    std::vector<std::string> servers;
    AppServices s = Services();
    s.updateCurrentServerAddr = [&](const std::string& a, const std::string& p) { servers.push_back("current " + a + ":" + p); };
    s.savePrivateServer = [&](const std::string& a, const std::string& p) { servers.push_back("list " + a + ":" + p); };
    Launch(std::move(s));
    int styleChanges = 0;
    NotificationToken token = NotificationCenter::defaultCenter().addObserver(
        "ServerLoginStyleChange", nullptr, DispatchQueue(), [&](const Notification&) { ++styleChanges; });
    app->initPrivateConfig();
    EXPECT_EQ(defaults().integer("config_BeforeUrlLoginPrivateNetworkState"), 1);
    const std::string server = std::string(AppDelegate::kDefaultPrivateServer) + ":1089";
    EXPECT_EQ(servers, (std::vector<std::string>{"current " + server, "list " + server}));
    EXPECT_EQ(styleChanges, 1);
}

// The settings' private servers: a known address moves to the front with its new port, a new
// one goes in front, at most three are kept.
TEST_F(AppDelegateTest, PrivateServerListKeepsThreeNewestFirst) {
    PrivateServerLoginInfos list(defaults());
    using Servers = std::vector<std::pair<std::string, std::string>>;
    list.savePrivateServerWithAddress("10.0.0.1", "1089");
    list.savePrivateServerWithAddress("10.0.0.2", "1089");
    list.savePrivateServerWithAddress("10.0.0.1", "2000");
    EXPECT_EQ(list.servers(), (Servers{{"10.0.0.1", "2000"}, {"10.0.0.2", "1089"}}));
    list.savePrivateServerWithAddress("10.0.0.3", "1");
    list.savePrivateServerWithAddress("10.0.0.4", "2");
    EXPECT_EQ(list.servers(), (Servers{{"10.0.0.4", "2"}, {"10.0.0.3", "1"}, {"10.0.0.1", "2000"}}));
}

}  // namespace

namespace {

// The share kit's stand-in: registration, cancelled authorisations and the scripted outcome of
// a user-information fetch (a user, an error, or an unregistered platform).
TEST(SocialKitTest, RegistrationCancelAndScriptedFetch) {
    SocialKit& kit = SocialKit::shared();
    kit.reset();
    std::vector<std::string> answers;
    auto fetch = [&](SocialPlatform p) {
        kit.getUserInfoWithPlatform(p, [&](const SocialUser* user, const std::string& error) {
            answers.push_back(user ? "user " + user->uid + " " + user->nickname : "error " + error);
        });
    };
    fetch(SocialPlatform::QQ);
    kit.registerPlatform(SocialPlatform::QQ, "1105123456", "key");
    kit.setNextOutcome({{"u1", "Ann", ""}, ""});
    fetch(SocialPlatform::QQ);
    kit.setNextOutcome({{}, "user cancelled"});
    fetch(SocialPlatform::QQ);
    kit.cancelAuthWithPlatform(SocialPlatform::WeChat);
    EXPECT_EQ(answers, (std::vector<std::string>{"error platform not registered", "user u1 Ann", "error user cancelled"}));
    EXPECT_EQ(kit.appIdOf(SocialPlatform::QQ), "1105123456");
    EXPECT_FALSE(kit.isRegistered(SocialPlatform::WeChat));
    EXPECT_EQ(kit.cancelled(), std::vector<SocialPlatform>{SocialPlatform::WeChat});
    kit.reset();
}

}  // namespace

namespace {

class JoinCancelOnTerminate : public AppDelegateTest {
protected:
    void SetUp() override {
        // The join's background lane runs on the global pool, whose workers live for the process
        // once started: all are started before the fixture counts the threads.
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
        AppDelegateTest::SetUp();
    }
};

// The terminate step "cancelEnter" reaches the live join screen: its join is cancelled.
TEST_F(JoinCancelOnTerminate, CancelEnterCancelsTheLiveJoinScreensJoin) {
    auto env = std::make_shared<zmtest::ScriptedJoin>();
    env->held = {"S6"};
    JoinMeetingEnvironment::install(env);
    Launch();
    // The start screen's stack is the window's root (not the launch guide).
    window->setRootViewController(app->loginRootViewController());
    runUntilIdle();
    // Without a join screen nothing happens.
    AppServices::defaults().cancelEnter();
    EXPECT_TRUE(env->calls.empty());
    auto vm = ZMViewModel::create<KALDOJoinMeetingViewModel>();
    auto screen = ZMViewController::initWithViewModel<KALDOJoinMeetingViewController>(vm);
    ASSERT_TRUE(app->loginRootViewController());
    app->loginRootViewController()->pushViewController(screen, false);
    runUntilIdle();
    vm->roomID = "8001";
    vm->nickName = "Guest";
    vm->joinMeetingCommand()->execute(rx::Unit());
    ASSERT_TRUE(zmtest::WaitUntil([&] {
        runUntilIdle();
        return env->IsWaiting("S6");
    })) << ::testing::PrintToString(env->Seen()) << ::testing::PrintToString(env->calls);
    AppServices::defaults().cancelEnter();
    runUntilIdle();
    EXPECT_FALSE(vm->joinMeetingCommand()->isExecuting());
    EXPECT_EQ(std::count(env->calls.begin(), env->calls.end(), "cancelStartup"), 1);
    app->loginRootViewController()->popViewController(false);
    runUntilIdle();
    JoinMeetingEnvironment::install(nullptr);
}

}  // namespace
