// A phone-sized screen (375 x 667 points, scale 2), a frozen test clock, a main loop on the
// test's thread and the console lines the view layer writes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framecore/base/WTime.h"
#include "platform/Console.h"
#include "platform/MainLoop.h"
#include "platform/uikit/UIApplication.h"
#include "platform/video/PlatformInfo.h"

namespace uikittest {

inline std::vector<std::string>& ConsoleLines() {
    static std::vector<std::string> lines;
    return lines;
}
inline void CaptureConsole(const char* line) { ConsoleLines().emplace_back(line); }

class UIKitFixture : public ::testing::Test {
protected:
    void SetUp() override {
        WBASELIB::TestClock::Install(true);
        ConsoleLines().clear();
        zmplatform::ConsoleSetSink(&CaptureConsole);
        auto& info = zmplatform::PlatformInfo::shared();
        info.setBounds({0, 0, 375, 667});
        info.setScreenScale(2);
        info.setIdiom(zmplatform::DeviceIdiom::Phone);
        loop = std::make_unique<zmplatform::MainLoop>();
    }
    void TearDown() override {
        zmplatform::UIDevice::currentDevice().setOrientation(zmplatform::UIDeviceOrientation::Portrait);
        loop->RunUntilIdle();
        loop.reset();
        zmplatform::UIApplication::sharedApplication().reset();
        zmplatform::UIScreen::mainScreen().setSafeAreaInsets({});
        zmplatform::PlatformInfo::shared().reset();
        zmplatform::ConsoleSetSink(nullptr);
        WBASELIB::TestClock::Uninstall();
    }
    // Moves the clock and runs what became due, with the turns' commits.
    void advance(uint64_t ms) {
        WBASELIB::TestClock::Advance(ms);
        loop->RunUntilIdle();
    }
    void turn() { loop->RunUntilIdle(); }
    static bool Logged(const std::string& part) {
        for (const auto& l : ConsoleLines()) {
            if (l.find(part) != std::string::npos) return true;
        }
        return false;
    }
    std::shared_ptr<zmplatform::UIWindow> makeWindow() {
        auto w = zmplatform::make<zmplatform::UIWindow>(zmplatform::UIScreen::mainScreen().bounds());
        w->makeKeyAndVisible();
        return w;
    }
    // One finger's input through the application.
    void touch(zmplatform::UIWindow* w, uint64_t id, zmplatform::UITouchPhase phase, zmplatform::CGPoint p) {
        zmplatform::UIEvent e(w, {{id, phase, p}});
        zmplatform::UIApplication::sharedApplication().sendEvent(e);
    }
    void tap(zmplatform::UIWindow* w, zmplatform::CGPoint p) {
        touch(w, 99, zmplatform::UITouchPhase::Began, p);
        touch(w, 99, zmplatform::UITouchPhase::Ended, p);
    }

    std::unique_ptr<zmplatform::MainLoop> loop;
};

}  // namespace uikittest
