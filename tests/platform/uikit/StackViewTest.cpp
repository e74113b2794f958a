// The horizontal stack view: its arranged views side by side with the spacing, at equal widths
// or their own, stretched over the stack's height, following additions, removals and resizes.
#include <gtest/gtest.h>

#include "platform/uikit/UIStackView.h"
#include "tests/platform/uikit/UIKitFixture.h"

using namespace zmplatform;
using uikittest::UIKitFixture;

namespace {

class StackViewTest : public UIKitFixture {};

TEST_F(StackViewTest, ArrangedViewsShareTheWidthAndFillTheHeight) {
    struct Row {
        UIStackViewDistribution distribution;
        CGFloat spacing;
        std::vector<CGRect> frames;
    };
    const Row rows[] = {
        {UIStackViewDistribution::FillEqually, 0, {{{0, 0}, {100, 50}}, {{100, 0}, {100, 50}}, {{200, 0}, {100, 50}}}},
        {UIStackViewDistribution::FillEqually, 6, {{{0, 0}, {96, 50}}, {{102, 0}, {96, 50}}, {{204, 0}, {96, 50}}}},
        // Fill: own widths, the last takes the rest.
        {UIStackViewDistribution::Fill, 10, {{{0, 0}, {40, 50}}, {{50, 0}, {70, 50}}, {{130, 0}, {170, 50}}}},
    };
    for (const Row& row : rows) {
        auto stack = make<UIStackView>(CGRectMake(0, 0, 300, 50));
        const CGFloat widths[] = {40, 70, 10};
        std::vector<UIViewRef> views;
        for (CGFloat w : widths) {
            views.push_back(make<UIView>(CGRectMake(5, 7, w, 9)));
            stack->addArrangedSubview(views.back());
        }
        stack->setSpacing(row.spacing);
        stack->setDistribution(row.distribution);
        stack->layoutIfNeeded();
        for (size_t i = 0; i < views.size(); ++i) EXPECT_EQ(row.frames[i], views[i]->frame()) << i;
    }
}

TEST_F(StackViewTest, RemovalsAndResizesRearrange) {
    auto stack = make<UIStackView>(CGRectMake(0, 0, 300, 40));
    stack->setDistribution(UIStackViewDistribution::FillEqually);
    auto a = make<UIView>(), b = make<UIView>(), c = make<UIView>();
    for (const auto& v : {a, b, c}) stack->addArrangedSubview(v);
    stack->addArrangedSubview(a);  // moves to the end
    stack->addArrangedSubview(stack);  // refused
    ASSERT_EQ((std::vector<UIViewRef>{b, c, a}), stack->arrangedSubviews());

    b->removeFromSuperview();
    stack->removeArrangedSubview(c.get());
    EXPECT_EQ(stack.get(), c->superview()) << "still a subview";
    stack->setFrame(CGRectMake(0, 0, 120, 60));
    stack->layoutIfNeeded();
    ASSERT_EQ((std::vector<UIViewRef>{a}), stack->arrangedSubviews());
    EXPECT_EQ(CGRectMake(0, 0, 120, 60), a->frame());
}

}  // namespace
