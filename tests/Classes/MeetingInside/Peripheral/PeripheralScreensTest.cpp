// The smart-pen screens on a navigation stack over the pen simulator: the search screen's
// Bluetooth alert, searching, empty view and rows; the information screen's battery and
// disconnect; the rename screen's typing and length rules; and the way back to the search
// screen when a pen's connection ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Base/AppDelegateState.h"
#include "Classes/Base/ZMAppHUD.h"
#include "Classes/MeetingInside/MeetingInsideService/PeripheralService.h"
#include "Classes/MeetingInside/Peripheral/ModifyPeripheralNameViewController.h"
#include "Classes/MeetingInside/Peripheral/PeripheralInfoViewController.h"
#include "Classes/MeetingInside/Peripheral/SearchPeripheralCell.h"
#include "Classes/MeetingInside/Peripheral/SearchPeripheralViewController.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "platform/corebluetooth/CBCentralManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/hud/ProgressHUD.h"
#include "platform/quartz/TextMeasurer.h"
#include "platform/shell/UITestHarness.h"
#include "platform/smartpen/PenSimulator.h"
#include "platform/uikit/UIAlertController.h"

using namespace zmplatform;
using namespace zmplatform::pen;

namespace {

std::string Text(const char* key) { return ZMCommonString::getCommonStringByKey(key); }

// The settings screen the search screen goes back to.
class SettingsStandIn : public UIViewController {};

class ScreensDelegate : public AppDelegateState {
public:
    std::vector<std::string> opened;
};

class PeripheralScreensTest : public UITestHarness {
protected:
    void SetUp() override {
        UITestHarness::SetUp();
        static const bool registered =
            ClassRegistry::shared().add<SettingsStandIn>(SearchPeripheralViewController::kSettingsScreenName);
        (void)registered;
        TextMeasurer::setShared(std::make_shared<FixedTextMeasurer>());
        TextMeasurer::forgetKeptLayouts();
        goldenFolder = ZM_PERIPHERAL_GOLDEN_DIR;
        WritePicture("Bluetooth", Bitmap(10, 16, 0xFF3290F6));
        WritePicture("ConnectLoading", Bitmap(20, 20, 0xFFFFA500));
        WritePicture("PeripheralSearch", Bitmap(120, 120, 0xFFDDE6F5));
        WritePicture("SearchLoading", Bitmap(120, 120, 0x803290F6));
        WritePicture("noSearchResult", Bitmap(100, 100, 0xFFCCCCCC));
        delegate = std::make_shared<ScreensDelegate>();
        delegate->setWindow(window);
        UIApplication::sharedApplication().setDelegate(delegate);
        UIApplication::sharedApplication().setSystemURLOpener([this](const std::string& url) {
            delegate->opened.push_back(url);
            return true;
        });
        PenSimulator::shared().reset();
        PeripheralService::setEventPoster([](const std::string&) {});
        service = PeripheralService::sharedInstance();
        settings = make<SettingsStandIn>();
        nav = make<UINavigationController>(settings);
        show(nav);
    }
    void TearDown() override {
        nav.reset();
        settings.reset();
        window->setRootViewController(nullptr);
        runUntilIdle();
        if (service) service->destory();
        service.reset();
        advance(1000);
        ZMAppHUD::reset();
        UIApplication::sharedApplication().setSystemURLOpener(nullptr);
        UIApplication::sharedApplication().setDelegate(nullptr);
        delegate.reset();
        PeripheralService::setEventPoster(nullptr);
        PenSimulator::shared().reset();
        CBCentralManager::resetDevice();
        if (Bundle::main().path() != bundleDir() && Bundle::main().path().rfind("/tmp/zm-uitest-", 0) == 0) {
            std::error_code ignored;
            std::filesystem::remove_all(Bundle::main().path(), ignored);
        }
        TextMeasurer::setShared(nullptr);
        TextMeasurer::forgetKeptLayouts();
        UITestHarness::TearDown();
    }
    void WritePicture(const std::string& name, const Bitmap& b) {
        std::filesystem::create_directories(Bundle::main().path());
        std::ofstream(Bundle::main().path() + "/" + name + ".png", std::ios::binary) << EncodePng(b);
    }

    std::shared_ptr<SearchPeripheralViewController> openSearch() {
        auto screen = make<SearchPeripheralViewController>();
        nav->pushViewController(screen, true);  // as the settings screen pushes it
        advance(500);                            // the push, an alert's presentation
        return screen;
    }
    template <class T = UIView>
    T* find(const std::string& id) {
        return dynamic_cast<T*>(window->viewWithAccessibilityIdentifier(id));
    }
    bool shows(const std::string& id) {
        UIView* v = find(id);
        if (!v) return false;
        for (UIView* p = v; p; p = p->superview())
            if (p->isHidden()) return false;
        return true;
    }
    UIViewController* top() { return nav->topViewController(); }
    // The tip shown over the screen now, "" when none.
    std::string tip() {
        auto hud = ZMAppHUD::hud();
        return hud && hud->superview() && !hud->isHidden() ? hud->label()->text() : std::string();
    }
    // Pens found by the open search screen, the one at index connected.
    void connectRow(const std::string& id) {
        tap(id);
        advance(1000);
    }
    // The Bluetooth alert's message while it shows, "" when none shows.
    std::string alert() {
        auto* message = find<UILabel>("alertMessage");
        return message && shows("alertMessage") ? message->text() : std::string();
    }

    std::shared_ptr<ScreensDelegate> delegate;
    std::shared_ptr<PeripheralService> service;
    std::shared_ptr<SettingsStandIn> settings;
    std::shared_ptr<UINavigationController> nav;
};

TEST_F(PeripheralScreensTest, ASearchThatFindsNothingShowsTheEmptyViewAndRefreshSearchesAgain) {
    auto screen = openSearch();
    EXPECT_TRUE(shows("peripheralSearchLoading"));
    EXPECT_TRUE(shows("peripheralSearchView"));
    EXPECT_TRUE(screen->isSearch());
    EXPECT_NE(nullptr, screen->searchLoadingView()->layer()->animationForKey("rotationAnimation"));
    advance(PeripheralService::kSearchTimeoutMs);
    EXPECT_FALSE(shows("peripheralSearchLoading"));
    EXPECT_TRUE(shows("peripheralEmptyView"));
    EXPECT_FALSE(PenKit::shared().scanning());
    EXPECT_EQ(nullptr, screen->searchLoadingView()->layer()->animationForKey("rotationAnimation"));

    tap("peripheralRefresh");
    EXPECT_TRUE(shows("peripheralSearchLoading"));
    EXPECT_FALSE(shows("peripheralEmptyView"));
    advance(2000);
    PenSimulator::shared().addPen("Alpha");
    runUntilIdle();
    EXPECT_FALSE(shows("peripheralSearchLoading")) << "the ring goes at the first pen";
    EXPECT_TRUE(shows("peripheralTable"));
    EXPECT_TRUE(shows("pen-1"));
    PenSimulator::shared().addPen("Beta");
    runUntilIdle();
    EXPECT_TRUE(shows("pen-2")) << "further pens keep appearing";
}

TEST_F(PeripheralScreensTest, BluetoothOffShowsTheAlertAndSearchesOncePoweredOn) {
    struct Case {
        const char* what;
        bool inBackground;  // Bluetooth comes on while the app is in the background
    };
    for (const Case& c : {Case{"foreground", false}, Case{"background", true}}) {
        SCOPED_TRACE(c.what);
        CBCentralManager::setDeviceState(CBManagerStatePoweredOff);
        runUntilIdle();
        auto screen = openSearch();
        EXPECT_EQ(Text("BluetoothNotTurnedOn"), alert());
        EXPECT_FALSE(service->searchDeviceCommand()->isExecuting());
        if (c.inBackground) Run("background");
        CBCentralManager::setDeviceState(CBManagerStatePoweredOn);
        runUntilIdle();
        EXPECT_EQ(c.inBackground, screen->isNeedSearch());
        EXPECT_EQ(!c.inBackground, service->searchDeviceCommand()->isExecuting());
        if (c.inBackground) {
            Run("foreground");
            EXPECT_FALSE(screen->isNeedSearch());
            EXPECT_TRUE(service->searchDeviceCommand()->isExecuting());
        }
        advance(1000);
        EXPECT_EQ("", alert());
        EXPECT_TRUE(shows("peripheralSearchLoading"));
        nav->popToViewController(settings.get(), false);
        advance(PeripheralService::kSearchTimeoutMs);
    }
}

// The first search screen of the app's life makes the pen service, whose Bluetooth manager then
// reports the power off as well: the user is asked once, and the question goes once Bluetooth
// is on, also when it comes on while the question is still coming up.
TEST_F(PeripheralScreensTest, TheScreenThatMakesThePenServiceAsksOnceAndTheQuestionGoesWhenPoweredOn) {
    for (uint32_t shownFor : {1000u, 16u, 0u}) {
        SCOPED_TRACE(shownFor);
        service->destory();
        service.reset();
        CBCentralManager::setDeviceState(CBManagerStatePoweredOff);
        runUntilIdle();
        auto screen = make<SearchPeripheralViewController>();
        nav->pushViewController(screen, true);
        advance(shownFor);
        if (shownFor >= 16) EXPECT_EQ(Text("BluetoothNotTurnedOn"), alert());
        service = PeripheralService::sharedInstance();
        CBCentralManager::setDeviceState(CBManagerStatePoweredOn);
        advance(1000);
        EXPECT_EQ("", alert());
        EXPECT_EQ(nullptr, screen->presentedViewController());
        EXPECT_TRUE(service->searchDeviceCommand()->isExecuting());
        nav->popToViewController(settings.get(), false);
        advance(PeripheralService::kSearchTimeoutMs);
    }
}

TEST_F(PeripheralScreensTest, TheAlertsButtonsLeaveTheScreenOrOpenTheSettings) {
    CBCentralManager::setDeviceState(CBManagerStatePoweredOff);
    runUntilIdle();
    openSearch();
    tap("alertAction1");  // "go to settings"
    advance(1000);
    EXPECT_EQ((std::vector<std::string>{SearchPeripheralViewController::kOpenSettingsURL}), delegate->opened);
    service->bluetoothState.set(0);
    advance(1000);
    ASSERT_EQ(Text("BluetoothNotTurnedOn"), alert());
    tap("alertAction0");  // "Cancel"
    advance(1000);
    EXPECT_EQ(settings.get(), top());
}

TEST_F(PeripheralScreensTest, BluetoothSwitchedOffGoesBackToTheSettingsScreen) {
    PenSimulator::shared().addPen("Alpha");
    openSearch();
    connectRow("pen-1");
    tap("pen-1");
    advance(1000);
    ASSERT_NE(nullptr, dynamic_cast<PeripheralInfoViewController*>(top()));
    CBCentralManager::setDeviceState(CBManagerStatePoweredOff);
    advance(1000);
    EXPECT_EQ(settings.get(), top());
    EXPECT_EQ(-1, service->connectIndex());
}

TEST_F(PeripheralScreensTest, LeavingDuringASearchStopsTheScanLeavingAfterPensWereFoundDoesNot) {
    struct Case {
        bool penInRange;
        bool scanningAfter;
    };
    for (const Case& c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.penInRange);
        PenSimulator::shared().reset();
        PenKit::shared().setDelegate(service);
        if (c.penInRange) PenSimulator::shared().addPen("Alpha");
        openSearch();
        advance(1000);
        tap("navigationBarLeftItem");
        advance(1000);
        EXPECT_EQ(settings.get(), top());
        EXPECT_EQ(c.scanningAfter, PenKit::shared().scanning());
        EXPECT_FALSE(service->searchDeviceCommand()->isExecuting());
        PenKit::shared().stopScan();
    }
}

TEST_F(PeripheralScreensTest, RowsShowTheRingOrConnectedAndTapsFollowTheState) {
    PenSimulator::shared().addPen("Alpha");
    PenSimulator::shared().addPen("Beta", PenSimulator::Answer::Silent);
    PenSimulator::shared().addPen("Gamma");
    auto screen = openSearch();
    advance(PeripheralService::kSearchTimeoutMs);
    struct Row {
        const char* id;
        bool ring, connected;
    };
    auto expectRows = [&](std::vector<Row> rows) {
        for (const Row& r : rows) {
            SCOPED_TRACE(r.id);
            EXPECT_EQ(r.ring, shows(std::string(r.id) + ".loading"));
            EXPECT_EQ(r.connected, shows(std::string(r.id) + ".connected"));
        }
    };
    expectRows({{"pen-1", false, false}, {"pen-2", false, false}, {"pen-3", false, false}});
    connectRow("pen-1");
    tap("pen-2");  // never answers: stays connecting
    advance(1000);
    // pen-2 was tapped while pen-1 is connected: a switch, pen-1 goes to 0 at once.
    expectRows({{"pen-1", false, false}, {"pen-2", true, false}, {"pen-3", false, false}});
    EXPECT_TRUE(shows(std::string("pen-1.name")));

    // A connecting row ignores taps; another pen while connecting gives the tip.
    tap("pen-2");
    advance(100);
    EXPECT_EQ("", tip());
    tap("pen-3");
    advance(100);
    EXPECT_EQ(Text("DeviceConnecting"), tip());
    EXPECT_EQ(PeripheralService::kConnecting, service->state());

    ZMAppHUD::hideHUD(false);
    runUntilIdle();
    expectPicture("search_list_connecting", 0.01);

    // The time-out gives pen-2 back; then pen-3 connects.
    advance(PeripheralService::kConnectTimeoutMs);
    expectRows({{"pen-1", false, false}, {"pen-2", false, false}, {"pen-3", false, false}});
    EXPECT_EQ(Text("TimeOutHint"), tip());
    advance(3000);
    connectRow("pen-3");
    expectRows({{"pen-1", false, false}, {"pen-2", false, false}, {"pen-3", false, true}});
    ZMAppHUD::hideHUD(false);
    runUntilIdle();
    expectPicture("search_list_connected", 0.01);

    // A connected row opens the information screen.
    tap("pen-3");
    advance(1000);
    EXPECT_NE(nullptr, dynamic_cast<PeripheralInfoViewController*>(top()));
    (void)screen;
}

TEST_F(PeripheralScreensTest, OpenedAgainTheConnectedPenHeadsTheListAsConnected) {
    for (const char* name : {"Alpha", "Beta", "Gamma"}) PenSimulator::shared().addPen(name);
    openSearch();
    connectRow("pen-3");
    tap("navigationBarLeftItem");
    advance(1000);
    ASSERT_EQ(settings.get(), top());

    openSearch();
    advance(1000);
    auto* table = find<UITableView>("peripheralTable");
    ASSERT_NE(nullptr, table);
    std::vector<std::string> rows;
    for (long r = 0; r < table->numberOfRowsInSection(0); ++r)
        if (auto* cell = table->cellForRowAtIndexPath(NSIndexPath::forRow(r, 0))) rows.push_back(cell->accessibilityIdentifier());
    EXPECT_EQ((std::vector<std::string>{"pen-3", "pen-1", "pen-2"}), rows);
    EXPECT_TRUE(shows("pen-3.connected"));
    tap("pen-3");
    advance(1000);
    EXPECT_NE(nullptr, dynamic_cast<PeripheralInfoViewController*>(top()));
    EXPECT_EQ("pen-3", PenSimulator::shared().connectedIdentifier()) << "still connected";
}

TEST_F(PeripheralScreensTest, BatteryStepsReadAsText) {
    const std::pair<int32_t, std::string> steps[] = {
        {0, "0%"},  {1, "10%"}, {2, "20%"},  {3, "50%"}, {4, "75%"}, {5, "85%"}, {6, "100%"},
        {7, Text("Charging")}, {8, Text("CompleteCharging")}, {9, Text("CompleteCharging")}, {-1, Text("CompleteCharging")}};
    for (const auto& [step, text] : steps) EXPECT_EQ(text, PeripheralInfomationViewModel::obtainDeviceBattery(step)) << step;
}

TEST_F(PeripheralScreensTest, TheInformationScreenShowsThePenAndFollowsItsBattery) {
    const std::string id = PenSimulator::shared().addPen("Alpha", PenSimulator::Answer::Connects, 3);
    openSearch();
    connectRow("pen-1");
    tap("pen-1");
    advance(1000);
    auto* info = dynamic_cast<PeripheralInfoViewController*>(top());
    ASSERT_NE(nullptr, info);
    EXPECT_EQ("Alpha", find<UILabel>("peripheralInfoNameValue")->text());
    EXPECT_EQ("50%", find<UILabel>("peripheralInfoBatteryValue")->text());
    EXPECT_EQ(3, service->battery.get());
    PenSimulator::shared().setBattery(id, 7, 95);
    runUntilIdle();
    EXPECT_EQ(Text("Charging"), find<UILabel>("peripheralInfoBatteryValue")->text());
    EXPECT_EQ(95, service->battery.get());

    tap("peripheralDisconnect");
    advance(1000);
    EXPECT_NE(nullptr, dynamic_cast<SearchPeripheralViewController*>(top()));
    EXPECT_EQ("", PenSimulator::shared().connectedIdentifier());
    EXPECT_FALSE(shows("pen-1.connected"));
    EXPECT_EQ(-1, service->connectIndex());
}

TEST_F(PeripheralScreensTest, APenLostMeanwhileBringsTheUserBackToTheSearchScreen) {
    for (bool fromRename : {false, true}) {
        SCOPED_TRACE(fromRename);
        const std::string id = PenSimulator::shared().addPen(fromRename ? "Beta" : "Alpha");
        auto search = openSearch();
        advance(1000);
        connectRow(id);
        tap(id);
        advance(1000);
        if (fromRename) {
            tap("peripheralInfoName");
            advance(1000);
            ASSERT_NE(nullptr, dynamic_cast<ModifyPeripheralNameViewController*>(top()));
        }
        PenSimulator::shared().removePen(id);  // switched off
        advance(1000);
        EXPECT_EQ(search.get(), top());
        EXPECT_FALSE(shows(id + ".connected"));
        nav->popToViewController(settings.get(), false);
        advance(PeripheralService::kSearchTimeoutMs);
    }
}

TEST_F(PeripheralScreensTest, TheRenameScreenTakesOnlyNameCharactersAndAtMostSeventeen) {
    PenSimulator::shared().addPen("Alpha");
    auto search = openSearch();
    connectRow("pen-1");
    tap("pen-1");
    advance(1000);
    tap("peripheralInfoName");
    advance(1000);
    auto* rename = dynamic_cast<ModifyPeripheralNameViewController*>(top());
    ASSERT_NE(nullptr, rename);
    UITextField* field = rename->nameTextField();
    EXPECT_EQ("Alpha", field->text());
    tap("peripheralNameField");

    struct Step {
        std::string line;  // a script line
        std::string text;  // the field's text after it
        bool saveOn;
    };
    const std::vector<Step> steps = {
        {"type -", "Alpha", true},
        {"type \xC3\xA9", "Alpha", true},  // é
        {"type a b", "Alpha", true},       // a space inside
        {"type _2", "Alpha_2", true},
        {"backspace 7", "", false},
        {"type abcdefghijklmnopqrst", "abcdefghijklmnopq", true},  // pasted: the first 17
        {"backspace 17", "", false},
        {"mark abcdefghijklmnopqrst", "abcdefghijklmnopqrst", true},  // composing: not yet
        {"commit", "abcdefghijklmnopq", true},
        {"backspace 17", "", false},
        {"type Pen_7", "Pen_7", true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.line);
        Run(s.line);
        EXPECT_EQ(s.text, field->text());
        EXPECT_EQ(s.saveOn, rename->saveBarButton()->isEnabled());
    }
    EXPECT_FALSE(field->undoManager().canUndo() && field->text().size() > 17);
    tap("peripheralSave");
    advance(1000);
    EXPECT_EQ("Pen_7", PenSimulator::shared().penName("pen-1"));
    EXPECT_NE(nullptr, dynamic_cast<PeripheralInfoViewController*>(top()));
    // Back on the search screen the row shows the new name.
    tap("navigationBarBackItem");
    advance(1000);
    EXPECT_EQ(search.get(), top());
    EXPECT_EQ("Pen_7", find<UILabel>("pen-1.name")->text());
}

TEST_F(PeripheralScreensTest, LengthAndBlankRulesOnTheirOwn) {
    struct Case {
        std::string text;
        bool composing;
        std::string language;
        std::optional<std::string> kept;
    };
    const std::string twenty = "abcdefghijklmnopqrst";
    const Case cases[] = {
        {"short", false, "", std::nullopt},
        {twenty, false, "", twenty.substr(0, 17)},
        {twenty, true, "zh-Hans", std::nullopt},
        {twenty, false, "zh-Hans", twenty.substr(0, 17)},
        {"a b-c", false, "dictation", std::string("abc")},
        {"ab_c", false, "dictation", std::nullopt},
        {"a-" + twenty, false, "dictation", std::string("a") + twenty.substr(0, 16)},
        // A current name of other characters is cut whole characters at a time.
        {"\xE5\x90\x8D\xE5\xAD\x97" + twenty, false, "", "\xE5\x90\x8D\xE5\xAD\x97" + twenty.substr(0, 15)},
        {std::string(1000, 'x'), false, "", std::string(17, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 30) + " " + c.language);
        EXPECT_EQ(c.kept, ModifyPeripheralNameViewController::lengthRule(c.text, c.composing, c.language));
    }
    for (const char* blank : {"", "   ", " \n "}) {
        auto rename = make<ModifyPeripheralNameViewController>();
        rename->setName(blank);
        nav->pushViewController(rename, false);
        runUntilIdle();
        EXPECT_FALSE(rename->saveBarButton()->isEnabled()) << "\"" << blank << "\"";
        nav->popViewController(false);
        runUntilIdle();
    }
}

// A pen may report a name with control characters; they are invisible in the field and no pen
// takes them back. The field shows the name without them (a name of nothing else is blank), no
// typing brings them in, and Save sends the name as shown.
TEST_F(PeripheralScreensTest, ControlCharactersNeverReachTheNameFieldOrThePen) {
    PenSimulator::shared().addPen("Zed");
    openSearch();
    connectRow("pen-1");
    struct Case {
        std::string current;
        std::string shown;
        bool saveOn;
    };
    const Case cases[] = {
        {"Al\x01pha", "Alpha", true},
        {"Pen\tOne\r\n", "PenOne", true},
        {"\x7f" "Beta\xC2\x85", "Beta", true},  // DEL, NEL
        {"\xE5\x90\x8D\x1b[2J", "\xE5\x90\x8D[2J", true},
        {"\x01\x02\x1b", "", false},
        {"\x07" + std::string(1000, 'x'), std::string(17, 'x'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        auto rename = make<ModifyPeripheralNameViewController>();
        rename->setName(c.current);
        nav->pushViewController(rename, false);
        runUntilIdle();
        EXPECT_EQ(c.shown, rename->nameTextField()->text());
        EXPECT_EQ(c.saveOn, rename->saveBarButton()->isEnabled());
        nav->popViewController(false);
        runUntilIdle();
    }

    auto rename = make<ModifyPeripheralNameViewController>();
    rename->setName("Al\x01pha");
    nav->pushViewController(rename, false);
    runUntilIdle();
    tap("peripheralNameField");
    for (const std::string typed : {"\x01", "a\tb", "\x7f", "\xC2\x85", "\x1b[2J", "\r"}) {
        type(typed);
        EXPECT_EQ("Alpha", rename->nameTextField()->text()) << testing::PrintToString(typed);
    }
    tap("peripheralSave");
    advance(1000);
    EXPECT_EQ("Alpha", PenSimulator::shared().penName("pen-1"));
}

}  // namespace
