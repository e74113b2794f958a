// Scroll views: a view whose bounds origin is its content offset.
//
// Scrolling by touch: the scroll view's pan recognizer drags the content (the views inside
// keep their touches until the drag begins, then they are cancelled). Past the edges the
// content follows half the finger when bouncing is on and stops at the edge when it is off.
// When the finger lifts the content glides to its resting place on the main loop's drivable
// clock: with paging, the page nearest the lifted offset (the next one in the direction of a
// quick flick); else where the lift's speed carries it, kept inside the content. The
// delegate hears, in order: willBeginDragging, didScroll with every move, willEndDragging (it
// may change the target), didEndDragging (whether it will decelerate), willBeginDecelerating,
// didScroll while gliding, didEndDecelerating.
//
// Zooming: with a delegate that names a view to zoom and a maximum zoom scale above the
// minimum, the pinch recognizer scales that view (its transform) within the limits and the
// content size follows. A zoom scale or limit that is 0, negative or not a number is ignored
// with a console line.
//
// The delegate is held weakly. Main-thread-only (UIKitBase.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/uikit/UIView.h"

namespace zmplatform {

class UIScrollView;
class UIPanGestureRecognizer;
class UIPinchGestureRecognizer;
class UILayoutGuide;

class UIScrollViewDelegate {
public:
    virtual ~UIScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(UIScrollView& s) {}
    virtual void scrollViewWillBeginDragging(UIScrollView& s) {}
    // velocity in points per millisecond; targetOffset may be changed.
    virtual void scrollViewWillEndDragging(UIScrollView& s, CGPoint velocity, CGPoint& targetOffset) {}
    virtual void scrollViewDidEndDragging(UIScrollView& s, bool decelerate) {}
    virtual void scrollViewWillBeginDecelerating(UIScrollView& s) {}
    virtual void scrollViewDidEndDecelerating(UIScrollView& s) {}
    virtual void scrollViewDidEndScrollingAnimation(UIScrollView& s) {}
    virtual UIView* viewForZoomingInScrollView(UIScrollView& s) { return nullptr; }
    virtual void scrollViewWillBeginZooming(UIScrollView& s, UIView* view) {}
    virtual void scrollViewDidZoom(UIScrollView& s) {}
    virtual void scrollViewDidEndZooming(UIScrollView& s, UIView* view, double scale) {}
    virtual bool scrollViewShouldScrollToTop(UIScrollView& s) { return true; }
};

enum class UIScrollViewKeyboardDismissMode { None, OnDrag, Interactive };
enum class UIScrollViewContentInsetAdjustmentBehavior { Automatic, ScrollableAxes, Never, Always };

inline constexpr double UIScrollViewDecelerationRateNormal = 0.998;
inline constexpr double UIScrollViewDecelerationRateFast = 0.99;

class UIScrollView : public UIView {
public:
    explicit UIScrollView(const CGRect& frame = CGRectZero);
    ~UIScrollView() override;

    CGPoint contentOffset() const { return bounds().origin; }
    void setContentOffset(CGPoint offset);
    // Animated: the offset glides there on the drivable clock, then
    // scrollViewDidEndScrollingAnimation.
    void setContentOffset(CGPoint offset, bool animated);
    CGSize contentSize() const { return m_contentSize; }
    // Watchers of the content size hear each change after it is made (controls that sit at the
    // content's end follow it so). A watcher may change this view and remove watchers (its own
    // included); one added from a watcher first hears the next change. Main thread.
    using ContentSizeWatcher = std::function<void(UIScrollView&)>;
    void setContentSize(CGSize s);
    uint64_t addContentSizeWatcher(ContentSizeWatcher watcher);
    void removeContentSizeWatcher(uint64_t token);
    UIEdgeInsets contentInset() const { return m_inset; }
    void setContentInset(const UIEdgeInsets& i);
    UIEdgeInsets adjustedContentInset() const { return m_inset; }
    UIScrollViewContentInsetAdjustmentBehavior contentInsetAdjustmentBehavior() const { return m_adjust; }
    void setContentInsetAdjustmentBehavior(UIScrollViewContentInsetAdjustmentBehavior b) { m_adjust = b; }
    // The offsets the content may rest at.
    CGPoint minimumContentOffset() const;
    CGPoint maximumContentOffset() const;

    std::shared_ptr<UIScrollViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<UIScrollViewDelegate>& d) { m_delegate = d; }

    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool on);
    bool isPagingEnabled() const { return m_paging; }
    void setPagingEnabled(bool on) { m_paging = on; }
    bool bounces() const { return m_bounces; }
    void setBounces(bool on) { m_bounces = on; }
    bool alwaysBounceVertical() const { return m_bounceV; }
    void setAlwaysBounceVertical(bool on) { m_bounceV = on; }
    bool alwaysBounceHorizontal() const { return m_bounceH; }
    void setAlwaysBounceHorizontal(bool on) { m_bounceH = on; }
    bool showsVerticalScrollIndicator() const { return m_showsV; }
    void setShowsVerticalScrollIndicator(bool on) { m_showsV = on; }
    bool showsHorizontalScrollIndicator() const { return m_showsH; }
    void setShowsHorizontalScrollIndicator(bool on) { m_showsH = on; }
    bool scrollsToTop() const { return m_scrollsToTop; }
    void setScrollsToTop(bool on) { m_scrollsToTop = on; }
    UIScrollViewKeyboardDismissMode keyboardDismissMode() const { return m_dismissMode; }
    void setKeyboardDismissMode(UIScrollViewKeyboardDismissMode m) { m_dismissMode = m; }
    double decelerationRate() const { return m_rate; }
    void setDecelerationRate(double r);

    bool isTracking() const { return m_dragging; }
    bool isDragging() const { return m_dragging; }
    bool isDecelerating() const { return m_decelerating; }
    bool isZooming() const { return m_zooming; }

    double zoomScale() const { return m_zoom; }
    void setZoomScale(double scale, bool animated = false);
    double minimumZoomScale() const { return m_minZoom; }
    void setMinimumZoomScale(double s);
    double maximumZoomScale() const { return m_maxZoom; }
    void setMaximumZoomScale(double s);
    bool bouncesZoom() const { return m_bouncesZoom; }
    void setBouncesZoom(bool on) { m_bouncesZoom = on; }

    UIPanGestureRecognizer* panGestureRecognizer() const;
    UIPinchGestureRecognizer* pinchGestureRecognizer() const;

    // Moves to the top (the status bar tap), when the delegate lets it.
    void scrollToTop();
    // Scrolls the least so that rect (content coordinates) shows.
    void scrollRectToVisible(const CGRect& rect, bool animated);

    // For constraints (Constraints.h): the content area (constraints on it set the content
    // size) and the scroll view's frame (what is pinned to it stays put while scrolling).
    const std::shared_ptr<UILayoutGuide>& contentLayoutGuide();
    const std::shared_ptr<UILayoutGuide>& frameLayoutGuide();

protected:
    // Called after the offset changed (before the delegate hears of it).
    virtual void offsetChanged() {}

private:
    void pan(UIGestureRecognizer& g);
    void pinch(UIGestureRecognizer& g);
    void glideTo(CGPoint target, double duration, bool deceleration);
    void glideStep();
    void stopGlide(bool finished);
    CGPoint clampOffset(CGPoint p) const;
    bool scrollsHorizontally() const;
    bool scrollsVertically() const;
    void applyZoom(double scale);

    CGSize m_contentSize;
    std::vector<std::pair<uint64_t, std::shared_ptr<ContentSizeWatcher>>> m_sizeWatchers;
    uint64_t m_nextSizeWatcher = 1;
    UIEdgeInsets m_inset;
    UIScrollViewContentInsetAdjustmentBehavior m_adjust = UIScrollViewContentInsetAdjustmentBehavior::Automatic;
    std::weak_ptr<UIScrollViewDelegate> m_delegate;
    bool m_scrollEnabled = true;
    bool m_paging = false;
    bool m_bounces = true;
    bool m_bounceV = false, m_bounceH = false;
    bool m_showsV = true, m_showsH = true;
    bool m_scrollsToTop = true;
    UIScrollViewKeyboardDismissMode m_dismissMode = UIScrollViewKeyboardDismissMode::None;
    double m_rate = UIScrollViewDecelerationRateNormal;
    bool m_dragging = false, m_decelerating = false, m_zooming = false;
    CGPoint m_dragStart;
    // Gliding (deceleration or an animated offset).
    bool m_gliding = false, m_glideIsDeceleration = false;
    CGPoint m_glideFrom, m_glideTo;
    double m_glideStart = 0, m_glideDuration = 0;
    LoopTimerId m_glideTimer = 0;
    double m_zoom = 1, m_minZoom = 1, m_maxZoom = 1, m_zoomStart = 1;
    bool m_bouncesZoom = true;
    CGSize m_unzoomedSize;
    std::shared_ptr<UIPanGestureRecognizer> m_pan;
    std::shared_ptr<UIPinchGestureRecognizer> m_pinch;
    std::shared_ptr<UILayoutGuide> m_contentGuide, m_frameGuide;
};

}  // namespace zmplatform
