// The watermark's label: its text drawn twice, first as a white outline 2 points wide with
// round joins, then filled in grey ("#adb0b5", also its text colour) over it. Font, line
// break mode, frame, text and hidden state are the caller's.
//
// Main thread only, like every view.
#pragma once

#include "platform/uikit/Controls.h"

class ZMWaterMarkLabel : public zmplatform::UILabel {
public:
    static zmplatform::UIColor OutlineColor();
    static zmplatform::UIColor FillColor();

    ZMWaterMarkLabel();
    void drawRect(zmplatform::CGContext& ctx, const zmplatform::CGRect& rect) override;
    // Draws the text within rect: outline, then fill.
    virtual void drawTextInRect(zmplatform::CGContext& ctx, const zmplatform::CGRect& rect);
};
