#include "platform/shell/InputInjector.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/net/Reachability.h"
#include "platform/shell/TreeDump.h"
#include "platform/foundation/Utf16.h"
#include "platform/quartz/Animation.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/TextInput.h"

namespace zmplatform {

namespace {

// Living windows, the key window first, then the others in the order made.
std::vector<UIWindow*> WindowsKeyFirst() {
    UIApplication& app = UIApplication::sharedApplication();
    std::vector<UIWindow*> out;
    if (UIWindow* key = app.keyWindow()) out.push_back(key);
    for (UIWindow* w : app.windows()) {
        if (w != app.keyWindow()) out.push_back(w);
    }
    return out;
}

void Collect(UIView* v, const std::string& id, std::vector<UIView*>& out) {
    if (v->accessibilityIdentifier() == id) out.push_back(v);
    for (const auto& s : v->subviews()) Collect(s.get(), id, out);
}

void CollectIds(UIView* v, std::vector<std::string>& out) {
    if (!v->accessibilityIdentifier().empty()) out.push_back(v->accessibilityIdentifier());
    for (const auto& s : v->subviews()) CollectIds(s.get(), out);
}

std::string PointText(CGPoint p) {
    char text[64];
    std::snprintf(text, sizeof text, "%g,%g", p.x, p.y);
    return text;
}

void Fail(std::string* why, std::string text) {
    if (why) *why = std::move(text);
}

// How long a tap waits for the scroll view that holds its target to come to rest, and how often
// it looks.
constexpr uint32_t kRestWaitMs = 3000;
constexpr uint32_t kRestStepMs = 16;

// Whether a scroll view that holds view still glides after a lift (a touch now would land where
// the view no longer is).
bool InGlidingScrollView(const UIView* view) {
    for (const UIView* v = view ? view->superview() : nullptr; v; v = v->superview()) {
        if (auto* s = dynamic_cast<const UIScrollView*>(v); s && s->isDecelerating()) return true;
    }
    return false;
}

// Whether a touch at p in w would reach view: the view the window's hit test finds is the view,
// inside it, or holds it (a label that takes no touches passes them to its cell). Anything else
// lies over it for now: a busy overlay fading out, a sheet sliding away.
bool Reaches(UIWindow& w, CGPoint p, const UIView* view) {
    const UIView* hit = w.hitTest(p, nullptr);
    return hit && view && (hit->isDescendantOfView(view) || view->isDescendantOfView(hit));
}

}  // namespace

std::string InputTarget::describe() const { return identifier.empty() ? "@" + PointText(point) : identifier; }

InputInjector::InputInjector(Wait wait) : m_wait(std::move(wait)) {}

std::vector<UIView*> InputInjector::findAll(const std::string& id) {
    std::vector<UIView*> out;
    if (id.empty()) return out;
    for (UIWindow* w : WindowsKeyFirst()) Collect(w, id, out);
    return out;
}

bool InputInjector::isShown(const UIView* view) {
    if (!view || !view->window()) return false;
    for (const UIView* v = view; v; v = v->superview()) {
        if (v->isHidden() || v->alpha() <= 0.01) return false;
    }
    return true;
}

InputInjector::Found InputInjector::find(const std::string& id) {
    Found found;
    const std::vector<UIView*> all = findAll(id);
    std::vector<UIView*> shown;
    for (UIView* v : all) {
        if (isShown(v)) shown.push_back(v);
    }
    if (shown.size() == 1) {
        found.view = shown[0];
        return found;
    }
    if (shown.empty() && all.size() == 1) {
        found.view = all[0];
        return found;
    }
    if (all.empty()) {
        std::vector<std::string> ids;
        for (UIWindow* w : WindowsKeyFirst()) CollectIds(w, ids);
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        found.error = "unknown identifier \"" + id + "\"; candidates:";
        if (ids.empty()) found.error += " (none)";
        for (const auto& i : ids) found.error += " " + i;
        return found;
    }
    const std::vector<UIView*>& list = shown.empty() ? all : shown;
    found.error = "ambiguous identifier \"" + id + "\": " + std::to_string(list.size()) + " views carry it:";
    for (UIView* v : list) found.error += " " + DescribeView(*v) + ";";
    found.error.pop_back();
    return found;
}

bool InputInjector::resolve(const InputTarget& target, UIWindow*& window, CGPoint& point, std::string* why) {
    if (target.identifier.empty()) {
        window = UIApplication::sharedApplication().keyWindow();
        point = target.point;
        if (!window) {
            Fail(why, "no key window takes the point " + PointText(point));
            return false;
        }
        return true;
    }
    Found found = find(target.identifier);
    if (!found.view) {
        Fail(why, found.error);
        return false;
    }
    window = found.view->window();
    if (!window) {
        Fail(why, "\"" + target.identifier + "\" is in no window");
        return false;
    }
    const CGRect r = found.view->convertRectToView(found.view->bounds(), nullptr);
    point = CGPoint{r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
    return true;
}

void InputInjector::touch(UIWindow& w, uint64_t finger, UITouchPhase phase, CGPoint p, double timestamp) {
    UIEvent e(&w, {{finger, phase, p}}, timestamp);
    UIApplication::sharedApplication().sendEvent(e);
}

bool InputInjector::tap(const InputTarget& target, std::string* why) {
    if (!target.identifier.empty()) {
        for (uint32_t waited = 0; waited < kRestWaitMs && InGlidingScrollView(find(target.identifier).view);
             waited += kRestStepMs)
            m_wait(kRestStepMs);
    }
    UIWindow* w = nullptr;
    CGPoint p;
    if (!resolve(target, w, p, why)) return false;
    // A person waits for what lies over the view to go before tapping it: so does the tap, for
    // as long as it waits for a scroll view to rest, then taps wherever the touch lands.
    if (!target.identifier.empty()) {
        for (uint32_t waited = 0; waited < kRestWaitMs && !Reaches(*w, p, find(target.identifier).view);
             waited += kRestStepMs) {
            m_wait(kRestStepMs);
            if (!resolve(target, w, p, why)) return false;
        }
    }
    UIWindowRef keep = w->windowRef();
    const uint64_t finger = m_nextFinger++;
    touch(*w, finger, UITouchPhase::Began, p);
    m_wait(50);
    touch(*w, finger, UITouchPhase::Ended, p);
    m_wait(0);
    return true;
}

bool InputInjector::longPress(const InputTarget& target, uint32_t ms, std::string* why) {
    UIWindow* w = nullptr;
    CGPoint p;
    if (!resolve(target, w, p, why)) return false;
    UIWindowRef keep = w->windowRef();
    const uint64_t finger = m_nextFinger++;
    touch(*w, finger, UITouchPhase::Began, p);
    m_wait(ms);
    touch(*w, finger, UITouchPhase::Ended, p);
    m_wait(0);
    return true;
}

bool InputInjector::drag(const InputTarget& target, CGPoint by, std::string* why) {
    UIWindow* w = nullptr;
    CGPoint p;
    if (!resolve(target, w, p, why)) return false;
    UIWindowRef keep = w->windowRef();
    const uint64_t finger = m_nextFinger++;
    const int steps = 10;
    touch(*w, finger, UITouchPhase::Began, p);
    for (int i = 1; i <= steps; ++i) {
        m_wait(16);
        touch(*w, finger, UITouchPhase::Moved, {p.x + by.x * i / steps, p.y + by.y * i / steps});
    }
    touch(*w, finger, UITouchPhase::Ended, {p.x + by.x, p.y + by.y});
    m_wait(0);
    return true;
}

bool InputInjector::swipe(const InputTarget& target, SwipeDirection direction, std::string* why) {
    UIWindow* w = nullptr;
    CGPoint p;
    if (!resolve(target, w, p, why)) return false;
    UIWindowRef keep = w->windowRef();
    const double d = 120;
    CGPoint by{0, 0};
    switch (direction) {
        case SwipeDirection::Left: by.x = -d; break;
        case SwipeDirection::Right: by.x = d; break;
        case SwipeDirection::Up: by.y = -d; break;
        case SwipeDirection::Down: by.y = d; break;
    }
    const uint64_t finger = m_nextFinger++;
    const int steps = 4;
    const double t0 = CACurrentMediaTime();
    touch(*w, finger, UITouchPhase::Began, p, t0);
    for (int i = 1; i <= steps; ++i) {
        m_wait(10);
        touch(*w, finger, UITouchPhase::Moved, {p.x + by.x * i / steps, p.y + by.y * i / steps}, t0 + 0.010 * i);
    }
    touch(*w, finger, UITouchPhase::Ended, {p.x + by.x, p.y + by.y}, t0 + 0.010 * steps);
    m_wait(0);
    return true;
}

bool InputInjector::pinch(const InputTarget& target, double scale, std::string* why) {
    if (!(scale > 0) || !std::isfinite(scale)) {
        Fail(why, "a pinch needs a scale above 0");
        return false;
    }
    UIWindow* w = nullptr;
    CGPoint c;
    if (!resolve(target, w, c, why)) return false;
    UIWindowRef keep = w->windowRef();
    const uint64_t a = m_nextFinger++, b = m_nextFinger++;
    const double from = 40, to = 40 * scale;
    const int steps = 10;
    auto both = [&](UITouchPhase phase, double half) {
        UIEvent e(w, {{a, phase, {c.x - half, c.y}}, {b, phase, {c.x + half, c.y}}});
        UIApplication::sharedApplication().sendEvent(e);
    };
    both(UITouchPhase::Began, from);
    for (int i = 1; i <= steps; ++i) {
        m_wait(16);
        both(UITouchPhase::Moved, from + (to - from) * i / steps);
    }
    both(UITouchPhase::Ended, to);
    m_wait(0);
    return true;
}

UITextInput* InputInjector::typingTarget(std::string* why) {
    auto* input = dynamic_cast<UITextInput*>(UIResponder::currentFirstResponder());
    if (!input) Fail(why, "nothing takes typing: no text input is first responder");
    return input;
}

bool InputInjector::type(const std::string& text, std::string* why) {
    UITextInput* input = typingTarget(why);
    if (!input) return false;
    input->insertText(text);
    m_wait(0);
    return true;
}

bool InputInjector::backspace(int count, std::string* why) {
    UITextInput* input = typingTarget(why);
    if (!input) return false;
    for (int i = 0; i < count; ++i) {
        // The responder may change under an edit (a delegate that ends editing).
        input = typingTarget(why);
        if (!input) return false;
        input->deleteBackward();
    }
    m_wait(0);
    return true;
}

bool InputInjector::returnKey(std::string* why) {
    UITextInput* input = typingTarget(why);
    if (!input) return false;
    input->insertText("\n");
    m_wait(0);
    return true;
}

bool InputInjector::setMarkedText(const std::string& text, std::string* why) {
    UITextInput* input = typingTarget(why);
    if (!input) return false;
    const size_t units = Utf16::length(text);
    input->setMarkedText(text, Utf16Range{units, 0});
    m_wait(0);
    return true;
}

bool InputInjector::commitMarkedText(std::string* why) {
    UITextInput* input = typingTarget(why);
    if (!input) return false;
    input->unmarkText();
    m_wait(0);
    return true;
}

void InputInjector::rotate(UIDeviceOrientation orientation) {
    UIDevice::currentDevice().setOrientation(orientation);
    m_wait(0);
}

void InputInjector::background() {
    UIApplication::sharedApplication().enterBackground();
    m_wait(0);
}

void InputInjector::foreground() {
    UIApplication::sharedApplication().enterForeground();
    m_wait(0);
}

void InputInjector::memoryWarning() {
    UIApplication::sharedApplication().receiveMemoryWarning();
    m_wait(0);
}

bool InputInjector::setNetwork(int status, std::string* why) {
    auto fake = std::dynamic_pointer_cast<FakeReachability>(ReachabilityManager::shared());
    if (!fake) {
        Fail(why, "the network status is the real one here (no fake reachability installed)");
        return false;
    }
    fake->setStatus(status);
    m_wait(0);
    return true;
}

}  // namespace zmplatform
