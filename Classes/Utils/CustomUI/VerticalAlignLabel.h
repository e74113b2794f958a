// A label that puts its text at the top, in the middle or at the bottom of its bounds; text
// at the bottom keeps bottomInterval points free below it.
//
// Main-thread-only.
#pragma once

#include "platform/uikit/Controls.h"

class VerticalAlignLabel : public zmplatform::UILabel {
public:
    static constexpr long kVerticalAlignmentTop = 1;
    static constexpr long kVerticalAlignmentBottom = 2;

    explicit VerticalAlignLabel(const zmplatform::CGRect& frame = zmplatform::CGRectZero) : UILabel(frame) {}

    // 1 top, 2 bottom, any other value the middle (0 at creation).
    long verticalAlignment() const { return m_verticalAlignment; }
    void setVerticalAlignment(long alignment);
    zmplatform::CGFloat bottomInterval() const { return m_bottomInterval; }
    void setBottomInterval(zmplatform::CGFloat interval) { m_bottomInterval = interval; }

    // The plain label's text rectangle moved up or down by the alignment; the text is drawn at
    // that height across the label's width.
    zmplatform::CGRect textRectForBounds(const zmplatform::CGRect& bounds, int numberOfLines) const override;
    void drawTextInRect(zmplatform::CGContext& ctx, const zmplatform::CGRect& rect) override;

private:
    long m_verticalAlignment = 0;
    zmplatform::CGFloat m_bottomInterval = 0;
};
