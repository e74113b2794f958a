// The large gradient button of the list headers (join, start now, book): a rounded background
// with a shadow, inset 9 top and bottom and 6 left and right, filled with a left-to-right
// gradient, the icon at its natural size at the top centre and the title (system font 14,
// black) 5 points below it. A plain view: its owner adds the tap recogniser.
//
// Parts carry accessibility identifiers "bgView", "iconView" and "titleLabel". Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/quartz/Layer.h"
#include "platform/uikit/Controls.h"

class ZMHomePageButton : public zmplatform::UIView {
public:
    static std::shared_ptr<ZMHomePageButton> initWithIcon(const zmplatform::UIImageRef& icon, const std::string& title,
                                                          const std::vector<zmplatform::UIColor>& colors,
                                                          const zmplatform::UIColor& shadowColor);

    void layoutSubviews() override;

    std::shared_ptr<zmplatform::UIView> bgView;
    std::shared_ptr<zmplatform::CAGradientLayer> gl;
    std::shared_ptr<zmplatform::UIImageView> iconView;
    std::shared_ptr<zmplatform::UILabel> titleLabel;
};
