#include "Classes/MeetingInside/AV/MyVideoView.h"

using namespace zmplatform;

std::shared_ptr<MyVideoView> MyVideoView::make(const CGRect& frame) {
    std::shared_ptr<MyVideoView> view(new MyVideoView());
    view->setFrame(frame);
    view->build();
    return view;
}

void MyVideoView::build() {
    setAccessibilityIdentifier("myVideo");
    m_preview = std::make_shared<UIView>(bounds());
    m_preview->setAccessibilityIdentifier("preView");
    m_preview->setBackgroundColor(UIColor::blackColor());
    addSubview(m_preview);
    m_disableImageView = std::make_shared<UIImageView>(UIImage::imageNamed("disable"));
    m_disableImageView->setAccessibilityIdentifier("disableImageView");
    m_disableImageView->setFrame(bounds());
    m_disableImageView->setHidden(true);
    addSubview(m_disableImageView);
    m_viewModel = MyVideoViewModel::make();
    m_viewModel->preView = m_preview.get();
}

void MyVideoView::setDisableImage(bool on) { m_disableImageView->setHidden(!on); }

void MyVideoView::layoutSubviews() {
    UIView::layoutSubviews();
    m_preview->setFrame(bounds());
    m_disableImageView->setFrame(bounds());
    m_viewModel->prepareAndStartVideoCaptureParam();
}
