#include <gtest/gtest.h>

#include "platform/uikit/Gestures.h"
#include "platform/uikit/UIViewController.h"
#include "UIKitFixture.h"

using namespace zmplatform;
using uikittest::UIKitFixture;

namespace {

// Writes its touch calls.
class Pad : public UIView {
public:
    using UIView::UIView;
    void touchesBegan(const UITouchSet&, const UIEvent&) override { log.push_back("began"); }
    void touchesEnded(const UITouchSet&, const UIEvent&) override { log.push_back("ended"); }
    void touchesCancelled(const UITouchSet&, const UIEvent&) override { log.push_back("cancelled"); }
    std::vector<std::string> log;
};

class GestureTest : public UIKitFixture {
protected:
    void SetUp() override {
        UIKitFixture::SetUp();
        window = makeWindow();
        pad = make<Pad>(CGRectMake(0, 0, 375, 667));
        window->addSubview(pad);
    }
    void tapAt(CGPoint p, uint64_t id = 7) {
        touch(window.get(), id, UITouchPhase::Began, p);
        WBASELIB::TestClock::Advance(50);
        touch(window.get(), id, UITouchPhase::Ended, p);
    }
    void moveTo(uint64_t id, CGPoint p, uint64_t afterMs = 16) {
        WBASELIB::TestClock::Advance(afterMs);
        touch(window.get(), id, UITouchPhase::Moved, p);
    }
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<Pad> pad;
};

TEST_F(GestureTest, DoubleTapFiresOnceAndNeverTheSingleTapWaitingForIt) {
    int singles = 0, doubles = 0;
    auto single = make<UITapGestureRecognizer>([&](UIGestureRecognizer&) { ++singles; });
    auto twice = make<UITapGestureRecognizer>([&](UIGestureRecognizer&) { ++doubles; });
    twice->setNumberOfTapsRequired(2);
    single->requireGestureRecognizerToFail(twice);
    pad->addGestureRecognizer(single);
    pad->addGestureRecognizer(twice);

    tapAt({100, 100});
    advance(100);
    tapAt({105, 102});
    EXPECT_EQ(doubles, 1);
    advance(1000);
    EXPECT_EQ(singles, 0);
    EXPECT_EQ(doubles, 1);
    EXPECT_EQ(single->state(), UIGestureRecognizerState::Possible);

    // One tap: the single fires only once the double has given up waiting.
    tapAt({100, 100});
    EXPECT_EQ(singles, 0);
    advance(UITapGestureRecognizer::kTapInterval * 1000 + 10);
    EXPECT_EQ(singles, 1);
    EXPECT_EQ(doubles, 1);

    // Two taps too far apart in time are two singles.
    tapAt({100, 100});
    advance(500);
    tapAt({100, 100});
    advance(500);
    EXPECT_EQ(singles, 3);
    EXPECT_EQ(doubles, 1);

    // A tap that moves is no tap.
    touch(window.get(), 8, UITouchPhase::Began, {100, 100});
    moveTo(8, {100, 140});
    touch(window.get(), 8, UITouchPhase::Ended, {100, 140});
    advance(1000);
    EXPECT_EQ(singles, 3);
}

// A screen keeps its recognizer while the view it watched goes away (a reloaded view): the
// recognizer forgets that view and works on the next one it is added to.
TEST_F(GestureTest, RecognizerOutlivesItsViewAndMovesToANewOne) {
    int taps = 0;
    auto kept = make<UITapGestureRecognizer>([&](UIGestureRecognizer&) { ++taps; });
    {
        auto old = make<UIView>(CGRectMake(0, 0, 100, 100));
        window->addSubview(old);
        old->addGestureRecognizer(kept);
        tapAt({50, 50});
        EXPECT_EQ(taps, 1);
        old->removeFromSuperview();
    }
    EXPECT_EQ(kept->view(), nullptr);
    EXPECT_EQ(kept->locationInView(kept->view()), CGPointMake(50, 50));
    auto fresh = make<UIView>(CGRectMake(200, 200, 100, 100));
    window->addSubview(fresh);
    fresh->addGestureRecognizer(kept);
    EXPECT_EQ(kept->view(), fresh.get());
    tapAt({250, 250});
    EXPECT_EQ(taps, 2);
    EXPECT_EQ(fresh->gestureRecognizers().size(), 1u);
}

// A single tap still waiting for a double tap to fail when its view leaves the window (or
// goes away with the recognizer kept elsewhere) never fires; back in a window it works.
TEST_F(GestureTest, WaitingTapDoesNotFireForAViewThatLeft) {
    int singles = 0;
    auto single = make<UITapGestureRecognizer>([&](UIGestureRecognizer&) { ++singles; });
    auto twice = make<UITapGestureRecognizer>([](UIGestureRecognizer&) {});
    twice->setNumberOfTapsRequired(2);
    single->requireGestureRecognizerToFail(twice);
    pad->addGestureRecognizer(single);
    pad->addGestureRecognizer(twice);

    tapAt({100, 100});
    pad->removeFromSuperview();
    advance(1000);
    EXPECT_EQ(singles, 0);
    window->addSubview(pad);
    tapAt({100, 100});
    advance(1000);
    EXPECT_EQ(singles, 1);

    tapAt({100, 100});
    pad->removeGestureRecognizer(single.get());
    advance(1000);
    EXPECT_EQ(singles, 1);
    pad->addGestureRecognizer(single);
    tapAt({100, 100});
    pad->removeFromSuperview();
    pad.reset();
    advance(1000);
    EXPECT_EQ(singles, 1);
    EXPECT_EQ(single->state(), UIGestureRecognizerState::Possible);
}

TEST_F(GestureTest, PanTracksTranslationAndVelocityAndBeatsATap) {
    std::vector<UIGestureRecognizerState> states;
    std::vector<CGPoint> translations;
    auto pan = make<UIPanGestureRecognizer>([&](UIGestureRecognizer& g) {
        states.push_back(g.state());
        translations.push_back(static_cast<UIPanGestureRecognizer&>(g).translationInView(pad.get()));
    });
    int taps = 0;
    pad->addGestureRecognizer(pan);
    pad->addGestureRecognizer(make<UITapGestureRecognizer>([&](UIGestureRecognizer&) { ++taps; }));
    touch(window.get(), 1, UITouchPhase::Began, {100, 100});
    moveTo(1, {105, 100});  // within the slop: nothing yet
    EXPECT_TRUE(states.empty());
    moveTo(1, {130, 100}, 100);
    moveTo(1, {150, 120}, 100);
    EXPECT_NEAR(pan->velocityInView(pad.get()).x, 200, 1e-6);
    EXPECT_NEAR(pan->velocityInView(pad.get()).y, 200, 1e-6);
    pan->setTranslation({0, 0}, pad.get());
    moveTo(1, {160, 120}, 100);
    touch(window.get(), 1, UITouchPhase::Ended, {160, 120});
    EXPECT_EQ(states, (std::vector<UIGestureRecognizerState>{UIGestureRecognizerState::Began, UIGestureRecognizerState::Changed,
                                                             UIGestureRecognizerState::Changed, UIGestureRecognizerState::Ended}));
    EXPECT_EQ(translations[0], CGPointMake(30, 0));
    EXPECT_EQ(translations[1], CGPointMake(50, 20));
    EXPECT_EQ(translations[2], CGPointMake(10, 0));  // after the reset to zero
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(pad->log, (std::vector<std::string>{"began", "cancelled"}));
    EXPECT_EQ(pan->state(), UIGestureRecognizerState::Possible);  // ready for the next one
    // A tap does not start the pan.
    advance(1000);
    tapAt({50, 50});
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(states.size(), 4u);
}

struct SwipeCase {
    unsigned directions;
    CGPoint to;  // from (200, 300)
    uint64_t ms;
    bool recognized;
};

TEST_F(GestureTest, SwipesNeedTheirDirectionDistanceAndSpeed) {
    const std::vector<SwipeCase> cases = {
        {UISwipeGestureRecognizerDirectionRight, {260, 300}, 100, true},
        {UISwipeGestureRecognizerDirectionRight, {260, 300}, 600, false},  // too slow
        {UISwipeGestureRecognizerDirectionRight, {230, 300}, 100, false},  // too short
        {UISwipeGestureRecognizerDirectionLeft, {260, 300}, 100, false},   // the other way
        {UISwipeGestureRecognizerDirectionLeft | UISwipeGestureRecognizerDirectionRight, {140, 305}, 100, true},
        {UISwipeGestureRecognizerDirectionUp, {200, 230}, 100, true},
        {UISwipeGestureRecognizerDirectionDown, {200, 230}, 100, false},
        {UISwipeGestureRecognizerDirectionRight, {260, 340}, 100, false},  // strays too far across
    };
    uint64_t id = 1;
    for (const SwipeCase& c : cases) {
        int fired = 0;
        auto swipe = make<UISwipeGestureRecognizer>([&](UIGestureRecognizer&) { ++fired; });
        swipe->setDirection(c.directions);
        pad->addGestureRecognizer(swipe);
        touch(window.get(), id, UITouchPhase::Began, {200, 300});
        moveTo(id, {(200 + c.to.x) / 2, (300 + c.to.y) / 2}, c.ms / 2);
        moveTo(id, c.to, c.ms / 2);
        touch(window.get(), id, UITouchPhase::Ended, c.to);
        EXPECT_EQ(fired, c.recognized ? 1 : 0) << "case " << id;
        pad->removeGestureRecognizer(swipe.get());
        ++id;
    }
}

TEST_F(GestureTest, LongPressBeginsAfterItsTimeUnlessTheFingerWanders) {
    std::vector<UIGestureRecognizerState> states;
    auto press = make<UILongPressGestureRecognizer>([&](UIGestureRecognizer& g) { states.push_back(g.state()); });
    pad->addGestureRecognizer(press);
    touch(window.get(), 1, UITouchPhase::Began, {100, 100});
    advance(400);
    EXPECT_TRUE(states.empty());
    advance(200);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0], UIGestureRecognizerState::Began);
    moveTo(1, {150, 100});
    touch(window.get(), 1, UITouchPhase::Ended, {150, 100});
    EXPECT_EQ(states.back(), UIGestureRecognizerState::Ended);
    EXPECT_EQ(states.size(), 3u);
    EXPECT_EQ(pad->log, (std::vector<std::string>{"began", "cancelled"}));
    // Wandering off, or lifting early: no press, and the view keeps its touch.
    pad->log.clear();
    touch(window.get(), 2, UITouchPhase::Began, {100, 100});
    moveTo(2, {100, 130});
    advance(1000);
    touch(window.get(), 2, UITouchPhase::Ended, {100, 130});
    tapAt({100, 100});
    advance(1000);
    EXPECT_EQ(states.size(), 3u);
    EXPECT_EQ(pad->log, (std::vector<std::string>{"began", "ended", "began", "ended"}));
}

class Policy : public Object, public UIGestureRecognizerDelegate {
public:
    bool shouldReceiveTouch(UIGestureRecognizer&, const UITouch& t) override {
        return !ignoreBelow || t.locationInView(nullptr).y < *ignoreBelow;
    }
    bool shouldRecognizeSimultaneously(UIGestureRecognizer&, UIGestureRecognizer&) override { return together; }
    std::optional<CGFloat> ignoreBelow;
    bool together = false;
};

TEST_F(GestureTest, DelegatesChooseTouchesAndCompanyAndControlsKeepTheirTaps) {
    auto child = make<Pad>(CGRectMake(0, 0, 375, 300));
    pad->addSubview(child);
    int inner = 0, outer = 0;
    auto innerPan = make<UIPanGestureRecognizer>([&](UIGestureRecognizer& g) { inner += g.state() == UIGestureRecognizerState::Began; });
    auto outerPan = make<UIPanGestureRecognizer>([&](UIGestureRecognizer& g) { outer += g.state() == UIGestureRecognizerState::Began; });
    child->addGestureRecognizer(innerPan);
    pad->addGestureRecognizer(outerPan);
    auto policy = make<Policy>();
    outerPan->setDelegate(policy);
    auto drag = [&](uint64_t id, CGPoint from) {
        touch(window.get(), id, UITouchPhase::Began, from);
        moveTo(id, {from.x + 40, from.y});
        touch(window.get(), id, UITouchPhase::Ended, {from.x + 40, from.y});
    };
    drag(1, {50, 100});  // the nearest recognizer wins
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(outer, 0);
    policy->together = true;
    drag(2, {50, 100});
    EXPECT_EQ(inner, 2);
    EXPECT_EQ(outer, 1);
    policy->ignoreBelow = 50;
    drag(3, {50, 100});
    EXPECT_EQ(outer, 1);

    // Without cancelsTouchesInView the view keeps hearing the touch.
    child->log.clear();
    innerPan->setCancelsTouchesInView(false);
    drag(4, {50, 100});
    EXPECT_EQ(child->log, (std::vector<std::string>{"began", "ended"}));

    // A button under a single-tap recognizer keeps its taps; a double tap above it does not
    // take them either.
    int pressed = 0, tapped = 0;
    auto button = make<UIButton>(CGRectMake(100, 400, 100, 44));
    button->addTarget([&](UIControl&) { ++pressed; }, UIControlEventTouchUpInside);
    pad->addSubview(button);
    pad->addGestureRecognizer(make<UITapGestureRecognizer>([&](UIGestureRecognizer&) { ++tapped; }));
    tapAt({150, 420});
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(tapped, 0);
    tapAt({150, 600});
    EXPECT_EQ(tapped, 1);
}

class StackScreen : public UIViewController {
public:
    StackScreen(std::string name, std::vector<std::string>* log) : m_name(std::move(name)), m_log(log) {}
    void viewWillAppear(bool) override { m_log->push_back(m_name + ".willAppear"); }
    void viewDidAppear(bool) override { m_log->push_back(m_name + ".didAppear"); }
    void viewWillDisappear(bool) override { m_log->push_back(m_name + ".willDisappear"); }
    void viewDidDisappear(bool) override { m_log->push_back(m_name + ".didDisappear"); }

private:
    std::string m_name;
    std::vector<std::string>* m_log;
};

TEST_F(GestureTest, EdgePanPopsInteractivelyAndACancelledOneKeepsTheStack) {
    pad->removeFromSuperview();
    std::vector<std::string> log;
    auto a = make<StackScreen>("a", &log), b = make<StackScreen>("b", &log);
    auto nav = make<UINavigationController>(a);
    window->setRootViewController(nav);
    nav->pushViewController(b, false);
    turn();
    log.clear();
    // The top screen follows the finger; lifted slowly before half the width, it goes back.
    touch(window.get(), 1, UITouchPhase::Began, {5, 300});
    moveTo(1, {40, 300});
    moveTo(1, {120, 300});
    EXPECT_EQ(b->view()->frame().origin.x, 115);
    EXPECT_EQ(a->view()->superview(), nav->view());
    WBASELIB::TestClock::Advance(300);
    touch(window.get(), 1, UITouchPhase::Ended, {120, 300});
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_EQ(nav->topViewController(), b.get());
    EXPECT_EQ(b->view()->frame().origin.x, 0);
    EXPECT_EQ(a->view()->superview(), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"b.willDisappear", "a.willAppear", "b.willAppear", "a.willDisappear",
                                             "a.didDisappear", "b.didAppear"}));
    EXPECT_TRUE(b->isAppeared());
    // A touch cancelled by the system puts it back too.
    log.clear();
    touch(window.get(), 2, UITouchPhase::Began, {5, 300});
    moveTo(2, {300, 300});
    touch(window.get(), 2, UITouchPhase::Cancelled, {300, 300});
    EXPECT_EQ(nav->topViewController(), b.get());
    EXPECT_TRUE(b->isAppeared());
    // Past half the width it pops.
    log.clear();
    touch(window.get(), 3, UITouchPhase::Began, {5, 300});
    moveTo(3, {100, 300});
    moveTo(3, {260, 300});
    touch(window.get(), 3, UITouchPhase::Ended, {260, 300});
    EXPECT_EQ(nav->topViewController(), a.get());
    EXPECT_EQ(log, (std::vector<std::string>{"b.willDisappear", "a.willAppear", "b.didDisappear", "a.didAppear"}));
    EXPECT_EQ(b->view()->superview(), nullptr);
    // With one screen left the swipe does nothing.
    touch(window.get(), 4, UITouchPhase::Began, {5, 300});
    moveTo(4, {300, 300});
    touch(window.get(), 4, UITouchPhase::Ended, {300, 300});
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

}  // namespace
