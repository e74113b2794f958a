// A round count badge: a circle in the background colour with the count centred on it,
// "99+" above 99. The owner places the badge and shows or hides it.
//
// Main-thread-only.
#pragma once

#include <memory>

#include "platform/uikit/Controls.h"

class ZMBadgeView : public zmplatform::UIView {
public:
    static std::shared_ptr<ZMBadgeView> badgeViewWithColor(const zmplatform::UIColor& color,
                                                           const zmplatform::UIColor& textColor);
    // The circle is cut from a 30 x 30 image of color and stretched over the badge.
    ZMBadgeView(const zmplatform::UIColor& color, const zmplatform::UIColor& textColor);

    long count() const { return m_count; }
    // The number (also 0 and below) in bold 16 up to 9, bold 13.5 from 10 to 99, "99+" in
    // bold 11.5 from 100 on.
    void setCount(long count);

    zmplatform::UIImageView* backgroundView() const { return m_backgroundView.get(); }
    zmplatform::UILabel* textLabel() const { return m_textLabel.get(); }

    void layoutSubviews() override;

private:
    void setupView();

    long m_count = 0;
    std::shared_ptr<zmplatform::UIImageView> m_backgroundView;
    std::shared_ptr<zmplatform::UILabel> m_textLabel;
};
