// The address-book screens over the real view models, loaded through the web bridge from the
// fake web API on 127.0.0.1 (CompanyWebApi.h): the screen harness, the signed-in bridge, the
// application delegate's window (where the screens look for the address-book tab), and the tab
// itself in a tab bar as the home screen holds it.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h"
#include "Adaptor/PaasOnlineAdaptor/PaasOnlineAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/UserOnlineAdaptor.h"
#include "Classes/Base/UIBGNavigationController.h"
#include "Classes/Base/ZMAppHUD.h"
#include "Classes/MeetingFront/Contacts/Controller/ContactsViewController.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/records/AppShell.h"
#include "clientcommon/MeetingManager/MeetingMgrDefine.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileLocations.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/Adaptor/PaasOnlineAdaptor/PresenceDoubles.h"
#include "tests/Classes/MeetingFront/Contacts/CompanyWebApi.h"
#include "tests/Classes/MeetingFront/Contacts/ContactsScreenFixture.h"
#include "tests/peers/confroom/RoomRoad.h"
#include "tests/peers/webapi/FakeWebApi.h"
#include "tests/support/TestSupport.h"

namespace contacts_test {

// The app's main bundle is fixed at its first use: one folder for the whole program, set up
// before the first screen harness (which points $ZM_BUNDLE_DIR at a folder per test).
class BundleFolder : public ::testing::Environment {
public:
    void SetUp() override {
        ::setenv("ZM_BUNDLE_DIR", folder.str().c_str(), 1);
        (void)zmplatform::Bundle::main();
        // The framework's process-wide threads (the logger's among them) start with the first
        // container: start them here, before the harness counts threads.
        zmpeer::ContainerSides sides;
        if (sides.StartContainer(zmpeer::kLocalServerConfig)) sides.Finish();
    }
    zmtest::TempDir folder;
};

class WindowDelegate : public zmplatform::UIApplicationDelegate {
public:
    explicit WindowDelegate(std::weak_ptr<zmplatform::UIWindow> w) : m_window(std::move(w)) {}
    zmplatform::UIWindowRef window() const override { return m_window.lock(); }

private:
    std::weak_ptr<zmplatform::UIWindow> m_window;
};

class AddressBookScreen : public ContactsScreen {
protected:
    void SetUp() override {
        ContactsScreen::SetUp();
        if (HasFatalFailure()) return;
        namespace api = meetingmanager::RequestApiUrl;
        delegate = std::make_shared<WindowDelegate>(window);
        zmplatform::UIApplication::sharedApplication().setDelegate(delegate);
        AppDelegateFlags::shared()->isLogOut = false;
        ASSERT_TRUE(sides.StartContainer(zmpeer::kLocalServerConfig));
        web.SetReply("/oauth/token", zmtest::ScriptedReply{200, zmtest::TokenReplyJson("A1", "R1")});
        web.SetFallback([this](const zmtest::RecordedRequest& r) { return company.Answer(r); });
        {
            // The web bridge reads the main bundle, fixed at its first use (BundleFolder).
            std::ofstream cfg(zmplatform::Bundle::main().path() + "/meetingMgrCfg.xml");
            cfg << zmtest::MeetingMgrConfigXml("client-id", "client-s3cret", {{api::QUERY_TOKEN, web.BaseUrl() + "/oauth/token"}},
                                              {{api::GROUPS, web.BaseUrl() + "/api/groups"},
                                               {api::QUERY_COMPANY_USERS, web.BaseUrl() + "/api/users"},
                                               {api::QUERY_COMPANY_DEPARTMENTS, web.BaseUrl() + "/api/depts"}});
        }
        std::error_code ignored;
        std::filesystem::remove(zmplatform::DocumentsDirectory() + "/meetingMgrCfg.xml", ignored);
        zmplatform::UserDefaults::standard().set("MeetingFrontURL", zmplatform::Value());
        f.setRequestTimeOut(MeetingFrontManager::kDefaultTimeOut);
        f.setTimeOutBlock(nullptr);
        f.initManager();
        ASSERT_TRUE(f.isReady());
        bool signedIn = false;
        ASSERT_NE(f.accessUser("alice", "pw", "password", [&](uint32_t, bool ok, int64_t) { signedIn = ok; }), 0);
        ASSERT_TRUE(Pump([&] { return signedIn; }));
        web.ClearRequests();
        auto me = std::make_shared<tagUserInfoObj>();
        me->userId = 1;
        MeetingFrontService::instance().setUserInfoObj(me);
        paas = PaasOnlineAdaptor::initWithPaasOnline(&platform);
        paas->setUserOnlineAdaptor(UserOnlineAdaptor::initWithUserOnline(&presence));
        ContactsViewModel::setPresenceAdaptor(paas);
        reloadToken = zmplatform::NotificationCenter::defaultCenter().addObserver(
            ContactsViewModel::kContactsDataReload, nullptr, zmplatform::DispatchQueue(),
            [this](const zmplatform::Notification&) { ++reloads; });
        company.users = 6;
        company.rootUsers = 4;  // 2, 3 and 4 at the root (1 is the signed-in user)
        company.depts = {{11, "A"}, {12, "B"}};
        company.groups = {{5, "team", "Group", {2, 3}}, {6, "ops", "Group", {4}}};
    }

    void TearDown() override {
        if (tabs && tabs->presentedViewController()) tabs->dismissViewController(false);
        tabs.reset();
        tab.reset();
        tabNav.reset();
        runUntilIdle();
        reloadToken.reset();
        ContactsViewModel::setPresenceAdaptor(nullptr);
        if (paas) paas->setUserOnlineAdaptor(nullptr);
        paas.reset();
        MeetingFrontService::instance().setUserInfoObj(nullptr);
        f.loginout();
        f.exit();
        ZMAppHUD::reset();
        advance(60 * 60 * 1000);
        web.Stop();
        sides.Finish();
        AppDelegateFlags::setShared(nullptr);
        zmplatform::UIApplication::sharedApplication().setDelegate(nullptr);
        delegate.reset();
        ContactsScreen::TearDown();
    }

    // Runs the main loop until pred holds (the web answers come from the fake's threads), at
    // most 20 s of real time; the test clock goes 1 ms a turn, so that transitions end (far
    // below the bridge's and the load's time-outs in that time).
    bool Pump(const std::function<bool()>& pred) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            advance(1);
            if (pred()) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // The home screen's tab bar with the address-book tab, its view loaded (its first load
    // started); with wait, until that load has ended.
    void ShowTab(bool wait = true) {
        tab = zmplatform::make<ContactsViewController>();
        tab->setTitle("addressbook");
        tabNav = zmplatform::make<UIBGNavigationController>(tab);
        tabs = zmplatform::make<zmplatform::UITabBarController>();
        tabs->setViewControllers({tabNav});
        show(tabs);
        advance(500);
        if (wait) WaitForLoad();
    }
    // Until the address book's current load has ended and the screens heard of it.
    void WaitForLoad() {
        ASSERT_TRUE(Pump([&] { return !tab->contactsViewModel()->isLoading(); }));
        advance(500);
    }
    // The controller presented last over the tab bar (the tab bar when none is).
    zmplatform::UIViewController* TopPresented() {
        zmplatform::UIViewController* top = tabs.get();
        while (top && top->presentedViewController()) top = top->presentedViewController();
        return top;
    }
    bool BusyShown() {
        auto hud = ZMAppHUD::hud();
        return hud && hud->isShowing() && hud->mode() == zmplatform::ProgressHUDMode::Indeterminate;
    }
    // The identifiers of a section's rows.
    static std::vector<std::string> RowIds(zmplatform::UITableView& t, long section) {
        std::vector<std::string> ids;
        for (long r = 0; r < t.numberOfRowsInSection(section); ++r) {
            zmplatform::UITableViewCell* cell = t.cellForRowAtIndexPath(zmplatform::NSIndexPath::forRow(r, section));
            ids.push_back(cell ? cell->accessibilityIdentifier() : "(off screen)");
        }
        return ids;
    }
    size_t Requests(const std::string& path) {
        size_t n = 0;
        for (const auto& r : web.Requests()) n += r.path == path;
        return n;
    }

    std::shared_ptr<WindowDelegate> delegate;
    zmpeer::ContainerSides sides;
    zmtest::FakeWebApi web;
    MeetingFrontManager& f = MeetingFrontManager::instance();
    Company company;
    presencetest::RecordingPaasOnline platform;
    presencetest::RecordingUserOnline presence;
    std::shared_ptr<PaasOnlineAdaptor> paas;
    int reloads = 0;
    zmplatform::NotificationToken reloadToken;
    std::shared_ptr<ContactsViewController> tab;
    std::shared_ptr<UIBGNavigationController> tabNav;
    std::shared_ptr<zmplatform::UITabBarController> tabs;
};

}  // namespace contacts_test
