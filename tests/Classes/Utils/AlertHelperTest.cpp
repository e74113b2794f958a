#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Classes/Utils/Alert/ZMAlertHelper.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/Classes/Utils/AppScreenFixture.h"

namespace {

using zmplatform::make;
using zmplatform::UIViewController;

class AlertHelper : public zmtest::AppScreenFixture {
protected:
    void SetUp() override {
        zmtest::AppScreenFixture::SetUp();
        if (HasFatalFailure()) return;
        login = make<zmplatform::UINavigationController>(make<UIViewController>());
        app->setLoginRootViewController(login);
        show(login);
    }
    void TearDown() override {
        if (login && login->presentedViewController()) {
            login->dismissViewController(false);
            runUntilIdle();
        }
        window->setRootViewController(nullptr);
        login.reset();
        zmtest::AppScreenFixture::TearDown();
    }
    // Presses each title in turn on a fresh alert made by make, and gives the indices reported.
    template <class Make>
    std::vector<int> Pressed(const std::vector<std::string>& titles, Make make) {
        std::vector<int> got;
        for (const auto& title : titles) {
            make([&got](zmplatform::UIAlertAction&, int index) { got.push_back(index); });
            advance(400);
            TapTitled(title);
        }
        return got;
    }
    std::shared_ptr<zmplatform::UINavigationController> login;
};

TEST_F(AlertHelper, ButtonsReportTheirIndexByRole) {
    struct Case {
        std::optional<std::string> cancel, destructive;
        std::vector<std::string> others;
        std::vector<std::string> order;  // the buttons as shown
        std::vector<int> indices;        // reported by each of them
    } cases[] = {
        {"Cancel", "Delete", {"One", "Two"}, {"Cancel", "Delete", "One", "Two"}, {0, -1, 1, 2}},
        {std::nullopt, std::nullopt, {"A", "B", "C"}, {"A", "B", "C"}, {1, 2, 3}},
        {std::nullopt, "Remove", {}, {"Remove"}, {-1}},
        {"Close", std::nullopt, {"Go"}, {"Close", "Go"}, {0, 1}},
    };
    for (const Case& c : cases) {
        auto shown = ZMAlertHelper::alertWithTitle("Title", "Message", c.cancel, c.destructive, nullptr, c.others);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(login->presentedViewController(), shown.get());
        std::vector<std::string> titles;
        for (const auto& a : shown->actions()) titles.push_back(a->title());
        EXPECT_EQ(titles, c.order);
        if (c.destructive) {
            ASSERT_NE(shown->preferredAction(), nullptr);
            EXPECT_EQ(shown->preferredAction()->title(), *c.destructive);
            EXPECT_EQ(shown->preferredAction()->style(), zmplatform::UIAlertActionStyle::Destructive);
        } else {
            EXPECT_EQ(shown->preferredAction(), nullptr);
        }
        if (c.cancel) {
            EXPECT_EQ(shown->actions()[0]->style(), zmplatform::UIAlertActionStyle::Default);
        }
        advance(400);
        login->dismissViewController(false);
        runUntilIdle();
        EXPECT_EQ(Pressed(c.order, [&](ZMAlertHelper::ActionClick click) {
                      ZMAlertHelper::alertWithTitle("Title", "Message", c.cancel, c.destructive, click, c.others);
                  }),
                  c.indices);
    }
}

TEST_F(AlertHelper, ActionSheetsShowNothingWhenEmptyAndCountFromTheCancelButton) {
    EXPECT_EQ(ZMAlertHelper::actionSheetWithTitle("T", "M", std::string(""), {}, nullptr), nullptr);
    EXPECT_EQ(ZMAlertHelper::actionSheetWithTitle("T", "M", std::nullopt, {}, nullptr), nullptr);
    runUntilIdle();
    EXPECT_EQ(login->presentedViewController(), nullptr);

    auto sheet = ZMAlertHelper::actionSheetWithTitle("T", "M", std::string(""), {"Camera", "Album"}, nullptr);
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->actions().size(), 3u);
    EXPECT_EQ(sheet->actions()[0]->title(), "");
    EXPECT_EQ(sheet->actions()[0]->style(), zmplatform::UIAlertActionStyle::Cancel);
    EXPECT_EQ(sheet->preferredStyle(), zmplatform::UIAlertControllerStyle::ActionSheet);
    advance(400);
    login->dismissViewController(false);
    runUntilIdle();

    EXPECT_EQ(Pressed({"Cancel", "Camera", "Album"},
                      [&](ZMAlertHelper::ActionClick click) {
                          ZMAlertHelper::actionSheetWithTitle("T", "M", std::string("Cancel"), {"Camera", "Album"}, click);
                      }),
              (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Pressed({"Camera"},
                      [&](ZMAlertHelper::ActionClick click) {
                          ZMAlertHelper::actionSheetWithTitle("T", "M", std::nullopt, {"Camera"}, click);
                      }),
              (std::vector<int>{1}));

    // A callback that lets go of the last reference to its sheet, then opens another one from
    // the press: the press completes, and the new sheet shows.
    std::shared_ptr<zmplatform::UIAlertController> held;
    std::weak_ptr<zmplatform::UIAlertController> first;
    std::vector<int> got;
    held = ZMAlertHelper::actionSheetWithTitle("T", "M", std::string("Cancel"), {"Again"},
                                               [&](zmplatform::UIAlertAction&, int index) {
                                                   got.push_back(index);
                                                   held.reset();
                                                   ZMAlertHelper::alertWithTitle("Next", "", std::string("OK"),
                                                                                 std::nullopt, nullptr, {});
                                               });
    first = held;
    advance(400);
    TapTitled("Again");
    runUntilIdle();
    EXPECT_EQ(got, std::vector<int>{1});
    EXPECT_TRUE(first.expired());
    auto* next = dynamic_cast<zmplatform::UIAlertController*>(login->presentedViewController());
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->alertTitle(), "Next");
}

TEST_F(AlertHelper, AnAlertWhileTheLoginStackPresentsIsRefused) {
    auto busy = make<UIViewController>();
    login->presentViewController(busy, false);
    auto refused = ZMAlertHelper::alertWithTitle("T", "M", std::string("OK"), std::nullopt, nullptr, {});
    runUntilIdle();
    EXPECT_EQ(login->presentedViewController(), busy.get());
    EXPECT_EQ(refused->presentingViewController(), nullptr);

    // Without a login navigation controller nothing is shown either.
    login->dismissViewController(false);
    app->setLoginRootViewController(nullptr);
    auto dropped = ZMAlertHelper::alertWithTitle("T", "M", std::string("OK"), std::nullopt, nullptr, {});
    runUntilIdle();
    EXPECT_EQ(dropped->presentingViewController(), nullptr);
}

class Watched : public zmplatform::Object {
public:
    int value = 7;
};

TEST(DeallocTasks, EachTaskRunsOnceWithItsObjectWhenItIsFreed) {
    std::vector<std::string> runs;
    auto object = make<Watched>();
    zmplatform::Object* address = object.get();
    zmext::zm_addDeallocCallbackTask(*object, [&](zmplatform::Object& gone) {
        runs.push_back(std::string("first ") + (&gone == address ? "same" : "other"));
    });
    zmext::zm_addDeallocCallbackTask(*object, [&](zmplatform::Object& gone) {
        runs.push_back("second " + std::to_string(static_cast<Watched&>(gone).value));
    });
    auto keep = object;
    object.reset();
    EXPECT_TRUE(runs.empty()) << "the object still has an owner";
    keep.reset();
    EXPECT_EQ(runs, (std::vector<std::string>{"first same", "second 7"}));

    // A task that frees another object runs that one's tasks in turn; a task added while the
    // object is being freed runs too.
    runs.clear();
    auto inner = make<Watched>();
    auto outer = make<Watched>();
    zmext::zm_addDeallocCallbackTask(*inner, [&](zmplatform::Object&) { runs.push_back("inner"); });
    zmext::zm_addDeallocCallbackTask(*outer, [&, held = inner](zmplatform::Object& gone) mutable {
        held.reset();
        runs.push_back("outer");
        zmext::zm_addDeallocCallbackTask(gone, [&](zmplatform::Object&) { runs.push_back("late"); });
    });
    inner.reset();
    EXPECT_TRUE(runs.empty());
    outer.reset();
    EXPECT_EQ(runs, (std::vector<std::string>{"inner", "outer", "late"}));
}

TEST_F(AlertHelper, ObservationsEndWithTheirOwner) {
    auto owner = make<Watched>();
    std::vector<std::string> heard;
    ASSERT_TRUE(zmext::zm_observeWithNotification<Watched>(
        owner, "zm.test.A", [&](Watched& w, const zmplatform::Notification& n) {
            heard.push_back(n.name + ":" + std::to_string(w.value));
        }));
    ASSERT_TRUE(zmext::zm_observeWithNotification<Watched>(
        owner, "zm.test.B", zmplatform::DispatchQueue(),
        [&](Watched&, const zmplatform::Notification& n) { heard.push_back(n.name); }));
    auto& center = zmplatform::NotificationCenter::defaultCenter();
    center.post("zm.test.A");
    center.post("zm.test.B");
    EXPECT_EQ(heard, std::vector<std::string>{"zm.test.B"}) << "B on the poster's thread, A waits for the main queue";
    runUntilIdle();
    EXPECT_EQ(heard, (std::vector<std::string>{"zm.test.B", "zm.test.A:7"}));

    // A delivery queued while the owner lives, and posts after it went: nothing is called.
    center.post("zm.test.A");
    owner.reset();
    center.post("zm.test.A");
    center.post("zm.test.B");
    runUntilIdle();
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_FALSE(zmext::zm_observeWithNotification<Watched>(nullptr, "zm.test.A",
                                                            [](Watched&, const zmplatform::Notification&) {}));

    // An owner whose last reference goes inside its own callback is freed when the callback
    // returns, and its observation with it.
    auto last = make<Watched>();
    std::weak_ptr<Watched> gone = last;
    int calls = 0;
    ASSERT_TRUE(zmext::zm_observeWithNotification<Watched>(last, "zm.test.C", zmplatform::DispatchQueue(),
                                                           [&](Watched& w, const zmplatform::Notification&) {
                                                               ++calls;
                                                               last.reset();
                                                               EXPECT_EQ(w.value, 7) << "alive for the call";
                                                           }));
    center.post("zm.test.C");
    EXPECT_TRUE(gone.expired());
    center.post("zm.test.C");
    EXPECT_EQ(calls, 1);
}

TEST_F(AlertHelper, TheCurrentControllerSkipsWindowsAboveTheNormalLevel) {
    auto first = make<UIViewController>();
    auto second = make<UIViewController>();
    auto nav = make<zmplatform::UINavigationController>(first);
    nav->pushViewController(second, false);
    show(nav);
    EXPECT_EQ(zmext::zm_currentController(), second.get());

    // A key window above the normal level (an overlay): the normal window is looked at.
    auto overlay = make<zmplatform::UIWindow>();
    overlay->setWindowLevel(zmplatform::UIWindowLevelAlert);
    overlay->setRootViewController(make<UIViewController>());
    overlay->makeKeyAndVisible();
    runUntilIdle();
    EXPECT_EQ(zmext::zm_currentController(), second.get());

    // A navigation controller presented over a tab bar controller: its visible controller.
    auto tabs = make<zmplatform::UITabBarController>();
    auto tabRoot = make<UIViewController>();
    tabs->setViewControllers({tabRoot});
    window->setRootViewController(tabs);
    runUntilIdle();
    EXPECT_EQ(zmext::zm_currentController(), tabRoot.get());
    auto top = make<UIViewController>();
    auto presented = make<zmplatform::UINavigationController>(top);
    tabs->presentViewController(presented, false);
    EXPECT_EQ(zmext::zm_currentController(), top.get());
    tabs->dismissViewController(false);
    runUntilIdle();

    // Only windows above the normal level: the key window stays.
    window->setWindowLevel(zmplatform::UIWindowLevelStatusBar);
    EXPECT_EQ(zmext::zm_currentController(), overlay->rootViewController().get());
    window->setWindowLevel(zmplatform::UIWindowLevelNormal);
    overlay->setRootViewController(nullptr);
    overlay.reset();
    window->makeKeyWindow();
    window->setRootViewController(login);
    runUntilIdle();
}

}  // namespace
