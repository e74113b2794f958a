#include "Classes/MeetingInside/Media/EmptyTipView.h"

#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "platform/uikit/Constraints.h"

using namespace zmplatform;

std::shared_ptr<EmptyTipView> EmptyTipView::initWithFrame(const CGRect& frame) {
    auto view = make<EmptyTipView>(frame);
    view->setUp();
    return view;
}

void EmptyTipView::setUp() {
    UIImageView* picture = noContentView();
    UILabel* label = noContentTipLabel();
    addSubview(m_noContentView);
    addSubview(m_noContentTipLabel);
    picture->makeConstraints([this](ConstraintMaker& make) {
        make.centerX().equalTo(mas_centerX(this));
        make.centerY().equalTo(mas_centerY(this)).offset(-40);
    });
    label->makeConstraints([picture](ConstraintMaker& make) {
        make.centerX().equalTo(mas_centerX(picture));
        make.top().equalTo(mas_bottom(picture)).offset(6);
    });
    label->setHidden(true);
}

UIImageView* EmptyTipView::noContentView() {
    if (!m_noContentView) {
        m_noContentView = std::make_shared<UIImageView>();
        m_noContentView->setAccessibilityIdentifier("noContentView");
    }
    return m_noContentView.get();
}

UILabel* EmptyTipView::noContentTipLabel() {
    if (!m_noContentTipLabel) {
        m_noContentTipLabel = std::make_shared<UILabel>();
        m_noContentTipLabel->setAccessibilityIdentifier("noContentTipLabel");
        m_noContentTipLabel->setFont(UIFont::systemFontOfSize(12));
        m_noContentTipLabel->setTextColor(zmext::zm_rgbByHexString("ADB0B5"));
    }
    return m_noContentTipLabel.get();
}

void EmptyTipView::setTipImage(UIImageRef image) {
    m_tipImage = std::move(image);
    noContentView()->setImage(m_tipImage);
}

void EmptyTipView::setTipStr(const std::string& tip) {
    m_tipStr = tip;
    noContentTipLabel()->setText(tip);
    noContentTipLabel()->setHidden(tip.empty());
}
