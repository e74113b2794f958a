// The paged view on the screen harness, over a data source of numbered pages that records what
// it is asked and a delegate that records what it hears: the page control's dots and text, its
// label's halves, moves to pages out of range, the first scroll after a layout on the last
// page, reloads that lose the current page, programmatic moves, preloading, reuse and memory
// warnings, and swipes through the harness.
#include "Classes/MeetingInside/DataArea/HGPaginator/HGPaginatorView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Classes/MeetingInside/MeetingInsideService/DataAreaService.h"
#include "Classes/Utils/Log/ZMLog.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchSync.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/shell/UITestHarness.h"
#include "platform/uikit/UIApplication.h"

namespace {

using namespace zmplatform;
using Longs = std::vector<long>;

constexpr double kWidth = 375;

class Pages : public HGPaginatorViewDataSource, public HGPaginatorViewDelegate, public Object {
public:
    long count = 3;
    long nilAt = -1;  // the index that gets no view
    Longs asked, willDisplay, didScroll;
    int made = 0, reused = 0, began = 0;
    std::vector<bool> displayedNil;

    long numberOfPagesForPaginatorView(HGPaginatorView&) override { return count; }
    UIViewRef paginatorViewViewForPageAtIndex(HGPaginatorView& view, long index) override {
        asked.push_back(index);
        if (index == nilAt) return nullptr;
        auto page = view.dequeueReusablePageWithIdentifier("page");
        if (page) {
            ++reused;
        } else {
            page = HGPageView::initWithReuseIdentifier("page");
            ++made;
        }
        page->setTag(static_cast<int>(index) + 1);
        return page;
    }
    void paginatorViewDidBeginPaging(HGPaginatorView&) override { ++began; }
    void paginatorViewWillDisplayViewAtIndex(HGPaginatorView&, UIView* page, long index) override {
        willDisplay.push_back(index);
        displayedNil.push_back(page == nullptr);
    }
    void paginatorViewDidScrollToPageAtIndex(HGPaginatorView&, long index) override { didScroll.push_back(index); }
    void clear() {
        asked.clear();
        willDisplay.clear();
        didScroll.clear();
        displayedNil.clear();
        made = reused = began = 0;
    }
};

class HGPaginatorViewTest : public UITestHarness {
public:
    // Threads that live for the process once started (the logger's, the dispatch pool's, which
    // the data area service's queues use) are started before the first test counts its threads.
    static void SetUpTestSuite() {
        ZMLogInfo("paged view tests");
        auto q = DispatchQueue::global();
        DispatchSemaphore done(0);
        for (int i = 0; i < 4; ++i) q.async([&] { done.signal(); });
        for (int i = 0; i < 4; ++i) done.wait();
    }
    void SetUp() override {
        UITestHarness::SetUp();
        const std::filesystem::path bundle = std::filesystem::path(bundleDir()) / "HGPaginatorResources.bundle";
        std::filesystem::create_directories(bundle / "en.lproj");
        std::ofstream(bundle / "en.lproj" / "HGPaginator.strings") << "\"PAGE_OF_TOTAL\" = \"%@ of %@\";\n";
        HGPageControl::setResourceBundlePath(bundle.string());
        pages = make<Pages>();
        paged = HGPaginatorView::create(window->bounds());
        window->addSubview(paged);
        paged->setDelegate(pages);
        paged->setDataSource(pages);
        runUntilIdle();
    }
    void TearDown() override {
        paged->removeFromSuperview();
        paged.reset();
        pages.reset();
        HGPageControl::setResourceBundlePath("");
        runUntilIdle();
        DataAreaService::destroy();
        UITestHarness::TearDown();
    }
    void reload(long count) {
        pages->count = count;
        paged->reloadData();
        runUntilIdle();
        pages->clear();
    }
    double offset() const { return paged->scrollView()->contentOffset().x; }
    // A scroll event at that offset, as the scroller sends while it moves.
    void scrollTo(double x) { paged->scrollView()->setContentOffset({x, 0}); }
    // The user's drag starts (the scroller's delegate hears it).
    void beginDrag() { paged->scrollViewWillBeginDragging(*paged->scrollView()); }

    std::shared_ptr<Pages> pages;
    std::shared_ptr<HGPaginatorView> paged;
};

TEST_F(HGPaginatorViewTest, ThePageControlShowsDotsUpToTwelvePagesAndTextBeyond) {
    struct Case {
        long pages;
        long current;
        bool dots, text;
        long dotCount;
        const char* label;
    } cases[] = {
        {13, 0, false, true, 0, "1 of 13"},
        {1234, 1233, false, true, 0, "1,234 of 1,234"},
        {12, 0, true, false, 12, ""},
        {1, 0, false, false, 0, ""},
        {0, -1, true, false, 0, ""},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.pages);
        reload(cs.pages);
        paged->setCurrentPageIndex(cs.current);
        runUntilIdle();
        HGPageControl* control = paged->pageControl();
        EXPECT_EQ(cs.dots, control->showsDots());
        EXPECT_EQ(cs.text, control->showsText());
        if (cs.dots) {
            EXPECT_EQ(cs.dotCount, control->pageControl()->numberOfPages());
        }
        if (cs.text) {
            EXPECT_EQ(cs.label, control->textLabel()->text());
        }
        EXPECT_EQ(paged.get(), window->viewWithAccessibilityIdentifier("paginatorPageControl")->superview());
    }
    // Without the resource bundle the label is empty.
    HGPageControl::setResourceBundlePath(bundleDir() + "/missing.bundle");
    reload(20);
    EXPECT_TRUE(paged->pageControl()->showsText());
    EXPECT_EQ("", paged->pageControl()->textLabel()->text());
}

TEST_F(HGPaginatorViewTest, TheLabelsHalvesTurnThePageAndAlwaysSendAValueChange) {
    reload(13);
    int changes = 0;
    paged->pageControl()->addTarget([&](UIControl&) { ++changes; }, UIControlEventValueChanged);
    const CGRect control = paged->pageControl()->convertRectToView(paged->pageControl()->bounds(), nullptr);
    const CGPoint left{control.origin.x + 40, control.origin.y + 9};
    const CGPoint right{control.origin.x + control.size.width - 40, control.origin.y + 9};

    tap(left);  // page 1: there is no page before it
    EXPECT_EQ(1, changes);
    EXPECT_EQ(0, paged->pageControl()->currentPage());
    EXPECT_EQ(0, paged->currentPageIndex());
    EXPECT_EQ("1 of 13", paged->pageControl()->textLabel()->text());

    tap(right);
    advance(1000);
    EXPECT_EQ(2, changes);
    EXPECT_EQ(1, paged->currentPageIndex());
    EXPECT_EQ("2 of 13", paged->pageControl()->textLabel()->text());
    EXPECT_DOUBLE_EQ(kWidth, offset()) << "the scroller went to page 2";
    tap(left);
    advance(1000);
    EXPECT_EQ(3, changes);
    EXPECT_EQ(0, paged->currentPageIndex());
    EXPECT_DOUBLE_EQ(0, offset());
}

TEST_F(HGPaginatorViewTest, MovesBeyondThePagesEndOnTheFirstOrLoadNothing) {
    struct Case {
        long to;
        long current;
        long control;
        Longs loaded;
    } cases[] = {
        {5, 0, 0, {0}},   // beyond the count: the first page
        {3, 3, 2, {}},    // the count itself: kept, nothing to load
        {2, 2, 2, {2}},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.to);
        reload(3);
        paged->setCurrentPageIndex(1);
        runUntilIdle();
        paged->setCurrentPageIndex(cs.to);
        runUntilIdle();
        EXPECT_EQ(cs.current, paged->currentPageIndex());
        EXPECT_EQ(cs.control, paged->pageControl()->currentPage());
        EXPECT_EQ(cs.loaded, paged->loadedPageIndices());
    }
}

TEST_F(HGPaginatorViewTest, TheFirstScrollAfterALayoutOnTheLastPageDoesNotTurn) {
    reload(3);
    paged->setCurrentPageIndex(2);
    paged->setNeedsLayout();
    paged->layoutIfNeeded();
    ASSERT_TRUE(paged->firstScroll());
    beginDrag();
    scrollTo(2 * kWidth - 200);  // nearer page 2 than 3
    EXPECT_EQ(2, paged->currentPageIndex()) << "the first event after the layout is dropped";
    EXPECT_FALSE(paged->firstScroll());
    scrollTo(2 * kWidth - 210);
    EXPECT_EQ(1, paged->currentPageIndex());

    // On any other page the first event turns at once.
    paged->setCurrentPageIndex(1);
    paged->setNeedsLayout();
    paged->layoutIfNeeded();
    beginDrag();
    scrollTo(kWidth - 200);
    EXPECT_EQ(0, paged->currentPageIndex());
}

TEST_F(HGPaginatorViewTest, AReloadThatLosesTheCurrentPageMovesToTheLastOne) {
    reload(5);
    paged->setCurrentPageIndex(4);
    runUntilIdle();
    pages->clear();
    pages->count = 2;
    paged->reloadData();
    runUntilIdle();
    EXPECT_EQ(1, paged->currentPageIndex());
    EXPECT_DOUBLE_EQ(kWidth, offset());
    EXPECT_EQ(Longs{1}, pages->didScroll);
    EXPECT_EQ(Longs{1}, paged->loadedPageIndices());
    EXPECT_DOUBLE_EQ(2 * kWidth, paged->scrollView()->contentSize().width);

    // A reload that keeps the current page (one more page at the end) loads it again.
    pages->clear();
    pages->count = 3;
    paged->reloadData();
    runUntilIdle();
    EXPECT_EQ(1, paged->currentPageIndex());
    EXPECT_EQ(Longs{1}, paged->loadedPageIndices());
    EXPECT_EQ(Longs{1}, pages->asked);
    EXPECT_DOUBLE_EQ(3 * kWidth, paged->scrollView()->contentSize().width);

    // Down to no pages: nothing is loaded, the index is -1 and the control shows nothing.
    pages->count = 0;
    paged->reloadData();
    runUntilIdle();
    EXPECT_EQ(-1, paged->currentPageIndex());
    EXPECT_TRUE(paged->loadedPageIndices().empty());
    EXPECT_EQ(0, paged->pageControl()->pageControl()->numberOfPages());

    // Pages again (a document whose pages arrive later): the first one is shown.
    pages->clear();
    pages->count = 3;
    paged->reloadData();
    runUntilIdle();
    EXPECT_EQ(0, paged->currentPageIndex());
    EXPECT_EQ(Longs{0}, paged->loadedPageIndices());
    EXPECT_EQ(Longs{0}, pages->didScroll);
    EXPECT_EQ(0, paged->pageControl()->currentPage());
}

TEST_F(HGPaginatorViewTest, AProgrammaticMoveIgnoresItsOwnScrollsUntilTheNextDrag) {
    reload(6);
    paged->setCurrentPageIndex(4, true);
    EXPECT_EQ(4, paged->currentPageIndex());
    for (int i = 0; i < 10; ++i) {
        advance(30);
        EXPECT_EQ(4, paged->currentPageIndex()) << "at offset " << offset();
    }
    advance(1000);
    EXPECT_DOUBLE_EQ(4 * kWidth, offset());
    EXPECT_EQ(Longs{4}, pages->asked) << "the pages passed over are not loaded";
    // Scrolls of something else than the user (a bounce, an offset set by the program) keep it.
    scrollTo(kWidth);
    EXPECT_EQ(4, paged->currentPageIndex());
    beginDrag();
    scrollTo(kWidth + 10);
    EXPECT_EQ(1, paged->currentPageIndex());

    // The whiteboard's notification suspends them as well.
    beginDrag();
    NotificationCenter::defaultCenter().post(kWhiteBoardSetPageCtlUsedYESNotification);
    runUntilIdle();
    scrollTo(3 * kWidth);
    EXPECT_EQ(1, paged->currentPageIndex());
}

TEST_F(HGPaginatorViewTest, ASwipeTurnsThePageAndMarksItAsTheUsers) {
    reload(3);
    auto service = DataAreaService::instance();
    service->isHandSetCurPage = false;
    Run("swipe paginatorScrollView left");
    advance(2000);
    EXPECT_EQ(1, paged->currentPageIndex());
    EXPECT_DOUBLE_EQ(kWidth, offset());
    EXPECT_TRUE(service->isHandSetCurPage);
    ASSERT_FALSE(pages->didScroll.empty());
    EXPECT_EQ(1, pages->didScroll.back());
    EXPECT_EQ(Longs{1}, paged->loadedPageIndices());
    Run("swipe paginatorScrollView right");
    advance(2000);
    EXPECT_EQ(0, paged->currentPageIndex());
    Run("swipe paginatorScrollView right");  // before the first page: it bounces back
    advance(2000);
    EXPECT_EQ(0, paged->currentPageIndex());
    EXPECT_DOUBLE_EQ(0, offset());
}

TEST_F(HGPaginatorViewTest, PreloadedPagesAreReusedAndAMemoryWarningKeepsOnlyTheCurrentOne) {
    paged->setNumberOfPagesToPreload(1);
    reload(6);
    paged->setCurrentPageIndex(2);
    runUntilIdle();
    // A swipe that comes to rest preloads around the page it rests on.
    paged->scrollViewDidEndDecelerating(*paged->scrollView());
    EXPECT_EQ((Longs{1, 2, 3}), paged->loadedPageIndices());
    for (long i : {1L, 2L, 3L}) EXPECT_EQ(i + 1, paged->pageForIndex(i)->tag());

    pages->clear();
    paged->setCurrentPageIndex(4);
    runUntilIdle();
    EXPECT_EQ(Longs{4}, paged->loadedPageIndices()) << "the clean-up after a change";
    EXPECT_EQ(0u, paged->reusablePageCount());
    EXPECT_GT(pages->reused, 0) << "pages let go during the change served the next ones";
    EXPECT_LE(pages->made, 1);

    paged->scrollViewDidEndDecelerating(*paged->scrollView());
    ASSERT_EQ((Longs{3, 4, 5}), paged->loadedPageIndices());
    Run("memory-warning");
    EXPECT_EQ(Longs{4}, paged->loadedPageIndices());
    EXPECT_EQ(paged->pageForIndex(4)->superview(), paged->scrollView());
}

TEST_F(HGPaginatorViewTest, PagesWithoutAViewAndHugeCountsStayLazy) {
    pages->nilAt = 1;
    reload(100000);
    paged->setCurrentPageIndex(1);
    runUntilIdle();
    EXPECT_EQ(1, paged->currentPageIndex());
    EXPECT_TRUE(paged->loadedPageIndices().empty());
    ASSERT_FALSE(pages->willDisplay.empty());
    for (size_t i = 0; i < pages->willDisplay.size(); ++i) {
        EXPECT_EQ(1, pages->willDisplay[i]);
        EXPECT_TRUE(pages->displayedNil[i]) << "the delegate hears of the missing page";
    }
    paged->setCurrentPageIndex(99999);
    runUntilIdle();
    EXPECT_EQ(Longs{99999}, paged->loadedPageIndices());
    EXPECT_EQ(99999, pages->asked.back());
    for (long i : pages->asked) EXPECT_TRUE(i == 1 || i == 99999) << i;
    EXPECT_DOUBLE_EQ(100000 * kWidth, paged->scrollView()->contentSize().width);
    EXPECT_EQ("100,000 of 100,000", paged->pageControl()->textLabel()->text());
}

TEST_F(HGPaginatorViewTest, OnlyTheSwipeableRectTakesTouchesWhenSet) {
    EXPECT_TRUE(paged->pointInside({300, 600}, nullptr));
    paged->setSwipeableRect({{0, 0}, {kWidth, 100}});
    EXPECT_TRUE(paged->pointInside({300, 50}, nullptr));
    EXPECT_FALSE(paged->pointInside({300, 600}, nullptr));
}

}  // namespace
