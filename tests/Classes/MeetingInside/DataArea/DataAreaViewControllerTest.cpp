// The data area's screen as the meeting screen's child over the started container and its fake
// components: which blocks the view model's subjects add, show, page and remove, what reaches
// the screen-share, media-share and whiteboard screens, the empty tip, and the golden picture
// of the empty state.
#include <gtest/gtest.h>

#include "Classes/MeetingInside/DataArea/WBUIView/WBUIView.h"
#include "Classes/MeetingInside/DataArea/WhiteBoard/WhiteBoardViewController.h"
#include "Classes/MeetingInside/Media/mediaShareViewController.h"
#include "Classes/MeetingInside/Vote/VoteViewController.h"
#include "tests/Classes/MeetingInside/DataArea/DataAreaFixture.h"

namespace {

using namespace zmplatform;
using areatest::DataAreaFixture;

class DataAreaControllerTest : public DataAreaFixture {};

TEST_F(DataAreaControllerTest, EmptyAreaShowsTheShareEmptyTip) {
    room->layoutModel()->dataActiveBlockObj.set(nullptr);
    settle();
    EXPECT_TRUE(area->contentView()->isHidden());
    EXPECT_FALSE(area->emptyTipView()->isHidden());
    EXPECT_EQ(T("ShareEmpty"), area->emptyTipView()->tipStr());
    EXPECT_EQ(0, area->wbNameAndPageLabel()->frame().size.height) << "the title bar takes no room";
    expectPicture("dataarea_empty", 0.02);
}

TEST_F(DataAreaControllerTest, AddEventsMakeOneBlockPerShareAndHandTheListToTheService) {
    AddBoard(kBoard);
    AddBoard(kBoard);  // the same board again
    AddScreen(kLocal);  // the local user's own share comes through userVNCState, not here
    AddMedia(kOther);
    AddMedia(kOther);
    AddScreen(kOther);  // the same user's screen: another block than its media share
    AddVote(300);
    AddVote(300);
    const auto& blocks = area->dataBlockViewArray();
    ASSERT_EQ(4u, blocks.size());
    EXPECT_EQ(1, blocks[0]->dataType);
    EXPECT_EQ(kBoard, blocks[0]->dataID());
    EXPECT_EQ(kLocal, blocks[0]->userID);
    EXPECT_EQ(4, blocks[1]->dataType);
    EXPECT_EQ(kOther, blocks[1]->dataID());
    EXPECT_EQ(2, blocks[2]->dataType);
    EXPECT_EQ(kOther, blocks[2]->dataID());
    EXPECT_EQ(5, blocks[3]->dataType);
    EXPECT_EQ(300u, blocks[3]->dataID());
    EXPECT_EQ(1u, area->wbVC()->wbDict.size());
    EXPECT_EQ(1u, area->voteVCDict().size());
    EXPECT_EQ(1u, area->wbDataBlockCount());
    EXPECT_EQ(area->dataBlockViewArray(), service->dataBlockViewArray.get()) << "the service holds the same list";
    EXPECT_EQ(kOther, area->vncVC()->dwVncHostUserId);
    EXPECT_EQ(kOther, area->mediaVC()->mediaShareUserId);
    EXPECT_EQ(area->findDataBlock(kOther, 2), blocks[2].get()) << "screen and media share found by id and type";
    EXPECT_EQ(nullptr, area->findDataBlock(kLocal, 2));
}

TEST_F(DataAreaControllerTest, PresentersOwnDocumentBecomesTheActiveBlock) {
    Presenter(true);
    AddBoard(kBoard, kLocal);
    auto active = room->layoutModel()->dataActiveBlockObj.get();
    ASSERT_NE(nullptr, active);
    EXPECT_EQ(kBoard, active->dataID);
    EXPECT_EQ(area->wbVC()->viewRef().get(), OnScreen());
    // Another user's board does not take the screen.
    AddBoard(kBoard + 1, kOther);
    EXPECT_EQ(kBoard, room->layoutModel()->dataActiveBlockObj.get()->dataID);
}

// The smart pen annotates only while the data area shows: a screen over the meeting takes the
// right away (the service's isCanMark), its going gives it back.
TEST_F(DataAreaControllerTest, ThePenMayAnnotateOnlyWhileTheAreaShows) {
    auto service = DataAreaService::instance();
    service->isCanMark = false;
    // The stand-in meeting screen showed before the area was added: the area appears now, as it
    // does with the meeting screen.
    area->beginAppearanceTransition(true, false);
    area->endAppearanceTransition();
    settle();
    EXPECT_TRUE(service->isCanMark);
    auto cover = zmplatform::make<zmplatform::UIViewController>();
    cover->setModalPresentationStyle(zmplatform::UIModalPresentationStyle::FullScreen);
    meeting->presentViewController(cover, false);
    settle();
    EXPECT_FALSE(service->isCanMark);
    meeting->dismissViewController(false);
    settle();
    EXPECT_TRUE(service->isCanMark);
}

TEST_F(DataAreaControllerTest, RemoteShareWhileReceivingIsOffStopsTheViewerAndItsRemovalStopsItAgain) {
    ZMNetworking::shareInstance()->networkSettingReceive.set(false);
    AddScreen(kOther);
    EXPECT_TRUE(area->vncVC()->isStartVnc()) << "the viewer starts once receiving is allowed";
    EXPECT_TRUE(fakeav::Calls("VncViewMP", 0, "StartView").empty()) << "not now";
    vm->signalRemoveDataBlock.sendNext(Obj(kOther, 2));
    runUntilIdle();
    EXPECT_FALSE(area->vncVC()->isStartVnc()) << "the removal stopped the viewer";
    EXPECT_EQ(0u, area->vncVC()->dwVncHostUserId);
    EXPECT_TRUE(area->dataBlockViewArray().empty());
    EXPECT_TRUE(service->dataBlockViewArray.get().empty());

    // Receiving on: a new sharer stops the old viewer and starts the new one.
    ZMNetworking::shareInstance()->networkSettingReceive.set(true);
    AddScreen(kOther);
    EXPECT_EQ(1u, fakeav::Calls("VncViewMP", 0, "StartView").size());
}

TEST_F(DataAreaControllerTest, DocumentProgressStartsAndEndsTheOpeningState) {
    AddBoard(kBoard);
    auto* board = dynamic_cast<WBUIView*>(area->findDataBlock(kBoard)->contentView());
    ASSERT_NE(nullptr, board);
    struct Step {
        int32_t progress;
        bool opening;
    } steps[] = {{0, true}, {101, true}, {-2, true}, {100, false}, {99, true}, {-1, false}, {-2, false}, {101, false}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.progress);
        vm->signalSetProgress.sendNext({kBoard, s.progress});
        runUntilIdle();
        EXPECT_EQ(s.opening, board->downloadIndicatorHasShown);
    }
    vm->signalSetProgress.sendNext({kBoard + 7, 0});  // no such board: nothing
}

TEST_F(DataAreaControllerTest, ShowingNilKeepsTheLastBlockWhileBlocksRemain) {
    AddMedia(kOther);
    Show(kOther, 4);
    UIView* media = area->mediaVC()->view()->superview();
    EXPECT_EQ(media, OnScreen());
    EXPECT_FALSE(area->contentView()->isHidden());
    vm->signalActiveDataBlock.sendNext(nullptr);
    EXPECT_EQ(media, OnScreen()) << "the layout still lists a block";
    EXPECT_TRUE(area->emptyTipView()->isHidden());

    room->layoutModel()->dataBlockList.set({});
    vm->signalActiveDataBlock.sendNext(nullptr);
    EXPECT_TRUE(area->contentView()->isHidden());
    EXPECT_FALSE(area->emptyTipView()->isHidden());
}

TEST_F(DataAreaControllerTest, ShowRequestsForUnknownTypesOrMissingVotesChangeNothing) {
    AddMedia(kOther);
    Show(kOther, 4);
    UIView* media = OnScreen();
    for (auto o : {Obj(1, 7), Obj(0, 6), Obj(999, 5)}) {
        vm->signalActiveDataBlock.sendNext(o);
        EXPECT_EQ(media, OnScreen()) << o->dataType;
    }
}

TEST_F(DataAreaControllerTest, ShowingTheShownBlockDoesNothingAndTheMediaZoomIsKeptAcrossBlocks) {
    AddMedia(kOther);
    AddBoard(kBoard);
    Show(kOther, 4);
    UIScrollView* scroll = area->mediaVC()->contentScrollview();
    scroll->setZoomScale(2.5);
    vm->signalActiveDataBlock.sendNext(Obj(kOther, 4));
    EXPECT_EQ(1.0, area->mediaVC()->lastZoom()) << "no zoom saved for the block already shown";

    Show(kBoard, 1);
    EXPECT_EQ(area->wbVC()->viewRef().get(), OnScreen());
    EXPECT_EQ(2.5, area->mediaVC()->lastZoom()) << "saved when the board replaced it";
    EXPECT_EQ(kBoard, area->wbVC()->currentActiveWbID());
    Show(kOther, 4, false);
    EXPECT_TRUE(area->mediaVC()->needResetZoom());
}

TEST_F(DataAreaControllerTest, AVoteShowsItsScreenAndKeepsAThumbnail) {
    AddVote(300);
    Show(300, 5);
    DataBlockView* block = area->findDataBlock(300);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(block, OnScreen());
    EXPECT_NE(nullptr, block->thumbnailImage);
    vm->signalStopVote.sendNext(300);
    EXPECT_TRUE(area->voteVCDict().at(300)->needStopVote());
    AddVote(300);  // again: voting reopens
    EXPECT_FALSE(area->voteVCDict().at(300)->needStopVote());
    vm->signalRemoveDataBlock.sendNext(Obj(300, 5));
    EXPECT_TRUE(area->voteVCDict().empty());
    EXPECT_EQ(nullptr, area->findDataBlock(300));
}

TEST_F(DataAreaControllerTest, RemovingTheLocalScreenBlockStopsTheHostNotAViewer) {
    area->userVNCState(2);
    runUntilIdle();
    ASSERT_TRUE(area->vncVC()->isLocalShareScreen());
    ASSERT_NE(nullptr, area->findDataBlock(kLocal, 2));
    ASSERT_FALSE(area->vncVC()->isStartVnc());
    const size_t viewerStops = fakeav::Calls("VncViewMP", 0, "StopView").size();
    vm->signalRemoveDataBlock.sendNext(Obj(kLocal, 2));
    runUntilIdle();
    EXPECT_FALSE(area->vncVC()->isLocalShareScreen()) << "userVNCState 0 reached the screen-share screen";
    EXPECT_EQ(viewerStops, fakeav::Calls("VncViewMP", 0, "StopView").size());
    EXPECT_EQ(nullptr, area->findDataBlock(kLocal, 2));
}

TEST_F(DataAreaControllerTest, PageSyncAndInteraction) {
    AddBoard(kBoard);
    Show(kBoard, 1);
    service->isHandSetCurPage = true;
    vm->signalSetCurPage.sendNext({kBoard, 3});
    settle();
    auto* board = dynamic_cast<WBUIView*>(area->findDataBlock(kBoard)->contentView());
    EXPECT_EQ(3, board->current_Page);
    EXPECT_EQ(2, board->currentPageIndex());
    EXPECT_FALSE(service->isHandSetCurPage) << "the core's page is not sent back";
    EXPECT_EQ("Plan(3/3)", area->wbVC()->titleLabel->text());

    vm->signalInteractionEnabled.sendNext(false);
    EXPECT_FALSE(area->findDataBlock(kBoard)->isUserInteractionEnabled());
    vm->signalInteractionEnabled.sendNext(true);
    EXPECT_TRUE(area->findDataBlock(kBoard)->isUserInteractionEnabled());
}

TEST_F(DataAreaControllerTest, CloseAllDestroysEveryBlockFromTheLastAndEndsTheLocalShare) {
    AddBoard(kBoard);
    AddBoard(kBoard + 1);
    area->userVNCState(2);
    runUntilIdle();
    ASSERT_TRUE(area->vncVC()->isLocalShareScreen());
    room->layoutModel()->fullAreaObj.get()->idSet = {3};
    MarkBoard();
    vm->signalCloseAllDataBlock.sendNext({});
    settle();
    const auto closed = Board("Close");
    ASSERT_EQ(2u, closed.size());
    EXPECT_NE(std::string::npos, closed[0].find(std::to_string(kBoard + 1))) << "the last block first: " << closed[0];
    EXPECT_FALSE(area->vncVC()->isLocalShareScreen());
    EXPECT_EQ(nullptr, area->findDataBlock(kLocal, 2));
    EXPECT_TRUE(room->layoutModel()->fullAreaObj.get()->idSet.empty());
}

TEST_F(DataAreaControllerTest, RoomRightsAnswerIsShownAsAnAlert) {
    meetingInsideManager::instance().signalOperateRightsWithResult.sendNext("MeetingInsideNotPermissionTip");
    for (int i = 0; i < 3; ++i) advance(300);
    auto* alert = Alert();
    ASSERT_NE(nullptr, alert);
    EXPECT_EQ(T("AlertViewTitleInfo"), alert->alertTitle());
    EXPECT_EQ(T("MeetingInsideNotPermissionTip"), alert->message());
    ASSERT_EQ(1u, alert->actions().size());
    EXPECT_EQ(T("iknow"), alert->actions()[0]->title());
}

}  // namespace
