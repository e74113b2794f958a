// The participant's own camera picture: a preview the local render draws into, the camera-off
// picture "disable" above it while the local video is disabled, and the view model that owns the
// capture. Every layout keeps the preview filling the view and (re)starts the capture.
//
// Main thread only.
#pragma once

#include <memory>

#include "Classes/MeetingInside/AV/MyVideoViewModel.h"
#include "platform/uikit/Controls.h"

class MyVideoView : public zmplatform::UIView {
public:
    static std::shared_ptr<MyVideoView> make(const zmplatform::CGRect& frame = zmplatform::CGRectZero);

    const std::shared_ptr<MyVideoViewModel>& viewModel() const { return m_viewModel; }
    const std::shared_ptr<zmplatform::UIView>& preview() const { return m_preview; }
    const std::shared_ptr<zmplatform::UIImageView>& disableImageView() const { return m_disableImageView; }

    void setDisableImage(bool on);
    void layoutSubviews() override;

private:
    MyVideoView() = default;
    void build();

    std::shared_ptr<MyVideoViewModel> m_viewModel;
    std::shared_ptr<zmplatform::UIView> m_preview;
    std::shared_ptr<zmplatform::UIImageView> m_disableImageView;
};
