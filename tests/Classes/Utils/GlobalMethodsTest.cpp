#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Classes/Utils/GlobalMethods/GlobalMethods.h"
#include "Classes/Utils/GlobalMethods/ZMDeployment.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/TextInput.h"
#include "platform/uikit/UIActivityViewController.h"
#include "tests/Classes/Utils/AppScreenFixture.h"
#include "tests/support/TestSupport.h"

namespace {

using zmplatform::make;
using zmplatform::UIViewController;
using zmplatform::Value;

const std::string kStandardStore = "https://apps.zmeeting.example/app/zmeeting";
const std::string kOtherStore = "https://apps.zmeeting.example/app/zmeeting-enterprise";

TEST(GlobalHelpers, RandomTextsHaveTheirLengthAndAlphabet) {
    struct Case {
        int32_t length;
        size_t expected;
    } cases[] = {{-5, 0}, {0, 0}, {1, 1}, {64, 64}, {65536, 65536}, {65537, 0}, {INT32_MAX, 0}};
    const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (const Case& c : cases) {
        const std::string any = GlobalMethods::randomStringWithLength(c.length);
        const std::string digits = GlobalMethods::randomNumberStringWithLength(c.length);
        EXPECT_EQ(any.size(), c.expected) << c.length;
        EXPECT_EQ(digits.size(), c.expected) << c.length;
        EXPECT_EQ(any.find_first_not_of(letters), std::string::npos);
        EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos);
    }
    // Over many draws every character of the alphabet turns up.
    const std::string many = GlobalMethods::randomStringWithLength(20000);
    EXPECT_EQ(std::set<char>(many.begin(), many.end()).size(), 62u);
    EXPECT_NE(GlobalMethods::randomStringWithLength(32), GlobalMethods::randomStringWithLength(32));
}

TEST(GlobalHelpers, VersionsCompareByNumberedParts) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"3.2", "3.10", -1}, {"1.0", "1", 0},   {"2.b", "2.a", 1},     {"2.10", "2.9", 1},  {"2.1", "2.1.0", 0},
        {"5.2.0", "5.2.1", -1}, {"10", "9", 1}, {"1.0.1", "1", 1},  {"5.2", "5.2.0.0", 0}, {"a1", "a10", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GlobalMethods::compareWithVersion1(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(GlobalMethods::compareWithVersion1(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(GlobalHelpers, TransferredDataReadsAsADictionary) {
    Value ab;
    ab.set("a", Value(int64_t{1}));
    ab.set("b", Value(int64_t{2}));
    Value quoted;
    quoted.set("name", Value("joe"));
    struct Case {
        std::string text;
        Value expected;
    } cases[] = {
        {"(a:1,b:2)", ab},
        {"(name:\"joe\")", quoted},
        {"(name:joe)", Value()},
        {"", Value()},
        {"#", Value()},
        {"((a:1)", Value()},
        {"(a:1))", Value()},
        {")a:1(", Value()},
    };
    for (const Case& c : cases) EXPECT_EQ(GlobalMethods::dictionaryWithTransferredData(c.text), c.expected) << c.text;
    EXPECT_TRUE(GlobalMethods::dictionaryWithJsonString("{\"a\":").isNull());

    // A long text is read in one pass (50,000 pairs, about 600 KB).
    std::string big = "(";
    for (int i = 0; i < 50000; ++i) big += (i ? ",k" : "k") + std::to_string(i) + ":" + std::to_string(i);
    big += ")";
    const Value read = GlobalMethods::dictionaryWithTransferredData(big);
    ASSERT_EQ(read.size(), 50000u);
    EXPECT_EQ(read["k49999"], Value(int64_t{49999}));
}

TEST(GlobalHelpers, ProcessReadingsComeFromProc) {
    EXPECT_GT(GlobalMethods::getMemoryUsage(), 0);
    // Calls close together, busy in between: the process's clock-tick counts step while the
    // interval between two calls is far shorter than a tick.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    for (int i = 0; i < 2 || std::chrono::steady_clock::now() < until; ++i) {
        const double cpu = GlobalMethods::getCPUUsage();
        EXPECT_GE(cpu, 0);
        ASSERT_LE(cpu, 100.0 * std::thread::hardware_concurrency() + 1) << "call " << i;
    }
}

TEST(GlobalHelpers, LanguageCodesFollowTheLanguage) {
    struct Case {
        const char* language;
        const char* api;
        const char* page;
        bool notZh;
    } cases[] = {
        {"zh-Hans-CN", "zh_cn", "zh-cn", false},
        {"zh-Hant-HK", "zh_tw", "zh-tw", false},
        {"zh-HK", "en", "en-us", false},
        {"en-GB", "en", "en-us", true},
        {"yue-Hant-HK", "en", "en-us", false},
        {"zh-TW", "en", "en-us", false},
        {"zh", "en", "en-us", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GlobalMethods::languageCodeFor(c.language), c.api) << c.language;
        EXPECT_EQ(GlobalMethods::h5LanguageCodeFor(c.language), c.page) << c.language;
        EXPECT_EQ(GlobalMethods::isLanguageNotZh(c.language), c.notZh) << c.language;
    }
    // The app language and the device's first language are the ones read.
    const char* saved = std::getenv("ZM_PREFERRED_LANGUAGES");
    const std::string keep = saved ? saved : "";
    ::setenv("ZM_PREFERRED_LANGUAGES", "zh-Hans-CN,en", 1);
    EXPECT_EQ(GlobalMethods::getCurrentLanguage(), "zh_cn");
    EXPECT_EQ(GlobalMethods::h5CurrentLanguage(), "zh-cn");
    EXPECT_EQ(GlobalMethods::imageNamedString("guide"), "guidezh_cn");
    EXPECT_FALSE(GlobalMethods::isCurrentLanguageNotZh());
    ::setenv("ZM_PREFERRED_LANGUAGES", "en-GB,zh-Hans", 1);
    EXPECT_EQ(GlobalMethods::getCurrentLanguage(), "en");
    EXPECT_TRUE(GlobalMethods::isCurrentLanguageNotZh());
    if (saved) ::setenv("ZM_PREFERRED_LANGUAGES", keep.c_str(), 1);
    else ::unsetenv("ZM_PREFERRED_LANGUAGES");
}

TEST(GlobalHelpers, DeploymentValuesComeFromTheBundleFile) {
    zmtest::TempDir dir;
    const std::string deployment =
        "<plist><dict><key>AnalyticsAppKeyStandardDevelopment</key><string>dev</string>"
        "<key>AnalyticsAppKeyStandardRelease</key><string>rel</string><key>AnalyticsAppKeyOther</key>"
        "<string>other</string><key>AnalyticsCollectorDevelopment</key><string>https://c-dev.example</string>"
        "<key>AnalyticsCollectorRelease</key><string>https://c.example</string></dict></plist>";
    struct Case {
        const char* development;  // Info.plist's value, or nullptr for none
        bool standard;
        const char* key;
        const char* collector;
    } cases[] = {
        {"<true/>", true, "dev", "https://c-dev.example"},
        {"<false/>", true, "rel", "https://c.example"},
        {nullptr, true, "rel", "https://c.example"},
        {"<true/>", false, "other", "https://c-dev.example"},
        {"<false/>", false, "other", "https://c.example"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string folder = "b" + std::to_string(n++);
        dir.WriteFile(folder + "/Deployment.plist", deployment);
        dir.WriteFile(folder + "/Info.plist",
                      std::string("<plist><dict>") +
                          (c.development ? std::string("<key>isDevelopment</key>") + c.development : "") +
                          "</dict></plist>");
        const zmplatform::Bundle bundle(dir.str() + "/" + folder);
        EXPECT_EQ(GlobalMethods::getAppkey(bundle, c.standard), c.key);
        EXPECT_EQ(GlobalMethods::getQPLLink(bundle), c.collector);
    }
    // Without the file, or with a file that is no dictionary: nothing.
    dir.WriteFile("none/Info.plist", "<plist><dict/></plist>");
    EXPECT_EQ(GlobalMethods::getAppkey(zmplatform::Bundle(dir.str() + "/none"), true), "");
    dir.WriteFile("bad/Deployment.plist", "<plist><array/></plist>");
    EXPECT_EQ(GlobalMethods::getQPLLink(zmplatform::Bundle(dir.str() + "/bad")), "");

    // The shipped file holds every key the helpers read, the app keys as 32 lower-case hex digits.
    const ZMDeployment shipped = ZMDeployment::fromBundle(zmplatform::Bundle(ZM_APP_BUNDLE_SOURCE));
    for (const char* key : {"AppStorePageStandard", "AppStorePageOther", "AnalyticsCollectorDevelopment",
                            "AnalyticsCollectorRelease", "PagesHost"})
        EXPECT_TRUE(shipped.find(key)) << key;
    for (const char* key : {"AnalyticsAppKeyStandardDevelopment", "AnalyticsAppKeyStandardRelease", "AnalyticsAppKeyOther"}) {
        const std::string k = shipped.text(key);
        EXPECT_EQ(k.size(), 32u) << key;
        EXPECT_EQ(k.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
    }
}

// ---- screens ----

class AppHelpers : public zmtest::AppScreenFixture {};

TEST_F(AppHelpers, NotchIsAPhoneOnElevenOrLaterWithAHomeIndicatorInset) {
    struct Case {
        zmplatform::DeviceIdiom idiom;
        const char* version;
        double bottom;
        bool expected;
    } cases[] = {
        {zmplatform::DeviceIdiom::Pad, "13.0", 34, false},
        {zmplatform::DeviceIdiom::Pad, "13.0", 21, false},
        {zmplatform::DeviceIdiom::Phone, "10.3", 34, false},
        {zmplatform::DeviceIdiom::Phone, "13.0", 34, true},
        {zmplatform::DeviceIdiom::Phone, "13.0", 21, true},
        {zmplatform::DeviceIdiom::Phone, "13.0", 0, false},
        {zmplatform::DeviceIdiom::Phone, "11.0", 20, false},
    };
    for (const Case& c : cases) {
        zmplatform::PlatformInfo::shared().setIdiom(c.idiom);
        zmplatform::PlatformInfo::shared().setSystemVersion(c.version);
        zmplatform::UIScreen::mainScreen().setSafeAreaInsets({44, 0, c.bottom, 0});
        EXPECT_EQ(GlobalMethods::isiPhoneX(), c.expected) << c.version << " bottom " << c.bottom;
    }
    // The notch profile of the view layer is one.
    zmplatform::UIDeviceProfile::notchPhone().apply();
    EXPECT_TRUE(GlobalMethods::isiPhoneX());
    // No app window: no.
    app->setWindow(nullptr);
    EXPECT_FALSE(GlobalMethods::isiPhoneX());
}

TEST_F(AppHelpers, TheCurrentControllerIsFoundThroughStacksTabsAlertsAndChildren) {
    auto first = make<UIViewController>();
    auto second = make<UIViewController>();
    auto nav = make<zmplatform::UINavigationController>(first);
    nav->pushViewController(second, false);
    auto tabs = make<zmplatform::UITabBarController>();
    auto other = make<UIViewController>();
    tabs->setViewControllers({other, nav});
    tabs->setSelectedIndex(1);
    show(tabs);
    EXPECT_EQ(GlobalMethods::currentViewController(), second.get());

    // A presented screen is followed; an alert is not: its presenter is the answer.
    auto presented = make<UIViewController>();
    second->presentViewController(presented, false);
    EXPECT_EQ(GlobalMethods::currentViewController(), presented.get());
    auto alert = zmplatform::UIAlertController::alertControllerWithTitle("t", "m", zmplatform::UIAlertControllerStyle::Alert);
    presented->presentViewController(alert, false);
    EXPECT_EQ(GlobalMethods::currentViewController(), presented.get());
    presented->dismissViewController(false);
    second->dismissViewController(false);

    // A plain controller with children: the last child.
    auto parent = make<UIViewController>();
    auto childA = make<UIViewController>(), childB = make<UIViewController>();
    parent->addChildViewController(childA);
    parent->addChildViewController(childB);
    show(parent);
    EXPECT_EQ(GlobalMethods::currentViewController(), childB.get());
    window->setRootViewController(nullptr);
    EXPECT_EQ(GlobalMethods::currentViewController(), nullptr);
    show(root);
}

TEST_F(AppHelpers, OpeningAnAddressDropsAFinalSemicolonAndIgnoresOneCharacter) {
    struct Case {
        std::string text;
        std::optional<std::string> opened;
    } cases[] = {
        {"", std::nullopt},
        {"x", std::nullopt},
        {";", std::nullopt},
        {"ab", "ab"},
        {"https://m.example/j?r=1;", "https://m.example/j?r=1"},
        {"https://m.example/j", "https://m.example/j"},
    };
    for (const Case& c : cases) {
        app->opened.clear();
        GlobalMethods::openURL(c.text);
        if (c.opened) {
            EXPECT_EQ(app->opened, std::vector<std::string>{*c.opened}) << c.text;
        } else {
            EXPECT_TRUE(app->opened.empty()) << c.text;
        }
    }
    // Web addresses leave the app: none reaches its own URL entry point (the URL login).
    EXPECT_TRUE(app->entered.empty());
}

TEST_F(AppHelpers, ViewBuildersPlaceTheirPartsBesideEachOther) {
    auto holder = make<zmplatform::UIView>(zmplatform::CGRectMake(0, 0, 375, 18));
    GlobalMethods::noticeView(*holder, "or sign in with");
    ASSERT_EQ(holder->subviews().size(), 3u);
    const zmplatform::CGRect label = holder->subviews()[0]->frame();
    const zmplatform::CGRect left = holder->subviews()[1]->frame();
    const zmplatform::CGRect right = holder->subviews()[2]->frame();
    EXPECT_GT(label.size.width, 0);
    EXPECT_NEAR(label.origin.x + label.size.width / 2, 187.5, 0.01) << "centred";
    EXPECT_NEAR(left.origin.x, 30, 0.01);
    EXPECT_NEAR(left.origin.x + left.size.width, label.origin.x - 5, 0.01);
    EXPECT_NEAR(right.origin.x, label.origin.x + label.size.width + 5, 0.01);
    EXPECT_NEAR(right.origin.x + right.size.width, 375 - 30, 0.01);

    auto user = make<zmplatform::UITextField>(zmplatform::CGRectZero);
    auto pwd = make<zmplatform::UITextField>(zmplatform::CGRectZero);
    auto panel = GlobalMethods::CommonLoginPanelwithFrame(zmplatform::CGRectMake(15, 100, 345, 0), "Account",
                                                          "Password", user, pwd);
    EXPECT_EQ(panel->frame(), zmplatform::CGRectMake(15, 100, 345, 88));
    ASSERT_EQ(panel->subviews().size(), 5u);
    EXPECT_EQ(panel->subviews()[2].get(), user.get());
    EXPECT_EQ(panel->subviews()[4].get(), pwd.get());
    const zmplatform::CGRect first = panel->subviews()[1]->frame(), second = panel->subviews()[3]->frame();
    EXPECT_EQ(first.size.width, second.size.width) << "both labels as wide as the wider";
    EXPECT_EQ(user->frame().origin.x, first.origin.x + first.size.width + 20);
    EXPECT_EQ(user->frame().origin.x + user->frame().size.width, 345);
    EXPECT_EQ(pwd->frame().origin.y, 44);
}

TEST_F(AppHelpers, ATipClosesAfterItsTimeThenCallsBack) {
    int called = 0;
    GlobalMethods::showTip("Saved", root, [&] { ++called; });
    runUntilIdle();
    ASSERT_NE(ShownAlert(), nullptr);
    EXPECT_EQ(ShownAlert()->alertTitle(), "Saved");
    EXPECT_TRUE(ShownAlert()->actions().empty());
    advance(1390);
    EXPECT_NE(ShownAlert(), nullptr);
    EXPECT_EQ(called, 0);
    advance(20 + 400);
    EXPECT_EQ(ShownAlert(), nullptr);
    EXPECT_EQ(called, 1);
    // Without a completion, and over a controller that cannot present: nothing breaks.
    GlobalMethods::showTip("Again", nullptr, nullptr);
    advance(2000);
}

TEST_F(AppHelpers, TheReviewPromptIsAskedFromTenPointThreeOn) {
    zmplatform::SKStoreReviewController::resetRequestCount();
    for (const char* v : {"9.0", "10.2"}) {
        zmplatform::PlatformInfo::shared().setSystemVersion(v);
        GlobalMethods::requestAppReviewAlert();
    }
    EXPECT_EQ(zmplatform::SKStoreReviewController::requestCount(), 0u);
    for (const char* v : {"10.3", "13.1"}) {
        zmplatform::PlatformInfo::shared().setSystemVersion(v);
        GlobalMethods::requestAppReviewAlert();
    }
    EXPECT_EQ(zmplatform::SKStoreReviewController::requestCount(), 2u);
}

// ---- update alerts ----

struct AddressCase {
    std::optional<std::string> download;
    bool newServer;
    bool toStore;  // else the download address
};

TEST_F(AppHelpers, ForcedUpdateBothButtonsCallTheOneCallbackAndMakeTheWindowKey) {
    int called = 0;
    GlobalMethods::forceUpdate(root, "5.3.0", std::string("https://dl.example/app"), true, "Fixes", [&] { ++called; });
    advance(400);
    zmplatform::UIAlertController* alert = ShownAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->alertTitle(), "versionUpdate");
    EXPECT_EQ(alert->message(), "5.3.0forceUpdate\nFixes");
    EXPECT_EQ(alert->attributedTitle().runs().at(0).attributes.font->pointSize(), 20);
    EXPECT_EQ(alert->attributedMessage().runs().at(0).attributes.font->pointSize(), 17);
    EXPECT_EQ(alert->messageAlignment(), zmplatform::NSTextAlignment::Left);
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->actions()[0]->title(), "v2_Exit");
    EXPECT_EQ(alert->actions()[0]->titleTextColor(), zmplatform::UIColor::blackColor());
    EXPECT_EQ(alert->actions()[1]->title(), "immediatelyUpdate");

    TapTitled("v2_Exit");
    EXPECT_EQ(called, 1);
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_TRUE(app->opened.empty());
    EXPECT_EQ(ShownAlert(), nullptr);

    GlobalMethods::forceUpdate(root, "5.3.0", std::string("https://dl.example/app"), true, "Fixes", [&] { ++called; });
    advance(400);
    TapTitled("immediatelyUpdate");
    EXPECT_EQ(called, 2);
    EXPECT_EQ(app->opened, std::vector<std::string>{"https://dl.example/app"});

    // Pressed while another window is key (taps go to the key window, so the press is made
    // on the alert): the app window is key again, for both buttons.
    for (size_t button : {0u, 1u}) {
        GlobalMethods::forceUpdate(root, "5.3.0", std::nullopt, true, "", [&] { ++called; });
        advance(400);
        auto elsewhere = make<zmplatform::UIWindow>();
        elsewhere->makeKeyAndVisible();
        ASSERT_NE(ShownAlert(), nullptr);
        ASSERT_TRUE(ShownAlert()->pressAction(ShownAlert()->actions()[button].get()));
        advance(400);
        EXPECT_TRUE(window->isKeyWindow()) << button;
    }
    EXPECT_EQ(called, 4);
}

TEST_F(AppHelpers, UpdateAlertsOpenTheDownloadAddressOrTheEditionsStorePage) {
    const AddressCase forced[] = {
        {std::nullopt, true, true},
        {std::string(""), true, true},
        {std::string("https://dl.example/app"), false, true},
        {std::string("https://dl.example/app"), true, false},
    };
    const AddressCase optional[] = {
        {std::nullopt, true, true},
        {std::string(""), true, true},
        {std::string("   "), true, true},
        {std::string("https://dl.example/app"), false, true},
        {std::string("zmnothing://dl"), true, true},
        {std::string("https://dl.example/app"), true, false},
    };
    auto run = [&](const std::string& store) {
        for (const AddressCase& c : forced) {
            app->opened.clear();
            GlobalMethods::forceUpdate(root, "6.0", c.download, c.newServer, "", nullptr);
            advance(400);
            TapTitled("immediatelyUpdate");
            EXPECT_EQ(app->opened, std::vector<std::string>{c.toStore ? store : *c.download})
                << "forced " << c.download.value_or("(none)") << " " << c.newServer;
        }
        for (const AddressCase& c : optional) {
            app->opened.clear();
            int clicked = 0, later = 0;
            GlobalMethods::optinalUpdate(root, "6.0", c.download, c.newServer, "", [&] { ++clicked; }, [&] { ++later; });
            advance(400);
            TapTitled("immediatelyUpdate");
            EXPECT_EQ(app->opened, std::vector<std::string>{c.toStore ? store : *c.download})
                << "optional " << c.download.value_or("(none)") << " " << c.newServer;
            EXPECT_EQ(clicked, 1);
            EXPECT_EQ(later, 0);
        }
    };
    run(kStandardStore);
    zmtest::EditionScope edition(2, dataDir());
    ASSERT_TRUE(edition.started);
    ASSERT_FALSE(GlobalMethods::isZBMeetingStand());
    EXPECT_EQ(GlobalMethods::productVersion(), "5.3.0");
    run(kOtherStore);
}

TEST_F(AppHelpers, OptionalUpdateLaterCallsOnlyTheLaterCallback) {
    int clicked = 0, later = 0;
    GlobalMethods::optinalUpdate(root, "5.3.0", std::string("https://dl.example/app"), true, "Notes", [&] { ++clicked; },
                                 [&] { ++later; });
    advance(400);
    zmplatform::UIAlertController* alert = ShownAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), "discoverNewVersion5.3.0suggestUpdate\nNotes");
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->actions()[0]->title(), "later");
    EXPECT_EQ(alert->actions()[0]->titleTextColor(), zmplatform::UIColor::blackColor());
    TapTitled("later");
    EXPECT_EQ(later, 1);
    EXPECT_EQ(clicked, 0);
    EXPECT_TRUE(app->opened.empty());

    GlobalMethods::optinalUpdate(root, "5.3.0", std::nullopt, true, "", [&] { ++clicked; }, [&] { ++later; });
    advance(400);
    auto elsewhere = make<zmplatform::UIWindow>();
    elsewhere->makeKeyAndVisible();
    ASSERT_TRUE(ShownAlert()->pressAction(ShownAlert()->actions()[0].get()));
    advance(400);
    EXPECT_EQ(later, 2);
    EXPECT_EQ(clicked, 0);
    EXPECT_TRUE(window->isKeyWindow());
}

// ---- privacy notice ----

TEST_F(AppHelpers, TheStandardEditionShowsThePrivacyNoticeUntilAgree) {
    EXPECT_FALSE(GlobalMethods::pushPrivacyHint());
    advance(400);
    zmplatform::UIAlertController* alert = ShownAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->alertTitle(), "RegistrationAgreementPrivacyStatement");
    EXPECT_EQ(ButtonTitles(alert->view()), (std::vector<std::string>{"RegistrationAgreement", "PrivacyStatement",
                                                                      "Agree", "Disagree"}));

    TapTitled("Disagree");
    EXPECT_EQ(ShownAlert(), nullptr);
    EXPECT_FALSE(zmplatform::UserDefaults::standard().contains(GlobalMethods::kPrivacyStatementKey));
    EXPECT_FALSE(GlobalMethods::pushPrivacyHint()) << "disagreeing shows it next time";
    advance(400);
    ASSERT_NE(ShownAlert(), nullptr);

    TapTitled("Agree");
    EXPECT_EQ(ShownAlert(), nullptr);
    EXPECT_TRUE(zmplatform::UserDefaults::standard().boolean(GlobalMethods::kPrivacyStatementKey));
    EXPECT_NE(zmtest::ReadFile(zmplatform::UserDefaults::standard().path()).find("kPrivacyStatement"), std::string::npos)
        << "the agreement is on disk at once";
    EXPECT_TRUE(GlobalMethods::pushPrivacyHint());
    advance(400);
    EXPECT_EQ(ShownAlert(), nullptr);

    // Agreed, but the last launch stored another version: shown again.
    zmplatform::UserDefaults::standard().set("CFBundleVersion", Value("5.1.0"));
    EXPECT_FALSE(GlobalMethods::pushPrivacyHint());
}

TEST_F(AppHelpers, ThePrivacyPagesOpenAndTheNoticeComesBack) {
    struct Case {
        const char* button;
        const char* page;
    } cases[] = {
        {"RegistrationAgreement", "https://www.zmeeting.example/common/agreement.html"},
        {"PrivacyStatement", "https://www.zmeeting.example/common/Privacy.html"},
    };
    GlobalMethods::pushPrivacyAlert();
    advance(400);
    for (const Case& c : cases) {
        app->opened.clear();
        TapTitled(c.button);
        EXPECT_EQ(app->opened, std::vector<std::string>{c.page});
        advance(400);
        ASSERT_NE(ShownAlert(), nullptr) << "the notice shows again after " << c.button;
    }
    EXPECT_FALSE(zmplatform::UserDefaults::standard().contains(GlobalMethods::kPrivacyStatementKey));
}

TEST_F(AppHelpers, OtherEditionsNeverShowThePrivacyNotice) {
    zmtest::EditionScope edition(2, dataDir());
    ASSERT_TRUE(edition.started);
    EXPECT_TRUE(GlobalMethods::pushPrivacyHint());
    advance(400);
    EXPECT_EQ(ShownAlert(), nullptr);
}

// ---- share sheet ----

TEST_F(AppHelpers, TheShareSheetCarriesTheLinkAndLeavesOutThreeActivities) {
    auto anchor = make<zmplatform::UIView>(zmplatform::CGRectMake(10, 10, 40, 40));
    root->view()->addSubview(anchor);
    GlobalMethods::shareMeetingRoom(root, anchor, nullptr, "https://m.example/j/123", true);
    runUntilIdle();
    auto* sheet = dynamic_cast<zmplatform::UIActivityViewController*>(root->presentedViewController());
    ASSERT_NE(sheet, nullptr);
    const auto& items = sheet->activityItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].kind, zmplatform::UIActivityItem::Kind::Text);
    EXPECT_EQ(items[0].text, "joinTheMeeting");
    EXPECT_EQ(items[1].kind, zmplatform::UIActivityItem::Kind::URL);
    EXPECT_EQ(items[1].text, "https://m.example/j/123");
    EXPECT_EQ(items[2].kind, zmplatform::UIActivityItem::Kind::Image);
    EXPECT_EQ(sheet->excludedActivityTypes(),
              (std::vector<std::string>{zmplatform::UIActivityTypeAirDrop, zmplatform::UIActivityTypeCopyToPasteboard,
                                        zmplatform::UIActivityTypeAddToReadingList}));
    const auto offered = sheet->offeredActivityTypes();
    for (const auto& gone : sheet->excludedActivityTypes())
        EXPECT_EQ(std::find(offered.begin(), offered.end(), gone), offered.end()) << gone;
    EXPECT_EQ(sheet->popoverPresentationController(), nullptr) << "a phone shows a sheet, not a popover";
    advance(400);
    EXPECT_NE(ButtonTitled("Mail"), nullptr);
    EXPECT_EQ(ButtonTitled("AirDrop"), nullptr);
    TapTitled("Cancel");
    EXPECT_EQ(root->presentedViewController(), nullptr);

    // An address that is no URL shows nothing.
    for (const char* bad : {"", "not a link", "://x"}) {
        GlobalMethods::shareMeetingRoom(root, anchor, nullptr, bad, true);
        runUntilIdle();
        EXPECT_EQ(root->presentedViewController(), nullptr) << bad;
    }
}

class PadHelpers : public zmtest::AppScreenFixture {
protected:
    Profile profile() const override { return Profile::of(zmplatform::UIDeviceProfile::pad()); }
};

TEST_F(PadHelpers, OnAPadTheShareSheetPointsAtTheViewOrTheBarItem) {
    auto anchor = make<zmplatform::UIView>(zmplatform::CGRectMake(600, 100, 60, 30));
    root->view()->addSubview(anchor);
    GlobalMethods::shareMeetingRoom(root, anchor, nullptr, "https://m.example/j/1", true);
    advance(400);
    auto* sheet = dynamic_cast<zmplatform::UIActivityViewController*>(root->presentedViewController());
    ASSERT_NE(sheet, nullptr);
    zmplatform::UIPopoverPresentationController* popover = sheet->popoverPresentationController();
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->sourceView(), anchor.get());
    EXPECT_EQ(popover->sourceRect(), anchor->bounds());
    EXPECT_EQ(popover->barButtonItem(), nullptr);
    const zmplatform::CGRect shown = sheet->view()->frame();
    EXPECT_GE(shown.origin.y, 130) << "below the anchor";
    EXPECT_LE(shown.origin.x + shown.size.width, 768 - 8);
    sheet->performActivity("");
    advance(400);
    ASSERT_EQ(root->presentedViewController(), nullptr);

    auto custom = make<zmplatform::UIView>(zmplatform::CGRectMake(700, 20, 44, 44));
    root->view()->addSubview(custom);
    auto item = make<zmplatform::UIBarButtonItem>(custom);
    GlobalMethods::shareMeetingRoom(root, nullptr, item, "https://m.example/j/1", false);
    advance(400);
    sheet = dynamic_cast<zmplatform::UIActivityViewController*>(root->presentedViewController());
    ASSERT_NE(sheet, nullptr);
    popover = sheet->popoverPresentationController();
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->barButtonItem(), item);
    EXPECT_EQ(popover->sourceView(), nullptr);
    EXPECT_EQ(popover->sourceRect(), custom->bounds());
    EXPECT_GE(sheet->view()->frame().origin.y, 64);

    // A popover with no anchor is refused by the platform.
    sheet->performActivity("");
    advance(400);
    GlobalMethods::shareMeetingRoom(root, nullptr, nullptr, "https://m.example/j/1", true);
    advance(400);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

// ---- pictures ----

class AppPictures : public zmtest::AppScreenFixture {
protected:
    void SetUp() override {
        zmtest::AppScreenFixture::SetUp();
        goldenFolder = ZM_APPUTILS_GOLDEN_DIR;
    }
};

TEST_F(AppPictures, ForcedUpdateAlert) {
    GlobalMethods::forceUpdate(root, "5.3.0", std::string("https://dl.example/app"), true,
                               "1. Faster joining\n2. Clearer sound", nullptr);
    advance(400);
    expectPicture("forced_update_alert", 0.01);
}

TEST_F(AppPictures, PrivacyNotice) {
    GlobalMethods::pushPrivacyAlert();
    advance(400);
    expectPicture("privacy_notice", 0.01);
}

}  // namespace
