#include "platform/uikit/UIApplication.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/NotificationCenter.h"
#include "platform/quartz/Renderer.h"
#include "platform/uikit/Gestures.h"
#include "platform/uikit/UIKitBase.h"
#include "platform/uikit/UIViewController.h"
#include "platform/video/PlatformInfo.h"

namespace zmplatform {

namespace {

bool IsLandscape(UIDeviceOrientation o) {
    return o == UIDeviceOrientation::LandscapeLeft || o == UIDeviceOrientation::LandscapeRight;
}

unsigned MaskOf(UIDeviceOrientation o) {
    switch (o) {
        case UIDeviceOrientation::Portrait: return UIInterfaceOrientationMaskPortrait;
        case UIDeviceOrientation::PortraitUpsideDown: return UIInterfaceOrientationMaskPortraitUpsideDown;
        case UIDeviceOrientation::LandscapeLeft: return UIInterfaceOrientationMaskLandscapeRight;
        case UIDeviceOrientation::LandscapeRight: return UIInterfaceOrientationMaskLandscapeLeft;
        default: return 0;
    }
}

constexpr double kRotationDuration = 0.3;

class RotationCoordinator : public UIViewControllerTransitionCoordinator {
public:
    bool isAnimated() const override { return true; }
    double transitionDuration() const override { return kRotationDuration; }
    UIView* containerView() const override { return m_container; }
    bool animateAlongsideTransition(Block animation, Block completion) override {
        if (animation) m_animations.push_back(std::move(animation));
        if (completion) m_completions.push_back(std::move(completion));
        return true;
    }
    UIView* m_container = nullptr;
    std::vector<Block> m_animations, m_completions;
};

}  // namespace

// Windows.

UIWindow::UIWindow(const CGRect& frame)
    : UIView(CGRectIsEmpty(frame) ? UIScreen::mainScreen().bounds() : frame) {
    layer()->setWindowRoot(true);
    UIView::setHidden(true);
    UIApplication::sharedApplication().addWindow(this);
}

UIWindow::~UIWindow() { UIApplication::sharedApplication().removeWindow(this); }

bool UIWindow::isKeyWindow() const { return UIApplication::sharedApplication().keyWindow() == this; }

void UIWindow::makeKeyWindow() {
    UIKitCheckMainThread("UIWindow::makeKeyWindow");
    UIApplication::sharedApplication().m_key = this;
}

void UIWindow::makeKeyAndVisible() {
    makeKeyWindow();
    setHidden(false);
}

void UIWindow::setHidden(bool hidden) {
    UIKitCheckMainThread("UIWindow::setHidden");
    if (hidden == isHidden()) return;
    UIView::setHidden(hidden);
    if (!m_root) return;
    UIViewControllerRef root = m_root;
    root->beginAppearanceTransition(!hidden, false);
    root->endAppearanceTransition();
}

void UIWindow::setRootViewController(std::shared_ptr<UIViewController> root) {
    UIKitCheckMainThread("UIWindow::setRootViewController");
    if (root == m_root) return;
    if (root && (root->parentViewController() || root->presentingViewController())) {
        UIKitLog("a controller with a parent or a presenter cannot be a window's root; refused");
        return;
    }
    UIViewControllerRef old = m_root;
    const bool shows = !isHidden();
    // What the old root presents leaves with it; the presentations and dismissals still running
    // anywhere along what it presents are finished first (the deepest first), so that nothing
    // is left over the new root.
    std::vector<std::shared_ptr<UIViewControllerContextTransitioning>> running;
    for (UIViewController* p = old.get(); p; p = p->presentedViewController()) {
        if (p->m_presented && p->m_presented->m_context) running.push_back(p->m_presented->m_context);
    }
    for (auto it = running.rbegin(); it != running.rend(); ++it) (*it)->completeTransition(true);
    if (root) root->view();  // loaded before anything disappears
    // What shows of the old root (itself, what it presents) disappears; a presenter hidden by a
    // full-screen presentation stays hidden: it leaves without appearing again in between.
    std::vector<UIViewControllerRef> chain;
    for (UIViewController* p = old.get(); p; p = p->presentedViewController()) chain.push_back(p->ref());
    if (shows) {
        for (const auto& c : chain) c->beginAppearanceTransition(false, false);
    }
    if (root && shows) root->beginAppearanceTransition(true, false);
    if (old && old->presentedViewController()) {
        for (const auto& c : chain) c->m_leavingWindow = true;
        old->dismissViewController(false, nullptr);
        for (const auto& c : chain) c->m_leavingWindow = false;
    }
    m_root = root;
    if (root) {
        UIView* v = root->view();
        v->setFrame(bounds());
        v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        insertSubviewAt(root->viewRef(), 0);
    }
    if (old && old->viewIfLoaded() && old->viewIfLoaded()->superview() == this) old->viewIfLoaded()->removeFromSuperview();
    if (old && shows) old->endAppearanceTransition();
    if (root && shows) root->endAppearanceTransition();
}

UIResponder* UIWindow::nextResponder() const { return &UIApplication::sharedApplication(); }

void UIWindow::deliver(UIView* target, UITouchPhase phase, const UITouchSet& touches, const UIEvent& event) {
    switch (phase) {
        case UITouchPhase::Began: target->touchesBegan(touches, event); break;
        case UITouchPhase::Moved:
        case UITouchPhase::Stationary: target->touchesMoved(touches, event); break;
        case UITouchPhase::Ended: target->touchesEnded(touches, event); break;
        case UITouchPhase::Cancelled: target->touchesCancelled(touches, event); break;
    }
}

void UIWindow::sendEvent(UIEvent& event) {
    UIKitCheckMainThread("UIWindow::sendEvent");
    UIWindowRef keep = windowRef();
    event.m_touches.clear();
    // A finger named twice in one event (a source that batched a quick tap's down and up) is
    // taken as consecutive events, each finger once in each.
    const std::vector<UITouchInput>& inputs = event.inputs();
    for (size_t i = 1; i < inputs.size(); ++i) {
        const auto repeat = std::find_if(inputs.begin(), inputs.begin() + static_cast<std::ptrdiff_t>(i),
                                         [&](const UITouchInput& in) { return in.identifier == inputs[i].identifier; });
        if (repeat == inputs.begin() + static_cast<std::ptrdiff_t>(i)) continue;
        UIEvent first(this, {inputs.begin(), inputs.begin() + static_cast<std::ptrdiff_t>(i)}, event.timestamp());
        UIEvent rest(this, {inputs.begin() + static_cast<std::ptrdiff_t>(i), inputs.end()}, event.timestamp());
        sendEvent(first);
        sendEvent(rest);
        event.m_touches = first.m_touches;
        event.m_touches.insert(event.m_touches.end(), rest.m_touches.begin(), rest.m_touches.end());
        return;
    }
    for (const UITouchInput& in : event.inputs()) {
        if (!std::isfinite(in.location.x) || !std::isfinite(in.location.y)) {
            UIKitLog("a touch at NaN or infinity was dropped");
            continue;
        }
        UITouchRef touch;
        if (in.phase == UITouchPhase::Began) {
            // A finger that begins again without having ended: its old touch is cancelled.
            if (auto old = m_touches.find(in.identifier); old != m_touches.end()) {
                UITouchRef stale = old->second;
                m_touches.erase(old);
                cancel(stale);
            }
            UIView* hit = hitTest(in.location, &event);
            if (!hit) continue;
            touch = std::make_shared<UITouch>();
            touch->m_id = in.identifier;
            touch->m_view = hit->ref();
            touch->m_window = this;
            touch->m_location = touch->m_previous = in.location;
            // A finger that comes down soon after and near the last lift counts its taps on.
            if (m_lastTap.count > 0 && event.timestamp() - m_lastTap.time <= UITapGestureRecognizer::kTapInterval &&
                std::hypot(in.location.x - m_lastTap.place.x, in.location.y - m_lastTap.place.y) <= 45) {
                touch->m_tapCount = m_lastTap.count + 1;
            }
            for (UIView* v = hit; v; v = v->superview()) {
                for (const auto& g : v->gestureRecognizers()) {
                    if (!g->isEnabled() || !g->view()) continue;
                    if (v != hit && hit->ignoresGestureRecognizer(*g)) continue;
                    const auto s = g->state();
                    if (s == UIGestureRecognizerState::Ended || s == UIGestureRecognizerState::Cancelled ||
                        s == UIGestureRecognizerState::Failed) {
                        continue;  // finishing a gesture with other fingers
                    }
                    if (auto d = g->delegate(); d && !d->shouldReceiveTouch(*g, *touch)) continue;
                    touch->m_recognizers.push_back(g);
                    g->m_touches.push_back(touch);
                }
            }
            m_touches[in.identifier] = touch;
        } else {
            auto it = m_touches.find(in.identifier);
            if (it == m_touches.end()) continue;  // ended, cancelled, or never began on a view
            touch = it->second;
            touch->m_previous = touch->m_location;
            touch->m_location = in.location;
        }
        touch->m_phase = in.phase;
        touch->m_timestamp = event.timestamp();
        event.m_touches.push_back(touch);
    }
    for (const UITouchRef& touch : UITouchSet(event.m_touches)) {
        const UITouchSet one{touch};
        const UITouchPhase phase = touch->m_phase;
        UIViewRef view = touch->m_view.lock();
        if (!view) {
            m_touches.erase(touch->m_id);
            continue;
        }
        for (const auto& weak : std::vector<std::weak_ptr<UIGestureRecognizer>>(touch->m_recognizers)) {
            auto g = weak.lock();
            if (!g || !g->isEnabled() || g->view() == nullptr || g->m_deferred) continue;
            const auto s = g->state();
            if (s == UIGestureRecognizerState::Ended || s == UIGestureRecognizerState::Cancelled ||
                s == UIGestureRecognizerState::Failed) {
                continue;
            }
            g->m_location = touch->m_location;
            switch (phase) {
                case UITouchPhase::Began: g->touchesBegan(one, event); break;
                case UITouchPhase::Moved:
                case UITouchPhase::Stationary: g->touchesMoved(one, event); break;
                case UITouchPhase::Ended: g->touchesEnded(one, event); break;
                case UITouchPhase::Cancelled: g->touchesCancelled(one, event); break;
            }
        }
        if (touch->m_toView && touch->m_view.lock() == view) {
            if (phase == UITouchPhase::Began) touch->m_viewBegan = true;
            deliver(view.get(), phase, one, event);
        }
        if (phase == UITouchPhase::Ended || phase == UITouchPhase::Cancelled) {
            if (phase == UITouchPhase::Ended) m_lastTap = {touch->m_tapCount, event.timestamp(), touch->m_location};
            m_touches.erase(touch->m_id);
            release(touch);
        }
    }
}

void UIWindow::cancelTouchesOf(UIView* view) {
    std::vector<UITouchRef> gone;
    for (auto it = m_touches.begin(); it != m_touches.end();) {
        UIView* v = it->second->view();
        if (!v || v->isDescendantOfView(view)) {
            gone.push_back(it->second);
            it = m_touches.erase(it);
        } else {
            ++it;
        }
    }
    for (const UITouchRef& t : gone) cancel(t);
}

void UIWindow::cancel(const UITouchRef& t) {
    t->m_phase = UITouchPhase::Cancelled;
    UIEvent event(this, {});
    event.m_touches.push_back(t);
    const UITouchSet one{t};
    for (const auto& weak : std::vector<std::weak_ptr<UIGestureRecognizer>>(t->m_recognizers)) {
        if (auto g = weak.lock()) g->touchesCancelled(one, event);
    }
    if (UIViewRef v = t->m_view.lock(); v && t->m_toView) v->touchesCancelled(one, event);
    release(t);
}

void UIWindow::release(const UITouchRef& t) {
    for (const auto& weak : std::vector<std::weak_ptr<UIGestureRecognizer>>(t->m_recognizers)) {
        auto g = weak.lock();
        if (!g) continue;
        auto& mine = g->m_touches;
        mine.erase(std::remove_if(mine.begin(), mine.end(),
                                  [&](const std::weak_ptr<UITouch>& w) {
                                      auto o = w.lock();
                                      return !o || o == t;
                                  }),
                   mine.end());
        const auto s = g->state();
        if (s == UIGestureRecognizerState::Possible && !g->pending()) {
            g->failDirect();
        } else if ((s == UIGestureRecognizerState::Began || s == UIGestureRecognizerState::Changed) && g->numberOfTouches() == 0) {
            g->setState(UIGestureRecognizerState::Cancelled);
        } else {
            g->resetIfDone();
        }
    }
}

void UIWindow::setPresenter(Presenter presenter, CGFloat scale) {
    m_presenter = std::move(presenter);
    m_presentScale = scale;
    m_renderer.reset();
    ScheduleCommit();
}

void UIWindow::commit() {
    UIKitCheckMainThread("UIWindow::commit");
    UIWindowRef keep = windowRef();
    CommitTree(this);
    if (!m_presenter) return;
    const uint64_t changes = changeCount();
    if (m_frames > 0 && changes == m_drawnAt) return;
    const CGFloat scale = m_presentScale > 0 ? m_presentScale : UIScreen::mainScreen().scale();
    if (!m_renderer) m_renderer = std::make_unique<LayerRenderer>(scale);
    const Bitmap& picture = m_renderer->render(*layer());
    m_drawnAt = changeCount();
    ++m_frames;
    m_presenter(picture);
}

// The screen and the device.

UIScreen& UIScreen::mainScreen() {
    static UIScreen screen;
    return screen;
}

CGRect UIScreen::bounds() const {
    const ScreenRect b = PlatformInfo::shared().bounds();
    if (IsLandscape(UIDevice::currentDevice().orientation())) return CGRectMake(0, 0, b.height, b.width);
    return CGRectMake(0, 0, b.width, b.height);
}

CGFloat UIScreen::scale() const { return PlatformInfo::shared().screenScale(); }

CGRect UIScreen::nativeBounds() const {
    const ScreenRect b = PlatformInfo::shared().nativeBounds();
    return CGRectMake(b.x, b.y, b.width, b.height);
}

UIDevice& UIDevice::currentDevice() {
    static UIDevice device;
    return device;
}

std::string UIDevice::systemVersion() const { return PlatformInfo::shared().systemVersion(); }
std::string UIDevice::model() const { return PlatformInfo::shared().machineModel(); }

UIUserInterfaceIdiom UIDevice::userInterfaceIdiom() const {
    switch (PlatformInfo::shared().idiom()) {
        case DeviceIdiom::Phone: return UIUserInterfaceIdiom::Phone;
        case DeviceIdiom::Pad: return UIUserInterfaceIdiom::Pad;
        default: return UIUserInterfaceIdiom::Unspecified;
    }
}

void UIDevice::setOrientation(UIDeviceOrientation o) {
    UIKitCheckMainThread("UIDevice::setOrientation");
    if (o == m_orientation) return;
    const bool turned = IsLandscape(o) != IsLandscape(m_orientation);
    m_orientation = o;
    NotificationCenter::defaultCenter().post(UIDeviceOrientationDidChangeNotification);
    if (!turned) return;
    UIApplication& app = UIApplication::sharedApplication();
    const CGSize size = UIScreen::mainScreen().bounds().size;
    for (UIWindow* w : app.windows()) {
        UIWindowRef keep = w->windowRef();
        UIViewControllerRef root = w->rootViewController();
        if (root) {
            unsigned allowed = root->supportedInterfaceOrientations();
            if (UIViewController* p = root->presentedViewController()) allowed &= p->supportedInterfaceOrientations();
            if (app.delegate()) allowed &= app.delegate()->supportedInterfaceOrientationsForWindow(app, w);
            if (!root->shouldAutorotate() || !(allowed & MaskOf(o))) continue;
        }
        auto coordinator = std::make_shared<RotationCoordinator>();
        coordinator->m_container = w;
        if (root) root->viewWillTransitionToSize(size, *coordinator);
        UIView::animate(kRotationDuration, [&] {
            w->setFrame(CGRectMake(0, 0, size.width, size.height));
            for (auto& a : coordinator->m_animations) a(*coordinator);
        }, [coordinator](bool) {
            for (auto& c : coordinator->m_completions) c(*coordinator);
        });
    }
}

// The application.

UIApplication& UIApplication::sharedApplication() {
    static UIApplication* app = new UIApplication();  // lives as long as the process
    return *app;
}

std::vector<UIWindow*> UIApplication::windows() const { return m_windows; }

void UIApplication::addWindow(UIWindow* w) { m_windows.push_back(w); }

void UIApplication::removeWindow(UIWindow* w) {
    m_windows.erase(std::remove(m_windows.begin(), m_windows.end(), w), m_windows.end());
    if (m_key == w) m_key = nullptr;
}

void UIApplication::sendEvent(UIEvent& event) {
    UIKitCheckMainThread("UIApplication::sendEvent");
    UIWindow* w = event.window();
    if (!w || std::find(m_windows.begin(), m_windows.end(), w) == m_windows.end()) {
        UIKitLog("an event for no living window was dropped");
        return;
    }
    w->sendEvent(event);
}

void UIApplication::ensureCommitObserver() {
    if (m_observerLoop.Alive()) return;
    const LoopRef main = MainLoop::Main();
    if (!main.Alive()) return;
    main.AddTurnObserver([] { UIApplication::sharedApplication().commitWindows(); });
    m_observerLoop = main;
}

void UIApplication::commitWindows() {
    for (UIWindow* w : std::vector<UIWindow*>(m_windows)) {
        if (std::find(m_windows.begin(), m_windows.end(), w) != m_windows.end()) w->commit();
    }
}

void UIApplication::finishLaunching() {
    UIKitCheckMainThread("UIApplication::finishLaunching");
    ensureCommitObserver();
    if (m_delegate) m_delegate->didFinishLaunching(*this);
    NotificationCenter::defaultCenter().post(UIApplicationDidFinishLaunchingNotification);
    if (m_state != UIApplicationState::Inactive) return;  // the launch already moved on
    m_state = UIApplicationState::Active;
    if (m_delegate) m_delegate->didBecomeActive(*this);
    NotificationCenter::defaultCenter().post(UIApplicationDidBecomeActiveNotification);
}

void UIApplication::enterBackground() {
    UIKitCheckMainThread("UIApplication::enterBackground");
    if (m_state == UIApplicationState::Background) return;
    if (m_delegate) m_delegate->willResignActive(*this);
    NotificationCenter::defaultCenter().post(UIApplicationWillResignActiveNotification);
    m_state = UIApplicationState::Background;
    if (m_delegate) m_delegate->didEnterBackground(*this);
    NotificationCenter::defaultCenter().post(UIApplicationDidEnterBackgroundNotification);
}

void UIApplication::enterForeground() {
    UIKitCheckMainThread("UIApplication::enterForeground");
    if (m_state != UIApplicationState::Background) return;
    if (m_delegate) m_delegate->willEnterForeground(*this);
    NotificationCenter::defaultCenter().post(UIApplicationWillEnterForegroundNotification);
    m_state = UIApplicationState::Active;
    if (m_delegate) m_delegate->didBecomeActive(*this);
    NotificationCenter::defaultCenter().post(UIApplicationDidBecomeActiveNotification);
}

void UIApplication::terminate() {
    UIKitCheckMainThread("UIApplication::terminate");
    if (m_delegate) m_delegate->willTerminate(*this);
    NotificationCenter::defaultCenter().post(UIApplicationWillTerminateNotification);
    MainLoop::Main().Quit();
}

void UIApplication::receiveMemoryWarning() {
    UIKitCheckMainThread("UIApplication::receiveMemoryWarning");
    if (m_delegate) m_delegate->didReceiveMemoryWarning(*this);
    NotificationCenter::defaultCenter().post(UIApplicationDidReceiveMemoryWarningNotification);
}

namespace {

// The lower-case scheme of an absolute address without blanks or control characters; "" for
// anything else.
std::string SchemeOfAddress(const std::string& url) {
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= url.size()) return "";
    std::string scheme;
    for (size_t i = 0; i < colon; ++i) {
        const char c = url[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!(letter || (i > 0 && other))) return "";
        scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    for (char c : url)
        if (static_cast<unsigned char>(c) <= ' ') return "";
    return scheme;
}

}  // namespace

bool UIApplication::openURL(const std::string& url) {
    UIKitCheckMainThread("UIApplication::openURL");
    const std::string scheme = SchemeOfAddress(url);
    if (!scheme.empty() && std::find(m_schemes.begin(), m_schemes.end(), scheme) != m_schemes.end()) {
        return m_delegate ? m_delegate->openURL(*this, url) : false;
    }
    if (m_systemOpener) {
        const URLOpener opener = m_systemOpener;  // it may replace itself
        return opener(url);
    }
    return canOpenURL(url);
}

bool UIApplication::canOpenURL(const std::string& url) const {
    const std::string scheme = SchemeOfAddress(url);
    if (scheme.empty()) return false;
    static const char* const kSystem[] = {"http", "https", "mailto", "tel", "sms", "itms-apps", "itms-appss"};
    for (const char* s : kSystem)
        if (scheme == s) return true;
    return std::find(m_schemes.begin(), m_schemes.end(), scheme) != m_schemes.end();
}

void UIApplication::registerURLScheme(const std::string& scheme) {
    std::string lower;
    for (char c : scheme) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (!lower.empty() && std::find(m_schemes.begin(), m_schemes.end(), lower) == m_schemes.end()) m_schemes.push_back(lower);
}

UIDeviceProfile UIDeviceProfile::phone() { return UIDeviceProfile(); }

UIDeviceProfile UIDeviceProfile::notchPhone() {
    UIDeviceProfile p;
    p.height = 812;
    p.scale = 3;
    p.systemVersion = "13.0";
    p.safeArea = UIEdgeInsets{44, 0, 34, 0};
    return p;
}

UIDeviceProfile UIDeviceProfile::pad() {
    UIDeviceProfile p;
    p.width = 768;
    p.height = 1024;
    p.idiom = DeviceIdiom::Pad;
    p.systemVersion = "13.0";
    return p;
}

void UIDeviceProfile::apply() const {
    PlatformInfo& info = PlatformInfo::shared();
    info.setBounds({0, 0, width, height});
    info.setScreenScale(scale);
    info.setIdiom(idiom);
    if (!systemVersion.empty()) info.setSystemVersion(systemVersion);
    UIScreen::mainScreen().setSafeAreaInsets(safeArea);
}

void UIApplication::reset() {
    m_schemes.clear();
    m_systemOpener = nullptr;
    m_delegate.reset();
    m_state = UIApplicationState::Inactive;
    m_key = nullptr;
    m_idleTimerDisabled = false;
    m_networkActivity = false;
}

int UIApplicationMain(int, char**, std::function<std::shared_ptr<UIApplicationDelegate>()> makeDelegate) {
    if (MainLoop::Main().Alive()) {
        UIKitLog("UIApplicationMain needs to make the main loop, but one is installed already");
        return 1;
    }
    MainLoop loop;
    UIApplication& app = UIApplication::sharedApplication();
    app.setDelegate(makeDelegate ? makeDelegate() : nullptr);
    loop.Post([] { UIApplication::sharedApplication().finishLaunching(); });
    loop.Run();
    return 0;
}

}  // namespace zmplatform
