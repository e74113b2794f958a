// The meeting tool bar on the screens of the test harness, the services' states set directly:
// its buttons by product type, the button looks by state, right and network with their tips,
// the bars' geometry by orientation and notch, the show and hide slides, and its pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "Adaptor/RolePermissionEngineManager/RolePermissionManager.h"
#include "Classes/Base/ZMAppHUD.h"
#include "Classes/MeetingInside/Main/MainMeetingRoomToolView.h"
#include "Classes/MeetingInside/Main/MainRights.h"
#include "Classes/MeetingInside/MeetingInsideService/AVService.h"
#include "Classes/MeetingInside/MeetingInsideService/BaseUser.h"
#include "Classes/MeetingInside/DataArea/DataAreaView/DataBlockView.h"
#include "Classes/MeetingInside/MeetingInsideService/DataAreaService.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/NetworkSettings.h"
#include "Classes/records/ZMAppGlobalVariables.h"
#include "meetingcore/records/VideoChannel.h"
#include "platform/Console.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/hud/ProgressHUD.h"
#include "platform/shell/UITestHarness.h"
#include "platform/uikit/UIViewController.h"

using namespace zmplatform;

namespace {

constexpr uint64_t kLocal = 10;

std::string Tr(const std::string& key) { return ZMCommonString::getCommonStringByKey(key); }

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
        AVService::sharedInstance();
        AVService::destory();
    }
};
const auto* g_warmUp = ::testing::AddGlobalTestEnvironment(new ProcessThreadsWarmUp);

std::vector<std::string>& ConsoleLines() {
    static std::vector<std::string> lines;
    return lines;
}
void CaptureConsole(const char* line) { ConsoleLines().emplace_back(line); }

// The application delegate whose window is the harness's key window (the notch test asks it).
class WindowDelegate : public UIApplicationDelegate {
public:
    explicit WindowDelegate(std::weak_ptr<UIWindow> window) : m_window(std::move(window)) {}
    UIWindowRef window() const override { return m_window.lock(); }

private:
    std::weak_ptr<UIWindow> m_window;
};

class ToolBar : public UITestHarness {
protected:
    void SetUp() override {
        UITestHarness::SetUp();
        if (HasFatalFailure()) return;
        goldenFolder = ZM_MAIN_GOLDEN_DIR;
        ConsoleLines().clear();
        ConsoleSetSink(&CaptureConsole);
        rights.audio = rights.video = rights.share = rights.participant = rights.chat = true;
        MainRights::setSource([this] { return rights; });
        UsersService::destroy();
        AVService::destory();
        DataAreaService::destroy();
        MeetingRoomService::destroy();
        room = MeetingRoomService::shareInstance();
        room->setProductType(0);
        UsersService::shareInstance().setUserList({BaseUser::baseUserWithUserInfo(Record(0, 0))});
        ZMAppGlobalVariables::shareInstance().setHowlCloseAudio(false);
        UsersService::shareInstance().setLastAudioState(0);
        UsersService::shareInstance().setLastVideoState(0);
        ZMNetworking::shareInstance()->networkSettingReceive.set(true);
        root = make<UIViewController>();
        root->view()->setBackgroundColor(UIColor::colorWithRGB24(0x808890));
        show(root);
        UIApplication::sharedApplication().setDelegate(std::make_shared<WindowDelegate>(window));
    }
    void TearDown() override {
        view.reset();
        root.reset();
        ZMAppHUD::hideHUD(false);
        runUntilIdle();
        ZMAppHUD::reset();
        MainRights::setSource(nullptr);
        room.reset();
        MeetingRoomService::destroy();
        DataAreaService::destroy();
        AVService::destory();
        UsersService::destroy();
        ConsoleSetSink(nullptr);
        // The bars and buttons settle in one layout: a view asking for layout on every pass
        // would never stop re-laying out the meeting screen.
        for (const std::string& line : ConsoleLines())
            EXPECT_EQ(std::string::npos, line.find("did not settle")) << line;
        UITestHarness::TearDown();
    }

    static std::shared_ptr<RoomUserInfoObj> Record(uint8_t audio, uint8_t video, uint8_t dataState = 0) {
        auto u = std::make_shared<RoomUserInfoObj>();
        u->dwUserID = kLocal;
        u->bUserRight = 2;
        u->bDataState = dataState;
        u->audioChannel->bState = audio;
        u->vclMgr->setVideoChannelManager(new CVideoChannelManager());
        VideoChannelObj channel;
        channel.bID = 1;
        channel.bState = video;
        channel.bHasVideo = 1;
        u->vclMgr->addChannel(&channel);
        return u;
    }
    std::shared_ptr<BaseUser> Local() { return UsersService::shareInstance().localUser(); }

    void Load() {
        view = MainMeetingRoomToolView::loadFromNib();
        ASSERT_TRUE(view);
        view->setFrame(root->view()->bounds());
        root->view()->addSubview(view);
        runUntilIdle();
    }
    // The hub's audio (or video) state event of a user, with the local record changed first
    // as the room's event does.
    void Audio(uint8_t state, uint64_t user = kLocal) {
        if (user == kLocal) Local()->userInfo()->audioChannel->bState = state;
        auto e = std::make_shared<insideUserAudioState>();
        e->dwStateUserID = static_cast<int64_t>(user);
        e->bAudioState = state;
        meetingInsideManager::instance().signalUserAudioState.sendNext(e);
        runUntilIdle();
    }
    void Video(uint8_t state) {
        Local()->setUserInfo(Record(Local()->userInfo()->audioChannel->bState, state));
        auto e = std::make_shared<insideOnUserVideoState>();
        e->dwStateUserID = kLocal;
        e->bState = state;
        e->bID = 1;
        meetingInsideManager::instance().signalUserVideoState.sendNext(e);
        runUntilIdle();
    }
    // The tip on screen now ("" when none), taken away.
    std::string Tip() {
        auto hud = ZMAppHUD::hud();
        std::string text = hud && hud->superview() && hud->label() ? hud->label()->text() : "";
        ZMAppHUD::hideHUD(false);
        if (hud) hud->removeFromSuperview();
        runUntilIdle();
        return text;
    }
    struct Look {
        std::string normal, focused, colour, title;
        bool operator==(const Look&) const = default;
    };
    static Look LookOf(const CustomToolBarButton& b) {
        return {b.imageNameForState(UIControlState::Normal), b.imageNameForState(UIControlState::Highlighted),
                b.titleHexColor(), b.titleForState(UIControlState::Normal)};
    }
    CGRect FrameOf(const char* id) {
        UIView* v = view->viewWithAccessibilityIdentifier(id);
        return v ? v->frame() : CGRectMake(-1, -1, -1, -1);
    }

    MainRights rights;
    std::shared_ptr<MeetingRoomService> room;
    std::shared_ptr<UIViewController> root;
    std::shared_ptr<MainMeetingRoomToolView> view;
};

TEST_F(ToolBar, ButtonsByProductType) {
    for (int64_t type : {0, 1, 2}) {
        room->setProductType(type);
        Load();
        std::vector<std::string> ids;
        for (const auto& b : view->toolsButtons) ids.push_back(b->accessibilityIdentifier());
        std::vector<std::string> expected = {"audioButton", "videoButton", "shareButton", "participantButton", "chatButton",
                                             "moreButton"};
        if (type == 2) expected.erase(expected.begin() + 1);
        EXPECT_EQ(expected, ids) << type;
        EXPECT_EQ(ids.size(), view->bottomToolsView.lock()->arrangedSubviews().size());
        EXPECT_EQ(type == 2, view->videoButton.lock() == nullptr) << "no video button for product type 2";
        EXPECT_TRUE(view->isShowingToolsBar);
        view->removeFromSuperview();
        view.reset();
    }
}

TEST_F(ToolBar, AudioLooksAndTips) {
    Load();
    auto b = view->audioButton.lock();
    EXPECT_EQ((Look{"mic_normal", "mic_normal_focus", "ffffff", Tr("Audio")}), LookOf(*b));
    struct Row {
        uint8_t state;
        uint64_t lastState;
        bool howl;
        Look look;
        std::string tip;
    };
    const Row rows[] = {
        {2, 0, false, {"mic_selected", "mic_selected_focus", "19c576", Tr("Audio")}, Tr("Speaking")},
        {1, 2, false, {"mic_waiting", "mic_selected_focus", "19c576", Tr("Audio")}, Tr("ApplyToSpeak")},
        {0, 1, false, {"mic_normal", "mic_normal_focus", "ffffff", Tr("Audio")}, Tr("GiveUpApply")},
        {2, 0, false, {"mic_selected", "mic_selected_focus", "19c576", Tr("Audio")}, Tr("Speaking")},
        {0, 2, true, {"mic_normal", "mic_normal_focus", "ffffff", Tr("Audio")}, ""},  // the howling detector closed it
        {2, 0, false, {"mic_selected", "mic_selected_focus", "19c576", Tr("Audio")}, Tr("Speaking")},
        {0, 2, false, {"mic_normal", "mic_normal_focus", "ffffff", Tr("Audio")}, Tr("GiveUpSpeak")},  // the next close
        {5, 0, false, {"mic_normal", "mic_normal_focus", "ffffff", Tr("Audio")}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.state));
        UsersService::shareInstance().setLastAudioState(row.lastState);
        if (row.howl) ZMAppGlobalVariables::shareInstance().setHowlCloseAudio(true);
        Audio(row.state);
        EXPECT_EQ(row.look, LookOf(*b));
        EXPECT_EQ(row.tip, Tip());
    }
    EXPECT_FALSE(ZMAppGlobalVariables::shareInstance().isHowlCloseAudio()) << "cleared when used";

    Audio(1, kLocal + 1);
    EXPECT_EQ("mic_normal", LookOf(*b).normal) << "another user's state";
    Audio(5);
    EXPECT_EQ("", Tip()) << "a repeated state changes nothing";

    // Disabling the microphone and enabling it again.
    Audio(2);
    Tip();
    AVService::sharedInstance()->disableMicrophone = true;
    view->avFlagsChanged();
    EXPECT_EQ((Look{"mic_disable_hardware", "mic_selected_focus", "ffffff", Tr("Disabled")}), LookOf(*b));
    Audio(0);
    EXPECT_EQ("mic_disable_hardware", LookOf(*b).normal) << "a state change keeps the disabled look";
    AVService::sharedInstance()->disableMicrophone = false;
    view->avFlagsChanged();
    EXPECT_EQ((Look{"mic_normal", "mic_normal_focus", "ffffff", Tr("Audio")}), LookOf(*b));

    // Without the audio right.
    rights.audio = false;
    Audio(2);
    EXPECT_EQ("mic_normal_disable", LookOf(*b).normal);
    EXPECT_EQ("5B6371", LookOf(*b).colour);
}

TEST_F(ToolBar, VideoLooksByStateDisplayAndNetwork) {
    Load();
    auto b = view->videoButton.lock();
    auto av = AVService::sharedInstance();
    EXPECT_EQ((Look{"camera_normal", "camera_normal_focus", "ffffff", Tr("Video")}), LookOf(*b));
    Video(2);
    EXPECT_EQ((Look{"toolbar_camera_selected", "toolbar_camera_selected_focus", "19c576", Tr("Video")}), LookOf(*b));
    ZMNetworking::shareInstance()->networkSettingReceive.set(false);
    runUntilIdle();
    EXPECT_EQ((Look{"camera_normal", "camera_normal_focus", "ffffff", Tr("Video")}), LookOf(*b))
        << "receiving not allowed on this network";
    ZMNetworking::shareInstance()->networkSettingReceive.set(true);
    runUntilIdle();
    av->displayingLocalVideo = true;
    view->avFlagsChanged();
    EXPECT_EQ((Look{"toolbar_camera_view_applied", "toolbar_camera_view_applied_pressed", "19c576", Tr("Video")}),
              LookOf(*b))
        << "the colour is left as it was";
    av->displayingLocalVideo = false;
    view->avFlagsChanged();
    Tip();
    Video(1);
    EXPECT_EQ((Look{"toolbar_camera_waiting", "toolbar_camera_selected_focus", "ffffff", Tr("Video")}), LookOf(*b));
    EXPECT_EQ(Tr("ApplyToBroadcastVideo"), Tip());
    UsersService::shareInstance().setLastVideoState(1);
    Video(0);
    EXPECT_EQ("camera_normal", LookOf(*b).normal);
    EXPECT_EQ(Tr("GiveUpApply"), Tip());
    Video(7);
    EXPECT_EQ("camera_normal", LookOf(*b).normal) << "an unknown state";

    av->disableBroadcastVideo = true;
    view->avFlagsChanged();
    EXPECT_EQ((Look{"camera_disable_icon", "camera_normal_focus", "ffffff", Tr("Disabled")}), LookOf(*b));
    av->disableBroadcastVideo = false;
    view->avFlagsChanged();
    EXPECT_EQ(Tr("Video"), LookOf(*b).title);
    rights.video = false;
    Video(2);
    EXPECT_EQ("camera_normal_disable", LookOf(*b).normal);
    EXPECT_EQ("5B6371", LookOf(*b).colour);
}

TEST_F(ToolBar, ShareParticipantsAndChatLooksFollowRightsAndSharing) {
    room->setProductType(1);
    Load();
    auto share = view->shareButton.lock();
    EXPECT_EQ((Look{"share_normal", "share_normal_focus", "ffffff", Tr("Share")}), LookOf(*share));

    // The presenter with the data area as main view and a data block: sharing.
    Local()->userInfo()->bDataState = 2;
    room->layoutModel()->mainViewLayout.set(2);
    EXPECT_EQ("share_normal", LookOf(*share).normal) << "product type 1 needs a data block";
    DataAreaService::instance()->dataBlockViewArray.set({zmplatform::make<DataBlockView>()});
    EXPECT_EQ((Look{"share_close", "share_close_focus", "19c576", Tr("Share")}), LookOf(*share));
    DataAreaService::instance()->dataBlockViewArray.set({});
    EXPECT_EQ("share_normal", LookOf(*share).normal) << "the last block closed";

    // Rights through the permission notices.
    rights.share = rights.participant = rights.chat = false;
    NotificationCenter::defaultCenter().post(RolePermissionManager::kNotificationPermissionChange);
    runUntilIdle();
    EXPECT_EQ((Look{"share_pressed_disable", "share_pressed_disable", "5B6371", Tr("Share")}), LookOf(*share));
    EXPECT_EQ((Look{"participant_disable", "participant_disable", "5B6371", Tr("Attender")}),
              LookOf(*view->participantButton.lock()));
    EXPECT_EQ((Look{"chat_normal_disable", "chat_focus", "5B6371", Tr("Chat")}), LookOf(*view->chatButton.lock()));
    rights.participant = rights.chat = true;
    NotificationCenter::defaultCenter().post(RolePermissionManager::kNotificationPermissionChange);
    runUntilIdle();
    EXPECT_EQ((Look{"participant_normal", "participant_focus", "ffffff", Tr("Attender")}),
              LookOf(*view->participantButton.lock()));
    EXPECT_EQ((Look{"chat_normal", "chat_focus", "FFFFFF", Tr("Chat")}), LookOf(*view->chatButton.lock()));
}

TEST_F(ToolBar, HidingSlidesTheBarsOutAndShowingBack) {
    Load();
    std::vector<bool> statusHidden;
    auto sub = view->statueBarHidden.signal().subscribe([&](const bool& h) { statusHidden.push_back(h); });
    EXPECT_EQ(CGRectMake(0, 0, 375, 64), FrameOf("headView"));
    EXPECT_EQ(CGRectMake(0, 613, 375, 54), FrameOf("bottomContainerView"));
    EXPECT_EQ(CGRectMake(0, 64, 375, 549), FrameOf("endShowView"));

    room->setIsLandscape(true);
    view->orientationChanged();
    EXPECT_EQ(CGRectMake(0, 0, 375, 40), FrameOf("headView"));
    view->hideTitleAndToolBarView();
    runUntilIdle();
    EXPECT_FALSE(view->isShowingToolsBar);
    EXPECT_EQ(CGRectMake(0, -40, 375, 40), FrameOf("headView")) << "up by 40 in landscape";
    EXPECT_EQ(CGRectMake(0, 667, 375, 54), FrameOf("bottomContainerView"));
    EXPECT_FALSE(view->isHidden()) << "hidden when the slide ends";
    advance(300);
    EXPECT_TRUE(view->isHidden());

    view->showTitleAndToolBarView();
    runUntilIdle();
    EXPECT_FALSE(view->isHidden());
    EXPECT_EQ(CGRectMake(0, 0, 375, 40), FrameOf("headView"));
    // A hide whose slide is overtaken by a show leaves the view on screen.
    view->hideTitleAndToolBarView();
    view->showTitleAndToolBarView();
    advance(300);
    EXPECT_FALSE(view->isHidden());
    EXPECT_EQ((std::vector<bool>{true, false, true, false}), statusHidden);
    sub.dispose();
}

TEST_F(ToolBar, RotationDuringTheSlides) {
    Load();
    // Turned while the bars slide out: they end out of sight by the landscape height.
    view->hideTitleAndToolBarView();
    advance(100);
    room->setIsLandscape(true);
    view->orientationChanged();
    EXPECT_EQ(CGRectMake(0, -40, 375, 40), FrameOf("headView"));
    EXPECT_EQ(CGRectMake(0, 667, 375, 54), FrameOf("bottomContainerView"));
    advance(200);
    EXPECT_TRUE(view->isHidden());
    // Turned back while they slide in: shown at the portrait height.
    view->showTitleAndToolBarView();
    advance(100);
    room->setIsLandscape(false);
    view->orientationChanged();
    advance(200);
    EXPECT_FALSE(view->isHidden());
    EXPECT_EQ(CGRectMake(0, 0, 375, 64), FrameOf("headView"));
    EXPECT_EQ(CGRectMake(0, 613, 375, 54), FrameOf("bottomContainerView"));
    EXPECT_EQ(CGRectMake(0, 64, 375, 549), FrameOf("endShowView"));
}

TEST_F(ToolBar, ButtonTitleCentredUnderTheImage) {
    Load();
    auto b = view->audioButton.lock();
    b->removeFromSuperview();
    EXPECT_EQ(CGRectMake(0, 35, 55, 14), b->titleViewFrame) << "the width the button had when arranged";
    b->setFrame(CGRectMake(0, 0, 70, 55));
    b->layoutIfNeeded();
    EXPECT_EQ(CGRectMake(21.5, 8, 27, 27), b->imageView()->frame());
    EXPECT_EQ(CGRectMake(7.5, 35, 55, 14), b->titleLabel()->frame());
    EXPECT_EQ(NSTextAlignment::Center, b->titleLabel()->textAlignment());
}

TEST_F(ToolBar, PortraitPicture) {
    room->currentRoomInfo()->strRoomName = "Weekly review";
    Load();
    expectPicture("tool_bar_portrait", 0.01);
}

TEST_F(ToolBar, LandscapePicture) {
    room->currentRoomInfo()->strRoomName = "Weekly review";
    Load();
    UIDevice::currentDevice().setOrientation(UIDeviceOrientation::LandscapeLeft);
    runUntilIdle();
    view->setFrame(root->view()->bounds());
    room->setIsLandscape(true);
    view->orientationChanged();
    runUntilIdle();
    expectPicture("tool_bar_landscape", 0.01);
}

class NotchToolBar : public ToolBar {
protected:
    Profile profile() const override { return Profile::of(UIDeviceProfile::notchPhone()); }
};

TEST_F(NotchToolBar, BarsAreTallerAndHideByTheirHeight) {
    room->currentRoomInfo()->strRoomName = "Weekly review";
    Load();
    EXPECT_EQ(CGRectMake(0, 0, 375, 88), FrameOf("headView"));
    EXPECT_EQ(CGRectMake(0, 738, 375, 74), FrameOf("bottomContainerView"));
    expectPicture("tool_bar_notch", 0.01);
    view->hideTitleAndToolBarView();
    runUntilIdle();
    EXPECT_EQ(CGRectMake(0, -88, 375, 88), FrameOf("headView"));
    EXPECT_EQ(CGRectMake(0, 812, 375, 74), FrameOf("bottomContainerView"));
}

}  // namespace
