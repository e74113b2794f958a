// The window, on a display (run under xvfb-run): it opens at the profile's size, mouse events
// in SDL's queue reach a button's action through the loop's event wait, and frames show.
// Given a display, a window that does not open is a failure; only a run without any display
// (no DISPLAY, no WAYLAND_DISPLAY) is skipped.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "framecore/base/WTime.h"
#include "platform/MainLoop.h"
#include "platform/shell/SdlPresenter.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/UIViewController.h"
#include "platform/video/PlatformInfo.h"

namespace {

using namespace zmplatform;

bool DisplayGiven() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

// Opens the window; on failure the test fails, or is skipped where no display was given.
#define ZM_OPEN_OR_SKIP(presenter, title)                                                          \
    std::string error;                                                                             \
    std::unique_ptr<SdlPresenter> presenter = SdlPresenter::open(title, &error);                 \
    if (!presenter && !DisplayGiven()) GTEST_SKIP() << "no display here: " << error;              \
    ASSERT_NE(presenter, nullptr) << "a display is given, yet no window: " << error

class WindowSmoke : public ::testing::Test {
protected:
    void SetUp() override {
        auto& info = PlatformInfo::shared();
        info.setBounds({0, 0, 160, 120});
        info.setScreenScale(2);
        info.setIdiom(DeviceIdiom::Phone);
        loop = std::make_unique<MainLoop>();
    }
    void TearDown() override {
        if (window) window->setRootViewController(nullptr);
        window.reset();
        if (loop) loop->RunUntilIdle();
        loop.reset();
        UIApplication::sharedApplication().reset();
        PlatformInfo::shared().reset();
    }
    void pushMouse(SdlPresenter& p, uint32_t type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = p.windowId();
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    std::unique_ptr<MainLoop> loop;
    std::shared_ptr<UIWindow> window;
};

TEST_F(WindowSmoke, OpensAtTheProfileSizeTakesClicksAndPresents) {
    ZM_OPEN_OR_SKIP(presenter, "window test");
    EXPECT_EQ(presenter->pixelWidth(), 320);
    EXPECT_EQ(presenter->pixelHeight(), 240);

    auto root = make<UIViewController>();
    window = make<UIWindow>(UIScreen::mainScreen().bounds());
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto button = make<UIButton>(CGRect{40, 30, 80, 40});
    button->setTitle("Press");
    button->setBackgroundColor(UIColor::blueColor());
    int pressed = 0;
    button->addTarget([&](UIControl&) { ++pressed; }, UIControlEventTouchUpInside);
    root->view()->addSubview(button);
    presenter->attach(*window);
    ASSERT_TRUE(presenter->installWaiter(*loop));

    EXPECT_TRUE(loop->RunUntil([&] { return presenter->framesPresented() > 0; }, 10000));
    // The button's centre (80, 50) in points is (160, 100) in window pixels.
    pushMouse(*presenter, SDL_MOUSEBUTTONDOWN, 160, 100);
    pushMouse(*presenter, SDL_MOUSEBUTTONUP, 160, 100);
    EXPECT_TRUE(loop->RunUntil([&] { return pressed > 0; }, 10000));
    EXPECT_EQ(pressed, 1);

    // A click outside the button presses nothing.
    pushMouse(*presenter, SDL_MOUSEBUTTONDOWN, 10, 220);
    pushMouse(*presenter, SDL_MOUSEBUTTONUP, 10, 220);
    loop->RunUntil([] { return false; }, 300);
    EXPECT_EQ(pressed, 1);

    // Closing the window ends the loop's run after applicationWillTerminate.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_TRUE(loop->RunUntil([&] { return presenter->closed(); }, 10000));
    presenter->removeWaiter();
    presenter.reset();
}

TEST_F(WindowSmoke, ASecondWindowAtOnceIsAClearError) {
    ZM_OPEN_OR_SKIP(first, "first");
    EXPECT_EQ(SdlPresenter::open("second", &error), nullptr);
    EXPECT_EQ(error, "a window is open already (one at a time)");
}

// SDL's drivers that draw into memory only are no display: open() refuses them at once with
// a clear error instead of running a window nobody sees or can close.
TEST_F(WindowSmoke, DriversThatShowNothingAreRefused) {
    const char* saved = std::getenv("SDL_VIDEODRIVER");
    const std::string restore = saved ? saved : "";
    for (const char* driver : {"offscreen", "dummy"}) {
        SCOPED_TRACE(driver);
        setenv("SDL_VIDEODRIVER", driver, 1);
        std::string error;
        std::unique_ptr<SdlPresenter> presenter = SdlPresenter::open("nowhere", &error);
        EXPECT_EQ(presenter, nullptr);
        // Either SDL lacks the driver, or it has it and open() refuses it: no window either way.
        if (error.find("no usable display") == std::string::npos)
            EXPECT_NE(error.find("cannot open a window"), std::string::npos) << error;
        else
            EXPECT_NE(error.find(std::string("\"") + driver + "\""), std::string::npos) << error;
    }
    if (saved)
        setenv("SDL_VIDEODRIVER", restore.c_str(), 1);
    else
        unsetenv("SDL_VIDEODRIVER");
    // SDL was left as it was: a window opens after the refusals.
    ZM_OPEN_OR_SKIP(presenter, "after");
}

}  // namespace
