// The data area's title bar. Its one behaviour is its hit test: a touch that the standard test
// finds nothing for goes to the first direct subview (in subview order) that is shown and whose
// bounds hold the point, so a shown subview that sticks out of the bar still gets the touches on
// its outer part; a hidden one never does. The search does not descend into that subview.
//
// Main thread only.
#pragma once

#include "platform/uikit/UIView.h"

class WhiteBoardTitleView : public zmplatform::UIView {
public:
    using UIView::UIView;
    zmplatform::UIView* hitTest(zmplatform::CGPoint point, const zmplatform::UIEvent* event) override;
};
