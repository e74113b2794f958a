// A screen-test fixture with the whole service behind it: a UITestHarness (test clock, main
// loop, device profile, key window) plus the fake meeting service (tools/meeting-sim) as a
// child process, its bundle as the app's bundle folder, and the app's own start-up
// (AppDelegate, the shared application's delegate, app()) run over them: the data container
// started from that bundle with the data folder as its working folder (dataDir() + "/"), the
// configured server port set to the sim's front server (what a private server or a URL login
// without a port uses), the web bridge (MeetingFrontManager) started over the sim's web API
// with the network state, the routes, the flags and signals. The public server needs nothing
// of the harness: the client reaches its default servers at the default port whatever is
// configured, and the sim's bundle names as its default server an address of its own where
// the front server listens at that port (sim.ready()["publicServer"]). The delegate's window
// is the harness's window (the launch guide or the start screen is its first root); the log
// level, the privacy notice (at launch and on the start screen's entries), the usage agent
// and the crash upload are left out (events() records what would be posted). TearDown runs
// the delegate's terminate, which releases the data container.
//
//   class SignInScreen : public zmtest::AppTestHarness {};
//   TEST_F(SignInScreen, ...) {
//       ... tap "Sign in" ...
//       ASSERT_TRUE(settle([&] { return screen->signedIn(); }));
//   }
//
// settle(pred) runs the main loop and waits in real time (bounded, like zmtest::WaitUntil) for
// the network work the sim answers, while the test clock stays where the test left it: time-outs
// of the client only pass when the test advances the clock.
//
// The bundle folder: the app's main bundle (zmplatform::Bundle::main) is fixed at its first use
// in a process, so every test of a suite shares one folder, made once per process and filled
// anew by each test's sim (the same files, with that sim's ports). A suite must not use the
// main bundle before its first AppTestHarness test starts.
//
// The suite defines ZM_MEETING_SIM as the sim program's path (see tests/e2e/CMakeLists.txt) and
// links zm_app, zm_core, zm_shell, zm_foundation and zm_MeetingmanagerAdaptor. Start the suite's tests from the main thread (the
// sim ends with the thread that started it).
#pragma once

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <vector>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h"
#include "Classes/App/AppDelegate.h"
#include "Classes/Base/Overlays/GQAmazingLoadingView.h"
#include "Classes/Base/ParentViewController.h"
#include "Classes/MeetingFront/Login/KDLoginRootViewController.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Bundle.h"
#include "platform/router/URLRouter.h"
#include "platform/shell/UITestHarness.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TestSupport.h"

#ifndef ZM_MEETING_SIM
#error "a suite using AppTestHarness defines ZM_MEETING_SIM as the meeting-sim program's path"
#endif

namespace zmtest {

class AppTestHarness : public zmplatform::UITestHarness {
protected:
    // Starts every worker of the dispatch pool's default and background lanes and waits until
    // all have run: the workers live for the process once started, so a suite whose fixture
    // counts the process's threads calls it before SetUp.
    static bool startDispatchPool() {
        const int width = static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
        auto started = std::make_shared<std::atomic<int>>(0);
        auto finished = std::make_shared<std::atomic<int>>(0);
        for (zmplatform::QoS qos : {zmplatform::QoS::Default, zmplatform::QoS::Background})
            for (int i = 0; i < width; ++i)
                zmplatform::DispatchQueue::global(qos).async([started, finished, width] {
                    ++*started;
                    WaitUntil([&] { return started->load() >= width; }, std::chrono::milliseconds(2000));
                    ++*finished;
                });
        return WaitUntil([&] { return finished->load() == 2 * width; });
    }

    void SetUp() override {
        WarmUpOnce();
        zmplatform::UITestHarness::SetUp();
        if (HasFatalFailure()) return;
        const std::string bundle = ProcessBundleFolder();
        ASSERT_EQ(zmplatform::Bundle::main().path(), bundle)
            << "the main bundle was fixed before the first AppTestHarness test";
        m_savedBundleEnv = std::getenv("ZM_BUNDLE_DIR") ? std::getenv("ZM_BUNDLE_DIR") : "";
        ::setenv("ZM_BUNDLE_DIR", bundle.c_str(), 1);
        SimProcess::Options options;
        options.program = ZM_MEETING_SIM;
        options.out = bundle;
        ASSERT_TRUE(sim.start(options)) << sim.error();
        startApp();
        ASSERT_TRUE(m_containerStarted) << "the data container did not start from " << bundle;
    }

    void TearDown() override {
        stopApp();
        if (sim.running()) EXPECT_EQ(sim.stop(), 0) << "the sim did not end cleanly";
        ::setenv("ZM_BUNDLE_DIR", m_savedBundleEnv.c_str(), 1);
        zmplatform::UITestHarness::TearDown();
    }

    // The services of the app's start-up here: the real ones, but the data folder as the
    // Documents folder, the harness's defaults and window, the front server's port set to the
    // sim's once the container started, no privacy notice and no usage agent.
    virtual AppServices appServices() {
        AppServices s = AppServices::defaults();
        s.userDefaults = &defaults();
        s.makeWindow = [this] { return window; };
        s.documentsPath = [this] { return dataDir(); };
        s.initDataContainer = [this, start = s.initDataContainer] {
            m_containerStarted = start();
            if (m_containerStarted) {
                CConfDataContainer& c = CConfDataContainer::getInstance();
                NetworkParam network;
                c.GetConfConfig()->ReadNetParam(network);
                network.bSetServerPort = 1;
                network.dwServerPort = sim.port("front");
                c.GetConfConfig()->WriteNetParam(network);
            }
            return m_containerStarted;
        };
        // The log level starts the logger's writer thread for the rest of the process (and
        // reads the main bundle before a test's sim has filled it): suites that log set it.
        s.setLogLevel = [](uint32_t) {};
        s.pushPrivacyHint = [] { return true; };
        s.startAnalytics = [] {};
        // The crash upload works on the report queue, whose thread outlives a test.
        s.crashUpload = [] {};
        s.postEvent = [this](const std::string& event) { m_events.push_back(event); };
        s.setNetState = [this](bool online) {
            MeetingFrontManager::instance().setNetState(online && reachability->probe() != zmplatform::kReachabilityNotReachable);
        };
        return s;
    }

    // The app's start-up as the process runs it at launch.
    virtual void startApp() {
        const std::string documents = dataDir() + "/Documents";
        std::filesystem::create_directories(documents);
        m_savedDocumentsEnv = std::getenv("ZM_DOCUMENTS_DIR") ? std::getenv("ZM_DOCUMENTS_DIR") : "";
        m_hadDocumentsEnv = std::getenv("ZM_DOCUMENTS_DIR") != nullptr;
        ::setenv("ZM_DOCUMENTS_DIR", documents.c_str(), 1);
        m_app = std::make_shared<AppDelegate>(appServices());
        zmplatform::UIApplication::sharedApplication().setDelegate(m_app);
        m_app->didFinishLaunching(zmplatform::UIApplication::sharedApplication());
        // The start screen's entries put up the privacy notice themselves, not through the
        // delegate's service: left out here as well (the launch's hooks kept otherwise).
        LoginRootHooks::current().pushPrivacyHint = [] {};
        loop->RunUntilIdle();
    }

    // As the app's termination: the filed requests dropped, then the delegate's terminate
    // (the web client's worker stopped, the container released); the environment put back.
    virtual void stopApp() {
        if (m_app) {
            MeetingFrontManager::instance().loginout();
            m_app->willTerminate(zmplatform::UIApplication::sharedApplication());
            loop->RunUntilIdle();
            m_app->setLoginRootViewController(nullptr);
            m_app->setWindow(nullptr);
            zmplatform::UIApplication::sharedApplication().setDelegate(nullptr);
            m_app.reset();
            m_containerStarted = false;
        }
        LoginRootHooks::install(LoginRootHooks::defaults());
        zmplatform::URLRouter::globalRoutes().removeAllRoutes();
        ParentViewController::forgetTopVC();
        GQAmazingLoadingView::resetShared();
        loop->RunUntilIdle();
        if (m_hadDocumentsEnv) ::setenv("ZM_DOCUMENTS_DIR", m_savedDocumentsEnv.c_str(), 1);
        else ::unsetenv("ZM_DOCUMENTS_DIR");
    }

    AppDelegate& app() { return *m_app; }
    // The usage events the app posted.
    const std::vector<std::string>& events() const { return m_events; }

    // Runs the main loop until pred holds, waiting in real time between turns for at most
    // bound; the test clock does not move. False when pred did not come to hold.
    bool settle(const std::function<bool()>& pred,
                std::chrono::milliseconds bound = std::chrono::milliseconds(10000)) {
        const auto deadline = std::chrono::steady_clock::now() + StretchedBound(bound);
        for (;;) {
            loop->RunUntilIdle();
            if (pred()) return true;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    SimProcess sim;

private:
    // One folder per process for the main bundle, removed when the process ends.
    static const std::string& ProcessBundleFolder() {
        struct Folder {
            std::string root;
            std::string bundle;
            Folder() {
                char pattern[] = "/tmp/zm-apptest-XXXXXX";
                const char* made = ::mkdtemp(pattern);
                root = made ? made : "/tmp";
                bundle = root + "/bundle";
                std::filesystem::create_directories(bundle);
                const std::string option = "--bundle-dir=" + bundle;
                const char* argv[] = {"apptest", option.c_str()};
                zmplatform::Bundle::setMainPathFromArguments(2, argv);
            }
            ~Folder() {
                std::error_code ignored;
                if (root != "/tmp") std::filesystem::remove_all(root, ignored);
            }
        };
        static Folder folder;
        return folder.bundle;
    }

    // Starts and releases the container once per process before the first test counts its
    // threads: the core keeps two worker threads for the rest of the process once started,
    // which the fixture's check would otherwise count as left behind by the first test.
    static void WarmUpOnce() {
        static const bool done = [] {
            const std::string root = ProcessBundleFolder() + "/../warm-up";
            std::filesystem::create_directories(root + "/Documents");
            {
                std::ofstream config(root + "/config.xml");
                config << "<root><DefaultServerList><Server>127.0.0.1</Server></DefaultServerList></root>";
            }
            const char* old = std::getenv("ZM_DOCUMENTS_DIR");
            const std::string saved = old ? old : "";
            ::setenv("ZM_DOCUMENTS_DIR", (root + "/Documents").c_str(), 1);
            CConfDataContainer& c = CConfDataContainer::getInstance();
            if (c.PreInit((root + "/config.xml").c_str(), root.c_str()) == 1 && c.Init("", root.c_str()) == 1) c.Release();
            if (old) ::setenv("ZM_DOCUMENTS_DIR", saved.c_str(), 1);
            else ::unsetenv("ZM_DOCUMENTS_DIR");
            return true;
        }();
        (void)done;
    }

    std::shared_ptr<AppDelegate> m_app;
    std::vector<std::string> m_events;
    bool m_containerStarted = false;
    bool m_hadDocumentsEnv = false;
    std::string m_savedDocumentsEnv;
    std::string m_savedBundleEnv;
};

}  // namespace zmtest
