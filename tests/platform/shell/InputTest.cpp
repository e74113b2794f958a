// Input injection: gestures reach the recognizers a person's fingers would, typing reaches the
// first responder, and the device, life-cycle, memory and network events reach the app.
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/shell/InputInjector.h"
#include "platform/shell/UITestHarness.h"
#include "platform/replaykit/BroadcastService.h"
#include "platform/telephony/CallCenter.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/Gestures.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/TextInput.h"
#include "platform/uikit/UIViewController.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace zmplatform;

class Pad : public UIViewController {
public:
    void viewDidLoad() override {
        view()->setBackgroundColor(UIColor::whiteColor());
        area = make<UIView>(CGRect{40, 100, 200, 200});
        area->setAccessibilityIdentifier("area");
        view()->addSubview(area);
        field = make<UITextField>(CGRect{40, 400, 200, 40});
        field->setAccessibilityIdentifier("field");
        view()->addSubview(field);
    }
    void viewWillTransitionToSize(CGSize size, UIViewControllerTransitionCoordinator& c) override {
        sizes.push_back(size);
        UIViewController::viewWillTransitionToSize(size, c);
    }
    std::shared_ptr<UIView> area;
    std::shared_ptr<UITextField> field;
    std::vector<CGSize> sizes;
};

class Delegate : public UIApplicationDelegate {
public:
    void didEnterBackground(UIApplication&) override { calls.push_back("background"); }
    void willEnterForeground(UIApplication&) override { calls.push_back("foreground"); }
    void didReceiveMemoryWarning(UIApplication&) override { calls.push_back("memory"); }
    std::vector<std::string> calls;
};

class Injection : public UITestHarness {
protected:
    void SetUp() override {
        UITestHarness::SetUp();
        pad = make<Pad>();
        show(pad);
    }
    void TearDown() override {
        pad.reset();
        UITestHarness::TearDown();
    }
    InputInjector& input() { return driver->injector(); }
    std::shared_ptr<Pad> pad;
};

TEST_F(Injection, GesturesReachTheirRecognizersByIdentifierAndByPoint) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<UIGestureRecognizer>(int&)> make;
        std::function<bool(InputInjector&, const InputTarget&, std::string*)> act;
    };
    auto counting = [](int& fired) { return [&fired](UIGestureRecognizer& g) {
        if (g.state() == UIGestureRecognizerState::Ended) ++fired;
    }; };
    const Case cases[] = {
        {"tap", [&](int& f) { return std::static_pointer_cast<UIGestureRecognizer>(make<UITapGestureRecognizer>(counting(f))); },
         [](InputInjector& in, const InputTarget& t, std::string* why) { return in.tap(t, why); }},
        {"long press",
         [&](int& f) {
             return std::static_pointer_cast<UIGestureRecognizer>(make<UILongPressGestureRecognizer>(counting(f)));
         },
         [](InputInjector& in, const InputTarget& t, std::string* why) { return in.longPress(t, 800, why); }},
        {"swipe left",
         [&](int& f) {
             auto g = make<UISwipeGestureRecognizer>(counting(f));
             g->setDirection(UISwipeGestureRecognizerDirectionLeft);
             return std::static_pointer_cast<UIGestureRecognizer>(g);
         },
         [](InputInjector& in, const InputTarget& t, std::string* why) { return in.swipe(t, SwipeDirection::Left, why); }},
        {"pan",
         [&](int& f) { return std::static_pointer_cast<UIGestureRecognizer>(make<UIPanGestureRecognizer>(counting(f))); },
         [](InputInjector& in, const InputTarget& t, std::string* why) { return in.drag(t, {60, 30}, why); }},
        {"pinch",
         [&](int& f) { return std::static_pointer_cast<UIGestureRecognizer>(make<UIPinchGestureRecognizer>(counting(f))); },
         [](InputInjector& in, const InputTarget& t, std::string* why) { return in.pinch(t, 2, why); }},
    };
    const InputTarget targets[] = {InputTarget::named("area"), InputTarget::at({140, 200})};
    for (const Case& c : cases) {
        for (const InputTarget& target : targets) {
            SCOPED_TRACE(std::string(c.name) + " on " + target.describe());
            int fired = 0;
            auto g = c.make(fired);
            pad->area->addGestureRecognizer(g);
            std::string why;
            ASSERT_TRUE(c.act(input(), target, &why)) << why;
            advance(400);
            EXPECT_EQ(fired, 1);
            pad->area->removeGestureRecognizer(g.get());
        }
    }
}

TEST_F(Injection, GestureMeasuresFollowTheInjectedMotion) {
    auto pan = make<UIPanGestureRecognizer>();
    CGPoint moved;
    pan->addAction([&](UIGestureRecognizer& g) { moved = static_cast<UIPanGestureRecognizer&>(g).translationInView(nullptr); });
    pad->area->addGestureRecognizer(pan);
    ASSERT_TRUE(input().drag(InputTarget::named("area"), {60, -30}));
    EXPECT_NEAR(moved.x, 60, 0.5);
    EXPECT_NEAR(moved.y, -30, 0.5);
    pad->area->removeGestureRecognizer(pan.get());

    auto pinch = make<UIPinchGestureRecognizer>();
    double scale = 0;
    pinch->addAction([&](UIGestureRecognizer& g) { scale = static_cast<UIPinchGestureRecognizer&>(g).scale(); });
    pad->area->addGestureRecognizer(pinch);
    ASSERT_TRUE(input().pinch(InputTarget::named("area"), 0.5));
    EXPECT_NEAR(scale, 0.5, 0.01);

    // A short press is no long press.
    auto press = make<UILongPressGestureRecognizer>();
    int began = 0;
    press->addAction([&](UIGestureRecognizer& g) { began += g.state() == UIGestureRecognizerState::Began; });
    pad->area->addGestureRecognizer(press);
    ASSERT_TRUE(input().longPress(InputTarget::named("area"), 200));
    EXPECT_EQ(began, 0);
    ASSERT_TRUE(input().longPress(InputTarget::named("area"), 600));
    EXPECT_EQ(began, 1);
}

TEST_F(Injection, ATapOutsideEveryWindowOrOnAnUnknownViewIsRefused) {
    std::string why;
    EXPECT_FALSE(input().tap(InputTarget::named("nowhere"), &why));
    EXPECT_EQ(why, "unknown identifier \"nowhere\"; candidates: area field");
    auto button = make<UIButton>(CGRect{0, 0, 10, 10});
    button->setAccessibilityIdentifier("detached");  // in no window
    EXPECT_FALSE(input().tap(InputTarget::named("detached"), &why));
    EXPECT_NE(why.find("unknown identifier \"detached\""), std::string::npos) << why;
}

// A paging guide: its start button sits at the right of the second page. A swipe turns the page
// however long the machine takes over the waits between its moves (on a busy machine the slow
// moves read as a drag that falls back to the first page), and a tap waits for the page to come
// to rest (right after the swipe the button is still outside the window).
TEST_F(Injection, ASwipeTurnsAPageOnABusyMachineAndATapWaitsForThePageToRest) {
    const CGFloat W = pad->view()->bounds().size.width;
    auto pages = make<UIScrollView>(CGRect{0, 0, W, 300});
    pages->setAccessibilityIdentifier("pages");
    pages->setPagingEnabled(true);
    pages->setBounces(false);
    pages->setContentSize({2 * W, 0});
    auto start = make<UIButton>(CGRect{2 * W - 60, 100, 50, 40});
    start->setAccessibilityIdentifier("start");
    int started = 0;
    start->addTarget([&](UIControl&) { ++started; }, UIControlEventTouchDown);
    pages->addSubview(start);
    pad->view()->addSubview(pages);

    // Every wait overruns by 150 ms.
    InputInjector busy([this](uint32_t ms) { advance(ms + 150); });
    ASSERT_TRUE(busy.swipe(InputTarget::named("pages"), SwipeDirection::Left));
    advance(1000);
    EXPECT_EQ(pages->contentOffset().x, W);

    pages->setContentOffset({0, 0});
    ASSERT_TRUE(input().swipe(InputTarget::named("pages"), SwipeDirection::Left));
    std::string why;
    EXPECT_TRUE(input().tap(InputTarget::named("start"), &why)) << why;
    EXPECT_EQ(started, 1);
    EXPECT_EQ(pages->contentOffset().x, W);
    pages->removeFromSuperview();
}

TEST_F(Injection, TypingGoesToTheFirstResponder) {
    std::string why;
    EXPECT_FALSE(input().type("x", &why));
    EXPECT_EQ(why, "nothing takes typing: no text input is first responder");

    int returns = 0;
    pad->field->addTarget([&](UIControl&) { ++returns; }, UIControlEventEditingDidEndOnExit);
    tap("field");
    ASSERT_TRUE(pad->field->isFirstResponder());
    type("Hello");
    ASSERT_TRUE(input().backspace(2, &why)) << why;
    EXPECT_EQ(pad->field->text(), "Hel");
    // Composing text of an input method stays marked until committed.
    ASSERT_TRUE(input().setMarkedText("ni", &why)) << why;
    EXPECT_TRUE(pad->field->markedTextRange().has_value());
    ASSERT_TRUE(input().setMarkedText("你", &why)) << why;
    ASSERT_TRUE(input().commitMarkedText(&why)) << why;
    EXPECT_FALSE(pad->field->markedTextRange().has_value());
    EXPECT_EQ(pad->field->text(), "Hel你");
    ASSERT_TRUE(input().returnKey(&why)) << why;
    EXPECT_EQ(returns, 1);
    EXPECT_EQ(pad->field->text(), "Hel你") << "return is a key, not text";
}

TEST_F(Injection, DeviceLifeCycleMemoryAndNetworkEventsReachTheApp) {
    auto delegate = std::make_shared<Delegate>();
    UIApplication::sharedApplication().setDelegate(delegate);
    UIApplication::sharedApplication().finishLaunching();
    std::vector<std::string> heard;
    auto& centre = NotificationCenter::defaultCenter();
    NotificationToken o1 = centre.addObserver(UIDeviceOrientationDidChangeNotification, nullptr, DispatchQueue(),
                                              [&](const Notification&) { heard.push_back("orientation"); });
    NotificationToken o2 = centre.addObserver(UIApplicationDidReceiveMemoryWarningNotification, nullptr,
                                              DispatchQueue(), [&](const Notification&) { heard.push_back("memory"); });

    input().rotate(UIDeviceOrientation::LandscapeLeft);
    advance(500);
    ASSERT_EQ(pad->sizes.size(), 1u);
    EXPECT_EQ(pad->sizes[0].width, 667);
    EXPECT_EQ(pad->sizes[0].height, 375);
    EXPECT_EQ(window->frame().size.width, 667);

    input().background();
    EXPECT_EQ(UIApplication::sharedApplication().applicationState(), UIApplicationState::Background);
    input().foreground();
    EXPECT_EQ(UIApplication::sharedApplication().applicationState(), UIApplicationState::Active);
    input().memoryWarning();
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"background", "foreground", "memory"}));
    EXPECT_EQ(heard, (std::vector<std::string>{"orientation", "memory"}));

    std::vector<int> statuses;
    reachability->setStatusChangeCallback([&](int s) { statuses.push_back(s); });
    Run("net none");
    Run("net wwan");
    Run("net wifi");
    EXPECT_EQ(statuses, (std::vector<int>{kReachabilityNotReachable, kReachabilityViaWWAN, kReachabilityViaWiFi}));
    EXPECT_EQ(reachability->status(), kReachabilityViaWiFi);

    // Without the fake manager the command says why instead of pretending.
    ReachabilityManager::setShared(std::make_shared<ReachabilityManager>());
    ScriptDriver::Result r = driver->runLine("net none");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "net: the network status is the real one here (no fake reachability installed)");
}

}  // namespace

// The items of the navigation and tab bars are views a finger and a script line reach: a bar
// button runs its item's action, a custom view takes its own touches, the back button pops,
// and a tab item selects its tab.
TEST_F(Injection, BarItemsTakeTapsFromTheScriptAndFromAFinger) {
    const struct {
        const char* name;
        bool byScript;
    } modes[] = {{"script line", true}, {"finger", false}};
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.name);
        // A finger lands at the view's centre, found by hit testing like any touch.
        const auto press = [&](const std::string& id) {
            if (mode.byScript) {
                Run("tap " + id);
                return;
            }
            UIView* v = window->viewWithAccessibilityIdentifier(id);
            ASSERT_NE(v, nullptr) << id;
            const CGRect r = v->convertRectToView(v->bounds(), nullptr);
            const CGPoint centre{CGRectGetMidX(r), CGRectGetMidY(r)};
            ASSERT_EQ(window->hitTest(centre, nullptr)->accessibilityIdentifier(), id) << "something covers it";
            tap(centre);
        };
        int added = 0, edited = 0;
        auto first = make<UIViewController>();
        first->setTitle("First");
        auto second = make<UIViewController>();
        second->setTitle("Second");
        int shared = 0;
        // Set as a field before the push: shown when the controller comes on top.
        second->navigationItem().rightBarButtonItem = make<UIBarButtonItem>(
            UIImage::imageWithBitmap(Bitmap(22, 22, 0xFF3290F6u)), UIBarButtonItemStyle::Plain, [&] { ++shared; });
        second->navigationItem().rightBarButtonItem->accessibilityIdentifier = "share";
        auto nav = make<UINavigationController>(first);
        nav->setTabBarItem(make<UITabBarItem>("Calls", nullptr));
        first->navigationItem().setRightBarButtonItem(make<UIBarButtonItem>("Add", UIBarButtonItemStyle::Plain, [&] {
            ++added;
            nav->pushViewController(second, true);
        }));
        auto editButton = make<UIButton>(CGRectMake(0, 0, 60, 30));
        editButton->setTitle("Edit");
        editButton->setAccessibilityIdentifier("edit");
        editButton->addTarget([&](UIControl&) { ++edited; }, UIControlEventTouchUpInside);
        first->navigationItem().setLeftBarButtonItem(make<UIBarButtonItem>(editButton));
        auto settings = make<UIViewController>();
        settings->setTitle("Settings");
        auto tabs = make<UITabBarController>();
        tabs->setViewControllers({nav, settings});
        show(tabs);

        press("edit");
        EXPECT_EQ(edited, 1);
        Run("expect navigationBarRightItem text Add");
        press("navigationBarRightItem");
        advance(500);
        EXPECT_EQ(added, 1);
        ASSERT_EQ(nav->topViewController(), second.get());
        // The back button takes the left item's place, titled after the controller below.
        Run("expect navigationBarBackItem text First");
        Run("expect edit gone");
        press("share");
        EXPECT_EQ(shared, 1);
        if (mode.byScript) {
            goldenFolder = ZM_SHELL_GOLDEN_DIR;
            expectPicture("bar_items", 0.002);
        }
        press("navigationBarBackItem");
        advance(500);
        EXPECT_EQ(nav->topViewController(), first.get());
        Run("expect navigationBarBackItem gone");
        Run("expect edit shown");

        Run("expect tabBarItem0 selected");
        Run("expect tabBarItem0 text Calls");
        Run("expect tabBarItem1 text Settings");
        press("tabBarItem1");
        EXPECT_EQ(tabs->selectedIndex(), 1u);
        EXPECT_TRUE(settings->isAppeared());
        Run("expect tabBarItem1 selected");
        Run("expect tabBarItem0 unselected");
        press("tabBarItem0");
        EXPECT_EQ(tabs->selectedIndex(), 0u);
        EXPECT_TRUE(first->isAppeared());
        EXPECT_EQ(added, 1);
        EXPECT_EQ(edited, 1);
        window->setRootViewController(nullptr);
        runUntilIdle();
    }
}

namespace {

// A call centre's queue runs on the pool's workers, which outlive the test, and under load the
// pool may wake any of them up to its width: the pool is filled to its width before the
// harness counts the threads.
class PhoneScript : public Injection {
protected:
    void SetUp() override {
        const uint32_t width = zmplatform::GetDispatchPoolStats().width;
        auto started = std::make_shared<std::atomic<uint32_t>>(0);
        auto finished = std::make_shared<std::atomic<uint32_t>>(0);
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (uint32_t i = 0; i < width; ++i)
            zmplatform::DispatchQueue::global().async([=] {
                // Each block holds its worker until every block has one.
                ++*started;
                while (started->load() < width && std::chrono::steady_clock::now() < bound) std::this_thread::yield();
                ++*finished;
            });
        ASSERT_TRUE(zmtest::WaitUntil([&] { return finished->load() == width; }));
        Injection::SetUp();
    }
};

// Telephone calls of the device reach the call centres.
TEST_F(PhoneScript, PhoneLinesReportCallsToTheCallCentres) {
    auto calls = zmplatform::CallCenter::make();
    std::vector<std::string> callEvents;
    calls->setCallEventHandler(
        [&](const zmplatform::PhoneCall& c) { callEvents.push_back(c.callID + " " + std::to_string(c.callState)); });
    for (const char* line : {"phone incoming", "phone connect", "phone end other"})
        EXPECT_TRUE(driver->runLine(line).ok) << line;
    calls->drain();
    EXPECT_EQ(callEvents, (std::vector<std::string>{"call-1 1", "call-1 2", "other 3"}));
    for (const char* line : {"phone hangup", "phone", "phone dial a b"}) EXPECT_FALSE(driver->runLine(line).ok) << line;
}

// The picker's requests reach the broadcast extension's launcher; without one the line fails.
TEST_F(Injection, BroadcastLinesAskTheExtensionToStartAndStop) {
    auto& service = zmplatform::BroadcastService::shared();
    service.setLauncher(nullptr);
    EXPECT_FALSE(driver->runLine("broadcast start").ok);
    std::vector<bool> asked;
    service.setLauncher([&](bool start) {
        asked.push_back(start);
        return true;
    });
    EXPECT_TRUE(driver->runLine("broadcast start").ok);
    EXPECT_TRUE(driver->runLine("broadcast stop").ok);
    for (const char* line : {"broadcast", "broadcast pause", "broadcast start now"}) EXPECT_FALSE(driver->runLine(line).ok) << line;
    service.setLauncher([](bool) { return false; });
    EXPECT_FALSE(driver->runLine("broadcast start").ok) << "a refused start";
    service.setLauncher(nullptr);
    EXPECT_EQ(asked, (std::vector<bool>{true, false}));
}

}  // namespace
