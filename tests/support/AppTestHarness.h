// A screen-test fixture with the whole service behind it: a UITestHarness (test clock, main
// loop, device profile, key window) plus the fake meeting service (tools/meeting-sim) as a
// child process, its bundle as the app's bundle folder, and the conference data container
// started from that bundle as the app's start-up starts it, then the web bridge
// (MeetingFrontManager) started over the sim's web API with the network state.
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
// links zm_core, zm_shell, zm_foundation and zm_MeetingmanagerAdaptor. Start the suite's tests from the main thread (the
// sim ends with the thread that started it).
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "platform/foundation/Bundle.h"
#include "platform/shell/UITestHarness.h"
#include "tests/support/SimProcess.h"

#ifndef ZM_MEETING_SIM
#error "a suite using AppTestHarness defines ZM_MEETING_SIM as the meeting-sim program's path"
#endif

namespace zmtest {

class AppTestHarness : public zmplatform::UITestHarness {
protected:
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
        ASSERT_TRUE(startDataContainer()) << "the data container did not start from " << bundle;
        startWebBridge();
    }

    void TearDown() override {
        stopWebBridge();
        stopDataContainer();
        if (sim.running()) EXPECT_EQ(sim.stop(), 0) << "the sim did not end cleanly";
        ::setenv("ZM_BUNDLE_DIR", m_savedBundleEnv.c_str(), 1);
        zmplatform::UITestHarness::TearDown();
    }

    // Starts the conference data container as the app's start-up does: the bundle's config.xml,
    // the data folder, the Documents folder as its working folder, and the front server's port
    // (the sim's) in its network settings. The app's own start-up through the data container's
    // adaptor takes this function's place once that adaptor is built.
    virtual bool startDataContainer() {
        const std::string documents = dataDir() + "/Documents";
        std::filesystem::create_directories(documents);
        m_savedDocumentsEnv = std::getenv("ZM_DOCUMENTS_DIR") ? std::getenv("ZM_DOCUMENTS_DIR") : "";
        m_hadDocumentsEnv = std::getenv("ZM_DOCUMENTS_DIR") != nullptr;
        ::setenv("ZM_DOCUMENTS_DIR", documents.c_str(), 1);
        CConfDataContainer& c = CConfDataContainer::getInstance();
        const std::string config = zmplatform::Bundle::main().path() + "/config.xml";
        if (c.PreInit(config.c_str(), dataDir().c_str()) != 1 || c.Init("", dataDir().c_str()) != 1) return false;
        m_containerStarted = true;
        NetworkParam network;
        c.GetConfConfig()->ReadNetParam(network);
        network.bSetServerPort = 1;
        network.dwServerPort = sim.port("front");
        c.GetConfConfig()->WriteNetParam(network);
        return true;
    }

    // The web bridge as start-up starts it after the container: the API-address file from the
    // sim's bundle, the web client over the container's web request component, then the
    // network state.
    virtual void startWebBridge() {
        MeetingFrontManager& web = MeetingFrontManager::instance();
        web.initManager();
        web.setNetState(reachability->probe() != zmplatform::kReachabilityNotReachable);
    }

    // As the app's termination: the filed requests dropped, the web client's worker stopped.
    virtual void stopWebBridge() {
        MeetingFrontManager& web = MeetingFrontManager::instance();
        web.loginout();
        web.exit();
        loop->RunUntilIdle();
    }

    // Releases the container (after letting what it posted run) and puts the environment back.
    virtual void stopDataContainer() {
        if (m_containerStarted) {
            CConfDataContainer::getInstance().Release();
            loop->RunUntilIdle();
            m_containerStarted = false;
        }
        if (m_hadDocumentsEnv) ::setenv("ZM_DOCUMENTS_DIR", m_savedDocumentsEnv.c_str(), 1);
        else ::unsetenv("ZM_DOCUMENTS_DIR");
    }

    // Runs the main loop until pred holds, waiting in real time between turns for at most
    // bound; the test clock does not move. False when pred did not come to hold.
    bool settle(const std::function<bool()>& pred,
                std::chrono::milliseconds bound = std::chrono::milliseconds(10000)) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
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

    bool m_containerStarted = false;
    bool m_hadDocumentsEnv = false;
    std::string m_savedDocumentsEnv;
    std::string m_savedBundleEnv;
};

}  // namespace zmtest
