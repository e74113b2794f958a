// The video area's view model (tap routing, trimming to the room's broadcast count, video block
// positions) over the fake media components, and the strip's geometry, visible window and
// snapping on the screen harness.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Classes/MeetingInside/AV/AVViewModel.h"
#include "Classes/MeetingInside/AV/CustomScrollView.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "platform/shell/UITestHarness.h"
#include "tests/Adaptor/MeetingCoreAdaptor/MeetingMediaFixture.h"

namespace {

using zmplatform::CGPoint;
using zmplatform::CGRect;

class VideoAreaModelTest : public avadaptortest::MeetingMediaFixture {
protected:
    void SetUp() override {
        MeetingMediaFixture::SetUp();
        room = MeetingRoomService::shareInstance();
        vm = ZMViewModel::create<AVViewModel>();
    }
    void TearDown() override {
        vm.reset();
        room.reset();
        MeetingRoomService::destroy();
        UsersService::destroy();
        MeetingMediaFixture::TearDown();
    }
    std::shared_ptr<MeetingRoomService> room;
    std::shared_ptr<AVViewModel> vm;
};

TEST_F(VideoAreaModelTest, SingleTapShowsTheToolBarOrSwapsWithTheLargeVideo) {
    const struct {
        bool large;
        int64_t layout;
        uint64_t user;
        int toolBar;
        int swaps;
    } cases[] = {
        {true, 0, 20, 1, 0}, {false, 1, 20, 1, 0}, {false, 0, 20, 0, 1}, {false, 0, 0, 0, 0}, {true, 0, 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.large << " layout " << c.layout << " user " << c.user);
        room->layoutModel()->mainViewLayout.set(c.layout);
        int toolBar = 0;
        std::vector<AVViewModel::StreamInfo> swaps;
        auto d1 = room->showToolsBar.signal().subscribe([&](const zmplatform::rx::Unit&) { ++toolBar; });
        auto d2 = vm->switchSmallAndLargeVideoSignal()->signal().subscribe(
            [&](const AVViewModel::StreamInfo& s) { swaps.push_back(s); });
        vm->singleTapGestureSignal->sendNext(AVViewModel::TapInfo{c.large, c.user, 7});
        d1.dispose();
        d2.dispose();
        EXPECT_EQ(c.toolBar, toolBar);
        ASSERT_EQ(size_t(c.swaps), swaps.size());
        if (c.swaps) EXPECT_EQ(AVViewModel::StreamInfo(c.user, 7), swaps[0]);
    }
}

TEST_F(VideoAreaModelTest, OverflowTrimsOneNonPresenterAtATime) {
    c.GetCurrentRoomConfig().dwVideoBrdCount = 2;
    std::vector<std::shared_ptr<BaseUser>> users;
    for (uint64_t id : {kLocal, 20u, 21u, 22u}) {
        auto info = std::make_shared<RoomUserInfoObj>();
        info->dwUserID = id;
        info->bDataState = id == 20 ? 2 : 0;  // 20 presents
        users.push_back(BaseUser::baseUserWithUserInfo(info));
    }
    UsersService::shareInstance().setUserList(users);
    auto media = [](uint64_t user) { return std::make_shared<UserMediaInfoObj>(UserMediaInfoObj{user, 0}); };
    auto ids = [&] {
        std::vector<uint64_t> out;
        for (const auto& m : vm->userMediaInfos()) out.push_back(m->userID);
        return out;
    };
    // 99 is not in the list: skipped, never removed.
    vm->userMediaInfos() = {media(99), media(20), media(21), media(22)};
    vm->deleteOverflowedVideo();
    EXPECT_EQ((std::vector<uint64_t>{99, 20, 22}), ids());
    vm->deleteOverflowedVideo();
    EXPECT_EQ((std::vector<uint64_t>{99, 20}), ids());
    vm->deleteOverflowedVideo();
    EXPECT_EQ((std::vector<uint64_t>{99, 20}), ids()) << "within the limit";

    vm->userMediaInfos() = {media(20), media(21), media(22)};
    vm->deleteOverflowedVideo();
    EXPECT_EQ((std::vector<uint64_t>{20, 22}), ids());
}

TEST_F(VideoAreaModelTest, BlockPositionIsKeptForAKnownVideoElseTheGivenOneCutToAByte) {
    auto known = std::make_shared<DataBlockObj>();
    known->dataID = 20;
    known->userData = 1;
    known->pos = 5;
    room->layoutModel()->videoBlockList.set(DataBlockList{known});
    const struct {
        uint64_t dataID, userData;
        int64_t pos;
        uint8_t expected;
    } cases[] = {{20, 1, 300, 5}, {20, 2, 300, 44}, {21, 1, 7, 7}};
    for (const auto& c : cases) {
        auto block = vm->creatDataBlock(c.dataID, c.userData, AVViewModel::kVideoBlockType, c.pos);
        EXPECT_EQ(c.expected, block->pos);
        EXPECT_EQ(c.dataID, block->dataID);
        EXPECT_EQ(AVViewModel::kVideoBlockType, block->dataType);
    }
}

// A tile that notes what the strip told it.
class NotedTile : public zmplatform::UIView, public SingleViewProtocol {
public:
    void showView() override { calls.push_back("show"); }
    void hideView(bool stop) override { calls.push_back(stop ? "stop" : "pause"); }
    std::vector<std::string> calls;
};

class StripTest : public zmplatform::UITestHarness {
protected:
    std::vector<std::shared_ptr<NotedTile>> Tiles(std::shared_ptr<CustomScrollView>& strip, size_t n) {
        std::vector<std::shared_ptr<NotedTile>> tiles;
        strip->videoSubviews.clear();
        for (size_t i = 0; i < n; ++i) {
            tiles.push_back(std::make_shared<NotedTile>());
            strip->videoSubviews.push_back(CustomScrollView::Tile{tiles.back(), tiles.back().get()});
        }
        return tiles;
    }
};

TEST_F(StripTest, RowAndColumnGeometryFromTheScreen) {
    auto strip = CustomScrollView::make(CGRect{{0, 0}, {375, 100}});
    auto tiles = Tiles(strip, 4);
    strip->arrangeScrollView();
    // Portrait on a 375-point screen: tiles of 355/3 x 355/4, a step of 355/3 + 5.
    const double u = 355.0 / 3 + 5;
    EXPECT_NEAR(u * 2 + 5, tiles[2]->frame().origin.x, 1e-6);
    EXPECT_NEAR(5, tiles[2]->frame().origin.y, 1e-6);
    EXPECT_NEAR(355.0 / 3, tiles[2]->frame().size.width, 1e-6);
    EXPECT_NEAR(355.0 / 4, tiles[2]->frame().size.height, 1e-6);
    EXPECT_NEAR(u * 4 + 5, strip->scrollView()->contentSize().width, 1e-6);
    EXPECT_NEAR(3 * (355.0 / 3) + 4 * 5, 375, 1e-6) << "three tiles and their gaps span the screen";

    strip->isLandscape = true;
    strip->arrangeScrollView();
    const double v = 647.0 / 3 + 5;  // the screen's height, 667
    EXPECT_NEAR(5, tiles[1]->frame().origin.x, 1e-6);
    EXPECT_NEAR(v + 5, tiles[1]->frame().origin.y, 1e-6);
    EXPECT_NEAR(647.0 * 4 / 9, tiles[1]->frame().size.width, 1e-6);
    EXPECT_NEAR(647.0 / 3, tiles[1]->frame().size.height, 1e-6);
    EXPECT_NEAR(v * 4 + 5, strip->scrollView()->contentSize().height, 1e-6);
}

TEST_F(StripTest, VisibleWindowIsClampedAndTheOthersArePausedOrStopped) {
    auto strip = CustomScrollView::make(CGRect{{0, 0}, {375, 100}});
    const struct {
        size_t tiles;
        int64_t index;
        int64_t clamped;
    } cases[] = {{5, 4, 2}, {2, 0, 0}, {2, 3, 0}, {5, 1, 1}, {0, 2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tiles << " tiles from " << c.index);
        auto tiles = Tiles(strip, c.tiles);
        strip->scrollIndex = c.index;
        strip->displayScrollerView(true);
        EXPECT_EQ(c.clamped, strip->scrollIndex);
        for (size_t i = 0; i < tiles.size(); ++i) {
            const bool visible = int64_t(i) >= c.clamped && int64_t(i) < c.clamped + 3;
            EXPECT_EQ(std::vector<std::string>{visible ? "show" : "stop"}, tiles[i]->calls) << i;
        }
    }
    EXPECT_EQ(0, strip->scrollTotalIndex(2, 0));
    EXPECT_EQ(2, strip->scrollTotalIndex(5, 4));
}

TEST_F(StripTest, LettingGoAlwaysRestsOnAWholeTile) {
    auto strip = CustomScrollView::make(CGRect{{0, 0}, {375, 100}});
    window->addSubview(strip);
    auto tiles = Tiles(strip, 6);
    strip->arrangeScrollView();
    const double u = strip->tileStep();
    for (double offset : {0.0, 10.0, u / 2 - 1, u / 2 + 1, u * 1.7, u * 2.2, u * 5}) {
        SCOPED_TRACE(offset);
        strip->scrollView()->setContentOffset(CGPoint{offset, 0});
        for (auto& t : tiles) t->calls.clear();
        strip->scrollViewDidEndDragging(*strip->scrollView(), false);
        advance(1000);
        runUntilIdle();
        const double rest = strip->scrollView()->contentOffset().x;
        EXPECT_NEAR(std::trunc(u * double(strip->scrollIndex)), rest, 1e-6);
        EXPECT_LE(strip->scrollIndex, 3) << "never past the last window";
        // Tiles scrolled out are paused, not stopped.
        for (size_t i = 0; i < tiles.size(); ++i)
            EXPECT_EQ(std::vector<std::string>{int64_t(i) >= strip->scrollIndex && int64_t(i) < strip->scrollIndex + 3
                                                   ? "show"
                                                   : "pause"},
                      tiles[i]->calls);
    }
}

// Named tiles in a window, without a room's media: showing them asks nothing of the missing
// media processor, and laying them out settles (the name bar does not ask for layout again).
TEST_F(StripTest, NamedTilesWithoutRoomMediaSettle) {
    auto strip = CustomScrollView::make(CGRect{{0, 40}, {375, 100}});
    window->addSubview(strip);
    std::vector<std::shared_ptr<SingleVideoView>> tiles;
    uint64_t id = 20;
    for (const char* name : {"Alice", "Bob", "Carol Whitfield-Montgomery", "Dave"}) {
        auto tile = SingleVideoView::make();
        auto info = std::make_shared<RoomUserInfoObj>();
        info->dwUserID = id++;
        info->strNickName = name;
        tile->viewModel()->user.set(BaseUser::baseUserWithUserInfo(info));
        strip->videoSubviews.push_back(CustomScrollView::tileOf(tile));
        tiles.push_back(tile);
    }
    strip->arrangeScrollView();
    advance(500);
    runUntilIdle();
    EXPECT_TRUE(tiles[0]->viewModel()->videoDidReceive());
    EXPECT_FALSE(tiles[3]->viewModel()->videoDidReceive()) << "outside the window";
    EXPECT_GT(tiles[0]->topView()->frame().size.width, 0);
    EXPECT_LE(tiles[2]->topView()->frame().size.width, tiles[2]->frame().size.width - 4);
    strip->scrollIndex = 3;
    strip->displayScrollerView(true);
    runUntilIdle();
    EXPECT_FALSE(tiles[0]->viewModel()->user.get()) << "stopped tiles are emptied";
}

}  // namespace
