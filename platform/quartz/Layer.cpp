#include "platform/quartz/Layer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "platform/Console.h"
#include "platform/MainLoop.h"
#include "platform/quartz/LayerInternal.h"
#include "platform/quartz/LayerWork.h"

namespace zmplatform {

namespace {

#ifdef NDEBUG
std::atomic<bool> g_mainThreadChecks{false};
#else
std::atomic<bool> g_mainThreadChecks{true};
#endif

// SublayerListSteps() (LayerWork.h).
thread_local uint64_t t_listSteps = 0;

bool Finite(CGPoint p) { return std::isfinite(p.x) && std::isfinite(p.y); }
bool Finite(const CGRect& r) { return Finite(r.origin) && std::isfinite(r.size.width) && std::isfinite(r.size.height); }

// A transform taken apart as translation, rotation and scale (no skew).
struct Parts {
    double tx, ty, rotation, sx, sy;
};

Parts Decompose(const CGAffineTransform& t) {
    const double sx = std::hypot(t.a, t.b);
    const double rotation = std::atan2(t.b, t.a);
    const double sy = sx == 0 ? std::hypot(t.c, t.d) : (t.a * t.d - t.b * t.c) / sx;
    return {t.tx, t.ty, rotation, sx, sy};
}

CGAffineTransform Compose(const Parts& p) {
    const double c = std::cos(p.rotation), s = std::sin(p.rotation);
    return {p.sx * c, p.sx * s, -p.sy * s, p.sy * c, p.tx, p.ty};
}

}  // namespace

CALayer::~CALayer() {
    for (const CALayerRef& sub : m_sublayers) sub->m_superlayer = nullptr;
    for (const auto& run : m_running) {
        if (!run->done) stopAnimation(run, false);
    }
}

void CALayer::setMainThreadChecks(bool on) { g_mainThreadChecks = on; }
bool CALayer::mainThreadChecks() { return g_mainThreadChecks; }

bool CALayer::isAttachedToWindow() const {
    const CALayer* l = this;
    while (l->m_superlayer) l = l->m_superlayer;
    return l->m_windowRoot;
}

void CALayer::willChange() const {
    if (!g_mainThreadChecks || !isAttachedToWindow()) return;
    const LoopRef main = MainLoop::Main();
    if (!main.Alive() || main.IsLoopThread()) return;
    ConsoleWrite("CALayer: a layer attached to a window was changed off the main thread (layer \"" + m_name + "\")");
    std::abort();
}

void CALayer::setWindowRoot(bool root) {
    willChange();
    m_windowRoot = root;
}

void CALayer::setBounds(const CGRect& r) {
    if (!Finite(r)) {
        ConsoleWrite("CALayer: bounds with NaN or infinity ignored");
        return;
    }
    willChange();
    m_bounds = CGRectStandardize(r);
}

void CALayer::setPosition(CGPoint p) {
    if (!Finite(p)) {
        ConsoleWrite("CALayer: position with NaN or infinity ignored");
        return;
    }
    willChange();
    m_position = p;
}

void CALayer::setAnchorPoint(CGPoint p) {
    if (!Finite(p)) return;
    willChange();
    m_anchorPoint = p;
}

CGRect CALayer::frame() const {
    return CGRectApplyAffineTransform(m_bounds, transformToSuperlayer());
}

void CALayer::setFrame(const CGRect& r) {
    if (!Finite(r)) {
        ConsoleWrite("CALayer: frame with NaN or infinity ignored");
        return;
    }
    willChange();
    const CGRect s = CGRectStandardize(r);
    m_bounds.size = s.size;
    m_position = {s.origin.x + m_anchorPoint.x * s.size.width, s.origin.y + m_anchorPoint.y * s.size.height};
}

void CALayer::setAffineTransform(const CGAffineTransform& t) { willChange(); m_transform = t; }
void CALayer::setOpacity(double o) { willChange(); m_opacity = std::isnan(o) ? 1 : std::clamp(o, 0.0, 1.0); }
void CALayer::setHidden(bool h) { willChange(); m_hidden = h; }
void CALayer::setMasksToBounds(bool m) { willChange(); m_masksToBounds = m; }
void CALayer::setCornerRadius(CGFloat r) { willChange(); m_cornerRadius = std::isfinite(r) ? std::max(0.0, r) : 0; }
void CALayer::setMaskedCorners(unsigned corners) { willChange(); m_maskedCorners = corners & kCGRectAllCorners; }
void CALayer::setBorderWidth(CGFloat w) { willChange(); m_borderWidth = std::isfinite(w) ? std::max(0.0, w) : 0; }
void CALayer::setBorderColor(const UIColor& c) { willChange(); m_borderColor = c; }
void CALayer::setBackgroundColor(const UIColor& c) { willChange(); m_backgroundColor = c; }
void CALayer::setShadowColor(const UIColor& c) { willChange(); m_shadowColor = c; }
void CALayer::setShadowOpacity(double o) { willChange(); m_shadowOpacity = std::isnan(o) ? 0 : std::clamp(o, 0.0, 1.0); }
void CALayer::setShadowOffset(CGSize s) { willChange(); m_shadowOffset = s; }
void CALayer::setShadowRadius(CGFloat r) { willChange(); m_shadowRadius = std::isfinite(r) ? std::max(0.0, r) : 0; }
void CALayer::setShadowPath(std::optional<CGPath> p) { willChange(); m_shadowPath = std::move(p); }
void CALayer::setContents(UIImageRef image) { willChange(); m_contents = std::move(image); }
void CALayer::setContentsGravity(CAContentsGravity g) { willChange(); m_contentsGravity = g; }
void CALayer::setContentsScale(CGFloat s) { willChange(); m_contentsScale = s > 0 && std::isfinite(s) ? s : 1; }
void CALayer::setContentsCenter(const CGRect& r) { willChange(); if (Finite(r)) m_contentsCenter = CGRectStandardize(r); }
void CALayer::setName(std::string n) { willChange(); m_name = std::move(n); }

uint64_t SublayerListSteps() { return t_listSteps; }

bool CALayer::isDescendantOf(const CALayer* other) const {
    for (const CALayer* l = this; l; l = l->m_superlayer) {
        if (l == other) return true;
    }
    return false;
}

void CALayer::detachFromParent() {
    CALayer* parent = m_superlayer;
    if (!parent) return;
    parent->willChange();
    // A layer is in its parent's list once; it is looked for from the top, where layers are
    // most often added and removed, so taking a whole list down from the top costs its length.
    auto& subs = parent->m_sublayers;
    auto it = std::find_if(subs.rbegin(), subs.rend(), [this](const CALayerRef& l) { return l.get() == this; });
    const auto looked = static_cast<uint64_t>(std::distance(subs.rbegin(), it));
    t_listSteps += it == subs.rend() ? looked : 2 * looked + 1;  // looked at, then moved down
    if (it != subs.rend()) subs.erase(std::next(it).base());
    m_superlayer = nullptr;
}

bool CALayer::insertAt(CALayerRef layer, size_t index) {
    if (!layer) return false;
    if (isDescendantOf(layer.get())) {
        ConsoleWrite("CALayer: a layer cannot be added to itself or below itself (layer \"" + layer->m_name + "\")");
        return false;
    }
    willChange();
    layer->willChange();
    layer->detachFromParent();
    index = std::min(index, m_sublayers.size());
    t_listSteps += m_sublayers.size() - index;  // moved up
    m_sublayers.insert(m_sublayers.begin() + static_cast<std::ptrdiff_t>(index), layer);
    layer->m_superlayer = this;
    return true;
}

bool CALayer::addSublayer(const CALayerRef& layer) { return insertAt(layer, SIZE_MAX); }
bool CALayer::insertSublayerAt(const CALayerRef& layer, size_t index) { return insertAt(layer, index); }

bool CALayer::insertNextTo(CALayerRef layer, const CALayer* sibling, bool above) {
    if (!layer) return false;
    if (layer.get() == sibling) return true;
    if (isDescendantOf(layer.get())) return insertAt(std::move(layer), 0);  // refused there, with its line
    // The sibling's place is taken once the layer has left this one's list.
    if (layer->m_superlayer == this) layer->detachFromParent();
    for (size_t i = m_sublayers.size(); i-- > 0;) {
        ++t_listSteps;
        if (m_sublayers[i].get() == sibling) return insertAt(layer, above ? i + 1 : i);
    }
    return insertAt(layer, above ? SIZE_MAX : 0);
}

bool CALayer::insertSublayerAbove(const CALayerRef& layer, const CALayer* sibling) {
    return insertNextTo(layer, sibling, true);
}

bool CALayer::insertSublayerBelow(const CALayerRef& layer, const CALayer* sibling) {
    return insertNextTo(layer, sibling, false);
}

bool CALayer::replaceSublayer(const CALayer* old, const CALayerRef& replacement) {
    for (size_t i = 0; i < m_sublayers.size(); ++i) {
        ++t_listSteps;
        if (m_sublayers[i].get() != old) continue;
        if (!replacement || isDescendantOf(replacement.get())) return false;
        if (replacement.get() == old) return true;
        const CALayerRef gone = m_sublayers[i];
        if (!insertAt(replacement, i)) return false;
        gone->removeFromSuperlayer();
        return true;
    }
    return false;
}

void CALayer::removeFromSuperlayer() {
    if (!m_superlayer) return;
    willChange();
    const CALayerRef keep = shared_from_this();
    detachFromParent();
}

CGAffineTransform CALayer::transformToSuperlayer() const {
    const CGAffineTransform toAnchor = CGAffineTransformMakeTranslation(
        -m_bounds.origin.x - m_anchorPoint.x * m_bounds.size.width,
        -m_bounds.origin.y - m_anchorPoint.y * m_bounds.size.height);
    return CGAffineTransformConcat(CGAffineTransformConcat(toAnchor, m_transform),
                                   CGAffineTransformMakeTranslation(m_position.x, m_position.y));
}

namespace {

// From a layer's coordinates to its root's.
CGAffineTransform ToRoot(const CALayer* l) {
    CGAffineTransform t = CGAffineTransformIdentity;
    for (; l && l->superlayer(); l = l->superlayer()) t = CGAffineTransformConcat(t, l->transformToSuperlayer());
    return t;
}

}  // namespace

CGPoint CALayer::convertPointToLayer(CGPoint p, const CALayer* other) const {
    const CGPoint inRoot = CGPointApplyAffineTransform(p, ToRoot(this));
    return CGPointApplyAffineTransform(inRoot, CGAffineTransformInvert(ToRoot(other)));
}

CGPoint CALayer::convertPointFromLayer(CGPoint p, const CALayer* other) const {
    return other ? other->convertPointToLayer(p, this) : CGPointApplyAffineTransform(p, CGAffineTransformInvert(ToRoot(this)));
}

CGRect CALayer::convertRectToLayer(const CGRect& r, const CALayer* other) const {
    const CGAffineTransform t = CGAffineTransformConcat(ToRoot(this), CGAffineTransformInvert(ToRoot(other)));
    return CGRectApplyAffineTransform(r, t);
}

bool CALayer::containsPoint(CGPoint p) const { return CGRectContainsPoint(m_bounds, p); }

CALayer* CALayer::hitTest(CGPoint p) {
    if (m_hidden || m_opacity <= 0) return nullptr;
    const CGPoint local = CGPointApplyAffineTransform(p, CGAffineTransformInvert(transformToSuperlayer()));
    if (m_masksToBounds && !containsPoint(local)) return nullptr;
    for (auto it = m_sublayers.rbegin(); it != m_sublayers.rend(); ++it) {
        if (CALayer* hit = (*it)->hitTest(local)) return hit;
    }
    return containsPoint(local) ? this : nullptr;
}

// Key paths.

std::optional<AnimValue> CALayer::modelValueForKeyPath(const std::string& k) const {
    const Parts parts = Decompose(m_transform);
    if (k == "opacity") return AnimValue(m_opacity);
    if (k == "position") return AnimValue(m_position);
    if (k == "position.x") return AnimValue(m_position.x);
    if (k == "position.y") return AnimValue(m_position.y);
    if (k == "bounds") return AnimValue(m_bounds);
    if (k == "bounds.size") return AnimValue(m_bounds.size);
    if (k == "cornerRadius") return AnimValue(m_cornerRadius);
    if (k == "borderWidth") return AnimValue(m_borderWidth);
    if (k == "backgroundColor") return AnimValue(m_backgroundColor);
    if (k == "borderColor") return AnimValue(m_borderColor);
    if (k == "shadowOpacity") return AnimValue(m_shadowOpacity);
    if (k == "shadowRadius") return AnimValue(m_shadowRadius);
    if (k == "shadowOffset") return AnimValue(m_shadowOffset);
    if (k == "transform") return AnimValue(m_transform);
    if (k == "transform.rotation.z" || k == "transform.rotation") return AnimValue(parts.rotation);
    if (k == "transform.scale" || k == "transform.scale.x") return AnimValue(parts.sx);
    if (k == "transform.scale.y") return AnimValue(parts.sy);
    if (k == "transform.translation.x") return AnimValue(parts.tx);
    if (k == "transform.translation.y") return AnimValue(parts.ty);
    return std::nullopt;
}

bool CALayer::setValueForKeyPath(const std::string& k, const AnimValue& v) {
    Parts parts = Decompose(m_transform);
    if (k == "opacity") m_opacity = std::clamp(v.number(), 0.0, 1.0);
    else if (k == "position") m_position = v.point();
    else if (k == "position.x") m_position.x = v.number();
    else if (k == "position.y") m_position.y = v.number();
    else if (k == "bounds") m_bounds = CGRectStandardize(v.rect());
    else if (k == "bounds.size") m_bounds.size = {std::fabs(v.size().width), std::fabs(v.size().height)};
    else if (k == "cornerRadius") m_cornerRadius = std::max(0.0, v.number());
    else if (k == "borderWidth") m_borderWidth = std::max(0.0, v.number());
    else if (k == "backgroundColor") m_backgroundColor = v.color();
    else if (k == "borderColor") m_borderColor = v.color();
    else if (k == "shadowOpacity") m_shadowOpacity = std::clamp(v.number(), 0.0, 1.0);
    else if (k == "shadowRadius") m_shadowRadius = std::max(0.0, v.number());
    else if (k == "shadowOffset") m_shadowOffset = v.size();
    else if (k == "transform") m_transform = v.transform();
    else if (k == "transform.rotation.z" || k == "transform.rotation") { parts.rotation = v.number(); m_transform = Compose(parts); }
    else if (k == "transform.scale") { parts.sx = parts.sy = v.number(); m_transform = Compose(parts); }
    else if (k == "transform.scale.x") { parts.sx = v.number(); m_transform = Compose(parts); }
    else if (k == "transform.scale.y") { parts.sy = v.number(); m_transform = Compose(parts); }
    else if (k == "transform.translation.x") { parts.tx = v.number(); m_transform = Compose(parts); }
    else if (k == "transform.translation.y") { parts.ty = v.number(); m_transform = Compose(parts); }
    else return false;
    return true;
}

void CALayer::copyPropertiesTo(CALayer& o) const {
    o.m_bounds = m_bounds;
    o.m_position = m_position;
    o.m_anchorPoint = m_anchorPoint;
    o.m_transform = m_transform;
    o.m_opacity = m_opacity;
    o.m_hidden = m_hidden;
    o.m_masksToBounds = m_masksToBounds;
    o.m_cornerRadius = m_cornerRadius;
    o.m_maskedCorners = m_maskedCorners;
    o.m_borderWidth = m_borderWidth;
    o.m_borderColor = m_borderColor;
    o.m_backgroundColor = m_backgroundColor;
    o.m_shadowColor = m_shadowColor;
    o.m_shadowOpacity = m_shadowOpacity;
    o.m_shadowOffset = m_shadowOffset;
    o.m_shadowRadius = m_shadowRadius;
    o.m_shadowPath = m_shadowPath;
    o.m_contents = m_contents;
    o.m_contentsGravity = m_contentsGravity;
    o.m_contentsScale = m_contentsScale;
    o.m_contentsCenter = m_contentsCenter;
    o.m_name = m_name;
}

CALayerRef CALayer::makeCopy() const {
    auto copy = std::make_shared<CALayer>();
    copyPropertiesTo(*copy);
    return copy;
}

std::optional<AnimValue> CALayer::valueForKeyPath(const std::string& keyPath) const {
    return modelValueForKeyPath(keyPath);
}

std::shared_ptr<const CALayer> CALayer::presentationLayer() const {
    if (m_running.empty()) {
        if (auto self = weak_from_this().lock()) return self;
        return makeCopy();  // a layer not held by a shared pointer
    }
    const CALayerRef copy = makeCopy();
    const double now = CACurrentMediaTime();
    for (const auto& run : m_running) {
        if (const auto v = run->animation->valueAt(now - run->begin, run->model)) {
            copy->setValueForKeyPath(run->animation->keyPath, *v);
        }
    }
    return copy;
}

// Animations.

bool CALayer::addAnimation(const std::shared_ptr<CAAnimation>& animation, const std::string& key) {
    if (!animation) return false;
    const auto model = modelValueForKeyPath(animation->keyPath);
    if (!model) {
        ConsoleWrite("CALayer: no animatable key path \"" + animation->keyPath + "\"");
        return false;
    }
    willChange();
    auto run = std::make_shared<Running>();
    run->key = key;
    run->animation = animation->copy();
    run->animation->completion = animation->completion;
    run->begin = animation->beginTime > 0 ? animation->beginTime : CACurrentMediaTime();
    run->model = *model;
    run->group = CurrentTransaction();
    if (run->group) run->group->add();
    if (!key.empty()) {
        for (auto it = m_running.begin(); it != m_running.end(); ++it) {
            if ((*it)->key == key) {
                const auto old = *it;
                m_running.erase(it);
                if (!old->done) stopAnimation(old, false);
                break;
            }
        }
    }
    m_running.push_back(run);
    WatchAnimatedLayer(weak_from_this());
    return true;
}

std::shared_ptr<const CAAnimation> CALayer::animationForKey(const std::string& key) const {
    for (const auto& run : m_running) {
        if (run->key == key) return run->animation;
    }
    return nullptr;
}

std::vector<std::string> CALayer::animationKeys() const {
    std::vector<std::string> keys;
    for (const auto& run : m_running) {
        if (!run->key.empty()) keys.push_back(run->key);
    }
    return keys;
}

void CALayer::removeAnimationForKey(const std::string& key) {
    for (auto it = m_running.begin(); it != m_running.end(); ++it) {
        if ((*it)->key == key) {
            willChange();
            const auto run = *it;
            m_running.erase(it);
            if (!run->done) stopAnimation(run, false);
            return;
        }
    }
}

void CALayer::removeAllAnimations() {
    if (m_running.empty()) return;
    willChange();
    auto runs = std::move(m_running);
    m_running.clear();
    for (const auto& run : runs) {
        if (!run->done) stopAnimation(run, false);
    }
}

void CALayer::stopAnimation(const std::shared_ptr<Running>& run, bool finished) {
    run->done = true;
    if (auto completion = run->animation->completion) {
        MainLoop::PostToMain([completion, finished] { completion(finished); });
    }
    if (run->group) run->group->stopped();
}

void CALayer::finishAnimations(double now) {
    std::vector<std::shared_ptr<Running>> ended;
    for (auto it = m_running.begin(); it != m_running.end();) {
        const auto& run = *it;
        if (!run->done && now + 1e-6 >= run->begin + run->animation->activeDuration()) {  // within a microsecond: rounding
            ended.push_back(run);
            if (run->animation->removedOnCompletion) {
                it = m_running.erase(it);
                continue;
            }
        }
        ++it;
    }
    for (const auto& run : ended) stopAnimation(run, true);
}

}  // namespace zmplatform
