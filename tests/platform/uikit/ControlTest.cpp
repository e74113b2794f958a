#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>

#include "platform/uikit/ValueControls.h"
#include "UIKitFixture.h"

using namespace zmplatform;
using uikittest::UIKitFixture;

namespace {

class ControlTest : public UIKitFixture {};

// A control in a window, its frame at (50, 100) 200 x 40, and the event it sends for a tap.
struct ControlCase {
    const char* name;
    std::function<std::shared_ptr<UIControl>()> makeControl;
    unsigned event;
    // The control's value as text, to see that a refused tap changed nothing.
    std::function<std::string(UIControl&)> value;
};

TEST_F(ControlTest, OnlyATouchLiftedInsideAnEnabledControlActs) {
    const std::vector<ControlCase> cases = {
        {"button", [] { return make<UIButton>(CGRectZero); }, UIControlEventTouchUpInside, [](UIControl&) { return std::string(); }},
        {"switch", [] { return make<UISwitch>(CGRectZero); }, UIControlEventValueChanged,
         [](UIControl& c) { return std::to_string(static_cast<UISwitch&>(c).isOn()); }},
        {"segments",
         [] {
             auto s = make<UISegmentedControl>(std::vector<std::string>{"a", "b"});
             s->setSelectedSegmentIndex(0);
             return s;
         },
         UIControlEventValueChanged, [](UIControl& c) { return std::to_string(static_cast<UISegmentedControl&>(c).selectedSegmentIndex()); }},
        {"pages",
         [] {
             auto p = make<UIPageControl>(CGRectZero);
             p->setNumberOfPages(3);
             return p;
         },
         UIControlEventValueChanged, [](UIControl& c) { return std::to_string(static_cast<UIPageControl&>(c).currentPage()); }},
    };
    for (const ControlCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = makeWindow();
        auto control = c.makeControl();
        control->setFrame(CGRectMake(50, 100, 200, 40));
        w->addSubview(control);
        int fired = 0, down = 0;
        control->addTarget([&](UIControl&) { ++fired; }, c.event);
        control->addTarget([&](UIControl&) { ++down; }, UIControlEventTouchDown);
        const CGPoint right{230, 120};
        // Pressed inside, dragged out and lifted outside: nothing.
        const std::string start = c.value(*control);
        touch(w.get(), 1, UITouchPhase::Began, right);
        EXPECT_TRUE(control->isHighlighted());
        touch(w.get(), 1, UITouchPhase::Moved, {230, 300});
        EXPECT_FALSE(control->isHighlighted());
        touch(w.get(), 1, UITouchPhase::Ended, {230, 300});
        EXPECT_EQ(fired, 0);
        EXPECT_EQ(c.value(*control), start);
        // Dragged back in and lifted inside: once.
        touch(w.get(), 2, UITouchPhase::Began, right);
        touch(w.get(), 2, UITouchPhase::Moved, {230, 300});
        touch(w.get(), 2, UITouchPhase::Moved, right);
        touch(w.get(), 2, UITouchPhase::Ended, right);
        EXPECT_EQ(fired, 1);
        EXPECT_EQ(down, 2);
        if (!start.empty()) EXPECT_NE(c.value(*control), start);
        // A cancelled touch acts on nothing.
        touch(w.get(), 3, UITouchPhase::Began, right);
        touch(w.get(), 3, UITouchPhase::Cancelled, right);
        EXPECT_EQ(fired, 1);
        EXPECT_FALSE(control->isHighlighted());
        // Disabled: nothing at all, and the control does not light up.
        const std::string now = c.value(*control);
        control->setEnabled(false);
        tap(w.get(), right);
        EXPECT_EQ(fired, 1);
        EXPECT_EQ(down, 3);
        EXPECT_FALSE(control->isHighlighted());
        EXPECT_EQ(c.value(*control), now);
    }
}

TEST_F(ControlTest, ButtonShowsWhatItsStateAsksFor) {
    TextMeasurer::setShared(std::make_shared<FixedTextMeasurer>());
    auto w = makeWindow();
    auto b = make<UIButton>(CGRectMake(0, 0, 100, 40));
    w->addSubview(b);
    b->titleLabel()->setFont(UIFont::systemFontOfSize(10));
    b->setTitle("go");
    b->setTitle("wait", UIControlState::Disabled);
    const UIColor white = UIColor::whiteColor(), pale = UIColor::colorWithRGB24(0x93C6FF);
    b->setTitleColor(white);
    b->setTitleColor(pale, UIControlState::Disabled);
    auto back = UIImage::imageWithColor(UIColor::whiteColor(), CGSizeMake(20, 20));
    auto pressed = UIImage::imageWithColor(UIColor::whiteColor(), CGSizeMake(20, 20));
    b->setBackgroundImage(back);
    b->setBackgroundImage(pressed, UIControlState::Highlighted);
    EXPECT_EQ(b->titleLabel()->text(), "go");
    EXPECT_EQ(b->currentBackgroundImage(), back);
    touch(w.get(), 1, UITouchPhase::Began, {50, 20});
    EXPECT_EQ(b->currentBackgroundImage(), pressed);
    EXPECT_EQ(b->titleLabel()->text(), "go");  // no highlighted title: the normal one
    touch(w.get(), 1, UITouchPhase::Ended, {50, 20});
    EXPECT_EQ(b->currentBackgroundImage(), back);
    b->setEnabled(false);
    EXPECT_EQ(b->titleLabel()->text(), "wait");
    EXPECT_EQ(b->titleLabel()->textColor(), pale);
    b->setEnabled(true);
    EXPECT_EQ(b->titleLabel()->textColor(), white);
    // Insets: the content grows by the content insets; the title moves by its own.
    b->setBackgroundImage(nullptr);
    b->setContentEdgeInsets({5, 10, 5, 10});
    EXPECT_EQ(b->intrinsicContentSize(), CGSizeMake(12 + 20, 12 + 10));
    b->setTitleEdgeInsets({0, 8, 0, 0});
    b->layoutIfNeeded();
    EXPECT_EQ(b->titleLabel()->frame(), CGRectMake(44 + 8, 14, 12, 12));
    TextMeasurer::setShared(nullptr);
}

TEST_F(ControlTest, ProgramValuesAreClampedAndBadOnesRefused) {
    auto slider = make<UISlider>(CGRectMake(0, 0, 100, 30));
    slider->setMaximumValue(10);
    slider->setValue(12);
    EXPECT_EQ(slider->value(), 10);
    slider->setValue(std::nanf(""));
    EXPECT_EQ(slider->value(), 10);
    slider->setMinimumValue(20);  // the maximum follows, the value with it
    EXPECT_EQ(slider->maximumValue(), 20);
    EXPECT_EQ(slider->value(), 20);

    auto progress = make<UIProgressView>(CGRectZero);
    for (auto [in, out] : std::vector<std::pair<float, float>>{{0.5f, 0.5f}, {-1, 0}, {7, 1}, {std::nanf(""), 1}}) {
        progress->setProgress(in);
        EXPECT_EQ(progress->progress(), out) << in;
    }

    auto pages = make<UIPageControl>(CGRectZero);
    pages->setNumberOfPages(5);
    pages->setCurrentPage(9);
    EXPECT_EQ(pages->currentPage(), 4);
    pages->setNumberOfPages(2);
    EXPECT_EQ(pages->currentPage(), 1);
    pages->setNumberOfPages(-3);
    EXPECT_EQ(pages->numberOfPages(), 0);
    EXPECT_EQ(pages->currentPage(), 0);
    pages->setNumberOfPages(1);
    pages->setHidesForSinglePage(true);
    EXPECT_FALSE(pages->showsDots());

    auto seg = make<UISegmentedControl>(std::vector<std::string>{"a", "b", "c"});
    seg->setSelectedSegmentIndex(2);
    seg->setSelectedSegmentIndex(3);
    EXPECT_EQ(seg->selectedSegmentIndex(), 2);
    EXPECT_TRUE(Logged("segment index out of range"));
    seg->removeSegmentAtIndex(0);
    EXPECT_EQ(seg->selectedSegmentIndex(), 1);  // still "c"
    EXPECT_EQ(seg->titleForSegmentAtIndex(1), "c");
    seg->insertSegmentWithTitle("z", 0);
    EXPECT_EQ(seg->selectedSegmentIndex(), 2);
    seg->removeSegmentAtIndex(2);
    EXPECT_EQ(seg->selectedSegmentIndex(), UISegmentedControlNoSegment);

    auto spinner = make<UIActivityIndicatorView>();
    EXPECT_TRUE(spinner->isHidden());
    spinner->startAnimating();
    EXPECT_FALSE(spinner->isHidden());
    spinner->setHidesWhenStopped(false);
    spinner->stopAnimating();
    EXPECT_FALSE(spinner->isHidden());
    EXPECT_FALSE(spinner->isAnimating());
}

TEST_F(ControlTest, SliderFollowsTheFingerAndSegmentsSkipDisabledOnes) {
    auto w = makeWindow();
    auto slider = make<UISlider>(CGRectMake(0, 100, 200, 30));
    w->addSubview(slider);
    std::vector<float> values;
    slider->addTarget([&](UIControl& c) { values.push_back(static_cast<UISlider&>(c).value()); }, UIControlEventValueChanged);
    touch(w.get(), 1, UITouchPhase::Began, {50, 110});
    touch(w.get(), 1, UITouchPhase::Moved, {150, 110});
    touch(w.get(), 1, UITouchPhase::Moved, {400, 110});  // past the end: the maximum
    touch(w.get(), 1, UITouchPhase::Ended, {400, 110});
    EXPECT_EQ(values, (std::vector<float>{0.25f, 0.75f, 1.0f}));
    slider->setContinuous(false);
    values.clear();
    touch(w.get(), 2, UITouchPhase::Began, {100, 110});
    touch(w.get(), 2, UITouchPhase::Moved, {20, 110});
    touch(w.get(), 2, UITouchPhase::Ended, {20, 110});
    EXPECT_EQ(values, (std::vector<float>{0.1f}));

    auto seg = make<UISegmentedControl>(std::vector<std::string>{"a", "b", "c"});
    seg->setFrame(CGRectMake(0, 200, 300, 30));
    w->addSubview(seg);
    int changes = 0;
    seg->addTarget([&](UIControl&) { ++changes; }, UIControlEventValueChanged);
    seg->setEnabledForSegmentAtIndex(false, 1);
    tap(w.get(), {150, 210});
    EXPECT_EQ(seg->selectedSegmentIndex(), UISegmentedControlNoSegment);
    tap(w.get(), {250, 210});
    tap(w.get(), {250, 210});  // already selected: no second change
    EXPECT_EQ(seg->selectedSegmentIndex(), 2);
    EXPECT_EQ(changes, 1);
}

TEST_F(ControlTest, LabelTakesAttributedTextLinesAndTruncation) {
    TextMeasurer::setShared(std::make_shared<FixedTextMeasurer>());
    auto label = make<UILabel>(CGRectZero);
    label->setFont(UIFont::systemFontOfSize(10));
    NSAttributedString text("ab");
    TextAttributes big;
    big.font = UIFont::systemFontOfSize(20);
    text.append(NSAttributedString("cd", big));
    label->setAttributedText(text);
    EXPECT_EQ(label->text(), "abcd");
    // Two characters at 6 and two at 12; the line as high as its largest font.
    EXPECT_EQ(label->intrinsicContentSize(), CGSizeMake(36, 24));
    label->setText("abcdefghij");
    label->setNumberOfLines(2);
    label->setPreferredMaxLayoutWidth(30);
    EXPECT_EQ(label->intrinsicContentSize(), CGSizeMake(30, 24));  // 5 a line, two lines
    label->setNumberOfLines(1);
    label->sizeToFit();
    EXPECT_EQ(label->frame().size, CGSizeMake(60, 12));
    TextMeasurer::setShared(nullptr);
}

TEST_F(ControlTest, LabelTextRectangleAndDrawingCanBeReplaced) {
    TextMeasurer::setShared(std::make_shared<FixedTextMeasurer>());
    // A label that draws its text 3 points lower and records where.
    class Lowered : public UILabel {
    public:
        using UILabel::UILabel;
        void drawTextInRect(CGContext& ctx, const CGRect& rect) override {
            drawnIn = rect;
            UILabel::drawTextInRect(ctx, CGRectOffset(rect, 0, 3));
        }
        CGRect drawnIn = CGRectZero;
    };
    auto label = make<Lowered>(CGRectMake(0, 0, 100, 40));
    label->setFont(UIFont::systemFontOfSize(10));
    label->setText("abcd");  // 24 x 12
    EXPECT_EQ(label->textRectForBounds(CGRectMake(5, 7, 100, 40), 1), CGRectMake(5, 7, 24, 12));
    EXPECT_EQ(label->textRectForBounds(CGRectMake(0, 0, 10, 5), 1), CGRectMake(0, 0, 10, 5));
    // More lines wrap within the bounds' width.
    EXPECT_EQ(label->textRectForBounds(CGRectMake(0, 0, 12, 100), 0), CGRectMake(0, 0, 12, 24));
    label->setText("");
    EXPECT_EQ(label->textRectForBounds(CGRectMake(5, 7, 100, 40), 1), CGRectMake(5, 7, 0, 0));

    label->setText("abcd");
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 40);
    cairo_t* cr = cairo_create(surface);
    CGContext ctx(cr);
    label->drawRect(ctx, label->bounds());
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    EXPECT_EQ(label->drawnIn, CGRectMake(0, 0, 100, 40));
    TextMeasurer::setShared(nullptr);
}

}  // namespace
