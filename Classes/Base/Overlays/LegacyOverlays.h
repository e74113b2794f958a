// The legacy busy overlays: a small dark box with a spinner and a prompt, or a bare spinner, on
// the application delegate's window, with the status bar's network-activity spinner on while
// they show; UIMessageView, a one-line message bar that leaves after five seconds; and
// IntroductionCoverView, a dimming cover over the window that a tap closes.
//
// Main thread only; no locks (IntroductionCoverView's show and dismiss are queued to the main
// queue).
//
// Views for tests: "busyBox", "busyPrompt", "busyIndicator", "freeIndicator", "messageBox",
// "messageLabel", "introductionCover".
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/dispatch/Dispatch.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/ValueControls.h"

class ZMBusyOverlays {
public:
    // Makes the views once (later calls keep them).
    static void createBusyViews();
    static void startBusyAnimationWithString(const std::string& text, const zmplatform::CGRect& frame);
    static void startBusyAnimationWithString(const std::string& text);
    static void startBusyAnimation();
    static void startActivityIndicatorAnimation();
    static void startBusyAnimationWithString(const std::string* text, zmplatform::CGFloat offsetY);
    // A box that closes itself after one second.
    static void startAutoAnimationWithString(const std::string& text);
    static void stopActivityIndicatorViewAnimation();
    static void startBusyAnimationCenter();
    static void startBusyAnimationByCenter(zmplatform::CGPoint point);
    static void startBusyAnimationWithFrame(const zmplatform::CGRect& frame);
    static void create_UIActivityIndView(zmplatform::CGPoint point);
    static void startActivityIndicatorAnimationNOView();
    static void stopActivityIndicatorViewAnimationNOView();

    static zmplatform::UIView* box();
    static zmplatform::UILabel* prompt();
    static zmplatform::UIActivityIndicatorView* freeIndicator();
    // Drops the views (tests).
    static void reset();
};

class UIMessageView {
public:
    static UIMessageView& sharedMessageView();

    void showWithMessage(const std::string& text);
    void showWithMessage(const std::string& text, const zmplatform::CGRect& frame);
    void hideMessageView();
    // The same, the pending timer cancelled first.
    void hideMessageViewWing();
    void stopMessage();

    bool isShown() const { return m_shown; }
    zmplatform::UIView* box() const { return m_box.get(); }
    void reset();

private:
    UIMessageView();
    std::shared_ptr<zmplatform::UIView> m_box;
    std::shared_ptr<zmplatform::UILabel> m_label;
    zmplatform::TimerToken m_timer;
    bool m_shown = false;
};

class IntroductionCoverView : public zmplatform::UIView {
public:
    static std::shared_ptr<IntroductionCoverView> instance();
    IntroductionCoverView();
    // Queued to the main queue: clears the cover, runs ui (which lays content on it), then shows
    // it over mainWindow.
    void showWithUI(std::function<void()> ui);
    void dismiss();
    static void resetShared();
};
