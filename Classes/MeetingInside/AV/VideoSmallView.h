// The container of the meeting screen's video area: the main screen places the video area's
// screen in it and lays it out beside (or instead of) the data area. It draws nothing itself
// beyond its background colour, which the main screen sets by the kind of content shown.
//
// Hit testing: the video area's two strip buttons (tag 1) stand partly outside this view; a touch
// that no view inside takes goes to the last shown tag-1 descendant under it, so those parts
// answer too. A hidden host takes no touch.
//
// Main thread only.
#pragma once

#include "platform/uikit/UIView.h"

class VideoSmallView : public zmplatform::UIView {
public:
    explicit VideoSmallView(const zmplatform::CGRect& frame = zmplatform::CGRectZero) : UIView(frame) {}

    zmplatform::UIView* hitTest(zmplatform::CGPoint point, const zmplatform::UIEvent* event) override {
        if (UIView* hit = UIView::hitTest(point, event)) return hit;
        if (isHidden()) return nullptr;
        UIView* found = nullptr;
        walk(*this, point, found);
        return found;
    }

private:
    // Every shown descendant, each before its own descendants, in subview order.
    void walk(UIView& parent, zmplatform::CGPoint point, UIView*& found) {
        for (const zmplatform::UIViewRef& sub : parent.subviews()) {
            // A hidden view hides its descendants too: a button of a hidden strip takes nothing.
            if (sub->isHidden()) continue;
            if (sub->tag() == 1) {
                const zmplatform::CGPoint local = sub->convertPointFromView(point, this);
                if (zmplatform::CGRectContainsPoint(sub->bounds(), local)) found = sub.get();
            }
            walk(*sub, point, found);
        }
    }
};
