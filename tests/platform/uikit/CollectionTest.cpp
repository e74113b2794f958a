#include <gtest/gtest.h>

#include <cmath>

#include "platform/uikit/CollectionView.h"
#include "platform/uikit/Storyboard.h"
#include "UIKitFixture.h"

using namespace zmplatform;
using uikittest::UIKitFixture;

namespace {

// A paged grid laid out at the attributes level, the way the emoticon panel does it: rows x
// columns of square slots per page, pages side by side, every attribute whatever the rect.
class PagedGridLayout : public UICollectionViewFlowLayout {
public:
    long rows = 5, columns = 8, total = 0;
    CGFloat top = 10, left = 16, side = 40;
    CGFloat lineSpacing = 0, itemSpacing = 0;
    int prepared = 0;

    void prepareLayout() override {
        ++prepared;
        all.clear();
        UICollectionView* cv = collectionView();
        const CGFloat W = cv->bounds().size.width, H = cv->bounds().size.height;
        if (side * rows + 2 * top > H) {
            if (side * rows > H) {
                top = 0;
                side = H / rows;
            } else {
                top = (H - side * rows) / 2;
            }
        }
        if (side * columns + 2 * left > W) {
            if (side * columns > W) {
                left = 0;
                side = W / columns;
            } else {
                left = (W - side * columns) / 2;
            }
        }
        lineSpacing = (H - side * rows - 2 * top) / (rows - 1);
        itemSpacing = (W - side * columns - 2 * left) / (columns - 1);
        const long perPage = rows * columns;
        for (long i = 0; i < total; ++i) {
            const long page = i / perPage, k = i % perPage;
            const CGFloat x = page * W + left + (k % columns) * (side + itemSpacing);
            const CGFloat y = top + (k / columns) * (side + lineSpacing);
            all.push_back(UICollectionViewLayoutAttributes::forCell({0, i}, CGRectMake(x, y, side, side)));
        }
        pages = (total + perPage - 1) / perPage;
        size = {pages * W, H};
    }
    CGSize collectionViewContentSize() const override { return size; }
    std::vector<UICollectionViewLayoutAttributes> layoutAttributesForElementsInRect(const CGRect&) const override { return all; }
    bool shouldInvalidateLayoutForBoundsChange(const CGRect&) const override { return true; }

    std::vector<UICollectionViewLayoutAttributes> all;
    long pages = 0;
    CGSize size;
};

class Slot : public UICollectionViewCell {
public:
    using UICollectionViewCell::UICollectionViewCell;
    void prepareForReuse() override { ++prepared; }
    int prepared = 0;
};

class Items : public Object, public UICollectionViewDataSource, public UICollectionViewDelegate {
public:
    long numberOfSectionsInCollectionView(UICollectionView&) override { return long(counts.size()); }
    long numberOfItemsInSection(UICollectionView&, long s) override { return counts[size_t(s)]; }
    UICollectionViewCellRef cellForItemAtIndexPath(UICollectionView& c, NSIndexPath p) override {
        ++asked;
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        if (onCell) onCell(c, p);
        --depth;
        if (nilItem && *nilItem == p) return nullptr;
        auto cell = c.dequeueReusableCellWithReuseIdentifier("slot", p);
        cell->setTag(int(p.row));
        seen.insert(cell);
        return cell;
    }
    void didSelectItemAtIndexPath(UICollectionView&, NSIndexPath p) override { picked.push_back(p.row); }
    void didEndDisplayingCell(UICollectionView& c, UICollectionViewCell&, NSIndexPath) override {
        if (onEndDisplay) onEndDisplay(c);
    }
    std::optional<CGSize> sizeForItemAtIndexPath(UICollectionView&, NSIndexPath p) override {
        if (p.row == badSizeItem) return CGSizeMake(-5, 50);
        return std::nullopt;
    }
    std::vector<long> counts{0};
    std::optional<NSIndexPath> nilItem;
    long badSizeItem = -1;
    std::function<void(UICollectionView&, NSIndexPath)> onCell;
    std::function<void(UICollectionView&)> onEndDisplay;
    std::vector<long> picked;
    std::set<UICollectionViewCellRef> seen;
    int asked = 0, depth = 0, maxDepth = 0;
};

class CollectionTest : public UIKitFixture {
protected:
    void SetUp() override {
        UIKitFixture::SetUp();
        window = makeWindow();
        items = make<Items>();
    }
    std::shared_ptr<UICollectionView> makeView(UICollectionViewLayoutRef layout, CGRect frame) {
        auto v = make<UICollectionView>(frame, std::move(layout));
        v->registerClass<Slot>("slot");
        window->addSubview(v);
        v->setDataSource(items);
        v->setDelegate(items);
        v->layoutIfNeeded();
        return v;
    }
    // Each visible cell sits where the layout put its item.
    void expectCellsWhereTheLayoutSays(UICollectionView& v) {
        for (NSIndexPath p : v.indexPathsForVisibleItems()) {
            UICollectionViewCell* c = v.cellForItemAtIndexPath(p);
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->tag(), p.row);
            // Frames go through the layer's centre and bounds: equal up to rounding.
            const CGRect want = v.layoutAttributesForItemAtIndexPath(p)->frame, got = c->frame();
            EXPECT_NEAR(got.origin.x, want.origin.x, 1e-9) << p.row;
            EXPECT_NEAR(got.origin.y, want.origin.y, 1e-9) << p.row;
            EXPECT_NEAR(got.size.width, want.size.width, 1e-9) << p.row;
            EXPECT_NEAR(got.size.height, want.size.height, 1e-9) << p.row;
        }
    }
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<Items> items;
};

TEST_F(CollectionTest, PagedGridSubclassPlacesEveryItemAndPages) {
    auto grid = make<PagedGridLayout>();
    grid->total = 80;
    items->counts = {80};
    auto view = makeView(grid, CGRectMake(0, 400, 375, 250));
    view->setPagingEnabled(true);
    ASSERT_EQ(grid->pages, 2);
    EXPECT_EQ(view->contentSize(), CGSizeMake(750, 250));
    EXPECT_EQ(grid->lineSpacing, 7.5);
    // Every item has its slot: rows of 8, 5 rows a page, the second page one width over.
    for (long i = 0; i < 80; ++i) {
        auto a = view->layoutAttributesForItemAtIndexPath({0, i});
        ASSERT_TRUE(a) << i;
        const long page = i / 40, k = i % 40;
        EXPECT_NEAR(a->frame.origin.x, page * 375 + 16 + (k % 8) * (40 + 23.0 / 7), 1e-9) << i;
        EXPECT_EQ(a->frame.origin.y, 10 + (k / 8) * 47.5) << i;
        EXPECT_EQ(a->frame.size, CGSizeMake(40, 40));
    }
    // Only the first page has cells.
    EXPECT_EQ(view->visibleCells().size(), 40u);
    EXPECT_EQ(view->indexPathsForVisibleItems().back(), (NSIndexPath{0, 39}));
    expectCellsWhereTheLayoutSays(*view);
    // A 300-point drag turns to the second page once the glide ends.
    touch(window.get(), 1, UITouchPhase::Began, {350, 500});
    for (int i = 1; i <= 10; ++i) {
        WBASELIB::TestClock::Advance(16);
        touch(window.get(), 1, UITouchPhase::Moved, {350.0 - 30 * i, 500});
    }
    touch(window.get(), 1, UITouchPhase::Ended, {50, 500});
    advance(1000);
    EXPECT_EQ(view->contentOffset(), CGPointMake(375, 0));
    EXPECT_EQ(view->indexPathsForVisibleItems().front(), (NSIndexPath{0, 40}));
    EXPECT_EQ(view->visibleCells().size(), 40u);
    expectCellsWhereTheLayoutSays(*view);
    // The drag showed parts of both pages; no more cells were made than two pages' worth,
    // and the reused ones were prepared.
    EXPECT_LE(view->cellsMade(), 80u);
    int prepared = 0;
    for (const auto& c : items->seen) prepared += static_cast<Slot*>(c.get())->prepared;
    EXPECT_EQ(items->seen.size(), view->cellsMade());
    EXPECT_EQ(size_t(items->asked), view->cellsMade() + size_t(prepared));
    EXPECT_GT(grid->prepared, 2);  // it asked to prepare again at every bounds change
    // A tap on a slot of this page picks its item.
    const CGRect slot = view->layoutAttributesForItemAtIndexPath({0, 42})->frame;
    tap(window.get(), {CGRectGetMidX(slot) - 375, 400 + CGRectGetMidY(slot)});
    EXPECT_EQ(items->picked, (std::vector<long>{42}));
}

TEST_F(CollectionTest, FlowLayoutSpreadsFullLinesAndMendsBadInput) {
    auto flow = make<UICollectionViewFlowLayout>();
    flow->setItemSize({100, 50});
    flow->setSectionInset({10, 10, 10, 10});
    items->counts = {7};
    auto view = makeView(flow, CGRectMake(0, 0, 375, 600));
    const std::vector<CGRect> expected = {
        CGRectMake(10, 10, 100, 50),   CGRectMake(137.5, 10, 100, 50), CGRectMake(265, 10, 100, 50),
        CGRectMake(10, 70, 100, 50),   CGRectMake(137.5, 70, 100, 50), CGRectMake(265, 70, 100, 50),
        CGRectMake(10, 130, 100, 50),  // the last line keeps the smallest spacing
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(view->layoutAttributesForItemAtIndexPath({0, long(i)})->frame, expected[i]) << i;
    }
    EXPECT_EQ(view->contentSize(), CGSizeMake(375, 190));
    expectCellsWhereTheLayoutSays(*view);
    // Horizontal: the same items in columns.
    flow->setScrollDirection(UICollectionViewScrollDirection::Horizontal);
    view->layoutIfNeeded();
    EXPECT_EQ(view->layoutAttributesForItemAtIndexPath({0, 1})->frame.origin.x, 10);
    EXPECT_GT(view->layoutAttributesForItemAtIndexPath({0, 1})->frame.origin.y, 60);
    flow->setScrollDirection(UICollectionViewScrollDirection::Vertical);

    // A negative size from the delegate counts as 0; a missing cell is stood in for; an index
    // path out of range gives nothing; an update the counts contradict reloads in full.
    items->badSizeItem = 2;
    items->nilItem = NSIndexPath{0, 4};
    view->reloadData();
    EXPECT_TRUE(Logged("negative or not a number counts as 0"));
    EXPECT_EQ(view->layoutAttributesForItemAtIndexPath({0, 2})->frame.size, CGSizeMake(0, 50));
    EXPECT_TRUE(Logged("gave no cell"));
    EXPECT_NE(view->cellForItemAtIndexPath({0, 4}), nullptr);
    EXPECT_EQ(view->cellForItemAtIndexPath({0, 7}), nullptr);
    EXPECT_FALSE(view->layoutAttributesForItemAtIndexPath({1, 0}));
    EXPECT_TRUE(Logged("index path out of range"));
    items->nilItem.reset();
    view->insertItemsAtIndexPaths({{0, 7}});  // the data source still has 7
    EXPECT_TRUE(Logged("became a full reload"));
    items->counts = {6};
    view->deleteItemsAtIndexPaths({{0, 0}});
    EXPECT_EQ(view->numberOfItemsInSection(0), 6);
    expectCellsWhereTheLayoutSays(*view);

    // A reload asked while a cell is made runs once the pass is over.
    bool once = false;
    items->onCell = [&](UICollectionView& c, NSIndexPath) {
        if (once) return;
        once = true;
        items->counts = {3};
        c.reloadData();
    };
    items->maxDepth = 0;
    view->reloadData();
    EXPECT_EQ(items->maxDepth, 1);
    EXPECT_EQ(view->numberOfItemsInSection(0), 3);
    EXPECT_EQ(view->visibleCells().size(), 3u);
    expectCellsWhereTheLayoutSays(*view);
}

// A delegate that reloads whenever a cell stops showing: the reload waits for the pass, and
// a reload's own departing cells ask for nothing more.
TEST_F(CollectionTest, ReloadFromACellThatStopsShowingWaitsForThePass) {
    auto flow = make<UICollectionViewFlowLayout>();
    flow->setItemSize({100, 50});
    items->counts = {300};
    auto view = makeView(flow, CGRectMake(0, 0, 375, 600));
    int ended = 0;
    items->onEndDisplay = [&](UICollectionView& c) {
        ++ended;
        c.reloadData();
    };
    for (CGFloat y : {400.0, 1500.0, 700.0}) {
        view->setContentOffset({0, y});
        expectCellsWhereTheLayoutSays(*view);
        EXPECT_FALSE(view->visibleCells().empty()) << y;
    }
    EXPECT_GT(ended, 0);
    const int before = ended;
    const size_t showing = view->visibleCells().size();
    view->reloadData();
    EXPECT_EQ(size_t(ended - before), showing);
    expectCellsWhereTheLayoutSays(*view);
}

TEST_F(CollectionTest, StoryboardsAndNibsMakeWhatTheirBuildersMake) {
    int built = 0;
    UIStoryboard::registerBuilder("RoomList", "RoomListVC", [&] {
        ++built;
        return make<UIViewController>();
    });
    UIStoryboard::registerBuilder("Chat", "", [] { return make<UIViewController>(); });
    UINib::registerBuilder("SingleVideoView", [] {
        auto v = make<UIView>(CGRectMake(0, 0, 160, 90));
        v->setAccessibilityIdentifier("tile");
        return std::vector<std::shared_ptr<Object>>{v};
    });
    auto board = UIStoryboard::storyboardWithName("RoomList");
    ASSERT_TRUE(board);
    EXPECT_TRUE(board->instantiateViewControllerWithIdentifier("RoomListVC"));
    EXPECT_TRUE(board->instantiateViewControllerWithIdentifier("RoomListVC"));
    EXPECT_EQ(built, 2);  // a new controller each time
    EXPECT_FALSE(board->instantiateViewControllerWithIdentifier("Other"));
    EXPECT_FALSE(board->instantiateInitialViewController());
    EXPECT_TRUE(UIStoryboard::storyboardWithName("Chat")->instantiateInitialViewController());
    EXPECT_FALSE(UIStoryboard::storyboardWithName("Nope"));
    UIViewRef tile = UINib::loadFirstView("SingleVideoView");
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->accessibilityIdentifier(), "tile");
    EXPECT_FALSE(UINib::loadFirstView("Missing"));
    EXPECT_TRUE(Logged("no nib named \"Missing\""));
    UIStoryboard::unregisterAll();
    UINib::unregisterAll();
}

}  // namespace
