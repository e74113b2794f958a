#include "platform/uikit/Gestures.h"

#include <algorithm>
#include <cmath>

#include "platform/MainLoop.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIKitBase.h"

namespace zmplatform {

namespace {

bool Finished(UIGestureRecognizerState s) {
    return s == UIGestureRecognizerState::Ended || s == UIGestureRecognizerState::Cancelled ||
           s == UIGestureRecognizerState::Failed;
}

bool Active(UIGestureRecognizerState s) {
    return s == UIGestureRecognizerState::Began || s == UIGestureRecognizerState::Changed;
}

bool Down(const UITouchRef& t) { return t->phase() != UITouchPhase::Ended && t->phase() != UITouchPhase::Cancelled; }

CGFloat Distance(CGPoint a, CGPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

// A vector in window coordinates, seen in view's coordinates.
CGPoint VectorInView(CGPoint v, CGPoint at, const UIView* view) {
    if (!view) return v;
    const CGPoint a = view->convertPointFromView(at, nullptr);
    const CGPoint b = view->convertPointFromView({at.x + v.x, at.y + v.y}, nullptr);
    return {b.x - a.x, b.y - a.y};
}

}  // namespace

// The state machine.

UIGestureRecognizer::~UIGestureRecognizer() { UIKitCheckMainThread("a UIKit destructor"); }

bool UIGestureRecognizer::releaseElsewhere() {
    return UIKitReleaseOnMainThread(
        this, [](void* object, void*) { DestroyReleased(static_cast<UIGestureRecognizer*>(object)); });
}

void UIGestureRecognizer::setEnabled(bool on) {
    if (on == m_enabled) return;
    if (!on) {
        if (Active(m_state)) setState(UIGestureRecognizerState::Cancelled);
        m_enabled = false;
        reset();
        return;
    }
    m_enabled = true;
}

void UIGestureRecognizer::requireGestureRecognizerToFail(const std::shared_ptr<UIGestureRecognizer>& other) {
    if (!other || other.get() == this) return;
    m_mustFail.push_back(other);
    other->m_dependents.push_back(std::static_pointer_cast<UIGestureRecognizer>(shared_from_this()));
}

std::vector<UITouchRef> UIGestureRecognizer::liveTouches() const {
    std::vector<UITouchRef> out;
    for (const auto& w : m_touches) {
        if (auto t = w.lock()) out.push_back(t);
    }
    return out;
}

size_t UIGestureRecognizer::numberOfTouches() const {
    size_t n = 0;
    for (const auto& t : liveTouches()) n += Down(t) ? 1 : 0;
    return n;
}

CGPoint UIGestureRecognizer::locationOfTouch(size_t index, const UIView* view) const {
    std::vector<UITouchRef> down;
    for (const auto& t : liveTouches()) {
        if (Down(t)) down.push_back(t);
    }
    if (index >= down.size()) return locationInView(view);
    return down[index]->locationInView(view);
}

CGPoint UIGestureRecognizer::locationInView(const UIView* view) const {
    CGPoint p = m_location;
    size_t n = 0;
    CGPoint sum;
    for (const auto& t : liveTouches()) {
        if (!Down(t)) continue;
        const CGPoint q = t->locationInView(nullptr);
        sum.x += q.x;
        sum.y += q.y;
        ++n;
    }
    if (n > 0) p = {sum.x / CGFloat(n), sum.y / CGFloat(n)};
    if (!view) return p;
    return view->convertPointFromView(p, nullptr);
}

void UIGestureRecognizer::touchesCancelled(const UITouchSet&, const UIEvent&) {
    if (Active(m_state)) setState(UIGestureRecognizerState::Cancelled);
    else if (m_state == UIGestureRecognizerState::Possible) failDirect();
}

void UIGestureRecognizer::reset() {
    m_state = UIGestureRecognizerState::Possible;
    m_deferred.reset();
    m_timerArmed = false;
    ++m_timerGeneration;
    m_touches.clear();
    resetState();
}

bool UIGestureRecognizer::pending() const {
    if (m_state != UIGestureRecognizerState::Possible || !m_enabled) return false;
    // Touches still being delivered (an ending one too) may yet decide it.
    return m_timerArmed || m_deferred || !liveTouches().empty();
}

std::vector<std::shared_ptr<UIGestureRecognizer>> UIGestureRecognizer::waitingOn() {
    std::vector<std::shared_ptr<UIGestureRecognizer>> out;
    for (const auto& w : m_mustFail) {
        if (auto f = w.lock(); f && f->pending()) out.push_back(f);
    }
    return out;
}

bool UIGestureRecognizer::simultaneousWith(UIGestureRecognizer& other) {
    auto mine = delegate();
    auto theirs = other.delegate();
    return (mine && mine->shouldRecognizeSimultaneously(*this, other)) ||
           (theirs && theirs->shouldRecognizeSimultaneously(other, *this));
}

void UIGestureRecognizer::setState(UIGestureRecognizerState s) {
    if (!m_enabled) return;
    if (s == m_state && s != UIGestureRecognizerState::Changed) return;
    if (Finished(m_state)) return;  // until reset
    if (s == UIGestureRecognizerState::Failed) {
        failDirect();
        return;
    }
    auto self = std::static_pointer_cast<UIGestureRecognizer>(shared_from_this());
    const bool recognizing = m_state == UIGestureRecognizerState::Possible &&
                             (s == UIGestureRecognizerState::Began || s == UIGestureRecognizerState::Ended);
    if (m_state == UIGestureRecognizerState::Possible && !recognizing) return;  // Changed or Cancelled before Began
    if (recognizing) {
        for (const auto& w : m_mustFail) {
            if (auto f = w.lock(); f && (Active(f->m_state) || f->m_state == UIGestureRecognizerState::Ended)) {
                failDirect();
                return;
            }
        }
        if (!waitingOn().empty()) {
            m_deferred = s;
            return;
        }
        m_deferred.reset();
        auto d = delegate();
        if ((shouldBegin && !shouldBegin(*this)) || (d && !d->gestureRecognizerShouldBegin(*this))) {
            failDirect();
            return;
        }
        // A view that left its window (or is gone) hears no more of its gesture, also not a tap
        // that was still waiting for another recognizer to fail.
        if (!m_view || !m_view->window()) {
            failDirect();
            return;
        }
    }
    m_state = s;
    if (recognizing) recognized();
    for (const Action& a : std::vector<Action>(m_actions)) a(*self);
    resetIfDone();
}

void UIGestureRecognizer::failDirect() {
    if (Finished(m_state)) return;
    auto self = std::static_pointer_cast<UIGestureRecognizer>(shared_from_this());
    m_deferred.reset();
    m_state = UIGestureRecognizerState::Failed;
    m_timerArmed = false;
    ++m_timerGeneration;
    // Those that waited for this one to fail may recognize now.
    for (const auto& w : std::vector<std::weak_ptr<UIGestureRecognizer>>(m_dependents)) {
        auto d = w.lock();
        if (!d || !d->m_deferred || !d->waitingOn().empty()) continue;
        const UIGestureRecognizerState wanted = *d->m_deferred;
        d->m_deferred.reset();
        d->setState(wanted);
    }
    resetIfDone();
}

void UIGestureRecognizer::recognized() {
    auto self = std::static_pointer_cast<UIGestureRecognizer>(shared_from_this());
    const std::vector<UITouchRef> touches = liveTouches();
    // The others watching these touches fail unless they may recognize together.
    std::vector<std::shared_ptr<UIGestureRecognizer>> others;
    for (const UITouchRef& t : touches) {
        for (const auto& w : t->m_recognizers) {
            auto g = w.lock();
            if (g && g != self && std::find(others.begin(), others.end(), g) == others.end()) others.push_back(g);
        }
    }
    for (const auto& g : others) {
        if (g->m_state == UIGestureRecognizerState::Possible && !simultaneousWith(*g)) g->failDirect();
    }
    for (const auto& w : std::vector<std::weak_ptr<UIGestureRecognizer>>(m_dependents)) {
        if (auto d = w.lock(); d && d->m_state == UIGestureRecognizerState::Possible) d->failDirect();
    }
    if (!m_cancelsTouches) return;
    for (const UITouchRef& t : touches) {
        if (!t->m_toView) continue;
        t->m_toView = false;
        UIViewRef view = t->m_view.lock();
        if (!view || !t->m_viewBegan) continue;
        const UITouchPhase phase = t->m_phase;
        t->m_phase = UITouchPhase::Cancelled;
        UIEvent event(t->m_window, {});
        event.m_touches.push_back(t);
        view->touchesCancelled({t}, event);
        t->m_phase = phase;
    }
}

void UIGestureRecognizer::resetIfDone() {
    if (!Finished(m_state)) return;
    for (const auto& t : liveTouches()) {
        if (Down(t)) return;
    }
    reset();
}

void UIGestureRecognizer::armTimer(double seconds, std::function<void()> fire) {
    m_timerArmed = true;
    const uint64_t generation = ++m_timerGeneration;
    std::weak_ptr<UIGestureRecognizer> weak = std::static_pointer_cast<UIGestureRecognizer>(shared_from_this());
    const uint32_t ms = static_cast<uint32_t>(std::ceil(std::clamp(seconds, 0.0, 3600.0) * 1000));
    const bool posted = MainLoop::Main().PostDelayed(ms, [weak, generation, fire = std::move(fire)] {
        auto g = weak.lock();
        if (!g || g->m_timerGeneration != generation || !g->m_timerArmed) return;
        g->m_timerArmed = false;
        fire();
        if (g->m_state == UIGestureRecognizerState::Possible && !g->pending()) g->failDirect();
    });
    if (!posted) m_timerArmed = false;
}

void UIGestureRecognizer::cancelTimer() {
    m_timerArmed = false;
    ++m_timerGeneration;
}

// Taps.

void UITapGestureRecognizer::resetState() {
    m_taps = m_down = m_maxDown = 0;
}

void UITapGestureRecognizer::touchesBegan(const UITouchSet& touches, const UIEvent&) {
    if (touches.empty()) return;
    const CGPoint p = touches.front()->locationInView(nullptr);
    if (m_down == 0) {
        if (m_taps == 0) {
            m_first = p;
        } else if (Distance(p, m_first) > 45) {
            setState(UIGestureRecognizerState::Failed);
            return;
        }
        m_start = p;
        // The wait for this tap is over.
        cancelTimer();
    }
    m_down += static_cast<int>(touches.size());
    m_maxDown = std::max(m_maxDown, m_down);
    m_location = p;
    if (m_down > m_touchesRequired) setState(UIGestureRecognizerState::Failed);
}

void UITapGestureRecognizer::touchesMoved(const UITouchSet& touches, const UIEvent&) {
    if (touches.empty() || state() != UIGestureRecognizerState::Possible) return;
    m_location = touches.front()->locationInView(nullptr);
    if (Distance(m_location, m_start) > 10) setState(UIGestureRecognizerState::Failed);
}

void UITapGestureRecognizer::touchesEnded(const UITouchSet& touches, const UIEvent&) {
    if (touches.empty() || state() != UIGestureRecognizerState::Possible) return;
    m_location = touches.front()->locationInView(nullptr);
    m_down = std::max(0, m_down - static_cast<int>(touches.size()));
    if (m_down > 0) return;
    if (m_maxDown != m_touchesRequired || Distance(m_location, m_start) > 10) {
        setState(UIGestureRecognizerState::Failed);
        return;
    }
    m_maxDown = 0;
    if (++m_taps >= m_tapsRequired) {
        setState(UIGestureRecognizerState::Ended);
        return;
    }
    armTimer(kTapInterval, [this] { setState(UIGestureRecognizerState::Failed); });
}

// Pans.

void UIPanGestureRecognizer::resetState() {
    m_start = m_offset = m_last = m_velocity = {};
    m_lastTime = 0;
    m_began = false;
}

CGPoint UIPanGestureRecognizer::centroid() const {
    CGPoint sum;
    size_t n = 0;
    for (const auto& t : liveTouches()) {
        if (!Down(t)) continue;
        const CGPoint q = t->locationInView(nullptr);
        sum.x += q.x;
        sum.y += q.y;
        ++n;
    }
    if (n == 0) return m_last;
    return {sum.x / CGFloat(n), sum.y / CGFloat(n)};
}

void UIPanGestureRecognizer::sample(double time) {
    const CGPoint c = centroid();
    const double dt = time - m_lastTime;
    if (dt > 0) m_velocity = {(c.x - m_last.x) / dt, (c.y - m_last.y) / dt};
    m_last = c;
    m_lastTime = time;
}

bool UIPanGestureRecognizer::acceptsMove(CGPoint) const { return true; }

void UIPanGestureRecognizer::touchesBegan(const UITouchSet& touches, const UIEvent& event) {
    if (touches.empty()) return;
    if (!m_began) {
        m_began = true;
        m_start = m_last = centroid();
        m_lastTime = event.timestamp();
        m_location = m_start;
        if (!acceptsStart(m_start)) setState(UIGestureRecognizerState::Failed);
        return;
    }
    // Another finger: the translation goes on from where it was.
    const CGPoint c = centroid();
    m_offset.x += m_last.x - c.x;
    m_offset.y += m_last.y - c.y;
    m_last = c;
    if (numberOfTouches() > m_max && state() == UIGestureRecognizerState::Possible) setState(UIGestureRecognizerState::Failed);
}

void UIPanGestureRecognizer::touchesMoved(const UITouchSet& touches, const UIEvent& event) {
    if (touches.empty()) return;
    sample(event.timestamp());
    m_location = m_last;
    const CGPoint delta{m_last.x - m_start.x + m_offset.x, m_last.y - m_start.y + m_offset.y};
    if (state() == UIGestureRecognizerState::Possible) {
        if (std::hypot(delta.x, delta.y) < 10) return;
        const size_t n = numberOfTouches();
        if (n < m_min || n > m_max || !acceptsMove(delta)) {
            setState(UIGestureRecognizerState::Failed);
            return;
        }
        setState(UIGestureRecognizerState::Began);
    } else if (Active(state())) {
        setState(UIGestureRecognizerState::Changed);
    }
}

void UIPanGestureRecognizer::touchesEnded(const UITouchSet& touches, const UIEvent& event) {
    if (touches.empty()) return;
    if (event.timestamp() - m_lastTime > 0.1) {
        m_velocity = {};
    } else if (numberOfTouches() == 0) {
        // Where the last finger lifted counts as its last move.
        const CGPoint c = touches.front()->locationInView(nullptr);
        const double dt = event.timestamp() - m_lastTime;
        if (dt > 0) m_velocity = {(c.x - m_last.x) / dt, (c.y - m_last.y) / dt};
        m_last = c;
        m_lastTime = event.timestamp();
    }
    if (numberOfTouches() > 0) {
        // A finger lifted, others stay: the translation goes on from where it was.
        const CGPoint c = centroid();
        m_offset.x += m_last.x - c.x;
        m_offset.y += m_last.y - c.y;
        m_last = c;
        return;
    }
    if (Active(state())) setState(UIGestureRecognizerState::Ended);
    else setState(UIGestureRecognizerState::Failed);
}

CGPoint UIPanGestureRecognizer::translationInView(const UIView* view) const {
    const CGPoint c = Active(state()) || state() == UIGestureRecognizerState::Possible ? centroid() : m_last;
    const CGPoint t{c.x - m_start.x + m_offset.x, c.y - m_start.y + m_offset.y};
    return VectorInView(t, m_start, view);
}

void UIPanGestureRecognizer::setTranslation(CGPoint translation, const UIView* view) {
    CGPoint w = translation;
    if (view) {
        const CGPoint a = view->convertPointToView({0, 0}, nullptr);
        const CGPoint b = view->convertPointToView(translation, nullptr);
        w = {b.x - a.x, b.y - a.y};
    }
    const CGPoint c = centroid();
    m_offset = {w.x - (c.x - m_start.x), w.y - (c.y - m_start.y)};
}

CGPoint UIPanGestureRecognizer::velocityInView(const UIView* view) const {
    return VectorInView(m_velocity, m_last, view);
}

bool UIScreenEdgePanGestureRecognizer::acceptsStart(CGPoint start) const {
    const UIWindow* w = view() ? view()->window() : nullptr;
    const CGRect b = w ? w->bounds() : UIScreen::mainScreen().bounds();
    return ((m_edges & UIRectEdgeLeft) && start.x - b.origin.x <= 20) ||
           ((m_edges & UIRectEdgeRight) && CGRectGetMaxX(b) - start.x <= 20) ||
           ((m_edges & UIRectEdgeTop) && start.y - b.origin.y <= 20) ||
           ((m_edges & UIRectEdgeBottom) && CGRectGetMaxY(b) - start.y <= 20);
}

bool UIScreenEdgePanGestureRecognizer::acceptsMove(CGPoint d) const {
    const bool horizontal = std::fabs(d.x) >= std::fabs(d.y);
    return ((m_edges & UIRectEdgeLeft) && horizontal && d.x > 0) || ((m_edges & UIRectEdgeRight) && horizontal && d.x < 0) ||
           ((m_edges & UIRectEdgeTop) && !horizontal && d.y > 0) || ((m_edges & UIRectEdgeBottom) && !horizontal && d.y < 0);
}

// Swipes.

void UISwipeGestureRecognizer::touchesBegan(const UITouchSet& touches, const UIEvent& event) {
    if (touches.empty()) return;
    if (numberOfTouches() > 1) {
        setState(UIGestureRecognizerState::Failed);
        return;
    }
    m_start = m_location = touches.front()->locationInView(nullptr);
    m_startTime = event.timestamp();
}

void UISwipeGestureRecognizer::check(const UITouchSet& touches, const UIEvent& event, bool final) {
    if (touches.empty() || state() != UIGestureRecognizerState::Possible) return;
    m_location = touches.front()->locationInView(nullptr);
    if (event.timestamp() - m_startTime > 0.5) {
        setState(UIGestureRecognizerState::Failed);
        return;
    }
    const CGFloat dx = m_location.x - m_start.x, dy = m_location.y - m_start.y;
    const struct {
        unsigned dir;
        CGFloat along, across;
    } ways[] = {{UISwipeGestureRecognizerDirectionRight, dx, dy},
                {UISwipeGestureRecognizerDirectionLeft, -dx, dy},
                {UISwipeGestureRecognizerDirectionUp, -dy, dx},
                {UISwipeGestureRecognizerDirectionDown, dy, dx}};
    for (const auto& w : ways) {
        if ((m_direction & w.dir) && w.along >= 50 && std::fabs(w.across) < w.along / 2) {
            setState(UIGestureRecognizerState::Ended);
            return;
        }
    }
    // Far off in a way it does not take: not this swipe.
    if (final || std::hypot(dx, dy) >= 50) setState(UIGestureRecognizerState::Failed);
}

void UISwipeGestureRecognizer::touchesMoved(const UITouchSet& touches, const UIEvent& event) { check(touches, event, false); }
void UISwipeGestureRecognizer::touchesEnded(const UITouchSet& touches, const UIEvent& event) { check(touches, event, true); }

// Pinches.

void UIPinchGestureRecognizer::resetState() {
    m_startDistance = 0;
    m_scale = m_base = 1;
    m_velocity = m_lastTime = 0;
}

double UIPinchGestureRecognizer::distance() const {
    std::vector<CGPoint> down;
    for (const auto& t : liveTouches()) {
        if (Down(t)) down.push_back(t->locationInView(nullptr));
    }
    if (down.size() < 2) return 0;
    return Distance(down[0], down[1]);
}

void UIPinchGestureRecognizer::setScale(double s) {
    if (!std::isfinite(s) || s <= 0) return;
    const double d = distance();
    m_scale = s;
    m_base = m_startDistance > 0 && d > 0 ? s / (d / m_startDistance) : s;
}

void UIPinchGestureRecognizer::touchesBegan(const UITouchSet&, const UIEvent& event) {
    if (numberOfTouches() > 2 && state() == UIGestureRecognizerState::Possible) {
        setState(UIGestureRecognizerState::Failed);
        return;
    }
    if (m_startDistance <= 0 && numberOfTouches() == 2) {
        m_startDistance = distance();
        m_lastTime = event.timestamp();
    }
}

void UIPinchGestureRecognizer::touchesMoved(const UITouchSet&, const UIEvent& event) {
    const double d = distance();
    if (m_startDistance <= 0 || d <= 0) return;
    m_location = locationInView(nullptr);
    const double scale = m_base * d / m_startDistance;
    const double dt = event.timestamp() - m_lastTime;
    if (dt > 0) m_velocity = (scale - m_scale) / dt;
    m_lastTime = event.timestamp();
    if (state() == UIGestureRecognizerState::Possible) {
        if (std::fabs(d / m_startDistance - 1) < 0.05) return;
        m_scale = scale;
        setState(UIGestureRecognizerState::Began);
    } else if (Active(state())) {
        m_scale = scale;
        setState(UIGestureRecognizerState::Changed);
    }
}

void UIPinchGestureRecognizer::touchesEnded(const UITouchSet&, const UIEvent&) {
    if (numberOfTouches() >= 2) return;
    if (Active(state())) setState(UIGestureRecognizerState::Ended);
    else if (numberOfTouches() == 0) setState(UIGestureRecognizerState::Failed);
}

// Long presses.

void UILongPressGestureRecognizer::touchesBegan(const UITouchSet& touches, const UIEvent&) {
    if (touches.empty()) return;
    if (numberOfTouches() > 1) {
        if (state() == UIGestureRecognizerState::Possible) setState(UIGestureRecognizerState::Failed);
        return;
    }
    m_start = m_location = touches.front()->locationInView(nullptr);
    armTimer(m_duration, [this] {
        if (state() == UIGestureRecognizerState::Possible && numberOfTouches() > 0) setState(UIGestureRecognizerState::Began);
    });
}

void UILongPressGestureRecognizer::touchesMoved(const UITouchSet& touches, const UIEvent&) {
    if (touches.empty()) return;
    m_location = touches.front()->locationInView(nullptr);
    if (state() == UIGestureRecognizerState::Possible) {
        if (Distance(m_location, m_start) > m_movement) setState(UIGestureRecognizerState::Failed);
    } else if (Active(state())) {
        setState(UIGestureRecognizerState::Changed);
    }
}

void UILongPressGestureRecognizer::touchesEnded(const UITouchSet& touches, const UIEvent&) {
    if (!touches.empty()) m_location = touches.front()->locationInView(nullptr);
    if (Active(state())) setState(UIGestureRecognizerState::Ended);
    else setState(UIGestureRecognizerState::Failed);
}

}  // namespace zmplatform
