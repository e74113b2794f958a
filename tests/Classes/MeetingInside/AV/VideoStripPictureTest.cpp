// The strip of named tiles as a person sees it, portrait (a row under the top of the screen) and
// landscape (a column along the screen's side), and one tile's name bar close up, against their
// golden pictures. No room media: the tiles show their loading state.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Classes/MeetingInside/AV/CustomScrollView.h"
#include "Classes/MeetingInside/AV/SingleVideoView.h"
#include "AVPictureHarness.h"

using namespace zmplatform;

namespace {

std::shared_ptr<SingleVideoView> NamedTile(uint64_t id, const char* name, const CGRect& frame = CGRectZero) {
    auto tile = SingleVideoView::make(frame);
    auto info = std::make_shared<RoomUserInfoObj>();
    info->dwUserID = id;
    info->strNickName = name;
    tile->viewModel()->user.set(BaseUser::baseUserWithUserInfo(info));
    return tile;
}

class PictureHarness : public AVPictureHarness {
protected:
    void SetUp() override {
        AVPictureHarness::SetUp();
        window->setBackgroundColor(UIColor::whiteColor());
    }
    void TearDown() override {
        strip.reset();
        tiles.clear();
        AVPictureHarness::TearDown();
    }
    // Five named tiles in a strip of the frame; the first three are in the window.
    void Strip(const CGRect& frame, bool landscape) {
        strip = CustomScrollView::make(frame);
        strip->isLandscape = landscape;
        window->addSubview(strip);
        uint64_t id = 20;
        for (const char* name : {"Alice", "Bob", "Carol Whitfield-Montgomery", "Dave", "Eve"}) {
            tiles.push_back(NamedTile(id++, name));
            strip->videoSubviews.push_back(CustomScrollView::tileOf(tiles.back()));
        }
        strip->arrangeScrollView();
        advance(500);
        runUntilIdle();
    }
    std::shared_ptr<CustomScrollView> strip;
    std::vector<std::shared_ptr<SingleVideoView>> tiles;
};

class StripPortraitPicture : public PictureHarness {
protected:
    Profile profile() const override { return Profile{375, 667, 1}; }
};

class StripLandscapePicture : public PictureHarness {
protected:
    Profile profile() const override { return Profile{667, 375, 1}; }
};

TEST_F(StripPortraitPicture, RowOfThreeTiles) {
    Strip(CGRect{{0, 40}, {375, 100}}, false);
    EXPECT_TRUE(tiles[2]->viewModel()->videoDidReceive());
    EXPECT_FALSE(tiles[3]->viewModel()->videoDidReceive());
    expectPicture("stripPortrait", 0.01);
}

TEST_F(StripLandscapePicture, ColumnOfThreeTiles) {
    Strip(CGRect{{667 - 168, 0}, {168, 375}}, true);
    EXPECT_TRUE(tiles[2]->viewModel()->videoDidReceive());
    EXPECT_FALSE(tiles[3]->viewModel()->videoDidReceive());
    expectPicture("stripLandscape", 0.01);
}

// A long name is cut within the tile, a short one hugs its text; both tiles laid out alone.
TEST_F(StripPortraitPicture, NameBars) {
    for (auto [y, name] : std::vector<std::pair<double, const char*>>{{20, "Bob"}, {200, "Carol Whitfield-Montgomery"}}) {
        tiles.push_back(NamedTile(20 + tiles.size(), name, CGRect{{20, y}, {160, 120}}));
        window->addSubview(tiles.back());
        tiles.back()->stopLoadingView();
    }
    advance(500);
    runUntilIdle();
    EXPECT_LT(tiles[0]->topView()->frame().size.width, tiles[1]->topView()->frame().size.width);
    EXPECT_LE(tiles[1]->topView()->frame().size.width, 160 - 4);
    expectPicture("nameBars", 0.01);
}

}  // namespace
