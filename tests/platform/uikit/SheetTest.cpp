// The share sheet, popovers, attributed alerts, canOpenURL and the device profiles.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/uikit/Controls.h"
#include "platform/uikit/UIActivityViewController.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIViewController.h"
#include "tests/platform/uikit/UIKitFixture.h"

namespace {

using namespace zmplatform;
using uikittest::UIKitFixture;

class Sheets : public UIKitFixture {
protected:
    void SetUp() override {
        UIKitFixture::SetUp();
        window = makeWindow();
        root = make<UIViewController>();
        window->setRootViewController(root);
        turn();
    }
    void TearDown() override {
        window->setRootViewController(nullptr);
        root.reset();
        window.reset();
        UIKitFixture::TearDown();
    }
    template <class T>
    static T* Find(UIView* v, const std::string& id) {
        if (!v) return nullptr;
        if (v->accessibilityIdentifier() == id) return dynamic_cast<T*>(v);
        for (const auto& s : v->subviews())
            if (T* found = Find<T>(s.get(), id)) return found;
        return nullptr;
    }
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIViewController> root;
};

TEST_F(Sheets, CanOpenURLTakesWellFormedAddressesOfKnownSchemes) {
    struct Case {
        const char* url;
        bool expected;
    } cases[] = {
        {"https://m.example/j", true}, {"HTTP://m.example", true},   {"itms-apps://app/1", true},
        {"tel:123", true},             {"zmnothing://x", false},     {"https//m.example", false},
        {"", false},                   {"https:", false},            {"1http://x", false},
        {"https://a b", false},        {":x", false},
    };
    UIApplication& app = UIApplication::sharedApplication();
    for (const Case& c : cases) EXPECT_EQ(app.canOpenURL(c.url), c.expected) << c.url;
    app.registerURLScheme("ZMeeting");
    EXPECT_TRUE(app.canOpenURL("zmeeting://join?r=1"));
    app.reset();
    EXPECT_FALSE(app.canOpenURL("zmeeting://join?r=1"));
}

// The app's own scheme comes back to its URL entry point; every other address leaves the app
// through the system's opener and never reaches the entry point.
TEST_F(Sheets, OpeningAnAddressReachesTheAppOnlyForItsOwnScheme) {
    struct EntryPoint : UIApplicationDelegate {
        bool openURL(UIApplication&, const std::string& url) override {
            entered.push_back(url);
            return true;
        }
        std::vector<std::string> entered;
    };
    UIApplication& app = UIApplication::sharedApplication();
    auto delegate = std::make_shared<EntryPoint>();
    app.setDelegate(delegate);
    app.registerURLScheme("zmeeting");
    std::vector<std::string> system;
    struct Case {
        std::string url;
        bool toApp;
    } cases[] = {
        {"zmeeting://(roomId(42))", true},
        {"ZMeeting://join", true},
        {"https://dl.example/app", false},
        {"itms-apps://itunes.example/app/id1", false},
        {"zmeeting:", false},
        {"not an address", false},
    };
    for (const Case& c : cases) {
        delegate->entered.clear();
        system.clear();
        app.setSystemURLOpener(nullptr);
        EXPECT_EQ(app.openURL(c.url), c.toApp || app.canOpenURL(c.url)) << c.url << ", no opener";
        EXPECT_EQ(delegate->entered.size(), c.toApp ? 1u : 0u) << c.url;
        delegate->entered.clear();
        app.setSystemURLOpener([&](const std::string& url) {
            system.push_back(url);
            return false;
        });
        EXPECT_EQ(app.openURL(c.url), c.toApp) << c.url;
        EXPECT_EQ(delegate->entered, c.toApp ? std::vector<std::string>{c.url} : std::vector<std::string>{}) << c.url;
        EXPECT_EQ(system, c.toApp ? std::vector<std::string>{} : std::vector<std::string>{c.url}) << c.url;
    }
    app.reset();
}

TEST_F(Sheets, APopoverPointsAtItsAnchorAndNeedsOne) {
    auto popover = make<UIViewController>();
    popover->setModalPresentationStyle(UIModalPresentationStyle::Popover);
    popover->setPreferredContentSize({200, 100});
    root->presentViewController(popover, false);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_TRUE(Logged("popover needs a source view"));

    auto anchor = make<UIView>(CGRectMake(300, 40, 50, 20));
    root->view()->addSubview(anchor);
    popover->popoverPresentationController()->setSourceView(anchor);
    root->presentViewController(popover, false);
    ASSERT_EQ(root->presentedViewController(), popover.get());
    EXPECT_EQ(popover->view()->frame(), CGRectMake(375 - 8 - 200, 60, 200, 100)) << "below, kept inside the window";
    root->dismissViewController(false);
    turn();

    // Near the bottom it opens above the anchor.
    anchor->setFrame(CGRectMake(20, 600, 50, 20));
    root->presentViewController(popover, false);
    EXPECT_EQ(popover->view()->frame(), CGRectMake(8, 500, 200, 100));
    root->dismissViewController(false);
    turn();

    // Other styles have no popover controller.
    EXPECT_EQ(make<UIViewController>()->popoverPresentationController(), nullptr);
}

TEST_F(Sheets, AttributedAlertTextsAndTitleColoursShow) {
    auto alert = UIAlertController::alertControllerWithTitle("Plain", "Plain message", UIAlertControllerStyle::Alert);
    TextAttributes big;
    big.font = UIFont::systemFontOfSize(20);
    alert->setAttributedTitle(NSAttributedString("Big title", big));
    alert->setAttributedMessage(NSAttributedString("Left message", big), NSTextAlignment::Left);
    auto black = UIAlertAction::actionWithTitle("Exit", UIAlertActionStyle::Default);
    black->setTitleTextColor(UIColor::blackColor());
    alert->addAction(black);
    alert->addAction(UIAlertAction::actionWithTitle("Go", UIAlertActionStyle::Default));
    root->presentViewController(alert, false);
    turn();
    auto* title = Find<UILabel>(alert->view(), "alertTitle");
    auto* message = Find<UILabel>(alert->view(), "alertMessage");
    ASSERT_TRUE(title && message);
    EXPECT_EQ(title->text(), "Big title");
    EXPECT_EQ(title->attributedText().runs().at(0).attributes.font, big.font);
    EXPECT_EQ(message->text(), "Left message");
    EXPECT_EQ(message->textAlignment(), NSTextAlignment::Left);
    EXPECT_EQ(Find<UIButton>(alert->view(), "alertAction0")->titleColorForState(UIControlState::Normal),
              UIColor::blackColor());
    EXPECT_EQ(Find<UIButton>(alert->view(), "alertAction1")->titleColorForState(UIControlState::Normal),
              UIColor::colorWithRGB24(0x007AFF));
    // Cleared, the plain texts come back.
    alert->setAttributedTitle(NSAttributedString());
    EXPECT_EQ(title->text(), "Plain");
    root->dismissViewController(false);
    turn();
}

TEST_F(Sheets, TheShareSheetTellsWhichActivityRanAfterClosing) {
    auto sheet = make<UIActivityViewController>(std::vector<UIActivityItem>{UIActivityItem::Text("hi"),
                                                                            UIActivityItem::URL("https://m.example")});
    sheet->setExcludedActivityTypes({UIActivityTypeAirDrop});
    std::vector<std::pair<std::string, bool>> done;
    sheet->setCompletionWithItemsHandler([&](const std::string& type, bool completed) { done.emplace_back(type, completed); });
    EXPECT_EQ(sheet->modalPresentationStyle(), UIModalPresentationStyle::OverFullScreen);
    root->presentViewController(sheet, false);
    turn();
    EXPECT_EQ(UIActivityViewController::lastMade(), sheet);
    EXPECT_EQ(Find<UIButton>(sheet->view(), std::string("activity.") + UIActivityTypeAirDrop), nullptr);
    ASSERT_NE(Find<UIButton>(sheet->view(), std::string("activity.") + UIActivityTypeMail), nullptr);
    EXPECT_FALSE(sheet->performActivity(UIActivityTypeAirDrop)) << "excluded";
    EXPECT_FALSE(sheet->performActivity("UIActivityTypeUnknown"));
    EXPECT_TRUE(sheet->performActivity(UIActivityTypeMail));
    EXPECT_FALSE(sheet->performActivity("")) << "one press only";
    EXPECT_TRUE(done.empty()) << "told once the sheet has gone";
    advance(400);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(done, (std::vector<std::pair<std::string, bool>>{{UIActivityTypeMail, true}}));

    // On a pad it is a popover.
    PlatformInfo::shared().setIdiom(DeviceIdiom::Pad);
    auto padSheet = make<UIActivityViewController>(std::vector<UIActivityItem>{});
    EXPECT_NE(padSheet->popoverPresentationController(), nullptr);
}

TEST_F(Sheets, TheNotchProfileGivesTheWindowItsInsets) {
    UIDeviceProfile::notchPhone().apply();
    window->setFrame(UIScreen::mainScreen().bounds());
    EXPECT_EQ(UIScreen::mainScreen().bounds(), CGRectMake(0, 0, 375, 812));
    EXPECT_EQ(window->safeAreaInsets(), (UIEdgeInsets{44, 0, 34, 0}));
    EXPECT_EQ(UIDevice::currentDevice().systemVersion(), "13.0");
    UIDeviceProfile::pad().apply();
    EXPECT_EQ(UIDevice::currentDevice().userInterfaceIdiom(), UIUserInterfaceIdiom::Pad);
    EXPECT_EQ(UIScreen::mainScreen().safeAreaInsets(), UIEdgeInsets{});
}

}  // namespace
