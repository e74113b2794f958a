// A screen test with the app's delegate: an AppDelegateState whose window is the fixture's key
// window and which records the addresses the app hands to the system and those that reach its
// URL entry point, a plain root controller on that window, the privacy agreement forgotten,
// and helpers that find buttons by title in the window's tree and tap them through the script
// driver.
//
// EditionScope runs the conference data container with a config.xml of the given edition, so
// that the helpers reading a fresh client configuration see it; it puts the standard edition
// back before it releases the container (whose configuration object outlives the release).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Classes/Base/AppDelegateState.h"
#include "Classes/Utils/GlobalMethods/GlobalMethods.h"
#include "Classes/records/ClientConfigRecords.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/shell/UITestHarness.h"
#include "platform/uikit/Controls.h"
#include "platform/quartz/TextMeasurer.h"
#include "platform/uikit/UIAlertController.h"
#include "tests/Classes/Utils/AppBundleEnvironment.h"
#include "tests/support/TestSupport.h"

namespace zmtest {

class RecordingAppDelegate : public AppDelegateState {
public:
    // The app's URL entry point (the app opened with an address).
    bool openURL(zmplatform::UIApplication&, const std::string& url) override {
        entered.push_back(url);
        return true;
    }
    std::vector<std::string> entered;
    // The addresses the app handed to the system (the fixture's system opener).
    std::vector<std::string> opened;
};

class EditionScope {
public:
    EditionScope(int edition, const std::string& dataDir) {
        m_bundle.WriteFile("config.xml", "<root><Version>5.3.0</Version><ClientEdition>" + std::to_string(edition) +
                                             "</ClientEdition><DefaultServerList><Server>127.0.0.1</Server>"
                                             "</DefaultServerList></root>");
        auto& a = ConfDataContainerAdaptor::getInstance();
        a.setBundlePath(m_bundle.str());
        a.setStr_localDirPath(dataDir + "/");
        started = a.initDataContainer();
    }
    ~EditionScope() {
        auto& a = ConfDataContainerAdaptor::getInstance();
        if (started) SetEdition(1);
        a.releaseDataContainer();
        a.setBundlePath("");
    }
    // The client configuration read, its edition changed and written back.
    static void SetEdition(int edition) {
        auto config = ConfDataContainerAdaptor::getInstance().config();
        if (!config) return;
        ClientConfigObj c;
        config->ReadClientConfig(&c);
        c.edition = edition;
        config->WriteClientConfig(&c);
    }
    // Starts and releases the container once, so that the threads it leaves for the process
    // (the dispatch pool's, the timer thread) exist before a screen test counts threads, and
    // measures a first text.
    static size_t ThreadCount() {
        size_t n = 0;
        std::error_code ec;
        for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec); !ec && it != std::filesystem::directory_iterator();
             it.increment(ec))
            ++n;
        return n;
    }
    static void WarmUpOnce() {
        static const bool done = [] {
            TempDir data;
            bool ok;
            { EditionScope warm(1, data.str()); ok = warm.started; }
            // The first text measured starts the font matcher's short-lived threads: have them
            // come and go before a test counts threads (bounded wait, in real time).
            const size_t before = ThreadCount();
            zmplatform::TextMeasurer::shared()->sizeOf("x", zmplatform::UIFont::systemFontOfSize(12));
            for (int i = 0; i < 400 && ThreadCount() > before; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return ok;
        }();
        (void)done;
    }
    bool started = false;

private:
    TempDir m_bundle;
};

class AppScreenFixture : public zmplatform::UITestHarness {
protected:
    void SetUp() override {
        EditionScope::WarmUpOnce();
        zmplatform::UITestHarness::SetUp();
        if (HasFatalFailure()) return;
        app = std::make_shared<RecordingAppDelegate>();
        app->setWindow(window);
        zmplatform::UIApplication::sharedApplication().setDelegate(app);
        zmplatform::UIApplication::sharedApplication().setSystemURLOpener([a = app.get()](const std::string& url) {
            a->opened.push_back(url);
            return true;
        });
        root = zmplatform::make<zmplatform::UIViewController>();
        show(root);
        auto& defaults = zmplatform::UserDefaults::standard();
        defaults.remove(GlobalMethods::kPrivacyStatementKey);
        defaults.set("CFBundleVersion", zmplatform::Value("5.2.0.1"));
        m_threadsAtStart = EditionScope::ThreadCount();
    }
    void TearDown() override {
        if (root && root->presentedViewController()) {
            root->dismissViewController(false);
            runUntilIdle();
        }
        zmplatform::UIApplication::sharedApplication().setSystemURLOpener(nullptr);
        zmplatform::UIApplication::sharedApplication().setDelegate(nullptr);
        app.reset();
        root.reset();
        // A font used for the first time starts the font matcher's short-lived threads; on a
        // busy machine they may still be ending here (bounded wait, in real time).
        for (int i = 0; i < 400 && EditionScope::ThreadCount() > m_threadsAtStart; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        zmplatform::UITestHarness::TearDown();
    }

    // The first button of the window's tree (depth first, front views last) with that title.
    zmplatform::UIButton* ButtonTitled(const std::string& title) {
        zmplatform::UIButton* found = nullptr;
        Walk(window.get(), [&](zmplatform::UIView* v) {
            auto* b = dynamic_cast<zmplatform::UIButton*>(v);
            if (b && b->currentTitle() == title) found = b;
        });
        return found;
    }
    std::vector<std::string> ButtonTitles(zmplatform::UIView* under) {
        std::vector<std::string> titles;
        Walk(under, [&](zmplatform::UIView* v) {
            if (auto* b = dynamic_cast<zmplatform::UIButton*>(v)) titles.push_back(b->currentTitle());
        });
        return titles;
    }
    // Taps the button titled so at its centre, then lets a dismissal animation end.
    void TapTitled(const std::string& title) {
        zmplatform::UIButton* b = ButtonTitled(title);
        ASSERT_NE(b, nullptr) << "no button titled \"" << title << "\"";
        const zmplatform::CGRect r = b->convertRectToView(b->bounds(), nullptr);
        char line[64];
        std::snprintf(line, sizeof line, "tap @%.1f,%.1f", r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2);
        Run(line);
        advance(400);
    }
    // The alert the root presents; nullptr when none.
    zmplatform::UIAlertController* ShownAlert() const {
        return dynamic_cast<zmplatform::UIAlertController*>(root->presentedViewController());
    }

    std::shared_ptr<RecordingAppDelegate> app;
    std::shared_ptr<zmplatform::UIViewController> root;

private:
    size_t m_threadsAtStart = 0;
    template <class F>
    static void Walk(zmplatform::UIView* v, const F& f) {
        if (!v || v->isHidden()) return;
        f(v);
        for (const auto& s : v->subviews()) Walk(s.get(), f);
    }
};

}  // namespace zmtest
