// A view that lines its arranged subviews up side by side along the horizontal axis, with a
// fixed spacing between them. Distribution Fill keeps each view's own width (the last one
// takes what is left); FillEqually gives every view the same width. Alignment Fill stretches
// each view over the stack's whole height. The arranged views are subviews too, in order;
// removing one from the stack (or from its superview) takes it out of the arrangement.
//
// Main thread only, as every view.
#pragma once

#include <vector>

#include "platform/uikit/UIView.h"

namespace zmplatform {

enum class UIStackViewDistribution { Fill = 0, FillEqually = 1 };
enum class UIStackViewAlignment { Fill = 0 };

class UIStackView : public UIView {
public:
    explicit UIStackView(const CGRect& frame = CGRectZero) : UIView(frame) {}

    // Appends the view to the arrangement (and as the last subview); a view already arranged
    // moves to the end.
    void addArrangedSubview(const UIViewRef& view);
    // Takes the view out of the arrangement; it stays a subview.
    void removeArrangedSubview(const UIView* view);
    // The arranged views that are still subviews of the stack, in order.
    std::vector<UIViewRef> arrangedSubviews() const;

    CGFloat spacing() const { return m_spacing; }
    void setSpacing(CGFloat spacing);
    UIStackViewDistribution distribution() const { return m_distribution; }
    void setDistribution(UIStackViewDistribution d);
    UIStackViewAlignment alignment() const { return m_alignment; }
    void setAlignment(UIStackViewAlignment a);

    void layoutSubviews() override;

private:
    std::vector<std::weak_ptr<UIView>> m_arranged;
    CGFloat m_spacing = 0;
    UIStackViewDistribution m_distribution = UIStackViewDistribution::Fill;
    UIStackViewAlignment m_alignment = UIStackViewAlignment::Fill;
};

}  // namespace zmplatform
