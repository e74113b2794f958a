// A GoogleTest fixture for screens: a frozen test clock, a main loop on the test's thread, a
// device profile (a phone of 375 x 667 points at scale 2 without safe-area insets unless
// profile() says otherwise, e.g. Profile::of(UIDeviceProfile::notchPhone())),
// temporary data and bundle folders ($ZM_DATA_DIR and $ZM_BUNDLE_DIR point at them while the
// test runs), an in-memory defaults store, a fake reachability (Wi-Fi) as the shared manager,
// and a key window of the screen's size.
//
// The test drives it with tap, type, advance and runUntilIdle (or the script driver itself),
// and compares pictures with expectPicture: the key window drawn now against
// "<goldenFolder>/<name>.png" within a tolerance (the share of pixels that may differ). With
// $ZM_UPDATE_GOLDENS=1 the picture is written as the new golden instead.
//
// TearDown gives the window up and checks that it is gone and that no thread was left behind,
// then destroys the loop (dropping its timers) and puts the clock, the profile, the
// environment and the shared reachability back.
//
// Header only: only test programs include it (it needs GoogleTest).
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framecore/base/WTime.h"
#include "platform/MainLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "platform/shell/Presenter.h"
#include "platform/shell/ScriptDriver.h"
#include "platform/uikit/UIApplication.h"
#include "platform/video/PlatformInfo.h"

namespace zmplatform {

class UITestHarness : public ::testing::Test {
protected:
    struct Profile {
        double width = 375;
        double height = 667;
        double scale = 2;
        DeviceIdiom idiom = DeviceIdiom::Phone;
        UIEdgeInsets safeArea;      // the screen's safe-area insets
        std::string systemVersion;  // empty: the default
        // The profile of a device of the view layer (UIDeviceProfile::notchPhone(), ...).
        static Profile of(const UIDeviceProfile& d) {
            return Profile{d.width, d.height, d.scale, d.idiom, d.safeArea, d.systemVersion};
        }
    };
    virtual Profile profile() const { return Profile(); }

    // Names of this process's threads now, leaving out pango's own (it matches fonts on a
    // thread of its own, "[pango] ...", started on first use and ended when it likes).
    static std::vector<std::string> Threads() {
        std::vector<std::string> names;
        if (DIR* d = opendir("/proc/self/task")) {
            while (dirent* e = readdir(d)) {
                if (e->d_name[0] == '.') continue;
                std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
                std::string name;
                std::getline(comm, name);
                if (name.rfind("[pango]", 0) == 0) continue;
                names.push_back(name);
            }
            closedir(d);
        }
        return names;
    }
    static std::string Joined(const std::vector<std::string>& names) {
        std::string out;
        for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
        return out;
    }

    void SetUp() override {
#if defined(__SANITIZE_THREAD__)
        // ThreadSanitizer starts a helper thread of its own at the process's first thread
        // start; have it started before the threads are counted.
        std::thread([] {}).join();
#endif
        m_threadsBefore = Threads();
        WBASELIB::TestClock::Install(true);
        const Profile p = profile();
        auto& info = PlatformInfo::shared();
        info.setBounds({0, 0, p.width, p.height});
        info.setScreenScale(p.scale);
        info.setIdiom(p.idiom);
        if (!p.systemVersion.empty()) info.setSystemVersion(p.systemVersion);
        UIScreen::mainScreen().setSafeAreaInsets(p.safeArea);
        char pattern[] = "/tmp/zm-uitest-XXXXXX";
        const char* made = mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        m_root = made;
        std::filesystem::create_directories(dataDir());
        std::filesystem::create_directories(bundleDir());
        std::filesystem::create_directories(snapshotDir());
        SaveEnv("ZM_DATA_DIR", m_savedData);
        SaveEnv("ZM_BUNDLE_DIR", m_savedBundle);
        setenv("ZM_DATA_DIR", dataDir().c_str(), 1);
        setenv("ZM_BUNDLE_DIR", bundleDir().c_str(), 1);
        reachability = std::make_shared<FakeReachability>(kReachabilityViaWiFi);
        ReachabilityManager::setShared(reachability);
        loop = std::make_unique<MainLoop>();
        clock = std::make_unique<TestClockScript>(*loop);
        ScriptDriver::Options options;
        options.snapshotFolder = snapshotDir();
        driver = std::make_unique<ScriptDriver>(*clock, options);
        window = make<UIWindow>(UIScreen::mainScreen().bounds());
        window->makeKeyAndVisible();
        runUntilIdle();
    }

    void TearDown() override {
        UIDevice::currentDevice().setOrientation(UIDeviceOrientation::Portrait);
        if (window) {
            window->setRootViewController(nullptr);
            std::weak_ptr<UIWindow> gone = window;
            window.reset();
            loop->RunUntilIdle();
            EXPECT_TRUE(gone.expired()) << "the test kept the key window alive";
        }
        loop->RunUntilIdle();
        driver.reset();
        clock.reset();
        loop.reset();
        EXPECT_TRUE(UIApplication::sharedApplication().windows().empty()) << "a window was left behind";
        UIApplication::sharedApplication().reset();
        ReachabilityManager::setShared(nullptr);
        reachability.reset();
        PlatformInfo::shared().reset();
        UIScreen::mainScreen().setSafeAreaInsets({});
        WBASELIB::TestClock::Uninstall();
        RestoreEnv("ZM_DATA_DIR", m_savedData);
        RestoreEnv("ZM_BUNDLE_DIR", m_savedBundle);
        std::error_code ignored;
        if (!m_root.empty()) std::filesystem::remove_all(m_root, ignored);
        // A thread joined a moment ago can stay listed until the kernel has reaped it (seen
        // under load): give such a thread a bounded moment to go before calling it left behind.
        std::vector<std::string> after = Threads();
        for (int i = 0; i < 200 && after.size() > m_threadsBefore.size(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            after = Threads();
        }
        EXPECT_LE(after.size(), m_threadsBefore.size())
            << "the test left a thread behind: before " << Joined(m_threadsBefore) << "; after " << Joined(after);
    }

    std::string dataDir() const { return m_root + "/data"; }
    std::string bundleDir() const { return m_root + "/bundle"; }
    std::string snapshotDir() const { return m_root + "/snapshots"; }
    UserDefaults& defaults() { return m_defaults; }

    // Puts a controller at the root of the key window and lets the loop settle.
    void show(const std::shared_ptr<UIViewController>& root) {
        window->setRootViewController(root);
        runUntilIdle();
    }
    void runUntilIdle() { clock->advance(0); }
    void advance(uint32_t ms) { clock->advance(ms); }
    void tap(const std::string& id) { Run("tap " + id); }
    void tap(CGPoint p) {
        std::string why;
        EXPECT_TRUE(driver->injector().tap(InputTarget::at(p), &why)) << why;
    }
    void type(const std::string& text) {
        std::string why;
        EXPECT_TRUE(driver->injector().type(text, &why)) << why;
    }
    // One script line, expected to work.
    void Run(const std::string& line) {
        ScriptDriver::Result r = driver->runLine(line);
        EXPECT_TRUE(r.ok) << line << ": " << r.error;
    }
    void expectPicture(const std::string& name, double tolerance) {
        ASSERT_FALSE(goldenFolder.empty()) << "set goldenFolder first";
        const Bitmap picture = RenderWindow(*window);
        const std::string path = goldenFolder + "/" + name + ".png";
        const char* update = std::getenv("ZM_UPDATE_GOLDENS");
        if (update && std::string(update) == "1") {
            std::string why;
            EXPECT_TRUE(WriteSnapshot(picture, goldenFolder, name, &why)) << why;
            return;
        }
        std::string why;
        EXPECT_TRUE(MatchesGoldenPicture(picture, path, tolerance, &why)) << why;
    }

    std::unique_ptr<MainLoop> loop;
    std::unique_ptr<TestClockScript> clock;
    std::unique_ptr<ScriptDriver> driver;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<FakeReachability> reachability;
    std::string goldenFolder;

private:
    static void SaveEnv(const char* name, std::optional<std::string>& saved) {
        const char* v = std::getenv(name);
        saved = v ? std::optional<std::string>(v) : std::nullopt;
    }
    static void RestoreEnv(const char* name, const std::optional<std::string>& saved) {
        if (saved)
            setenv(name, saved->c_str(), 1);
        else
            unsetenv(name);
    }

    std::vector<std::string> m_threadsBefore;
    std::string m_root;
    std::optional<std::string> m_savedData, m_savedBundle;
    UserDefaults m_defaults;
};

}  // namespace zmplatform
