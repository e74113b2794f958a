#include <gtest/gtest.h>

#include "platform/uikit/Controls.h"
#include "platform/uikit/Gestures.h"
#include "platform/uikit/UIViewController.h"
#include "UIKitFixture.h"

using namespace zmplatform;
using uikittest::ConsoleLines;
using uikittest::UIKitFixture;

namespace {

// Writes "<name>.<phase>@x,y" (location in its own coordinates) for every touch call.
class Recorder : public UIView {
public:
    Recorder(const char* name, CGRect frame, std::vector<std::string>* log) : UIView(frame), m_log(log) {
        setAccessibilityIdentifier(name);
    }
    void touchesBegan(const UITouchSet& t, const UIEvent&) override { note("began", t); }
    void touchesMoved(const UITouchSet& t, const UIEvent&) override { note("moved", t); }
    void touchesEnded(const UITouchSet& t, const UIEvent&) override { note("ended", t); }
    void touchesCancelled(const UITouchSet& t, const UIEvent&) override { note("cancelled", t); }

    std::function<void()> onBegan;
    std::function<void()> onCancelled;

private:
    void note(const char* phase, const UITouchSet& t) {
        const CGPoint p = t.front()->locationInView(this);
        m_log->push_back(accessibilityIdentifier() + "." + phase + "@" + std::to_string(int(p.x)) + "," +
                         std::to_string(int(p.y)));
        if (std::string(phase) == "began" && onBegan) onBegan();
        if (std::string(phase) == "cancelled" && onCancelled) onCancelled();
    }
    std::vector<std::string>* m_log;
};

class ChainController : public UIViewController {
public:
    void touchesBegan(const UITouchSet&, const UIEvent&) override { ++began; }
    void touchesEnded(const UITouchSet&, const UIEvent&) override { ++ended; }
    int began = 0, ended = 0;
};

}  // namespace

class TouchTest : public UIKitFixture {};

TEST_F(TouchTest, ATouchStaysWithTheViewItBeganOn) {
    auto w = makeWindow();
    std::vector<std::string> log;
    auto a = make<Recorder>("a", CGRectMake(0, 0, 100, 100), &log);
    auto b = make<Recorder>("b", CGRectMake(200, 0, 100, 100), &log);
    w->addSubview(a);
    w->addSubview(b);
    touch(w.get(), 1, UITouchPhase::Began, {50, 50});
    touch(w.get(), 1, UITouchPhase::Moved, {250, 50});  // over b now
    touch(w.get(), 1, UITouchPhase::Ended, {260, 150});
    EXPECT_EQ(log, (std::vector<std::string>{"a.began@50,50", "a.moved@250,50", "a.ended@260,150"}));
    // Two fingers at once, each on its own view; input for an unknown finger is dropped.
    log.clear();
    UIEvent both(w.get(), {{2, UITouchPhase::Began, {10, 10}}, {3, UITouchPhase::Began, {210, 10}}});
    UIApplication::sharedApplication().sendEvent(both);
    touch(w.get(), 7, UITouchPhase::Ended, {10, 10});
    UIEvent up(w.get(), {{3, UITouchPhase::Ended, {220, 20}}, {2, UITouchPhase::Ended, {20, 20}}});
    UIApplication::sharedApplication().sendEvent(up);
    EXPECT_EQ(log, (std::vector<std::string>{"a.began@10,10", "b.began@10,10", "b.ended@20,20", "a.ended@20,20"}));
    // A finger that begins again without having ended cancels only its own old touch.
    log.clear();
    touch(w.get(), 4, UITouchPhase::Began, {10, 10});
    touch(w.get(), 5, UITouchPhase::Began, {210, 10});
    touch(w.get(), 4, UITouchPhase::Began, {30, 30});
    touch(w.get(), 5, UITouchPhase::Ended, {210, 10});
    touch(w.get(), 4, UITouchPhase::Ended, {30, 30});
    EXPECT_EQ(log, (std::vector<std::string>{"a.began@10,10", "b.began@10,10", "a.cancelled@10,10", "a.began@30,30",
                                             "b.ended@10,10", "a.ended@30,30"}));
}

TEST_F(TouchTest, AViewRemovedDuringItsTouchGetsItCancelled) {
    auto w = makeWindow();
    std::vector<std::string> log;
    auto parent = make<Recorder>("parent", CGRectMake(0, 0, 300, 300), &log);
    auto a = make<Recorder>("a", CGRectMake(0, 0, 100, 100), &log);
    parent->addSubview(a);
    w->addSubview(parent);
    // Removed by its own touch handling, as a screen that closes on touch-down does.
    a->onBegan = [&] { a->removeFromSuperview(); };
    touch(w.get(), 1, UITouchPhase::Began, {50, 50});
    touch(w.get(), 1, UITouchPhase::Moved, {60, 60});
    touch(w.get(), 1, UITouchPhase::Ended, {60, 60});
    EXPECT_EQ(log, (std::vector<std::string>{"a.began@50,50", "a.cancelled@50,50"}));
    // The same when an ancestor leaves later in the touch; the next touch starts afresh.
    log.clear();
    auto b = make<Recorder>("b", CGRectMake(0, 0, 100, 100), &log);
    parent->addSubview(b);
    touch(w.get(), 2, UITouchPhase::Began, {10, 10});
    parent->removeFromSuperview();
    touch(w.get(), 2, UITouchPhase::Ended, {10, 10});
    w->addSubview(parent);
    tap(w.get(), {20, 20});
    EXPECT_EQ(log, (std::vector<std::string>{"b.began@10,10", "b.cancelled@10,10", "b.began@20,20", "b.ended@20,20"}));
}

TEST_F(TouchTest, AViewThatMovesItselfWhenItsTouchIsCancelledStaysWhereItWent) {
    auto w = makeWindow();
    std::vector<std::string> log;
    auto holder = make<UIView>(CGRectMake(0, 0, 100, 100));
    auto shelf = make<UIView>(CGRectMake(0, 200, 100, 100));
    w->addSubview(holder);
    w->addSubview(shelf);
    auto a = make<Recorder>("a", CGRectMake(0, 0, 50, 50), &log);
    holder->addSubview(a);
    UIView* raw = a.get();
    a->onCancelled = [raw, s = shelf.get()] { s->addSubview(raw->ref()); };
    touch(w.get(), 1, UITouchPhase::Began, {10, 10});
    a->removeFromSuperview();  // the cancel call puts it on the shelf instead
    EXPECT_EQ(log, (std::vector<std::string>{"a.began@10,10", "a.cancelled@10,10"}));
    EXPECT_EQ(a->superview(), shelf.get());
    EXPECT_EQ(a->window(), w.get());
    EXPECT_EQ(a->layer()->superlayer(), shelf->layer().get());
    ASSERT_EQ(shelf->subviews().size(), 1u);
    EXPECT_TRUE(holder->subviews().empty());
    EXPECT_EQ(w->hitTest({10, 210}, nullptr), a.get());
    a->onCancelled = nullptr;
    a->removeFromSuperview();
    EXPECT_TRUE(shelf->subviews().empty());
}

TEST_F(TouchTest, UnhandledTouchesClimbTheResponderChainToTheController) {
    auto w = makeWindow();
    auto vc = make<ChainController>();
    w->setRootViewController(vc);
    auto inner = make<UIView>(CGRectMake(10, 10, 50, 50));
    vc->view()->addSubview(inner);
    EXPECT_EQ(inner->nextResponder(), vc->view());
    EXPECT_EQ(vc->view()->nextResponder(), vc.get());
    EXPECT_EQ(vc->nextResponder(), w.get());
    EXPECT_EQ(w->nextResponder(), &UIApplication::sharedApplication());
    tap(w.get(), {20, 20});
    EXPECT_EQ(vc->began, 1);
    EXPECT_EQ(vc->ended, 1);
}

TEST_F(TouchTest, TapRecognizerTakesTheTouchFromItsView) {
    auto w = makeWindow();
    std::vector<std::string> log;
    auto v = make<Recorder>("v", CGRectMake(0, 0, 100, 100), &log);
    w->addSubview(v);
    int taps = 0;
    auto tapG = make<UITapGestureRecognizer>([&](UIGestureRecognizer&) { ++taps; });
    v->addGestureRecognizer(tapG);
    tap(w.get(), {50, 50});
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"v.began@50,50", "v.cancelled@50,50"}));
    // A drag is no tap: the view keeps it.
    log.clear();
    touch(w.get(), 1, UITouchPhase::Began, {10, 10});
    touch(w.get(), 1, UITouchPhase::Moved, {40, 10});
    touch(w.get(), 1, UITouchPhase::Ended, {40, 10});
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(log.back(), "v.ended@40,10");
    // A refusing shouldBegin and a disabled recognizer do not act.
    tapG->shouldBegin = [](UIGestureRecognizer&) { return false; };
    tap(w.get(), {50, 50});
    tapG->shouldBegin = nullptr;
    tapG->setEnabled(false);
    tap(w.get(), {50, 50});
    EXPECT_EQ(taps, 1);
}

TEST_F(TouchTest, ButtonsTellInsideFromOutsideAndSkipWhenDisabled) {
    auto w = makeWindow();
    auto button = make<UIButton>(CGRectMake(100, 100, 80, 40));
    button->setTitle("Join");
    w->addSubview(button);
    std::vector<std::string> events;
    button->addTarget([&](UIControl&) { events.push_back("inside"); }, UIControlEventTouchUpInside);
    button->addTarget([&](UIControl&) { events.push_back("outside"); }, UIControlEventTouchUpOutside);
    button->addTarget([&](UIControl&) { events.push_back("down"); }, UIControlEventTouchDown);
    turn();
    tap(w.get(), {110, 110});  // on the title's area too: the button takes it
    touch(w.get(), 1, UITouchPhase::Began, {110, 110});
    touch(w.get(), 1, UITouchPhase::Moved, {300, 300});
    touch(w.get(), 1, UITouchPhase::Ended, {300, 300});
    button->setEnabled(false);
    tap(w.get(), {110, 110});
    EXPECT_EQ(events, (std::vector<std::string>{"down", "inside", "down", "outside"}));
}

TEST_F(TouchTest, EventsForGoneWindowsAndBadPointsAreDropped) {
    std::vector<std::string> log;
    UIWindow* dead = nullptr;
    {
        auto w = makeWindow();
        dead = w.get();
    }
    UIEvent e(dead, {{1, UITouchPhase::Began, {1, 1}}});
    UIApplication::sharedApplication().sendEvent(e);
    EXPECT_TRUE(Logged("no living window"));
    auto w = makeWindow();
    auto v = make<Recorder>("v", CGRectMake(0, 0, 100, 100), &log);
    w->addSubview(v);
    touch(w.get(), 1, UITouchPhase::Began, {std::nan(""), 5});
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(Logged("NaN"));
}

// A source that batches one finger's inputs into one event (a quick tap's down and up, a
// finger that comes down again before its lift was told): each input counts once, in order,
// and the recognizer is ready for the next tap.
TEST_F(TouchTest, OneFingerTwiceInOneEventIsTakenInOrder) {
    using P = UITouchPhase;
    struct Case {
        const char* name;
        std::vector<std::vector<UITouchInput>> events;
        std::vector<std::string> log;
    };
    const std::vector<Case> cases = {
        {"down and up", {{{5, P::Began, {50, 50}}, {5, P::Ended, {50, 50}}}}, {"v.began@50,50", "v.cancelled@50,50"}},
        {"down, move and up",
         {{{5, P::Began, {50, 50}}, {5, P::Moved, {53, 50}}, {5, P::Ended, {53, 50}}}},
         {"v.began@50,50", "v.moved@53,50", "v.cancelled@53,50"}},
        {"down twice, then up",
         {{{5, P::Began, {20, 20}}, {5, P::Began, {50, 50}}}, {{5, P::Ended, {50, 50}}}},
         {"v.began@20,20", "v.cancelled@20,20", "v.began@50,50", "v.cancelled@50,50"}},
    };
    auto w = makeWindow();
    std::vector<std::string> log;
    auto v = make<Recorder>("v", CGRectMake(0, 0, 100, 100), &log);
    w->addSubview(v);
    int taps = 0;
    auto tapG = make<UITapGestureRecognizer>([&](UIGestureRecognizer&) { ++taps; });
    v->addGestureRecognizer(tapG);
    for (const Case& c : cases) {
        log.clear();
        taps = 0;
        for (const auto& inputs : c.events) {
            UIEvent e(w.get(), inputs);
            UIApplication::sharedApplication().sendEvent(e);
        }
        EXPECT_EQ(taps, 1) << c.name;
        EXPECT_EQ(log, c.log) << c.name;
        EXPECT_EQ(tapG->state(), UIGestureRecognizerState::Possible) << c.name;
        advance(1000);
        tap(w.get(), {60, 60});
        EXPECT_EQ(taps, 2) << c.name;
        advance(1000);
    }
}
