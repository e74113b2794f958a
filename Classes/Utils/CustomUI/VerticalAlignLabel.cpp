#include "Classes/Utils/CustomUI/VerticalAlignLabel.h"

using namespace zmplatform;

void VerticalAlignLabel::setVerticalAlignment(long alignment) {
    m_verticalAlignment = alignment;
    setNeedsLayout();
    setNeedsDisplay();
}

CGRect VerticalAlignLabel::textRectForBounds(const CGRect& bounds, int numberOfLines) const {
    CGRect r = UILabel::textRectForBounds(bounds, numberOfLines);
    switch (m_verticalAlignment) {
        case kVerticalAlignmentTop: r.origin.y = bounds.origin.y; break;
        case kVerticalAlignmentBottom:
            r.origin.y = bounds.origin.y + bounds.size.height - r.size.height - m_bottomInterval;
            break;
        default: r.origin.y = bounds.origin.y + (bounds.size.height - r.size.height) / 2; break;
    }
    return r;
}

void VerticalAlignLabel::drawTextInRect(CGContext& ctx, const CGRect& rect) {
    // The text's own height at its aligned y, across the whole width, so that the horizontal
    // alignment still holds.
    const CGRect text = textRectForBounds(rect, numberOfLines());
    UILabel::drawTextInRect(ctx, CGRectMake(rect.origin.x, text.origin.y, rect.size.width, text.size.height));
}
