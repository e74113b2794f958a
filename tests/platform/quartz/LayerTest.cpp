#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

#include "framecore/base/WTime.h"
#include "platform/Console.h"
#include "platform/MainLoop.h"
#include "platform/quartz/Layer.h"
#include "platform/quartz/Renderer.h"

using namespace zmplatform;

namespace {

std::vector<std::string> Names(const CALayer& l) {
    std::vector<std::string> out;
    for (const auto& s : l.sublayers()) out.push_back(s->name());
    return out;
}

CALayerRef Named(const char* name) {
    CALayerRef l = CALayer::layer();
    l->setName(name);
    return l;
}

std::vector<std::string> g_console;
void CaptureLayerLine(const char* line) { g_console.emplace_back(line); }

// A frozen test clock and a main loop on this thread.
class FrozenClock : public ::testing::Test {
protected:
    void SetUp() override { WBASELIB::TestClock::Install(true); }
    void TearDown() override { WBASELIB::TestClock::Uninstall(); }
    void advance(uint64_t ms) {
        WBASELIB::TestClock::Advance(ms);
        loop.RunUntilIdle();
    }
    MainLoop loop;
};

}  // namespace

TEST(Layer, SublayerOrderInsertAboveBelowAndMoves) {
    CALayerRef root = Named("root");
    CALayerRef a = Named("a"), b = Named("b"), c = Named("c"), d = Named("d");
    root->addSublayer(a);
    root->addSublayer(c);
    root->insertSublayerAbove(b, a.get());
    root->insertSublayerBelow(d, a.get());
    EXPECT_EQ(Names(*root), (std::vector<std::string>{"d", "a", "b", "c"}));
    root->insertSublayerAt(d, 2);  // moves within the same parent
    EXPECT_EQ(Names(*root), (std::vector<std::string>{"a", "b", "d", "c"}));
    root->addSublayer(a);  // to the top
    EXPECT_EQ(Names(*root), (std::vector<std::string>{"b", "d", "c", "a"}));
    // A second parent takes the layer away from the first.
    CALayerRef other = Named("other");
    other->addSublayer(b);
    EXPECT_EQ(Names(*root), (std::vector<std::string>{"d", "c", "a"}));
    EXPECT_EQ(b->superlayer(), other.get());
    EXPECT_TRUE(root->replaceSublayer(c.get(), b));
    EXPECT_EQ(Names(*root), (std::vector<std::string>{"d", "b", "a"}));
    EXPECT_EQ(c->superlayer(), nullptr);
    EXPECT_TRUE(other->sublayers().empty());
    a->removeFromSuperlayer();
    EXPECT_EQ(Names(*root), (std::vector<std::string>{"d", "b"}));
    // A sibling that is not a sublayer: above goes to the top, below to the bottom.
    root->insertSublayerAbove(a, c.get());
    root->insertSublayerBelow(c, nullptr);
    EXPECT_EQ(Names(*root), (std::vector<std::string>{"c", "d", "b", "a"}));
}

// Moving a layer named by the parent's own list (sublayers()[i]) moves that layer, though the
// list entry it was named by goes away during the move.
TEST(Layer, LayersNamedByTheirParentsListMove) {
    CALayerRef root = Named("root"), other = Named("other");
    for (const char* n : {"a", "b", "c", "d"}) root->addSublayer(Named(n));
    root->addSublayer(root->sublayers()[0]);  // to the top
    EXPECT_EQ(Names(*root), (std::vector<std::string>{"b", "c", "d", "a"}));
    root->insertSublayerAbove(root->sublayers()[0], root->sublayers()[2].get());
    EXPECT_EQ(Names(*root), (std::vector<std::string>{"c", "d", "b", "a"}));
    root->insertSublayerBelow(root->sublayers()[3], root->sublayers()[0].get());
    EXPECT_EQ(Names(*root), (std::vector<std::string>{"a", "c", "d", "b"}));
    root->replaceSublayer(root->sublayers()[1].get(), root->sublayers()[3]);
    EXPECT_EQ(Names(*root), (std::vector<std::string>{"a", "b", "d"}));
    other->addSublayer(root->sublayers()[2]);  // to another parent
    EXPECT_EQ(Names(*root), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Names(*other), (std::vector<std::string>{"d"}));
    for (const CALayerRef& l : root->sublayers()) EXPECT_EQ(l->superlayer(), root.get());
    EXPECT_EQ(other->sublayers()[0]->superlayer(), other.get());
}

TEST(Layer, ALayerAddedBelowItselfIsRefused) {
    CALayerRef root = Named("root"), child = Named("child"), grandchild = Named("grandchild");
    root->addSublayer(child);
    child->addSublayer(grandchild);
    ConsoleSetSink(CaptureLayerLine);
    g_console.clear();
    EXPECT_FALSE(grandchild->addSublayer(root));
    EXPECT_FALSE(child->addSublayer(child));
    EXPECT_FALSE(grandchild->insertSublayerBelow(child, nullptr));
    EXPECT_FALSE(child->replaceSublayer(grandchild.get(), root));
    ConsoleSetSink(nullptr);
    EXPECT_EQ(g_console.size(), 3u);
    EXPECT_EQ(root->superlayer(), nullptr);
    EXPECT_EQ(child->superlayer(), root.get());
    EXPECT_EQ(Names(*grandchild), std::vector<std::string>{});
    // Letting go of the root frees the tree; the children no longer point at it.
    root.reset();
    EXPECT_EQ(child->superlayer(), nullptr);
}

TEST(Layer, GeometryFrameAnchorTransformAndConversions) {
    CALayerRef root = CALayer::layer();
    root->setBounds(CGRectMake(0, 0, 300, 300));
    CALayerRef l = CALayer::layer();
    l->setFrame(CGRectMake(10, 20, 100, 50));
    EXPECT_EQ(l->position(), CGPointMake(60, 45));
    EXPECT_EQ(l->bounds(), CGRectMake(0, 0, 100, 50));
    l->setFrame(CGRectMake(10, 20, -100, 50));  // standardised
    EXPECT_EQ(l->frame(), CGRectMake(-90, 20, 100, 50));
    l->setFrame(CGRectMake(10, 20, 100, 50));
    l->setAnchorPoint({0, 0});
    EXPECT_EQ(l->frame(), CGRectMake(60, 45, 100, 50));
    l->setAnchorPoint({0.5, 0.5});
    l->setAffineTransform(CGAffineTransformMakeScale(2, 2));
    EXPECT_EQ(l->frame(), CGRectMake(-40, -5, 200, 100));
    root->addSublayer(l);
    const CGPoint p = l->convertPointToLayer({0, 0}, root.get());
    EXPECT_NEAR(p.x, -40, 1e-9);
    EXPECT_NEAR(p.y, -5, 1e-9);
    const CGPoint back = l->convertPointFromLayer({-40, -5}, root.get());
    EXPECT_NEAR(back.x, 0, 1e-9);
    EXPECT_NEAR(back.y, 0, 1e-9);
    // NaN never reaches the layer.
    ConsoleSetSink(CaptureLayerLine);
    l->setPosition({NAN, 1});
    l->setFrame(CGRectMake(0, NAN, 1, 1));
    l->setBounds(CGRectMake(0, 0, INFINITY, 1));
    ConsoleSetSink(nullptr);
    EXPECT_EQ(l->position(), CGPointMake(60, 45));
    EXPECT_EQ(l->bounds(), CGRectMake(0, 0, 100, 50));
}

TEST(Layer, HitTestFindsTheTopmostVisibleLayer) {
    CALayerRef root = Named("root");
    root->setBounds(CGRectMake(0, 0, 200, 200));
    root->setAnchorPoint({0, 0});  // its coordinates are its superlayer's
    CALayerRef back = Named("back"), front = Named("front"), hidden = Named("hidden"), clipped = Named("clipped");
    back->setFrame(CGRectMake(0, 0, 100, 100));
    front->setFrame(CGRectMake(50, 50, 100, 100));
    hidden->setFrame(CGRectMake(0, 0, 200, 200));
    hidden->setHidden(true);
    clipped->setFrame(CGRectMake(90, 90, 50, 50));  // reaches outside back's bounds
    back->addSublayer(clipped);
    back->setMasksToBounds(true);
    root->addSublayer(back);
    root->addSublayer(front);
    root->addSublayer(hidden);
    struct Case { CGPoint p; const char* name; };
    const Case cases[] = {{{10, 10}, "back"}, {{60, 60}, "front"}, {{95, 95}, "front"}, {{190, 10}, "root"}};
    for (const Case& c : cases) {
        CALayer* hit = root->hitTest(c.p);
        ASSERT_NE(hit, nullptr);
        EXPECT_EQ(hit->name(), c.name) << c.p.x << "," << c.p.y;
    }
    front->removeFromSuperlayer();
    EXPECT_EQ(root->hitTest({95, 95})->name(), "clipped");
    EXPECT_EQ(root->hitTest({120, 120})->name(), "root");  // clipped away by back
    EXPECT_EQ(root->hitTest({250, 10}), nullptr);
}

// The corner radius rounds only the corners the layer names: its background, and its
// sublayers where it masks them; the other corners stay square.
TEST(Layer, MaskedCornersRoundOnlyTheCornersNamed) {
    struct Case {
        unsigned corners;
        bool masks;
    };
    const Case cases[] = {
        {kCGRectAllCorners, true},
        {kCGRectMinXMinYCorner | kCGRectMaxXMinYCorner, true},
        {kCGRectMinXMaxYCorner | kCGRectMaxXMaxYCorner, false},
        {kCGRectMaxXMinYCorner, true},
        {0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "corners " << c.corners << " masks " << c.masks);
        CALayerRef root = CALayer::layer();
        root->setAnchorPoint({0, 0});
        root->setBounds(CGRectMake(0, 0, 40, 30));
        root->setBackgroundColor(UIColor::whiteColor());
        root->setCornerRadius(10);
        root->setMaskedCorners(c.corners);
        root->setMasksToBounds(c.masks);
        if (c.masks) {
            // Covers the whole root: only the mask can round it.
            CALayerRef fill = CALayer::layer();
            fill->setBackgroundColor(UIColor::redColor());
            fill->setFrame(CGRectMake(0, 0, 40, 30));
            root->addSublayer(fill);
        }
        LayerRenderer renderer(2);
        const Bitmap& b = renderer.render(*root);
        ASSERT_EQ(80, b.width);
        const struct {
            unsigned corner;
            int x, y;
        } probes[] = {{kCGRectMinXMinYCorner, 0, 0},
                      {kCGRectMaxXMinYCorner, b.width - 1, 0},
                      {kCGRectMinXMaxYCorner, 0, b.height - 1},
                      {kCGRectMaxXMaxYCorner, b.width - 1, b.height - 1}};
        for (const auto& probe : probes) {
            const uint32_t alpha = b.at(probe.x, probe.y) >> 24;
            if (c.corners & probe.corner) EXPECT_EQ(0u, alpha) << "corner " << probe.corner << " is not rounded";
            else EXPECT_EQ(255u, alpha) << "corner " << probe.corner << " is not square";
        }
        // The middle is drawn either way.
        EXPECT_EQ(255u, b.at(40, 30) >> 24);
    }
}

TEST_F(FrozenClock, APositionAnimationFollowsTheClockAndCompletesOnce) {
    CALayerRef l = CALayer::layer();
    l->setBounds(CGRectMake(0, 0, 10, 10));
    l->setPosition({0, 0});
    int finished = 0, cut = 0;
    auto anim = CABasicAnimation::animationWithKeyPath("position");
    anim->fromValue = CGPoint{0, 0};
    anim->toValue = CGPoint{100, 50};
    anim->duration = 1.0;
    anim->completion = [&](bool done) { (done ? finished : cut)++; };
    ASSERT_TRUE(l->addAnimation(anim, "move"));
    l->setPosition({100, 50});  // the model changes at once
    EXPECT_EQ(l->position(), CGPointMake(100, 50));
    EXPECT_EQ(l->presentationLayer()->position(), CGPointMake(0, 0));
    advance(500);
    EXPECT_EQ(l->presentationLayer()->position(), CGPointMake(50, 25));
    EXPECT_EQ(finished, 0);
    advance(499);
    EXPECT_EQ(finished, 0);
    advance(1);
    EXPECT_EQ(l->presentationLayer()->position(), CGPointMake(100, 50));
    advance(16);  // the completion comes within a frame
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(l->animationKeys().empty());
    advance(2000);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(cut, 0);
}

TEST_F(FrozenClock, ReplacedOrRemovedAnimationsCompleteUnfinished) {
    CALayerRef l = CALayer::layer();
    std::vector<std::string> events;
    auto make = [&](const char* tag) {
        auto a = CABasicAnimation::animationWithKeyPath("opacity");
        a->fromValue = 0.0;
        a->toValue = 1.0;
        a->completion = [&events, tag](bool done) { events.push_back(std::string(tag) + (done ? "+" : "-")); };
        return a;
    };
    l->addAnimation(make("first"), "fade");
    l->addAnimation(make("second"), "fade");  // replaces the first
    l->addAnimation(make("other"), "other");
    l->removeAnimationForKey("other");
    EXPECT_TRUE(events.empty());  // completions run on the main loop
    loop.RunUntilIdle();
    EXPECT_EQ(events, (std::vector<std::string>{"first-", "other-"}));
    advance(250);
    EXPECT_EQ(events, (std::vector<std::string>{"first-", "other-", "second+"}));
    EXPECT_FALSE(l->addAnimation(CABasicAnimation::animationWithKeyPath("nonsense"), "x"));
}

TEST_F(FrozenClock, KeyframeSpringRotationAndFillModes) {
    CALayerRef l = CALayer::layer();
    auto keys = CAKeyframeAnimation::animationWithKeyPath("opacity");
    keys->values = {0.0, 1.0, 0.5};
    keys->keyTimes = {0, 0.8, 1};
    keys->duration = 1;
    l->addAnimation(keys, "k");
    auto spin = CABasicAnimation::animationWithKeyPath("transform.rotation.z");
    spin->fromValue = 0.0;
    spin->toValue = M_PI;
    spin->duration = 2;
    spin->fillMode = CAFillMode::Forwards;
    spin->removedOnCompletion = false;
    l->setAffineTransform(CGAffineTransformMakeScale(2, 2));
    l->addAnimation(spin, "spin");
    advance(400);
    auto p = l->presentationLayer();
    EXPECT_NEAR(p->opacity(), 0.5, 1e-9);
    // Rotation by 0.2 pi with the model's scale kept.
    const CGAffineTransform t = p->affineTransform();
    EXPECT_NEAR(t.a, 2 * std::cos(0.2 * M_PI), 1e-9);
    EXPECT_NEAR(t.b, 2 * std::sin(0.2 * M_PI), 1e-9);
    advance(500);
    EXPECT_NEAR(l->presentationLayer()->opacity(), 0.75, 1e-9);
    advance(1600);
    p = l->presentationLayer();
    EXPECT_NEAR(p->opacity(), 1.0, 1e-9);  // the keyframes were removed: the model shows
    EXPECT_NEAR(p->affineTransform().a, -2, 1e-9);  // held at the end
    EXPECT_EQ(l->animationKeys(), std::vector<std::string>{"spin"});

    auto spring = CASpringAnimation::animationWithKeyPath("position.x");
    spring->fromValue = 0.0;
    spring->toValue = 100.0;
    spring->damping = 5;
    spring->duration = spring->settlingDuration();
    EXPECT_GT(spring->duration, 0.5);
    EXPECT_LT(spring->duration, 10);
    l->addAnimation(spring, "spring");
    double peak = 0;
    for (int i = 0; i < 120; ++i) {
        advance(10);
        peak = std::max(peak, l->presentationLayer()->position().x);
    }
    EXPECT_GT(peak, 100);  // an underdamped spring overshoots
    EXPECT_NEAR(spring->springFraction(spring->duration), 1, 0.002);
}

TEST_F(FrozenClock, TransactionCompletionWaitsForItsAnimations) {
    CALayerRef l = CALayer::layer();
    int done = 0, empty = 0;
    CATransaction::begin();
    CATransaction::setCompletionBlock([&] { ++done; });
    for (double d : {0.2, 0.6}) {
        auto a = CABasicAnimation::animationWithKeyPath("opacity");
        a->duration = d;
        l->addAnimation(a, std::to_string(d));
    }
    CATransaction::commit();
    CATransaction::begin();
    CATransaction::setCompletionBlock([&] { ++empty; });
    CATransaction::commit();
    loop.RunUntilIdle();
    EXPECT_EQ(empty, 1);  // nothing to wait for: the next turn
    advance(300);
    EXPECT_EQ(done, 0);
    advance(300);
    EXPECT_EQ(done, 1);
    advance(1000);
    EXPECT_EQ(done, 1);
}

TEST_F(FrozenClock, DisplayLinkTicksSixtyTimesASecond) {
    int ticks = 0;
    double last = 0;
    auto link = CADisplayLink::displayLinkWithCallback([&](CADisplayLink& l) {
        ++ticks;
        EXPECT_GT(l.timestamp(), last);
        last = l.timestamp();
    });
    ASSERT_TRUE(link->addToMainLoop());
    for (int ms = 0; ms < 1000; ++ms) advance(1);
    EXPECT_EQ(ticks, 60);
    link->setPaused(true);
    for (int ms = 0; ms < 100; ++ms) advance(1);
    EXPECT_EQ(ticks, 60);
    link->setPaused(false);
    for (int ms = 0; ms < 100; ++ms) advance(1);
    EXPECT_GE(ticks, 65);
    // A late frame is skipped, not repeated.
    const int before = ticks;
    advance(500);
    EXPECT_EQ(ticks, before + 1);
    link->invalidate();
    advance(100);
    EXPECT_EQ(ticks, before + 1);
}

// A renderer keeps its picture between frames and leaves the last frame's pixels uncleared
// only where the root's own background covers all of them: whatever the root, a frame drawn
// over the last one equals the same frame drawn by a new renderer.
TEST_F(FrozenClock, ARenderedFrameShowsNothingOfTheFrameBefore) {
    struct Case {
        const char* name;
        std::function<void(CALayer&)> root;  // applied between the frames
        CGFloat width = 40;                   // of the root, in points
    };
    const auto fading = [](CALayer& l) {
        auto anim = CABasicAnimation::animationWithKeyPath("backgroundColor");
        anim->fromValue = UIColor::whiteColor();
        anim->toValue = UIColor::colorWithWhite(1, 0.2);
        anim->duration = 1.0;
        ASSERT_TRUE(l.addAnimation(anim, "fade"));
    };
    const Case cases[] = {
        {"opaque", [](CALayer&) {}},
        {"translucent", [](CALayer& l) { l.setBackgroundColor(UIColor::colorWithWhite(1, 0.5)); }},
        {"no background", [](CALayer& l) { l.setBackgroundColor(UIColor::clearColor()); }},
        {"rounded", [](CALayer& l) { l.setCornerRadius(6); }},
        {"half opaque", [](CALayer& l) { l.setOpacity(0.5); }},
        {"hidden", [](CALayer& l) { l.setHidden(true); }},
        {"part pixels", [](CALayer&) {}, 40.25},
        {"fading background", fading},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CALayerRef root = CALayer::layer();
        root->setBounds(CGRectMake(0, 0, c.width, 30));
        root->setBackgroundColor(UIColor::whiteColor());
        CALayerRef mark = CALayer::layer();
        mark->setBackgroundColor(UIColor::redColor());
        mark->setFrame(CGRectMake(2, 2, 12, 12));
        root->addSublayer(mark);
        LayerRenderer kept(2);
        kept.render(*root);
        c.root(*root);
        // Over the right edge: a part pixel there is drawn over the last frame's.
        mark->setFrame(CGRectMake(30, 12, 12, 12));
        advance(500);
        const Bitmap& over = kept.render(*root);
        LayerRenderer fresh(2);
        const Bitmap& anew = fresh.render(*root);
        ASSERT_EQ(over.width, anew.width);
        ASSERT_EQ(over.height, anew.height);
        EXPECT_TRUE(over.pixels == anew.pixels);
    }
}

TEST(LayerThreads, DetachedTreesAreBuiltOnAnyThread) {
    MainLoop loop;
    CALayer::setMainThreadChecks(true);
    CALayerRef built;
    std::thread worker([&] {
        built = CALayer::layer();
        built->addSublayer(CALayer::layer());
        built->setOpacity(0.5);
    });
    worker.join();
    CALayerRef window = CALayer::layer();
    window->setWindowRoot(true);
    window->addSublayer(built);  // on the main thread
    EXPECT_TRUE(built->sublayers()[0]->isAttachedToWindow());
    CALayer::setMainThreadChecks(
#ifdef NDEBUG
        false
#else
        true
#endif
    );
}

TEST(LayerThreadsDeathTest, AnAttachedLayerChangedOffTheMainThreadStops) {
#ifndef NDEBUG
    EXPECT_TRUE(CALayer::mainThreadChecks());  // on by default in debug builds
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            CALayer::setMainThreadChecks(true);
            MainLoop loop;
            CALayerRef window = CALayer::layer();
            window->setWindowRoot(true);
            CALayerRef child = CALayer::layer();
            window->addSublayer(child);
            std::thread([&] { child->setOpacity(0.5); }).join();
        },
        "changed off the main thread");
}
