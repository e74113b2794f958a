#include "platform/hud/ProgressHUD.h"

#include <algorithm>
#include <cmath>

namespace zmplatform {

namespace {
constexpr double kFade = 0.3;
constexpr CGFloat kIndicatorSide = 37;
constexpr CGFloat kGap = 4;
}  // namespace

ProgressHUD::ProgressHUD(const CGRect& frame) : UIView(frame) {
    setAccessibilityIdentifier("hud");
    setBackgroundColor(UIColor::clearColor());
    setAlpha(0);
    m_bezel = UIView::create<UIView>();
    m_bezel->setAccessibilityIdentifier("hudBezel");
    m_bezel->setBackgroundColor(UIColor(0.9, 0.9, 0.9, 1));
    m_bezel->layer()->setCornerRadius(5);
    m_bezel->setClipsToBounds(true);
    addSubview(m_bezel);
    m_indicator = UIView::create<UIActivityIndicatorView>(UIActivityIndicatorViewStyle::WhiteLarge);
    m_indicator->setAccessibilityIdentifier("hudIndicator");
    m_indicator->setColor(UIColor(0.25, 0.25, 0.25, 1));
    m_bezel->addSubview(m_indicator);
    m_label = UIView::create<UILabel>();
    m_label->setAccessibilityIdentifier("hudLabel");
    m_label->setTextAlignment(NSTextAlignment::Center);
    m_label->setFont(UIFont::boldSystemFontOfSize(16));
    m_label->setTextColor(UIColor(0.25, 0.25, 0.25, 1));
    m_label->setNumberOfLines(1);
    m_bezel->addSubview(m_label);
    setMode(ProgressHUDMode::Indeterminate);
}

ProgressHUD::~ProgressHUD() { m_hideTimer.cancel(); }

std::shared_ptr<ProgressHUD> ProgressHUD::showHUDAddedTo(UIView* view, bool animated) {
    if (!view) return nullptr;
    auto hud = UIView::create<ProgressHUD>(view->bounds());
    hud->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view->addSubview(hud);
    hud->showAnimated(animated);
    return hud;
}

void ProgressHUD::setMode(ProgressHUDMode mode) {
    m_mode = mode;
    if (mode == ProgressHUDMode::Indeterminate) {
        m_indicator->setHidden(false);
        m_indicator->startAnimating();
    } else {
        m_indicator->stopAnimating();
        m_indicator->setHidden(true);
    }
    setNeedsLayout();
}

void ProgressHUD::setMargin(CGFloat margin) {
    m_margin = std::isfinite(margin) && margin >= 0 ? margin : 0;
    setNeedsLayout();
}

void ProgressHUD::setBezelColor(const UIColor& color) { m_bezel->setBackgroundColor(color); }

void ProgressHUD::layoutSubviews() {
    const CGRect b = bounds();
    // The box is at most the overlay's width less the margins; the label wraps in it.
    const CGFloat maxContent = std::max<CGFloat>(0, b.size.width - 4 * m_margin);
    CGSize labelSize{0, 0};
    if (!m_label->text().empty()) {
        labelSize = m_label->sizeThatFits({maxContent, kUnlimited});
        labelSize.width = std::min(labelSize.width, maxContent);
    }
    const bool spin = m_mode == ProgressHUDMode::Indeterminate;
    CGFloat w = std::max(labelSize.width, spin ? kIndicatorSide : CGFloat(0));
    CGFloat h = labelSize.height + (spin ? kIndicatorSide : 0) + (spin && labelSize.height > 0 ? kGap : 0);
    const CGFloat boxW = w + 2 * m_margin, boxH = h + 2 * m_margin;
    m_bezel->setFrame({{std::round((b.size.width - boxW) / 2), std::round((b.size.height - boxH) / 2)}, {boxW, boxH}});
    CGFloat y = m_margin;
    if (spin) {
        m_indicator->setFrame({{(boxW - kIndicatorSide) / 2, y}, {kIndicatorSide, kIndicatorSide}});
        y += kIndicatorSide + (labelSize.height > 0 ? kGap : 0);
    }
    m_label->setFrame({{(boxW - labelSize.width) / 2, y}, labelSize});
    m_label->setHidden(labelSize.height <= 0);
    UIView::layoutSubviews();
}

UIView* ProgressHUD::hitTest(CGPoint point, const UIEvent* event) {
    // Text tips let touches through; the busy overlay takes them while it shows.
    if (m_mode == ProgressHUDMode::Text) return nullptr;
    return UIView::hitTest(point, event);
}

void ProgressHUD::showAnimated(bool animated) {
    m_hideTimer.cancel();
    m_hideTimer = TimerToken();
    m_showing = true;
    const uint64_t generation = ++m_generation;
    (void)generation;
    setHidden(false);
    setNeedsLayout();
    if (animated)
        UIView::animate(kFade, [this] { setAlpha(1); });
    else
        setAlpha(1);
}

void ProgressHUD::hideAnimated(bool animated) {
    m_hideTimer.cancel();
    m_hideTimer = TimerToken();
    if (!m_showing) return;
    m_showing = false;
    const uint64_t generation = ++m_generation;
    if (!animated) {
        setAlpha(0);
        done();
        return;
    }
    std::weak_ptr<UIView> self = ref();
    UIView::animate(kFade, [this] { setAlpha(0); }, [self, generation](bool) {
        auto hud = std::static_pointer_cast<ProgressHUD>(self.lock());
        if (hud && hud->m_generation == generation) hud->done();
    });
}

void ProgressHUD::hideAnimated(bool animated, double afterSeconds) {
    m_hideTimer.cancel();
    if (!std::isfinite(afterSeconds) || afterSeconds < 0) afterSeconds = 0;
    std::weak_ptr<UIView> self = ref();
    const uint64_t generation = m_generation;
    m_hideTimer = DispatchQueue::main().after(static_cast<uint32_t>(std::min(afterSeconds * 1000.0, 4.0e9)),
                                              [self, animated, generation] {
        auto hud = std::static_pointer_cast<ProgressHUD>(self.lock());
        if (hud && hud->m_generation == generation) hud->hideAnimated(animated);
    });
}

void ProgressHUD::done() {
    setHidden(true);
    // Keep ourselves alive through the callback and the removal.
    UIViewRef keep = ref();
    if (m_removeOnHide) removeFromSuperview();
    if (auto told = hudWasHidden) told(*this);
}

}  // namespace zmplatform
