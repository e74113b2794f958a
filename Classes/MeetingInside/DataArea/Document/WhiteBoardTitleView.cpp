#include "Classes/MeetingInside/DataArea/Document/WhiteBoardTitleView.h"

using namespace zmplatform;

UIView* WhiteBoardTitleView::hitTest(CGPoint point, const UIEvent* event) {
    if (UIView* found = UIView::hitTest(point, event)) return found;
    // A bar that is hidden or takes no touches passes none to its subviews either.
    if (isHidden() || alpha() < 0.01 || !isUserInteractionEnabled()) return nullptr;
    for (const auto& sub : subviews()) {
        if (sub->isHidden()) continue;
        const CGPoint p = convertPointToView(point, sub.get());
        if (CGRectContainsPoint(sub->bounds(), p)) return sub.get();
    }
    return nullptr;
}
