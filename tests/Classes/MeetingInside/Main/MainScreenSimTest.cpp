// The meeting screen on the road into a room of the fake meeting service: the room's start-up has
// run, the route "/push/MainViewModel" opens the screen, and only the screen starts the room
// (the room server hears the meeting's start once the screen's reactions are wired); a removal
// the room server then pushes reaches the screen's leaving alert.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <memory>
#include <string>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/StartUpRoomStateAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/PaasOnlineAdaptor.h"
#include "Classes/App/ZMRouter.h"
#include "Classes/Base/ParentViewController.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/MeetingInside/Main/MainRights.h"
#include "Classes/MeetingInside/Main/MainViewController.h"
#include "Classes/MeetingInside/Main/MainViewModel.h"
#include "Classes/MeetingInside/MeetingInsideService/AVService.h"
#include "Classes/MeetingInside/MeetingInsideService/DataAreaService.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/logging/Logger.h"
#include "platform/uikit/UIAlertController.h"
#include "tests/Adaptor/MeetingCoreAdaptor/RecordingDelegate.h"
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
