#include "platform/uikit/UIStackView.h"

#include <algorithm>

namespace zmplatform {

void UIStackView::addArrangedSubview(const UIViewRef& view) {
    if (!view || view.get() == this) return;
    removeArrangedSubview(view.get());
    if (!addSubview(view)) return;
    m_arranged.push_back(view);
    setNeedsLayout();
}

void UIStackView::removeArrangedSubview(const UIView* view) {
    m_arranged.erase(std::remove_if(m_arranged.begin(), m_arranged.end(),
                                    [view](const std::weak_ptr<UIView>& w) {
                                        auto v = w.lock();
                                        return !v || v.get() == view;
                                    }),
                     m_arranged.end());
    setNeedsLayout();
}

std::vector<UIViewRef> UIStackView::arrangedSubviews() const {
    std::vector<UIViewRef> out;
    for (const auto& w : m_arranged)
        if (auto v = w.lock(); v && v->superview() == this) out.push_back(v);
    return out;
}

void UIStackView::setSpacing(CGFloat spacing) {
    if (!(spacing >= 0)) spacing = 0;
    m_spacing = spacing;
    setNeedsLayout();
}

void UIStackView::setDistribution(UIStackViewDistribution d) {
    m_distribution = d;
    setNeedsLayout();
}

void UIStackView::setAlignment(UIStackViewAlignment a) {
    m_alignment = a;
    setNeedsLayout();
}

void UIStackView::layoutSubviews() {
    UIView::layoutSubviews();
    const std::vector<UIViewRef> views = arrangedSubviews();
    if (views.empty()) return;
    const CGRect b = bounds();
    const CGFloat gaps = m_spacing * static_cast<CGFloat>(views.size() - 1);
    const CGFloat free = std::max<CGFloat>(0, b.size.width - gaps);
    CGFloat x = 0;
    for (size_t i = 0; i < views.size(); ++i) {
        CGFloat w = 0;
        if (m_distribution == UIStackViewDistribution::FillEqually) {
            w = free / static_cast<CGFloat>(views.size());
        } else if (i + 1 == views.size()) {
            w = std::max<CGFloat>(0, b.size.width - x);
        } else {
            w = views[i]->frame().size.width;
        }
        views[i]->setFrame(CGRectMake(x, 0, w, b.size.height));
        x += w + m_spacing;
    }
}

}  // namespace zmplatform
