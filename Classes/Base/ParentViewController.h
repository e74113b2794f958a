// The base of the app's screens. Per-screen settings applied each time the screen will appear
// (navigation bar hidden, status bar hidden, back gesture on, the bar's bottom line hidden),
// an empty back item for the screens pushed above it, the screen that appeared last (topVC),
// the two standard alerts (a one-button message box and a self-closing tip), portrait only,
// a back swipe that pops the top screen with animation instead of dragging it, lookups of live
// screens by class, and the meeting watermark label.
//
// The settings are set in a subclass's constructor or viewDidLoad and take effect at the next
// viewWillAppear (the bar line at once through its setter).
//
// messageBox: an alert titled "AlertViewTitleInfo" with the text (both looked up as text keys;
// a text that is no key shows as it is) and one cancel button "iknow" that runs the handler.
// When the app is opened by a URL while it shows, it is dismissed without running the handler.
// showTip: an alert titled with the text, no buttons, dismissed after the delay (1.4 s), or
// once an alert shown above it has gone.
// Both come up above all that alertWindowVC shows; while what they would go on is going away,
// they wait for that to end.
//
// configWaterMark: a hidden ZMWaterMarkLabel (system font 21, middle truncation) added to the
// view. Its text follows the local user's nickname, else the user name, else the user id; each
// "show" of ZMWaterMarkManager places it at a random spot of the screen (its width capped at
// 257 points, 24 points down from the top on a phone with a notch) and shows it, each "hide"
// hides it. The watches end when the screen goes.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/reactive/Disposable.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIViewController.h"

class ZMWaterMarkLabel;

class ParentViewController : public zmplatform::UIViewController, public zmplatform::UIGestureRecognizerDelegate {
public:
    static constexpr double kTipSeconds = 1.4;
    static constexpr double kWaterMarkMaxWidth = 257;
    static constexpr double kWaterMarkNotchInset = 24;

    ParentViewController() = default;
    ~ParentViewController() override;

    bool shouldNavigationBarHidden() const { return m_navigationBarHidden; }
    void setShouldNavigationBarHidden(bool on) { m_navigationBarHidden = on; }
    bool shouldStatusbarHidden() const { return m_statusbarHidden; }
    void setShouldStatusbarHidden(bool on) { m_statusbarHidden = on; }
    bool popGestureEnabled() const { return m_popGestureEnabled; }
    void setPopGestureEnabled(bool on) { m_popGestureEnabled = on; }
    bool shouldBarLineHidden() const { return m_barLineHidden; }
    // Stores the flag and applies it to the current navigation bar's bottom line at once.
    void setShouldBarLineHidden(bool on);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    bool prefersStatusBarHidden() const override { return m_statusbarHidden; }
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override;
    int preferredInterfaceOrientationForPresentation() const override;

    // The controller the app presents alerts on.
    static zmplatform::UIViewController* alertWindowVC();
    void messageBox(const std::string& key) { messageBox(key, nullptr); }
    void messageBox(const std::string& key, std::function<void(zmplatform::UIAlertAction&)> handler);
    void showTip(const std::string& key) { showTip(key, kTipSeconds); }
    void showTip(const std::string& key, double delaySeconds);
    // Stops the busy overlay and the entering-meeting overlay.
    void stopAnyLoading();

    // Dismisses what this screen presents first, then presents vc; while that presentation or
    // its dismissal is still running, vc waits for it to end (the screen held weakly meanwhile).
    void presentViewController(const zmplatform::UIViewControllerRef& vc, bool animated,
                               std::function<void()> completion = nullptr) override;

    bool gestureRecognizerShouldBegin(zmplatform::UIGestureRecognizer& g) override;

    void configWaterMark();
    // The label configWaterMark added last (null before).
    ZMWaterMarkLabel* waterMarkLabel() const { return m_waterMarkLabel.get(); }
    // Makes the watermark's random places repeat (tests).
    static void seedWaterMarkPlaces(uint32_t seed);

    // The screen whose viewWillAppear ran last while it lives (held weakly), null once freed.
    static std::shared_ptr<ParentViewController> topVC();
    // Forgets it (between tests).
    static void forgetTopVC();

    // A live screen of class T (or a subclass) in the delegate window's root navigation stack,
    // or in each tab's stack of a root tab bar controller, the one nearest the root first;
    // presented screens are not searched. Null without a window, a root, or a match.
    template <class T>
    static std::shared_ptr<T> viewContollerInstanceForClass() {
        std::shared_ptr<T> found;
        ForEachStackedController([&](const zmplatform::UIViewControllerRef& vc) {
            found = std::dynamic_pointer_cast<T>(vc);
            return found != nullptr;
        });
        return found;
    }
    // The root of the delegate's window when it is a navigation controller, the selected tab's
    // navigation controller when it is a tab bar controller; null otherwise.
    static zmplatform::UINavigationController* getCurrentNavigationController();

private:
    // Calls visit for each controller of the stacks searched, in order, until it answers true.
    static void ForEachStackedController(const std::function<bool(const zmplatform::UIViewControllerRef&)>& visit);
    // Puts label at a random place of the screen, in front, and shows it.
    static void PlaceWaterMark(ZMWaterMarkLabel& label);

    bool m_navigationBarHidden = false;
    bool m_statusbarHidden = false;
    bool m_popGestureEnabled = true;
    bool m_barLineHidden = true;
    zmplatform::rx::CompositeDisposable m_untilFreed;  // watches that end with the screen
    std::shared_ptr<ZMWaterMarkLabel> m_waterMarkLabel;
};
