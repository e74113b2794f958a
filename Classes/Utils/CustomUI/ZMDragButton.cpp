#include "Classes/Utils/CustomUI/ZMDragButton.h"

#include "platform/quartz/Animation.h"
#include "platform/uikit/UIKitBase.h"

using namespace zmplatform;

namespace {

// One step of a drag: the control's frame moved by the pan's translation when the moved
// size (the main button's) stays in range; the translation starts again from zero.
void DragStep(UIView& control, CGSize size, const CGRect& range, UIView* in, UIPanGestureRecognizer& pan) {
    const CGPoint t = pan.translationInView(in);
    CGRect f = control.frame();
    const CGFloat x = f.origin.x + t.x, y = f.origin.y + t.y;
    if (x >= 0 && y >= range.origin.y && x + size.width <= range.size.width && y + size.height <= range.size.height) {
        f.origin = {x, y};
        control.setFrame(f);
    }
    pan.setTranslation({0, 0}, in);
}

void ReturnToX(UIView& control, int32_t originX) {
    CGRect f = control.frame();
    f.origin.x = originX;
    // The model takes the place at once; the layer shows the way there.
    const CGPoint from = control.layer()->position();
    control.setFrame(f);
    auto move = CABasicAnimation::animationWithKeyPath("position");
    move->fromValue = AnimValue(from);
    move->toValue = AnimValue(control.layer()->position());
    move->duration = ZMDragButton::kReturnDuration;
    move->timingFunction = CAMediaTimingFunction::easeInEaseOut();
    control.layer()->addAnimation(move, ZMDragButton::kReturnAnimationKey);
}

}  // namespace

// The plain button.

ZMDragButton::ZMDragButton(const CGRect& frame) : UIButton(frame) {
    // The recognizer belongs to the button and goes with it.
    m_pan = make<UIPanGestureRecognizer>([this](UIGestureRecognizer& g) { panButton(static_cast<UIPanGestureRecognizer&>(g)); });
    addGestureRecognizer(m_pan);
}

void ZMDragButton::setDragBtnSuperView(const UIViewRef& view) {
    m_dragInView = view;
    if (view) view->addSubview(ref());
}

void ZMDragButton::setButtonMoveRange(const CGRect& range) {
    m_moveRange = CGRectMake(range.origin.x, 40, range.size.width, range.size.height - 30);
}

void ZMDragButton::setButtonPosition(CGPoint p) {
    const CGSize s = frame().size;
    setFrame(CGRectMake(p.x - s.width, p.y - s.height - 30, s.width, s.height));
}

void ZMDragButton::panButton(UIPanGestureRecognizer& pan) {
    const UIViewRef in = dragInView();
    switch (pan.state()) {
        case UIGestureRecognizerState::Changed: DragStep(*this, frame().size, m_moveRange, in.get(), pan); break;
        case UIGestureRecognizerState::Ended: ReturnToX(*this, m_buttonOriginX); break;
        default: break;
    }
}

// The button with a tool bar.

DraggableButtonWithToolBar::DraggableButtonWithToolBar(const std::vector<std::shared_ptr<UIButton>>& buttons,
                                                       float buttonCap, float toolBarTopCap, float firstBtnCap,
                                                       float /*toolBarRightCap*/, const UIViewRef& dragInView,
                                                       CGPoint beginInLocation, UIImageRef backgroundImage)
    : UIView(CGRectZero) {
    setClipsToBounds(true);
    m_dragInView = dragInView;
    m_backgroundImage = std::move(backgroundImage);
    m_moveRange = dragInView ? dragInView->frame() : CGRectZero;
    m_viewWidth = m_backgroundImage ? static_cast<float>(m_backgroundImage->size().width) : 0;
    if (buttons.empty() || !buttons[0]) {
        UIKitLog("DraggableButtonWithToolBar needs a main button; an empty control was made");
        m_firstBtn = make<UIButton>(CGRectZero);
    } else {
        m_firstBtn = buttons[0];
    }
    const size_t n = buttons.size();
    const CGSize main = m_firstBtn->frame().size;
    CGFloat toolBarWidth = 0;
    if (n >= 2 && buttons[1]) toolBarWidth = buttons[1]->frame().size.width * (n - 1) + buttonCap * (n - 2);

    setFrame(CGRectMake(beginInLocation.x, beginInLocation.y - main.height, main.width, main.height));
    setBackgroundColor(UIColor::clearColor());

    m_toolBarButtonView = make<UIView>(CGRectMake(main.width + firstBtnCap, toolBarTopCap, toolBarWidth, main.height));
    m_toolBarButtonView->setBackgroundColor(UIColor::clearColor());
    m_toolBarButtonView->setAccessibilityIdentifier("toolBarButtonView");
    addSubview(m_toolBarButtonView);
    m_toolBarButtonView->setTransform(CGAffineTransformMakeTranslation(-m_viewWidth, 0));

    m_firstBtn->setFrame(CGRectMake(0, 0, main.width, main.height));
    const std::weak_ptr<bool> alive = m_alive;
    m_firstBtn->addTarget(
        [this, alive](UIControl&) {
            if (!alive.expired()) toolBtnTapped();
        },
        UIControlEventTouchUpInside);
    m_pan = make<UIPanGestureRecognizer>([this, alive](UIGestureRecognizer& g) {
        if (!alive.expired()) panView(static_cast<UIPanGestureRecognizer&>(g));
    });
    m_firstBtn->addGestureRecognizer(m_pan);
    addSubview(m_firstBtn);
    m_firstBtn->setSelected(false);

    addButtons(buttons, buttonCap, toolBarTopCap, *m_toolBarButtonView);
}

void DraggableButtonWithToolBar::addButtons(const std::vector<std::shared_ptr<UIButton>>& buttons, float buttonCap,
                                            float /*toolBarTopCap*/, UIView& toolBar) {
    for (size_t k = 1; k < buttons.size(); ++k) {
        if (!buttons[k]) continue;
        CGRect f = buttons[k]->frame();
        f.origin.x = (k - 1) * (f.size.width + buttonCap);
        buttons[k]->setFrame(f);
        toolBar.addSubview(buttons[k]);
    }
}

void DraggableButtonWithToolBar::setFirstBtnImage(const std::string& normal, const std::string& focused) {
    m_firstBtn->setImage(UIImage::imageNamed(normal), UIControlState::Normal);
    m_firstBtn->setImage(UIImage::imageNamed(focused), UIControlState::Highlighted);
}

void DraggableButtonWithToolBar::setButtonMoveRange(const CGRect& range) {
    if (range.size.width == 0 && range.size.height == 0) return;
    m_moveRange = range;
}

void DraggableButtonWithToolBar::setButtonPosition(CGPoint p) {
    CGRect f = frame();
    f.origin = p;
    setFrame(f);
}

void DraggableButtonWithToolBar::toolBtnTapped() {
    if (!m_isFolded) {
        fold();
        return;
    }
    CGRect f = frame();
    f.size.width = m_viewWidth;
    setFrame(f);
    layer()->setContentsGravity(CAContentsGravity::TopLeft);
    layer()->setContents(m_backgroundImage);
    const uint64_t folds = m_foldCount;
    std::weak_ptr<UIView> weak = ref();
    UIView::animateWithSpring(
        kUnfoldDuration, 0, 0.75, 0.5,
        [&] {
            m_firstBtn->setImage(nullptr, UIControlState::Normal);
            m_toolBarButtonView->setTransform(CGAffineTransformIdentity);
        },
        [weak, folds](bool) {
            auto self = std::static_pointer_cast<DraggableButtonWithToolBar>(weak.lock());
            if (!self || self->m_foldCount != folds) return;
            self->m_firstBtn->setSelected(true);
            self->m_isFolded = false;
        });
}

void DraggableButtonWithToolBar::hideToolButtonView() { fold(); }

void DraggableButtonWithToolBar::fold() {
    ++m_foldCount;
    m_firstBtn->setSelected(false);
    m_isFolded = true;
    if (m_firstBtnImageArray.size() > 0) m_firstBtn->setImage(UIImage::imageNamed(m_firstBtnImageArray[0]), UIControlState::Normal);
    if (m_firstBtnImageArray.size() > 1)
        m_firstBtn->setImage(UIImage::imageNamed(m_firstBtnImageArray[1]), UIControlState::Highlighted);
    setBackgroundColor(UIColor::clearColor());
    layer()->setContents(nullptr);
    m_toolBarButtonView->setTransform(CGAffineTransformTranslate(m_toolBarButtonView->transform(), -m_viewWidth, 0));
    CGRect f = frame();
    f.size.width = m_firstBtn->frame().size.width;
    setFrame(f);
}

void DraggableButtonWithToolBar::panView(UIPanGestureRecognizer& pan) {
    if (!m_isFolded) return;
    const UIViewRef in = dragInView();
    switch (pan.state()) {
        case UIGestureRecognizerState::Changed: DragStep(*this, m_firstBtn->frame().size, m_moveRange, in.get(), pan); break;
        case UIGestureRecognizerState::Ended: ReturnToX(*this, m_buttonOriginX); break;
        default: break;
    }
}
