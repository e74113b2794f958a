// The video tile over the fake media processor and render managers: what showing and hiding a
// tile asks of the core, the loading indicator and dimming, display modes, taps, and the name
// bar's geometry.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Classes/MeetingInside/AV/SingleVideoView.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/records/AppShell.h"
#include "platform/quartz/TextMeasurer.h"
#include "tests/Adaptor/MeetingCoreAdaptor/MeetingMediaFixture.h"

namespace {

using Lines = std::vector<std::string>;
using zmplatform::CGRect;

std::shared_ptr<BaseUser> User(uint64_t id, const std::string& name) {
    auto info = std::make_shared<RoomUserInfoObj>();
    info->dwUserID = id;
    info->strNickName = name;
    return BaseUser::baseUserWithUserInfo(info);
}

class TileTest : public avadaptortest::MeetingMediaFixture {
protected:
    void SetUp() override {
        MeetingMediaFixture::SetUp();
        Media();
        local = User(kLocal, "me");
        UsersService::shareInstance().setUserList({local, User(20, "user20")});
        tile = SingleVideoView::make(CGRect{{0, 0}, {160, 120}});
        Mark();
    }
    void TearDown() override {
        tile.reset();
        UsersService::destroy();
        MeetingMediaFixture::TearDown();
    }
    Lines Calls() { return Since({"MultiAVMP StartRecvMedia", "MultiAVMP PauseRecvMedia", "MultiAVMP StopRecvMedia",
                                  "VideoRenderManager AddRender", "VideoRenderManager PauseRender",
                                  "VideoRenderManager RemoveRender"}); }
    Lines Modes() { return Since({"VideoRenderManager SetDisplayMode"}); }
    std::string Id() const { return std::to_string(tile->viewModel()->renderID); }

    std::shared_ptr<BaseUser> local;
    std::shared_ptr<SingleVideoView> tile;
};

TEST_F(TileTest, ShowStartsThenResumesHidePausesAndStopEmptiesTheTile) {
    auto& vm = *tile->viewModel();
    vm.user.set(User(20, "user20"));
    vm.mediaID = 4;

    auto flags = AppDelegateFlags::shared();
    flags->isAppActived = false;
    tile->showView();
    EXPECT_TRUE(Calls().empty()) << "nothing starts in the background";
    flags->isAppActived = true;

    tile->showView();
    const std::string id = Id();
    ASSERT_NE("0", id);
    EXPECT_EQ((Lines{"VideoRenderManager AddRender 5 callback 200", "MultiAVMP StartRecvMedia 20 2 4 " + id}), Calls());
    EXPECT_TRUE(vm.videoDidReceive());
    EXPECT_TRUE(tile->loadingView()->isAnimating());
    EXPECT_TRUE(tile->maskLayer()->isHidden()) << "no dimming while loading";

    tile->showView();
    EXPECT_EQ((Lines{"VideoRenderManager PauseRender " + id + " 0", "MultiAVMP PauseRecvMedia 20 2 4 0"}), Calls());

    // The first picture hides the indicator.
    vm.renderNotifyCallback(zmplatform::Value());
    EXPECT_FALSE(tile->loadingView()->isAnimating());
    EXPECT_TRUE(tile->loadingView()->isHidden());

    tile->hideView(false);
    EXPECT_EQ((Lines{"VideoRenderManager PauseRender " + id + " 1", "MultiAVMP PauseRecvMedia 20 2 4 1"}), Calls());
    EXPECT_FALSE(tile->maskLayer()->isHidden());
    EXPECT_TRUE(tile->loadingView()->isAnimating());

    tile->hideView(true);
    EXPECT_EQ((Lines{"VideoRenderManager RemoveRender " + id, "MultiAVMP StopRecvMedia 20 2 4"}), Calls());
    EXPECT_FALSE(vm.user.get());
    EXPECT_FALSE(vm.videoDidReceive());
    EXPECT_TRUE(tile->maskLayer()->isHidden());
    EXPECT_TRUE(tile->loadingView()->isHidden());

    // An emptied tile: hiding and showing again call nothing.
    tile->hideView(true);
    tile->hideView(false);
    tile->showView();
    EXPECT_TRUE(Calls().empty());
}

TEST_F(TileTest, TilesThatMustNotReceiveCallNothing) {
    const struct {
        const char* what;
        std::shared_ptr<BaseUser> user;
        bool show;
    } cases[] = {
        {"empty tile", nullptr, true},
        {"user id 0", User(0, "nobody"), true},
        {"the local user's tile", local, true},
        {"never started", User(20, "user20"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto t = SingleVideoView::make(CGRect{{0, 0}, {160, 120}});
        t->viewModel()->user.set(c.user);
        Mark();
        if (c.show) t->showView();
        t->hideView(false);
        t->hideView(true);
        t->viewModel()->isLargeView.set(true);
        t->viewModel()->setVideoDisplayModel();
        t->viewModel()->pauseReceiveVideo(true);
        EXPECT_TRUE(Since({"MultiAVMP", "VideoRenderManager"}).empty());
    }
}

TEST_F(TileTest, DisplayModeFillsTheLargeOrFullTileAndFitsTheOthers) {
    auto& vm = *tile->viewModel();
    vm.user.set(User(20, "user20"));
    tile->showView();
    const std::string id = Id();
    EXPECT_EQ(Lines{"VideoRenderManager SetDisplayMode " + id + " 2"}, Modes());
    vm.isLargeView.set(true);
    EXPECT_EQ(Lines{"VideoRenderManager SetDisplayMode " + id + " 3"}, Modes());
    vm.isLargeView.set(true);
    EXPECT_TRUE(Modes().empty()) << "the same value again sends nothing";
    vm.isLargeView.set(false);
    EXPECT_EQ(Lines{"VideoRenderManager SetDisplayMode " + id + " 2"}, Modes());
    vm.isFull = true;
    vm.setVideoDisplayModel();
    EXPECT_EQ(Lines{"VideoRenderManager SetDisplayMode " + id + " 3"}, Modes());
}

TEST_F(TileTest, TapsCarryTheTileAndDoubleTapsAskForOrLeaveFullScreen) {
    auto& vm = *tile->viewModel();
    auto taps = std::make_shared<zmplatform::rx::Subject<SingleVideoViewModel::TapInfo>>();
    auto full = std::make_shared<zmplatform::rx::Subject<SingleVideoViewModel::StreamInfo>>();
    auto exitFull = std::make_shared<zmplatform::rx::Subject<SingleVideoViewModel::StreamInfo>>();
    vm.singleTapGestureSignal = taps;
    vm.singleViewFullScreenSignal = full;
    vm.singleViewExitFullScreenSignal = exitFull;
    std::vector<SingleVideoViewModel::TapInfo> tapped;
    std::vector<std::string> fullEvents;
    auto d1 = taps->signal().subscribe([&](const SingleVideoViewModel::TapInfo& t) { tapped.push_back(t); });
    auto d2 = full->signal().subscribe([&](const SingleVideoViewModel::StreamInfo& s) {
        fullEvents.push_back("full " + std::to_string(s.first) + " " + std::to_string(s.second));
    });
    auto d3 = exitFull->signal().subscribe([&](const SingleVideoViewModel::StreamInfo& s) {
        fullEvents.push_back("exit " + std::to_string(s.first) + " " + std::to_string(s.second));
    });

    vm.mediaID = 3;
    vm.singleTapGesture();  // empty tile: ids 0
    vm.doubleTapGestureSignal.sendNext(true);  // nothing without a user
    vm.user.set(User(20, "user20"));
    vm.isLargeView.set(true);
    vm.singleTapGesture();
    vm.doubleTapGestureSignal.sendNext(true);
    vm.isFull = true;
    vm.doubleTapGestureSignal.sendNext(true);

    ASSERT_EQ(2u, tapped.size());
    EXPECT_EQ(SingleVideoViewModel::TapInfo(false, 0, 0), tapped[0]);
    EXPECT_EQ(SingleVideoViewModel::TapInfo(true, 20, 3), tapped[1]);
    EXPECT_EQ((Lines{"full 20 3", "exit 20 3"}), fullEvents);
}

TEST_F(TileTest, NameBarHugsTheNameAndNeverOutgrowsTheTile) {
    zmplatform::TextMeasurer::setShared(std::make_shared<zmplatform::FixedTextMeasurer>());
    auto& vm = *tile->viewModel();
    const struct {
        std::string name;
        bool big;
        CGRect top, label;
    } cases[] = {
        // 0.6 x the font size a character: "abcd" at 11 is 26.4 wide.
        {"abcd", false, {{2, 2}, {36.4, 15}}, {{5, 0}, {26.4, 15}}},
        {"abcd", true, {{5, 5}, {48, 24}}, {{6, 0}, {36, 24}}},
        {std::string(60, 'w'), false, {{2, 2}, {156, 15}}, {{5, 0}, {146, 15}}},  // 160 - 14
        {std::string(60, 'w'), true, {{5, 5}, {150, 24}}, {{6, 0}, {138, 24}}},   // 160 - 22
        {"", false, {{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.size());
        vm.isLargeView.set(c.big);
        vm.user.set(User(20, c.name));
        const CGRect top = tile->topView()->frame(), label = tile->userNameLabel()->frame();
        EXPECT_NEAR(c.top.origin.x, top.origin.x, 0.01);
        EXPECT_NEAR(c.top.origin.y, top.origin.y, 0.01);
        EXPECT_NEAR(c.top.size.width, top.size.width, 0.01);
        EXPECT_NEAR(c.top.size.height, top.size.height, 0.01);
        EXPECT_NEAR(c.label.origin.x, label.origin.x, 0.01);
        EXPECT_NEAR(c.label.size.width, label.size.width, 0.01);
        EXPECT_NEAR(c.label.size.height, label.size.height, 0.01);
    }
    zmplatform::TextMeasurer::setShared(nullptr);
}

}  // namespace
