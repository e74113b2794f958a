// A window a person can look at and use (SDL2, when the build found it).
//
// One window of the device profile's size in points times its scale, showing the pictures of
// the window it is attached to; a frame is shown only when the tree changed (and again when
// the desktop asks, on expose). Input goes into the application as a person gives it: the left
// mouse button and its motion are one finger (window pixels divided by the scale), keys go to
// the first responder (text as typed text, Backspace and Return as such, an input method's
// composing text as marked text), and closing the window tells the application it terminates
// (applicationWillTerminate, then the main loop quits).
//
// The loop sleeps in SDL's event wait while the window is up (installWaiter): input, posts
// from any thread and timers wake it; an idle screen costs no wake-ups beyond the loop's own.
//
// open() fails with a clear error where the build has no SDL2, where there is no usable
// display (also where SDL would fall back to a driver that draws into memory only: offscreen,
// dummy), or where SDL cannot start; the headless paths need none of this.
//
// Main-thread-only (the waiter's wake may be called from any thread).
#pragma once

#include <memory>
#include <string>

#include "platform/MainLoop.h"
#include "platform/shell/Presenter.h"

namespace zmplatform {

struct SdlWindowState;

class SdlPresenter : public Presenter {
public:
    // Whether this build can open windows.
    static bool available();
    // Opens the window (hidden until attached); nullptr with error set when it cannot.
    static std::unique_ptr<SdlPresenter> open(const std::string& title, std::string* error);
    ~SdlPresenter() override;

    // The loop sleeps in SDL's event wait until removeWaiter or destruction. False when refused
    // (not on the loop's thread, or inside one of its tasks).
    bool installWaiter(MainLoop& loop);
    void removeWaiter();

    // The window's size in pixels.
    int pixelWidth() const;
    int pixelHeight() const;
    float scale() const;
    // SDL's id of the window (for events a test pushes).
    unsigned windowId() const;
    // Set once the person closed the window.
    bool closed() const;

    void attach(UIWindow& window) override;

protected:
    void present(const Bitmap& picture) override;

private:
    SdlPresenter();
    std::shared_ptr<SdlWindowState> m_state;
    MainLoop* m_loop = nullptr;
};

}  // namespace zmplatform
