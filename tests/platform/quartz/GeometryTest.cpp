#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/quartz/Color.h"
#include "platform/quartz/Geometry.h"
#include "platform/quartz/Path.h"

using namespace zmplatform;

TEST(Geometry, PointTextRoundTripsAndReadsForgivingly) {
    for (CGPoint p : {CGPoint{1, 2}, CGPoint{-10.5, 0.1}, CGPoint{1e-7, 123456789.25}, CGPoint{0, -0.0}}) {
        EXPECT_EQ(CGPointFromString(StringFromCGPoint(p)), p) << StringFromCGPoint(p);
    }
    EXPECT_EQ(StringFromCGPoint({10, 20}), "{10, 20}");
    EXPECT_EQ(StringFromCGPoint({1024.9, -3}), "{1024.9, -3}");
    struct Case { const char* text; CGPoint point; };
    const Case cases[] = {
        {"{1, 2}", {1, 2}},     {"{ 1 ,2 }", {1, 2}}, {"1,2", {1, 2}},    {"{1}", {1, 0}},
        {"{, 5}", {0, 5}},      {"", {0, 0}},         {"{a, b}", {0, 0}}, {"{nan, 3}", {0, 3}},
        {"{1.5e2, -4}", {150, -4}},
    };
    for (const Case& c : cases) EXPECT_EQ(CGPointFromString(c.text), c.point) << c.text;
    EXPECT_EQ(CGRectFromString(StringFromCGRect(CGRectMake(1, 2, 3, 4))), CGRectMake(1, 2, 3, 4));
    EXPECT_EQ(StringFromCGRect(CGRectMake(1, 2, 3, 4)), "{{1, 2}, {3, 4}}");
    EXPECT_EQ(CGSizeFromString("{3.5, 4}"), CGSizeMake(3.5, 4));
}

TEST(Geometry, RectanglesStandardiseNegativeSizesAndNaNIsNull) {
    const CGRect neg = CGRectMake(10, 10, -4, -6);
    EXPECT_EQ(CGRectStandardize(neg), CGRectMake(6, 4, 4, 6));
    EXPECT_EQ(CGRectGetMinX(neg), 6);
    EXPECT_EQ(CGRectGetMaxY(neg), 10);
    EXPECT_TRUE(CGRectContainsPoint(neg, {7, 5}));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(CGRectIsNull(CGRectStandardize(CGRectMake(nan, 0, 1, 1))));
    EXPECT_TRUE(CGRectIsNull(CGRectStandardize(CGRectMake(0, 0, 1, nan))));
    EXPECT_FALSE(CGRectContainsPoint(CGRectMake(nan, 0, 10, 10), {1, 1}));
    EXPECT_TRUE(CGRectIsNull(CGRectIntersection(CGRectMake(0, 0, 1, 1), CGRectMake(5, 5, 1, 1))));
    EXPECT_EQ(CGRectIntersection(CGRectMake(0, 0, 10, 10), CGRectMake(5, -5, 10, 10)), CGRectMake(5, 0, 5, 5));
    EXPECT_EQ(CGRectUnion(CGRectNull(), CGRectMake(1, 1, 2, 2)), CGRectMake(1, 1, 2, 2));
    EXPECT_EQ(CGRectUnion(CGRectMake(0, 0, 1, 1), CGRectMake(4, 5, -1, -1)), CGRectMake(0, 0, 4, 5));
    EXPECT_TRUE(CGRectIsNull(CGRectInset(CGRectMake(0, 0, 4, 4), 3, 0)));
    EXPECT_EQ(CGRectIntegral(CGRectMake(0.5, 0.5, 1, 1)), CGRectMake(0, 0, 2, 2));
    // Half-open edges: the maximum edge is outside.
    EXPECT_TRUE(CGRectContainsPoint(CGRectMake(0, 0, 10, 10), {0, 0}));
    EXPECT_FALSE(CGRectContainsPoint(CGRectMake(0, 0, 10, 10), {10, 5}));
    EXPECT_EQ(UIEdgeInsetsInsetRect(CGRectMake(0, 0, 100, 50), UIEdgeInsetsMake(5, 10, 5, 10)), CGRectMake(10, 5, 80, 40));
}

TEST(Geometry, TransformsComposeInTheirOrder) {
    // Translate, then rotate a quarter turn: (1, 0) -> (11, 0) -> (0, 11).
    const CGAffineTransform t = CGAffineTransformConcat(CGAffineTransformMakeTranslation(10, 0),
                                                        CGAffineTransformMakeRotation(M_PI / 2));
    const CGPoint p = CGPointApplyAffineTransform({1, 0}, t);
    EXPECT_NEAR(p.x, 0, 1e-12);
    EXPECT_NEAR(p.y, 11, 1e-12);
    // Rotate(t, a) rotates first: (1, 0) -> (0, 1) -> (10, 1).
    const CGPoint q = CGPointApplyAffineTransform(
        {1, 0}, CGAffineTransformRotate(CGAffineTransformMakeTranslation(10, 0), M_PI / 2));
    EXPECT_NEAR(q.x, 10, 1e-12);
    EXPECT_NEAR(q.y, 1, 1e-12);
    const CGAffineTransform s = CGAffineTransformScale(CGAffineTransformMakeTranslation(3, 4), 2, 5);
    const CGPoint back = CGPointApplyAffineTransform(CGPointApplyAffineTransform({7, 9}, s), CGAffineTransformInvert(s));
    EXPECT_NEAR(back.x, 7, 1e-12);
    EXPECT_NEAR(back.y, 9, 1e-12);
    EXPECT_EQ(CGAffineTransformInvert(CGAffineTransformMakeScale(0, 1)), CGAffineTransformMakeScale(0, 1));
    const CGRect r = CGRectApplyAffineTransform(CGRectMake(0, 0, 10, 20), CGAffineTransformMakeRotation(M_PI / 2));
    EXPECT_NEAR(r.origin.x, -20, 1e-9);
    EXPECT_NEAR(r.size.width, 20, 1e-9);
    EXPECT_NEAR(r.size.height, 10, 1e-9);
}

TEST(Path, BoundsAndPointInside) {
    UIBezierPath tri;
    tri.moveToPoint({0, 0});
    tri.addLineToPoint({10, 0});
    tri.addLineToPoint({0, 10});
    tri.closePath();
    EXPECT_EQ(tri.bounds(), CGRectMake(0, 0, 10, 10));
    EXPECT_TRUE(tri.containsPoint({2, 2}));
    EXPECT_FALSE(tri.containsPoint({8, 8}));

    const UIBezierPath round = UIBezierPath::bezierPathWithRoundedRect(CGRectMake(0, 0, 100, 40), 10);
    EXPECT_TRUE(round.containsPoint({50, 20}));
    EXPECT_FALSE(round.containsPoint({1, 1}));     // cut off by the corner
    EXPECT_TRUE(round.containsPoint({10, 1}));
    const UIBezierPath oval = UIBezierPath::bezierPathWithOvalInRect(CGRectMake(0, 0, 20, 10));
    EXPECT_TRUE(oval.containsPoint({10, 5}));
    EXPECT_FALSE(oval.containsPoint({1, 1}));
    const CGRect box = oval.cgPath().pathBoundingBox();
    EXPECT_NEAR(box.size.width, 20, 1e-6);
    EXPECT_NEAR(box.size.height, 10, 1e-6);

    // Even-odd: a square inside a square leaves a hole.
    UIBezierPath ring = UIBezierPath::bezierPathWithRect(CGRectMake(0, 0, 10, 10));
    ring.moveToPoint({3, 3});
    ring.addLineToPoint({7, 3});
    ring.addLineToPoint({7, 7});
    ring.addLineToPoint({3, 7});
    ring.closePath();
    ring.usesEvenOddFillRule = true;
    EXPECT_FALSE(ring.containsPoint({5, 5}));
    EXPECT_TRUE(ring.containsPoint({1, 5}));
    EXPECT_TRUE(UIBezierPath().bounds().size == CGSizeZero);
    EXPECT_TRUE(CGRectIsNull(UIBezierPath().bounds()));
    EXPECT_FALSE(UIBezierPath().containsPoint({0, 0}));
    // A line without a start begins where it goes.
    UIBezierPath line;
    line.addLineToPoint({4, 5});
    EXPECT_EQ(line.currentPoint(), CGPointMake(4, 5));
}

TEST(Color, HueSaturationBrightnessAndPremultipliedPixels) {
    const UIColor red = UIColor::colorWithHSB(0, 1, 1, 1);
    EXPECT_EQ(red, UIColor::redColor());
    const UIColor c = UIColor::colorWithHSB(0.216, 1, 0.9, 1);  // the frame meter's colour at 60 fps
    EXPECT_NEAR(c.red(), 0.9 * (1 - (0.216 * 6 - 1)), 1e-9);
    EXPECT_NEAR(c.green(), 0.9, 1e-9);
    EXPECT_EQ(UIColor::colorWithRGB24(0x2886FF).premultipliedARGB(), 0xFF2886FFu);
    EXPECT_EQ(UIColor(1, 1, 1, 0.5).premultipliedARGB(), 0x80808080u);
    EXPECT_EQ(UIColor::clearColor().premultipliedARGB(), 0u);
}
