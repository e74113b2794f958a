#pragma once
// The panel that covers the screen-share screen while the local user broadcasts the device
// screen: a picture, a line telling that the screen is being shared, and a button that asks the
// meeting screen (shareScreenSignal of the room service) to open the broadcast picker, where the
// broadcast is ended. The panel itself never hides: the screen-share screen does.
//
// Geometry (S = the main screen's bounds): the panel shareScreenView is centred, S.width wide,
// its bottom on the button's; the picture lies on the panel's top, 8 points in from either side,
// (S.height in a landscape layout of the room, else S.width) x 188 / 360 high; the label 8 below
// it; the button (150 x 40) 25 below the label, both centred.
//
// Main thread only.
#include <memory>

#include "platform/uikit/Controls.h"
#include "platform/uikit/UIView.h"

class ShareScreeningView : public zmplatform::UIView {
public:
    explicit ShareScreeningView(const zmplatform::CGRect& frame = zmplatform::CGRectZero);

    static constexpr double kPictureRatio = 188.0 / 360.0;
    static constexpr double kButtonWidth = 150, kButtonHeight = 40;

    const std::shared_ptr<zmplatform::UIView>& shareScreenView();
    const std::shared_ptr<zmplatform::UIImageView>& shareScreenImageView();
    const std::shared_ptr<zmplatform::UILabel>& shareScreenLabel();
    const std::shared_ptr<zmplatform::UIButton>& shareScreenButton();

    void layoutSubviews() override;
    // Sends on the room service's shareScreenSignal; nothing else.
    void onBtnStopShareScreenClick();

private:
    void setupViews();
    // The picture's height for the room's layout now.
    static double pictureHeight();

    std::shared_ptr<zmplatform::UIView> m_shareScreenView;
    std::shared_ptr<zmplatform::UIImageView> m_shareScreenImageView;
    std::shared_ptr<zmplatform::UILabel> m_shareScreenLabel;
    std::shared_ptr<zmplatform::UIButton> m_shareScreenButton;
};
