// Points, sizes, rectangles, affine transforms and edge insets of the drawing layer, in points
// (a point is `scale` pixels of a picture; y grows downwards).
//
// Rectangles: a rectangle with a negative width or height stands for the one it covers
// (CGRectStandardize); the null rectangle (infinite origin) is what an empty intersection
// gives, and what NaN geometry becomes.
//
// Text forms: StringFromCGPoint writes "{x, y}" with the shortest text that reads back the
// same double; CGPointFromString reads "{x, y}" forgivingly: blanks anywhere, missing braces,
// a missing or unreadable number reads 0 (so a missing text is the point (0, 0)).
#pragma once

#include <cmath>
#include <string>
#include <string_view>

namespace zmplatform {

using CGFloat = double;

struct CGPoint {
    CGFloat x = 0, y = 0;
    bool operator==(const CGPoint&) const = default;
};

struct CGSize {
    CGFloat width = 0, height = 0;
    bool operator==(const CGSize&) const = default;
};

struct CGRect {
    CGPoint origin;
    CGSize size;
    bool operator==(const CGRect&) const = default;
};

struct UIEdgeInsets {
    CGFloat top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const UIEdgeInsets&) const = default;
};

// [a b 0; c d 0; tx ty 1]: x' = a x + c y + tx, y' = b x + d y + ty.
struct CGAffineTransform {
    CGFloat a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    bool operator==(const CGAffineTransform&) const = default;
};

inline constexpr CGPoint CGPointZero{};
inline constexpr CGSize CGSizeZero{};
inline constexpr CGRect CGRectZero{};
inline constexpr CGAffineTransform CGAffineTransformIdentity{};

inline CGPoint CGPointMake(CGFloat x, CGFloat y) { return {x, y}; }
inline CGSize CGSizeMake(CGFloat w, CGFloat h) { return {w, h}; }
inline CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat w, CGFloat h) { return {{x, y}, {w, h}}; }
inline UIEdgeInsets UIEdgeInsetsMake(CGFloat t, CGFloat l, CGFloat b, CGFloat r) { return {t, l, b, r}; }

// The null rectangle and its test.
CGRect CGRectNull();
bool CGRectIsNull(const CGRect& r);
// Null, or zero width or height.
bool CGRectIsEmpty(const CGRect& r);
// Non-negative width and height; NaN anywhere gives the null rectangle.
CGRect CGRectStandardize(const CGRect& r);

CGFloat CGRectGetMinX(const CGRect& r);
CGFloat CGRectGetMinY(const CGRect& r);
CGFloat CGRectGetMaxX(const CGRect& r);
CGFloat CGRectGetMaxY(const CGRect& r);
CGFloat CGRectGetMidX(const CGRect& r);
CGFloat CGRectGetMidY(const CGRect& r);
CGFloat CGRectGetWidth(const CGRect& r);
CGFloat CGRectGetHeight(const CGRect& r);

// Half-open: the minimum edges are inside, the maximum edges are not.
bool CGRectContainsPoint(const CGRect& r, CGPoint p);
bool CGRectContainsRect(const CGRect& outer, const CGRect& inner);
bool CGRectIntersectsRect(const CGRect& a, const CGRect& b);
CGRect CGRectIntersection(const CGRect& a, const CGRect& b);  // null when they do not meet
CGRect CGRectUnion(const CGRect& a, const CGRect& b);         // a null operand is ignored
CGRect CGRectInset(const CGRect& r, CGFloat dx, CGFloat dy);  // null when it turns negative
CGRect CGRectOffset(const CGRect& r, CGFloat dx, CGFloat dy);
// The smallest rectangle of whole numbers that holds r.
CGRect CGRectIntegral(const CGRect& r);
CGRect UIEdgeInsetsInsetRect(const CGRect& r, const UIEdgeInsets& insets);

CGAffineTransform CGAffineTransformMake(CGFloat a, CGFloat b, CGFloat c, CGFloat d, CGFloat tx, CGFloat ty);
CGAffineTransform CGAffineTransformMakeTranslation(CGFloat tx, CGFloat ty);
CGAffineTransform CGAffineTransformMakeScale(CGFloat sx, CGFloat sy);
CGAffineTransform CGAffineTransformMakeRotation(CGFloat radians);
// t1 then t2.
CGAffineTransform CGAffineTransformConcat(const CGAffineTransform& t1, const CGAffineTransform& t2);
// The operation first, then t (as the platform's "translate/scale/rotate by").
CGAffineTransform CGAffineTransformTranslate(const CGAffineTransform& t, CGFloat tx, CGFloat ty);
CGAffineTransform CGAffineTransformScale(const CGAffineTransform& t, CGFloat sx, CGFloat sy);
CGAffineTransform CGAffineTransformRotate(const CGAffineTransform& t, CGFloat radians);
// The identity stays when t cannot be inverted.
CGAffineTransform CGAffineTransformInvert(const CGAffineTransform& t);
bool CGAffineTransformIsIdentity(const CGAffineTransform& t);
CGPoint CGPointApplyAffineTransform(CGPoint p, const CGAffineTransform& t);
CGSize CGSizeApplyAffineTransform(CGSize s, const CGAffineTransform& t);
// The bounding box of the transformed corners.
CGRect CGRectApplyAffineTransform(const CGRect& r, const CGAffineTransform& t);

std::string StringFromCGPoint(CGPoint p);
std::string StringFromCGSize(CGSize s);
std::string StringFromCGRect(const CGRect& r);
CGPoint CGPointFromString(std::string_view text);
CGSize CGSizeFromString(std::string_view text);
CGRect CGRectFromString(std::string_view text);

}  // namespace zmplatform
