// The application additions for the shared overlays: the main window, the controller alerts go
// on, the one shared progress overlay slot (the busy overlay and the text tip share it: showing
// either first removes what the slot holds; hiding leaves it in the slot), and the entering-
// meeting overlay's start and stop.
//
// Threads: everything runs on the main thread. showBusyHUD and stopBusyHUD may be called from
// any thread: they wait for the main thread through DispatchQueue::main().sync (a caller on the
// main thread runs them at once). There are no locks; the slot is touched on the main thread
// only. The rest must be called on the main thread.
#pragma once

#include <memory>
#include <string>

#include "platform/hud/ProgressHUD.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIViewController.h"

// The entering-meeting overlay of the join screen; installed by it (one process-wide).
class EnteringMeetingOverlay {
public:
    virtual ~EnteringMeetingOverlay() = default;
    virtual void startLoadingwithContent(const std::string& content, zmplatform::UIView* inview) = 0;
    virtual void stopLoading() = 0;
    // The screen that started the overlay shows its status bar again.
    virtual void restoreStatusBar(zmplatform::UIViewController& screen) { screen.setNeedsStatusBarAppearanceUpdate(); }
};

class ZMAppHUD {
public:
    // The key window; when there is none, the first window; nullptr without windows.
    static zmplatform::UIWindow* mainWindow();
    // The shared overlay slot (possibly empty).
    static std::shared_ptr<zmplatform::ProgressHUD> hud();
    // The root of the delegate's window, or what it presents (one level only); without a root
    // there, the key window's root.
    static zmplatform::UIViewController* alertWindowVC();

    // The busy overlay (a spinner, a label when title is not empty) over view, or over
    // mainWindow without one; it takes the touches while shown. Any thread.
    static void showBusyHUD(zmplatform::UIView* view = nullptr, const std::string& title = "");
    // Hides the overlay in the slot (a tip too). Any thread.
    static void stopBusyHUD(bool animated = true);
    static void hideHUD(bool animated);
    // A text tip (white, any lines, margin 10, black bezel at 0.6) over view or mainWindow;
    // touches pass through; it hides itself after 3 seconds. A view outside any window shows it
    // there all the same.
    static void showHUDAddTo(zmplatform::UIView* view, const std::string& tip);

    static void setEnteringMeetingOverlay(std::shared_ptr<EnteringMeetingOverlay> overlay);
    static void showEnterInfomation(zmplatform::UIView* view, const std::string& content);
    static void stopEnterInfo();

    // Forgets the slot, the remembered screen and the overlay (between tests).
    static void reset();
};
