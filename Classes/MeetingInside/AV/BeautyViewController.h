// The beauty settings page: the participant's own camera picture full screen, a close button,
// and a slider from 0 to 5 whose whole level is stored under "config_meetingMoreBeautySwitch"
// and announced with "kNotificationBeautySwitch" (the local video then applies it).
//
// Main thread only.
#pragma once

#include <memory>

#include "Classes/MeetingInside/AV/MyVideoView.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/ValueControls.h"

class BeautyViewController : public zmplatform::UIViewController {
public:
    std::shared_ptr<MyVideoView> myVideo;  // set by whoever opens the page
    const std::shared_ptr<zmplatform::UIButton>& closeBtn() const { return m_closeBtn; }
    const std::shared_ptr<zmplatform::UIView>& maskView() const { return m_maskView; }
    const std::shared_ptr<zmplatform::UILabel>& beautyLabel() const { return m_beautyLabel; }
    const std::shared_ptr<zmplatform::UISlider>& beautySlider() const { return m_beautySlider; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void sliderValueDidChanged();
    void sliderDragEnd(zmplatform::UISlider& slider);
    void back();

private:
    void showLevel(long level);

    std::shared_ptr<zmplatform::UIButton> m_closeBtn;
    std::shared_ptr<zmplatform::UIView> m_maskView;
    std::shared_ptr<zmplatform::UILabel> m_beautyLabel;
    std::shared_ptr<zmplatform::UISlider> m_beautySlider;
};
