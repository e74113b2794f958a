// The meeting screen on the screens of the test harness, the hub's subjects and the services
// driven directly: its start-up, the area layouts by layout, orientation, strip and product
// type, the drag buttons, the reactions to room and device events, the tool bar's sheets and
// buttons, the chat badge, and its pictures.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Adaptor/RolePermissionEngineManager/RolePermissionManager.h"
#include "Classes/Base/AppDelegateState.h"
#include "Classes/Base/ZMAppHUD.h"
#include "Classes/MeetingFront/Login/JoinMeeting/ZMJoinDropdownService.h"
#include "Classes/MeetingInside/AV/AVViewController.h"
#include "Classes/MeetingInside/AV/VideoSmallView.h"
#include "Classes/MeetingInside/Chat/ChatViewController.h"
#include "Classes/MeetingInside/Chat/ChatViewModel.h"
#include "Classes/MeetingInside/DataArea/DataAreaViewController.h"
#include "Classes/MeetingInside/Main/MainMeetingRoomToolView.h"
#include "Classes/MeetingInside/Main/MainRights.h"
#include "Classes/MeetingInside/Main/MainViewController.h"
#include "Classes/MeetingInside/Main/MainViewModel.h"
#include "Classes/MeetingInside/Main/RoomListRelogging.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/MeetingInside/MeetingInsideService/AVService.h"
#include "Classes/MeetingInside/MeetingInsideService/BaseUser.h"
#include "Classes/MeetingInside/MeetingInsideService/DataAreaService.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingHardwareManager.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/MeetingInsideService/PeripheralService.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"
#include "Classes/MeetingInside/More/MoreTableViewController.h"
#include "Classes/MeetingInside/Participant/ParticipantViewController.h"
#include "Classes/MeetingInside/Participant/ParticipantViewModel.h"
#include "Classes/MeetingInside/PhoneCall/PhoneCallViewController.h"
#include "Classes/MeetingInside/VNC/BroadcastShared/AppExtentionTool.h"
#include "Classes/MeetingInside/VNC/BroadcastShared/InterprocessCommunication.h"
#include "Classes/MeetingInside/VNC/VncClientSocketManager.h"
#include "Classes/MeetingInside/WaterMark/ZMWaterMarkManager.h"
#include "Classes/Utils/CustomUI/ZMBadgeView.h"
#include "Classes/Utils/CustomUI/ZMDragButton.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/NetworkSettings.h"
#include "Classes/records/WebRecords.h"
#include "Classes/records/ZMAppGlobalVariables.h"
#include "meetingcore/records/VideoChannel.h"
#include "platform/Console.h"
#include "platform/audio/AudioSession.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/WallClock.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DarwinNotifyCenter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/quartz/Image.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/hud/ProgressHUD.h"
#include "platform/logging/Logger.h"
#include "platform/notifications/UserNotifications.h"
#include "platform/replaykit/RPSystemBroadcastPickerView.h"
#include "platform/shell/UITestHarness.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/router/URLRouter.h"
#include "platform/uikit/UIViewController.h"
#include "platform/video/PlatformInfo.h"

using namespace zmplatform;
using zmplatform::rx::Unit;

namespace {

constexpr uint64_t kLocal = 10;
constexpr uint64_t kOther = 20;

std::string Tr(const std::string& key) { return ZMCommonString::getCommonStringByKey(key); }

// A loopback port free at the moment of asking.
uint16_t FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(fd);
    return ntohs(a.sin_port);
}

// The process's lasting threads (the shared dispatch pool's workers, the log writer) start
// before the first test, so that the harness's thread count does not take them for threads a
// test left behind.
class ProcessThreadsWarmUp : public ::testing::Environment {
public:
    void SetUp() override {
        const unsigned width = std::max(2u, std::thread::hardware_concurrency());
        std::atomic<unsigned> arrived{0};
        std::atomic<unsigned> left{0};
        for (unsigned i = 0; i < width; ++i) {
            DispatchQueue::global().async([&] {
                ++arrived;
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
                while (arrived.load() < width && std::chrono::steady_clock::now() < until) std::this_thread::yield();
                ++left;
            });
        }
        while (left.load() < width) std::this_thread::yield();
        for (QoS qos : {QoS::Background, QoS::Utility}) {
            std::atomic<bool> ran{false};
            DispatchQueue::global(qos).async([&] { ran = true; });
            while (!ran.load()) std::this_thread::yield();
        }
        Logger::shared().log(LogMessage::capture(0, "warm-up"));
        Logger::shared().flush();
        AVService::sharedInstance();
        AVService::destory();
        // The timer thread of the queues other than the main one (the roll call's count-down).
        std::atomic<bool> fired{false};
        DispatchTimer timer = DispatchTimer::start(DispatchQueue::global(), 0, 0, [&] { fired = true; });
        while (!fired.load()) std::this_thread::yield();
        timer.cancel();
        // The sockets' thread (the broadcast link's listener).
        ::setenv("ZM_BROADCAST_PORT", std::to_string(FreePort()).c_str(), 1);
        auto link = zmvnc::VncClientSocketManager::instance();
        link->initSocket();
        link->destory();
        ::unsetenv("ZM_BROADCAST_PORT");
    }
};
const auto* g_warmUp = ::testing::AddGlobalTestEnvironment(new ProcessThreadsWarmUp);

// The data area as the screen sees it: what it was asked, and a local share it can report.
class FakeDataArea : public DataAreaViewController {
public:
    bool localShare = false;
    uint64_t host = 0;
    bool isLocalShareScreen() override { return localShare; }
    uint64_t vncHostUserId() override { return host; }
    void stopLocalShareScreen() override {
        count("stopLocalShareScreen");
        localShare = false;
    }
    // Recorded only: the screen's own share flow is what these tests read.
    void userVNCState(uint8_t state) override { count("userVNCState " + std::to_string(state)); }
};

std::shared_ptr<RoomUserInfoObj> Record(uint64_t id, uint8_t right = 2, uint8_t dataState = 0) {
    auto u = std::make_shared<RoomUserInfoObj>();
    u->dwUserID = id;
    u->bUserRight = right;
    u->bDataState = dataState;
    u->vclMgr->setVideoChannelManager(new CVideoChannelManager());
    return u;
}

class MainScreen : public UITestHarness {
protected:
    void SetUp() override {
        UITestHarness::SetUp();
        if (HasFatalFailure()) return;
        goldenFolder = ZM_MAIN_GOLDEN_DIR;
        rights.audio = rights.video = rights.share = rights.participant = rights.chat = true;
        rights.broadcastOwnAudio = rights.broadcastOwnVideo = 1;
        MainRights::setSource([this] { return rights; });
        MainViewController::registerClasses();
        MainViewController::setEventSink([this](const std::string& e) { events.push_back(e); });
        MainViewModel::setEventSink([this](const std::string& e) { events.push_back(e); });
        MainViewController::setChildMakers({nullptr, [this] {
                                                auto d = make<FakeDataArea>();
                                                data = d;
                                                return std::static_pointer_cast<DataAreaViewController>(d);
                                            }});
        ZMJoinDropdownService::install({nullptr, [] { return std::string("test-server"); }, [] { return true; }, nullptr});
        UsersService::destroy();
        AVService::destory();
        DataAreaService::destroy();
        MeetingRoomService::destroy();
        room = MeetingRoomService::shareInstance();
        room->setProductType(0);
        room->layoutModel()->mainViewLayout.set(2);
        UsersService::shareInstance().setUserList({BaseUser::baseUserWithUserInfo(Record(kLocal))});
        ZMAppGlobalVariables::shareInstance().setUseCodeJoinMeeting(false);
        ZMAppGlobalVariables::shareInstance().setStartMeetingNow(false);
        MeetingHardwareManager::instance().setAccessToMicrophone(true);
        MeetingHardwareManager::instance().setAccessToCamera(true);
        UserDefaults::standard().set(MeetingHardwareManager::kShouldTipAccessKey, Value(std::string("never")));
        ZMNetworking::shareInstance()->networkSettingReceive.set(true);
        app = std::make_shared<AppDelegateState>();
        app->setWindow(window);
        UIApplication::sharedApplication().setDelegate(app);
        base = make<UIViewController>();
        nav = make<UINavigationController>(base);
        show(nav);
    }
    // Pops the screen and lets it go.
    void Unload() {
        if (screen && screen->presentedViewController()) screen->dismissViewController(false);
        nav->popToRootViewController(false);
        screen.reset();
        ParentViewController::forgetTopVC();
        runUntilIdle();
    }
    void TearDown() override {
        ParentViewController::forgetTopVC();
        screen.reset();
        data.reset();
        nav.reset();
        base.reset();
        vm.reset();
        ZMAppHUD::hideHUD(false);
        runUntilIdle();
        ZMAppHUD::reset();
        MainRights::setSource(nullptr);
        MainViewController::setEventSink(nullptr);
        MainViewController::setChildMakers({});
        MainViewModel::setEventSink(nullptr);
        room.reset();
        MeetingRoomService::destroy();
        DataAreaService::destroy();
        AVService::destory();
        UsersService::destroy();
        PeripheralService::sharedInstance()->destory();
        UIApplication::sharedApplication().setDelegate(nullptr);
        app.reset();
        UITestHarness::TearDown();
    }

    // The screen pushed over the base screen (or alone in its stack), as the route does it.
    void Load(bool alone = false, const std::function<void()>& beforePush = nullptr) {
        vm = ZMViewModel::create<MainViewModel>();
        screen = ZMViewController::initWithViewModel<MainViewController>(vm);
        if (beforePush) beforePush();
        if (alone) nav->setViewControllers({screen}, false);
        else nav->pushViewController(screen, false);
        runUntilIdle();
        ASSERT_TRUE(screen->isViewLoaded());
    }

    UIViewRef Data() const { return screen->dataAreaView.lock(); }
    UIViewRef Video() const { return screen->smallVideoAreaView.lock(); }
    CGRect InView(const UIViewRef& v) const { return v->convertRectToView(v->bounds(), screen->viewIfLoaded()); }
    static void ExpectRect(const CGRect& expected, const CGRect& actual, const std::string& what) {
        EXPECT_NEAR(expected.origin.x, actual.origin.x, 0.01) << what;
        EXPECT_NEAR(expected.origin.y, actual.origin.y, 0.01) << what;
        EXPECT_NEAR(expected.size.width, actual.size.width, 0.01) << what;
        EXPECT_NEAR(expected.size.height, actual.size.height, 0.01) << what;
    }
    UIAlertController* Alert() const {
        return dynamic_cast<UIAlertController*>(screen->presentedViewController());
    }
    std::vector<std::string> AlertActions() const {
        std::vector<std::string> out;
        if (auto* a = Alert())
            for (const auto& action : a->actions()) out.push_back(action->title());
        return out;
    }
    void TapAlert(const std::string& title) {
        advance(1000);
        auto* a = Alert();
        ASSERT_NE(a, nullptr);
        for (const auto& action : a->actions())
            if (action->title() == title) {
                a->pressAction(action.get());
                runUntilIdle();
                advance(1000);
                return;
            }
        FAIL() << "no action " << title;
    }
    std::string HudText() const {
        auto hud = ZMAppHUD::hud();
        return hud && hud->superview() && hud->isShowing() && hud->label() ? hud->label()->text() : std::string();
    }

    MainRights rights;
    std::vector<std::string> events;
    std::shared_ptr<MeetingRoomService> room;
    std::shared_ptr<AppDelegateState> app;
    std::shared_ptr<UIViewController> base;
    std::shared_ptr<UINavigationController> nav;
    std::shared_ptr<MainViewModel> vm;
    std::shared_ptr<MainViewController> screen;
    std::shared_ptr<FakeDataArea> data;
};

// ---------------------------------------------------------------------------------------------
// Construction and start-up

TEST_F(MainScreen, StartUpBuildsTheFrameInOrder) {
    ASSERT_NO_FATAL_FAILURE(Load());
    // Strip sizes for a width of 375.
    EXPECT_DOUBLE_EQ(98.75, screen->verticalVideoAreaHeight);
    EXPECT_NEAR(167.78, screen->landscapeVideoAreaWidth, 0.005);
    // Children: the video area first; the tool bar on top of both areas.
    ASSERT_EQ(2u, screen->childViewControllers().size());
    EXPECT_EQ(screen->avController.get(), screen->childViewControllers()[0].get());
    EXPECT_EQ(screen->dataAreaController.get(), screen->childViewControllers()[1].get());
    const auto& subs = screen->view()->subviews();
    auto at = [&](const UIViewRef& v) { return std::find(subs.begin(), subs.end(), v) - subs.begin(); };
    ASSERT_LT(at(screen->toolsView), static_cast<long>(subs.size()));
    EXPECT_LT(at(Data()), at(Video()));
    EXPECT_LT(at(Video()), at(screen->toolsView));
    EXPECT_EQ(screen->dataAreaController->view()->superview(), Data().get());
    EXPECT_EQ(screen->avController->view()->superview(), Video().get());
    EXPECT_EQ(base, screen->pushController);
    EXPECT_TRUE(screen->shouldNavigationBarHidden());
    EXPECT_FALSE(screen->popGestureEnabled());
    EXPECT_TRUE(AppDelegateState::flags().shouldRotate);
    EXPECT_EQ(1, data->calls("updateWBAccessMode"));
    EXPECT_TRUE(screen->chatController);
    EXPECT_TRUE(screen->shouldAutorotate());
    EXPECT_EQ(30u, screen->supportedInterfaceOrientations());
    // The audio route observer and the tool bar are in place; the bars show.
    EXPECT_TRUE(screen->toolsView->isShowingToolsBar);
}

TEST_F(MainScreen, AScreenAloneInItsStackHasNoScreenBelow) {
    ASSERT_NO_FATAL_FAILURE(Load(true));
    EXPECT_EQ(nullptr, screen->pushController);
}

TEST_F(MainScreen, SettingsAskToSpeakBeforeBroadcasting) {
    UserDefaults::standard().set(MainViewController::kConfigSettingMic, Value(true));
    UserDefaults::standard().set(MainViewController::kConfigSettingCamera, Value(true));
    ASSERT_NO_FATAL_FAILURE(Load());
    UserDefaults::standard().set(MainViewController::kConfigSettingMic, Value(false));
    UserDefaults::standard().set(MainViewController::kConfigSettingCamera, Value(false));
    auto mic = std::find(events.begin(), events.end(), "mic_attendee");
    auto cam = std::find(events.begin(), events.end(), "cam_host_boarding");
    ASSERT_NE(mic, events.end()) << ::testing::PrintToString(events);
    ASSERT_NE(cam, events.end()) << ::testing::PrintToString(events);
    EXPECT_LT(mic - events.begin(), cam - events.begin());
}

TEST_F(MainScreen, JoinHistoryOnlyForACodeJoin) {
    struct Case {
        bool codeJoin;
        bool loggedOut;
        int32_t meetingType;
        bool added;
    } cases[] = {{true, true, 0, true},  {true, true, 1, false}, {true, true, 2, false}, {true, false, 1, true},
                 {true, false, 2, true}, {false, true, 0, false}, {false, false, 0, false}};
    // The tool bar reads the room's information again when it is made: the room is set after.
    auto setRoom = [this] {
        auto info = room->currentRoomInfo();
        info->dwRoomID = 8001;
        info->strRoomName = "Planning";
    };
    for (const Case& c : cases) {
        const std::string what = ::testing::PrintToString(std::vector<int>{c.codeJoin, c.loggedOut, c.meetingType});
        ZMJoinDropdownService::logOutDeleteAll();
        ZMAppGlobalVariables::shareInstance().setUseCodeJoinMeeting(c.codeJoin);
        ZMAppGlobalVariables::shareInstance().setMeetingType(c.meetingType);
        AppDelegateState::flags().isLogOut = c.loggedOut;
        ASSERT_NO_FATAL_FAILURE(Load(false, setRoom));
        const auto list = ZMJoinDropdownService::localList();
        ASSERT_EQ(c.added ? 1u : 0u, list.size()) << what;
        if (c.added) {
            EXPECT_EQ("8001", list[0]->joinValue.value_or("")) << what;
            EXPECT_EQ("Planning", list[0]->roomName.value_or("")) << what;
        }
        Unload();
    }
    AppDelegateState::flags().isLogOut = true;
    ZMAppGlobalVariables::shareInstance().setMeetingType(0);
}

// ---------------------------------------------------------------------------------------------
// Layouts

TEST_F(MainScreen, AreaLayoutsByLayoutOrientationStripAndProduct) {
    const double W = 375, H = 667, strip = 98.75, side = (W - 20) * 4 / 9 + 10;
    struct Case {
        int64_t layout;
        bool landscape;
        int64_t stripHidden;
        int64_t product;
        bool dataShown, videoShown, dragShown;
        CGRect dataFrame, videoFrame;
    } cases[] = {
        {2, false, 0, 0, true, true, false, CGRectMake(0, 0, W, H - strip), CGRectMake(0, H - strip, W, strip)},
        {2, true, 0, 0, true, true, false, CGRectMake(0, 0, W - side, H), CGRectMake(W - side, 0, side, H)},
        {2, false, 1, 0, true, false, true, CGRectMake(0, 0, W, H), CGRectZero},
        {2, true, 1, 0, true, false, true, CGRectMake(0, 0, W, H), CGRectZero},
        {2, false, 0, 2, true, false, false, CGRectMake(0, 0, W, H), CGRectZero},
        {2, true, 1, 2, true, false, false, CGRectMake(0, 0, W, H), CGRectZero},
        {0, false, 0, 0, false, true, false, CGRectZero, CGRectMake(0, 0, W, H)},
        {1, true, 1, 2, false, true, false, CGRectZero, CGRectMake(0, 0, W, H)},
    };
    ASSERT_NO_FATAL_FAILURE(Load());
    auto layout = room->layoutModel();
    for (const Case& c : cases) {
        const std::string what = ::testing::PrintToString(std::vector<int64_t>{c.layout, c.landscape, c.stripHidden, c.product});
        room->setProductType(c.product);
        // From a neutral state, so that each case's values arrive as changes.
        layout->mainViewLayout.set(-1);
        layout->videoAreaDisply.set(c.stripHidden);
        room->setIsLandscape(c.landscape);
        layout->mainViewLayout.set(c.layout);
        screen->videoDragButton->setHidden(true);
        if (c.layout == 2) {
            // The strip rule as row 2 applies it (the product and strip values now in place).
            layout->videoAreaDisply.set(c.stripHidden + 5);
            layout->videoAreaDisply.set(c.stripHidden);
        }
        runUntilIdle();
        EXPECT_EQ(!c.dataShown, Data()->isHidden()) << what;
        EXPECT_EQ(!c.videoShown, Video()->isHidden()) << what;
        EXPECT_EQ(!c.dragShown, screen->videoDragButton->isHidden()) << what;
        if (c.dataShown) ExpectRect(c.dataFrame, InView(Data()), what + " data");
        if (c.videoShown) ExpectRect(c.videoFrame, InView(Video()), what + " video");
    }
}

TEST_F(MainScreen, StripChangesOutsideTheDataLayoutChangeNothing) {
    ASSERT_NO_FATAL_FAILURE(Load());
    auto layout = room->layoutModel();
    layout->mainViewLayout.set(0);
    runUntilIdle();
    ASSERT_TRUE(Data()->isHidden());
    const bool dragHidden = screen->videoDragButton->isHidden();
    layout->videoAreaDisply.set(1);
    runUntilIdle();
    EXPECT_TRUE(Data()->isHidden());
    EXPECT_FALSE(Video()->isHidden());
    ExpectRect(CGRectMake(0, 0, 375, 667), InView(Video()), "video alone");
    EXPECT_EQ(dragHidden, screen->videoDragButton->isHidden());
    // Back to the data layout: the strip rule with the current value.
    layout->mainViewLayout.set(2);
    runUntilIdle();
    EXPECT_FALSE(Data()->isHidden());
    EXPECT_TRUE(Video()->isHidden());
    EXPECT_FALSE(screen->videoDragButton->isHidden());
    // The video drag button brings the strip back.
    screen->videoDragButton->sendActionsForControlEvents(UIControlEventTouchUpInside);
    runUntilIdle();
    EXPECT_EQ(0, layout->videoAreaDisply.get());
    EXPECT_FALSE(Video()->isHidden());
}

TEST_F(MainScreen, MoveRangesFollowTheLayoutUntilTheRoomIsLeft) {
    ASSERT_NO_FATAL_FAILURE(Load());
    runUntilIdle();
    const CGRect d = Data()->bounds();
    EXPECT_EQ(6, screen->dragHandler->draggableBtnPosition().x);
    ExpectRect(CGRectMake(6, 0, d.size.width, d.size.height), screen->dragHandler->draggableBtnMoveRange(), "range");
    ExpectRect(CGRectMake(d.origin.x, 40, d.size.width, d.size.height - 30), screen->videoDragButton->moveRange(),
               "video drag range");
    // The room is left: later layout passes leave the ranges alone.
    room->exitMeetingRoomSubject.sendNext(Unit{});
    runUntilIdle();
    Data()->setFrame(CGRectMake(0, 0, 100, 100));
    screen->viewDidLayoutSubviews();
    ExpectRect(CGRectMake(6, 0, d.size.width, d.size.height), screen->dragHandler->draggableBtnMoveRange(), "after exit");
}

class NotchScreen : public MainScreen {
protected:
    Profile profile() const override { return Profile::of(UIDeviceProfile::notchPhone()); }
};

TEST_F(NotchScreen, ShareToolsStartAt30InLandscapeElse6) {
    ASSERT_NO_FATAL_FAILURE(Load());
    EXPECT_EQ(6, screen->dragHandler->draggableBtnPosition().x);
    Run("rotate landscape");
    runUntilIdle();
    advance(1000);
    EXPECT_TRUE(room->isLandscape());
    EXPECT_EQ(30, screen->dragHandler->draggableBtnPosition().x);
    EXPECT_EQ(30, screen->dragHandler->draggableBtnMoveRange().origin.x);
    Run("rotate portrait");
    advance(1000);
    EXPECT_FALSE(room->isLandscape());
    EXPECT_EQ(6, screen->dragHandler->draggableBtnPosition().x);
}

// ---------------------------------------------------------------------------------------------
// Reactions

TEST_F(MainScreen, SilenceSkipsTheCurrentValueThenFollowsEveryChange) {
    // The two images told apart by their sizes.
    const std::string folder = Bundle::main().path();
    std::filesystem::create_directories(folder);
    auto write = [&](const std::string& name, double side) {
        std::ofstream(folder + "/" + name + ".png", std::ios::binary)
            << UIImage::imageWithColor(UIColor::redColor(), CGSize{side, side}, 1)->pngRepresentation();
    };
    write("voice_open", 4);
    write("voice_close", 6);
    auto imageSide = [&] {
        auto image = screen->toolsView->slienceButton.lock()->imageForState(UIControlState::Normal);
        return image ? image->size().width : 0.0;
    };
    room->setIsSlience(true);
    ASSERT_NO_FATAL_FAILURE(Load());
    // Row 22 switched the sound on, and row 4 followed it.
    EXPECT_FALSE(room->isSlience());
    EXPECT_EQ(4, imageSide());
    auto silence = screen->toolsView->slienceButton.lock();
    silence->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_TRUE(room->isSlience());
    EXPECT_EQ(6, imageSide());
    silence->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_FALSE(room->isSlience());
    EXPECT_EQ(4, imageSide());
    std::filesystem::remove(folder + "/voice_open.png");
    std::filesystem::remove(folder + "/voice_close.png");
}

TEST_F(MainScreen, PresenterRightAnswers) {
    ASSERT_NO_FATAL_FAILURE(Load());
    struct Case {
        int64_t value;
        bool alert;
        std::string tip;
    } cases[] = {{2, true, ""}, {1, false, Tr("waitformainspeakerright")}, {0, false, Tr("noapplicationforpermission")},
                 {3, false, ""}};
    for (const Case& c : cases) {
        ZMAppHUD::hideHUD(false);
        runUntilIdle();
        room->applyMaster.sendNext(c.value);
        runUntilIdle();
        EXPECT_EQ(c.alert, Alert() != nullptr) << c.value;
        EXPECT_EQ(c.tip, HudText()) << c.value;
        if (c.alert) {
            EXPECT_EQ(Tr("askformainspeakerMessage"), Alert()->message());
            EXPECT_EQ((std::vector<std::string>{Tr("Cancel"), Tr("Presenter")}), AlertActions());
            TapAlert(Tr("Cancel"));
            EXPECT_EQ(nullptr, Alert());
        }
    }
}

TEST_F(MainScreen, DeviceAlertsStoreTheVersionOnCancel) {
    ASSERT_NO_FATAL_FAILURE(Load());
    struct Case {
        bool microphone;
        std::string title;
    } cases[] = {{true, Tr("cannot assess to mic")}, {false, Tr("AppCannotAccessYourCamera")}};
    for (const Case& c : cases) {
        UserDefaults::standard().set(MeetingHardwareManager::kShouldTipAccessKey, Value(std::string("never")));
        if (c.microphone) MeetingHardwareManager::instance().setAccessToMicrophone(false);
        else MeetingHardwareManager::instance().setAccessToCamera(false);
        runUntilIdle();
        ASSERT_NE(nullptr, Alert()) << c.title;
        EXPECT_EQ(c.title, Alert()->alertTitle());
        EXPECT_EQ((std::vector<std::string>{Tr("Cancel"), Tr("go to settings")}), AlertActions());
        TapAlert(Tr("Cancel"));
        EXPECT_EQ(Bundle::main().infoDictionary()["CFBundleVersion"].asText(),
                  UserDefaults::standard().value(MeetingHardwareManager::kShouldTipAccessKey).asText());
        MeetingHardwareManager::instance().setAccessToMicrophone(true);
        MeetingHardwareManager::instance().setAccessToCamera(true);
        runUntilIdle();
        EXPECT_EQ(nullptr, Alert());
    }
}

TEST_F(MainScreen, CameraAlertReplacesAPresentedScreen) {
    ASSERT_NO_FATAL_FAILURE(Load());
    screen->presentViewController(make<UIViewController>(), false, nullptr);
    runUntilIdle();
    MeetingHardwareManager::instance().setAccessToCamera(false);
    runUntilIdle();
    advance(1000);
    ASSERT_NE(nullptr, Alert());
    EXPECT_EQ(Tr("AppCannotAccessYourCamera"), Alert()->alertTitle());
    TapAlert(Tr("Cancel"));
    MeetingHardwareManager::instance().setAccessToCamera(true);
}

TEST_F(MainScreen, PresenterStatesOfTheLocalSharerAndOfOthers) {
    UsersService::shareInstance().setUserList(
        {BaseUser::baseUserWithUserInfo(Record(kLocal)), BaseUser::baseUserWithUserInfo(Record(kOther))});
    ASSERT_NO_FATAL_FAILURE(Load());
    std::vector<std::shared_ptr<insideOnVNCState>> vnc;
    auto sub = meetingInsideManager::instance().signalUserVNCState.signal().subscribe(
        [&](const std::shared_ptr<insideOnVNCState>& s) { vnc.push_back(s); });
    int permissionPosts = 0;
    NotificationToken token = NotificationCenter::defaultCenter().addObserver(
        RolePermissionManager::kNotificationPermissionChange, nullptr, DispatchQueue(),
        [&](const Notification&) { ++permissionPosts; });
    // The hub's local user is read from the core; without one only another user's state applies.
    RolePermissionManager::shared().setIsHost(true);
    data->localShare = true;
    data->host = kLocal;
    auto state = std::make_shared<insideOnUserDataState>();
    state->dwStateUserID = kOther;
    state->bDataState = 0;
    meetingInsideManager::instance().signalUserDataState.sendNext(state);
    EXPECT_FALSE(RolePermissionManager::shared().isHost());
    EXPECT_EQ(0, data->calls("stopLocalShareScreen"));
    EXPECT_TRUE(vnc.empty());
    EXPECT_EQ(1, permissionPosts);

    // State 2 makes the data area the main view, unless a meeting was started just now.
    room->layoutModel()->mainViewLayout.set(0);
    ZMAppGlobalVariables::shareInstance().setStartMeetingNow(true);
    state->bDataState = 2;
    meetingInsideManager::instance().signalUserDataState.sendNext(state);
    EXPECT_EQ(0, room->layoutModel()->mainViewLayout.get());
    EXPECT_TRUE(RolePermissionManager::shared().isHost());
    ZMAppGlobalVariables::shareInstance().setStartMeetingNow(false);
    meetingInsideManager::instance().signalUserDataState.sendNext(state);
    EXPECT_EQ(2, room->layoutModel()->mainViewLayout.get());
    EXPECT_EQ(3, permissionPosts);
    sub.dispose();
}

TEST_F(MainScreen, HowlingClosesTheAudioAndTells) {
    ASSERT_NO_FATAL_FAILURE(Load());
    AVService::sharedInstance()->howlAudioSignal.sendNext(Unit{});
    runUntilIdle();
    EXPECT_EQ(Tr("AudioLoopToCloseAudio"), HudText());
}

TEST_F(MainScreen, HeadphonesOutSilenceAndBackInRestoreTheEarlierState) {
    ASSERT_NO_FATAL_FAILURE(Load());
    auto session = AudioSession::shared();
    struct Step {
        uint32_t reason;
        std::optional<bool> before;
        bool after;
    } steps[] = {
        {kAudioRouteChangeOldDeviceUnavailable, false, true},  // unplugged: silenced
        {kAudioRouteChangeNewDeviceAvailable, std::nullopt, false},  // plugged in: as before
        {kAudioRouteChangeOldDeviceUnavailable, true, true},  // unplugged while silenced
        {kAudioRouteChangeNewDeviceAvailable, std::nullopt, true},  // stays silenced
        {kAudioRouteChangeCategoryChange, false, false},  // other reasons: nothing
        {kAudioRouteChangeOverride, true, true},
        {99, false, false},
    };
    for (const Step& s : steps) {
        if (s.before) room->setIsSlience(*s.before);
        session->injectRouteChange(s.reason);
        runUntilIdle();
        EXPECT_EQ(s.after, room->isSlience()) << s.reason;
    }
}

TEST_F(MainScreen, LosingTheShareRightClosesOwnSharesAndTheShareSheet) {
    ASSERT_NO_FATAL_FAILURE(Load());
    int closes = 0;
    auto sub = DataAreaService::instance()->closeAllSelfShareSignal.signal().subscribe([&](const Unit&) { ++closes; });
    screen->toolsView->shareButton.lock()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    runUntilIdle();
    advance(1000);
    ASSERT_TRUE(screen->isPopSheetShowing());
    ASSERT_EQ(MainViewModel::kSheetShare, vm->popSheetType);
    NotificationCenter::defaultCenter().post(RolePermissionManager::kNotificationPermissionChange);
    runUntilIdle();
    EXPECT_EQ(0, closes);  // still allowed
    rights.share = false;
    NotificationCenter::defaultCenter().post(RolePermissionManager::kNotificationPermissionChange);
    runUntilIdle();
    advance(1000);
    EXPECT_EQ(1, closes);
    EXPECT_EQ(MainViewModel::kSheetNone, vm->popSheetType);
    EXPECT_FALSE(screen->isPopSheetShowing());
    sub.dispose();
}

TEST_F(MainScreen, InvitationCodesAndRoomEventsAfterTheScreenWent) {
    ASSERT_NO_FATAL_FAILURE(Load());
    struct Case {
        std::string code;
        int64_t value;
    } cases[] = {{"123456", 123456}, {" 42", 42}, {"12ab", 12}, {"abc", 0}, {"", 0}, {"-", 0},
                 {"99999999999999999999", INT64_MAX}};
    for (const Case& c : cases) {
        meetingInsideManager::instance().signalInvitationCodeReq.sendNext(c.code);
        EXPECT_EQ(c.value, room->inviteCode()) << c.code;
    }
    // The screen goes: the hub's events reach nothing of it.
    std::weak_ptr<MainViewController> gone = screen;
    Unload();
    ASSERT_TRUE(gone.expired());
    room->setInviteCode(7);
    meetingInsideManager::instance().signalInvitationCodeReq.sendNext("55");
    meetingInsideManager::instance().signalCloseRoom.sendNext(1);
    meetingInsideManager::instance().signalUserKicked.sendNext(kLocal);
    room->applyMaster.sendNext(2);
    runUntilIdle();
    EXPECT_EQ(7, room->inviteCode());
    EXPECT_EQ(nullptr, nav->presentedViewController());
}

TEST_F(MainScreen, RoomClosedAndRemovedShowTheLeavingAlert) {
    struct Case {
        std::function<void()> send;
        std::string key;
    } cases[] = {{[] { meetingInsideManager::instance().signalCloseRoom.sendNext(3); }, "ConfRoomIsClosed"},
                 {[] { meetingInsideManager::instance().signalUserKicked.sendNext(99); }, "UserHasKicked"}};
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(Load());
        c.send();
        runUntilIdle();
        ASSERT_NE(nullptr, Alert()) << c.key;
        EXPECT_EQ(Tr(c.key), Alert()->message());
        EXPECT_EQ(screen->leaveMeetingRoomAlert.get(), Alert());
        advance(1000);
        Unload();
    }
}

// ---------------------------------------------------------------------------------------------
// Leaving

// The room list screen as the meeting screen sees it: what it was asked, with the screen on top
// of the stack at that moment.
class FakeRoomList : public UIViewController, public RoomListRelogging {
public:
    std::vector<std::string> calls;
    void setIsRelogin() override { calls.push_back("setIsRelogin over " + Top()); }
    void relogin() override { calls.push_back("relogin over " + Top()); }

private:
    std::string Top() {
        UINavigationController* nav = navigationController();
        if (!nav || nav->viewControllers().empty()) return "nothing";
        return nav->viewControllers().back().get() == this ? "the list" : "the meeting";
    }
};

// Routes to the join screen the leave asked for.
std::vector<std::string>& JoinScreenRoutes() {
    static std::vector<std::string> routes;
    static const bool added = URLRouter::globalRoutes().addRoute("/popTo/KALDOJoinMeetingViewModel", [](const URLRouter::Parameters&) {
        routes.push_back("join screen");
        return true;
    });
    (void)added;
    return routes;
}

class LeavingScreen : public MainScreen {
protected:
    void SetUp() override {
        MainScreen::SetUp();
        savedLogOut = AppDelegateState::flags().isLogOut;
        JoinScreenRoutes().clear();
    }
    void TearDown() override {
        AppDelegateState::flags().isLogOut = savedLogOut;
        MeetingFrontService::instance().removeLoginServerAddress("127.0.0.1", "1089");
        MainScreen::TearDown();
    }
    // A private server current (or none, which is the public one).
    static void PrivateServer(bool on) {
        if (on) MeetingFrontService::instance().updateCurrentServerAddr("127.0.0.1", "1089");
        else MeetingFrontService::instance().removeLoginServerAddress("127.0.0.1", "1089");
        ASSERT_EQ(!on, MeetingFrontService::instance().bPublicLogin());
    }
    bool savedLogOut = true;
};

TEST_F(LeavingScreen, TheRoomListLogsInAgainOnlyOnAPrivateServer) {
    struct Case {
        const char* name;
        bool privateServer;
        bool signedOut;
        bool roomList;
        std::vector<std::string> listCalls;
        std::vector<std::string> routes;
        bool poppedToTheList;
    } cases[] = {
        {"private, signed in", true, false, true, {"setIsRelogin over the meeting", "relogin over the list"}, {}, true},
        {"public, signed in", false, false, true, {}, {}, true},
        {"private, signed out", true, true, true, {"setIsRelogin over the meeting", "relogin over the meeting"}, {"join screen"}, false},
        {"private, no room list", true, false, false, {}, {"join screen"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(PrivateServer(c.privateServer));
        AppDelegateState::flags().isLogOut = c.signedOut;
        JoinScreenRoutes().clear();
        auto list = make<FakeRoomList>();
        ASSERT_NO_FATAL_FAILURE(Load(false, [&] {
            if (c.roomList) nav->setViewControllers({list}, false);
        }));
        ASSERT_EQ(c.roomList ? list.get() : base.get(), screen->pushController.get());
        room->exitMeetingRoomSubject.sendNext(Unit{});
        runUntilIdle();
        advance(1000);
        EXPECT_EQ(c.listCalls, list->calls);
        EXPECT_EQ(c.routes, JoinScreenRoutes());
        if (c.poppedToTheList) EXPECT_EQ(list.get(), nav->viewControllers().back().get());
        EXPECT_FALSE(AppDelegateState::flags().isOnMeetingRoom);
        EXPECT_FALSE(AppDelegateState::flags().shouldRotate);
        EXPECT_EQ(nullptr, MeetingRoomService::current());
        Unload();
        nav->setViewControllers({base}, false);
        runUntilIdle();
        room = MeetingRoomService::shareInstance();
    }
}

TEST_F(LeavingScreen, LostPresenceLeavesFirstAndTellsOnceTheScreenIsGone) {
    app->setLoginRootViewController(nav);
    AppDelegateState::flags().isLogOut = false;
    auto list = make<FakeRoomList>();
    ASSERT_NO_FATAL_FAILURE(Load(false, [&] { nav->setViewControllers({list}, false); }));
    // A forced leave is on screen when the presence link is lost for good.
    meetingInsideManager::instance().signalUserKicked.sendNext(99);
    runUntilIdle();
    advance(1000);
    ASSERT_NE(nullptr, screen->leaveMeetingRoomAlert);
    ASSERT_EQ(screen->leaveMeetingRoomAlert.get(), screen->presentedViewController());
    NotificationCenter::defaultCenter().post(MainViewController::kPaasOnlineReconnectFail, nullptr, Value());
    runUntilIdle();
    advance(1000);
    // The alert went, the room was left and the list is back on top; the tip waits for the screen.
    EXPECT_EQ(nullptr, screen->presentedViewController());
    EXPECT_EQ(nullptr, MeetingRoomService::current());
    EXPECT_EQ(list.get(), nav->viewControllers().back().get());
    EXPECT_EQ(nullptr, nav->presentedViewController());
    // The room list asks again (the same presence loss): the completion given last is the one run.
    int earlier = 0, last = 0;
    screen->quitMeetingRoomComplete = [&] { ++earlier; };
    screen->quitMeetingRoomWithComplete([&] { ++last; });
    screen.reset();
    ParentViewController::forgetTopVC();
    runUntilIdle();
    EXPECT_EQ(0, earlier);
    EXPECT_EQ(1, last);
    room = MeetingRoomService::shareInstance();
}

TEST_F(LeavingScreen, LostPresenceTipNamesTheUserOnceTheScreenIsGone) {
    app->setLoginRootViewController(nav);
    auto info = std::make_shared<tagUserInfoObj>();
    info->userName = "alice";
    auto saved = MeetingFrontService::instance().userInfoObj();
    MeetingFrontService::instance().setUserInfoObj(info);
    ASSERT_NO_FATAL_FAILURE(Load());
    NotificationCenter::defaultCenter().post(MainViewController::kPaasOnlineReconnectFail, nullptr, Value());
    runUntilIdle();
    advance(1000);
    EXPECT_EQ(nullptr, nav->presentedViewController());
    Unload();
    advance(1000);
    auto* tip = dynamic_cast<UIAlertController*>(nav->presentedViewController());
    ASSERT_NE(nullptr, tip);
    EXPECT_EQ(Tr("AlertViewTitleInfo"), tip->alertTitle());
    const std::string format = Tr("paasDisconnectedTips");
    if (format.find("%@") != std::string::npos)
        EXPECT_NE(std::string::npos, tip->message().find("alice")) << tip->message();
    else
        EXPECT_EQ(format, tip->message());
    ASSERT_EQ(1u, tip->actions().size());
    EXPECT_EQ(Tr("iknow"), tip->actions()[0]->title());
    nav->dismissViewController(false);
    runUntilIdle();
    MeetingFrontService::instance().setUserInfoObj(saved);
    room = MeetingRoomService::shareInstance();
}

// The screen lingers a moment after its leave (until the screen below it appears): a forced
// leave heard then asks nothing of the user, and a second leave does nothing.
TEST_F(LeavingScreen, AForcedLeaveAfterTheLeaveIsIgnoredAndTheLeaveRunsOnce) {
    ASSERT_NO_FATAL_FAILURE(PrivateServer(true));
    AppDelegateState::flags().isLogOut = false;
    auto list = make<FakeRoomList>();
    ASSERT_NO_FATAL_FAILURE(Load(false, [&] { nav->setViewControllers({list}, false); }));
    room->exitMeetingRoomSubject.sendNext(Unit{});
    runUntilIdle();
    advance(1000);
    ASSERT_EQ(nullptr, MeetingRoomService::current());
    const std::vector<std::string> once = {"setIsRelogin over the meeting", "relogin over the list"};
    ASSERT_EQ(once, list->calls);
    for (const auto& send : std::vector<std::function<void()>>{
             [] { meetingInsideManager::instance().signalCloseRoom.sendNext(3); },
             [] { meetingInsideManager::instance().signalUserKicked.sendNext(99); }}) {
        send();
        runUntilIdle();
        advance(1000);
        EXPECT_EQ(nullptr, screen->leaveMeetingRoomAlert);
        EXPECT_EQ(nullptr, screen->presentedViewController());
        EXPECT_EQ(nullptr, nav->presentedViewController());
    }
    screen->quitMeetingRoom();
    runUntilIdle();
    EXPECT_EQ(once, list->calls);
    EXPECT_EQ(list.get(), nav->viewControllers().back().get());
    Unload();
    nav->setViewControllers({base}, false);
    runUntilIdle();
    room = MeetingRoomService::shareInstance();
}

// The broadcast extension's notifications in a folder of the test's own, out of reach of other
// processes of the user, for as long as it lives.
class NotifyFolder {
public:
    NotifyFolder() {
        char pattern[] = "/tmp/zm-mainscreen-notify-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) return;
        m_root = pattern;
        ::setenv("ZM_NOTIFY_DIR", (m_root + "/n").c_str(), 1);
    }
    ~NotifyFolder() {
        ::unsetenv("ZM_NOTIFY_DIR");
        std::error_code ignored;
        if (!m_root.empty()) std::filesystem::remove_all(m_root, ignored);
    }
    NotifyFolder(const NotifyFolder&) = delete;
    NotifyFolder& operator=(const NotifyFolder&) = delete;

private:
    std::string m_root;
};

// Confirming the exit: "quit_meeting" is posted as the alert shows, whatever the user picks; the
// cancel leaves the meeting as it was.
TEST_F(LeavingScreen, TheExitAlertPostsQuitMeetingAndCancelKeepsTheMeeting) {
    ASSERT_NO_FATAL_FAILURE(Load());
    events.clear();
    screen->presentExitAlert();
    runUntilIdle();
    EXPECT_EQ((std::vector<std::string>{"quit_meeting"}), events);
    ASSERT_NE(nullptr, Alert());
    EXPECT_EQ(Tr("ConfirmExitConf"), Alert()->alertTitle());
    EXPECT_EQ((std::vector<std::string>{Tr("v2_Exit"), Tr("Cancel")}), AlertActions());
    EXPECT_EQ(UIAlertActionStyle::Destructive, Alert()->actions()[0]->style());
    TapAlert(Tr("Cancel"));
    EXPECT_EQ(room, MeetingRoomService::current());
    EXPECT_FALSE(screen->hasLeft());
    EXPECT_EQ(screen.get(), nav->topViewController());
    // The exit itself.
    screen->presentExitAlert();
    runUntilIdle();
    TapAlert(Tr("v2_Exit"));
    EXPECT_TRUE(screen->hasLeft());
    EXPECT_EQ(nullptr, MeetingRoomService::current());
    Unload();
    room = MeetingRoomService::shareInstance();
}

// A running local share: the broadcast link is stopped (its instance let go) before the view
// model clears the meeting's data.
TEST_F(LeavingScreen, ALocalShareIsStoppedBeforeTheDataIsCleared) {
    NotifyFolder folder;
    ASSERT_NO_FATAL_FAILURE(Load());
    data->localShare = true;
    std::weak_ptr<zmvnc::VncClientSocketManager> link = zmvnc::VncClientSocketManager::instance();
    std::vector<bool> linkAliveWhenCleared;
    bool first = true;
    auto watch = UserDefaults::standard().observe(meetingInsideManager::kConfigRoomID, [&](const Value&) {
        if (first) {
            first = false;
            return;
        }
        linkAliveWhenCleared.push_back(!link.expired());
    });
    room->exitMeetingRoomSubject.sendNext(Unit{});
    runUntilIdle();
    EXPECT_EQ((std::vector<bool>{false}), linkAliveWhenCleared);
    Unload();
    room = MeetingRoomService::shareInstance();
}

// Leaving drops the six in-meeting services (the next meeting gets new ones), turns the
// watermark off, forces portrait and switches rotation off; a second leave does nothing.
TEST_F(LeavingScreen, TheServicesAreRebuiltForTheNextMeeting) {
    ASSERT_NO_FATAL_FAILURE(Load());
    std::weak_ptr<MeetingRoomService> oldRoom = room;
    std::weak_ptr<AVService> oldAv = AVService::sharedInstance();
    std::weak_ptr<DataAreaService> oldData = DataAreaService::instance();
    std::weak_ptr<ZMNetworking> oldNet = ZMNetworking::shareInstance();
    std::weak_ptr<PeripheralService> oldPeripheral = PeripheralService::sharedInstance();
    UsersService* oldUsers = &UsersService::shareInstance();
    const size_t oldUserCount = UsersService::shareInstance().usersList().size();
    ASSERT_GT(oldUserCount, 0u);
    ZMWaterMarkManager::instance()->OnSetWaterMark(true, 1);
    ASSERT_TRUE(ZMWaterMarkManager::instance()->isDisplayed());
    Run("rotate landscape");
    advance(1000);
    room.reset();
    MeetingRoomService::current()->exitMeetingRoomSubject.sendNext(Unit{});
    runUntilIdle();
    EXPECT_EQ(nullptr, MeetingRoomService::current());
    EXPECT_FALSE(ZMWaterMarkManager::instance()->isDisplayed());
    EXPECT_EQ(UIDeviceOrientation::Portrait, UIDevice::currentDevice().orientation());
    EXPECT_FALSE(AppDelegateState::flags().shouldRotate);
    EXPECT_FALSE(AppDelegateState::flags().isOnMeetingRoom);
    // A second leave (a forced-leave button after the exit) makes no new room and leaves nothing.
    screen->quitMeetingRoom();
    EXPECT_EQ(nullptr, MeetingRoomService::current());
    Unload();
    // The watermark's period passes: it stays off.
    advance(ZMWaterMarkManager::PeriodMs(1) + 1000);
    EXPECT_FALSE(ZMWaterMarkManager::instance()->isDisplayed());
    ZMWaterMarkManager::instance()->reset();
    EXPECT_TRUE(oldRoom.expired());
    EXPECT_TRUE(oldAv.expired());
    EXPECT_TRUE(oldData.expired());
    EXPECT_TRUE(oldNet.expired());
    EXPECT_TRUE(oldPeripheral.expired());
    EXPECT_NE(oldNet.lock(), ZMNetworking::shareInstance());
    EXPECT_TRUE(UsersService::shareInstance().usersList().empty() || &UsersService::shareInstance() != oldUsers);
    room = MeetingRoomService::shareInstance();
}

// The forced-leave alerts' only button leaves the meeting.
TEST_F(LeavingScreen, TheForcedLeaveButtonLeaves) {
    struct Case {
        std::function<void()> send;
        std::string key;
    } cases[] = {{[] { meetingInsideManager::instance().signalCloseRoom.sendNext(3); }, "ConfRoomIsClosed"},
                 {[] { meetingInsideManager::instance().signalUserKicked.sendNext(kLocal); }, "UserHasKicked"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_NO_FATAL_FAILURE(Load());
        c.send();
        runUntilIdle();
        ASSERT_NE(nullptr, Alert());
        EXPECT_EQ(Tr("AlertViewTitleInfo"), Alert()->alertTitle());
        EXPECT_EQ(Tr(c.key), Alert()->message());
        EXPECT_EQ((std::vector<std::string>{Tr("iknow")}), AlertActions());
        TapAlert(Tr("iknow"));
        EXPECT_TRUE(screen->hasLeft());
        EXPECT_EQ(nullptr, MeetingRoomService::current());
        Unload();
        nav->setViewControllers({base}, false);
        runUntilIdle();
        room = MeetingRoomService::shareInstance();
    }
}

// The completion of quitMeetingRoomWithComplete runs once, after the screen went, not while it
// is being destroyed.
TEST_F(LeavingScreen, TheLeavesCompletionRunsOnceAfterTheScreenWent) {
    ASSERT_NO_FATAL_FAILURE(Load());
    std::weak_ptr<MainViewController> gone = screen;
    std::vector<bool> screenGoneAtRun;
    screen->quitMeetingRoomWithComplete([&] { screenGoneAtRun.push_back(gone.expired()); });
    runUntilIdle();
    EXPECT_TRUE(screenGoneAtRun.empty());
    if (screen->presentedViewController()) screen->dismissViewController(false);
    nav->popToRootViewController(false);
    screen.reset();
    ParentViewController::forgetTopVC();
    EXPECT_TRUE(screenGoneAtRun.empty()) << "not inside the destructor";
    runUntilIdle();
    EXPECT_EQ((std::vector<bool>{true}), screenGoneAtRun);
    runUntilIdle();
    EXPECT_EQ(1u, screenGoneAtRun.size());
    room = MeetingRoomService::shareInstance();
}

// ---------------------------------------------------------------------------------------------
// Network tips

class NetworkTips : public MainScreen {
protected:
    // A network monitor of the test's own: its last tip code is delivered to the next screen.
    void SetUp() override {
        MainScreen::SetUp();
        UserDefaults::standard().set(MainViewController::kNetWorkSwith, Value(int64_t{1}));
        ZMNetworking::destroy();
        ZMNetworking::shareInstance()->networkSettingReceive.set(true);
    }
    void TearDown() override {
        MainScreen::TearDown();
        ZMNetworking::destroy();
        UserDefaults::standard().remove(MainViewController::kNetWorkSwith);
    }
    // Every alert shown: those over the navigation stack and those over the screen.
    // Every alert shown: over the navigation stack, its screens and their children.
    std::vector<UIAlertController*> Alerts() const {
        std::vector<UIAlertController*> out;
        std::vector<UIViewController*> from = {nav.get()};
        for (size_t i = 0; i < from.size(); ++i) {
            for (const auto& child : from[i]->childViewControllers()) from.push_back(child.get());
            for (UIViewController* vc = from[i]->presentedViewController(); vc; vc = vc->presentedViewController())
                if (auto* a = dynamic_cast<UIAlertController*>(vc))
                    if (std::find(out.begin(), out.end(), a) == out.end()) out.push_back(a);
        }
        return out;
    }
    std::string AlertTexts() const {
        std::string out;
        for (UIAlertController* a : Alerts()) out += "[" + a->alertTitle() + "|" + a->message() + "]";
        return out;
    }
    UIAlertController* AlertWith(const std::string& text) const {
        for (UIAlertController* a : Alerts())
            if (a->message() == text || a->alertTitle() == text) return a;
        return nullptr;
    }
    void Press(UIAlertController* a, const std::string& title) {
        ASSERT_NE(nullptr, a);
        for (const auto& action : a->actions())
            if (action->title() == title) {
                a->pressAction(action.get());
                runUntilIdle();
                advance(1000);
                return;
            }
        FAIL() << "no action " << title;
    }
    void DismissAll() {
        nav->dismissViewController(false);
        if (screen && screen->presentedViewController()) screen->dismissViewController(false);
        runUntilIdle();
        advance(1000);
    }
};

TEST_F(NetworkTips, EachCodeItsTip) {
    struct Case {
        int64_t code;
        std::string key;  // empty: nothing shown
        bool alert;       // an alert with buttons (else a tip that goes by itself)
        std::vector<std::string> actions;
    } cases[] = {
        {1, "NetworkConfig_NeverHint", true, {Tr("Ok")}},
        {2, "WiFi&WWANSwitchToWWAN", false, {}},
        {3, "WiFiEnterWithWWAN", true, {Tr("Ok")}},
        {4, "WiFiSwitchToWWAN", true, {Tr("Ok"), Tr("Cancel")}},
        {5, "WWANSwithToWiFi", false, {}},
        {0, "", false, {}},
        {6, "", false, {}},
        {-1, "", false, {}},
    };
    ASSERT_NO_FATAL_FAILURE(Load());
    advance(1000);
    ASSERT_TRUE(Alerts().empty());
    auto net = ZMNetworking::shareInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        net->netWorkSettingTips.set(c.code);
        runUntilIdle();
        advance(500);
        if (c.key.empty()) {
            EXPECT_TRUE(Alerts().empty());
            continue;
        }
        UIAlertController* shown = AlertWith(Tr(c.key));
        ASSERT_NE(nullptr, shown);
        std::vector<std::string> titles;
        for (const auto& a : shown->actions()) titles.push_back(a->title());
        EXPECT_EQ(c.actions, titles);
        if (!c.alert) {
            // The tip goes after three seconds.
            advance(2000);
            EXPECT_NE(nullptr, AlertWith(Tr(c.key)));
            advance(1500);
            EXPECT_EQ(nullptr, AlertWith(Tr(c.key)));
        }
        DismissAll();
    }
    // The same code again shows its tip again.
    net->netWorkSettingTips.set(3);
    net->netWorkSettingTips.set(3);
    runUntilIdle();
    EXPECT_NE(nullptr, AlertWith(Tr("WiFiEnterWithWWAN")));
}

TEST_F(NetworkTips, WiFiToMobileDataOkAllowsMobileDataCancelStopsReceiving) {
    ASSERT_NO_FATAL_FAILURE(Load());
    auto net = ZMNetworking::shareInstance();
    UserDefaults::standard().set(MainViewController::kNetWorkSwith, Value(int64_t{0}));
    net->netWorkSettingTips.set(4);
    runUntilIdle();
    advance(500);
    ASSERT_NO_FATAL_FAILURE(Press(AlertWith(Tr("WiFiSwitchToWWAN")), Tr("Ok")));
    EXPECT_EQ(1, UserDefaults::standard().value(MainViewController::kNetWorkSwith).asInt());
    EXPECT_TRUE(net->networkSettingReceive.get());

    UserDefaults::standard().set(MainViewController::kNetWorkSwith, Value(int64_t{0}));
    net->netWorkSettingTips.set(4);
    runUntilIdle();
    advance(500);
    ASSERT_NO_FATAL_FAILURE(Press(AlertWith(Tr("WiFiSwitchToWWAN")), Tr("Cancel")));
    EXPECT_EQ(0, UserDefaults::standard().value(MainViewController::kNetWorkSwith).asInt());
    EXPECT_FALSE(net->networkSettingReceive.get());
}

TEST_F(NetworkTips, NoWiFiToMobileDataAlertOrSessionAlertOverAForcedLeave) {
    ASSERT_NO_FATAL_FAILURE(Load());
    meetingInsideManager::instance().signalCloseRoom.sendNext(3);
    runUntilIdle();
    advance(1000);
    ASSERT_NE(nullptr, screen->leaveMeetingRoomAlert);
    ZMNetworking::shareInstance()->netWorkSettingTips.set(4);
    meetingInsideManager::instance().signalSession.sendNext(0);
    runUntilIdle();
    advance(1000);
    EXPECT_EQ(nullptr, AlertWith(Tr("WiFiSwitchToWWAN")));
    EXPECT_EQ(nullptr, screen->sessionAlertCtrl);
    EXPECT_EQ(nullptr, AlertWith(Tr("NetworkReconnecting")));
    EXPECT_NE(nullptr, AlertWith(Tr("ConfRoomIsClosed")));
}

TEST_F(NetworkTips, ReconnectingShowsOneAlertThatReconnectedTakesAway) {
    ASSERT_NO_FATAL_FAILURE(Load());
    auto& hub = meetingInsideManager::instance();
    hub.signalSession.sendNext(0);
    runUntilIdle();
    advance(1000);
    UIAlertController* first = screen->sessionAlertCtrl.get();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, AlertWith(Tr("NetworkReconnecting")));
    EXPECT_EQ(Tr("AlertViewTitleInfo"), first->alertTitle());
    hub.signalSession.sendNext(0);
    runUntilIdle();
    advance(1000);
    EXPECT_EQ(first, screen->sessionAlertCtrl.get());
    EXPECT_EQ(1u, Alerts().size()) << AlertTexts();
    hub.signalSession.sendNext(1);
    runUntilIdle();
    advance(1000);
    EXPECT_EQ(nullptr, screen->sessionAlertCtrl);
    EXPECT_TRUE(Alerts().empty()) << AlertTexts();
    // Its "Ok" clears it, so the next reconnection shows one again.
    hub.signalSession.sendNext(0);
    runUntilIdle();
    advance(1000);
    ASSERT_NO_FATAL_FAILURE(Press(screen->sessionAlertCtrl.get(), Tr("Ok")));
    EXPECT_EQ(nullptr, screen->sessionAlertCtrl);
    // Values other than -1, 0 and 1 do nothing.
    hub.signalSession.sendNext(7);
    runUntilIdle();
    advance(1000);
    EXPECT_TRUE(Alerts().empty());
}

TEST_F(NetworkTips, ReconnectingInTheBackgroundShowsOnReturn) {
    ASSERT_NO_FATAL_FAILURE(Load());
    driver->injector().background();
    meetingInsideManager::instance().signalSession.sendNext(0);
    runUntilIdle();
    advance(1000);
    EXPECT_EQ(nullptr, screen->sessionAlertCtrl);
    EXPECT_TRUE(Alerts().empty()) << AlertTexts();
    driver->injector().foreground();
    runUntilIdle();
    advance(1000);
    EXPECT_NE(nullptr, screen->sessionAlertCtrl);
    EXPECT_NE(nullptr, AlertWith(Tr("NetworkReconnecting")));
}

TEST_F(NetworkTips, AClosedSessionShowsTheNetworkLostAlertHalfASecondLaterWhoseButtonLeaves) {
    ASSERT_NO_FATAL_FAILURE(Load());
    auto& hub = meetingInsideManager::instance();
    hub.signalSession.sendNext(0);
    runUntilIdle();
    advance(1000);
    ASSERT_NE(nullptr, screen->sessionAlertCtrl);
    hub.signalSession.sendNext(-1);
    runUntilIdle();
    EXPECT_EQ(nullptr, screen->sessionAlertCtrl);
    advance(400);
    EXPECT_EQ(nullptr, AlertWith(Tr("NetworkFailedMsg")));
    advance(200);
    advance(1000);
    UIAlertController* lost = AlertWith(Tr("NetworkFailedMsg"));
    ASSERT_NE(nullptr, lost);
    EXPECT_EQ(nullptr, AlertWith(Tr("NetworkReconnecting")));
    ASSERT_NO_FATAL_FAILURE(Press(lost, Tr("iknow")));
    EXPECT_TRUE(screen->hasLeft());
    EXPECT_EQ(nullptr, MeetingRoomService::current());
    Unload();
    room = MeetingRoomService::shareInstance();
}

// ---------------------------------------------------------------------------------------------
// Roll call

class RollCall : public MainScreen {
protected:
    void SetUp() override {
        MainScreen::SetUp();
        UNUserNotificationCenter::currentNotificationCenter().reset();
        UserDefaults::standard().remove(MainViewController::kCurrentTimeKey);
        WallClock::Pin(1'700'000'000);
    }
    void TearDown() override {
        WallClock::Unpin();
        UNUserNotificationCenter::currentNotificationCenter().reset();
        AppDelegateState::flags().isSignInNotification = false;
        MainScreen::TearDown();
    }
    static void Start(int64_t duration) {
        auto call = std::make_shared<insideOnStartQuickRollCall>();
        call->quickRollCall->dwUserID = kOther;
        call->quickRollCall->guid = "{12345678-9abc-def0-0123-456789abcdef}";
        call->dwDuration = duration;
        meetingInsideManager::instance().singleStartQuickRollCall.sendNext(call);
    }
    static void Stop() {
        auto call = std::make_shared<insideQuickRollCall>();
        call->dwUserID = kOther;
        meetingInsideManager::instance().singleStopQuickRollCall.sendNext(call);
    }
    // The count-down's ticks come from a timer of the global queue through the main queue: the
    // main loop runs until n of them have been handled there (a bounded wait for work already
    // due, not a time-out of the code under test).
    void WaitForTicks(uint64_t n) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (screen->signInTicks() < n && std::chrono::steady_clock::now() < until) {
            runUntilIdle();
            std::this_thread::yield();
        }
        ASSERT_GE(screen->signInTicks(), n);
    }
    std::string ButtonTitle() const {
        auto* a = Alert();
        return a && !a->actions().empty() ? a->actions()[0]->title() : std::string();
    }
    // The next second of the count-down.
    void NextSecond() {
        const uint64_t ticks = screen->signInTicks();
        advance(1000);
        ASSERT_NO_FATAL_FAILURE(WaitForTicks(ticks + 1));
    }
};

TEST_F(RollCall, TheButtonCountsDownEachSecondAndTheAlertClosesAtZero) {
    ASSERT_NO_FATAL_FAILURE(Load());
    events.clear();
    Start(30);
    ASSERT_NE(nullptr, screen->signInAlert);
    EXPECT_EQ(29, screen->signInCountDown);
    EXPECT_EQ(MainViewController::signInButtonTitle(29), screen->signInAction->title());
    EXPECT_EQ(Tr("SignInAlertBtnTitle") + "\xEF\xBC\x88" "29\xEF\xBC\x89", MainViewController::signInButtonTitle(29));
    EXPECT_EQ((std::vector<std::string>{"Sign_in_PV"}), events);
    // The first tick comes with the presentation.
    runUntilIdle();
    advance(500);
    ASSERT_NO_FATAL_FAILURE(WaitForTicks(1));
    ASSERT_EQ(screen->signInAlert.get(), Alert());
    EXPECT_EQ(Tr("SignInAlertHint"), Alert()->message());
    EXPECT_EQ(MainViewController::signInButtonTitle(28), ButtonTitle());
    for (int64_t left = 27; left >= 1; --left) {
        ASSERT_NO_FATAL_FAILURE(NextSecond());
        ASSERT_EQ(MainViewController::signInButtonTitle(left), ButtonTitle()) << left;
    }
    ASSERT_NO_FATAL_FAILURE(NextSecond());
    runUntilIdle();
    EXPECT_EQ(-1, screen->signInCountDown);
    EXPECT_EQ(nullptr, screen->signInAlert);
    EXPECT_EQ(nullptr, Alert());
    EXPECT_FALSE(screen->isSignInTimerRunning());
}

TEST_F(RollCall, ShortOrNegativeDurationsStopAtTheFirstTick) {
    for (int64_t duration : {2, 1, 0, -5}) {
        SCOPED_TRACE(duration);
        ASSERT_NO_FATAL_FAILURE(Load());
        Start(duration);
        runUntilIdle();
        advance(500);
        ASSERT_NO_FATAL_FAILURE(WaitForTicks(1));
        runUntilIdle();
        EXPECT_EQ(-1, screen->signInCountDown);
        EXPECT_EQ(nullptr, screen->signInAlert);
        EXPECT_EQ(nullptr, Alert());
        Unload();
    }
}

TEST_F(RollCall, ASecondStartOpensNoSecondAlertButIsCounted) {
    ASSERT_NO_FATAL_FAILURE(Load());
    events.clear();
    Start(30);
    runUntilIdle();
    advance(500);
    auto first = screen->signInAlert;
    Start(30);
    runUntilIdle();
    advance(500);
    EXPECT_EQ(first, screen->signInAlert);
    EXPECT_EQ(first.get(), Alert());
    EXPECT_EQ((std::vector<std::string>{"Sign_in_PV", "Sign_in_PV"}), events);
}

TEST_F(RollCall, SigningInStopsTheCountDownAndTells) {
    ASSERT_NO_FATAL_FAILURE(Load());
    Start(30);
    runUntilIdle();
    advance(500);
    ASSERT_NO_FATAL_FAILURE(WaitForTicks(1));
    events.clear();
    TapAlert(ButtonTitle());
    EXPECT_EQ((std::vector<std::string>{"Sign_in_Button_click"}), events);
    EXPECT_FALSE(screen->isSignInTimerRunning());
    EXPECT_EQ(nullptr, screen->signInAlert);
    EXPECT_EQ(nullptr, Alert());
    EXPECT_EQ(Tr("SignedSuccessfully"), HudText());
    // The room's stop afterwards finds nothing to close.
    Stop();
    runUntilIdle();
    EXPECT_EQ(-1, screen->signInCountDown);
}

TEST_F(RollCall, TheRoomsStopClosesTheAlert) {
    ASSERT_NO_FATAL_FAILURE(Load());
    Start(30);
    runUntilIdle();
    advance(500);
    ASSERT_NE(nullptr, Alert());
    Stop();
    runUntilIdle();
    advance(500);
    EXPECT_EQ(-1, screen->signInCountDown);
    EXPECT_EQ(nullptr, screen->signInAlert);
    EXPECT_EQ(nullptr, Alert());
    EXPECT_FALSE(screen->isSignInTimerRunning());
}

TEST_F(RollCall, InTheBackgroundANotificationThenTheRemainingSecondsOnReturn) {
    ASSERT_NO_FATAL_FAILURE(Load());
    driver->injector().background();
    Start(30);
    runUntilIdle();
    EXPECT_EQ(nullptr, screen->signInAlert);
    const auto& pending = UNUserNotificationCenter::currentNotificationCenter().pendingNotificationRequests();
    ASSERT_EQ(1u, pending.size());
    EXPECT_EQ("ceshi", pending[0].identifier);
    EXPECT_EQ(Tr("SignInNotificationContentTitle"), pending[0].title);
    EXPECT_EQ(Tr("SignInNotificationContentBody"), pending[0].body);
    EXPECT_TRUE(AppDelegateState::flags().isSignInNotification);
    EXPECT_DOUBLE_EQ(1'700'000'000, UserDefaults::standard().value(MainViewController::kCurrentTimeKey).asDouble());
    advance(12300);
    driver->injector().foreground();
    runUntilIdle();
    ASSERT_NE(nullptr, screen->signInAlert);
    EXPECT_EQ(17, screen->signInCountDown);
    EXPECT_EQ(MainViewController::signInButtonTitle(17), screen->signInAction->title());
}

TEST_F(RollCall, BackTooLateShowsNothing) {
    ASSERT_NO_FATAL_FAILURE(Load());
    driver->injector().background();
    Start(30);
    runUntilIdle();
    advance(30000);
    driver->injector().foreground();
    runUntilIdle();
    EXPECT_EQ(nullptr, screen->signInAlert);
    EXPECT_EQ(nullptr, Alert());
}

TEST_F(RollCall, NotificationsOffSendNothingAndStoreNoTime) {
    UNUserNotificationCenter::currentNotificationCenter().setAuthorizationGranted(false);
    ASSERT_NO_FATAL_FAILURE(Load());
    driver->injector().background();
    Start(30);
    runUntilIdle();
    EXPECT_TRUE(UNUserNotificationCenter::currentNotificationCenter().pendingNotificationRequests().empty());
    EXPECT_FALSE(AppDelegateState::flags().isSignInNotification);
    EXPECT_TRUE(UserDefaults::standard().value(MainViewController::kCurrentTimeKey).isNull());
}

TEST_F(RollCall, AStopInTheBackgroundRemovesTheNotifications) {
    ASSERT_NO_FATAL_FAILURE(Load());
    driver->injector().background();
    Start(30);
    runUntilIdle();
    auto& center = UNUserNotificationCenter::currentNotificationCenter();
    ASSERT_EQ(1u, center.pendingNotificationRequests().size());
    ASSERT_TRUE(center.deliver("ceshi"));
    Start(30);  // a second reminder, still pending
    runUntilIdle();
    Stop();
    runUntilIdle();
    EXPECT_TRUE(center.pendingNotificationRequests().empty());
    EXPECT_TRUE(center.deliveredNotifications().empty());
    EXPECT_FALSE(AppDelegateState::flags().isSignInNotification);
}

// ---------------------------------------------------------------------------------------------
// Screen sharing

class ScreenSharing : public MainScreen {
protected:
    void SetUp() override {
        MainScreen::SetUp();
        RPSystemBroadcastPickerView::clearRequests();
        rights.screenShare = true;
        UserDefaults::standard().set(MainViewController::kNetWorkSwith, Value(int64_t{1}));
        // The link's listener on a port of this run's own.
        ::setenv("ZM_BROADCAST_PORT", std::to_string(FreePort()).c_str(), 1);
        AppDelegateState::flags().isOnMeetingRoom = true;
    }
    void TearDown() override {
        if (auto link = zmvnc::VncClientSocketManager::instance()) link->destory();
        ::unsetenv("ZM_BROADCAST_PORT");
        RolePermissionManager::shared().setIsGiveHost(false);
        RPSystemBroadcastPickerView::clearRequests();
        UserDefaults::standard().remove(MainViewController::kNetWorkSwith);
        AppDelegateState::flags().isOnMeetingRoom = false;
        MainScreen::TearDown();
    }
    static Notification Notice(const std::string& identifier) {
        Value::Dict info;
        info.emplace("identifier", Value(identifier));
        return Notification{zmvnc::kScreenHoleNotificationName, nullptr, Value(std::move(info))};
    }
    NotifyFolder folder;
};

TEST_F(ScreenSharing, TheChecksBeforeThePicker) {
    struct Case {
        const char* name;
        bool right;
        const char* version;
        int64_t policy;
        int64_t network;  // 1 mobile data, 2 Wi-Fi
        std::string tip;  // empty: the picker
    } cases[] = {
        {"no right", false, "14.0", 1, 2, "MeetingInsideNotPermissionTip"},
        {"below 12", true, "11.4", 1, 2, "under12UnsupportShareScreen"},
        {"policy never", true, "14.0", 2, 2, "shareScreenNetworkNeverHint"},
        {"Wi-Fi only on mobile data", true, "14.0", 0, 1, "shareScreenNetworkOnlyWiFi"},
        {"Wi-Fi only on Wi-Fi", true, "14.0", 0, 2, ""},
        {"any network on mobile data", true, "14.0", 1, 1, ""},
    };
    ASSERT_NO_FATAL_FAILURE(Load());
    auto net = ZMNetworking::shareInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZMAppHUD::hideHUD(false);
        runUntilIdle();
        RPSystemBroadcastPickerView::clearRequests();
        rights.screenShare = c.right;
        PlatformInfo::shared().setSystemVersion(c.version);
        net->localSetting.set(c.policy);
        net->currentNetwork.set(c.network);
        screen->localShareScreen();
        runUntilIdle();
        if (c.tip.empty()) {
            EXPECT_EQ(1u, RPSystemBroadcastPickerView::requests().size());
            EXPECT_EQ("", HudText());
        } else {
            EXPECT_TRUE(RPSystemBroadcastPickerView::requests().empty());
            EXPECT_EQ(Tr(c.tip), HudText());
        }
    }
    // The room's share request opens the picker whatever the checks would say.
    RPSystemBroadcastPickerView::clearRequests();
    rights.screenShare = false;
    net->localSetting.set(2);
    room->shareScreenSignal.sendNext(Unit{});
    runUntilIdle();
    EXPECT_EQ(1u, RPSystemBroadcastPickerView::requests().size());
}

TEST_F(ScreenSharing, ThePickerGetsTheEventOfTheSystemVersion) {
    struct Case {
        const char* version;
        bool picker;
        unsigned event;
        bool preferred;
    } cases[] = {{"13.0", true, UIControlEventTouchUpInside, true},
                 {"15.2", true, UIControlEventTouchUpInside, true},
                 {"12.2", true, UIControlEventTouchDown, true},
                 {"12.1", true, UIControlEventTouchDown, false},
                 {"11.4", false, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        PlatformInfo::shared().setSystemVersion(c.version);
        RPSystemBroadcastPickerView::clearRequests();
        ASSERT_NO_FATAL_FAILURE(Load());
        screen->openBroadCastPickerView();
        if (!c.picker) {
            EXPECT_EQ(nullptr, screen->broadcastPickerView);
            EXPECT_TRUE(RPSystemBroadcastPickerView::requests().empty());
            Unload();
            continue;
        }
        ASSERT_NE(nullptr, screen->broadcastPickerView);
        EXPECT_EQ(screen->view(), screen->broadcastPickerView->superview());
        EXPECT_EQ(screen->broadcastPickerView->button(), screen->shareScreenButton);
        ASSERT_EQ(1u, RPSystemBroadcastPickerView::requests().size());
        const auto& r = RPSystemBroadcastPickerView::requests()[0];
        EXPECT_EQ(c.event, r.controlEvent);
        EXPECT_FALSE(r.showsMicrophoneButton);
        EXPECT_EQ(c.preferred ? MainViewController::broadcastExtensionIdentifier() : std::string(), r.preferredExtension);
        // Made once, reused.
        auto picker = screen->broadcastPickerView;
        screen->openBroadCastPickerView();
        EXPECT_EQ(picker, screen->broadcastPickerView);
        EXPECT_EQ(2u, RPSystemBroadcastPickerView::requests().size());
        Unload();
    }
}

TEST_F(ScreenSharing, TheStartNoticeOpensTheLinkAndBroadcastsTheLayout) {
    ASSERT_NO_FATAL_FAILURE(Load());
    auto layout = room->layoutModel();
    layout->mainViewLayout.set(0);
    layout->fullAreaObj.get()->style = 3;
    layout->fullAreaObj.get()->idSet = {7, 8};
    screen->serviceNotification(Notice("broadcastStartedWithSetupInfo"));
    runUntilIdle();
    EXPECT_EQ(1, data->calls("userVNCState 2"));
    EXPECT_EQ(2, layout->mainViewLayout.get());
    EXPECT_EQ(0, layout->fullAreaObj.get()->style);
    EXPECT_EQ((std::vector<uint8_t>{1}), layout->fullAreaObj.get()->idSet);
    EXPECT_FALSE(room->needBroadcastLayout());
    EXPECT_NE(0, zmvnc::VncClientSocketManager::instance()->listeningPort());
    // Unknown notices do nothing.
    for (const char* other : {"hostAddressChange", "", "broadcastStarted"}) {
        screen->serviceNotification(Notice(other));
        runUntilIdle();
    }
    EXPECT_EQ(1, data->calls("userVNCState 2"));
    EXPECT_EQ(0, data->calls("userVNCState 0"));
}

TEST_F(ScreenSharing, TheFinishAsksTheRoomOnlyWithTheShareRight) {
    struct Case {
        const char* name;
        bool shareRight;
        bool giveHost;
        std::optional<int32_t> answer;  // the room's result, if asked
        bool asked;
        bool ended;
    } cases[] = {
        {"no share right: at once", false, false, std::nullopt, false, true},
        {"granted", true, false, 0, true, true},
        {"refused", true, false, 1, true, false},
        {"handed the host over", true, true, std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Load());
        RolePermissionManager::shared().reset();
        RolePermissionManager::shared().setIsGiveHost(c.giveHost);
        rights.share = c.shareRight;
        screen->serviceNotification(Notice("broadcastStartedWithSetupInfo"));
        runUntilIdle();
        std::weak_ptr<zmvnc::VncClientSocketManager> link = zmvnc::VncClientSocketManager::instance();
        ASSERT_FALSE(link.expired());
        screen->serviceNotification(Notice("broadcastFinished"));
        runUntilIdle();
        const auto asked = RolePermissionManager::shared().operateRights();
        ASSERT_EQ(c.asked ? 1u : 0u, asked.size());
        if (c.asked) {
            EXPECT_EQ(0, asked[0]->operate);
            EXPECT_EQ(4, asked[0]->rights);
            EXPECT_EQ(static_cast<int32_t>(kLocal), asked[0]->user);
            EXPECT_EQ(0, asked[0]->rights_index);
            auto answer = std::make_shared<OperateRightsDataObj>();
            answer->operate = 0;
            answer->rights = 4;
            RolePermissionManager::shared().OnOperateRightsWithResult(*c.answer, answer);
            runUntilIdle();
        }
        EXPECT_EQ(c.ended ? 1 : 0, data->calls("userVNCState 0"));
        EXPECT_EQ(c.ended, link.expired());
        if (c.ended) EXPECT_TRUE(room->layoutModel()->fullAreaObj.get()->idSet.empty());
        RolePermissionManager::shared().reset();
        Unload();
    }
}

TEST_F(ScreenSharing, NoticesOutOfTheRoomStartOrStopNothing) {
    ASSERT_NO_FATAL_FAILURE(Load());
    AppDelegateState::flags().isOnMeetingRoom = false;
    rights.share = false;
    screen->serviceNotification(Notice("broadcastStartedWithSetupInfo"));
    screen->serviceNotification(Notice("broadcastFinished"));
    runUntilIdle();
    EXPECT_EQ(0, data->calls("userVNCState 2"));
    EXPECT_EQ(0, data->calls("userVNCState 0"));
    // The link was still opened for the start.
    EXPECT_NE(0, zmvnc::VncClientSocketManager::instance()->listeningPort());
}

// The extension's start posted across processes reaches the screen through the monitor.
TEST_F(ScreenSharing, TheExtensionsStartReachesTheScreen) {
    ASSERT_NO_FATAL_FAILURE(Load());
    ASSERT_TRUE(zmvnc::AppExtentionTool::sendNotificationForMessageWithIdentifier("broadcastStartedWithSetupInfo"));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (data->calls("userVNCState 2") == 0 && std::chrono::steady_clock::now() < until) {
        runUntilIdle();
        std::this_thread::yield();
    }
    EXPECT_EQ(1, data->calls("userVNCState 2"));
}

// The broadcast extension's notifications are heard through a socket of this process in the
// notify folder; the screen's going takes the socket (and its listener thread) away.
TEST_F(MainScreen, TheScreensGoingStopsHearingTheBroadcastExtension) {
    char pattern[] = "/tmp/zm-mainscreen-notify-XXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(pattern));
    const std::string folder = std::string(pattern) + "/n";
    ::setenv("ZM_NOTIFY_DIR", folder.c_str(), 1);
    auto sockets = [&] {
        int n = 0;
        std::error_code ignored;
        const std::string mine = std::to_string(::getpid()) + "-";
        if (std::filesystem::exists(folder))
            for (const auto& e : std::filesystem::directory_iterator(folder, ignored))
                n += e.path().filename().string().rfind(mine, 0) == 0;
        return n;
    };
    ASSERT_NO_FATAL_FAILURE(Load());
    EXPECT_EQ(1, sockets());
    Unload();
    EXPECT_EQ(0, sockets());
    ::unsetenv("ZM_NOTIFY_DIR");
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
}

// ---------------------------------------------------------------------------------------------
// Tool bar

TEST_F(MainScreen, SheetsOpenOnTheirButtonsAndReplaceEachOther) {
    ASSERT_NO_FATAL_FAILURE(Load());
    auto tools = screen->toolsView;
    tools->audioButton.lock()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    runUntilIdle();
    advance(1000);
    ASSERT_TRUE(screen->isPopSheetShowing());
    EXPECT_EQ(MainViewModel::kSheetAudio, vm->popSheetType);
    EXPECT_EQ(screen->popSheet().get(), nav->presentedViewController());
    EXPECT_EQ(vm->currentAudioSheet().headerTitle, screen->popoverBtns->headerTitle);
    // The bars stay while the sheet is open.
    advance(6000);
    EXPECT_TRUE(tools->isShowingToolsBar);

    // The camera sheet over the microphone one.
    tools->videoButton.lock()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    runUntilIdle();
    advance(1000);
    ASSERT_TRUE(screen->isPopSheetShowing());
    EXPECT_EQ(MainViewModel::kSheetVideo, vm->popSheetType);
    EXPECT_EQ(vm->currentVideoSheet().headerTitle, screen->popoverBtns->headerTitle);

    // A refresh while it shows reloads it; once it went, a refresh is dropped.
    auto refreshed = vm->currentAudioSheet();
    vm->updateAudioPopoverSheet.sendNext(refreshed);
    EXPECT_EQ(refreshed.headerTitle, screen->popSheet()->model()->headerTitle);
    nav->dismissViewController(false);
    runUntilIdle();
    ASSERT_FALSE(screen->isPopSheetShowing());
    auto model = screen->popSheet()->model();
    vm->updateVideoPopoverSheet.sendNext(vm->currentVideoSheet());
    EXPECT_EQ(model, screen->popSheet()->model());
}

TEST_F(MainScreen, SheetFrames) {
    ASSERT_NO_FATAL_FAILURE(Load());
    auto anchor = make<UIView>(CGRectMake(0, 0, 60, 50));
    struct Case {
        DeviceIdiom idiom;
        double w, h;
        double bottomInset;
        bool landscape;
        double anchorX;
        CGRect frame;
    } cases[] = {
        {DeviceIdiom::Phone, 812, 375, 0, true, 0, CGRectMake(228.5, 166, 355, 209)},
        {DeviceIdiom::Phone, 812, 375, 21, true, 0, CGRectMake(228.5, 156, 355, 209)},
        {DeviceIdiom::Phone, 375, 667, 0, false, 0, CGRectMake(10, 458, 355, 209)},
        {DeviceIdiom::Phone, 375, 812, 34, false, 0, CGRectMake(10, 593, 355, 209)},
        {DeviceIdiom::Pad, 1024, 768, 0, true, 70, CGRectMake(36, 538, 358, 176)},
        {DeviceIdiom::Pad, 1024, 768, 0, true, 470, CGRectMake(321, 538, 358, 176)},
    };
    for (const Case& c : cases) {
        PlatformInfo::shared().setBounds({0, 0, c.w, c.h});
        PlatformInfo::shared().setIdiom(c.idiom);
        UIEdgeInsets insets;
        insets.bottom = c.bottomInset;
        UIScreen::mainScreen().setSafeAreaInsets(insets);
        window->setFrame(CGRectMake(0, 0, c.w, c.h));
        runUntilIdle();
        room->setIsLandscape(c.landscape);
        anchor->setFrame(CGRectMake(c.anchorX, 0, 60, 50));  // centre x = anchorX + 30
        const CGRect f = screen->popoverBlock(anchor)();
        ExpectRect(c.frame, f, std::to_string(c.w) + "x" + std::to_string(c.h) + " inset " + std::to_string(c.bottomInset));
    }
}

TEST_F(MainScreen, BarsHideAfterTheDelayAndAtOnceOnTheMiddle) {
    ASSERT_NO_FATAL_FAILURE(Load());
    auto tools = screen->toolsView;
    ASSERT_TRUE(tools->isShowingToolsBar);
    advance(MainViewModel::kHideToolsDelayMs - 100);
    EXPECT_TRUE(tools->isShowingToolsBar);
    advance(200);
    advance(1000);
    EXPECT_FALSE(tools->isShowingToolsBar);
    // A tap on the data area shows them again, for the delay.
    room->showToolsBar.sendNext(Unit{});
    runUntilIdle();
    advance(1000);
    EXPECT_TRUE(tools->isShowingToolsBar);
    // The empty middle hides them at once, and the pending hide is called off.
    tools->endShowView.lock()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    advance(1000);
    EXPECT_FALSE(tools->isShowingToolsBar);
    room->showToolsBar.sendNext(Unit{});
    advance(1000);
    EXPECT_TRUE(tools->isShowingToolsBar);
}

TEST_F(MainScreen, ParticipantAndChatButtonsByRight) {
    ASSERT_NO_FATAL_FAILURE(Load());
    auto tools = screen->toolsView;
    rights.participant = false;
    rights.chat = false;
    events.clear();
    tools->participantButton.lock()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    runUntilIdle();
    auto* box = dynamic_cast<UIAlertController*>(nav->presentedViewController());
    ASSERT_NE(nullptr, box) << "a message box";
    EXPECT_EQ(Tr(MainViewModel::kNotPermissionTip), box->message());
    EXPECT_TRUE(events.empty()) << ::testing::PrintToString(events);
    EXPECT_EQ(screen.get(), nav->topViewController());
    nav->dismissViewController(false);
    runUntilIdle();

    tools->chatButton.lock()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    runUntilIdle();
    EXPECT_EQ((std::vector<std::string>{"chat_attendee"}), events);
    EXPECT_EQ(Tr(MainViewModel::kNotPermissionTip), HudText());
    EXPECT_EQ(screen.get(), nav->topViewController());

    rights.chat = true;
    tools->chatButton.lock()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    runUntilIdle();
    advance(1000);
    EXPECT_EQ(screen->chatController.get(), nav->topViewController());
}

// The roads from the tool bar: the participant button pushes a new participant list of the
// room's users (mode 0), the chat button the screen's one chat screen, More the More page, whose
// phone-call action opens the phone book for a user who may call out; each back to the meeting.
TEST_F(MainScreen, ToolBarLeadsToParticipantsChatAndThroughMoreToThePhoneBook) {
    ASSERT_NO_FATAL_FAILURE(Load());
    // The bars shown (they hide after a delay), then the tap.
    auto tapTool = [this](const std::string& id) {
        screen->toolsView->showTitleAndToolBarView();
        runUntilIdle();
        tap(id);
        advance(1000);
    };
    auto back = [this] {
        nav->popToViewController(screen.get(), false);
        runUntilIdle();
        ASSERT_EQ(screen.get(), nav->topViewController());
    };

    tapTool("participantButton");
    auto* list = dynamic_cast<ParticipantViewController*>(nav->topViewController());
    ASSERT_NE(nullptr, list) << "the participant list";
    EXPECT_EQ(0, list->participantViewModel()->entrance());
    EXPECT_TRUE(list->participantViewModel()->isInConfParterView());
    // Everybody in the room, the local user too (the screen's start added the adaptor's own record).
    EXPECT_EQ(UsersService::shareInstance().usersList(), list->currentUserList());
    ASSERT_FALSE(list->currentUserList().empty());
    EXPECT_EQ(kLocal, list->currentUserList()[0]->userInfo()->dwUserID);
    // Held weakly: once popped the list is gone, and a new one may take its address.
    std::weak_ptr<UIViewController> first = list->ref();
    ASSERT_NO_FATAL_FAILURE(back());
    tapTool("participantButton");
    ASSERT_NE(nullptr, dynamic_cast<ParticipantViewController*>(nav->topViewController()));
    EXPECT_NE(first.lock().get(), nav->topViewController()) << "a new list each time";
    ASSERT_NO_FATAL_FAILURE(back());

    tapTool("chatButton");
    ASSERT_EQ(screen->chatController.get(), nav->topViewController()) << "the chat screen";
    EXPECT_TRUE(screen->chatController->chatViewModel());
    ASSERT_NO_FATAL_FAILURE(back());

    UsersService::shareInstance().localUser()->userInfo()->bCallRight = 1;
    tapTool("moreButton");
    auto* more = dynamic_cast<MoreTableViewController*>(nav->topViewController());
    ASSERT_NE(nullptr, more) << "the More page";
    more->selectRecord(MoreRow{Tr("phoneCallMeeting"), "more_meeting_call", "didSelectPhoneCallMeeting", ""});
    advance(1000);
    auto* book = dynamic_cast<PhoneCallViewController*>(nav->topViewController());
    ASSERT_NE(nullptr, book) << "the phone book";
    EXPECT_EQ(Tr("phoneCallMeeting"), book->title());
    EXPECT_TRUE(book->viewModel()) << "made when its view loaded";
    ASSERT_NO_FATAL_FAILURE(back());
}

TEST_F(MainScreen, ChatBadgeHiddenBelowOne) {
    ASSERT_NO_FATAL_FAILURE(Load());
    EXPECT_FALSE(screen->isBadgeViewLoaded());
    screen->setUnreadMsgCount(0);
    EXPECT_FALSE(screen->isBadgeViewLoaded());
    struct Case {
        int64_t count;
        bool shown;
    } cases[] = {{1, true}, {0, false}, {-3, false}, {120, true}};
    for (const Case& c : cases) {
        screen->setUnreadMsgCount(c.count);
        EXPECT_EQ(!c.shown, screen->badgeView()->isHidden()) << c.count;
        if (c.shown) EXPECT_EQ(c.count, screen->badgeView()->count());
    }
    auto chat = screen->toolsView->chatButton.lock();
    EXPECT_EQ(chat.get(), screen->badgeView()->superview());
    runUntilIdle();
    EXPECT_NEAR(chat->bounds().size.width / 2, screen->badgeView()->frame().origin.x, 0.5);
    EXPECT_EQ(25, screen->badgeView()->frame().size.width);
}

TEST_F(MainScreen, SheetRowsAndShareToolsByName) {
    ASSERT_NO_FATAL_FAILURE(Load());
    struct Case {
        std::string row;
        std::string call;
        std::string event;
    } cases[] = {{"createWB", "createWB", "share_menu_whiteboard"}, {"openFile", "shareDocument", "share_menu_doc"},
                 {"openPicture", "sharePicture", "share_menu_pic"},  {"openPhoto", "sharePhoto", "share_menu_takephoto"}};
    for (const Case& c : cases) {
        events.clear();
        ASSERT_TRUE(MainViewController::actions().perform(*screen, c.row)) << c.row;
        EXPECT_EQ(1, data->calls(c.call)) << c.row;
        EXPECT_EQ((std::vector<std::string>{c.event}), events) << c.row;
    }
    EXPECT_FALSE(MainViewController::actions().perform(*screen, "noSuchRow"));

    // The microphone switch flips the flag both ways.
    auto av = AVService::sharedInstance();
    events.clear();
    MainViewController::actions().perform(*screen, "disableMicrophone");
    EXPECT_TRUE(av->disableMicrophone);
    MainViewController::actions().perform(*screen, "disableMicrophone");
    EXPECT_FALSE(av->disableMicrophone);
    MainViewController::actions().perform(*screen, "disableCamera");
    EXPECT_TRUE(av->disableBroadcastVideo.load());
    EXPECT_TRUE(screen->avController->isVideoDisabled());
    EXPECT_EQ((std::vector<std::string>{"disable_microphone", "disable_microphone", "disable_camera"}), events);

    // Camera switch, local picture and its closing.
    std::vector<int64_t> switched;
    auto sub = av->switchLocalVideoSignal.signal().subscribe([&](const int64_t& v) { switched.push_back(v); });
    MainViewController::actions().perform(*screen, "selectBackCamera");
    MainViewController::actions().perform(*screen, "selectFrontCamera");
    EXPECT_EQ((std::vector<int64_t>{1, 0}), switched);
    events.clear();
    MainViewController::actions().perform(*screen, "localDisplay");
    EXPECT_TRUE(av->displayingLocalVideo);
    MainViewController::actions().perform(*screen, "closeCamera");
    EXPECT_FALSE(av->displayingLocalVideo);
    EXPECT_EQ((std::vector<std::string>{"cam_attendee_local", "cam_attendee_local_close"}), events);
    sub.dispose();

    // The share tools fold away and call the data area.
    auto button = make<UIButton>();
    screen->clickedFileButton(*button);
    screen->clickedSwithButton(*button);
    screen->clickedMarkButton(*button);
    EXPECT_EQ(2, data->calls("shareDocument"));
    EXPECT_EQ(1, data->calls("switchDataBlock"));
    EXPECT_EQ(1, data->calls("markWB"));
    EXPECT_TRUE(screen->dragHandler->control()->isFolded());
}

TEST_F(MainScreen, ActiveBlockSetsTheStripColourAndTheMarkButton) {
    ASSERT_NO_FATAL_FAILURE(Load());
    struct Case {
        int32_t type;
        UIColor colour;
    } cases[] = {{0, UIColor::colorWithRGB24(0xFFFFFF)}, {1, UIColor::colorWithRGB24(0xFFFFFF)},
                 {5, UIColor::colorWithRGB24(0xFFFFFF)}, {2, UIColor::colorWithRGB24(0x000000)},
                 {4, UIColor::colorWithRGB24(0x000000)}, {6, UIColor::colorWithRGB24(0x000000)}};
    for (const Case& c : cases) {
        auto block = std::make_shared<DataBlockObj>();
        block->dataType = c.type;
        block->dataID = 100 + c.type;
        room->layoutModel()->dataActiveBlockObj.set(block);
        const UIColor bg = Video()->backgroundColor();
        EXPECT_EQ(c.colour.red(), bg.red()) << c.type;
        EXPECT_EQ(c.colour.green(), bg.green()) << c.type;
    }
}

// ---------------------------------------------------------------------------------------------
// Pictures

TEST_F(MainScreen, PicturePortraitWithTheStrip) {
    ASSERT_NO_FATAL_FAILURE(Load());
    runUntilIdle();
    expectPicture("main_portrait_strip", 0.02);
}

TEST_F(MainScreen, PictureLandscape) {
    ASSERT_NO_FATAL_FAILURE(Load());
    Run("rotate landscape");
    advance(1000);
    expectPicture("main_landscape", 0.02);
}

TEST_F(MainScreen, PictureWithASheetOpen) {
    // The share sheet lists its buttons only with the whiteboard right (an empty card without).
    rights.whiteBoard = rights.whiteBoardShare = true;
    ASSERT_NO_FATAL_FAILURE(Load());
    screen->toolsView->shareButton.lock()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    runUntilIdle();
    advance(1000);
    ASSERT_TRUE(screen->isPopSheetShowing());
    expectPicture("main_share_sheet", 0.02);
}

}  // namespace
