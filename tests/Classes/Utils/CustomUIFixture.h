// A phone screen (UITestHarness) with a plain root controller, the console lines of the view
// layer, and coloured test icons written into the process's main bundle (fixed for the whole
// run by AppBundleEnvironment) under the names the custom views ask for.
#pragma once

#include <string>
#include <vector>

#include "platform/Console.h"
#include "platform/quartz/Image.h"
#include "platform/shell/Presenter.h"
#include "platform/shell/UITestHarness.h"
#include "platform/uikit/UIViewController.h"
#include "tests/Classes/Utils/AppBundleEnvironment.h"

namespace customuitest {

inline std::vector<std::string>& ConsoleLines() {
    static std::vector<std::string> lines;
    return lines;
}
inline void CaptureConsole(const char* line) { ConsoleLines().emplace_back(line); }

inline bool ConsoleHas(const std::string& part) {
    for (const auto& l : ConsoleLines())
        if (l.find(part) != std::string::npos) return true;
    return false;
}

class CustomUIFixture : public zmplatform::UITestHarness {
protected:
    void SetUp() override {
        zmplatform::UITestHarness::SetUp();
        if (HasFatalFailure()) return;
        ConsoleLines().clear();
        zmplatform::ConsoleSetSink(&CaptureConsole);
        goldenFolder = ZM_APPUTILS_GOLDEN_DIR;
        root = zmplatform::make<zmplatform::UIViewController>();
        root->view()->setBackgroundColor(zmplatform::UIColor::whiteColor());
        show(root);
    }
    void TearDown() override {
        if (root && root->presentedViewController()) {
            root->dismissViewController(false);
            runUntilIdle();
        }
        root.reset();
        zmplatform::ConsoleSetSink(nullptr);
        zmplatform::UITestHarness::TearDown();
    }

    // An icon of one colour, w x h pixels, as "<name>@2x.png" in the main bundle.
    void writeIcon(const std::string& name, uint32_t argb, int w = 84, int h = 84) {
        zmplatform::Bitmap b(w, h, argb);
        std::string why;
        ASSERT_TRUE(zmplatform::WriteSnapshot(b, zmtest::g_appBundle->bundle(), name + "@2x", &why)) << why;
    }

    // The centre of view in window coordinates.
    static zmplatform::CGPoint centreOf(const zmplatform::UIView& v) {
        const zmplatform::CGRect b = v.bounds();
        return v.convertPointToView({b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2}, nullptr);
    }

    std::shared_ptr<zmplatform::UIViewController> root;
};

}  // namespace customuitest
