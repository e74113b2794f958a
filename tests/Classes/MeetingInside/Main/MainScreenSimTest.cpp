// The meeting screen on the road into a room of the fake meeting service: the room's start-up has
// run, the route "/push/MainViewModel" opens the screen, and only the screen starts the room
// (the room server hears the meeting's start once the screen's reactions are wired); a removal
// the room server then pushes reaches the screen's leaving alert.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <csignal>
#include <thread>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/StartUpRoomStateAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/PaasOnlineAdaptor.h"
#include "Classes/App/ZMRouter.h"
#include "Classes/Base/AppDelegateState.h"
#include "Classes/MeetingInside/Main/RoomListRelogging.h"
#include "Classes/records/ConfigChannelAdapter.h"
#include "Classes/Base/ParentViewController.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/MeetingInside/Main/MainRights.h"
#include "Classes/MeetingInside/Main/MainViewController.h"
#include "Classes/MeetingInside/Main/MainViewModel.h"
#include "Classes/MeetingInside/MeetingInsideService/AVService.h"
#include "Classes/MeetingInside/MeetingInsideService/DataAreaService.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/logging/Logger.h"
#include "platform/uikit/UIAlertController.h"
#include "tests/Adaptor/MeetingCoreAdaptor/RecordingDelegate.h"
#include "tests/Adaptor/PaasOnlineAdaptor/PresenceDoubles.h"
#include "tests/peers/confroom/RoomRoad.h"
#include "tests/support/AppTestHarness.h"

namespace {

constexpr uint32_t kRoom = 900;  // the sim's open room

// The process's lasting threads (the shared dispatch pools' workers, the log writer) start before
// the first test, so that the harness's thread count does not take them for threads a test left.
class ProcessThreadsWarmUp : public ::testing::Environment {
public:
    void SetUp() override {
        const unsigned width = std::max(2u, std::thread::hardware_concurrency());
        for (zmplatform::QoS qos : {zmplatform::QoS::Default, zmplatform::QoS::Background, zmplatform::QoS::Utility}) {
            std::atomic<unsigned> arrived{0}, left{0};
            for (unsigned i = 0; i < width; ++i) {
                zmplatform::DispatchQueue::global(qos).async([&] {
                    ++arrived;
                    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
                    while (arrived.load() < width && std::chrono::steady_clock::now() < until) std::this_thread::yield();
                    ++left;
                });
            }
            while (left.load() < width) std::this_thread::yield();
        }
        zmplatform::Logger::shared().log(zmplatform::LogMessage::capture(0, "warm-up"));
        zmplatform::Logger::shared().flush();
        // The timer thread of the queues other than the main one (the roll call's count-down).
        std::atomic<bool> fired{false};
        zmplatform::DispatchTimer timer =
            zmplatform::DispatchTimer::start(zmplatform::DispatchQueue::global(), 0, 0, [&] { fired = true; });
        while (!fired.load()) std::this_thread::yield();
        timer.cancel();
    }
};
const auto* g_warmUp = ::testing::AddGlobalTestEnvironment(new ProcessThreadsWarmUp);

class MainScreenOnTheSim : public zmtest::AppTestHarness {
protected:
    // The broadcast extension's notifications (which the screen listens for) in a folder of the
    // test's own, out of reach of other processes of the user.
    void SetUp() override {
        char pattern[] = "/tmp/zm-screensim-notify-XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(pattern));
        notifyRoot = pattern;
        ::setenv("ZM_NOTIFY_DIR", (notifyRoot + "/n").c_str(), 1);
        zmtest::AppTestHarness::SetUp();
    }
    void TearDown() override {
        screen.reset();
        MainRights::setSource(nullptr);
        MainViewModel::setEventSink(nullptr);
        MainViewController::setEventSink(nullptr);
        if (auto room = MeetingRoomService::current())
            if (auto adaptor = room->adaptor_MeetingRoomState()) adaptor->exitMeetingRoom();
        MeetingRoomService::destroy();
        DataAreaService::destroy();
        AVService::destory();
        UsersService::destroy();
        zmtest::AppTestHarness::TearDown();
        ::unsetenv("ZM_NOTIFY_DIR");
        std::error_code ignored;
        if (!notifyRoot.empty()) std::filesystem::remove_all(notifyRoot, ignored);
    }
    std::string notifyRoot;

    bool RoomStarted() { return sim.command("received room").find("cmd id=\\\"6517\\\"") != std::string::npos; }

    // The room's start-up as the join runs it, up to the screen's route.
    void StartUp() {
        MeetingFrontService::instance();
        ConfDataContainerAdaptor::getInstance().onlineMgr()->paasOnlineAdaptor()->releasePaasOnline();
        CConfDataContainer& c = CConfDataContainer::getInstance();
        LoginParam login;
        login.strLoginAddrLink = "TCP:127.0.0.1:" + std::to_string(sim.port("front"));
        login.strLastUserName = "alice";
        login.strUserPassword = "alice-pass";
        c.SetLoginInfoToCache(login);
        c.SetCurrentRoomID(kRoom, "");
        app().services().logoutPresence = [] {};
        ASSERT_TRUE(zmpeer::UseFakeRoomComponents(c));
        auto startupDelegate = std::make_shared<adaptortest::RecordingDelegate>();
        StartUpRoomStateAdaptor startup;
        startup.initWithUICallback(startupDelegate);
        startup.StartupMeetingRoom();
        ASSERT_TRUE(settle([&] { return startupDelegate->Has("OnActionResult 0"); }))
            << ::testing::PrintToString(startupDelegate->calls);
        startup.StartupSuccess();
        loop->RunUntilIdle();
    }

    std::shared_ptr<MainViewController> screen;
};

TEST_F(MainScreenOnTheSim, TheScreenStartsTheRoomAfterItsReactionsAreWired) {
    ASSERT_NO_FATAL_FAILURE(StartUp());
    MainViewModel::setEventSink([](const std::string&) {});
    MainViewController::setEventSink([](const std::string&) {});
    MainRights rights;
    rights.audio = rights.video = rights.share = rights.participant = rights.chat = true;
    MainRights::setSource([rights] { return rights; });
    auto room = MeetingRoomService::shareInstance();
    ASSERT_TRUE(room->adaptor_MeetingRoomState());
    // Nothing has started the room yet.
    loop->RunUntilIdle();
    EXPECT_FALSE(RoomStarted());

    // The screen the route makes for the name, pushed over the screen below.
    screen = std::dynamic_pointer_cast<MainViewController>(ZMRouter::instance().screenForViewModelName("MainViewModel"));
    ASSERT_TRUE(screen);
    auto nav = zmplatform::make<zmplatform::UINavigationController>(zmplatform::make<zmplatform::UIViewController>());
    window->setRootViewController(nav);
    nav->pushViewController(screen, false);
    loop->RunUntilIdle();
    ASSERT_TRUE(screen->isViewLoaded());
    ASSERT_TRUE(settle([&] { return RoomStarted(); })) << sim.command("received room");
    const uint64_t local = CConfDataContainer::getInstance().GetLocalUserID();
    ASSERT_NE(0u, local);

    // The room server removes the local user: the screen's leaving alert.
    ASSERT_EQ("ok", sim.command("room-event <cmd id=\"6606\"><KickID val=\"" + std::to_string(local) + "\"/><UserID val=\"" +
                                std::to_string(local) + "\"/></cmd>"));
    ASSERT_TRUE(settle([&] { return screen->leaveMeetingRoomAlert != nullptr; }));
    EXPECT_EQ(ZMCommonString::getCommonStringByKey("UserHasKicked"), screen->leaveMeetingRoomAlert->message());
    advance(1000);
    screen->dismissViewController(false);
    nav->popToRootViewController(false);
    screen.reset();
    ParentViewController::forgetTopVC();
    loop->RunUntilIdle();
}

}  // namespace

namespace {

// The screen in a started room of the sim, over a screen below it.
class MeetingScreenInTheRoom : public MainScreenOnTheSim {
protected:
    void Open() {
        ASSERT_NO_FATAL_FAILURE(StartUp());
        MainViewModel::setEventSink([](const std::string&) {});
        MainViewController::setEventSink([](const std::string&) {});
        rights.audio = rights.video = rights.share = rights.participant = rights.chat = rights.screenShare = true;
        MainRights::setSource([this] { return rights; });
        screen = std::dynamic_pointer_cast<MainViewController>(ZMRouter::instance().screenForViewModelName("MainViewModel"));
        ASSERT_TRUE(screen);
        nav = zmplatform::make<zmplatform::UINavigationController>(zmplatform::make<zmplatform::UIViewController>());
        window->setRootViewController(nav);
        nav->pushViewController(screen, false);
        loop->RunUntilIdle();
        ASSERT_TRUE(settle([&] { return RoomStarted(); })) << sim.command("received room");
        local = CConfDataContainer::getInstance().GetLocalUserID();
        ASSERT_NE(0u, local);
    }
    void Close() {
        if (screen && screen->presentedViewController()) screen->dismissViewController(false);
        if (nav) nav->popToRootViewController(false);
        screen.reset();
        ParentViewController::forgetTopVC();
        loop->RunUntilIdle();
    }
    void TearDown() override {
        Close();
        nav.reset();
        MainScreenOnTheSim::TearDown();
    }
    static bool Press(zmplatform::UIAlertController* alert, const std::string& title) {
        if (!alert) return false;
        for (const auto& action : alert->actions())
            if (action->title() == title) return alert->pressAction(action.get());
        return false;
    }
    // The alert with this message among the controllers presented on the window, if any.
    zmplatform::UIAlertController* ShownAlert(const std::string& key) {
        const std::string message = ZMCommonString::getCommonStringByKey(key);
        for (zmplatform::UIViewController* at = window->rootViewController().get(); at; at = at->presentedViewController()) {
            auto* alert = dynamic_cast<zmplatform::UIAlertController*>(at);
            if (alert && alert->message() == message) return alert;
        }
        return nullptr;
    }
    MainRights rights;
    std::shared_ptr<zmplatform::UINavigationController> nav;
    uint64_t local = 0;
};

// A roll call the room server passes on to the local user opens the count-down alert; signing in
// answers the starter with the roll call's identifier.
TEST_F(MeetingScreenInTheRoom, ARollCallIsAnsweredToTheRoom) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::string guid = "{12345678-9ABC-DEF0-0123-456789ABCDEF}";
    // User data reaches each recipient with its own "DstUserID".
    ASSERT_EQ("ok", sim.command("room-event <cmd id=\"6700\"><SrcUserID val=\"5\"/><DstUserID val=\"" +
                                std::to_string(local) + "\"/><msg id=\"6721\"><GUID val=\"" + guid +
                                "\"/><Duration val=\"30\"/></msg></cmd>"));
    ASSERT_TRUE(settle([&] { return screen->signInAlert != nullptr; }));
    EXPECT_EQ(29, screen->signInCountDown);
    advance(1000);
    auto alert = screen->signInAlert;
    ASSERT_TRUE(Press(alert.get(), screen->signInAction->title()));
    // The handler runs once the alert has gone.
    advance(1000);
    auto answered = [&] { return sim.command("received room").find("msg id=\\\"6723\\\"") != std::string::npos; };
    ASSERT_TRUE(settle(answered)) << sim.command("received room");
    const std::string got = sim.command("received room");
    const size_t at = got.find("msg id=\\\"6723\\\"");
    const size_t cmd = got.rfind("cmd id=\\\"6700\\\"", at);
    ASSERT_NE(std::string::npos, cmd);
    EXPECT_NE(std::string::npos, got.find("SrcUserID val=\\\"" + std::to_string(local) + "\\\"", cmd));
    EXPECT_NE(std::string::npos, got.find("DstUserID val=\\\"5\\\"", cmd));
    std::string lower = got.substr(at);
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    std::string lowerGuid = guid;
    for (char& ch : lowerGuid) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_NE(std::string::npos, lower.find(lowerGuid)) << got.substr(at, 200);
    EXPECT_EQ(nullptr, screen->signInAlert);
}

// The room server closes the room: the alert's only button leaves the room.
TEST_F(MeetingScreenInTheRoom, TheRoomsClosingLeaves) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ("ok", sim.command("room-event <cmd id=\"6607\"><Reason val=\"1\"/></cmd>"));
    ASSERT_TRUE(settle([&] { return screen->leaveMeetingRoomAlert != nullptr; }));
    EXPECT_EQ(ZMCommonString::getCommonStringByKey("ConfRoomIsClosed"), screen->leaveMeetingRoomAlert->message());
    advance(1000);
    ASSERT_TRUE(Press(screen->leaveMeetingRoomAlert.get(), ZMCommonString::getCommonStringByKey("iknow")));
    // The handler runs once the alert has gone.
    advance(1000);
    EXPECT_TRUE(screen->hasLeft());
    EXPECT_EQ(nullptr, MeetingRoomService::current());
}

// The extension's finish while the user holds the share right: the room is asked for the share
// right's release (operation 0, right 4, the local user) before the share ends.
TEST_F(MeetingScreenInTheRoom, TheShareFinishAsksTheRoom) {
    ASSERT_NO_FATAL_FAILURE(Open());
    AppDelegateState::flags().isOnMeetingRoom = true;
    zmplatform::Value::Dict info;
    info.emplace("identifier", zmplatform::Value(std::string("broadcastFinished")));
    screen->serviceNotification(zmplatform::Notification{"ScreenHoleNotificationName", nullptr, zmplatform::Value(std::move(info))});
    loop->RunUntilIdle();
    auto asked = [&] {
        const std::string got = sim.command("received room");
        const size_t at = got.find("cmd id=\\\"6530\\\"");
        return at != std::string::npos && got.find("RightType val=\\\"4\\\"", at) != std::string::npos;
    };
    ASSERT_TRUE(settle(asked)) << sim.command("received room");
    const std::string got = sim.command("received room");
    const size_t at = got.find("cmd id=\\\"6530\\\"");
    EXPECT_NE(std::string::npos, got.find("Operation val=\\\"0\\\"", at));
    EXPECT_NE(std::string::npos, got.find("UserID val=\\\"" + std::to_string(local) + "\\\"", at));
    AppDelegateState::flags().isOnMeetingRoom = false;
}

// The room list screen as the meeting screen sees it.
class ListScreen : public zmplatform::UIViewController, public RoomListRelogging {
public:
    std::vector<std::string> calls;
    void setIsRelogin() override { calls.push_back("setIsRelogin"); }
    void relogin() override { calls.push_back("relogin"); }
};

// A signed-out user without a room list leaves to the join screen, and the presence client logs
// out.
TEST_F(MeetingScreenInTheRoom, ASignedOutLeaveLogsThePresenceOut) {
    ASSERT_NO_FATAL_FAILURE(Open());
    presencetest::RecordingPaasOnline paas;
    auto online = ConfDataContainerAdaptor::getInstance().onlineMgr();
    ASSERT_TRUE(online);
    auto adaptor = PaasOnlineAdaptor::initWithPaasOnline(&paas);
    online->setPaasOnlineAdaptor(adaptor);
    AppDelegateState::flags().isLogOut = true;
    screen->exitActionClick();
    loop->RunUntilIdle();
    EXPECT_TRUE(screen->hasLeft());
    EXPECT_EQ(1, paas.logouts.load());
    online->setPaasOnlineAdaptor(nullptr);
    adaptor->releasePaasOnline();
}

// A signed-in user who joined without an account (login type 2) leaves to the room list and gets
// the cached network features back; the presence client stays logged in.
TEST_F(MeetingScreenInTheRoom, ALeaveToTheListRestoresTheNetworkFeaturesOfALoginWithoutAccount) {
    ConfigChannelAdapter::getInstance().saveNetFeatureWithDic(zmplatform::Value::Dict{{"cascade.enable", "1"}});
    ASSERT_NO_FATAL_FAILURE(Open());
    auto list = zmplatform::make<ListScreen>();
    nav->setViewControllers({list, screen}, false);
    loop->RunUntilIdle();
    screen->pushController = list;
    presencetest::RecordingPaasOnline paas;
    auto online = ConfDataContainerAdaptor::getInstance().onlineMgr();
    ASSERT_TRUE(online);
    auto adaptor = PaasOnlineAdaptor::initWithPaasOnline(&paas);
    online->setPaasOnlineAdaptor(adaptor);
    CConfDataContainer& c = CConfDataContainer::getInstance();
    LoginParam login;
    login.strLoginAddrLink = "TCP:127.0.0.1:" + std::to_string(sim.port("front"));
    login.strLastUserName = "alice";
    login.nUserLoginType = 2;
    c.SetLoginInfoToCache(login);
    ConfigChannelAdapter::getInstance().clear();
    ASSERT_EQ(std::nullopt, ConfigChannelAdapter::getInstance().get("cascade.enable"));
    AppDelegateState::flags().isLogOut = false;
    screen->exitActionClick();
    loop->RunUntilIdle();
    EXPECT_TRUE(screen->hasLeft());
    EXPECT_EQ(std::optional<std::string>("True"), ConfigChannelAdapter::getInstance().get("cascade.enable"));
    EXPECT_EQ(0, paas.logouts.load());
    AppDelegateState::flags().isLogOut = true;
    online->setPaasOnlineAdaptor(nullptr);
    adaptor->releasePaasOnline();
    ConfigChannelAdapter::getInstance().clear();
}

// The service goes away in the middle of the meeting (the sim's process stopped, its sockets
// left open and silent) and comes back: the screen shows the reconnecting alert while the
// conference session tries again, takes it away once the session is back in the same room, and
// the meeting goes on (the room server hears the same user's start again or keeps it).
TEST_F(MeetingScreenInTheRoom, TheServiceStoppedAndBackShowsTheReconnectionThenTheMeeting) {
    ASSERT_NO_FATAL_FAILURE(Open());
    std::vector<int32_t> states;
    auto watch = meetingInsideManager::instance().signalSession.signal().subscribe(
        [&states](const int32_t& v) { states.push_back(v); });
    ASSERT_TRUE(sim.signal(SIGSTOP));
    // The session's keep-alive finds the silence on the client's clock.
    for (int step = 0; step < 240 && !screen->sessionAlertCtrl; ++step) {
        advance(500);
        settle([&] { return screen->sessionAlertCtrl != nullptr; }, std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(sim.signal(SIGCONT));
    ASSERT_TRUE(screen->sessionAlertCtrl) << "no reconnecting alert; states " << ::testing::PrintToString(states);
    EXPECT_EQ(ZMCommonString::getCommonStringByKey("NetworkReconnecting"), screen->sessionAlertCtrl->message());
    EXPECT_NE(std::find(states.begin(), states.end(), 0), states.end());
    // Back: the session reconnects on its own.
    for (int step = 0; step < 240 && screen->sessionAlertCtrl; ++step) {
        settle([&] { return screen->sessionAlertCtrl == nullptr; }, std::chrono::milliseconds(20));
        if (screen->sessionAlertCtrl) advance(500);
    }
    EXPECT_EQ(nullptr, screen->sessionAlertCtrl) << ::testing::PrintToString(states);
    EXPECT_EQ(1, states.empty() ? 99 : states.back()) << ::testing::PrintToString(states);
    // Gone from the screen too, also when the session came back while it was still coming up.
    advance(1000);
    EXPECT_EQ(nullptr, ShownAlert("NetworkReconnecting"));
    EXPECT_FALSE(screen->hasLeft());
    EXPECT_TRUE(MeetingRoomService::current());
    EXPECT_EQ(local, CConfDataContainer::getInstance().GetLocalUserID());
    // The room still reaches the screen: a closing it pushes (the server side takes the new
    // connection over at the client's first packet on it, a heart-beat at the latest).
    ASSERT_EQ("ok", sim.command("room-event <cmd id=\"6607\"><Reason val=\"1\"/></cmd>"));
    for (int step = 0; step < 120 && !screen->leaveMeetingRoomAlert; ++step) {
        settle([&] { return screen->leaveMeetingRoomAlert != nullptr; }, std::chrono::milliseconds(20));
        if (!screen->leaveMeetingRoomAlert) advance(500);
    }
    EXPECT_TRUE(screen->leaveMeetingRoomAlert);
    watch.dispose();
}

// The service gone for good: the session gives up within its time-outs, the screen shows the
// network-lost alert, and its button leaves the meeting.
TEST_F(MeetingScreenInTheRoom, TheServiceGoneForGoodLeavesWithTheNetworkLostAlert) {
    ASSERT_NO_FATAL_FAILURE(Open());
    std::vector<int32_t> states;
    auto watch = meetingInsideManager::instance().signalSession.signal().subscribe(
        [&states](const int32_t& v) { states.push_back(v); });
    ASSERT_TRUE(sim.signal(SIGKILL));
    sim.stop();
    auto lostAlert = [&] { return ShownAlert("NetworkFailedMsg"); };
    // Ten minutes of the client's clock at most.
    int elapsed = 0;
    for (; elapsed < 600000 && !lostAlert(); elapsed += 500) {
        advance(500);
        settle([&] { return lostAlert() != nullptr; }, std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(lostAlert()) << "states " << ::testing::PrintToString(states);
    EXPECT_EQ(-1, states.back());
    RecordProperty("SecondsToTheNetworkLostAlert", elapsed / 1000);
    EXPECT_EQ(nullptr, screen->sessionAlertCtrl);
    EXPECT_EQ(nullptr, ShownAlert("NetworkReconnecting"));
    advance(1000);
    ASSERT_TRUE(Press(lostAlert(), ZMCommonString::getCommonStringByKey("iknow")));
    advance(1000);
    EXPECT_TRUE(settle([&] { return screen->hasLeft(); }));
    watch.dispose();
}

}  // namespace
