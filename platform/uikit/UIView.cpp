#include "platform/uikit/UIView.h"

#include <algorithm>
#include <cmath>

#include "platform/MainLoop.h"
#include "platform/uikit/Constraints.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIKitBase.h"
#include "platform/uikit/UIViewController.h"

namespace zmplatform {

namespace {

// The layer of a view: draws what the view's drawRect draws.
class ViewLayer : public CALayer {
public:
    explicit ViewLayer(UIView* view) : m_view(view) {}
    void drawContent(CGContext& ctx) const override {
        if (m_view) m_view->drawRect(ctx, bounds());
    }
    UIView* m_view;

protected:
    CALayerRef makeCopy() const override {
        auto copy = std::make_shared<ViewLayer>(m_view);
        copyPropertiesTo(*copy);
        return copy;
    }
};

bool FiniteRect(const CGRect& r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}

UIResponder* g_firstResponder = nullptr;
int g_forcedEnd = 0;
bool g_animationsEnabled = true;

}  // namespace

// Touches and events.

UIView* UITouch::view() const { return m_view.lock().get(); }

CGPoint UITouch::locationInView(const UIView* view) const {
    if (!view || !m_window) return m_location;
    return view->convertPointFromView(m_location, m_window);
}

CGPoint UITouch::previousLocationInView(const UIView* view) const {
    if (!view || !m_window) return m_previous;
    return view->convertPointFromView(m_previous, m_window);
}

UIEvent::UIEvent(UIWindow* window, std::vector<UITouchInput> inputs, double timestamp)
    : m_window(window), m_inputs(std::move(inputs)), m_timestamp(timestamp < 0 ? CACurrentMediaTime() : timestamp) {}

UITouchSet UIEvent::touchesForView(const UIView* view) const {
    UITouchSet out;
    for (const auto& t : m_touches) {
        if (t->view() == view) out.push_back(t);
    }
    return out;
}

// Responders.

UIResponder::~UIResponder() {
    UIKitCheckMainThread("a UIKit destructor");
    if (g_firstResponder == this) g_firstResponder = nullptr;
}

bool UIResponder::releaseElsewhere() {
    return UIKitReleaseOnMainThread(this, [](void* object, void*) { DestroyReleased(static_cast<UIResponder*>(object)); });
}

void UIResponder::touchesBegan(const UITouchSet& touches, const UIEvent& event) {
    if (UIResponder* next = nextResponder()) next->touchesBegan(touches, event);
}
void UIResponder::touchesMoved(const UITouchSet& touches, const UIEvent& event) {
    if (UIResponder* next = nextResponder()) next->touchesMoved(touches, event);
}
void UIResponder::touchesEnded(const UITouchSet& touches, const UIEvent& event) {
    if (UIResponder* next = nextResponder()) next->touchesEnded(touches, event);
}
void UIResponder::touchesCancelled(const UITouchSet& touches, const UIEvent& event) {
    if (UIResponder* next = nextResponder()) next->touchesCancelled(touches, event);
}

bool UIResponder::becomeFirstResponder() {
    UIKitCheckMainThread("becomeFirstResponder");
    if (!canBecomeFirstResponder()) return false;
    if (g_firstResponder == this) return true;
    if (g_firstResponder && !g_firstResponder->resignFirstResponder()) return false;
    g_firstResponder = this;
    return true;
}

bool UIResponder::resignFirstResponder() {
    if (g_firstResponder == this) g_firstResponder = nullptr;
    return true;
}

bool UIResponder::isFirstResponder() const { return g_firstResponder == this; }
UIResponder* UIResponder::currentFirstResponder() { return g_firstResponder; }

// Views.

UIView::UIView(const CGRect& frame) : m_layer(std::make_shared<ViewLayer>(this)) { init(frame); }

UIView::UIView(const CGRect& frame, CALayerRef layer) : m_layer(std::move(layer)) {
    if (!m_layer) m_layer = std::make_shared<ViewLayer>(this);
    init(frame);
}

void UIView::init(const CGRect& frame) {
    m_layer->setAnchorPoint({0.5, 0.5});
    if (FiniteRect(frame)) m_layer->setFrame(frame);
}

UIView::~UIView() {
    LayoutEngine::viewDestroyed(this);
    // Recognizers kept elsewhere outlive their view: they must not point at it any more.
    for (const auto& g : m_recognizers) g->m_view = nullptr;
    if (auto* vl = dynamic_cast<ViewLayer*>(m_layer.get())) vl->m_view = nullptr;
    for (const UIViewRef& sub : m_subviews) sub->m_superview = nullptr;
    if (m_layer) m_layer->removeFromSuperlayer();
}

namespace {
uint64_t g_changes = 0;
}  // namespace

uint64_t UIView::changeCount() { return g_changes; }

void UIView::markDirty() {
    ++g_changes;
    ScheduleCommit();
}

CGRect UIView::frame() const { return m_layer->frame(); }

void UIView::setFrame(const CGRect& frame) {
    UIKitCheckMainThread("UIView::setFrame");
    if (!FiniteRect(frame)) {
        UIKitLog("a frame with NaN or infinity was refused (view \"" + m_accessibilityId + "\")");
        return;
    }
    const CGRect r = CGRectStandardize(frame);
    const CGRect oldFrame = m_layer->frame();
    if (r == oldFrame) return;
    // The frame is rebuilt from the position and the size, so a fractional frame may not come
    // back bit for bit (119.2 reads 119.19999999999999). What the layer would hold decides:
    // a frame that leaves the position and the size as they are changes nothing.
    const bool identity = CGAffineTransformIsIdentity(m_layer->affineTransform());
    const CGPoint anchor = m_layer->anchorPoint();
    const CGPoint position = identity ? CGPoint{r.origin.x + anchor.x * r.size.width, r.origin.y + anchor.y * r.size.height}
                                      : CGPoint{CGRectGetMidX(r), CGRectGetMidY(r)};
    const CGSize old = m_layer->bounds().size;
    if (position == m_layer->position() && r.size == old) return;
    if (identity) {
        m_layer->setFrame(r);
    } else {
        // With a transform, the frame sets the centre and the untransformed size.
        m_layer->setBounds({m_layer->bounds().origin, r.size});
        m_layer->setPosition({CGRectGetMidX(r), CGRectGetMidY(r)});
    }
    if (m_superview) m_superview->setNeedsLayout();
    boundsSizeChanged(old);
    if (!m_inSolver) LayoutEngine::geometryChanged(this);
    markDirty();
    notifyFrame(oldFrame);
}

CGRect UIView::bounds() const { return m_layer->bounds(); }

void UIView::setBounds(const CGRect& bounds) {
    UIKitCheckMainThread("UIView::setBounds");
    if (!FiniteRect(bounds)) {
        UIKitLog("bounds with NaN or infinity were refused (view \"" + m_accessibilityId + "\")");
        return;
    }
    const CGSize old = m_layer->bounds().size;
    if (CGRectStandardize(bounds) == m_layer->bounds()) return;
    const CGRect oldFrame = m_layer->frame();
    m_layer->setBounds(bounds);
    boundsSizeChanged(old);
    if (!m_inSolver) LayoutEngine::geometryChanged(this);
    setNeedsLayout();
    markDirty();
    notifyFrame(oldFrame);
}

CGPoint UIView::center() const { return m_layer->position(); }

void UIView::setCenter(CGPoint c) {
    UIKitCheckMainThread("UIView::setCenter");
    if (!std::isfinite(c.x) || !std::isfinite(c.y)) {
        UIKitLog("a centre with NaN or infinity was refused (view \"" + m_accessibilityId + "\")");
        return;
    }
    const CGRect oldFrame = m_layer->frame();
    m_layer->setPosition(c);
    if (!m_inSolver) LayoutEngine::geometryChanged(this);
    markDirty();
    notifyFrame(oldFrame);
}

CGAffineTransform UIView::transform() const { return m_layer->affineTransform(); }

void UIView::setTransform(const CGAffineTransform& t) {
    UIKitCheckMainThread("UIView::setTransform");
    const CGRect oldFrame = m_layer->frame();
    m_layer->setAffineTransform(t);
    markDirty();
    notifyFrame(oldFrame);
}

void UIView::setContentScaleFactor(CGFloat scale) {
    if (!std::isfinite(scale) || scale <= 0) {
        UIKitLog("a content scale that is not above 0 was refused (view \"" + m_accessibilityId + "\")");
        return;
    }
    m_contentScale = scale;
}

uint64_t UIView::addFrameObserver(FrameObserver observer) {
    if (!observer) return 0;
    const uint64_t id = m_nextFrameObserver++;
    m_frameObservers.push_back({id, std::make_shared<FrameObserver>(std::move(observer))});
    return id;
}

bool UIView::removeFrameObserver(uint64_t id) {
    for (auto it = m_frameObservers.begin(); it != m_frameObservers.end(); ++it) {
        if (it->id == id) {
            m_frameObservers.erase(it);
            return true;
        }
    }
    return false;
}

void UIView::notifyFrame(const CGRect& old) {
    if (m_frameObservers.empty()) return;
    const CGRect now = m_layer->frame();
    if (now == old) return;
    // A copy of the ids: observers may add or remove observers (or end the view's tree) meanwhile.
    std::vector<uint64_t> ids;
    for (const auto& e : m_frameObservers) ids.push_back(e.id);
    const std::shared_ptr<Object> keep = weak_from_this().lock();  // the view outlives its observers' calls
    for (uint64_t id : ids) {
        std::shared_ptr<FrameObserver> fn;
        for (const auto& e : m_frameObservers) {
            if (e.id == id) fn = e.observer;
        }
        if (fn) (*fn)(*this, old, now);
    }
}

void UIView::boundsSizeChanged(CGSize old) {
    const CGSize now = m_layer->bounds().size;
    if (old == now) return;
    setNeedsLayout();
    if (m_autoresizesSubviews) {
        for (const UIViewRef& sub : std::vector<UIViewRef>(m_subviews)) {
            if (sub->m_translatesMask) sub->autoresize(old, now);
        }
    }
}

void UIView::autoresize(CGSize oldSuper, CGSize newSuper) {
    const unsigned m = m_autoresizing;
    if (m == UIViewAutoresizingNone) return;
    CGRect f = frame();
    auto axis = [](CGFloat& pos, CGFloat& len, CGFloat oldTotal, CGFloat newTotal, bool flexLead, bool flexLen,
                   bool flexTrail) {
        const CGFloat delta = newTotal - oldTotal;
        if (delta == 0) return;
        const CGFloat trail = oldTotal - pos - len;
        CGFloat share = 0;
        if (flexLead) share += pos;
        if (flexLen) share += len;
        if (flexTrail) share += trail;
        const int n = int(flexLead) + int(flexLen) + int(flexTrail);
        if (n == 0) return;
        auto part = [&](CGFloat value) { return share > 0 ? delta * value / share : delta / n; };
        const CGFloat dLead = flexLead ? part(pos) : 0;
        const CGFloat dLen = flexLen ? part(len) : 0;
        pos += dLead;
        len = std::max<CGFloat>(0, len + dLen);
    };
    axis(f.origin.x, f.size.width, oldSuper.width, newSuper.width, m & UIViewAutoresizingFlexibleLeftMargin,
         m & UIViewAutoresizingFlexibleWidth, m & UIViewAutoresizingFlexibleRightMargin);
    axis(f.origin.y, f.size.height, oldSuper.height, newSuper.height, m & UIViewAutoresizingFlexibleTopMargin,
         m & UIViewAutoresizingFlexibleHeight, m & UIViewAutoresizingFlexibleBottomMargin);
    setFrame(f);
}

bool UIView::isHidden() const { return m_layer->isHidden(); }
void UIView::setHidden(bool hidden) {
    UIKitCheckMainThread("UIView::setHidden");
    if (hidden == m_layer->isHidden()) return;
    m_layer->setHidden(hidden);
    markDirty();
}

CGFloat UIView::alpha() const { return m_layer->opacity(); }
void UIView::setAlpha(CGFloat a) {
    UIKitCheckMainThread("UIView::setAlpha");
    if (!std::isfinite(a)) return;
    m_layer->setOpacity(std::clamp<CGFloat>(a, 0, 1));
    markDirty();
}

bool UIView::clipsToBounds() const { return m_layer->masksToBounds(); }
void UIView::setClipsToBounds(bool c) {
    UIKitCheckMainThread("UIView::setClipsToBounds");
    m_layer->setMasksToBounds(c);
    markDirty();
}

UIColor UIView::backgroundColor() const { return m_layer->backgroundColor(); }
void UIView::setBackgroundColor(const UIColor& c) {
    UIKitCheckMainThread("UIView::setBackgroundColor");
    m_layer->setBackgroundColor(c);
    markDirty();
}

UIColor UIView::tintColor() const { return m_tint; }
void UIView::setTintColor(const UIColor& c) {
    m_tint = c;
    setNeedsDisplay();
}

void UIView::setAccessibilityIdentifier(std::string id) {
    m_accessibilityId = std::move(id);
    m_layer->setName(m_accessibilityId);
}

// Tree.

UIWindow* UIView::window() const {
    const UIView* v = this;
    while (v->m_superview) v = v->m_superview;
    return dynamic_cast<UIWindow*>(const_cast<UIView*>(v));
}

bool UIView::isDescendantOfView(const UIView* view) const {
    for (const UIView* v = this; v; v = v->m_superview) {
        if (v == view) return true;
    }
    return false;
}

bool UIView::addSubview(const UIViewRef& view) { return insertAt(view, SIZE_MAX); }

bool UIView::insertSubviewAt(const UIViewRef& view, size_t index) { return insertAt(view, index); }

bool UIView::insertSubviewAbove(const UIViewRef& view, const UIView* sibling) {
    if (!view) return false;
    for (size_t i = 0; i < m_subviews.size(); ++i) {
        if (m_subviews[i].get() == sibling) {
            if (view.get() == sibling) return true;
            size_t at = i + 1;
            if (view->m_superview == this) {
                const auto it = std::find(m_subviews.begin(), m_subviews.end(), view);
                if (size_t(it - m_subviews.begin()) < at) --at;
            }
            return insertAt(view, at, LayerPlace::AboveSibling, sibling->m_layer.get());
        }
    }
    return insertAt(view, SIZE_MAX);
}

bool UIView::insertSubviewBelow(const UIViewRef& view, const UIView* sibling) {
    if (!view) return false;
    for (size_t i = 0; i < m_subviews.size(); ++i) {
        if (m_subviews[i].get() == sibling) {
            if (view.get() == sibling) return true;
            size_t at = i;
            if (view->m_superview == this) {
                const auto it = std::find(m_subviews.begin(), m_subviews.end(), view);
                if (size_t(it - m_subviews.begin()) < at) --at;
            }
            return insertAt(view, at, LayerPlace::BelowSibling, sibling->m_layer.get());
        }
    }
    return insertAt(view, 0);
}

// index counts in the list without view. The view's layer goes among the sublayers as place
// says; plain sublayers (a gradient background, a shape drawn on top) keep their places.
bool UIView::insertAt(UIViewRef view, size_t index, LayerPlace place, const CALayer* sibling) {
    UIKitCheckMainThread("UIView::addSubview");
    if (!view) return false;
    if (isDescendantOfView(view.get())) {
        UIKitLog("a view cannot be added under itself or one of its own descendants (view \"" +
                 view->m_accessibilityId + "\")");
        return false;
    }
    UIWindow* oldWindow = view->window();
    UIWindow* newWindow = window();
    const bool moving = view->m_superview != this;
    if (moving) view->willMoveToSuperview(this);
    if (oldWindow != newWindow) {
        if (oldWindow) oldWindow->cancelTouchesOf(view.get());
        view->windowChanged(oldWindow, newWindow);
    }
    if (view->m_superview) {
        UIView* old = view->m_superview;
        if (moving) old->willRemoveSubview(view.get());
        auto it = std::find(old->m_subviews.begin(), old->m_subviews.end(), view);
        if (it != old->m_subviews.end()) old->m_subviews.erase(it);
        old->setNeedsLayout();
    }
    view->m_superview = this;
    index = std::min(index, m_subviews.size());
    m_subviews.insert(m_subviews.begin() + index, view);
    placeLayer(index, place, sibling);
    if (moving) {
        view->didMoveToSuperview();
        didAddSubview(view.get());
    }
    if (oldWindow != newWindow) view->didMoveToWindow();
    setNeedsLayout();
    LayoutEngine::treeChanged(view.get());
    markDirty();
    return true;
}

bool UIView::isForcedEndEditing() { return g_forcedEnd > 0; }

bool UIView::endEditing(bool force) {
    UIKitCheckMainThread("UIView::endEditing");
    auto* v = dynamic_cast<UIView*>(g_firstResponder);
    if (!v || !v->isDescendantOfView(this)) return true;
    if (force) ++g_forcedEnd;
    const bool done = v->resignFirstResponder() || !g_firstResponder;
    if (force) --g_forcedEnd;
    return done;
}

void UIView::windowChanged(UIWindow* oldWindow, UIWindow* newWindow) {
    // A view that leaves its window stops taking typing.
    if (!newWindow && oldWindow && g_firstResponder == this) {
        ++g_forcedEnd;
        resignFirstResponder();
        --g_forcedEnd;
        if (g_firstResponder == this) g_firstResponder = nullptr;
    }
    willMoveToWindow(newWindow);
    for (const UIViewRef& sub : m_subviews) sub->windowChanged(oldWindow, newWindow);
}

void UIView::placeLayer(size_t index, LayerPlace place, const CALayer* sibling) {
    const CALayerRef& layer = m_subviews[index]->m_layer;
    if (place == LayerPlace::Top || (place == LayerPlace::ByIndex && index + 1 == m_subviews.size())) {
        m_layer->addSublayer(layer);
        return;
    }
    // The last subview by index goes on top of everything. Else next to the nearest sibling
    // subview whose layer is one of this layer's sublayers (a layer moved away by hand is
    // passed over): below the one after it, above the one before it; on top when there is none.
    const auto here = [&](size_t i) { return m_subviews[i]->m_layer->superlayer() == m_layer.get(); };
    const auto above = [&]() -> const CALayer* {
        for (size_t i = index; i-- > 0;) {
            if (here(i)) return m_subviews[i]->m_layer.get();
        }
        return nullptr;
    };
    const auto below = [&]() -> const CALayer* {
        for (size_t i = index + 1; i < m_subviews.size(); ++i) {
            if (here(i)) return m_subviews[i]->m_layer.get();
        }
        return nullptr;
    };
    if (place == LayerPlace::AboveSibling && sibling && sibling->superlayer() == m_layer.get()) {
        m_layer->insertSublayerAbove(layer, sibling);
    } else if (place == LayerPlace::BelowSibling && sibling && sibling->superlayer() == m_layer.get()) {
        m_layer->insertSublayerBelow(layer, sibling);
    } else if (const CALayer* next = place == LayerPlace::AboveSibling ? nullptr : below()) {
        m_layer->insertSublayerBelow(layer, next);
    } else if (const CALayer* previous = above()) {
        m_layer->insertSublayerAbove(layer, previous);
    } else if (const CALayer* next2 = below()) {
        m_layer->insertSublayerBelow(layer, next2);
    } else {
        m_layer->addSublayer(layer);
    }
}

void UIView::exchangeSubviewAt(size_t a, size_t b) {
    UIKitCheckMainThread("UIView::exchangeSubviewAt");
    if (a >= m_subviews.size() || b >= m_subviews.size() || a == b) return;
    std::swap(m_subviews[a], m_subviews[b]);
    // The two layers trade places; every other sublayer stays where it is.
    const CALayerRef la = m_subviews[a]->m_layer, lb = m_subviews[b]->m_layer;
    const auto& subs = m_layer->sublayers();
    const auto at = [&](const CALayerRef& l) { return size_t(std::find(subs.begin(), subs.end(), l) - subs.begin()); };
    const size_t ia = at(la), ib = at(lb);  // la now belongs at ib, and lb at ia
    if (ia < subs.size() && ib < subs.size()) {
        // Each insert counts in the list without the layer it moves: la lands at ib next to lb,
        // then lb, taken out from beside it, lands at ia.
        m_layer->insertSublayerAt(la, ib);
        m_layer->insertSublayerAt(lb, ia);
    } else {
        placeLayer(a, LayerPlace::ByIndex, nullptr);
        placeLayer(b, LayerPlace::ByIndex, nullptr);
    }
    markDirty();
}

void UIView::bringSubviewToFront(const UIView* view) {
    for (const UIViewRef& s : m_subviews) {
        if (s.get() == view) {
            UIViewRef keep = s;
            insertAt(keep, SIZE_MAX, LayerPlace::Top, nullptr);
            return;
        }
    }
}

void UIView::sendSubviewToBack(const UIView* view) {
    // Below the lowest sibling subview (not below the plain sublayers under it); the first
    // subview stays where it is.
    if (m_subviews.empty() || m_subviews.front().get() == view) return;
    for (const UIViewRef& s : m_subviews) {
        if (s.get() == view) {
            UIViewRef keep = s;
            insertAt(keep, 0);
            return;
        }
    }
}

void UIView::removeFromSuperview() {
    UIKitCheckMainThread("UIView::removeFromSuperview");
    if (!m_superview) return;
    UIViewRef keep = ref();
    UIView* old = m_superview;
    UIWindow* oldWindow = window();
    willMoveToSuperview(nullptr);
    if (oldWindow) oldWindow->cancelTouchesOf(this);
    // The calls above may have moved or removed this view already; that move stands.
    if (m_superview != old) return;
    if (oldWindow) windowChanged(oldWindow, nullptr);
    old->willRemoveSubview(this);
    auto it = std::find(old->m_subviews.begin(), old->m_subviews.end(), keep);
    if (it != old->m_subviews.end()) old->m_subviews.erase(it);
    m_superview = nullptr;
    m_layer->removeFromSuperlayer();
    old->setNeedsLayout();
    didMoveToSuperview();
    if (oldWindow) didMoveToWindow();
    LayoutEngine::treeChanged(this);
    old->markDirty();
}

UIView* UIView::viewWithTag(int tag) {
    if (m_tag == tag) return this;
    for (const UIViewRef& s : m_subviews) {
        if (UIView* v = s->viewWithTag(tag)) return v;
    }
    return nullptr;
}

UIView* UIView::viewWithAccessibilityIdentifier(const std::string& id) {
    if (m_accessibilityId == id) return this;
    for (const UIViewRef& s : m_subviews) {
        if (UIView* v = s->viewWithAccessibilityIdentifier(id)) return v;
    }
    return nullptr;
}

// Coordinates.

CGPoint UIView::convertPointToView(CGPoint p, const UIView* view) const {
    if (!view) view = window();
    if (!view) return m_layer->convertPointToLayer(p, nullptr);
    return m_layer->convertPointToLayer(p, view->m_layer.get());
}

CGPoint UIView::convertPointFromView(CGPoint p, const UIView* view) const {
    if (!view) view = window();
    return m_layer->convertPointFromLayer(p, view ? view->m_layer.get() : nullptr);
}

CGRect UIView::convertRectToView(const CGRect& r, const UIView* view) const {
    if (!view) view = window();
    return m_layer->convertRectToLayer(r, view ? view->m_layer.get() : nullptr);
}

CGRect UIView::convertRectFromView(const CGRect& r, const UIView* view) const {
    if (!view) view = window();
    if (!view) return r;
    return view->m_layer->convertRectToLayer(r, m_layer.get());
}

// Hit testing.

bool UIView::pointInside(CGPoint point, const UIEvent*) const { return CGRectContainsPoint(bounds(), point); }

UIView* UIView::hitTest(CGPoint point, const UIEvent* event) {
    if (isHidden() || alpha() < 0.01 || !m_interaction) return nullptr;
    if (!pointInside(point, event)) return nullptr;
    const std::vector<UIViewRef> subs = m_subviews;
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        const CGPoint local = (*it)->convertPointFromView(point, this);
        if (UIView* hit = (*it)->hitTest(local, event)) return hit;
    }
    return this;
}

// Layout.

void UIView::setNeedsLayout() {
    UIKitCheckMainThread("UIView::setNeedsLayout");
    if (m_needsLayout) return;
    m_needsLayout = true;
    markDirty();
}

void UIView::layoutIfNeeded() {
    UIKitCheckMainThread("UIView::layoutIfNeeded");
    UIView* root = this;
    while (root->m_superview) root = root->m_superview;
    CommitTree(root);
}

void UIView::layoutSubviews() {
    if (m_controller) m_controller->viewWillLayoutSubviews();
}

CGSize UIView::sizeThatFits(CGSize) const {
    const CGSize intrinsic = intrinsicContentSize();
    const CGSize own = bounds().size;
    return {intrinsic.width >= 0 ? intrinsic.width : own.width, intrinsic.height >= 0 ? intrinsic.height : own.height};
}

void UIView::sizeToFit() {
    const CGSize s = sizeThatFits(bounds().size);
    CGRect f = frame();
    f.size = s;
    setFrame(f);
}

void UIView::invalidateIntrinsicContentSize() {
    LayoutEngine::intrinsicChanged(this);
    if (m_superview) m_superview->setNeedsLayout();
    markDirty();
}

UIEdgeInsets UIView::safeAreaInsets() const {
    UIWindow* w = window();
    if (!w) return {};
    const UIEdgeInsets screen = UIScreen::mainScreen().safeAreaInsets();
    const CGRect wb = w->bounds();
    const CGRect mine = convertRectToView(bounds(), w);
    UIEdgeInsets out;
    out.top = std::max<CGFloat>(0, CGRectGetMinY(wb) + screen.top - CGRectGetMinY(mine));
    out.left = std::max<CGFloat>(0, CGRectGetMinX(wb) + screen.left - CGRectGetMinX(mine));
    out.bottom = std::max<CGFloat>(0, CGRectGetMaxY(mine) - (CGRectGetMaxY(wb) - screen.bottom));
    out.right = std::max<CGFloat>(0, CGRectGetMaxX(mine) - (CGRectGetMaxX(wb) - screen.right));
    return out;
}

void UIView::setNeedsDisplay() {
    UIKitCheckMainThread("UIView::setNeedsDisplay");
    markDirty();
}

void UIView::setTranslatesAutoresizingMaskIntoConstraints(bool on) {
    if (m_translatesMask == on) return;
    m_translatesMask = on;
    LayoutEngine::maskChanged(this);
}

void UIView::addConstraint(const NSLayoutConstraintRef& c) {
    UIKitCheckMainThread("UIView::addConstraint");
    if (!c) return;
    if (std::find(m_constraints.begin(), m_constraints.end(), c) != m_constraints.end()) return;
    if (c->m_installedOn) c->m_installedOn->removeConstraint(c.get());
    m_constraints.push_back(c);
    c->m_installedOn = this;
    LayoutEngine::constraintChanged(c.get());
    setNeedsLayout();
}

void UIView::addConstraints(const std::vector<NSLayoutConstraintRef>& cs) {
    for (const auto& c : cs) addConstraint(c);
}

void UIView::removeConstraint(const NSLayoutConstraint* c) {
    UIKitCheckMainThread("UIView::removeConstraint");
    for (auto it = m_constraints.begin(); it != m_constraints.end(); ++it) {
        if (it->get() == c) {
            NSLayoutConstraintRef keep = *it;
            keep->m_installedOn = nullptr;
            m_constraints.erase(it);
            LayoutEngine::constraintChanged(keep.get());
            setNeedsLayout();
            return;
        }
    }
}

void UIView::removeConstraints(const std::vector<NSLayoutConstraintRef>& cs) {
    for (const auto& c : cs) removeConstraint(c.get());
}

// Gesture recognizers.

void UIView::addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& g) {
    UIKitCheckMainThread("UIView::addGestureRecognizer");
    if (!g) return;
    if (g->m_view && g->m_view != this) g->m_view->removeGestureRecognizer(g.get());
    if (std::find(m_recognizers.begin(), m_recognizers.end(), g) == m_recognizers.end()) m_recognizers.push_back(g);
    g->m_view = this;
}

void UIView::removeGestureRecognizer(const UIGestureRecognizer* g) {
    for (auto it = m_recognizers.begin(); it != m_recognizers.end(); ++it) {
        if (it->get() == g) {
            (*it)->m_view = nullptr;
            m_recognizers.erase(it);
            return;
        }
    }
}

UIResponder* UIView::nextResponder() const {
    if (m_controller) return m_controller;
    return m_superview;
}

// Animations.

void UIView::animate(double duration, const std::function<void()>& animations, std::function<void(bool)> completion) {
    animate(duration, 0, animations, std::move(completion));
}

void UIView::animate(double duration, double delay, const std::function<void()>& animations,
                     std::function<void(bool)> completion) {
    UIKitCheckMainThread("UIView::animate");
    if (animations) animations();
    if (!completion) return;
    double total = (std::isfinite(duration) ? std::max(0.0, duration) : 0) + (std::isfinite(delay) ? std::max(0.0, delay) : 0);
    if (!g_animationsEnabled) total = 0;
    const LoopRef main = MainLoop::Main();
    auto done = [completion = std::move(completion)] { completion(true); };
    if (total <= 0) {
        if (!main.Post(done)) done();
        return;
    }
    const uint32_t ms = uint32_t(std::ceil(total * 1000));
    if (!main.PostDelayed(ms, done)) done();
}

void UIView::animateWithSpring(double duration, double delay, double, double, const std::function<void()>& animations,
                               std::function<void(bool)> completion) {
    animate(duration, delay, animations, std::move(completion));
}

void UIView::performWithoutAnimation(const std::function<void()>& actions) {
    const bool was = g_animationsEnabled;
    g_animationsEnabled = false;
    if (actions) actions();
    g_animationsEnabled = was;
}

bool UIView::areAnimationsEnabled() { return g_animationsEnabled; }
void UIView::setAnimationsEnabled(bool on) { g_animationsEnabled = on; }

// Commit.

namespace {

bool g_commitScheduled = false;
LoopRef g_scheduledOn;  // the loop the pending commit turn was asked of

// Views needing layout, parents before children.
void CollectNeedingLayout(UIView* v, std::vector<UIViewRef>& out) {
    if (v->needsLayout()) out.push_back(v->ref());
    for (const UIViewRef& s : v->subviews()) CollectNeedingLayout(s.get(), out);
}

}  // namespace

void UIView::ScheduleCommit() {
    if (g_commitScheduled && g_scheduledOn.Alive()) return;
    const LoopRef main = MainLoop::Main();
    if (!main.Alive()) return;
    UIApplication::sharedApplication().ensureCommitObserver();
    g_commitScheduled = main.Post([] {});
    g_scheduledOn = main;
}

void UIView::CommitTree(UIView* root) {
    g_commitScheduled = false;
    UIViewRef keep = root->ref();
    constexpr int kMaxPasses = 16;
    int pass = 0;
    for (;; ++pass) {
        LayoutEngine::solve(root);
        std::vector<UIViewRef> todo;
        CollectNeedingLayout(root, todo);
        // A view whose layoutSubviews asks for layout at once (layoutIfNeeded) is not laid out
        // again inside itself; the commit that runs it takes it in its next pass.
        todo.erase(std::remove_if(todo.begin(), todo.end(), [](const UIViewRef& v) { return v->m_inLayout; }),
                   todo.end());
        if (todo.empty()) break;
        if (pass == kMaxPasses) {
            UIKitLog("layout did not settle after 16 passes; views still asking for layout are left as they are");
            for (const UIViewRef& v : todo) v->m_needsLayout = false;
            break;
        }
        for (const UIViewRef& v : todo) {
            if (!v->m_needsLayout || (v.get() != root && !v->isDescendantOfView(root))) continue;
            v->m_needsLayout = false;
            v->m_inLayout = true;
            v->layoutSubviews();
            if (v->m_controller) v->m_controller->viewDidLayoutSubviews();
            v->m_inLayout = false;
        }
    }
}

}  // namespace zmplatform
