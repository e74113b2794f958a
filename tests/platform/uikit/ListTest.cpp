#include <gtest/gtest.h>

#include <cmath>

#include "platform/uikit/Gestures.h"
#include "platform/uikit/TableView.h"
#include "UIKitFixture.h"

using namespace zmplatform;
using uikittest::UIKitFixture;

namespace {

class ListTest : public UIKitFixture {
protected:
    // One finger dragged from a to b in steps, 16 ms apart on the test clock.
    void drag(UIWindow* w, uint64_t id, CGPoint a, CGPoint b, int steps = 10, uint64_t pauseBeforeLift = 0) {
        touch(w, id, UITouchPhase::Began, a);
        for (int i = 1; i <= steps; ++i) {
            WBASELIB::TestClock::Advance(16);
            const double f = double(i) / steps;
            touch(w, id, UITouchPhase::Moved, {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f});
        }
        WBASELIB::TestClock::Advance(pauseBeforeLift);
        touch(w, id, UITouchPhase::Ended, b);
    }
};

// Writes the delegate calls, runs of didScroll as one.
class ScrollLog : public UITableViewDelegate {
public:
    void note(const std::string& s) {
        if (s == "scroll" && !calls.empty() && calls.back() == "scroll") return;
        calls.push_back(s);
    }
    void scrollViewDidScroll(UIScrollView&) override { note("scroll"); }
    void scrollViewWillBeginDragging(UIScrollView&) override { note("willBeginDragging"); }
    void scrollViewWillEndDragging(UIScrollView&, CGPoint, CGPoint& target) override {
        note("willEndDragging");
        targets.push_back(target);
    }
    void scrollViewDidEndDragging(UIScrollView&, bool decelerate) override {
        note(decelerate ? "didEndDragging(decelerate)" : "didEndDragging");
    }
    void scrollViewWillBeginDecelerating(UIScrollView&) override { note("willBeginDecelerating"); }
    void scrollViewDidEndDecelerating(UIScrollView&) override { note("didEndDecelerating"); }
    UIView* viewForZoomingInScrollView(UIScrollView&) override { return zoomView; }
    void scrollViewWillBeginZooming(UIScrollView&, UIView*) override { note("willBeginZooming"); }
    void scrollViewDidEndZooming(UIScrollView&, UIView*, double scale) override {
        note("didEndZooming");
        endScale = scale;
    }
    std::vector<std::string> calls;
    std::vector<CGPoint> targets;
    UIView* zoomView = nullptr;
    double endScale = 0;
};
class ScrollRecorder : public Object, public ScrollLog {};

TEST_F(ListTest, PagedDragSnapsToTheNextPageAfterDecelerating) {
    auto w = makeWindow();
    auto scroll = make<UIScrollView>(CGRectMake(0, 0, 375, 667));
    scroll->setPagingEnabled(true);
    scroll->setContentSize({375 * 3, 667});
    w->addSubview(scroll);
    auto log = make<ScrollRecorder>();
    scroll->setDelegate(log);
    // Something inside that had the touch until the drag began.
    int cancelled = 0;
    struct Inner : UIView {
        using UIView::UIView;
        std::function<void()> onCancel;
        void touchesCancelled(const UITouchSet&, const UIEvent&) override { onCancel(); }
    };
    auto inner = make<Inner>(CGRectMake(0, 0, 375 * 3, 667));
    inner->onCancel = [&] { ++cancelled; };
    scroll->addSubview(inner);

    drag(w.get(), 1, {350, 300}, {50, 300});  // 300 points to the left
    EXPECT_FALSE(scroll->isDragging());
    EXPECT_TRUE(scroll->isDecelerating());
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(log->targets.back(), CGPointMake(375, 0));
    advance(1000);
    EXPECT_FALSE(scroll->isDecelerating());
    EXPECT_EQ(scroll->contentOffset(), CGPointMake(375, 0));
    EXPECT_EQ(log->calls, (std::vector<std::string>{"willBeginDragging", "scroll", "willEndDragging", "didEndDragging(decelerate)",
                                                    "willBeginDecelerating", "scroll", "didEndDecelerating"}));
    // A slow short drag (the finger rests before lifting) goes back to its page.
    drag(w.get(), 2, {300, 300}, {200, 300}, 10, 200);
    advance(1000);
    EXPECT_EQ(scroll->contentOffset(), CGPointMake(375, 0));
    // A quick short flick turns the page in its direction.
    drag(w.get(), 3, {300, 300}, {240, 300}, 2);
    advance(1000);
    EXPECT_EQ(scroll->contentOffset(), CGPointMake(750, 0));
    // Past the last page the content follows half the finger, then comes back.
    drag(w.get(), 4, {300, 300}, {100, 300}, 10, 200);
    advance(1000);
    EXPECT_EQ(scroll->contentOffset(), CGPointMake(750, 0));
}

TEST_F(ListTest, EdgesHoldWithoutBouncingAndAFlingStaysInside) {
    auto w = makeWindow();
    auto scroll = make<UIScrollView>(CGRectMake(0, 0, 375, 667));
    scroll->setContentSize({375, 2000});
    w->addSubview(scroll);
    scroll->setBounces(false);
    touch(w.get(), 1, UITouchPhase::Began, {100, 100});
    WBASELIB::TestClock::Advance(16);
    touch(w.get(), 1, UITouchPhase::Moved, {100, 300});  // down: past the top
    EXPECT_EQ(scroll->contentOffset(), CGPointMake(0, 0));
    WBASELIB::TestClock::Advance(16);
    touch(w.get(), 1, UITouchPhase::Moved, {100, 50});
    EXPECT_EQ(scroll->contentOffset(), CGPointMake(0, 50));
    touch(w.get(), 1, UITouchPhase::Ended, {100, 50});
    // A fast fling upwards glides on but rests at the end of the content.
    drag(w.get(), 2, {100, 600}, {100, 100}, 2);
    EXPECT_TRUE(scroll->isDecelerating());
    advance(3000);
    EXPECT_EQ(scroll->contentOffset(), CGPointMake(0, 2000 - 667));
    // Content shorter than the view does not scroll sideways.
    drag(w.get(), 3, {300, 300}, {50, 300});
    advance(3000);
    EXPECT_EQ(scroll->contentOffset().x, 0);
}

TEST_F(ListTest, ZoomStaysWithinItsLimits) {
    auto w = makeWindow();
    auto scroll = make<UIScrollView>(CGRectMake(0, 0, 375, 667));
    w->addSubview(scroll);
    auto image = make<UIView>(CGRectMake(0, 0, 200, 100));
    scroll->addSubview(image);
    auto log = make<ScrollRecorder>();
    log->zoomView = image.get();
    scroll->setDelegate(log);
    scroll->setMinimumZoomScale(0.5);
    scroll->setMaximumZoomScale(3);
    const std::vector<std::pair<double, double>> table = {{2, 2}, {5, 3}, {0.1, 0.5}, {0, 0.5}, {std::nan(""), 0.5}, {-2, 0.5}, {1, 1}};
    for (auto [asked, got] : table) {
        scroll->setZoomScale(asked);
        EXPECT_EQ(scroll->zoomScale(), got) << asked;
    }
    EXPECT_TRUE(Logged("zoom scale that is 0"));
    EXPECT_EQ(scroll->contentSize(), CGSizeMake(200, 100));
    scroll->setMinimumZoomScale(std::nan(""));
    EXPECT_EQ(scroll->minimumZoomScale(), 0.5);
    // Two fingers spreading from 100 to 400 points apart: 4 times, held at 3.
    touch(w.get(), 1, UITouchPhase::Began, {100, 300});
    touch(w.get(), 2, UITouchPhase::Began, {200, 300});
    for (int i = 1; i <= 6; ++i) {
        WBASELIB::TestClock::Advance(16);
        UIEvent e(w.get(), {{1, UITouchPhase::Moved, {100.0 - 25 * i, 300}}, {2, UITouchPhase::Moved, {200.0 + 25 * i, 300}}});
        UIApplication::sharedApplication().sendEvent(e);
    }
    EXPECT_TRUE(scroll->isZooming());
    EXPECT_EQ(scroll->zoomScale(), 3);
    EXPECT_EQ(scroll->contentSize(), CGSizeMake(600, 300));
    EXPECT_EQ(image->frame(), CGRectMake(0, 0, 600, 300));
    touch(w.get(), 1, UITouchPhase::Ended, {0, 300});
    touch(w.get(), 2, UITouchPhase::Ended, {400, 300});
    EXPECT_FALSE(scroll->isZooming());
    EXPECT_EQ(log->endScale, 3);
    EXPECT_EQ(log->calls.front(), "willBeginZooming");
    EXPECT_EQ(log->calls.back(), "didEndZooming");
}

class CountingCell : public UITableViewCell {
public:
    using UITableViewCell::UITableViewCell;
    void prepareForReuse() override { ++prepared; }
    int prepared = 0;
};

// Rows of 44 points in sections as the test sets them; writes what it is asked.
class Rows : public Object, public UITableViewDataSource, public ScrollLog {
public:
    long numberOfSections(UITableView&) override { return long(counts.size()); }
    long numberOfRowsInSection(UITableView&, long section) override { return counts[size_t(section)]; }
    UITableViewCellRef cellForRowAtIndexPath(UITableView& t, NSIndexPath p) override {
        ++asked;
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        if (onCell) onCell(t, p);
        --depth;
        if (nilRow && *nilRow == p) return nullptr;
        auto c = t.dequeueReusableCellWithIdentifier("row", p);
        c->textLabel()->setText(std::to_string(p.section) + "." + std::to_string(p.row));
        return c;
    }
    std::optional<std::string> titleForHeaderInSection(UITableView&, long section) override {
        return titled ? std::optional<std::string>("S" + std::to_string(section)) : std::nullopt;
    }
    std::optional<CGFloat> heightForRowAtIndexPath(UITableView&, NSIndexPath p) override {
        auto it = heights.find(p);
        return it == heights.end() ? std::nullopt : std::optional<CGFloat>(it->second);
    }
    void commitEditingStyle(UITableView& t, UITableViewCellEditingStyle, NSIndexPath p) override {
        --counts[size_t(p.section)];
        t.deleteRowsAtIndexPaths({p});
    }
    void didSelectRowAtIndexPath(UITableView&, NSIndexPath p) override { selected.push_back(p); }
    void didEndDisplayingCell(UITableView& t, UITableViewCell&, NSIndexPath) override {
        if (onEndDisplay) onEndDisplay(t);
    }

    std::vector<long> counts{10};
    std::map<NSIndexPath, CGFloat> heights;
    std::optional<NSIndexPath> nilRow;
    std::function<void(UITableView&, NSIndexPath)> onCell;
    std::function<void(UITableView&)> onEndDisplay;
    std::vector<NSIndexPath> selected;
    bool titled = false;
    int asked = 0, depth = 0, maxDepth = 0;
};

class TableTest : public ListTest {
protected:
    void SetUp() override {
        ListTest::SetUp();
        window = makeWindow();
        table = make<UITableView>(CGRectMake(0, 0, 375, 667));
        table->registerClass<CountingCell>("row");
        rows = make<Rows>();
        window->addSubview(table);
    }
    void show() {
        table->setDataSource(rows);
        table->setDelegate(rows);
        table->layoutIfNeeded();
    }
    // Every cell that shows is where its row is and inside the visible part.
    void expectCellsMatchRows() {
        const CGRect visible = table->bounds();
        for (NSIndexPath p : table->indexPathsForVisibleRows()) {
            UITableViewCell* c = table->cellForRowAtIndexPath(p);
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->frame(), table->rectForRowAtIndexPath(p));
            EXPECT_LT(c->frame().origin.y, CGRectGetMaxY(visible)) << p.row;
            EXPECT_GE(CGRectGetMaxY(c->frame()), visible.origin.y) << p.row;
            EXPECT_EQ(c->textLabel()->text(), std::to_string(p.section) + "." + std::to_string(p.row));
        }
    }
    std::vector<CountingCell*> cells() {
        std::vector<CountingCell*> out;
        for (UITableViewCell* c : table->visibleCells()) out.push_back(static_cast<CountingCell*>(c));
        return out;
    }
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UITableView> table;
    std::shared_ptr<Rows> rows;
};

TEST_F(TableTest, TenThousandRowsMakeCellsOnlyForWhatShows) {
    rows->counts = {10000};
    show();
    const size_t onScreen = size_t(std::ceil(667.0 / 44));  // 16 rows, the last one partly
    EXPECT_EQ(table->visibleCells().size(), onScreen);
    EXPECT_EQ(table->contentSize(), CGSizeMake(375, 440000));
    int prepared = 0;
    std::set<UITableViewCell*> seen;
    for (CGFloat y = 0; y < 440000 - 667; y += 97) {
        table->setContentOffset({0, y});
        expectCellsMatchRows();
        for (UITableViewCell* c : table->visibleCells()) seen.insert(c);
    }
    table->scrollToRowAtIndexPath({0, 9999}, UITableViewScrollPosition::Bottom, false);
    EXPECT_EQ(table->contentOffset().y, 440000 - 667);
    expectCellsMatchRows();
    EXPECT_EQ(table->indexPathsForVisibleRows().back(), (NSIndexPath{0, 9999}));
    for (UITableViewCell* c : table->visibleCells()) seen.insert(c);
    for (UITableViewCell* c : seen) prepared += static_cast<CountingCell*>(c)->prepared;
    // Made cells: what shows at once plus a row's margin; every other cell handed out was
    // one of those, prepared first.
    EXPECT_LE(table->cellsMade(), onScreen + 2);
    EXPECT_EQ(seen.size(), table->cellsMade());
    EXPECT_EQ(size_t(prepared) + table->cellsMade(), size_t(rows->asked));
}

TEST_F(TableTest, ReloadWhileDeceleratingAndFromInsideADataSourceCall) {
    rows->counts = {1000};
    show();
    drag(window.get(), 1, {100, 600}, {100, 100}, 2);
    ASSERT_TRUE(table->isDecelerating());
    advance(50);
    rows->counts = {10};
    table->reloadData();
    expectCellsMatchRows();
    for (int i = 0; i < 40; ++i) advance(100);
    EXPECT_FALSE(table->isDecelerating());
    EXPECT_EQ(table->contentOffset().y, 0);  // 10 rows fit: back at the top
    expectCellsMatchRows();
    EXPECT_EQ(table->visibleCells().size(), 10u);

    // A reload asked while a cell is being made waits for the pass to end.
    int reloads = 0;
    rows->onCell = [&](UITableView& t, NSIndexPath) {
        if (reloads++ == 0) {
            rows->counts = {5};
            t.reloadData();
        }
    };
    rows->maxDepth = 0;
    table->reloadData();
    EXPECT_EQ(rows->maxDepth, 1);
    EXPECT_EQ(table->numberOfRowsInSection(0), 5);
    EXPECT_EQ(table->visibleCells().size(), 5u);
    expectCellsMatchRows();
}

// A delegate that reloads whenever a cell stops showing: the reload waits until the cells
// being walked are settled, and a reload's own departing cells ask for nothing more.
TEST_F(TableTest, ReloadFromACellThatStopsShowingWaitsForThePass) {
    rows->counts = {100};
    show();
    int ended = 0;
    rows->onEndDisplay = [&](UITableView& t) {
        ++ended;
        t.reloadData();
    };
    for (CGFloat y : {400.0, 1300.0, 600.0}) {
        table->setContentOffset({0, y});
        expectCellsMatchRows();
        EXPECT_EQ(table->visibleCells().size(), 16u) << y;
    }
    EXPECT_GT(ended, 0);
    const int before = ended;
    table->reloadData();
    EXPECT_EQ(ended, before + 16);  // each old cell once, then done
    expectCellsMatchRows();
    rows->counts = {99};
    table->deleteRowsAtIndexPaths({{0, 20}});
    EXPECT_EQ(table->numberOfRowsInSection(0), 99);
    expectCellsMatchRows();
}

TEST_F(TableTest, UpdatesThatTheCountsContradictReloadAndBadInputIsMended) {
    rows->counts = {3, 4};
    rows->titled = true;
    rows->heights[{1, 2}] = -30;
    rows->nilRow = NSIndexPath{1, 0};
    show();
    EXPECT_TRUE(Logged("negative or not a number counts as 0"));
    EXPECT_EQ(table->rectForRowAtIndexPath({1, 2}).size.height, 0);
    EXPECT_TRUE(Logged("gave no cell"));
    ASSERT_NE(table->cellForRowAtIndexPath({1, 0}), nullptr);  // the empty stand-in
    // Headers: 28 high with titles, rows under them.
    EXPECT_EQ(table->rectForHeaderInSection(1), CGRectMake(0, 28 + 3 * 44, 375, 28));
    EXPECT_EQ(table->rectForRowAtIndexPath({1, 1}).origin.y, 28 + 3 * 44 + 28 + 44);
    ASSERT_NE(table->headerViewForSection(1), nullptr);
    EXPECT_EQ(static_cast<UITableViewHeaderFooterView*>(table->headerViewForSection(1))->textLabel()->text(), "S1");
    // Out of range: nothing, logged.
    uikittest::ConsoleLines().clear();
    EXPECT_EQ(table->cellForRowAtIndexPath({2, 0}), nullptr);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 3}), nullptr);
    table->scrollToRowAtIndexPath({0, -1}, UITableViewScrollPosition::Top, false);
    table->selectRowAtIndexPath(NSIndexPath{5, 5}, false, UITableViewScrollPosition::None);
    EXPECT_TRUE(table->indexPathsForSelectedRows().empty());
    EXPECT_TRUE(Logged("index path out of range"));
    // A delete the data source backs: the rows below move up, the selection with them.
    rows->nilRow.reset();
    table->selectRowAtIndexPath(NSIndexPath{0, 2}, false, UITableViewScrollPosition::None);
    EXPECT_TRUE(table->commitDeleteOfRowAtIndexPath({0, 1}));
    EXPECT_EQ(table->numberOfRowsInSection(0), 2);
    EXPECT_EQ(table->indexPathForSelectedRow(), (NSIndexPath{0, 1}));
    expectCellsMatchRows();
    // Deletes and inserts the counts do not back: a full reload, logged, never a throw.
    uikittest::ConsoleLines().clear();
    table->deleteRowsAtIndexPaths({{0, 0}});
    EXPECT_TRUE(Logged("became a full reload"));
    EXPECT_EQ(table->numberOfRowsInSection(0), 2);
    rows->counts = {3, 4};
    table->insertRowsAtIndexPaths({{0, 7}});
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);
    expectCellsMatchRows();
}

TEST_F(TableTest, TapSelectsARowAndADragDoesNot) {
    rows->counts = {30};
    show();
    tap(window.get(), {100, 44 * 2 + 10});
    EXPECT_EQ(rows->selected, (std::vector<NSIndexPath>{{0, 2}}));
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 2})->isSelected());
    tap(window.get(), {100, 44 * 5 + 10});
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 2})->isSelected());
    EXPECT_EQ(table->indexPathForSelectedRow(), (NSIndexPath{0, 5}));
    // A drag that scrolls selects nothing and leaves no row lit.
    drag(window.get(), 5, {100, 44 * 8 + 10}, {100, 44 * 3}, 10, 200);
    EXPECT_EQ(rows->selected.size(), 2u);
    for (UITableViewCell* c : table->visibleCells()) EXPECT_FALSE(c->isHighlighted());
    // The selection of a reused cell does not follow it to another row.
    table->setContentOffset({0, 44 * 20});
    for (UITableViewCell* c : table->visibleCells()) EXPECT_EQ(c->isSelected(), (table->indexPathForCell(c) == NSIndexPath{0, 5}));
}

// A value cell gives its title the width the text needs and the detail the rest of the row,
// right-aligned to the row's end; a title wider than the row takes all of it.
TEST_F(TableTest, AValueCellsTitleTakesTheWidthItNeedsAndTheDetailTheRest) {
    struct Case {
        const char* title;
        const char* detail;
        bool accessory;
    };
    const std::vector<Case> cases = {
        {"Apply for administrator", "On", true},
        {"Apply for administrator", "", false},
        {"A", "A detail that is long", true},
        {"A title far too long to be shown in one row of a narrow table whole", "x", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.title);
        auto cell = make<UITableViewCell>(UITableViewCellStyle::Value1, "v");
        cell->setFrame(CGRectMake(0, 0, 320, 44));
        cell->textLabel()->setText(k.title);
        cell->detailTextLabel()->setText(k.detail);
        if (k.accessory) cell->setAccessoryType(UITableViewCellAccessoryType::DisclosureIndicator);
        cell->layoutIfNeeded();
        const CGRect content = cell->contentView()->bounds();
        const CGRect title = cell->textLabel()->frame();
        const CGRect detail = cell->detailTextLabel()->frame();
        const CGFloat rowEnd = content.size.width - 15;
        const CGFloat needed = std::ceil(cell->textLabel()->intrinsicContentSize().width);
        EXPECT_EQ(std::min(needed, rowEnd - title.origin.x), title.size.width);
        EXPECT_GE(detail.origin.x, CGRectGetMaxX(title));
        EXPECT_EQ(rowEnd, CGRectGetMaxX(detail));
        EXPECT_GE(detail.size.width, 0);
    }
}

}  // namespace
