// The phone-book screens' fixture: a screen harness with the app's window as the delegate's,
// stand-in pictures in the bundle, the text tip readable, and a recorder of what the calling page
// writes to the room.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Base/ZMAppHUD.h"
#include "platform/contactstore/ContactStore.h"
#include "Classes/MeetingInside/PhoneCall/PhoneCallingViewController.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/Utils/Log/ZMLog.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Bundle.h"
#include "tests/support/TestSupport.h"
#include "platform/quartz/TextMeasurer.h"
#include "platform/shell/UITestHarness.h"

namespace phonecalltest {

inline std::string Text(const char* key) { return ZMCommonString::getCommonStringByKey(key); }

inline PhoneCallModel Entry(std::string name, std::string number) {
    PhoneCallModel m;
    m.name = std::move(name);
    m.phoneNumber = std::move(number);
    return m;
}

class WindowDelegate : public zmplatform::UIApplicationDelegate {
public:
    explicit WindowDelegate(std::weak_ptr<zmplatform::UIWindow> w) : m_window(std::move(w)) {}
    zmplatform::UIWindowRef window() const override { return m_window.lock(); }

private:
    std::weak_ptr<zmplatform::UIWindow> m_window;
};

// One invitation or hang-up as the page wrote it.
struct Written {
    bool invite;
    std::vector<std::pair<std::string, std::string>> callees;  // name, number
};

class PhoneCallScreenTest : public zmplatform::UITestHarness {
protected:
    void SetUp() override {
        StartLongLivedThreads();
        UITestHarness::SetUp();
        zmplatform::TextMeasurer::setShared(std::make_shared<zmplatform::FixedTextMeasurer>());
        zmplatform::TextMeasurer::forgetKeptLayouts();
        zmplatform::UIApplication::sharedApplication().setDelegate(std::make_shared<WindowDelegate>(window));
        goldenFolder = ZM_PHONECALL_GOLDEN_DIR;
        using zmplatform::Bitmap;
        Bitmap user(68, 68, 0xFFFFFFFF), group(68, 68, 0xFFB0C4DE);
        for (int i = 20; i < 48; ++i) user.at(i, i) = user.at(67 - i, i) = 0xFF44526B;
        WritePicture("call_user", user);
        WritePicture("call_group_user", group);
        WritePicture("callbtn_refuse", Bitmap(60, 60, 0xFFE5484D));
        WritePicture("callbtn_refuse_press", Bitmap(60, 60, 0xFFA02A2E));
        WritePicture("check_on", Bitmap(18, 18, 0xFF3290F6));
        WritePicture("check_off", Bitmap(18, 18, 0xFFA1A3A8));
        WritePicture("synchronous_phonebook", Bitmap(40, 40, 0xFF3290F6));
        WritePicture("more_icon", Bitmap(22, 22, 0xFF28282D));
    }
    // The log writer and the dispatch pool's workers outlive a test: started (the pool filled to
    // its width) before the harness counts the threads, they are not taken for threads left
    // behind.
    static void StartLongLivedThreads() {
        ZMLogInfo("phone-book screen test");
        const uint32_t width = zmplatform::GetDispatchPoolStats().width;
        auto started = std::make_shared<std::atomic<uint32_t>>(0);
        auto finished = std::make_shared<std::atomic<uint32_t>>(0);
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (uint32_t i = 0; i < width; ++i)
            zmplatform::DispatchQueue::global().async([=] {
                ++*started;
                while (started->load() < width && std::chrono::steady_clock::now() < bound) std::this_thread::yield();
                ++*finished;
            });
        ASSERT_TRUE(zmtest::WaitUntil([&] { return finished->load() == width; }));
    }
    void WritePicture(const std::string& name, const zmplatform::Bitmap& b) {
        std::filesystem::create_directories(zmplatform::Bundle::main().path());
        std::ofstream(zmplatform::Bundle::main().path() + "/" + name + ".png", std::ios::binary)
            << zmplatform::EncodePng(b);
    }
    void TearDown() override {
        root.reset();
        zmplatform::UIApplication::sharedApplication().setDelegate(nullptr);
        if (zmplatform::Bundle::main().path() != bundleDir() &&
            zmplatform::Bundle::main().path().rfind("/tmp/zm-uitest-", 0) == 0) {
            std::error_code ignored;
            std::filesystem::remove_all(zmplatform::Bundle::main().path(), ignored);
        }
        ZMAppHUD::reset();
        zmplatform::TextMeasurer::setShared(nullptr);
        zmplatform::TextMeasurer::forgetKeptLayouts();
        UITestHarness::TearDown();
    }

    // The calling page for entries, presented without animation over a plain root, its writes
    // recorded into written.
    std::shared_ptr<PhoneCallingViewController> Calling(const std::vector<PhoneCallModel>& entries) {
        if (!root) {
            root = zmplatform::make<zmplatform::UIViewController>();
            show(root);
        }
        auto page = zmplatform::make<PhoneCallingViewController>();
        page->setModels(entries);
        page->setCallWriter(Recorder());
        root->presentViewController(page, false);
        runUntilIdle();
        return page;
    }
    PhoneCallingViewController::CallWriter Recorder() {
        return [this](bool invite, const PhoneCallingViewController::Callees& callees) {
            Written w{invite, {}};
            for (const auto& c : callees) w.callees.emplace_back(c->strNickName, c->strPhoneNumber);
            written.push_back(std::move(w));
            return int64_t{0};
        };
    }
    // The text tip shown now ("" without one).
    static std::string Tip() {
        auto hud = ZMAppHUD::hud();
        return hud && !hud->isHidden() && hud->superview() && hud->label() ? hud->label()->text() : "";
    }
    bool Showing(const std::shared_ptr<PhoneCallingViewController>& page) const {
        return root && root->presentedViewController() == page.get();
    }

    std::shared_ptr<zmplatform::UIViewController> root;
    std::vector<Written> written;
};

}  // namespace phonecalltest
