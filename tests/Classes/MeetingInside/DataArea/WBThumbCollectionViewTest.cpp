// The thumbnail screen opened from the data area's switch operation over the started container
// and its fake components: the cards, their borders and delete buttons by ownership and the
// close permissions, picking a card, what closes the screen, the geometry, and the golden picture
// of the grid.
#include "Classes/MeetingInside/DataArea/WBThumbView/WBThumbCollectionViewController.h"

#include <gtest/gtest.h>

#include "Classes/MeetingInside/DataArea/WBThumbView/WBThumbCollectionViewCell.h"
#include "Classes/Utils/GlobalMethods/GlobalMethods.h"
#include "tests/Classes/MeetingInside/DataArea/DataAreaFixture.h"

namespace {

using namespace zmplatform;
using areatest::DataAreaFixture;

class ThumbTest : public DataAreaFixture {
public:
    void Settle() {
        for (int i = 0; i < 4; ++i) advance(300);
        settle();
    }
    WBThumbCollectionViewController* Open() {
        area->switchDataBlock();
        Settle();
        auto* thumbs = dynamic_cast<WBThumbCollectionViewController*>(area->presentedViewController());
        if (thumbs) thumbs->view()->layoutIfNeeded();
        runUntilIdle();
        return thumbs;
    }
    WBThumbCollectionViewCell* Card(int type, uint64_t id) {
        return dynamic_cast<WBThumbCollectionViewCell*>(
            window->viewWithAccessibilityIdentifier("thumbCard" + std::to_string(type) + "_" + std::to_string(id)));
    }
    bool Open(WBThumbCollectionViewController* t) const { return area->presentedViewController() == t && t; }
};

TEST_F(ThumbTest, NothingOpenShowsSwitchEmpty) {
    auto* thumbs = Open();
    ASSERT_NE(nullptr, thumbs);
    EXPECT_TRUE(service->isThumbing.get());
    EXPECT_EQ(0, thumbs->thumbCollectionView()->numberOfItemsInSection(0));
    EXPECT_FALSE(thumbs->emptyTipView()->isHidden());
    EXPECT_EQ(T("SwitchEmpty"), thumbs->emptyTipView()->tipStr());
    EXPECT_EQ(std::vector<std::string>{"share_tool_switch"}, events);
    tap("thumbExitBtn");
    Settle();
    EXPECT_EQ(nullptr, area->presentedViewController());
    EXPECT_FALSE(service->isThumbing.get());
}

TEST_F(ThumbTest, CardsShowEveryBlockWithTheActiveOneBordered) {
    Presenter(true);
    AddBoard(kBoard);
    AddMedia(kOther);
    AddVote(300);
    Show(300, 5);  // shown once: the vote keeps a picture
    Show(kBoard, 1);
    auto* thumbs = Open();
    ASSERT_NE(nullptr, thumbs);
    EXPECT_TRUE(thumbs->emptyTipView()->isHidden());
    auto* board = Card(1, kBoard);
    auto* media = Card(4, kOther);
    auto* vote = Card(5, 300);
    ASSERT_NE(nullptr, board);
    ASSERT_NE(nullptr, media);
    ASSERT_NE(nullptr, vote);
    EXPECT_EQ((UIColor(44 / 255.0, 130 / 255.0, 226 / 255.0, 1)), board->layer()->borderColor());
    EXPECT_EQ(UIColor::clearColor(), media->layer()->borderColor());
    EXPECT_EQ(2, board->layer()->borderWidth());
    EXPECT_EQ(2, media->layer()->borderWidth());
    EXPECT_EQ(area->findDataBlock(kBoard)->superview(), board->blockSuperView()) << "the live board in its card";
    EXPECT_EQ("Plan", board->nameLabel()->text());
    EXPECT_NE(nullptr, vote->thumbnailImage()) << "a vote shows its picture";
    EXPECT_TRUE(vote->blockSuperView()->subviews().empty());
    // Cards 160 x 176 for a grid 375 wide.
    EXPECT_EQ(375, thumbs->thumbCollectionView()->frame().size.width);
    EXPECT_EQ(160, board->frame().size.width);
    EXPECT_NEAR(176, board->frame().size.height, 1e-9);
    EXPECT_EQ(64, thumbs->titleViewHeight());
    expectPicture("thumbnails_grid", 0.02);
}

TEST_F(ThumbTest, DeleteButtonsFollowOwnershipPresenterAndClosePermissions) {
    AddBoard(kBoard, kLocal);
    AddBoard(kBoard + 1, kOther);
    AddMedia(kOther);
    AddScreen(kOther);
    AddVote(300);
    struct Case {
        const char* name;
        bool presenter;
        std::vector<int64_t> grant;
        bool ownBoard, otherBoard, media, screen, vote;  // delete shown
    } cases[] = {
        {"presenter without close permissions", true, {}, true, false, false, false, true},
        {"presenter with 78", true, {78}, true, true, false, false, true},
        {"presenter with 79", true, {79}, true, false, true, false, true},
        {"presenter with 80", true, {80}, true, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Presenter(c.presenter);
        if (c.grant.empty())
            Grant({});
        else
            Grant({c.grant[0]});
        auto* thumbs = Open();
        ASSERT_NE(nullptr, thumbs);
        EXPECT_EQ(c.ownBoard, !Card(1, kBoard)->deleteBtn()->isHidden());
        EXPECT_EQ(c.otherBoard, !Card(1, kBoard + 1)->deleteBtn()->isHidden());
        EXPECT_EQ(c.media, !Card(4, kOther)->deleteBtn()->isHidden());
        EXPECT_EQ(c.screen, !Card(2, kOther)->deleteBtn()->isHidden());
        EXPECT_EQ(c.vote, !Card(5, 300)->deleteBtn()->isHidden());
        thumbs->exitWBThumbView();
        Settle();
    }
}

TEST_F(ThumbTest, NonPresentersOwnScreenCardHasNoDeleteButton) {
    Presenter(false);
    area->userVNCState(2);
    AddVote(300);
    runUntilIdle();
    auto* thumbs = Open();
    ASSERT_NE(nullptr, thumbs);
    auto* own = Card(2, kLocal);
    ASSERT_NE(nullptr, own);
    EXPECT_TRUE(own->deleteBtn()->isHidden());
    EXPECT_TRUE(own->isShareScreen());
    EXPECT_FALSE(own->shareScreenTipLabel()->isHidden());
    EXPECT_EQ(T("meetingInsideShareScreen"), own->nameLabel()->text());
    EXPECT_FALSE(Card(5, 300)->deleteBtn()->isHidden()) << "a vote card always can be closed";
}

TEST_F(ThumbTest, DeletingACardClosesItsBlockAndTheGridFollows) {
    Presenter(true);
    AddBoard(kBoard);
    AddBoard(kBoard + 1);
    auto* thumbs = Open();
    ASSERT_NE(nullptr, thumbs);
    ASSERT_EQ(2, thumbs->thumbCollectionView()->numberOfItemsInSection(0));
    MarkBoard();
    Card(1, kBoard)->deleteBtn()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    Settle();
    thumbs->view()->layoutIfNeeded();
    EXPECT_EQ(1u, Board("Close").size()) << "closed in the whiteboard component";
    EXPECT_EQ(nullptr, area->findDataBlock(kBoard));
    EXPECT_EQ(1, thumbs->thumbCollectionView()->numberOfItemsInSection(0)) << "reloaded with the data area's list";
    EXPECT_EQ(nullptr, Card(1, kBoard));
    EXPECT_NE(nullptr, Card(1, kBoard + 1));
}

TEST_F(ThumbTest, ClosingWithDoneBringsTheActiveBlockBack) {
    AddBoard(kBoard);
    AddMedia(kOther);
    Show(kOther, 4);
    UIView* media = OnScreen();
    auto* thumbs = Open();
    ASSERT_NE(nullptr, thumbs);
    EXPECT_EQ(nullptr, OnScreen()) << "the live block is in its card";
    tap("thumbExitBtn");
    Settle();
    EXPECT_EQ(media, OnScreen());
}

TEST_F(ThumbTest, ClosingWithDoneBringsTheActiveBoardBackIntoTheContainer) {
    AddBoard(kBoard);
    AddBoard(kBoard + 1);
    Show(kBoard, 1);
    DataBlockView* board = area->findDataBlock(kBoard, 1);
    ASSERT_NE(nullptr, board);
    ASSERT_EQ(area->wbVC()->contentView.get(), board->superview());
    auto* thumbs = Open();
    ASSERT_NE(nullptr, thumbs);
    ASSERT_NE(area->wbVC()->contentView.get(), board->superview()) << "the live board is in its card";
    tap("thumbExitBtn");
    Settle();
    EXPECT_EQ(area->wbVC()->viewRef().get(), OnScreen());
    EXPECT_EQ(area->wbVC()->contentView.get(), board->superview()) << "back in the whiteboard container";
}

TEST_F(ThumbTest, PickingACardActivatesItsBlock) {
    Presenter(true);
    AddBoard(kBoard);
    AddScreen(kOther);
    auto list = room->layoutModel()->dataBlockList.get();
    list.push_back(Obj(kBoard, 1));
    list.push_back(Obj(kOther, 2));
    room->layoutModel()->dataBlockList.set(list);
    room->layoutModel()->dataActiveBlockObj.set(list[0]);
    settle();
    struct Case {
        int type;
        uint64_t id;
        bool activatesBoard;
    } cases[] = {{2, kOther, false}, {1, kBoard, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto* thumbs = Open();
        ASSERT_NE(nullptr, thumbs);
        MarkBoard();
        auto path = thumbs->thumbCollectionView()->indexPathForCell(Card(c.type, c.id));
        ASSERT_TRUE(path.has_value());
        thumbs->didSelectItemAtIndexPath(*thumbs->thumbCollectionView(), *path);
        Settle();
        auto active = room->layoutModel()->dataActiveBlockObj.get();
        ASSERT_NE(nullptr, active);
        EXPECT_EQ(c.type, active->dataType);
        EXPECT_EQ(c.id, active->dataID);
        EXPECT_EQ(c.activatesBoard, !Board("SetActive").empty());
        EXPECT_EQ(nullptr, area->presentedViewController());
        DataBlockView* block = area->findDataBlock(c.id, c.type);
        if (c.type == 1) {
            EXPECT_EQ(area->wbVC()->viewRef().get(), OnScreen());
            EXPECT_EQ(area->wbVC()->contentView.get(), block->superview()) << "back in the whiteboard container";
        } else {
            EXPECT_EQ(block, OnScreen()) << "back on screen in the data area";
        }
    }
}

TEST_F(ThumbTest, OpeningDoesNotCloseALaterLayoutChangeDoes) {
    struct Case {
        const char* name;
        std::function<void()> change;
        bool closes;
    } cases[] = {
        {"same layout again", [this] { room->layoutModel()->mainViewLayout.set(room->layoutModel()->mainViewLayout.get()); }, false},
        {"another layout", [this] { room->layoutModel()->mainViewLayout.set(room->layoutModel()->mainViewLayout.get() == 2 ? 0 : 2); }, true},
        {"no active block", [this] { room->layoutModel()->dataActiveBlockObj.set(nullptr); }, true},
        {"full-screen video", [this] { room->layoutModel()->fullVideoBlockObj.set(Obj(kOther, 6)); }, true},
        {"full-screen none", [this] { room->layoutModel()->fullVideoBlockObj.set(Obj(0, 6)); }, false},
        {"local data state", [this] {
             auto e = std::make_shared<insideOnUserDataState>();
             e->dwStateUserID = kLocal;
             meetingInsideManager::instance().signalUserDataState.sendNext(e);
         }, true},
        {"other's data state", [this] {
             auto e = std::make_shared<insideOnUserDataState>();
             e->dwStateUserID = kOther;
             meetingInsideManager::instance().signalUserDataState.sendNext(e);
         }, false},
    };
    AddVote(300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        room->layoutModel()->dataActiveBlockObj.set(Obj(300, 5));
        room->layoutModel()->fullVideoBlockObj.set(nullptr);
        settle();
        auto* thumbs = Open();
        ASSERT_NE(nullptr, thumbs);
        ASSERT_TRUE(Open(thumbs)) << "opening alone does not close";
        c.change();
        Settle();
        EXPECT_EQ(c.closes, !Open(thumbs));
        if (Open(thumbs)) thumbs->exitWBThumbView();
        Settle();
    }
}

TEST_F(ThumbTest, TitleBarIs42InLandscapeAnd64InPortrait) {
    auto* thumbs = Open();
    ASSERT_NE(nullptr, thumbs);
    EXPECT_EQ(64, thumbs->titleViewHeight());
    room->setIsLandscape(true);
    thumbs->view()->setNeedsLayout();
    thumbs->view()->layoutIfNeeded();
    EXPECT_EQ(42, thumbs->titleViewHeight());
    room->setIsLandscape(false);
}

class NotchThumbTest : public ThumbTest {
public:
    Profile profile() const override { return Profile::of(UIDeviceProfile::notchPhone()); }
};

TEST_F(NotchThumbTest, TitleBarIs88OnANotchedPhoneInPortrait) {
    auto* thumbs = Open();
    ASSERT_NE(nullptr, thumbs);
    ASSERT_TRUE(GlobalMethods::isiPhoneX());
    EXPECT_EQ(88, thumbs->titleViewHeight());
}

TEST(ThumbCellCrop, CropsTheScaledRectangleToTheBitmap) {
    auto image = UIImage::imageWithBitmap(Bitmap(200, 100, 0xff00ff00u));
    struct Case {
        CGRect rect;
        double vw, vh;
        int w, h;  // 0: none
    } cases[] = {
        {CGRectMake(0, 0, 100, 110), 100, 110, 200, 100},  // scale 2: cut to the bitmap's height
        {CGRectMake(0, 0, 50, 25), 200, 100, 50, 25},      // scale 1
        {CGRectMake(300, 0, 10, 10), 200, 100, 0, 0},      // outside the bitmap
    };
    for (const Case& c : cases) {
        auto out = WBThumbCollectionViewCell::cropImage(image, c.rect, c.vw, c.vh);
        if (c.w == 0) {
            EXPECT_EQ(nullptr, out);
            continue;
        }
        ASSERT_NE(nullptr, out);
        EXPECT_EQ(c.w, out->bitmap().width);
        EXPECT_EQ(c.h, out->bitmap().height);
    }
}

}  // namespace
