// Windows, the screen, the device and the application.
//
// A window is the root of a view tree shown on the screen. Windows are listed by the
// application in the order they were made; one of them is the key window. At the end of every
// main-loop turn (a turn observer) each window commits what the turn changed: its constraints
// are solved, then the layout passes run (UIView.h), then, when a presenter is attached and
// something changed, the window's layer tree is drawn and handed to the presenter.
//
// Input: UIApplication::sendEvent is the one way in. A touch that begins goes to the view
// that the window's hit test finds there and stays with it until it ends; the gesture
// recognizers of that view and its ancestors watch it too. A view that leaves the window
// during its touch gets touchesCancelled and hears no more of it.
//
// The screen and the device come from one device profile (PlatformInfo of platform/video):
// bounds, scale, idiom, system version and model; the screen adds the safe-area insets of the
// device.
//
// Main-thread-only (UIKitBase.h).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/quartz/Image.h"
#include "platform/uikit/UIView.h"
#include "platform/video/PlatformInfo.h"

namespace zmplatform {

using UIWindowLevel = double;
inline constexpr UIWindowLevel UIWindowLevelNormal = 0;
inline constexpr UIWindowLevel UIWindowLevelStatusBar = 1000;
inline constexpr UIWindowLevel UIWindowLevelAlert = 2000;

enum UIInterfaceOrientationMask : unsigned {
    UIInterfaceOrientationMaskPortrait = 1 << 1,
    UIInterfaceOrientationMaskPortraitUpsideDown = 1 << 2,
    UIInterfaceOrientationMaskLandscapeRight = 1 << 3,
    UIInterfaceOrientationMaskLandscapeLeft = 1 << 4,
    UIInterfaceOrientationMaskLandscape = (1 << 3) | (1 << 4),
    UIInterfaceOrientationMaskAll = (1 << 1) | (1 << 2) | (1 << 3) | (1 << 4),
    UIInterfaceOrientationMaskAllButUpsideDown = (1 << 1) | (1 << 3) | (1 << 4),
};
enum class UIInterfaceOrientation { Unknown = 0, Portrait = 1, PortraitUpsideDown = 2, LandscapeLeft = 4, LandscapeRight = 3 };

class UIWindow : public UIView {
public:
    explicit UIWindow(const CGRect& frame = CGRectZero);
    ~UIWindow() override;
    std::shared_ptr<UIWindow> windowRef() { return std::static_pointer_cast<UIWindow>(shared_from_this()); }

    UIWindowLevel windowLevel() const { return m_level; }
    void setWindowLevel(UIWindowLevel level) { m_level = level; }
    bool isKeyWindow() const;
    void makeKeyWindow();
    void makeKeyAndVisible();
    // Windows start hidden; showing one makes its root appear, hiding it makes it disappear.
    void setHidden(bool hidden) override;

    // Swapping the root puts the new controller's view in the window (sized to it) in place
    // of the old one; the old one disappears, the new one appears while the window shows.
    const std::shared_ptr<UIViewController>& rootViewController() const { return m_root; }
    void setRootViewController(std::shared_ptr<UIViewController> root);

    // Delivers an event's touches (UIApplication::sendEvent calls this).
    virtual void sendEvent(UIEvent& event);
    // Cancels the touches on view or under it (the view is leaving the window).
    void cancelTouchesOf(UIView* view);

    // Called with every new picture of the window (its layer tree drawn at the screen's
    // scale) at the end of a turn that changed something; none by default.
    using Presenter = std::function<void(const Bitmap& picture)>;
    void setPresenter(Presenter presenter, CGFloat scale = 0);
    // Solves, lays out and (with a presenter) draws now.
    void commit();
    // Pictures drawn so far (for the screens' tests and the benchmark).
    uint64_t framesDrawn() const { return m_frames; }

    UIResponder* nextResponder() const override;

private:
    friend class UIView;
    void deliver(UIView* target, UITouchPhase phase, const UITouchSet& touches, const UIEvent& event);
    void cancel(const UITouchRef& touch);  // tells its view and recognizers; already forgotten
    void release(const UITouchRef& touch);  // the touch is over for its recognizers
    struct LastTap {
        int count = 0;
        double time = 0;
        CGPoint place;
    };
    LastTap m_lastTap;

    UIWindowLevel m_level = UIWindowLevelNormal;
    std::shared_ptr<UIViewController> m_root;
    std::map<uint64_t, UITouchRef> m_touches;
    Presenter m_presenter;
    CGFloat m_presentScale = 0;
    std::unique_ptr<class LayerRenderer> m_renderer;
    uint64_t m_frames = 0;
    uint64_t m_drawnAt = 0;
};
using UIWindowRef = std::shared_ptr<UIWindow>;

class UIScreen {
public:
    static UIScreen& mainScreen();
    CGRect bounds() const;
    CGFloat scale() const;
    CGRect nativeBounds() const;
    // The device's safe-area insets in portrait (zero unless the profile sets them).
    UIEdgeInsets safeAreaInsets() const { return m_safeArea; }
    void setSafeAreaInsets(const UIEdgeInsets& insets) { m_safeArea = insets; }

private:
    UIEdgeInsets m_safeArea;
};

// A device the screens are tried on: the screen's size in points and its scale, the idiom,
// the system version and the safe-area insets. apply() makes it the device of the process
// (PlatformInfo and UIScreen's insets); an empty version leaves the version as it is.
struct UIDeviceProfile {
    CGFloat width = 375;
    CGFloat height = 667;
    CGFloat scale = 2;
    DeviceIdiom idiom = DeviceIdiom::Phone;
    std::string systemVersion;
    UIEdgeInsets safeArea;

    // 375 x 667 at scale 2, no insets.
    static UIDeviceProfile phone();
    // A phone with a notch and a home indicator: 375 x 812 at scale 3, system 13.0, insets 44
    // at the top and 34 at the bottom.
    static UIDeviceProfile notchPhone();
    // 768 x 1024 at scale 2, system 13.0, no insets.
    static UIDeviceProfile pad();
    void apply() const;
};

enum class UIUserInterfaceIdiom { Unspecified = -1, Phone = 0, Pad = 1 };
enum class UIDeviceOrientation { Unknown = 0, Portrait = 1, PortraitUpsideDown = 2, LandscapeLeft = 3, LandscapeRight = 4 };

class UIDevice {
public:
    static UIDevice& currentDevice();
    std::string systemName() const { return "iOS"; }
    std::string systemVersion() const;
    std::string model() const;
    UIUserInterfaceIdiom userInterfaceIdiom() const;
    UIDeviceOrientation orientation() const { return m_orientation; }
    // Turns the device: the windows' roots hear viewWillTransitionToSize with the new screen
    // size (the profile's bounds, turned) and the windows take it.
    void setOrientation(UIDeviceOrientation o);

private:
    UIDeviceOrientation m_orientation = UIDeviceOrientation::Portrait;
};

enum class UIApplicationState { Active, Inactive, Background };

class UIApplication;

// The application's delegate: life cycle and URL calls, on the main thread.
class UIApplicationDelegate {
public:
    virtual ~UIApplicationDelegate() = default;
    virtual bool didFinishLaunching(UIApplication& app) { return true; }
    virtual void didBecomeActive(UIApplication& app) {}
    virtual void willResignActive(UIApplication& app) {}
    virtual void didEnterBackground(UIApplication& app) {}
    virtual void willEnterForeground(UIApplication& app) {}
    virtual void willTerminate(UIApplication& app) {}
    virtual void didReceiveMemoryWarning(UIApplication& app) {}
    virtual unsigned supportedInterfaceOrientationsForWindow(UIApplication& app, UIWindow* window) {
        return UIInterfaceOrientationMaskAllButUpsideDown;
    }
    virtual bool openURL(UIApplication& app, const std::string& url) { return false; }
    // The delegate's window, when it has one.
    virtual UIWindowRef window() const { return nullptr; }
};

// Names of the notifications the application posts on the default centre (no object).
inline constexpr const char* UIApplicationDidFinishLaunchingNotification = "UIApplicationDidFinishLaunchingNotification";
inline constexpr const char* UIApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* UIApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline constexpr const char* UIApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* UIApplicationWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* UIApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";
inline constexpr const char* UIApplicationDidReceiveMemoryWarningNotification =
    "UIApplicationDidReceiveMemoryWarningNotification";
inline constexpr const char* UIDeviceOrientationDidChangeNotification = "UIDeviceOrientationDidChangeNotification";

class UIApplication : public UIResponder {
public:
    static UIApplication& sharedApplication();

    UIApplicationDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(std::shared_ptr<UIApplicationDelegate> d) { m_delegate = std::move(d); }
    UIApplicationState applicationState() const { return m_state; }

    // Every window, in the order made (living ones only).
    std::vector<UIWindow*> windows() const;
    UIWindow* keyWindow() const { return m_key; }

    bool isIdleTimerDisabled() const { return m_idleTimerDisabled; }
    void setIdleTimerDisabled(bool on) { m_idleTimerDisabled = on; }
    // The status bar's network-activity spinner (off at start).
    bool isNetworkActivityIndicatorVisible() const { return m_networkActivity; }
    void setNetworkActivityIndicatorVisible(bool on) { m_networkActivity = on; }

    // The one way in for input.
    void sendEvent(UIEvent& event);

    // Life cycle, as the system drives it (tests call them): each tells the delegate and posts
    // the matching notification.
    void finishLaunching();
    void enterBackground();
    void enterForeground();
    void terminate();
    // The system is short of memory: tells the delegate and posts the notification.
    void receiveMemoryWarning();
    // The app asks the system to open an address. One of the app's own schemes
    // (registerURLScheme) comes back to the delegate's openURL, the app's URL entry point, as
    // the system hands it over; any other address leaves the app: it goes to the system's
    // opener and never reaches the entry point. The answer is the delegate's or the opener's;
    // without an opener, canOpenURL (nothing is opened).
    bool openURL(const std::string& url);
    // Whether the system has a handler for the address: an absolute address ("scheme:rest",
    // the scheme a letter then letters, digits, "+", "-" or ".") of a scheme the system opens
    // ("http", "https", "mailto", "tel", "sms", "itms-apps", "itms-appss") or one registered
    // with registerURLScheme.
    bool canOpenURL(const std::string& url) const;
    void registerURLScheme(const std::string& scheme);
    // Where addresses the app hands to the system go (the browser, the store); tests record
    // them. Called on the main thread; it may call openURL again. nullptr: none.
    using URLOpener = std::function<bool(const std::string& url)>;
    void setSystemURLOpener(URLOpener opener) { m_systemOpener = std::move(opener); }

    // The windows commit at the end of each main-loop turn (installed on first use).
    void commitWindows();
    // Installs that turn observer on the current main loop, once per loop.
    void ensureCommitObserver();

    // Forgets the delegate, the state and the key window (between tests).
    void reset();

private:
    friend class UIWindow;
    UIApplication() = default;
    void addWindow(UIWindow* w);
    void removeWindow(UIWindow* w);

    std::shared_ptr<UIApplicationDelegate> m_delegate;
    UIApplicationState m_state = UIApplicationState::Inactive;
    std::vector<UIWindow*> m_windows;
    UIWindow* m_key = nullptr;
    bool m_idleTimerDisabled = false;
    bool m_networkActivity = false;
    std::vector<std::string> m_schemes;
    URLOpener m_systemOpener;
    LoopRef m_observerLoop;
};

// Runs the application: a main loop on this thread (a new one when none is installed), the
// delegate that makeDelegate creates, finishLaunching on the loop's first turn, then the loop
// until it is told to quit (terminate quits it). Returns 0.
int UIApplicationMain(int argc, char** argv, std::function<std::shared_ptr<UIApplicationDelegate>()> makeDelegate);

}  // namespace zmplatform
