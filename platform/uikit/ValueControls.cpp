#include "platform/uikit/ValueControls.h"

#include <algorithm>
#include <cmath>

#include "platform/quartz/Path.h"
#include "platform/uikit/UIKitBase.h"

namespace zmplatform {

namespace {

void FillOval(CGContext& ctx, const CGRect& r, const UIColor& c) {
    CGPath path;
    path.addEllipseInRect(r);
    ctx.setFillColor(c);
    ctx.addPath(path);
    ctx.fillPath();
}

void FillRounded(CGContext& ctx, const CGRect& r, CGFloat radius, const UIColor& c) {
    CGPath path;
    path.addRoundedRect(r, radius);
    ctx.setFillColor(c);
    ctx.addPath(path);
    ctx.fillPath();
}

bool EndedInside(UIControl& c, const UITouchSet& touches) {
    return !touches.empty() && c.pointInside(touches.front()->locationInView(&c), nullptr);
}

}  // namespace

// Switches.

UISwitch::UISwitch(const CGRect& frame) : UIControl(frame) {
    CGRect f = frame;
    f.size = {51, 31};
    setFrame(f);
}

void UISwitch::setOn(bool on, bool) {
    UIKitCheckMainThread("UISwitch::setOn");
    if (on == m_on) return;
    m_on = on;
    setNeedsDisplay();
}

void UISwitch::setOnTintColor(const UIColor& c) {
    m_onTint = c;
    setNeedsDisplay();
}

void UISwitch::touchesEnded(const UITouchSet& touches, const UIEvent& event) {
    const bool flip = isEnabled() && isTracking() && EndedInside(*this, touches);
    auto keep = ref();
    if (flip) {
        m_on = !m_on;
        setNeedsDisplay();
    }
    UIControl::touchesEnded(touches, event);
    if (flip) sendActionsForControlEvents(UIControlEventValueChanged);
}

void UISwitch::drawRect(CGContext& ctx, const CGRect& rect) {
    FillRounded(ctx, rect, rect.size.height / 2, m_on ? m_onTint : UIColor::colorWithRGB24(0xE9E9EA));
    const CGFloat d = rect.size.height - 4;
    const CGFloat x = m_on ? CGRectGetMaxX(rect) - d - 2 : rect.origin.x + 2;
    FillOval(ctx, CGRectMake(x, rect.origin.y + 2, d, d), UIColor::whiteColor());
}

// Sliders.

UISlider::UISlider(const CGRect& frame) : UIControl(frame) {}

void UISlider::setValue(float v, bool) {
    UIKitCheckMainThread("UISlider::setValue");
    if (!std::isfinite(v)) {
        UIKitLog("a slider value that is not a number was ignored");
        return;
    }
    m_value = std::clamp(v, m_min, m_max);
    setNeedsDisplay();
}

void UISlider::setMinimumValue(float v) {
    if (!std::isfinite(v)) {
        UIKitLog("a slider minimum that is not a number was ignored");
        return;
    }
    m_min = v;
    m_max = std::max(m_max, v);
    setValue(m_value);
}

void UISlider::setMaximumValue(float v) {
    if (!std::isfinite(v)) {
        UIKitLog("a slider maximum that is not a number was ignored");
        return;
    }
    m_max = v;
    m_min = std::min(m_min, v);
    setValue(m_value);
}

bool UISlider::trackTo(const UITouchSet& touches) {
    if (touches.empty()) return false;
    const CGRect b = bounds();
    const CGFloat x = touches.front()->locationInView(this).x - b.origin.x;
    const CGFloat fraction = b.size.width > 0 ? std::clamp<CGFloat>(x / b.size.width, 0, 1) : 0;
    const float v = m_min + static_cast<float>(fraction) * (m_max - m_min);
    if (v == m_value) return false;
    m_value = v;
    setNeedsDisplay();
    return true;
}

void UISlider::touchesBegan(const UITouchSet& touches, const UIEvent& event) {
    UIControl::touchesBegan(touches, event);
    if (!isEnabled()) return;
    m_startValue = m_value;
    if (trackTo(touches) && m_continuous) sendActionsForControlEvents(UIControlEventValueChanged);
}

void UISlider::touchesMoved(const UITouchSet& touches, const UIEvent& event) {
    if (!isEnabled() || !isTracking()) return;
    UIControl::touchesMoved(touches, event);
    if (trackTo(touches) && m_continuous) sendActionsForControlEvents(UIControlEventValueChanged);
}

void UISlider::touchesEnded(const UITouchSet& touches, const UIEvent& event) {
    if (!isEnabled() || !isTracking()) return;
    auto keep = ref();
    const bool moved = trackTo(touches);
    UIControl::touchesEnded(touches, event);
    if ((m_continuous && moved) || (!m_continuous && m_value != m_startValue)) {
        sendActionsForControlEvents(UIControlEventValueChanged);
    }
}

void UISlider::drawRect(CGContext& ctx, const CGRect& rect) {
    const CGFloat mid = rect.origin.y + rect.size.height / 2;
    const CGFloat span = m_max > m_min ? (m_value - m_min) / (m_max - m_min) : 0;
    const CGFloat x = rect.origin.x + rect.size.width * span;
    FillRounded(ctx, CGRectMake(rect.origin.x, mid - 2, rect.size.width, 4), 2, UIColor::colorWithRGB24(0xE5E5EA));
    FillRounded(ctx, CGRectMake(rect.origin.x, mid - 2, x - rect.origin.x, 4), 2, tintColor());
    FillOval(ctx, CGRectMake(x - 14, mid - 14, 28, 28), UIColor::whiteColor());
}

// Segmented controls.

UISegmentedControl::UISegmentedControl(std::vector<std::string> items) : UIControl(CGRectZero) {
    for (auto& t : items) m_items.push_back({std::move(t), true});
    rebuild();
}

void UISegmentedControl::rebuild() {
    for (const auto& l : m_labels) l->removeFromSuperview();
    m_labels.clear();
    for (size_t i = 0; i < m_items.size(); ++i) {
        auto l = make<UILabel>(CGRectZero);
        l->setText(m_items[i].title);
        l->setTextAlignment(NSTextAlignment::Center);
        l->setFont(UIFont::systemFontOfSize(13));
        addSubview(l);
        m_labels.push_back(l);
    }
    invalidateIntrinsicContentSize();
    setNeedsLayout();
}

void UISegmentedControl::setSelectedSegmentIndex(long index) {
    UIKitCheckMainThread("UISegmentedControl::setSelectedSegmentIndex");
    if (index != UISegmentedControlNoSegment && (index < 0 || static_cast<size_t>(index) >= m_items.size())) {
        UIKitLog("a segment index out of range was refused");
        return;
    }
    m_selected = index;
    setNeedsLayout();
    setNeedsDisplay();
}

std::string UISegmentedControl::titleForSegmentAtIndex(size_t index) const {
    return index < m_items.size() ? m_items[index].title : std::string();
}

void UISegmentedControl::setTitle(std::string title, size_t index) {
    if (index >= m_items.size()) {
        UIKitLog("a segment index out of range was refused");
        return;
    }
    m_items[index].title = std::move(title);
    m_labels[index]->setText(m_items[index].title);
    invalidateIntrinsicContentSize();
}

void UISegmentedControl::insertSegmentWithTitle(std::string title, size_t index, bool) {
    index = std::min(index, m_items.size());
    m_items.insert(m_items.begin() + static_cast<long>(index), Segment{std::move(title), true});
    if (m_selected != UISegmentedControlNoSegment && static_cast<size_t>(m_selected) >= index) ++m_selected;
    rebuild();
}

void UISegmentedControl::removeSegmentAtIndex(size_t index, bool) {
    if (index >= m_items.size()) {
        UIKitLog("a segment index out of range was refused");
        return;
    }
    m_items.erase(m_items.begin() + static_cast<long>(index));
    if (m_selected == static_cast<long>(index)) m_selected = UISegmentedControlNoSegment;
    else if (m_selected > static_cast<long>(index)) --m_selected;
    rebuild();
}

void UISegmentedControl::removeAllSegments() {
    m_items.clear();
    m_selected = UISegmentedControlNoSegment;
    rebuild();
}

void UISegmentedControl::setEnabledForSegmentAtIndex(bool on, size_t index) {
    if (index >= m_items.size()) {
        UIKitLog("a segment index out of range was refused");
        return;
    }
    m_items[index].enabled = on;
    m_labels[index]->setAlpha(on ? 1 : 0.4);
}

bool UISegmentedControl::isEnabledForSegmentAtIndex(size_t index) const {
    return index < m_items.size() && m_items[index].enabled;
}

long UISegmentedControl::segmentAtPoint(CGPoint p) const {
    const CGRect b = bounds();
    if (m_items.empty() || !CGRectContainsPoint(b, p) || b.size.width <= 0) return -1;
    const CGFloat w = b.size.width / static_cast<CGFloat>(m_items.size());
    const long i = static_cast<long>((p.x - b.origin.x) / w);
    return std::clamp<long>(i, 0, static_cast<long>(m_items.size()) - 1);
}

CGSize UISegmentedControl::intrinsicContentSize() const {
    CGFloat widest = 0;
    for (const auto& l : m_labels) widest = std::max(widest, l->intrinsicContentSize().width);
    return {(widest + 20) * static_cast<CGFloat>(m_items.size()), 32};
}

void UISegmentedControl::layoutSubviews() {
    UIControl::layoutSubviews();
    const CGRect b = bounds();
    if (m_labels.empty()) return;
    const CGFloat w = b.size.width / static_cast<CGFloat>(m_labels.size());
    for (size_t i = 0; i < m_labels.size(); ++i) {
        m_labels[i]->setFrame(CGRectMake(b.origin.x + w * static_cast<CGFloat>(i), b.origin.y, w, b.size.height));
        m_labels[i]->setBackgroundColor(static_cast<long>(i) == m_selected ? UIColor::whiteColor() : UIColor::clearColor());
    }
}

void UISegmentedControl::touchesEnded(const UITouchSet& touches, const UIEvent& event) {
    const bool take = isEnabled() && isTracking() && !touches.empty();
    const long index = take ? segmentAtPoint(touches.front()->locationInView(this)) : -1;
    auto keep = ref();
    UIControl::touchesEnded(touches, event);
    if (index < 0 || !m_items[static_cast<size_t>(index)].enabled) return;
    if (m_momentary) {
        sendActionsForControlEvents(UIControlEventValueChanged);
        return;
    }
    if (index == m_selected) return;
    m_selected = index;
    setNeedsLayout();
    sendActionsForControlEvents(UIControlEventValueChanged);
}

// Page controls.

UIPageControl::UIPageControl(const CGRect& frame) : UIControl(frame) {}

void UIPageControl::setNumberOfPages(long n) {
    UIKitCheckMainThread("UIPageControl::setNumberOfPages");
    m_pages = std::max<long>(0, n);
    m_current = std::clamp<long>(m_current, 0, std::max<long>(0, m_pages - 1));
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void UIPageControl::setCurrentPage(long page) {
    UIKitCheckMainThread("UIPageControl::setCurrentPage");
    m_current = std::clamp<long>(page, 0, std::max<long>(0, m_pages - 1));
    setNeedsDisplay();
}

void UIPageControl::setHidesForSinglePage(bool on) {
    m_hidesForSingle = on;
    setNeedsDisplay();
}

bool UIPageControl::showsDots() const { return !(m_hidesForSingle && m_pages <= 1) && m_pages > 0; }

CGSize UIPageControl::sizeForNumberOfPages(long n) const {
    n = std::max<long>(0, n);
    return {n > 0 ? 16.0 * static_cast<CGFloat>(n) - 9 + 16 : 0, 26};
}

void UIPageControl::touchesEnded(const UITouchSet& touches, const UIEvent& event) {
    const bool take = isEnabled() && isTracking() && EndedInside(*this, touches) && showsDots();
    long next = m_current;
    if (take) {
        const CGRect b = bounds();
        const CGSize dots = sizeForNumberOfPages(m_pages);
        const CGFloat left = b.origin.x + (b.size.width - dots.width) / 2 + 8;
        const CGFloat dotX = left + 16 * static_cast<CGFloat>(m_current) + 3.5;
        const CGFloat x = touches.front()->locationInView(this).x;
        next = x < dotX ? m_current - 1 : m_current + 1;
        next = std::clamp<long>(next, 0, m_pages - 1);
    }
    auto keep = ref();
    UIControl::touchesEnded(touches, event);
    if (take && next != m_current) {
        m_current = next;
        setNeedsDisplay();
        sendActionsForControlEvents(UIControlEventValueChanged);
    }
}

void UIPageControl::drawRect(CGContext& ctx, const CGRect& rect) {
    if (!showsDots()) return;
    const CGSize dots = sizeForNumberOfPages(m_pages);
    const CGFloat left = rect.origin.x + (rect.size.width - dots.width) / 2 + 8;
    const CGFloat y = rect.origin.y + rect.size.height / 2 - 3.5;
    for (long i = 0; i < m_pages; ++i) {
        FillOval(ctx, CGRectMake(left + 16 * static_cast<CGFloat>(i), y, 7, 7), i == m_current ? m_currentDot : m_dot);
    }
}

// Progress views.

UIProgressView::UIProgressView(const CGRect& frame) : UIView(frame) {}

void UIProgressView::setProgress(float p, bool) {
    UIKitCheckMainThread("UIProgressView::setProgress");
    if (!std::isfinite(p)) {
        UIKitLog("a progress that is not a number was ignored");
        return;
    }
    m_progress = std::clamp(p, 0.0f, 1.0f);
    setNeedsDisplay();
}

void UIProgressView::drawRect(CGContext& ctx, const CGRect& rect) {
    ctx.setFillColor(m_track);
    ctx.fillRect(rect);
    ctx.setFillColor(m_tint);
    ctx.fillRect(CGRectMake(rect.origin.x, rect.origin.y, rect.size.width * m_progress, rect.size.height));
}

// Activity indicators.

UIActivityIndicatorView::UIActivityIndicatorView(UIActivityIndicatorViewStyle style) : UIView(CGRectZero), m_style(style) {
    setUserInteractionEnabled(false);
    CGRect f = frame();
    f.size = intrinsicContentSize();
    setFrame(f);
    setHidden(true);
}

void UIActivityIndicatorView::setStyle(UIActivityIndicatorViewStyle s) {
    m_style = s;
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

CGSize UIActivityIndicatorView::intrinsicContentSize() const {
    const bool large = m_style == UIActivityIndicatorViewStyle::Large || m_style == UIActivityIndicatorViewStyle::WhiteLarge;
    return large ? CGSize{37, 37} : CGSize{20, 20};
}

void UIActivityIndicatorView::startAnimating() {
    UIKitCheckMainThread("UIActivityIndicatorView::startAnimating");
    m_animating = true;
    setHidden(false);
    setNeedsDisplay();
}

void UIActivityIndicatorView::stopAnimating() {
    UIKitCheckMainThread("UIActivityIndicatorView::stopAnimating");
    m_animating = false;
    if (m_hidesWhenStopped) setHidden(true);
    setNeedsDisplay();
}

void UIActivityIndicatorView::setHidesWhenStopped(bool on) {
    m_hidesWhenStopped = on;
    if (!m_animating) setHidden(on);
}

void UIActivityIndicatorView::drawRect(CGContext& ctx, const CGRect& rect) {
    const CGPoint c{rect.origin.x + rect.size.width / 2, rect.origin.y + rect.size.height / 2};
    const CGFloat r = std::min(rect.size.width, rect.size.height) / 2;
    for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4;
        UIColor col = m_color;
        col = UIColor(col.red(), col.green(), col.blue(), 0.25 + 0.75 * i / 8.0);
        FillOval(ctx, CGRectMake(c.x + r * 0.7 * std::cos(a) - r * 0.15, c.y + r * 0.7 * std::sin(a) - r * 0.15, r * 0.3, r * 0.3),
                 col);
    }
}

}  // namespace zmplatform
