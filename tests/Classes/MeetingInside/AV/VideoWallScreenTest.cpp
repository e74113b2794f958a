// The video area on the screen harness, hosted as the meeting screen hosts it (a child controller
// whose view fills a VideoSmallView): the geometry of its hosts in both orientations and the three
// layouts, the strip buttons' touches outside the host, the tap that shows the tool bar, the
// throttled arrangement and full screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "Classes/MeetingInside/AV/AVViewController.h"
#include "Classes/MeetingInside/AV/VideoSmallView.h"
#include "Classes/MeetingInside/MeetingInsideService/AVService.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/logging/Logger.h"
#include "platform/quartz/TextMeasurer.h"
#include "platform/shell/UITestHarness.h"
#include "platform/uikit/Constraints.h"

namespace {

using namespace zmplatform;

// The process's lasting threads (the shared dispatch pool's workers, the log writer, what the
// camera and the AV service start once) start before the first test, so that the harness's
// thread count does not take them for threads a test left behind.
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
    }
};
const auto* g_warmUp = ::testing::AddGlobalTestEnvironment(new ProcessThreadsWarmUp);

// Counts the arrangements.
class CountingWall : public AVViewController {
public:
    void arrangeVideoView() override {
        ++arrangements;
        AVViewController::arrangeVideoView();
    }
    int arrangements = 0;
};

// The meeting screen's frame around the video area: the host fills the screen, or (stripOnly)
// only the strip's place, as the data layout has it.
class FakeMeetingScreen : public UIViewController {
public:
    explicit FakeMeetingScreen(bool stripOnly) : m_stripOnly(stripOnly) {}
    void viewDidLoad() override {
        addChildViewController(wall);
        host = make<VideoSmallView>();
        host->setAccessibilityIdentifier("smallVideoAreaView");
        view()->addSubview(host);
        host->addSubview(wall->viewRef());
        UIViewRef h = host;
        wall->view()->makeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(h); });
        place();
    }
    void place() {
        UIViewRef root = viewRef();
        const bool landscape = MeetingRoomService::shareInstance()->isLandscape();
        host->remakeConstraints([&](ConstraintMaker& make) {
            if (!m_stripOnly) {
                make.edges().equalTo(root);
            } else if (landscape) {
                make.top().right().bottom().equalTo(root);
                make.width().equalTo(AVViewController::landscapeStripThickness());
            } else {
                make.left().right().bottom().equalTo(root);
                make.height().equalTo(AVViewController::portraitStripThickness());
            }
        });
    }
    void viewWillTransitionToSize(CGSize size, UIViewControllerTransitionCoordinator& coordinator) override {
        UIViewController::viewWillTransitionToSize(size, coordinator);
        MeetingRoomService::shareInstance()->setIsLandscape(size.width > size.height);
        place();
    }
    std::shared_ptr<CountingWall> wall = make<CountingWall>();
    std::shared_ptr<VideoSmallView> host;

private:
    bool m_stripOnly;
};

class VideoWallScreen : public UITestHarness {
protected:
    void SetUp() override {
        UITestHarness::SetUp();
        room = MeetingRoomService::shareInstance();
        std::vector<std::shared_ptr<BaseUser>> list;
        for (uint64_t id : {7, 20, 21, 22}) {
            auto info = std::make_shared<RoomUserInfoObj>();
            info->dwUserID = id;
            info->strNickName = "user" + std::to_string(id);
            list.push_back(BaseUser::baseUserWithUserInfo(info));
        }
        UsersService::shareInstance().setUserList(list);
    }
    void TearDown() override {
        if (screen) screen->wall->stopCapture();
        screen.reset();
        room.reset();
        if (window) window->setRootViewController(nullptr);
        runUntilIdle();
        AVService::destory();
        MeetingRoomService::destroy();
        UsersService::destroy();
        UITestHarness::TearDown();
    }
    void Show(bool stripOnly = false) {
        screen = make<FakeMeetingScreen>(stripOnly);
        show(screen);
        advance(100);
    }
    AVViewController& Wall() { return *screen->wall; }
    CGRect In(const UIView& v, const UIView& to) { return v.convertRectToView(v.bounds(), &to); }
    std::shared_ptr<MeetingRoomService> room;
    std::shared_ptr<FakeMeetingScreen> screen;
};

// Both orientations x three layouts x the strip collapsed or not: the strip's thickness and
// length, the buttons 28 points outside it, the large view's edges and the empty tiles.
TEST_F(VideoWallScreen, GeometryOfTheHostsInEveryLayout) {
    const double portraitThick = 355.0 / 4 + 10, landscapeThick = 355.0 * 4 / 9 + 10, collapsed = 355.0 / 3 + 10;
    for (bool landscape : {false, true}) {
        if (landscape) Run("rotate landscape");
        for (int64_t layout : {0, 1, 2}) {
            for (int64_t small : {0, 1}) {
                SCOPED_TRACE(testing::Message() << (landscape ? "landscape" : "portrait") << " layout " << layout
                                                << " collapsed " << small);
                room->setIsLandscape(landscape);
                room->layoutModel()->smallVideoShow.set(small);
                room->layoutModel()->mainViewLayout.set(layout);
                Show();
                AVViewController& w = Wall();
                const CGSize view = w.view()->bounds().size;
                const CGRect strip = In(*w.videoScrollView, *w.view());
                const bool shortStrip = layout != 0 && small == 1;
                if (!landscape) {
                    EXPECT_NEAR(portraitThick, strip.size.height, 0.01);
                    EXPECT_NEAR(shortStrip ? collapsed : view.width, strip.size.width, 0.01);
                    EXPECT_NEAR(view.height - portraitThick, strip.origin.y, 0.01);
                    EXPECT_NEAR(0, strip.origin.x, 0.01);
                    EXPECT_NEAR(-28, w.hideButton->frame().origin.y, 0.01);
                    EXPECT_NEAR(0, w.hideButton->frame().origin.x, 0.01);
                    EXPECT_NEAR(strip.size.width - 40, w.expandButton->frame().origin.x, 0.01);
                } else {
                    EXPECT_NEAR(landscapeThick, strip.size.width, 0.01);
                    EXPECT_NEAR(shortStrip ? collapsed : 375, strip.size.height, 0.01);
                    EXPECT_NEAR(view.width - landscapeThick, strip.origin.x, 0.01);
                    EXPECT_NEAR(-28, w.hideButton->frame().origin.x, 0.01);
                    EXPECT_NEAR(0, w.hideButton->frame().origin.y, 0.01);
                    EXPECT_NEAR(strip.size.height - 40, w.expandButton->frame().origin.y, 0.01);
                }
                EXPECT_EQ(layout == 0, w.hideButton->isHidden());
                if (layout == 0) {
                    const CGRect large = In(*w.largeVideoView, *w.view());
                    EXPECT_NEAR(0, large.origin.x, 0.01);
                    EXPECT_NEAR(0, large.origin.y, 0.01);
                    if (!landscape) EXPECT_NEAR(strip.origin.y, large.size.height, 0.01);
                    else EXPECT_NEAR(strip.origin.x, large.size.width, 0.01);
                    EXPECT_EQ(w.largeVideoView.get(), w.videos[0]->superview());
                    EXPECT_TRUE(w.videos[0]->viewModel()->isLargeView.get());
                }
                const size_t tiles = layout == 0 ? 4 : layout == 1 ? 4 : small == 1 ? 1 : 3;
                EXPECT_EQ(tiles, w.videos.size());
                EXPECT_EQ(layout == 1, !w.splitVideoView->isHidden());
                EXPECT_EQ(layout == 1, w.videoScrollView->isHidden());
                if (layout == 1) {
                    const CGSize s = UIScreen::mainScreen().bounds().size;
                    const CGRect fourth = In(*w.videos[3], *w.splitVideoView);
                    EXPECT_NEAR(s.width / 2, fourth.origin.x, 0.01);
                    EXPECT_NEAR(s.height / 2, fourth.origin.y, 0.01);
                    EXPECT_NEAR(s.width / 2, fourth.size.width, 0.01);
                    EXPECT_NEAR(s.height / 2, fourth.size.height, 0.01);
                }
                screen->wall->stopCapture();
                window->setRootViewController(nullptr);
                screen.reset();
                runUntilIdle();
            }
        }
    }
}

// A fifth tile of the split grid lies right of the fourth, outside the grid.
TEST_F(VideoWallScreen, FifthSplitTileLiesOutsideTheGrid) {
    room->layoutModel()->mainViewLayout.set(1);
    Show();
    auto av = AVService::sharedInstance();
    for (uint64_t id : {20, 21, 22}) av->changeVideoStateSignal.sendNext({id, 0, 2});
    av->changeVideoStateSignal.sendNext({20, 1, 2});
    av->changeVideoStateSignal.sendNext({21, 1, 2});
    advance(200);
    AVViewController& w = Wall();
    ASSERT_EQ(5u, w.videos.size());
    const CGSize s = UIScreen::mainScreen().bounds().size;
    const CGRect fifth = In(*w.videos[4], *w.splitVideoView);
    EXPECT_NEAR(s.width, fifth.origin.x, 0.01);
    EXPECT_NEAR(0, fifth.origin.y, 0.01);
}

// The hide button stands 28 points above the strip, outside a host of the strip's height: a touch
// there reaches it; hidden, or with the host hidden, nothing takes it.
TEST_F(VideoWallScreen, ButtonsOutsideTheHostTakeTouches) {
    room->layoutModel()->mainViewLayout.set(2);
    Show(true);
    AVViewController& w = Wall();
    VideoSmallView& host = *screen->host;
    ASSERT_NEAR(355.0 / 4 + 10, host.bounds().size.height, 0.01);
    const CGPoint outside = w.hideButton->convertPointToView(CGPoint{20, 10}, &host);
    ASSERT_LT(outside.y, 0) << "the point lies above the host";
    EXPECT_EQ(w.hideButton.get(), host.hitTest(outside, nullptr));
    EXPECT_EQ(nullptr, host.hitTest(CGPoint{200, -10}, nullptr)) << "no button there";
    w.hideButton->setHidden(true);
    EXPECT_EQ(nullptr, host.hitTest(outside, nullptr));
    w.hideButton->setHidden(false);
    w.videoScrollView->setHidden(true);
    EXPECT_EQ(nullptr, host.hitTest(outside, nullptr)) << "a shown button of a hidden strip";
    w.videoScrollView->setHidden(false);
    host.setHidden(true);
    EXPECT_EQ(nullptr, host.hitTest(outside, nullptr));
    host.setHidden(false);
    // Through the window: the tap hides the video area.
    tap(CGPoint{window->convertPointFromView(outside, &host)});
    advance(500);
    EXPECT_EQ(1, room->layoutModel()->videoAreaDisply.get());
}

// The tap on the large (empty) tile of the video layout shows the meeting screen's tool bar; a
// tap on a small tile swaps it into the large place instead.
TEST_F(VideoWallScreen, TapOnTheVideoAreaShowsTheToolBar) {
    Show();
    int shown = 0;
    auto watch = room->showToolsBar.signal().subscribe([&](const rx::Unit&) { ++shown; });
    tap("largeVideoView");
    advance(500);
    EXPECT_EQ(1, shown);

    AVService::sharedInstance()->changeVideoStateSignal.sendNext({21, 0, 2});
    AVService::sharedInstance()->changeVideoStateSignal.sendNext({22, 0, 2});
    advance(200);
    ASSERT_EQ(22u, Wall().videos[1]->viewModel()->userID());
    tap(AVViewController::tileIdentifier(22, 0));
    advance(500);
    EXPECT_EQ(1, shown);
    EXPECT_EQ(22u, Wall().videos[0]->viewModel()->userID());
    EXPECT_TRUE(Wall().videos[0]->viewModel()->isLargeView.get());
    ASSERT_FALSE(room->layoutModel()->videoBlockList.get().empty());
    EXPECT_EQ(22u, room->layoutModel()->videoBlockList.get()[0]->dataID);
    watch.dispose();
}

// Three state reports within 0.1 s: three tiles, one arrangement.
TEST_F(VideoWallScreen, StateReportsInABurstArrangeOnce) {
    room->layoutModel()->mainViewLayout.set(2);
    Show();
    auto av = AVService::sharedInstance();
    const int before = screen->wall->arrangements;
    for (uint64_t id : {20, 21, 22}) {
        av->changeVideoStateSignal.sendNext({id, 0, 2});
        advance(30);
    }
    EXPECT_EQ(before, screen->wall->arrangements);
    advance(200);
    EXPECT_EQ(before + 1, screen->wall->arrangements);
    EXPECT_EQ(3u, Wall().videoScrollView->videoSubviews.size());
    EXPECT_EQ(21u, Wall().videos[1]->viewModel()->userID());
}

// A remote tile's double tap fills the meeting screen through the room's full-area block; the
// exit returns it; a layout out of range is the video layout; nothing happens after leaving.
TEST_F(VideoWallScreen, FullScreenGoesThroughTheRoomsBlock) {
    room->layoutModel()->mainViewLayout.set(2);
    Show();
    AVService::sharedInstance()->changeVideoStateSignal.sendNext({21, 3, 2});
    advance(200);
    AVViewController& w = Wall();
    auto tile = w.videos[0];
    ASSERT_EQ(21u, tile->viewModel()->userID());
    tile->viewModel()->doubleTapGestureSignal.sendNext(true);
    advance(400);
    EXPECT_TRUE(w.viewModel->isSingleVideoFullScreen);
    EXPECT_EQ(screen->view(), tile->superview());
    EXPECT_TRUE(room->layoutModel()->isFullLocalVideo.get());
    auto block = room->layoutModel()->fullVideoBlockObj.get();
    ASSERT_TRUE(block);
    EXPECT_EQ(21u, block->dataID);
    EXPECT_EQ(3u, block->userData);
    const CGRect full = In(*tile, *screen->view());
    EXPECT_NEAR(screen->view()->bounds().size.width, full.size.width, 0.01);

    tile->viewModel()->doubleTapGestureSignal.sendNext(true);  // full: the double tap leaves
    advance(400);
    EXPECT_FALSE(w.viewModel->isSingleVideoFullScreen);
    EXPECT_EQ(w.videoScrollView->scrollView().get(), tile->superview());
    EXPECT_EQ(0u, room->layoutModel()->fullVideoBlockObj.get()->dataID);

    // A block naming no tile changes nothing.
    auto none = std::make_shared<DataBlockObj>();
    none->dataID = 99;
    room->layoutModel()->fullVideoBlockObj.set(none);
    EXPECT_FALSE(w.viewModel->isSingleVideoFullScreen);

    room->layoutModel()->mainViewLayout.set(7);
    advance(100);
    EXPECT_EQ(4u, w.videos.size()) << "7 is taken as the video layout";
    EXPECT_EQ(w.largeVideoView.get(), w.videos[0]->superview());

    room->exitMeetingRoomSubject.sendNext(rx::Unit{});
    AVService::sharedInstance()->changeVideoStateSignal.sendNext({22, 0, 2});
    advance(200);
    EXPECT_EQ(-1, w.indexOfVideo(22, 0));
}

}  // namespace

namespace {

// The meeting screen gives the wall up while an arrangement waits in the throttle: the wall and
// its preview go (the camera with them: the harness finds no thread left), and the waiting
// arrangement and later reports do nothing.
TEST_F(VideoWallScreen, AReleasedWallLeavesNoCameraOrPendingArrangement) {
    room->layoutModel()->mainViewLayout.set(2);
    Show();
    std::weak_ptr<AVViewController> weak = screen->wall;
    std::weak_ptr<MyVideoView> weakPreview = screen->wall->myVideo();
    EXPECT_TRUE(weakPreview.lock());
    AVService::sharedInstance()->changeVideoStateSignal.sendNext({20, 0, 2});
    advance(30);
    screen.reset();
    window->setRootViewController(nullptr);
    runUntilIdle();
    advance(300);
    EXPECT_FALSE(weak.lock());
    EXPECT_FALSE(weakPreview.lock());
    AVService::sharedInstance()->changeVideoStateSignal.sendNext({21, 0, 2});
    advance(300);
}
}  // namespace

namespace {

// The wall as a person sees it in three layouts, against golden pictures: the video layout in
// portrait (the large view over the strip), the split grid in portrait, and the data layout in
// landscape with the strip collapsed to one tile. Two participants' tiles (still loading: no room
// media here) and the empty ones.
class VideoWallPicture : public VideoWallScreen {
protected:
    void SetUp() override {
        VideoWallScreen::SetUp();
        TextMeasurer::setShared(std::make_shared<FixedTextMeasurer>());
        TextMeasurer::forgetKeptLayouts();
        goldenFolder = ZM_AV_GOLDEN_DIR;
        window->setBackgroundColor(UIColor::whiteColor());
    }
    void TearDown() override {
        VideoWallScreen::TearDown();
        TextMeasurer::setShared(nullptr);
        TextMeasurer::forgetKeptLayouts();
    }
    void TwoParticipants() {
        auto av = AVService::sharedInstance();
        av->changeVideoStateSignal.sendNext({20, 0, 2});
        av->changeVideoStateSignal.sendNext({21, 0, 2});
        advance(500);
        runUntilIdle();
    }
};

TEST_F(VideoWallPicture, ThreeLayouts) {
    const struct {
        const char* name;
        bool landscape;
        int64_t layout;
        int64_t collapsed;
        size_t tiles;
    } cases[] = {
        {"wallVideoPortrait", false, 0, 0, 4},
        {"wallSplitPortrait", false, 1, 0, 4},
        {"wallDataLandscapeCollapsed", true, 2, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.landscape) Run("rotate landscape");
        room->setIsLandscape(c.landscape);
        room->layoutModel()->smallVideoShow.set(c.collapsed);
        room->layoutModel()->mainViewLayout.set(c.layout);
        Show(c.layout == 2);
        TwoParticipants();
        EXPECT_EQ(c.tiles, Wall().videos.size());
        expectPicture(c.name, 0.01);
        screen->wall->stopCapture();
        window->setRootViewController(nullptr);
        screen.reset();
        runUntilIdle();
    }
}

}  // namespace
