#include "Classes/Utils/CustomUI/VKEdgeInsetsLabel.h"

#include <algorithm>

using namespace zmplatform;

namespace {

CGRect InsetRect(const CGRect& r, const UIEdgeInsets& i) {
    return {{r.origin.x + i.left, r.origin.y + i.top},
            {std::max<CGFloat>(0, r.size.width - i.left - i.right), std::max<CGFloat>(0, r.size.height - i.top - i.bottom)}};
}

}  // namespace

void VKEdgeInsetsLabel::setEdgeInsets(const UIEdgeInsets& insets) {
    m_edgeInsets = insets;
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

CGSize VKEdgeInsetsLabel::intrinsicContentSize() const {
    const CGSize s = UILabel::intrinsicContentSize();
    return {s.width + m_edgeInsets.left + m_edgeInsets.right, s.height + m_edgeInsets.top + m_edgeInsets.bottom};
}

CGRect VKEdgeInsetsLabel::textRectForBounds(const CGRect& bounds, int numberOfLines) const {
    return UILabel::textRectForBounds(InsetRect(bounds, m_edgeInsets), numberOfLines);
}

void VKEdgeInsetsLabel::drawTextInRect(CGContext& ctx, const CGRect& rect) {
    UILabel::drawTextInRect(ctx, InsetRect(rect, m_edgeInsets));
}
