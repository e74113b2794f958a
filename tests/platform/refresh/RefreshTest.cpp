// Pull-to-refresh and load-more on a table driven by drags through the input injector: the
// header pulls, refreshes and gives its room back; the footer loads more once the user scrolls
// it fully into view, never while it shows "no more data" or is hidden; titles follow states.
#include "platform/refresh/Refresh.h"
#include "platform/shell/UITestHarness.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/UIViewController.h"

namespace zmplatform {
namespace {

class Rows : public UITableViewDataSource {
public:
    long numberOfRowsInSection(UITableView&, long) override { return rows; }
    UITableViewCellRef cellForRowAtIndexPath(UITableView&, NSIndexPath) override { return make<UITableViewCell>(); }
    long rows = 30;
};

class Refresh : public UITestHarness {
protected:
    void SetUp() override {
        UITestHarness::SetUp();
        screen = make<UIViewController>();
        show(screen);
        table = make<UITableView>(CGRectMake(0, 0, 375, 600));
        table->setAccessibilityIdentifier("table");
        table->setRowHeight(44);
        table->setDataSource(rows);
        screen->view()->addSubview(table);
        header = RefreshHeader::headerWithRefreshingBlock([this] { ++pulls; });
        footer = RefreshAutoFooter::footerWithRefreshingBlock([this] { ++loads; });
        RefreshHeader::attach(table, header);
        RefreshAutoFooter::attach(table, footer);
        table->reloadData();
        runUntilIdle();
    }
    void TearDown() override {
        header.reset();
        footer.reset();
        table.reset();
        screen.reset();
        UITestHarness::TearDown();
    }
    bool drag(CGPoint by) {
        std::string why;
        const bool ok = driver->injector().drag(InputTarget::named("table"), by, &why);
        EXPECT_TRUE(ok) << why;
        advance(3000);  // any glide ends
        return ok;
    }

    std::shared_ptr<UIViewController> screen;
    std::shared_ptr<UITableView> table;
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
    std::shared_ptr<RefreshHeader> header;
    std::shared_ptr<RefreshAutoFooter> footer;
    int pulls = 0, loads = 0;
};

TEST_F(Refresh, PullPastTheHeaderRefreshesAndEndingGivesTheRoomBack) {
    header->setTitle("idle", RefreshState::Idle);
    header->setTitle("busy", RefreshState::Refreshing);
    EXPECT_EQ(header->stateLabel()->text(), "idle");
    EXPECT_EQ(RefreshHeader::of(*table), header);

    drag({0, 60});  // half of it moves the content (rubber band): not past 54
    EXPECT_EQ(pulls, 0);
    EXPECT_EQ(header->state(), RefreshState::Idle);

    drag({0, 300});
    EXPECT_EQ(pulls, 1);
    EXPECT_EQ(header->state(), RefreshState::Refreshing);
    EXPECT_EQ(header->stateLabel()->text(), "busy");
    EXPECT_EQ(table->contentInset().top, RefreshHeader::kHeaderHeight);

    drag({0, 300});  // pulling again while refreshing starts nothing
    EXPECT_EQ(pulls, 1);

    header->endRefreshing();
    advance(3000);
    EXPECT_EQ(header->state(), RefreshState::Idle);
    EXPECT_EQ(table->contentInset().top, 0);
    EXPECT_EQ(table->contentOffset().y, 0);
    EXPECT_EQ(header->stateLabel()->text(), "idle");
}

TEST_F(Refresh, FooterLoadsWhenScrolledIntoViewOnlyWhileIdleAndShown) {
    EXPECT_EQ(table->contentInset().bottom, RefreshAutoFooter::kFooterHeight);
    table->setContentOffset({0, 100});  // code scrolling loads nothing
    runUntilIdle();
    EXPECT_EQ(loads, 0);
    table->setContentOffset({0, 0});

    drag({0, -200});  // not at the end yet
    EXPECT_EQ(loads, 0);
    drag({0, -2000});
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(footer->isRefreshing());
    drag({0, -300});  // already loading
    EXPECT_EQ(loads, 1);

    footer->setTitle("no more", RefreshState::NoMoreData);
    footer->endRefreshingWithNoMoreData();
    EXPECT_EQ(footer->stateLabel()->text(), "no more");
    table->setContentOffset({0, 600});
    drag({0, -250});
    EXPECT_EQ(loads, 1) << "no more data: nothing loads";

    footer->resetNoMoreData();
    EXPECT_EQ(footer->state(), RefreshState::Idle);
    EXPECT_EQ(footer->stateLabel()->text(), "");  // no idle title set
    table->setContentOffset({0, 600});
    drag({0, -250});
    EXPECT_EQ(loads, 2);

    footer->endRefreshing();
    footer->setHidden(true);
    EXPECT_EQ(table->contentInset().bottom, 0);
    table->setContentOffset({0, 600});
    drag({0, -250});
    EXPECT_EQ(loads, 2) << "a hidden footer never loads";
}

TEST_F(Refresh, TheFooterFollowsTheEndOfTheRowsAsTheyChange) {
    // Rows loaded after the footer was attached, more rows, then none: it sits below the last.
    for (long n : {2L, 40L, 0L, 3L}) {
        SCOPED_TRACE(n);
        rows->rows = n;
        table->reloadData();
        runUntilIdle();
        EXPECT_EQ(footer->frame().origin.y, n * 44.0);
        EXPECT_EQ(footer->frame().size.width, 375);
    }
    // A footer taken off no longer follows; the one put in its place does.
    auto second = RefreshAutoFooter::footerWithRefreshingBlock([] {});
    RefreshAutoFooter::attach(table, second);
    rows->rows = 5;
    table->reloadData();
    runUntilIdle();
    EXPECT_EQ(second->frame().origin.y, 5 * 44.0);
    EXPECT_EQ(footer->frame().origin.y, 3 * 44.0);
    EXPECT_EQ(footer->superview(), nullptr);
}

TEST_F(Refresh, ShortContentLoadsOnADragUp) {
    rows->rows = 2;
    table->setAlwaysBounceVertical(true);
    table->reloadData();
    runUntilIdle();
    drag({0, -150});
    EXPECT_EQ(loads, 1);
}

TEST_F(Refresh, BlockMayEndTheRefreshingAtOnceAndAControlLivesOnWithoutItsScrollView) {
    header->setRefreshingBlock([this] { header->endRefreshing(); });
    header->beginRefreshing();
    EXPECT_EQ(header->state(), RefreshState::Idle);
    EXPECT_EQ(table->contentInset().top, 0);

    auto keptFooter = footer;
    table->removeFromSuperview();
    table.reset();
    header.reset();
    runUntilIdle();
    keptFooter->beginRefreshing();  // no scroll view: still safe
    keptFooter->endRefreshing();
    EXPECT_EQ(loads, 1);
}

}  // namespace
}  // namespace zmplatform
