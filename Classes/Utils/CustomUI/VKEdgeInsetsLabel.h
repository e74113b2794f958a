// A label whose text keeps a margin inside its bounds: sized, placed and drawn inside the
// bounds shrunk by its insets.
//
// Main-thread-only.
#pragma once

#include "platform/uikit/Controls.h"

class VKEdgeInsetsLabel : public zmplatform::UILabel {
public:
    explicit VKEdgeInsetsLabel(const zmplatform::UIEdgeInsets& edgeInsets) : VKEdgeInsetsLabel(zmplatform::CGRectZero, edgeInsets) {}
    VKEdgeInsetsLabel(const zmplatform::CGRect& frame, const zmplatform::UIEdgeInsets& edgeInsets)
        : UILabel(frame), m_edgeInsets(edgeInsets) {}

    const zmplatform::UIEdgeInsets& edgeInsets() const { return m_edgeInsets; }
    void setEdgeInsets(const zmplatform::UIEdgeInsets& insets);

    // The plain label's size grown by the insets.
    zmplatform::CGSize intrinsicContentSize() const override;
    zmplatform::CGRect textRectForBounds(const zmplatform::CGRect& bounds, int numberOfLines) const override;
    void drawTextInRect(zmplatform::CGContext& ctx, const zmplatform::CGRect& rect) override;

private:
    zmplatform::UIEdgeInsets m_edgeInsets;
};
