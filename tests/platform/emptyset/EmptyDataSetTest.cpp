// A table's empty state: shown while the data source answers no rows in any section, gone when
// rows come back, scrolling as the delegate allows while it shows and on again after, and
// nothing shown for what the source leaves out.
#include "platform/emptyset/EmptyDataSet.h"
#include "platform/shell/UITestHarness.h"
#include "platform/uikit/UIViewController.h"

namespace zmplatform {
namespace {

class Rows : public UITableViewDataSource, public EmptyDataSetSource, public EmptyDataSetDelegate {
public:
    long numberOfSections(UITableView&) override { return static_cast<long>(counts.size()); }
    long numberOfRowsInSection(UITableView&, long section) override { return counts[static_cast<size_t>(section)]; }
    UITableViewCellRef cellForRowAtIndexPath(UITableView&, NSIndexPath) override { return make<UITableViewCell>(); }
    UIImageRef imageForEmptyDataSet(UIScrollView&) override { return image; }
    std::optional<NSAttributedString> descriptionForEmptyDataSet(UIScrollView&) override { return text; }
    bool emptyDataSetShouldAllowScroll(UIScrollView&) override { return allowScroll; }
    std::optional<NSAttributedString> buttonTitleForEmptyDataSet(UIScrollView&) override { return buttonTitle; }
    void emptyDataSetDidTapButton(UIScrollView&) override { ++buttonTaps; }

    std::vector<long> counts;
    UIImageRef image = UIImage::imageWithColor(UIColor::blackColor(), {40, 30});
    std::optional<NSAttributedString> text = NSAttributedString("Nothing here");
    bool allowScroll = false;
    std::optional<NSAttributedString> buttonTitle;
    int buttonTaps = 0;
};

using EmptyState = UITestHarness;

TEST_F(EmptyState, ShowsWhileNoSectionHasRows) {
    auto screen = make<UIViewController>();
    show(screen);
    auto table = make<UITableView>(CGRectMake(0, 0, 375, 600));
    screen->view()->addSubview(table);
    auto rows = std::make_shared<Rows>();
    table->setDataSource(rows);
    EmptyDataSet empty(table, rows, rows);

    struct Step {
        std::vector<long> counts;
        bool allowScroll;
        bool shown;
        bool scrolls;
    } steps[] = {
        {{}, false, true, false},       // no sections
        {{0, 0}, true, true, true},     // empty sections, scrolling allowed
        {{0, 2}, false, false, true},   // rows in the second section: gone, scrolling back on
        {{0}, false, true, false},
    };
    for (const Step& s : steps) {
        rows->counts = s.counts;
        rows->allowScroll = s.allowScroll;
        table->reloadData();
        empty.reloadEmptyDataSet();
        runUntilIdle();
        EXPECT_EQ(empty.isEmptyDataSetVisible(), s.shown);
        EXPECT_EQ(table->isScrollEnabled(), s.scrolls);
    }
    auto* label = dynamic_cast<UILabel*>(table->viewWithAccessibilityIdentifier("emptyDataSetDescription"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Nothing here");
    // The image above the description, both centred in the table.
    UIView* image = table->viewWithAccessibilityIdentifier("emptyDataSetImage");
    EXPECT_DOUBLE_EQ(image->frame().size.width, 40);
    EXPECT_DOUBLE_EQ(image->frame().origin.x + 20, 187.5);
    EXPECT_LE(image->frame().origin.y + 30, label->frame().origin.y);

    // What the source leaves out is not shown.
    rows->image = nullptr;
    rows->text.reset();
    empty.reloadEmptyDataSet();
    EXPECT_TRUE(image->isHidden());
    EXPECT_TRUE(label->isHidden());
}

TEST_F(EmptyState, StaysCentredWhenTheTableIsResizedAfterItShowed) {
    // A screen shows its empty state before its container gives the table its final size.
    auto screen = make<UIViewController>();
    show(screen);
    auto table = make<UITableView>(CGRectMake(0, 0, 0, 0));
    screen->view()->addSubview(table);
    auto rows = std::make_shared<Rows>();
    table->setDataSource(rows);
    EmptyDataSet empty(table, rows, rows);
    empty.reloadEmptyDataSet();
    table->setFrame(CGRectMake(0, 0, 375, 600));
    runUntilIdle();
    UIView* image = table->viewWithAccessibilityIdentifier("emptyDataSetImage");
    UIView* label = table->viewWithAccessibilityIdentifier("emptyDataSetDescription");
    ASSERT_TRUE(image && label);
    EXPECT_DOUBLE_EQ(image->frame().origin.x + 20, 187.5);
    EXPECT_DOUBLE_EQ(label->frame().size.width, 375 - 40);
    const CGFloat middle = (image->frame().origin.y + CGRectGetMaxY(label->frame())) / 2;
    EXPECT_NEAR(middle, 300, 1);
}

TEST_F(EmptyState, OutlivesItsSourceAndTable) {
    auto table = make<UITableView>(CGRectMake(0, 0, 375, 600));
    auto rows = std::make_shared<Rows>();
    table->setDataSource(rows);
    EmptyDataSet empty(table, rows, rows);
    empty.reloadEmptyDataSet();
    EXPECT_TRUE(empty.isEmptyDataSetVisible());
    rows.reset();
    empty.reloadEmptyDataSet();  // no source: shown without content, no crash
    table.reset();
    empty.reloadEmptyDataSet();
}

TEST_F(EmptyState, AButtonShowsUnderTheTextAndReachesTheDelegate) {
    auto screen = make<UIViewController>();
    show(screen);
    auto table = make<UITableView>(CGRectMake(0, 0, 375, 600));
    screen->view()->addSubview(table);
    auto rows = std::make_shared<Rows>();
    table->setDataSource(rows);
    EmptyDataSet empty(table, rows, rows);
    empty.reloadEmptyDataSet();
    // Without a title there is no button and touches pass through.
    ASSERT_NE(empty.emptyDataSetButton(), nullptr);
    EXPECT_TRUE(empty.emptyDataSetButton()->isHidden());
    EXPECT_FALSE(empty.emptyDataSetView()->isUserInteractionEnabled());

    TextAttributes white;
    white.font = UIFont::systemFontOfSize(18);
    white.foregroundColor = UIColor::whiteColor();
    rows->buttonTitle = NSAttributedString("Create", white);
    empty.reloadEmptyDataSet();
    runUntilIdle();
    UIButton* button = empty.emptyDataSetButton();
    EXPECT_FALSE(button->isHidden());
    EXPECT_EQ(button->titleForState(UIControlState::Normal), "Create");
    const CGRect f = button->frame();
    EXPECT_EQ(f.size.width, EmptyDataSetSource::kEmptyButtonWidth);
    EXPECT_EQ(f.size.height, EmptyDataSetSource::kEmptyButtonHeight);
    EXPECT_EQ(f.origin.x, (375 - f.size.width) / 2);
    UIView* text = table->viewWithAccessibilityIdentifier("emptyDataSetDescription");
    EXPECT_GT(f.origin.y, text->frame().origin.y + text->frame().size.height - 1);
    tap("emptyDataSetButton");
    runUntilIdle();
    EXPECT_EQ(rows->buttonTaps, 1);
}

}  // namespace
}  // namespace zmplatform
