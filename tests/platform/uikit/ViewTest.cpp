#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include "platform/quartz/TextMeasurer.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/Gestures.h"
#include "platform/uikit/TextInput.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIKitBase.h"
#include "UIKitFixture.h"

using namespace zmplatform;
using uikittest::ConsoleLines;
using uikittest::UIKitFixture;

namespace {

UIViewRef Named(const char* name, CGRect frame) {
    auto v = make<UIView>(frame);
    v->setAccessibilityIdentifier(name);
    return v;
}

std::string NameOf(const UIView* v) { return v ? v->accessibilityIdentifier() : "nil"; }

std::vector<std::string> Names(const UIView& v) {
    std::vector<std::string> out;
    for (const auto& s : v.subviews()) out.push_back(s->accessibilityIdentifier());
    return out;
}

// Lets a subview that sticks out receive touches: the standard test first, then the direct
// subviews that contain the point.
class ReachingView : public UIView {
public:
    using UIView::UIView;
    UIView* hitTest(CGPoint p, const UIEvent* e) override {
        if (UIView* hit = UIView::hitTest(p, e)) return hit;
        if (isHidden()) return nullptr;
        for (const auto& s : subviews()) {
            const CGPoint local = s->convertPointFromView(p, this);
            if (!s->isHidden() && CGRectContainsPoint(s->bounds(), local)) return s.get();
        }
        return nullptr;
    }
};

class LayoutCounter : public UIView {
public:
    using UIView::UIView;
    void layoutSubviews() override {
        UIView::layoutSubviews();
        ++passes;
        if (passes < askAgain) setNeedsLayout();
    }
    int passes = 0;
    int askAgain = 0;
};

// Asks for its layout again and at once from inside its own layoutSubviews.
class ImpatientLayout : public UIView {
public:
    using UIView::UIView;
    void layoutSubviews() override {
        UIView::layoutSubviews();
        ++passes;
        if (child) child->setFrame(CGRectMake(0, 0, 5 + passes % 2, 5));
        setNeedsLayout();
        layoutIfNeeded();
    }
    int passes = 0;
    UIViewRef child;
};

class Painter : public UIView {
public:
    using UIView::UIView;
    void drawRect(CGContext& ctx, const CGRect& rect) override {
        ++draws;
        ctx.setFillColor(UIColor(1, 0, 0, 1));
        ctx.fillRect(CGRectMake(0, 0, rect.size.width / 2, rect.size.height));
    }
    int draws = 0;
};

}  // namespace

class ViewTest : public UIKitFixture {};

TEST_F(ViewTest, HitTestTable) {
    auto w = makeWindow();
    auto box = Named("box", CGRectMake(0, 0, 200, 200));
    w->addSubview(box);
    box->addSubview(Named("back", CGRectMake(10, 10, 100, 100)));
    box->addSubview(Named("front", CGRectMake(50, 50, 100, 100)));
    auto hidden = Named("hidden", CGRectMake(0, 150, 40, 40));
    hidden->setHidden(true);
    box->addSubview(hidden);
    auto faint = Named("faint", CGRectMake(50, 150, 40, 40));
    faint->setAlpha(0.005);
    box->addSubview(faint);
    auto visible = Named("visible", CGRectMake(100, 150, 40, 40));
    visible->setAlpha(0.02);
    box->addSubview(visible);
    auto threshold = Named("threshold", CGRectMake(0, 200, 40, 40));
    threshold->setAlpha(0.01);
    w->addSubview(threshold);
    auto deaf = Named("deaf", CGRectMake(150, 150, 40, 40));
    deaf->setUserInteractionEnabled(false);
    deaf->addSubview(Named("deafChild", CGRectMake(0, 0, 40, 40)));
    box->addSubview(deaf);
    // Children outside their parents: found only through the override.
    auto plain = Named("plainParent", CGRectMake(0, 400, 50, 50));
    plain->addSubview(Named("plainOutside", CGRectMake(60, 0, 40, 40)));
    w->addSubview(plain);
    auto reaching = make<ReachingView>(CGRectMake(200, 400, 50, 50));
    reaching->setAccessibilityIdentifier("reachingParent");
    reaching->addSubview(Named("reachingOutside", CGRectMake(60, 0, 40, 40)));
    w->addSubview(reaching);
    // A bar turned upright about its centre: (100, 500, 100, 20) covers x 140-160, y 460-560.
    auto turned = Named("turned", CGRectMake(100, 500, 100, 20));
    turned->setTransform(CGAffineTransformMakeRotation(M_PI / 2));
    w->addSubview(turned);

    const struct {
        CGPoint point;
        const char* expected;
    } cases[] = {
        {{60, 60}, "front"},            // overlap: the later sibling is on top
        {{20, 20}, "back"},
        {{120, 20}, "box"},
        {{10, 160}, "box"},             // hidden
        {{60, 160}, "box"},             // alpha 0.005
        {{110, 160}, "visible"},        // alpha 0.02 still takes touches
        {{10, 210}, "threshold"},       // alpha 0.01 is not below the threshold
        {{160, 160}, "box"},            // interaction off, its child too
        {{70, 410}, ""},                // outside its parent, no override: the window (no name)
        {{270, 410}, "reachingOutside"},
        {{150, 470}, "turned"},
        {{110, 510}, ""},               // inside the unturned frame only
        {{-5, 5}, "nil"},               // outside the window
    };
    for (const auto& c : cases) {
        UIView* hit = w->hitTest(c.point, nullptr);
        EXPECT_EQ(NameOf(hit), c.expected) << "at " << StringFromCGPoint(c.point);
    }
}

TEST_F(ViewTest, TreeRefusesCyclesAndKeepsOrder) {
    auto root = Named("root", CGRectMake(0, 0, 100, 100));
    auto a = Named("a", CGRectZero), b = Named("b", CGRectZero), c = Named("c", CGRectZero);
    root->addSubview(a);
    root->addSubview(b);
    root->insertSubviewBelow(c, a.get());
    EXPECT_EQ(Names(*root), (std::vector<std::string>{"c", "a", "b"}));
    root->bringSubviewToFront(c.get());
    root->insertSubviewAbove(b, c.get());
    EXPECT_EQ(Names(*root), (std::vector<std::string>{"a", "c", "b"}));
    EXPECT_EQ(root->layer()->sublayers()[1]->name(), "c");  // layers follow the views

    auto grandchild = Named("gc", CGRectZero);
    a->addSubview(grandchild);
    EXPECT_FALSE(grandchild->addSubview(root));
    EXPECT_FALSE(a->addSubview(a));
    EXPECT_TRUE(Logged("under itself"));
    EXPECT_EQ(root->superview(), nullptr);
    EXPECT_EQ(a->subviews().size(), 1u);

    // Moving to another parent takes it from the first.
    b->addSubview(grandchild);
    EXPECT_TRUE(a->subviews().empty());
    EXPECT_EQ(grandchild->superview(), b.get());
    EXPECT_EQ(root->viewWithAccessibilityIdentifier("gc"), grandchild.get());
}

// A view with a gradient background at sublayer 0 and a shape layer on top of its subviews:
// every way of ordering subviews keeps the subview layers in the subviews' order and moves only
// the layers concerned, so the subviews stay drawn above the gradient; the hit test and the
// picture agree on which subview is in front.
TEST_F(ViewTest, SubviewOrderAmongPlainSublayers) {
    using Op = std::function<void(UIView& box, UIView& a, UIView& b, UIView& c)>;
    const struct {
        const char* name;
        Op op;
        const char* views;   // back to front
        const char* layers;  // every sublayer, back to front
    } cases[] = {
        {"as added", [](UIView&, UIView&, UIView&, UIView&) {}, "A B C", "grad A B C shape"},
        {"add again goes above all", [](UIView& box, UIView& a, UIView&, UIView&) { box.addSubview(a.ref()); },
         "B C A", "grad B C shape A"},
        {"bring to front goes above all", [](UIView& box, UIView&, UIView& b, UIView&) { box.bringSubviewToFront(&b); },
         "A C B", "grad A C shape B"},
        {"send to back stays above the gradient",
         [](UIView& box, UIView&, UIView&, UIView& c) { box.sendSubviewToBack(&c); }, "C A B", "grad C A B shape"},
        {"send the first to back changes nothing",
         [](UIView& box, UIView& a, UIView&, UIView&) { box.sendSubviewToBack(&a); }, "A B C", "grad A B C shape"},
        {"send back from above the shape",
         [](UIView& box, UIView& a, UIView&, UIView&) {
             box.bringSubviewToFront(&a);
             box.sendSubviewToBack(&a);
         },
         "A B C", "grad A B C shape"},
        {"exchange", [](UIView& box, UIView&, UIView&, UIView&) { box.exchangeSubviewAt(0, 2); }, "C B A",
         "grad C B A shape"},
        {"exchange across the shape",
         [](UIView& box, UIView& a, UIView&, UIView&) {
             box.bringSubviewToFront(&a);  // B C A, the shape under A
             box.exchangeSubviewAt(2, 0);
         },
         "A C B", "grad A C shape B"},
        {"exchange neighbours", [](UIView& box, UIView&, UIView&, UIView&) { box.exchangeSubviewAt(1, 2); }, "A C B",
         "grad A C B shape"},
        {"insert at 0", [](UIView& box, UIView&, UIView&, UIView& c) { box.insertSubviewAt(c.ref(), 0); }, "C A B",
         "grad C A B shape"},
        {"insert in the middle", [](UIView& box, UIView& a, UIView&, UIView&) { box.insertSubviewAt(a.ref(), 1); },
         "B A C", "grad B A C shape"},
        {"insert at the end goes above all",
         [](UIView& box, UIView& a, UIView&, UIView&) { box.insertSubviewAt(a.ref(), 2); }, "B C A",
         "grad B C shape A"},
        {"insert below", [](UIView& box, UIView& a, UIView&, UIView& c) { box.insertSubviewBelow(c.ref(), &a); },
         "C A B", "grad C A B shape"},
        {"insert above the last stays under the shape",
         [](UIView& box, UIView& a, UIView&, UIView& c) { box.insertSubviewAbove(a.ref(), &c); }, "B C A",
         "grad B C A shape"},
        {"insert above", [](UIView& box, UIView& a, UIView& b, UIView&) { box.insertSubviewAbove(a.ref(), &b); },
         "B A C", "grad B A C shape"},
        {"insert below a view above the shape",
         [](UIView& box, UIView& a, UIView& b, UIView&) {
             box.bringSubviewToFront(&a);  // B C A
             box.insertSubviewBelow(b.ref(), &a);
         },
         "C B A", "grad C shape B A"},
    };
    const std::map<uint32_t, std::string> colours = {
        {0xFFFF0000u, "A"}, {0xFF00FF00u, "B"}, {0xFF0000FFu, "C"}, {0xFFFFFF00u, "shape"}};
    const auto colourName = [&](uint32_t px) -> std::string {
        const auto it = colours.find(px);
        if (it != colours.end()) return it->second;
        const uint32_t r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
        return r == g && g == b ? "grad" : "?";
    };
    const auto join = [](const std::vector<std::string>& names) {
        std::string out;
        for (const auto& n : names) {
            if (!out.empty()) out += ' ';
            out += n;
        }
        return out;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = makeWindow();
        auto box = Named("box", CGRectMake(0, 0, 200, 100));
        w->addSubview(box);
        auto grad = CAGradientLayer::layer();
        grad->setName("grad");
        grad->setFrame(CGRectMake(0, 0, 200, 100));
        grad->setColors({UIColor::colorWithRGB24(0x303030), UIColor::colorWithRGB24(0x303030)});
        box->layer()->insertSublayerAt(grad, 0);
        UIViewRef views[3];
        const char* names[] = {"A", "B", "C"};
        const uint32_t rgb[] = {0xFF0000, 0x00FF00, 0x0000FF};
        for (int i = 0; i < 3; ++i) {
            views[i] = Named(names[i], CGRectMake(10 + 20 * i, 10, 100, 80));  // A 10-110, B 30-130, C 50-150
            views[i]->setBackgroundColor(UIColor::colorWithRGB24(rgb[i]));
            box->addSubview(views[i]);
        }
        auto shape = CAShapeLayer::layer();
        shape->setName("shape");
        shape->setFrame(CGRectMake(0, 0, 200, 100));
        CGPath band;
        band.addRect(CGRectMake(0, 40, 200, 20));
        shape->setPath(band);
        shape->setFillColor(UIColor::colorWithRGB24(0xFFFF00));
        box->layer()->addSublayer(shape);

        c.op(*box, *views[0], *views[1], *views[2]);
        EXPECT_EQ(join(Names(*box)), c.views);
        std::vector<std::string> layerNames;
        for (const auto& l : box->layer()->sublayers()) layerNames.push_back(l->name());
        EXPECT_EQ(join(layerNames), c.layers);

        // What the expected layer order shows at a point: the front-most layer covering it.
        const auto frontAt = [&](CGPoint p) {
            std::string front;
            std::istringstream order(c.layers);
            for (std::string n; order >> n;) {
                const bool covers = n == "grad" || (n == "shape" ? p.y >= 40 && p.y < 60
                                                                 : CGRectContainsPoint(views[n[0] - 'A']->frame(), p));
                if (covers) front = n;
            }
            return front;
        };
        std::vector<Bitmap> pictures;
        w->setPresenter([&](const Bitmap& b) { pictures.push_back(b); }, 1);
        turn();
        ASSERT_FALSE(pictures.empty());
        const CGPoint probes[] = {{5, 20}, {20, 20}, {80, 20}, {140, 20}, {80, 50}, {20, 50}};
        for (const CGPoint p : probes) {
            EXPECT_EQ(colourName(pictures.back().at(int(p.x), int(p.y))), frontAt(p)) << StringFromCGPoint(p);
        }
        // Where all three overlap the front subview takes the touch, under the shape too.
        const std::string frontView = join(Names(*box)).substr(4);
        EXPECT_EQ(NameOf(w->hitTest({80, 20}, nullptr)), frontView);
        EXPECT_EQ(NameOf(w->hitTest({80, 50}, nullptr)), frontView);
        EXPECT_EQ(NameOf(w->hitTest({5, 20}, nullptr)), "box");
    }
}

// Random runs of every way of ordering subviews, mixed with plain sublayers put in and taken
// out anywhere above the background and with subviews moved in from another superview: after
// each step the subview layers stand in the subviews' order, the step moved no layer but the
// ones it concerns, adding and bringing to front put the layer on top, and the picture shows
// the subview the hit test finds.
TEST_F(ViewTest, SubviewLayersFollowTheSubviewsThroughRandomOrderChanges) {
    for (unsigned seed = 1; seed <= 100; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        const auto pick = [&](size_t n) { return size_t(rng() % n); };
        auto w = makeWindow();
        auto box = Named("box", CGRectMake(0, 0, 200, 200));
        auto other = Named("other", CGRectMake(0, 200, 200, 200));
        w->addSubview(box);
        w->addSubview(other);
        auto background = CALayer::layer();
        background->setName("background");
        background->setFrame(CGRectMake(0, 0, 200, 200));
        background->setBackgroundColor(UIColor::colorWithRGB24(0x303030));
        box->layer()->addSublayer(background);
        std::vector<UIViewRef> views;
        for (int i = 0; i < 6; ++i) {
            auto v = Named(("V" + std::to_string(i)).c_str(), CGRectMake(10 + i, 10 + i, 100, 100));
            v->setBackgroundColor(UIColor::colorWithRGB24(0x200020u + 0x200000u * uint32_t(i)));
            views.push_back(v);
        }
        std::vector<CALayerRef> plain{background};
        const auto isPlain = [&](const CALayerRef& l) { return std::find(plain.begin(), plain.end(), l) != plain.end(); };
        std::string steps;
        for (int step = 0; step < 40; ++step) {
            const std::vector<CALayerRef> before = box->layer()->sublayers();
            const std::vector<UIViewRef> subviews = box->subviews();
            const UIViewRef v = views[pick(views.size())];
            const UIViewRef s = subviews.empty() ? nullptr : subviews[pick(subviews.size())];
            std::vector<const CALayer*> moved{v->layer().get()};
            bool onTop = false;
            std::string what;
            switch (pick(11)) {
                case 0:
                    what = "add " + NameOf(v.get());
                    box->addSubview(v);
                    onTop = true;
                    break;
                case 1: {
                    const size_t at = pick(subviews.size() + 2);
                    what = "insert " + NameOf(v.get()) + " at " + std::to_string(at);
                    box->insertSubviewAt(v, at);
                    break;
                }
                case 2:
                    if (!s) continue;
                    what = "insert " + NameOf(v.get()) + " above " + NameOf(s.get());
                    box->insertSubviewAbove(v, s.get());
                    break;
                case 3:
                    if (!s) continue;
                    what = "insert " + NameOf(v.get()) + " below " + NameOf(s.get());
                    box->insertSubviewBelow(v, s.get());
                    break;
                case 4: {
                    if (subviews.size() < 2) continue;
                    const size_t a = pick(subviews.size()), b = pick(subviews.size());
                    what = "exchange " + std::to_string(a) + " " + std::to_string(b);
                    moved = {subviews[a]->layer().get(), subviews[b]->layer().get()};
                    box->exchangeSubviewAt(a, b);
                    break;
                }
                case 5:
                    if (!s) continue;
                    what = "bring " + NameOf(s.get()) + " to front";
                    moved = {s->layer().get()};
                    box->bringSubviewToFront(s.get());
                    onTop = true;
                    break;
                case 6:
                    if (!s) continue;
                    what = "send " + NameOf(s.get()) + " to back";
                    moved = {s->layer().get()};
                    box->sendSubviewToBack(s.get());
                    break;
                case 7:
                    if (!s) continue;
                    what = "remove " + NameOf(s.get());
                    moved = {s->layer().get()};
                    s->removeFromSuperview();
                    break;
                case 8: {
                    auto l = CALayer::layer();
                    l->setName("plain" + std::to_string(step));
                    const size_t at = 1 + pick(before.size());  // anywhere above the background
                    what = "sublayer " + l->name() + " at " + std::to_string(at);
                    box->layer()->insertSublayerAt(l, at);
                    plain.push_back(l);
                    moved = {l.get()};
                    break;
                }
                case 9: {
                    if (plain.size() < 2) continue;
                    const size_t k = 1 + pick(plain.size() - 1);
                    what = "remove sublayer " + plain[k]->name();
                    moved = {plain[k].get()};
                    plain[k]->removeFromSuperlayer();
                    plain.erase(plain.begin() + long(k));
                    break;
                }
                default:
                    what = "move " + NameOf(v.get()) + " to the other superview";
                    other->addSubview(v);
                    break;
            }
            steps += what + "; ";
            SCOPED_TRACE(steps);
            const auto& after = box->layer()->sublayers();
            std::vector<const CALayer*> subviewLayers, expected;
            for (const auto& l : after) {
                if (!isPlain(l)) subviewLayers.push_back(l.get());
            }
            for (const auto& sub : box->subviews()) expected.push_back(sub->layer().get());
            ASSERT_EQ(subviewLayers, expected);
            const auto unmoved = [&](const std::vector<CALayerRef>& layers) {
                std::vector<const CALayer*> out;
                for (const auto& l : layers) {
                    if (std::find(moved.begin(), moved.end(), l.get()) == moved.end()) out.push_back(l.get());
                }
                return out;
            };
            ASSERT_EQ(unmoved(before), unmoved(after));
            if (onTop) {
                ASSERT_EQ(after.back().get(), moved.front());
            }
        }
        std::vector<Bitmap> pictures;
        w->setPresenter([&](const Bitmap& b) { pictures.push_back(b); }, 1);
        turn();
        ASSERT_FALSE(pictures.empty());
        const UIView* hit = w->hitTest({60, 60}, nullptr);
        ASSERT_NE(hit, nullptr);
        const UIColor expected = hit == box.get() ? UIColor::colorWithRGB24(0x303030) : hit->backgroundColor();
        EXPECT_EQ(pictures.back().at(60, 60), expected.premultipliedARGB()) << NameOf(hit) << " " << steps;
    }
}

// A subview whose layer was taken away by hand (removed, or put under another layer) is
// passed over when a sibling is placed next to it: the sibling goes next to the nearest subview
// whose layer is still here, never under the background at sublayer 0.
TEST_F(ViewTest, ASubviewWhoseLayerWasMovedAwayIsPassedOver) {
    using Op = std::function<void(UIView& box, UIView& b, const UIViewRef& d)>;
    const struct {
        const char* name;
        Op op;
        const char* layers;  // back to front
    } cases[] = {
        {"insert at B's index", [](UIView& box, UIView&, const UIViewRef& d) { box.insertSubviewAt(d, 1); },
         "background A D C shape"},
        {"insert below B", [](UIView& box, UIView& b, const UIViewRef& d) { box.insertSubviewBelow(d, &b); },
         "background A D C shape"},
        {"insert above B", [](UIView& box, UIView& b, const UIViewRef& d) { box.insertSubviewAbove(d, &b); },
         "background A D C shape"},
        {"send to back", [](UIView& box, UIView&, const UIViewRef& d) {
             box.addSubview(d);
             box.sendSubviewToBack(d.get());
         },
         "background D A C shape"},
        {"exchange with it", [](UIView& box, UIView&, const UIViewRef& d) {
             box.addSubview(d);
             box.exchangeSubviewAt(1, 3);  // A D C B
         },
         "background A D C shape B"},
    };
    for (const bool elsewhere : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (elsewhere ? ", B's layer under another layer" : ", B's layer removed"));
            auto w = makeWindow();
            auto box = Named("box", CGRectMake(0, 0, 200, 100));
            w->addSubview(box);
            auto background = CALayer::layer();
            background->setName("background");
            box->layer()->addSublayer(background);
            UIViewRef a = Named("A", CGRectZero), b = Named("B", CGRectZero), cv = Named("C", CGRectZero),
                      d = Named("D", CGRectZero);
            for (const auto& v : {a, b, cv}) box->addSubview(v);
            auto shape = CALayer::layer();
            shape->setName("shape");
            box->layer()->addSublayer(shape);
            auto holder = CALayer::layer();
            if (elsewhere) {
                holder->addSublayer(b->layer());
            } else {
                b->layer()->removeFromSuperlayer();
            }
            c.op(*box, *b, d);
            std::string layers;
            for (const auto& l : box->layer()->sublayers()) {
                const UIView* owner = nullptr;
                for (const auto& v : {a, b, cv, d}) {
                    if (v->layer() == l) owner = v.get();
                }
                layers += (layers.empty() ? "" : " ") + (owner ? NameOf(owner) : l->name());
            }
            EXPECT_EQ(layers, c.layers);
        }
    }
}

TEST_F(ViewTest, ConvertsBetweenViewsWithOffsetsAndTransforms) {
    auto w = makeWindow();
    auto outer = Named("outer", CGRectMake(10, 20, 200, 200));
    auto inner = Named("inner", CGRectMake(5, 5, 50, 50));
    w->addSubview(outer);
    outer->addSubview(inner);
    EXPECT_EQ(inner->convertPointToView({1, 1}, nullptr), CGPointMake(16, 26));
    EXPECT_EQ(inner->convertPointFromView({16, 26}, w.get()), CGPointMake(1, 1));
    EXPECT_EQ(inner->convertRectToView(CGRectMake(0, 0, 10, 10), outer.get()), CGRectMake(5, 5, 10, 10));
    // A bounds origin (a scroll offset) shifts what lies inside.
    outer->setBounds(CGRectMake(0, 30, 200, 200));
    EXPECT_EQ(inner->convertPointToView({0, 0}, nullptr), CGPointMake(15, -5));
    // A half turn about the centre of a 50 x 50 view.
    inner->setTransform(CGAffineTransformMakeRotation(M_PI));
    const CGPoint p = inner->convertPointToView({0, 0}, outer.get());
    EXPECT_NEAR(p.x, 55, 1e-9);
    EXPECT_NEAR(p.y, 55, 1e-9);
}

TEST_F(ViewTest, NonFiniteGeometryIsRefused) {
    auto v = Named("v", CGRectMake(1, 2, 3, 4));
    const double nan = std::nan("");
    v->setFrame(CGRectMake(nan, 0, 10, 10));
    v->setFrame(CGRectMake(0, 0, INFINITY, 10));
    v->setBounds(CGRectMake(0, 0, nan, 1));
    v->setCenter({nan, 1});
    EXPECT_EQ(v->frame(), CGRectMake(1, 2, 3, 4));
    EXPECT_TRUE(Logged("NaN or infinity"));
}

TEST_F(ViewTest, AutoresizingMasksFollowTheSuperview) {
    auto parent = Named("parent", CGRectMake(0, 0, 100, 100));
    const struct {
        unsigned mask;
        CGRect expected;  // after the parent grows to 200 x 150 from 100 x 100
    } cases[] = {
        {UIViewAutoresizingNone, CGRectMake(10, 10, 20, 20)},
        {UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight, CGRectMake(10, 10, 120, 70)},
        {UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleTopMargin, CGRectMake(110, 60, 20, 20)},
        {UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin, CGRectMake(22.5, 10, 20, 20)},
    };
    std::vector<UIViewRef> children;
    for (const auto& c : cases) {
        auto child = Named("child", CGRectMake(10, 10, 20, 20));
        child->setAutoresizingMask(c.mask);
        parent->addSubview(child);
        children.push_back(child);
    }
    parent->setFrame(CGRectMake(0, 0, 200, 150));
    for (size_t i = 0; i < children.size(); ++i) {
        EXPECT_EQ(children[i]->frame(), cases[i].expected) << "mask " << cases[i].mask;
    }
}

TEST_F(ViewTest, FrameObserversHearEveryWayTheFrameChanges) {
    auto parent = Named("parent", CGRectMake(0, 0, 100, 100));
    auto v = Named("observed", CGRectMake(10, 10, 20, 20));
    v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    parent->addSubview(v);
    std::vector<std::pair<CGRect, CGRect>> heard;
    const uint64_t id = v->addFrameObserver([&](UIView& view, const CGRect& from, const CGRect& to) {
        EXPECT_EQ(&view, v.get());
        EXPECT_EQ(view.frame(), to) << "called after the change";
        heard.emplace_back(from, to);
    });
    ASSERT_NE(id, 0u);
    v->setFrame(CGRectMake(10, 10, 30, 20));
    v->setFrame(CGRectMake(10, 10, 30, 20));  // unchanged: not heard
    v->setBounds(CGRectMake(0, 0, 40, 20));   // about the centre
    v->setCenter({50, 50});
    v->setBounds(CGRectMake(5, 5, 40, 20));   // an origin alone leaves the frame
    parent->setFrame(CGRectMake(0, 0, 110, 100));  // autoresizing
    ASSERT_EQ(heard.size(), 4u);
    EXPECT_EQ(heard[0], std::make_pair(CGRectMake(10, 10, 20, 20), CGRectMake(10, 10, 30, 20)));
    EXPECT_EQ(heard[1].second, CGRectMake(5, 10, 40, 20));
    EXPECT_EQ(heard[2].second, CGRectMake(30, 40, 40, 20));
    EXPECT_EQ(heard[3].second.size.width, 50);
    // An observer that removes itself and another one while being called.
    uint64_t first = 0, second = 0;
    int secondCalls = 0;
    first = v->addFrameObserver([&](UIView& view, const CGRect&, const CGRect&) {
        view.removeFrameObserver(first);
        view.removeFrameObserver(second);
    });
    second = v->addFrameObserver([&](UIView&, const CGRect&, const CGRect&) { ++secondCalls; });
    v->setFrame(CGRectMake(0, 0, 1, 1));
    v->setFrame(CGRectMake(0, 0, 2, 2));
    EXPECT_EQ(secondCalls, 0);
    EXPECT_EQ(heard.size(), 6u);
    EXPECT_TRUE(v->removeFrameObserver(id));
    EXPECT_FALSE(v->removeFrameObserver(id));
    v->setFrame(CGRectMake(0, 0, 3, 3));
    EXPECT_EQ(heard.size(), 6u);
    EXPECT_EQ(v->addFrameObserver(nullptr), 0u);
}

// Places its one child at the same fractional frame in every pass, as a list with rows at
// measured heights does.
class FractionalRowLayout : public UIView {
public:
    using UIView::UIView;
    void layoutSubviews() override {
        UIView::layoutSubviews();
        ++passes;
        if (child) child->setFrame(rowFrame);
    }
    UIViewRef child;
    CGRect rowFrame;
    int passes = 0;
};

TEST_F(ViewTest, AFrameSetToTheValueItHoldsIsUnchangedEvenWhenItDoesNotRoundTrip) {
    // Frames whose origin comes back a bit off once rebuilt from the centre and the size.
    const CGRect fractional[] = {CGRectMake(0, 119.2, 375, 30.1), CGRectMake(20.3, 1234.7, 305.5, 17.9),
                                 CGRectMake(0.1, 0.7, 0.3, 0.1)};
    bool anyOff = false;
    for (const CGRect& f : fractional) {
        SCOPED_TRACE(::testing::Message() << f.origin.x << "," << f.origin.y << " " << f.size.width << "x"
                                          << f.size.height);
        auto v = Named("row", CGRectMake(0, 0, 1, 1));
        v->setFrame(f);
        anyOff = anyOff || !(v->frame() == f);
        int heard = 0;
        v->addFrameObserver([&](UIView&, const CGRect&, const CGRect&) { ++heard; });
        v->setFrame(f);
        EXPECT_EQ(heard, 0) << "the same frame again";
        // The smallest real change is still one.
        CGRect moved = f;
        moved.origin.y = std::nextafter(f.origin.y, 1e9);
        v->setFrame(moved);
        EXPECT_EQ(heard, 1);
        CGRect wider = moved;
        wider.size.width = std::nextafter(f.size.width, 1e9);
        v->setFrame(wider);
        EXPECT_EQ(heard, 2);
        // Under a transform the frame sets the centre and the size, which compare the same way.
        v->setTransform(CGAffineTransformMakeScale(2, 2));
        const CGRect scaled = v->frame();
        heard = 0;
        v->setFrame(scaled);
        EXPECT_EQ(heard, 0) << "the transformed frame again";
    }
    EXPECT_TRUE(anyOff) << "the cases no longer exercise a frame that does not round-trip";

    // A parent placing a child already there at such a frame in each pass settles in one.
    auto w = makeWindow();
    auto list = make<FractionalRowLayout>(CGRectMake(0, 0, 375, 600));
    list->rowFrame = fractional[0];
    list->child = Named("row", list->rowFrame);
    list->addSubview(list->child);
    w->addSubview(list);
    turn();
    EXPECT_EQ(list->passes, 1);
    EXPECT_FALSE(Logged("did not settle"));
}

TEST_F(ViewTest, ContentScaleFactorRefusesWhatIsNotAboveZero) {
    auto v = Named("scaled", CGRectMake(0, 0, 10, 10));
    EXPECT_EQ(v->contentScaleFactor(), 1);
    v->setContentScaleFactor(3);
    for (double bad : {0.0, -2.0, std::nan(""), double(INFINITY)}) v->setContentScaleFactor(bad);
    EXPECT_EQ(v->contentScaleFactor(), 3);
    EXPECT_TRUE(Logged("content scale"));
}

TEST_F(ViewTest, LayoutRunsInTheTurnAndBoundsRepeatedRequests) {
    auto w = makeWindow();
    auto calm = make<LayoutCounter>(CGRectMake(0, 0, 10, 10));
    auto restless = make<LayoutCounter>(CGRectMake(0, 20, 10, 10));
    auto settling = make<LayoutCounter>(CGRectMake(0, 40, 10, 10));
    restless->askAgain = 1000;
    settling->askAgain = 3;
    w->addSubview(calm);
    w->addSubview(restless);
    w->addSubview(settling);
    EXPECT_EQ(calm->passes, 0);  // nothing before the turn ends
    turn();
    EXPECT_EQ(calm->passes, 1);
    EXPECT_EQ(settling->passes, 3);
    EXPECT_EQ(restless->passes, 16);
    EXPECT_TRUE(Logged("did not settle after 16 passes"));
    // The next turn starts afresh and is not stuck.
    calm->setNeedsLayout();
    calm->layoutIfNeeded();
    EXPECT_EQ(calm->passes, 2);
    turn();
    EXPECT_EQ(calm->passes, 2);
}

TEST_F(ViewTest, LayoutIfNeededInsideLayoutSubviewsKeepsTheBound) {
    auto w = makeWindow();
    auto inner = make<LayoutCounter>(CGRectMake(0, 0, 5, 5));
    auto v = make<ImpatientLayout>(CGRectMake(0, 0, 10, 10));
    v->child = inner;
    v->addSubview(inner);
    w->addSubview(v);
    turn();  // without the bound, each layoutIfNeeded lays the same view out again inside itself
    EXPECT_EQ(v->passes, 16);
    EXPECT_GE(inner->passes, 1);  // the views it changes are still laid out on the way
    EXPECT_TRUE(Logged("did not settle after 16 passes"));
    EXPECT_FALSE(v->needsLayout());
}

TEST_F(ViewTest, DrawRectPaintsIntoThePresentedPicture) {
    auto w = makeWindow();
    w->setBackgroundColor(UIColor::whiteColor());
    auto p = make<Painter>(CGRectMake(10, 10, 40, 20));
    w->addSubview(p);
    std::vector<Bitmap> pictures;
    w->setPresenter([&](const Bitmap& b) { pictures.push_back(b); }, 1);
    turn();
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].width, 375);
    EXPECT_EQ(pictures[0].at(15, 15), 0xFFFF0000u);  // the painted left half
    EXPECT_EQ(pictures[0].at(45, 15), 0xFFFFFFFFu);  // the right half shows the window
    EXPECT_EQ(p->draws, 1);
    // An unchanged turn draws nothing; a change draws once more.
    loop->Post([] {});
    turn();
    EXPECT_EQ(pictures.size(), 1u);
    p->setHidden(true);
    turn();
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[1].at(15, 15), 0xFFFFFFFFu);
}

TEST_F(ViewTest, LabelSizesFromItsText) {
    TextMeasurer::setShared(std::make_shared<FixedTextMeasurer>());
    auto label = make<UILabel>(CGRectZero);
    label->setFont(UIFont::systemFontOfSize(10));
    EXPECT_EQ(label->intrinsicContentSize(), CGSizeMake(0, 0));
    label->setText("abcd");  // 4 x 6 wide, 12 high
    EXPECT_EQ(label->intrinsicContentSize(), CGSizeMake(24, 12));
    label->sizeToFit();
    EXPECT_EQ(label->frame().size, CGSizeMake(24, 12));
    label->setNumberOfLines(0);
    EXPECT_EQ(label->sizeThatFits({13, 100}), CGSizeMake(12, 24));
    TextMeasurer::setShared(nullptr);
}

TEST_F(ViewTest, SafeAreaIsWhatTheDeviceInsetsCover) {
    UIScreen::mainScreen().setSafeAreaInsets({44, 0, 34, 0});
    auto w = makeWindow();
    auto top = Named("top", CGRectMake(0, 0, 375, 100));
    auto middle = Named("middle", CGRectMake(0, 100, 375, 100));
    auto bottom = Named("bottom", CGRectMake(0, 600, 375, 67));
    w->addSubview(top);
    w->addSubview(middle);
    w->addSubview(bottom);
    EXPECT_EQ(w->safeAreaInsets(), UIEdgeInsetsMake(44, 0, 34, 0));
    EXPECT_EQ(top->safeAreaInsets(), UIEdgeInsetsMake(44, 0, 0, 0));
    EXPECT_EQ(middle->safeAreaInsets(), UIEdgeInsets{});
    EXPECT_EQ(bottom->safeAreaInsets(), UIEdgeInsetsMake(0, 0, 34, 0));
}

TEST_F(ViewTest, AnimationsCompleteOnceTheClockPassesTheirDuration) {
    auto v = Named("v", CGRectMake(0, 0, 10, 10));
    std::vector<std::string> events;
    UIView::animate(0.25, [&] { v->setAlpha(0.5); }, [&](bool finished) { events.push_back(finished ? "plain" : "cut"); });
    UIView::animateWithSpring(0.5, 0.1, 0.8, 0, [&] { v->setFrame(CGRectMake(5, 5, 10, 10)); },
                              [&](bool) { events.push_back("spring"); });
    UIView::animate(0, [] {}, [&](bool) { events.push_back("instant"); });
    EXPECT_EQ(v->alpha(), 0.5);  // the changes are made at once
    EXPECT_EQ(v->frame().origin, CGPointMake(5, 5));
    EXPECT_TRUE(events.empty());  // completions never run inside the call
    turn();
    EXPECT_EQ(events, (std::vector<std::string>{"instant"}));
    advance(249);
    EXPECT_EQ(events.size(), 1u);
    advance(1);
    EXPECT_EQ(events.back(), "plain");
    advance(349);
    EXPECT_EQ(events.size(), 2u);
    advance(1);
    EXPECT_EQ(events, (std::vector<std::string>{"instant", "plain", "spring"}));
}

namespace {

// Notes the thread its destructor runs on.
template <class Base>
class NotesItsEnd : public Base {
public:
    explicit NotesItsEnd(std::optional<std::thread::id>* where) : m_where(where) {}
    ~NotesItsEnd() override { *m_where = std::this_thread::get_id(); }

private:
    std::optional<std::thread::id>* m_where;
};

}  // namespace

// UIKit objects whose last owner lets go on a worker are destroyed on the main thread, in a
// later turn, with what they own; weak references expire at once.
TEST_F(ViewTest, ObjectsReleasedOnAWorkerAreDestroyedOnTheMainThread) {
    const struct {
        const char* name;
        std::function<std::shared_ptr<Object>(std::optional<std::thread::id>*)> make;
    } cases[] = {
        {"view with a subview",
         [](std::optional<std::thread::id>* where) {
             auto v = make<UIView>(CGRectMake(0, 0, 10, 10));
             v->addSubview(make<NotesItsEnd<UIView>>(where));
             return std::shared_ptr<Object>(v);
         }},
        {"controller with its view",
         [](std::optional<std::thread::id>* where) {
             auto c = make<NotesItsEnd<UIViewController>>(where);
             c->view();
             return std::shared_ptr<Object>(c);
         }},
        {"gesture recognizer",
         [](std::optional<std::thread::id>* where) {
             return std::shared_ptr<Object>(make<NotesItsEnd<UITapGestureRecognizer>>(where));
         }},
    };
    const std::thread::id mainThread = std::this_thread::get_id();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<std::thread::id> ended;
        std::shared_ptr<Object> object = c.make(&ended);
        std::optional<std::thread::id> hookRan;
        object->addDeallocHook([&](Object&) { hookRan = std::this_thread::get_id(); });
        std::weak_ptr<Object> weak = object;
        std::thread worker([held = std::move(object)]() mutable { held.reset(); });
        worker.join();
        EXPECT_TRUE(weak.expired());
        EXPECT_FALSE(ended.has_value()) << "destroyed on the worker";
        turn();
        ASSERT_TRUE(ended.has_value());
        EXPECT_EQ(*ended, mainThread);
        EXPECT_EQ(hookRan, std::optional<std::thread::id>(mainThread));
    }
    // Released on the main thread: destroyed at once; with the loop gone, by its end.
    std::optional<std::thread::id> ended;
    auto view = make<NotesItsEnd<UIView>>(&ended);
    view.reset();
    EXPECT_EQ(ended, std::optional<std::thread::id>(mainThread));
    ended.reset();
    view = make<NotesItsEnd<UIView>>(&ended);
    std::thread([held = std::move(view)]() mutable { held.reset(); }).join();
    loop.reset();  // the pending destruction is dropped by the loop's end, on this thread
    EXPECT_EQ(ended, std::optional<std::thread::id>(mainThread));
    loop = std::make_unique<MainLoop>();
}

namespace {

// Counts its destructions, and those that ran off the thread named main.
class CountsItsEnd : public UIView {
public:
    struct Counts {
        std::thread::id main;
        std::atomic<int> ended{0}, offMain{0};
    };
    explicit CountsItsEnd(Counts* counts) : UIView(CGRectZero), m_counts(counts) {}
    ~CountsItsEnd() override {
        if (std::this_thread::get_id() != m_counts->main) ++m_counts->offMain;
        ++m_counts->ended;
    }

private:
    Counts* m_counts;
};

}  // namespace

// Many workers let go of views, controllers and text fields at once while the main loop turns:
// each is destroyed once, on the main thread. Workers that let go while the loop is being
// destroyed lose nothing either: what reached the loop is destroyed by its end, the rest by
// the worker once no main loop is left.
TEST_F(ViewTest, ReleasesFromManyWorkersAtOnceAndAsTheLoopEnds) {
    CountsItsEnd::Counts counts;
    counts.main = std::this_thread::get_id();
    const auto releaseOnWorkers = [](std::vector<std::vector<std::shared_ptr<Object>>> batches,
                                     const std::function<void()>& meanwhile) {
        std::atomic<bool> go{false};
        std::vector<std::thread> workers;
        for (auto& batch : batches) {
            workers.emplace_back([&go, batch = std::move(batch)]() mutable {
                while (!go) std::this_thread::yield();
                while (!batch.empty()) batch.pop_back();
            });
        }
        go = true;
        meanwhile();
        for (auto& w : workers) w.join();
    };
    constexpr int kWorkers = 4, kEach = 200;
    std::vector<std::vector<std::shared_ptr<Object>>> batches(kWorkers);
    for (auto& batch : batches) {
        for (int i = 0; i < kEach; ++i) {
            auto view = make<CountsItsEnd>(&counts);
            view->addSubview(make<CountsItsEnd>(&counts));
            auto controller = make<UIViewController>();
            controller->setView(view);
            batch.push_back(controller);
            batch.push_back(make<UITextField>(CGRectZero));
        }
    }
    releaseOnWorkers(std::move(batches), [&] {
        for (int i = 0; i < 50; ++i) loop->RunUntilIdle();
    });
    turn();
    EXPECT_EQ(counts.ended, 2 * kWorkers * kEach);
    EXPECT_EQ(counts.offMain, 0);

    counts.ended = 0;
    batches.assign(kWorkers, {});
    for (auto& batch : batches) {
        for (int i = 0; i < kEach; ++i) batch.push_back(make<CountsItsEnd>(&counts));
    }
    releaseOnWorkers(std::move(batches), [&] { loop.reset(); });
    EXPECT_EQ(counts.ended, kWorkers * kEach);
    loop = std::make_unique<MainLoop>();
}

using ViewDeathTest = ViewTest;

TEST_F(ViewDeathTest, UseOffTheMainThreadStops) {
#ifndef NDEBUG
    EXPECT_TRUE(UIKitMainThreadChecks());  // on by default in debug builds
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto v = Named("v", CGRectMake(0, 0, 10, 10));
    v->layoutIfNeeded();  // no layout pending: the request below is a fresh one
    const struct {
        std::function<void()> call;
        const char* line;
    } cases[] = {
        {[&] { v->setFrame(CGRectMake(1, 1, 1, 1)); }, "UIView::setFrame called off the main thread"},
        // Asking for a new picture or layout from a worker (a frame callback, say) too.
        {[&] { v->setNeedsDisplay(); }, "UIView::setNeedsDisplay called off the main thread"},
        {[&] { v->setNeedsLayout(); }, "UIView::setNeedsLayout called off the main thread"},
        // A view made without make<> has no hand-off: its destructor stops the process.
        {[&] { std::make_shared<UIView>(CGRectZero).reset(); }, "a UIKit destructor called off the main thread"},
    };
    for (const auto& c : cases) {
        EXPECT_DEATH(
            {
                ConsoleSetSink(nullptr);
                UIKitSetMainThreadChecks(true);
                std::thread t(c.call);
                t.join();
            },
            c.line);
    }
}

// fontconfig keeps its configuration for the life of the process; the leak checker is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
