// A screen fixture with the app's delegate: every service of the start-up answered by a quiet
// stand-in that records its name (calls), the fixture's own defaults, Info.plist and strings.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Classes/App/AppDelegate.h"
#include "Classes/Base/ParentViewController.h"
#include "Classes/records/OEMInfoRecord.h"
#include "platform/router/URLRouter.h"
#include "platform/shell/UITestHarness.h"
#include "tests/support/TextWarmUp.h"

namespace apptest {

class AppFixture : public zmplatform::UITestHarness {
protected:
    void SetUp() override {
        zmtest::WarmUpTextOnce();
        m_threads = zmtest::TextWarmUpProbe::Count();
        UITestHarness::SetUp();
        goldenFolder = ZM_APP_GOLDEN_DIR;
        info = zmplatform::Value::Dict{{"CFBundleIdentifier", zmplatform::Value("com.kaldo.meeting")},
                                       {"CFBundleVersion", zmplatform::Value("5.2.0.1")}};
        strings = {{"SupportLanguage", "zh;en"}, {"start", "Start"}, {"newFeature_title0", "Title 0"},
                   {"newFeature_title1", "Title 1"}};
        language = "en-US";
    }

    void TearDown() override {
        if (app) {
            app->setWindow(nullptr);
            app->setLoginRootViewController(nullptr);
            zmplatform::UIApplication::sharedApplication().setDelegate(nullptr);
            app.reset();
        }
        ParentViewController::forgetTopVC();
        zmplatform::URLRouter::globalRoutes().removeAllRoutes();
        zmtest::SettleThreads(m_threads);
        UITestHarness::TearDown();
    }

    // Quiet services: each records its name; the container starts (containerStarts), the
    // OEM record equals the stored one (oemEqual).
    AppServices Services() {
        AppServices s;
        s.trace = [this](const std::string& name) { calls.push_back(name); };
        s.userDefaults = &defaults();
        s.infoDictionary = [this] { return zmplatform::Value(info); };
        s.localizedString = [this](const std::string& key) {
            auto it = strings.find(key);
            return it == strings.end() ? key : it->second;
        };
        s.preferredLanguage = [this] { return language; };
        s.initDataContainer = [this] { return containerStarts; };
        s.isStandardEdition = [] { return true; };
        s.isEqualOemInfo = [this](const tagOEMInfoObj&) { return oemEqual; };
        s.monitorReachability = [this](std::function<void(int)> changed) { reachabilityChanged = std::move(changed); };
        s.setNetState = [this](bool on) { netStates.push_back(on); };
        s.meetingStep = [this] { return meetingStep; };
        s.publicLogin = [this] { return publicLogin; };
        s.appStep = [this] { return appStep; };
        s.documentsPath = [this] { return dataDir() + "/Documents"; };
        s.setLocalDir = [this](const std::string& dir) { localDir = dir; };
        return s;
    }

    // Makes the delegate the application's and launches it; the harness draws its window.
    void Launch(AppServices s) {
        app = std::make_shared<AppDelegate>(std::move(s));
        zmplatform::UIApplication::sharedApplication().setDelegate(app);
        ASSERT_TRUE(app->didFinishLaunching(zmplatform::UIApplication::sharedApplication()));
        window = app->window();
        runUntilIdle();
    }
    void Launch() { Launch(Services()); }

    std::shared_ptr<AppDelegate> app;
    std::vector<std::string> calls;
    zmplatform::Value::Dict info;
    std::map<std::string, std::string> strings;
    std::string language;
    std::string localDir;
    bool containerStarts = true;
    bool oemEqual = true;
    uint64_t meetingStep = 0;
    bool publicLogin = true;
    int32_t appStep = 0;
    std::vector<bool> netStates;
    std::function<void(int)> reachabilityChanged;

private:
    size_t m_threads = 0;
};

}  // namespace apptest
