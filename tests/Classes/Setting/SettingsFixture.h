// The settings screens' fixture: the screen-test harness over a copy of the app bundle (its
// texts and pictures; tests write their own deployment file into it), a scripted front service
// and app state behind SettingsServices, the usage events kept, a navigation stack to push on.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Classes/Base/AppDelegateState.h"
#include "Classes/Base/ParentViewController.h"
#include "Classes/Base/UIBGNavigationController.h"
#include "Classes/Base/ZMAppHUD.h"
#include "Classes/Setting/PrivateServerLoginInfos.h"
#include "Classes/Setting/SettingsServices.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/quartz/TextMeasurer.h"
#include "platform/shell/UITestHarness.h"
#include "platform/uikit/UIAlertController.h"
#include "tests/support/TestSupport.h"

namespace settingstest {

inline std::string Text(const char* key) { return ZMCommonString::getCommonStringByKey(key); }

// The app bundle copied once for the process, made the main bundle.
class BundleCopy : public ::testing::Environment {
public:
    void SetUp() override {
        root = std::make_unique<zmtest::TempDir>();
        std::filesystem::copy(ZM_APP_BUNDLE, root->path() / "bundle", std::filesystem::copy_options::recursive);
        const std::string option = "--bundle-dir=" + bundle();
        const char* argv[] = {"test_setting", option.c_str()};
        zmplatform::Bundle::setMainPathFromArguments(2, argv);
    }
    void TearDown() override { root.reset(); }
    std::string bundle() const { return root->str() + "/bundle"; }
    std::unique_ptr<zmtest::TempDir> root;
};

inline BundleCopy* g_bundle = static_cast<BundleCopy*>(::testing::AddGlobalTestEnvironment(new BundleCopy));

// The front service's records as the settings see them: the current server's address, port,
// type (0 default, 1 public at an address the user set, 2 private) and version; the entrance
// configuration answers as scripted, on the main queue.
struct FakeFront {
    enum class Answer { Public, Private, Fails, Never };
    std::string address, port;
    uint64_t type = 0;
    std::string version;
    bool cascade = false;
    Answer answer = Answer::Private;
    std::string answerVersion = "4.30";
    std::vector<std::string> calls;
    int requests = 0;
};

class SettingsFixture : public zmplatform::UITestHarness {
protected:
    void SetUp() override {
        // The report queue's thread lives for the process once started: started here.
        ZbXmlCreateWarmUp();
        zmplatform::UITestHarness::SetUp();
        zmplatform::TextMeasurer::setShared(std::make_shared<zmplatform::FixedTextMeasurer>());
        zmplatform::TextMeasurer::forgetKeptLayouts();
        state = std::make_shared<AppDelegateState>();
        state->setWindow(window);
        zmplatform::UIApplication::sharedApplication().setDelegate(state);
        zmplatform::UIApplication::sharedApplication().setSystemURLOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        AppDelegateState::flags().isOnMeetingRoom = false;
        AppDelegateState::flags().doNotDisturbInMeeting = true;
        auto& d = zmplatform::UserDefaults::standard();
        for (const char* key : {"config_settingMic", "config_settingCamera", "configNetWorkSwith",
                                PrivateServerLoginInfos::kDefaultsKey, "localFeatureVersion"})
            d.remove(key);
        d.set("configNetWorkSwith", zmplatform::Value(int64_t(1)));
        PrivateServerLoginInfos::reloadShared();
        installServices();
    }
    void TearDown() override {
        window->setRootViewController(nullptr);
        nav.reset();
        runUntilIdle();
        advance(5000);
        ZMAppHUD::reset();
        ParentViewController::forgetTopVC();
        SettingsServices::install(SettingsServices());
        zmplatform::UIApplication::sharedApplication().setSystemURLOpener(nullptr);
        zmplatform::UIApplication::sharedApplication().setDelegate(nullptr);
        state.reset();
        zmplatform::TextMeasurer::setShared(nullptr);
        zmplatform::TextMeasurer::forgetKeptLayouts();
        zmplatform::UITestHarness::TearDown();
    }
    static void ZbXmlCreateWarmUp();

    void installServices() {
        SettingsServices s;
        FakeFront* f = &front;
        s.isCascadeServer = [f] { return f->cascade; };
        s.bPublicLogin = [f] { return f->type != 2; };
        s.bSetAddress = [f] { return f->type != 0; };
        s.serverType = [f] { return f->type; };
        s.currentVersion = [f] { return f->version; };
        s.setCurrentServerType = [f](uint64_t t) {
            f->calls.push_back("type " + std::to_string(t));
            f->type = t;
        };
        s.updateCurrentServerAddr = [f](const std::string& a, const std::string& p) {
            f->calls.push_back("update " + a + ":" + p);
            f->address = a;
            f->port = p;
            f->type = 2;
            f->version.clear();
        };
        s.resetServerAddrToDefault = [f] {
            f->calls.push_back("default");
            f->address.clear();
            f->port.clear();
            f->type = 0;
        };
        s.resetServerAddressToOldAddress = [f](const std::string& a, const std::string& p) {
            f->calls.push_back("old " + a + ":" + p);
            f->address = a;
            f->port = p;
        };
        s.removeLoginServerAddress = [f](const std::string& a, const std::string& p) {
            f->calls.push_back("remove " + a + ":" + p);
        };
        s.requestEntranceConfig = [f] {
            ++f->requests;
            return zmplatform::rx::Signal<zmplatform::rx::Unit>::create([f](const auto& sub) {
                const FakeFront::Answer answer = f->answer;
                if (answer == FakeFront::Answer::Never) return zmplatform::rx::Disposable();
                zmplatform::DispatchQueue::main().async([f, sub, answer] {
                    if (answer == FakeFront::Answer::Fails) {
                        sub.sendError(zmplatform::Error("MeetingFrontErrorDomain", 666));
                        return;
                    }
                    if (answer == FakeFront::Answer::Public) {
                        f->type = 1;
                    } else {
                        f->version = f->answerVersion;
                    }
                    sub.sendCompleted();
                });
                return zmplatform::rx::Disposable();
            });
        };
        s.loginWithUnRegister = [this] { return anonymous; };
        s.lastNickName = [] { return std::string("Ada"); };
        s.accountAuthentication = [] { return std::string("tok+en/1="); };
        s.isLocalUserListener = [this] { return listener; };
        s.loginOut = [this] {
            ++logouts;
            return true;
        };
        s.postEvent = [this](const std::string& e) { events.push_back(e); };
        s.hasSimCard = [this] { return sim; };
        s.isEnableInterNet = [this] { return online; };
        s.isStandardEdition = [this] { return standard; };
        SettingsServices::install(std::move(s));
    }

    // Runs the main loop until done holds, for at most boundMs of real time (background work).
    bool Pump(const std::function<bool()>& done, int boundMs = 10000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
        while (std::chrono::steady_clock::now() < end) {
            runUntilIdle();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        runUntilIdle();
        return done();
    }

    void Push(const zmplatform::UIViewControllerRef& vc) {
        if (!nav) {
            nav = zmplatform::make<UIBGNavigationController>(vc);
            show(nav);
        } else {
            nav->pushViewController(vc, false);
        }
        advance(600);
    }

    template <class T = zmplatform::UIView>
    T* find(const std::string& id) {
        return dynamic_cast<T*>(window->viewWithAccessibilityIdentifier(id));
    }
    bool shows(const std::string& id) {
        zmplatform::UIView* v = find(id);
        if (!v || !v->window()) return false;
        for (zmplatform::UIView* p = v; p; p = p->superview())
            if (p->isHidden()) return false;
        return true;
    }
    zmplatform::UIAlertController* Alert() {
        zmplatform::UIViewController* vc = window->rootViewController().get();
        zmplatform::UIAlertController* found = nullptr;
        while (vc) {
            if (auto* a = dynamic_cast<zmplatform::UIAlertController*>(vc)) found = a;
            vc = vc->presentedViewController();
        }
        if (!found) {
            for (vc = ZMAppHUD::alertWindowVC(); vc; vc = vc->presentedViewController())
                if (auto* a = dynamic_cast<zmplatform::UIAlertController*>(vc)) found = a;
        }
        return found;
    }
    bool Press(zmplatform::UIAlertController* alert, const std::string& title) {
        if (!alert) return false;
        advance(1000);
        for (const auto& a : alert->actions())
            if (a->title() == title) {
                const bool pressed = alert->pressAction(a.get());
                advance(1000);
                return pressed;
            }
        return false;
    }

    FakeFront front;
    std::shared_ptr<AppDelegateState> state;
    std::shared_ptr<zmplatform::UINavigationController> nav;
    std::vector<std::string> events;
    std::vector<std::string> opened;
    bool anonymous = false;
    bool listener = false;
    bool sim = true;
    bool online = true;
    bool standard = true;
    int logouts = 0;
};

}  // namespace settingstest
