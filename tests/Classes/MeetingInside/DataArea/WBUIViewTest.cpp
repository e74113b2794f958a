// The board view and its page views as the data area sets them up, over the started container
// and its fake whiteboard component: the zoom set-up for page sizes and bounds, strokes dropped
// by a zoom, who may swipe in and out of annotation mode, rotations and page counts from the
// board's events, background colours, the opening overlay, page turns sent to the core, and
// pictures of a three-page board.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Classes/MeetingInside/DataArea/WBUIView/WBUIView.h"
#include "tests/Classes/MeetingInside/DataArea/BoardFixture.h"

namespace {

using namespace zmplatform;
using boardtest::BoardFixture;

constexpr CGSize kPhonePage{375, 667};

class WBUIViewTest : public BoardFixture {
public:
    WBPageUIView* page(long index) const { return dynamic_cast<WBPageUIView*>(board->pageForIndex(index)); }
    WBPageUIView* current() const { return board->currentPageView(); }
};

TEST_F(WBUIViewTest, APageSizeSetAgainKeepsTheZoomAndANewOneResetsIt) {
    Place(MakeBoard(kBoard, Record(3, kPhonePage, kLocal)));
    WBPageUIView* p = current();
    ASSERT_NE(nullptr, p);
    advance(1000);  // the set-up's move to the origin is over
    struct Case {
        const char* name;
        CGSize size;
        bool kept;
        double zoom;  // after a reset
    } cases[] = {
        {"the same size", kPhonePage, true, 0},
        {"wider", {750, 667}, false, 0.5},
        {"taller", {750, 1334}, false, 0.5},
        {"back to the view's size", kPhonePage, false, 1.0},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        p->setZoomScale(p->maximumZoomScale());
        p->setContentOffset({40, 30});
        const double zoomBefore = p->zoomScale();
        p->setPageSize(cs.size);
        advance(1000);
        if (cs.kept) {
            EXPECT_DOUBLE_EQ(zoomBefore, p->zoomScale());
            EXPECT_EQ((CGPoint{40, 30}), p->contentOffset());
        } else {
            EXPECT_DOUBLE_EQ(cs.zoom, p->zoomScale());
            EXPECT_EQ((CGPoint{0, 0}), p->contentOffset());
            EXPECT_EQ(cs.size, p->innerView()->bounds().size) << "the canvas keeps page units";
        }
    }
}

TEST_F(WBUIViewTest, TheZoomLimitsFollowThePageAndTheBounds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        CGSize pageSize;
        double minimum, maximum, zoom;
        CGPoint canvasOrigin;  // centred when smaller than the view
    } cases[] = {
        {"room to spare both ways", {250, 300}, 1.0, 2.0, 1.5, {0, 108}},
        {"the view's own size", kPhonePage, 1.0, 2.0, 1.0, {0, 0}},
        {"wider than the view", {750, 500}, 0.5, 2.0, 0.5, {0, 208}},
        {"taller than the view", {375, 1334}, 0.5, 2.0, 1.0, {0, 0}},
        {"tiny", {50, 50}, 1.0, 2.0, 2.0, {137, 283}},
        {"zero", {0, 0}, 1.0, 1.0, 1.0, {0, 0}},
        {"not a number", {nan, 300}, 1.0, 1.0, 1.0, {0, 0}},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        Place(MakeBoard(kBoard, Record(3, cs.pageSize, kLocal)));
        WBPageUIView* p = current();
        ASSERT_NE(nullptr, p);
        EXPECT_DOUBLE_EQ(cs.minimum, p->minimumZoomScale());
        EXPECT_DOUBLE_EQ(cs.maximum, p->maximumZoomScale());
        EXPECT_DOUBLE_EQ(cs.zoom, p->zoomScale());
        p->layoutIfNeeded();
        EXPECT_EQ(cs.canvasOrigin, p->innerView()->frame().origin);
        board->removeFromSuperview();
    }
    // A pinch goes no further than twice the page.
    Place(MakeBoard(kBoard, Record(3, {250, 300}, kLocal)));
    Run("pinch wbpage0 4");
    advance(500);
    EXPECT_DOUBLE_EQ(2.0, current()->zoomScale());
    Run("pinch wbpage0 0.1");
    advance(500);
    EXPECT_DOUBLE_EQ(1.0, current()->zoomScale());
    // Without bounds the zoom stays at 1.
    auto loose = WBPageUIView::initWithReuseIdentifier("wbpage");
    loose->setPageSize({750, 500});
    EXPECT_DOUBLE_EQ(1.0, loose->zoomScale());
    EXPECT_DOUBLE_EQ(1.0, loose->maximumZoomScale());
}

TEST_F(WBUIViewTest, AZoomDuringAStrokeDropsIt) {
    Activate(kBoard);
    Place(MakeBoard(kBoard, Record(3, kPhonePage, kLocal)));
    service->markTool = 1;
    WBPageInnerUIView* canvas = current()->innerView();
    canvas->touchesBegan(CGPoint{40, 40}, false);
    canvas->touchesMoved(CGPoint{120, 90}, false);
    ASSERT_NE(nullptr, canvas->pencilGraphics);
    Run("pinch wbpage0 1.5");
    advance(500);
    EXPECT_EQ(nullptr, canvas->pencilGraphics);
    canvas->touchesEnded(false);
    settle();
    EXPECT_TRUE(Board("AddObject").empty()) << "nothing is sent";
    EXPECT_TRUE(canvas->wbPageData()->m_graphicsobj_list.empty());
}

TEST_F(WBUIViewTest, AnnotationModeStopsScrollingAndLeavingItLetsOnlyTurnersSwipe) {
    struct Case {
        const char* name;
        uint32_t owner;
        std::initializer_list<int64_t> permissions;
        bool active;
        bool boardScrollsAfter;
    } cases[] = {
        {"the owner", kLocal, {}, true, true},
        {"a user with the page-turn permission", kOther, {29, 83}, true, true},
        {"anyone else", kOther, {29}, true, false},
        {"a board that is not the active one", kOther, {}, false, true},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        Grant(cs.permissions);
        service->isInMaringVc.set(false);
        Activate(cs.active ? kBoard : kBoard + 1);
        Place(MakeBoard(kBoard, Record(3, {750, 1334}, cs.owner)));
        UIScrollView* pager = board->scrollView();
        current()->setZoomScale(1.0);  // zoomed in: the page could pan
        service->isInMaringVc.set(true);
        runUntilIdle();
        EXPECT_EQ(!cs.active, pager->isScrollEnabled());
        EXPECT_EQ(!cs.active, current()->isScrollEnabled());
        service->isInMaringVc.set(false);
        runUntilIdle();
        EXPECT_EQ(cs.boardScrollsAfter, pager->isScrollEnabled());
        EXPECT_TRUE(current()->isScrollEnabled()) << "a zoomed page pans again";
        board->removeFromSuperview();
    }
    // A permission change acts at once.
    Grant({29});
    Activate(kBoard);
    Place(MakeBoard(kBoard, Record(3, kPhonePage, kOther)));
    EXPECT_FALSE(board->scrollView()->isScrollEnabled());
    Grant({29, 83});
    EXPECT_TRUE(board->scrollView()->isScrollEnabled());

    // Pages that come while annotating (turned by another session, or rebuilt for a new page
    // count) do not pan either: finger strokes stay on the canvas.
    service->isInMaringVc.set(true);
    runUntilIdle();
    board->setCurrentPageIndex(2, false);
    runUntilIdle();
    ASSERT_NE(nullptr, current());
    EXPECT_FALSE(current()->isScrollEnabled()) << "a turned page";
    service->signalSetTotalPage.sendNext({static_cast<uint32_t>(kBoard), 3});
    runUntilIdle();
    ASSERT_NE(nullptr, current());
    EXPECT_FALSE(current()->isScrollEnabled()) << "a rebuilt page";
    EXPECT_FALSE(board->scrollView()->isScrollEnabled());
}

TEST_F(WBUIViewTest, ARotationRebuildsThePagesOnceAndKeepsThePage) {
    Place(MakeBoard(kBoard, Record(3, kPhonePage, kLocal, 2)));
    ASSERT_EQ(1, board->currentPageIndex());
    std::weak_ptr<UIView> before = current()->ref();
    struct Case {
        int32_t board, angle;
        bool rebuilt;
        int32_t shown;
    } cases[] = {
        {kBoard, 90, true, 90},
        {kBoard, 90, false, 90},       // a repeat
        {kBoard + 1, 180, false, 90},  // another board's
        {kBoard, 45, true, 0},         // no angle a board can have
        {kBoard, 270, true, 270},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.angle);
        service->signalSetRotateAngle.sendNext(std::make_tuple(uint32_t(cs.board), cs.angle));
        settle();
        EXPECT_EQ(cs.rebuilt, before.expired());
        ASSERT_NE(nullptr, current());
        before = current()->ref();
        EXPECT_EQ(1, board->currentPageIndex());
        EXPECT_EQ(cs.shown, current()->innerView()->angle);
        EXPECT_EQ(cs.shown, board->wbData->m_status->m_roatationangle);
        const CGAffineTransform turn = CGAffineTransformMakeRotation(cs.shown / 180.0 * M_PI);
        EXPECT_NEAR(turn.b, current()->transform().b, 1e-9);
        EXPECT_NEAR(turn.a, current()->transform().a, 1e-9);
    }
}

TEST_F(WBUIViewTest, APageCountChangeRebuildsAndPagesBeyondTheRecordsStayEmpty) {
    Place(MakeBoard(kBoard, Record(3, kPhonePage, kLocal)));
    std::weak_ptr<UIView> first = current()->ref();
    service->signalSetTotalPage.sendNext(std::make_tuple(uint32_t(kBoard + 1), int32_t(9)));
    settle();
    EXPECT_EQ(3, board->totalPage);
    EXPECT_FALSE(first.expired());
    service->signalSetTotalPage.sendNext(std::make_tuple(uint32_t(kBoard), int32_t(5)));
    settle();
    EXPECT_EQ(5, board->totalPage);
    EXPECT_TRUE(first.expired()) << "rebuilt";
    EXPECT_DOUBLE_EQ(5 * 375.0, board->scrollView()->contentSize().width);
    board->setCurrentPageIndex(4);
    settle();
    EXPECT_EQ(4, board->currentPageIndex());
    EXPECT_EQ(nullptr, board->currentPage()) << "no page record";
    service->signalSetTotalPage.sendNext(std::make_tuple(uint32_t(kBoard), int32_t(-3)));
    settle();
    EXPECT_EQ(0, board->totalPage);
    EXPECT_TRUE(board->loadedPageIndices().empty());
}

TEST_F(WBUIViewTest, BackgroundColourTakesASecondAndIsKept) {
    Place(MakeBoard(kBoard, Record(3, kPhonePage, kLocal)));
    const UIColor green(0, 1, 0, 1);
    service->signalSetWBBkColor.sendNext(std::make_tuple(uint32_t(kBoard), green, UIColor::redColor()));
    settle();
    ASSERT_TRUE(board->wbData->m_status->m_bkcolor_obj.has_value());
    EXPECT_EQ(green, *board->wbData->m_status->m_bkcolor_obj);
    advance(1100);
    EXPECT_EQ(green, current()->innerView()->backgroundColor());
    EXPECT_EQ(green, current()->backgroundColor());
    // Pages made later take it too; a board made later gets the latest colour at once.
    board->setCurrentPageIndex(2);
    settle();
    EXPECT_EQ(green, current()->innerView()->backgroundColor());
    auto later = MakeBoard(kBoard, Record(3, kPhonePage, kLocal));
    settle();
    EXPECT_EQ(green, *later->wbData->m_status->m_bkcolor_obj);
}

TEST_F(WBUIViewTest, OpeningProgressShowsOneOverlayUntilTheEnd) {
    Place(MakeBoard(kBoard, Record(3, kPhonePage, kLocal)));
    auto overlays = [&] {
        int n = 0;
        for (const auto& v : board->subviews()) n += dynamic_cast<ProgressHUD*>(v.get()) != nullptr;
        return n;
    };
    for (int i = 0; i < 4; ++i) board->waitingForOpeningDocument();
    runUntilIdle();
    EXPECT_EQ(1, overlays());
    ASSERT_TRUE(board->hud);
    EXPECT_TRUE(board->hud->isShowing());
    EXPECT_EQ("Opening the document…", board->hud->label()->text());
    board->endOpenDocument();
    EXPECT_FALSE(board->downloadIndicatorHasShown);
    advance(1000);
    EXPECT_EQ(0, overlays());
    board->waitingForOpeningDocument();
    runUntilIdle();
    EXPECT_EQ(1, overlays()) << "a later document shows it again";
}

TEST_F(WBUIViewTest, PageTurnsOfTurnersReachTheCoreOthersStayHere) {
    struct Case {
        const char* name;
        uint32_t owner;
        std::initializer_list<int64_t> permissions;
        bool byHand;
        bool sent;
    } cases[] = {
        {"the owner's swipe", kLocal, {}, true, true},
        {"a turner's swipe", kOther, {29, 83}, true, true},
        {"another user's swipe", kOther, {29}, true, false},
        {"a page the core set", kLocal, {}, false, false},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        MarkBoard();
        Grant(cs.permissions);
        Activate(kBoard);
        service->isHandSetCurPage = false;
        Place(MakeBoard(kBoard, Record(3, kPhonePage, cs.owner)));
        board->scrollView()->setScrollEnabled(true);
        if (cs.byHand) {
            Run("swipe paginatorScrollView left");
            advance(2000);
        } else {
            board->setCurrentPageIndex(1);
            settle();
        }
        EXPECT_EQ(1, board->currentPageIndex());
        const boardtest::Lines sent = Board("SetCurPage");
        EXPECT_EQ(cs.sent, !sent.empty());
        for (const auto& line : sent) EXPECT_EQ("SetCurPage 5 2", line);
        EXPECT_EQ(cs.sent ? 2 : 1, board->current_Page);
        board->removeFromSuperview();
    }
}

TEST_F(WBUIViewTest, AThreePageBoardFirstPageAndZoomedOut) {
    goldenFolder = ZM_DATAAREA_GOLDEN_DIR;
    auto data = Record(3, kPhonePage, kLocal);
    auto stroke = std::make_shared<WBPencilGraphics>();
    stroke->m_id = 1;
    stroke->m_obj_type = 3;
    stroke->m_point = {"{40, 80}", "{200, 160}", "{330, 90}"};
    stroke->m_point_width = 6;
    stroke->m_point_color = UIColor::blueColor();
    data->m_document->m_page_vector[0]->m_graphicsobj_list.push_back(stroke);
    auto box = std::make_shared<WBRectGraphics>();
    box->m_id = 2;
    box->m_obj_type = 5;
    box->m_point = {"{60, 300}", "{310, 520}"};
    box->m_point_width = 4;
    box->m_point_color = UIColor::redColor();
    data->m_document->m_page_vector[0]->m_graphicsobj_list.push_back(box);
    window->setBackgroundColor(UIColor(0.2, 0.2, 0.2, 1));
    Place(MakeBoard(kBoard, data));
    expectPicture("wbboard_first_page", 0.01);

    // A page twice as wide as the view starts zoomed out to the view's width.
    board->removeFromSuperview();
    auto wide = Record(3, {750, 500}, kLocal, 2);
    auto line = std::make_shared<WBPencilGraphics>(*stroke);
    line->m_point = {"{20, 20}", "{730, 480}"};
    line->m_point_width = 10;
    wide->m_document->m_page_vector[1]->m_graphicsobj_list.push_back(line);
    Place(MakeBoard(kBoard, wide));
    ASSERT_DOUBLE_EQ(0.5, current()->zoomScale());
    expectPicture("wbboard_wide_page_zoomed_out", 0.01);
}

}  // namespace
