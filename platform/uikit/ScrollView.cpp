#include "platform/uikit/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/quartz/Animation.h"
#include "platform/uikit/Gestures.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIKitBase.h"

namespace zmplatform {

namespace {

// Past an edge the content follows half the finger.
CGFloat RubberBand(CGFloat v, CGFloat lo, CGFloat hi, bool bounce) {
    if (v < lo) return bounce ? lo - (lo - v) / 2 : lo;
    if (v > hi) return bounce ? hi + (v - hi) / 2 : hi;
    return v;
}

constexpr uint32_t kGlideTickMs = 16;
constexpr double kPageGlide = 0.3;
constexpr double kFlickSpeed = 250;  // points per second that turn a page on

}  // namespace

UIScrollView::UIScrollView(const CGRect& frame) : UIView(frame) {
    setClipsToBounds(true);
    m_pan = make<UIPanGestureRecognizer>([this](UIGestureRecognizer& g) { pan(g); });
    m_pan->setMaximumNumberOfTouches(1);
    m_pinch = make<UIPinchGestureRecognizer>([this](UIGestureRecognizer& g) { pinch(g); });
    m_pinch->setEnabled(false);
    addGestureRecognizer(m_pan);
    addGestureRecognizer(m_pinch);
}

UIScrollView::~UIScrollView() {
    if (m_glideTimer) MainLoop::Main().CancelTimer(m_glideTimer);
}

UIPanGestureRecognizer* UIScrollView::panGestureRecognizer() const { return m_pan.get(); }

UIPinchGestureRecognizer* UIScrollView::pinchGestureRecognizer() const { return m_pinch.get(); }

void UIScrollView::setContentOffset(CGPoint offset) {
    UIKitCheckMainThread("UIScrollView::setContentOffset");
    if (!std::isfinite(offset.x) || !std::isfinite(offset.y)) {
        UIKitLog("a content offset that is not a number was ignored");
        return;
    }
    CGRect b = bounds();
    if (b.origin == offset) return;
    b.origin = offset;
    setBounds(b);
    auto keep = ref();
    offsetChanged();
    if (auto d = delegate()) d->scrollViewDidScroll(*this);
}

void UIScrollView::setContentOffset(CGPoint offset, bool animated) {
    if (!animated || !areAnimationsEnabled()) {
        stopGlide(false);
        setContentOffset(offset);
        return;
    }
    glideTo(offset, kPageGlide, false);
}

void UIScrollView::setContentSize(CGSize s) {
    if (!std::isfinite(s.width) || !std::isfinite(s.height)) {
        UIKitLog("a content size that is not a number was ignored");
        return;
    }
    const CGSize size = {std::max<CGFloat>(0, s.width), std::max<CGFloat>(0, s.height)};
    if (size.width == m_contentSize.width && size.height == m_contentSize.height) return;
    m_contentSize = size;
    // A copy: a watcher may add or remove watchers; one removed before its turn is skipped.
    const auto watchers = m_sizeWatchers;
    for (const auto& [token, watcher] : watchers) {
        const bool still = std::any_of(m_sizeWatchers.begin(), m_sizeWatchers.end(),
                                       [t = token](const auto& w) { return w.first == t; });
        if (still) (*watcher)(*this);
    }
}

uint64_t UIScrollView::addContentSizeWatcher(ContentSizeWatcher watcher) {
    const uint64_t token = m_nextSizeWatcher++;
    m_sizeWatchers.emplace_back(token, std::make_shared<ContentSizeWatcher>(std::move(watcher)));
    return token;
}

void UIScrollView::removeContentSizeWatcher(uint64_t token) {
    std::erase_if(m_sizeWatchers, [token](const auto& w) { return w.first == token; });
}

void UIScrollView::setContentInset(const UIEdgeInsets& i) {
    if (!std::isfinite(i.top) || !std::isfinite(i.left) || !std::isfinite(i.bottom) || !std::isfinite(i.right)) {
        UIKitLog("a content inset that is not a number was ignored");
        return;
    }
    m_inset = i;
}

CGPoint UIScrollView::minimumContentOffset() const { return {-m_inset.left, -m_inset.top}; }

CGPoint UIScrollView::maximumContentOffset() const {
    const CGSize b = bounds().size;
    const CGPoint lo = minimumContentOffset();
    return {std::max(lo.x, m_contentSize.width + m_inset.right - b.width),
            std::max(lo.y, m_contentSize.height + m_inset.bottom - b.height)};
}

CGPoint UIScrollView::clampOffset(CGPoint p) const {
    const CGPoint lo = minimumContentOffset(), hi = maximumContentOffset();
    return {std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y)};
}

bool UIScrollView::scrollsHorizontally() const {
    return m_bounceH || m_contentSize.width + m_inset.left + m_inset.right > bounds().size.width;
}

bool UIScrollView::scrollsVertically() const {
    return m_bounceV || m_contentSize.height + m_inset.top + m_inset.bottom > bounds().size.height;
}

void UIScrollView::setScrollEnabled(bool on) {
    m_scrollEnabled = on;
    panGestureRecognizer()->setEnabled(on);
}

void UIScrollView::setDecelerationRate(double r) {
    if (!std::isfinite(r) || r <= 0 || r >= 1) {
        UIKitLog("a deceleration rate outside 0 ... 1 was ignored");
        return;
    }
    m_rate = r;
}

void UIScrollView::pan(UIGestureRecognizer& g) {
    auto& p = static_cast<UIPanGestureRecognizer&>(g);
    auto keep = ref();
    switch (g.state()) {
        case UIGestureRecognizerState::Began: {
            stopGlide(false);
            m_dragging = true;
            m_dragStart = contentOffset();
            if (m_dismissMode != UIScrollViewKeyboardDismissMode::None) {
                if (UIWindow* w = window()) w->endEditing(true);
            }
            if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
            [[fallthrough]];
        }
        case UIGestureRecognizerState::Changed: {
            if (!m_dragging) return;
            const CGPoint t = p.translationInView(nullptr);
            const CGPoint lo = minimumContentOffset(), hi = maximumContentOffset();
            CGPoint o = m_dragStart;
            if (scrollsHorizontally()) o.x = RubberBand(m_dragStart.x - t.x, lo.x, hi.x, m_bounces);
            if (scrollsVertically()) o.y = RubberBand(m_dragStart.y - t.y, lo.y, hi.y, m_bounces);
            setContentOffset(o);
            break;
        }
        case UIGestureRecognizerState::Ended:
        case UIGestureRecognizerState::Cancelled: {
            if (!m_dragging) return;
            m_dragging = false;
            CGPoint v = g.state() == UIGestureRecognizerState::Ended ? p.velocityInView(nullptr) : CGPoint{};
            v = {scrollsHorizontally() ? -v.x : 0, scrollsVertically() ? -v.y : 0};  // content speed
            const CGPoint now = contentOffset();
            CGPoint target;
            if (m_paging) {
                const CGSize page = bounds().size;
                auto settle = [&](CGFloat at, CGFloat start, CGFloat speed, CGFloat size) -> CGFloat {
                    if (size <= 0) return at;
                    CGFloat n;
                    if (speed > kFlickSpeed) n = std::floor(start / size) + 1;
                    else if (speed < -kFlickSpeed) n = std::ceil(start / size) - 1;
                    else n = std::round(at / size);
                    return n * size;
                };
                target = {settle(now.x, m_dragStart.x, v.x, page.width), settle(now.y, m_dragStart.y, v.y, page.height)};
            } else {
                const double carry = m_rate / (1 - m_rate) / 1000;  // seconds of travel at the lift's speed
                target = {now.x + v.x * carry, now.y + v.y * carry};
            }
            target = clampOffset(target);
            if (auto d = delegate()) {
                d->scrollViewWillEndDragging(*this, {v.x / 1000, v.y / 1000}, target);
                if (!std::isfinite(target.x) || !std::isfinite(target.y)) target = clampOffset(now);
            }
            const bool decelerate = target != now;
            if (auto d = delegate()) d->scrollViewDidEndDragging(*this, decelerate);
            if (!decelerate) return;
            m_decelerating = true;
            if (auto d = delegate()) d->scrollViewWillBeginDecelerating(*this);
            const double distance = std::hypot(target.x - now.x, target.y - now.y);
            const double duration = m_paging ? kPageGlide : std::clamp(distance / 1000.0, 0.2, 2.0);
            glideTo(target, duration, true);
            break;
        }
        default: break;
    }
}

void UIScrollView::glideTo(CGPoint target, double duration, bool deceleration) {
    if (m_gliding) stopGlide(false);
    m_gliding = true;
    m_glideIsDeceleration = deceleration;
    m_glideFrom = contentOffset();
    m_glideTo = target;
    m_glideStart = CACurrentMediaTime();
    m_glideDuration = duration;
    std::weak_ptr<UIScrollView> weak = std::static_pointer_cast<UIScrollView>(shared_from_this());
    m_glideTimer = MainLoop::Main().AddTimer(kGlideTickMs, [weak] {
        if (auto s = weak.lock()) s->glideStep();
    });
    if (!m_glideTimer) {
        // No main loop: go there at once.
        setContentOffset(target);
        stopGlide(true);
    }
}

void UIScrollView::glideStep() {
    if (!m_gliding) return;
    auto keep = ref();
    const double t = m_glideDuration > 0 ? (CACurrentMediaTime() - m_glideStart) / m_glideDuration : 1;
    if (t >= 1) {
        setContentOffset(m_glideTo);
        stopGlide(true);
        return;
    }
    const double e = 1 - std::pow(1 - t, 3);  // eases out
    setContentOffset({m_glideFrom.x + (m_glideTo.x - m_glideFrom.x) * e, m_glideFrom.y + (m_glideTo.y - m_glideFrom.y) * e});
}

void UIScrollView::stopGlide(bool finished) {
    if (m_glideTimer) {
        MainLoop::Main().CancelTimer(m_glideTimer);
        m_glideTimer = 0;
    }
    if (!m_gliding) return;
    const bool deceleration = m_glideIsDeceleration;
    m_gliding = false;
    m_glideIsDeceleration = false;
    if (deceleration) m_decelerating = false;
    if (!finished) return;
    auto keep = ref();
    // Content that shrank while it glided (a reload) bounces back inside before it rests.
    if (deceleration && clampOffset(contentOffset()) != contentOffset()) {
        m_decelerating = true;
        glideTo(clampOffset(contentOffset()), kPageGlide, true);
        return;
    }
    if (auto d = delegate()) {
        if (deceleration) d->scrollViewDidEndDecelerating(*this);
        else d->scrollViewDidEndScrollingAnimation(*this);
    }
}

void UIScrollView::scrollToTop() {
    if (!m_scrollsToTop) return;
    if (auto d = delegate(); d && !d->scrollViewShouldScrollToTop(*this)) return;
    setContentOffset({contentOffset().x, -m_inset.top}, true);
}

void UIScrollView::scrollRectToVisible(const CGRect& rect, bool animated) {
    const CGSize b = bounds().size;
    CGPoint o = contentOffset();
    if (rect.origin.x < o.x) o.x = rect.origin.x;
    else if (CGRectGetMaxX(rect) > o.x + b.width) o.x = CGRectGetMaxX(rect) - b.width;
    if (rect.origin.y < o.y) o.y = rect.origin.y;
    else if (CGRectGetMaxY(rect) > o.y + b.height) o.y = CGRectGetMaxY(rect) - b.height;
    setContentOffset(clampOffset(o), animated);
}

// Zoom.

void UIScrollView::setMinimumZoomScale(double s) {
    if (!std::isfinite(s) || s <= 0) {
        UIKitLog("a zoom limit that is 0, negative or not a number was ignored");
        return;
    }
    m_minZoom = s;
    m_maxZoom = std::max(m_maxZoom, s);
    pinchGestureRecognizer()->setEnabled(m_maxZoom > m_minZoom);
}

void UIScrollView::setMaximumZoomScale(double s) {
    if (!std::isfinite(s) || s <= 0) {
        UIKitLog("a zoom limit that is 0, negative or not a number was ignored");
        return;
    }
    m_maxZoom = s;
    m_minZoom = std::min(m_minZoom, s);
    pinchGestureRecognizer()->setEnabled(m_maxZoom > m_minZoom);
}

void UIScrollView::setZoomScale(double scale, bool) {
    UIKitCheckMainThread("UIScrollView::setZoomScale");
    if (!std::isfinite(scale) || scale <= 0) {
        UIKitLog("a zoom scale that is 0, negative or not a number was ignored");
        return;
    }
    applyZoom(std::clamp(scale, m_minZoom, m_maxZoom));
}

void UIScrollView::applyZoom(double scale) {
    auto d = delegate();
    UIView* view = d ? d->viewForZoomingInScrollView(*this) : nullptr;
    if (!view) return;
    auto keep = ref();
    if (m_zoom == 1 && view->transform() == CGAffineTransformIdentity) m_unzoomedSize = view->bounds().size;
    if (m_unzoomedSize.width <= 0 && m_unzoomedSize.height <= 0) m_unzoomedSize = view->bounds().size;
    m_zoom = scale;
    view->setTransform(CGAffineTransformMakeScale(scale, scale));
    const CGSize size{m_unzoomedSize.width * scale, m_unzoomedSize.height * scale};
    view->setCenter({size.width / 2, size.height / 2});
    m_contentSize = size;
    if (auto dd = delegate()) dd->scrollViewDidZoom(*this);
}

void UIScrollView::pinch(UIGestureRecognizer& g) {
    auto& p = static_cast<UIPinchGestureRecognizer&>(g);
    auto d = delegate();
    UIView* view = d ? d->viewForZoomingInScrollView(*this) : nullptr;
    auto keep = ref();
    switch (g.state()) {
        case UIGestureRecognizerState::Began:
            if (!view) return;
            m_zooming = true;
            m_zoomStart = m_zoom;
            d->scrollViewWillBeginZooming(*this, view);
            [[fallthrough]];
        case UIGestureRecognizerState::Changed:
            if (!m_zooming) return;
            applyZoom(std::clamp(m_zoomStart * p.scale(), m_minZoom, m_maxZoom));
            break;
        case UIGestureRecognizerState::Ended:
        case UIGestureRecognizerState::Cancelled:
            if (!m_zooming) return;
            m_zooming = false;
            setContentOffset(clampOffset(contentOffset()));
            if (d) d->scrollViewDidEndZooming(*this, view, m_zoom);
            break;
        default: break;
    }
}

}  // namespace zmplatform
