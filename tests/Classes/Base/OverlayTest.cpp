#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Classes/Base/AppDelegateState.h"
#include "Classes/Base/UIBGNavigationController.h"
#include "Classes/Base/ZMAppHUD.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/shell/UITestHarness.h"
#include "tests/support/TextWarmUp.h"
#include "platform/uikit/Controls.h"

using namespace zmplatform;

namespace {

class OverlayTest : public UITestHarness {
protected:
    void SetUp() override {
        zmtest::WarmUpTextOnce();
        m_threads = zmtest::TextWarmUpProbe::Count();
        UITestHarness::SetUp();
        goldenFolder = ZM_APPBASE_GOLDEN_DIR;
        m_appearance = UINavigationBar::appearance();
    }
    void TearDown() override {
        ZMAppHUD::reset();
        UINavigationBar::appearance() = m_appearance;
        zmtest::SettleThreads(m_threads);
        UITestHarness::TearDown();
    }
    size_t m_threads = 0;
    // A plain white screen at the window's root.
    std::shared_ptr<UIViewController> plainRoot() {
        auto root = std::make_shared<UIViewController>();
        show(root);
        root->view()->setBackgroundColor(UIColor::whiteColor());
        runUntilIdle();
        return root;
    }
    static bool InWindow(const std::shared_ptr<ProgressHUD>& hud) { return hud && hud->window() && !hud->isHidden(); }

    UINavigationBar::Appearance m_appearance;
};

TEST_F(OverlayTest, NavigationPushRuleAndBarStyle) {
    auto first = std::make_shared<UIViewController>();
    auto nav = std::make_shared<UIBGNavigationController>();
    show(nav);
    nav->pushViewController(first, false);
    EXPECT_FALSE(first->hidesBottomBarWhenPushed());  // the tab's root keeps the tab bar
    auto second = std::make_shared<UIViewController>();
    nav->pushViewController(second, false);
    nav->pushViewController(second, false);  // a double tap
    nav->pushViewController(first, false);
    runUntilIdle();
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_TRUE(second->hidesBottomBarWhenPushed());

    UINavigationBar* bar = nav->navigationBar();
    EXPECT_FALSE(bar->isTranslucent());
    ASSERT_TRUE(bar->shadowImage());
    EXPECT_EQ(bar->shadowImage()->size().width, 375);
    // A bar made afterwards takes the title attributes from the shared appearance.
    auto later = UIView::create<UINavigationBar>();
    ASSERT_TRUE(later->titleTextAttributes().color);
    const UIColor c = *later->titleTextAttributes().color;
    EXPECT_NEAR(c.red(), 0x28 / 255.0, 1e-6);
    EXPECT_NEAR(c.blue(), 0x2d / 255.0, 1e-6);
    ASSERT_TRUE(later->titleTextAttributes().font);
    EXPECT_EQ(later->titleTextAttributes().font->pointSize(), 18);
}

TEST_F(OverlayTest, AlertControllerIsOneLevelDeep) {
    auto state = std::make_shared<AppDelegateState>();
    UIApplication::sharedApplication().setDelegate(state);
    auto root = plainRoot();
    // No window on the delegate: the key window's root.
    EXPECT_EQ(ZMAppHUD::alertWindowVC(), root.get());
    state->setWindow(window);
    auto a = std::make_shared<UIViewController>();
    auto b = std::make_shared<UIViewController>();
    root->presentViewController(a, false);
    runUntilIdle();
    a->presentViewController(b, false);
    runUntilIdle();
    EXPECT_EQ(ZMAppHUD::alertWindowVC(), a.get());
    b->dismissViewController(false);
    a->dismissViewController(false);
    runUntilIdle();
    state->setWindow(nullptr);
}

TEST_F(OverlayTest, WorkerWaitsForTheBusyOverlay) {
    plainRoot();
    std::atomic<bool> finished{false};
    bool shownOnReturn = false;
    std::thread worker([&] {
        ZMAppHUD::showBusyHUD(nullptr, "Loading");
        auto hud = ZMAppHUD::hud();
        shownOnReturn = hud && hud->isShowing();
        finished = true;
    });
    for (int turns = 0; !finished && turns < 200000; ++turns) {
        loop->RunUntilIdle();
        std::this_thread::yield();
    }
    worker.join();
    EXPECT_TRUE(shownOnReturn);
    auto hud = ZMAppHUD::hud();
    ASSERT_TRUE(InWindow(hud));
    EXPECT_EQ(hud->superview(), window.get());
    EXPECT_EQ(hud->label()->text(), "Loading");
    // It takes the touches over the window.
    EXPECT_EQ(window->hitTest({10, 10}, nullptr), hud.get());
    std::thread stopper([] { ZMAppHUD::stopBusyHUD(false); });
    while (!ZMAppHUD::hud()->isHidden()) {
        loop->RunUntilIdle();
        std::this_thread::yield();
    }
    stopper.join();
    EXPECT_EQ(hud->superview(), nullptr);
}

// Workers showing and stopping the busy overlay at once, and the main thread's own tasks doing
// the same from inside the loop: every call returns, the slot holds one overlay at a time, and
// none is left in the window once stopped.
TEST_F(OverlayTest, BusyOverlayBurstsFromSeveralThreads) {
    plainRoot();
    constexpr int kWorkers = 4, kRounds = 30;
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kWorkers; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                if ((i + t) % 2)
                    ZMAppHUD::showBusyHUD(nullptr, "Busy " + std::to_string(t));
                else
                    ZMAppHUD::stopBusyHUD(i % 3 == 0);
            }
            ++finished;
        });
    int nested = 0;
    for (int turns = 0; finished < kWorkers && turns < 2000000; ++turns) {
        if (turns % 50 == 0)
            DispatchQueue::main().async([&nested] {
                ZMAppHUD::showBusyHUD(nullptr, "Main");
                ZMAppHUD::stopBusyHUD(false);
                ++nested;
            });
        loop->RunUntilIdle();
        size_t shown = 0;
        for (const auto& sub : window->subviews())
            if (auto* hud = dynamic_cast<ProgressHUD*>(sub.get()); hud && !hud->isHidden()) ++shown;
        ASSERT_LE(shown, 1u);
        std::this_thread::yield();
    }
    for (auto& w : workers) w.join();
    ASSERT_EQ(finished.load(), kWorkers);
    EXPECT_GT(nested, 0);
    ZMAppHUD::stopBusyHUD();
    advance(1000);
    for (const auto& sub : window->subviews()) EXPECT_EQ(dynamic_cast<ProgressHUD*>(sub.get()), nullptr);
}

TEST_F(OverlayTest, TipReplacesBusyAndGoesAway) {
    plainRoot();
    ZMAppHUD::showBusyHUD();
    auto busy = ZMAppHUD::hud();
    ASSERT_TRUE(InWindow(busy));
    EXPECT_TRUE(busy->label()->text().empty());  // no title: no label text
    EXPECT_TRUE(busy->label()->isHidden() || busy->label()->frame().size.height == 0);

    ZMAppHUD::showHUDAddTo(nullptr, "Saved");
    auto tip = ZMAppHUD::hud();
    EXPECT_NE(tip, busy);
    EXPECT_EQ(busy->superview(), nullptr);
    ASSERT_TRUE(InWindow(tip));
    // Touches pass through a tip.
    EXPECT_NE(window->hitTest({10, 10}, nullptr), tip.get());
    // stopBusyHUD hides the tip before its 3 seconds.
    ZMAppHUD::stopBusyHUD();
    advance(400);
    EXPECT_EQ(tip->superview(), nullptr);

    // A tip left alone is gone after 3 seconds (and its fade).
    ZMAppHUD::showHUDAddTo(nullptr, "Again");
    auto second = ZMAppHUD::hud();
    advance(2900);
    EXPECT_TRUE(InWindow(second));
    advance(500);
    EXPECT_EQ(second->superview(), nullptr);
    // stopBusyHUD with the tip already gone does nothing harmful.
    ZMAppHUD::stopBusyHUD();
    advance(400);
}

TEST_F(OverlayTest, TipOnAViewOutsideAnyWindow) {
    auto loose = UIView::create<UIView>(CGRect{{0, 0}, {100, 100}});
    ZMAppHUD::showHUDAddTo(loose.get(), "Hello");
    auto tip = ZMAppHUD::hud();
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->superview(), loose.get());
    advance(3500);
    EXPECT_EQ(tip->superview(), nullptr);
    // Overlays shown in a burst: one at a time in the slot, none left behind.
    for (int i = 0; i < 50; ++i) {
        if (i % 2)
            ZMAppHUD::showBusyHUD(loose.get(), "busy");
        else
            ZMAppHUD::showHUDAddTo(loose.get(), "tip");
        if (i % 3 == 0) ZMAppHUD::stopBusyHUD(i % 2 == 0);
    }
    EXPECT_LE(loose->subviews().size(), 1u);
    ZMAppHUD::stopBusyHUD(false);
    advance(4000);
    EXPECT_TRUE(loose->subviews().empty());
}

class FakeEntering : public EnteringMeetingOverlay {
public:
    void startLoadingwithContent(const std::string& content, UIView* inview) override {
        shownIn = inview;
        text = content;
    }
    void stopLoading() override { ++stops; }
    void restoreStatusBar(UIViewController& screen) override { restored = &screen; }
    UIView* shownIn = nullptr;
    std::string text;
    int stops = 0;
    UIViewController* restored = nullptr;
};

TEST_F(OverlayTest, EnteringOverlayGoesOnTheAlertControllerAndStopsOnce) {
    auto state = std::make_shared<AppDelegateState>();
    state->setWindow(window);
    UIApplication::sharedApplication().setDelegate(state);
    auto entering = std::make_shared<FakeEntering>();
    ZMAppHUD::setEnteringMeetingOverlay(entering);
    // Without a remembered screen, a stop only stops the overlay.
    ZMAppHUD::stopEnterInfo();
    EXPECT_EQ(entering->stops, 1);
    EXPECT_EQ(entering->restored, nullptr);

    auto nav = std::make_shared<UIBGNavigationController>(std::make_shared<UIViewController>());
    show(nav);
    auto top = std::make_shared<UIViewController>();
    nav->pushViewController(top, false);
    auto sheet = std::make_shared<UIViewController>();
    nav->presentViewController(sheet, false);
    runUntilIdle();
    ZMAppHUD::showBusyHUD();
    ZMAppHUD::showEnterInfomation(nullptr, "Entering");
    EXPECT_EQ(entering->shownIn, sheet->view());  // the presented controller's view
    EXPECT_EQ(entering->text, "Entering");
    EXPECT_FALSE(ZMAppHUD::hud()->isShowing());  // the busy overlay was stopped
    ZMAppHUD::stopEnterInfo();
    EXPECT_EQ(entering->stops, 2);
    EXPECT_EQ(entering->restored, sheet.get());
    // Forgotten: a second stop restores nothing again.
    entering->restored = nullptr;
    ZMAppHUD::stopEnterInfo();
    EXPECT_EQ(entering->restored, nullptr);
    sheet->dismissViewController(false);
    runUntilIdle();
    ZMAppHUD::setEnteringMeetingOverlay(nullptr);
    state->setWindow(nullptr);
    UIApplication::sharedApplication().reset();
}

TEST_F(OverlayTest, Pictures) {
    plainRoot();
    ZMAppHUD::showHUDAddTo(nullptr, "Meeting saved");
    advance(400);
    expectPicture("tip", 0.01);
    ZMAppHUD::showBusyHUD(nullptr, "Joining");
    runUntilIdle();
    expectPicture("busy", 0.01);
    ZMAppHUD::stopBusyHUD(false);
    runUntilIdle();
    auto button = UIView::create<UIButton>(CGRect{{40, 100}, {200, 44}});
    window->rootViewController()->view()->addSubview(button);
    zmext::zm_gradientWithColors(*button, {zmext::zm_rgbByHexString("3EA1FF"), zmext::zm_rgbByHexString("2460FF")},
                                 zmext::zm_rgbByHexString("2460FF"));
    runUntilIdle();
    expectPicture("gradientButton", 0.01);
}

}  // namespace
