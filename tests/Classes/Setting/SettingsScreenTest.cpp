// The settings screen in its four contexts: the rows by context, server kind and role, their
// detail texts, the switches and what they store, the header and the log-out, the usage events;
// and the two cells' rules.
#include <gtest/gtest.h>

#include <thread>

#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/Setting/KALDOSettingsViewController.h"
#include "Classes/Setting/PrivateServerLoginInfos.h"
#include "Classes/Setting/SetInternetViewController.h"
#include "Classes/Setting/SettingsCell.h"
#include "Classes/records/ZMAppGlobalVariables.h"
#include "tests/Classes/Setting/SettingsFixture.h"

using namespace zmplatform;
using namespace settingstest;

namespace {

using Items = std::vector<unsigned>;
using Strings = std::vector<std::string>;

class SettingsScreen : public SettingsFixture {
protected:
    std::shared_ptr<KALDOSettingsViewController> Open(unsigned style, const char* prefix) {
        screen = KALDOSettingsViewController::initWithStyle(style, prefix);
        Push(screen);
        return screen;
    }
    std::vector<Items> Rows() {
        std::vector<Items> out;
        for (const auto& section : screen->dataSource()) {
            Items items;
            for (const auto& row : section.value) items.push_back(row.item);
            out.push_back(items);
        }
        return out;
    }
    std::string Detail(unsigned item) {
        auto* cell = find<SettingsCell>("settingsItem" + std::to_string(item));
        EXPECT_TRUE(cell) << item;
        return cell ? cell->customDetailTextLabel()->text() : std::string("<none>");
    }
    UISwitch* Switch(unsigned item) { return find<UISwitch>("settingsSwitch" + std::to_string(item)); }

    std::shared_ptr<KALDOSettingsViewController> screen;
};

TEST_F(SettingsScreen, RowsByContextServerAndPlace) {
    struct Case {
        const char* what;
        unsigned style;
        bool inRoom, cascade;
        uint64_t serverType;
        std::vector<Items> rows;
    };
    const Case cases[] = {
        {"before login, default server", 1, false, false, 0, {{1, 4, 2, 9, 10}, {6, 7}}},
        {"before join on a cascade server", 0, false, true, 0, {{1, 2, 9, 10}, {6, 7}}},
        {"signed in on a private server", 2, false, false, 2, {{1, 4, 2, 9, 10}, {6}}},
        {"in a meeting", 3, true, false, 1, {{4, 2, 5, 9, 10}, {6, 7}}},
        {"in a meeting on a cascade private server", 3, true, true, 2, {{2, 5, 9, 10}, {6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppDelegateState::flags().isOnMeetingRoom = c.inRoom;
        front.cascade = c.cascade;
        front.type = c.serverType;
        Open(c.style, "x");
        EXPECT_EQ(c.rows, Rows());
        // Every row is on screen under its item.
        for (const Items& section : c.rows)
            for (unsigned item : section) EXPECT_TRUE(find("settingsItem" + std::to_string(item))) << item;
        window->setRootViewController(nullptr);
        nav.reset();
        screen.reset();
        runUntilIdle();
    }
}

TEST_F(SettingsScreen, PrivateServerDetailOnlyBeforeLogin) {
    struct Case {
        unsigned style;
        uint64_t type;
        std::string detail;
    };
    const Case cases[] = {{1, 0, Text("privateServerStateNO")},
                          {0, 0, Text("privateServerStateNO")},
                          {1, 2, Text("privateServerStateYES")},
                          {0, 1, Text("privateServerStateYES")},
                          {2, 2, ""}};
    for (const Case& c : cases) {
        front.type = c.type;
        Open(c.style, "x");
        EXPECT_EQ(c.detail, Detail(1)) << c.style << " " << c.type;
        window->setRootViewController(nullptr);
        nav.reset();
        runUntilIdle();
    }
}

TEST_F(SettingsScreen, ReceiveVideoDetailByPolicy) {
    const std::pair<int64_t, const char*> cases[] = {{0, "onlyWifi"}, {1, "Wifi&WWAN"}, {2, "NoRecive"},
                                                     {7, "Wifi&WWAN"}, {-1, "Wifi&WWAN"}};
    Open(1, "before_login");
    for (const auto& c : cases) {
        UserDefaults::standard().set("configNetWorkSwith", Value(c.first));
        screen->updateUI();
        runUntilIdle();
        EXPECT_EQ(Text(c.second), Detail(2)) << c.first;
    }
}

TEST_F(SettingsScreen, MeetingLayoutForAListenerAndOthers) {
    AppDelegateState::flags().isOnMeetingRoom = true;
    for (bool isListener : {false, true}) {
        listener = isListener;
        Open(3, "end");
        EXPECT_FALSE(find("settingsItem1"));
        EXPECT_FALSE(find("settingsHeader"));
        EXPECT_FALSE(find("settingsLogoutButton"));
        EXPECT_EQ(isListener ? "" : Text("FindWriteBoard"), Detail(5));
        window->setRootViewController(nullptr);
        nav.reset();
        runUntilIdle();
    }
}

TEST_F(SettingsScreen, HeaderOnTheSignedInTabOfARegisteredAccount) {
    Open(2, "mid");
    ASSERT_TRUE(shows("settingsHeader"));
    EXPECT_EQ("Ada", find<UILabel>("settingsNickName")->text());
    EXPECT_TRUE(find("settingsHeaderArrow"));
    EXPECT_TRUE(shows("settingsLogoutButton"));
    // The header's button offers the account page.
    tap("settingsUserButton");
    advance(1000);
    ASSERT_TRUE(Alert());
    EXPECT_EQ(UIAlertControllerStyle::ActionSheet, Alert()->preferredStyle());
    ASSERT_EQ(3u, Alert()->actions().size());
    EXPECT_EQ(Text("EditPersonalInformation"), Alert()->actions()[0]->title());
    EXPECT_TRUE(Press(Alert(), Text("Cancel")));
    window->setRootViewController(nullptr);
    nav.reset();
    runUntilIdle();

    // No header after an anonymous login, and none before login.
    anonymous = true;
    Open(2, "mid");
    EXPECT_FALSE(find("settingsHeader"));
    EXPECT_TRUE(find("settingsLogoutButton"));
    window->setRootViewController(nullptr);
    nav.reset();
    runUntilIdle();
    anonymous = false;
    Open(1, "before_login");
    EXPECT_FALSE(find("settingsHeader"));
    EXPECT_FALSE(find("settingsLogoutButton"));
}

TEST_F(SettingsScreen, HeaderOnAPrivateServerHasNoArrowAndDoesNothing) {
    front.type = 2;
    Open(2, "mid");
    ASSERT_TRUE(shows("settingsHeader"));
    EXPECT_FALSE(find("settingsHeaderArrow"));
    tap("settingsUserButton");
    advance(1000);
    EXPECT_EQ(nullptr, Alert());
}

TEST_F(SettingsScreen, HeaderFollowsTheUserInformationFlag) {
    Open(2, "mid");
    ASSERT_TRUE(find("settingsHeader"));
    ZMAppGlobalVariables::shareInstance().setShowSettingUserInfoView(false);
    runUntilIdle();
    EXPECT_FALSE(find("settingsHeader"));
    ZMAppGlobalVariables::shareInstance().setShowSettingUserInfoView(true);
    runUntilIdle();
    EXPECT_TRUE(find("settingsHeader"));
}

TEST_F(SettingsScreen, AccountPageIsHttpsUnlessPlainHttpIsNamed) {
    const std::string deployment = g_bundle->bundle() + "/Deployment.plist";
    std::string original;
    {
        std::ifstream in(deployment);
        original.assign(std::istreambuf_iterator<char>(in), {});
    }
    auto withHost = [&](const std::string& host) {
        std::string text = original;
        const std::string key = "<key>AccountPageHost</key><string>" + host + "</string>";
        text.insert(text.find("<dict>") + 6, key);
        std::ofstream(deployment) << text;
    };
    struct Case {
        std::string host, url;
    };
    const Case cases[] = {{"account.example", "https://account.example/index/tokenLogin.json?accessToken=tok+en/1="},
                          {"https://account.example/", "https://account.example/index/tokenLogin.json?accessToken=tok+en/1="},
                          {"http://plain.example", "http://plain.example/index/tokenLogin.json?accessToken=tok+en/1="}};
    for (const Case& c : cases) {
        withHost(c.host);
        EXPECT_EQ(c.url, KALDOSettingsViewController::accountPageUrl("tok+en/1="));
    }
    std::ofstream(deployment) << original;
    EXPECT_EQ("", KALDOSettingsViewController::accountPageUrl("t"));
}

TEST_F(SettingsScreen, SwitchesStoreAtOnceAndShowTheStoredValues) {
    Open(1, "before_login");
    // Do not disturb starts on (the launch value) and writes the app's flag.
    ASSERT_TRUE(Switch(4));
    EXPECT_TRUE(Switch(4)->isOn());
    tap("settingsSwitch4");
    runUntilIdle();
    EXPECT_FALSE(AppDelegateState::flags().doNotDisturbInMeeting);
    // Absent microphone and camera values read as off; the camera switch stores at once.
    EXPECT_FALSE(Switch(9)->isOn());
    EXPECT_FALSE(Switch(10)->isOn());
    tap("settingsSwitch10");
    runUntilIdle();
    EXPECT_TRUE(UserDefaults::standard().boolean("config_settingCamera"));
    EXPECT_FALSE(UserDefaults::standard().contains("config_settingMic"));
    // Leaving and reopening shows it on.
    window->setRootViewController(nullptr);
    nav.reset();
    runUntilIdle();
    Open(1, "before_login");
    EXPECT_TRUE(Switch(10)->isOn());
    EXPECT_FALSE(Switch(9)->isOn());
    EXPECT_FALSE(Switch(4)->isOn());
}

TEST_F(SettingsScreen, EventsCarryTheContextsPrefix) {
    Open(1, "before_login");
    EXPECT_EQ(Strings({"before_login_setting_load"}), events);
    tap("settingsItem2");
    advance(1000);
    EXPECT_TRUE(dynamic_cast<SetInternetViewController*>(nav->topViewController()));
    EXPECT_EQ("before_login_setting_receive", events.at(1));
    nav->popViewController(false);
    advance(1000);
    EXPECT_EQ("before_login_setting_load", events.back());

    // The More menu's screen posts "end" each time it reappears.
    window->setRootViewController(nullptr);
    nav.reset();
    runUntilIdle();
    events.clear();
    AppDelegateState::flags().isOnMeetingRoom = true;
    Open(3, "end");
    tap("settingsItem6");
    advance(1000);
    nav->popViewController(false);
    advance(1000);
    EXPECT_EQ(Strings({"end_setting_load", "end_setting_about", "end_setting_load"}), events);
}

TEST_F(SettingsScreen, LogOutAsksThenLeavesThroughTheMeetingList) {
    Open(2, "mid");
    events.clear();
    tap("settingsLogoutButton");
    advance(1000);
    ASSERT_TRUE(Alert());
    EXPECT_EQ(Text("ConfirmExitLogin"), Alert()->alertTitle());
    EXPECT_EQ(Strings({"mid_setting_quit"}), events);
    EXPECT_TRUE(Press(Alert(), Text("Cancel")));
    EXPECT_EQ(0, logouts);
    tap("settingsLogoutButton");
    advance(1000);
    EXPECT_TRUE(Press(Alert(), Text("v2_Exit")));
    EXPECT_EQ(1, logouts);
}

// The level may change on a web request's thread: the list is dropped on the main queue and
// rebuilt at the next reload.
TEST_F(SettingsScreen, UserLevelChangeRebuildsTheList) {
    Open(2, "mid");
    EXPECT_EQ((std::vector<Items>{{1, 4, 2, 9, 10}, {6, 7}}), Rows());
    front.cascade = true;
    std::thread([] { UsersService::shareInstance().setLastUserLevel(3); }).join();
    EXPECT_TRUE(screen->hasCachedDataSource());
    runUntilIdle();
    EXPECT_FALSE(screen->hasCachedDataSource());
    screen->updateUI();
    runUntilIdle();
    EXPECT_FALSE(find("settingsItem4"));
    EXPECT_EQ((std::vector<Items>{{1, 2, 9, 10}, {6, 7}}), Rows());
}

// ---- cells ----

TEST_F(SettingsScreen, CellRules) {
    auto cell = make<SettingsCell>(UITableViewCellStyle::Default, "SettingsCell");
    cell->setDetailTextStr(std::string("x"));
    cell->setDetailTextStr(std::nullopt);
    EXPECT_EQ("", cell->customDetailTextLabel()->text());
    EXPECT_EQ(0, cell->settingItem());

    auto sw = make<ZMSettingSwitchCell>(UITableViewCellStyle::Default, "SettingSwitchCell");
    UISwitch* control = sw->cellRightSwitch();
    // No callback: a change does nothing.
    control->setOn(true);
    control->sendActionsForControlEvents(UIControlEventValueChanged);
    // The second callback replaces the first.
    std::vector<std::string> calls;
    sw->returnSwitchValueWithName([&](ZMSettingSwitchCell&, bool on) { calls.push_back(std::string("first ") + (on ? "on" : "off")); });
    sw->returnSwitchValueWithName([&](ZMSettingSwitchCell& c, bool on) {
        EXPECT_EQ(&c, sw.get());
        calls.push_back(std::string("second ") + (on ? "on" : "off"));
    });
    control->setOn(false);  // set in code: no call
    EXPECT_TRUE(calls.empty());
    control->setOn(true);
    control->sendActionsForControlEvents(UIControlEventValueChanged);
    EXPECT_EQ(Strings({"second on"}), calls);
    // A reused cell keeps its switch.
    sw->prepareForReuse();
    EXPECT_EQ(control, sw->cellRightSwitch());
}

}  // namespace

namespace {

// Pictures of the signed-in tab, the in-meeting list and the private-server page.
TEST_F(SettingsScreen, Pictures) {
    goldenFolder = ZM_SETTING_GOLDEN_DIR;
    Open(2, "mid");
    expectPicture("settings_signed_in", 0.01);
    window->setRootViewController(nullptr);
    nav.reset();
    runUntilIdle();
    AppDelegateState::flags().isOnMeetingRoom = true;
    Open(3, "end");
    expectPicture("settings_in_meeting", 0.01);
    AppDelegateState::flags().isOnMeetingRoom = false;
    window->setRootViewController(nullptr);
    nav.reset();
    runUntilIdle();
    PrivateServerLoginInfos::sharedInstance().savePrivateServerWithAddress("meeting.example", "1089");
    front.type = 2;
    Open(1, "before_login");
    tap("settingsItem1");
    advance(1000);
    window->endEditing(true);
    advance(1000);
    expectPicture("private_server", 0.01);
}

}  // namespace
