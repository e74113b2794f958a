#include "platform/quartz/Geometry.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

namespace zmplatform {

namespace {

bool AnyNaN(const CGRect& r) {
    return std::isnan(r.origin.x) || std::isnan(r.origin.y) || std::isnan(r.size.width) || std::isnan(r.size.height);
}

}  // namespace

CGRect CGRectNull() {
    const CGFloat inf = std::numeric_limits<CGFloat>::infinity();
    return {{inf, inf}, {0, 0}};
}

bool CGRectIsNull(const CGRect& r) { return std::isinf(r.origin.x) || std::isinf(r.origin.y) || AnyNaN(r); }

bool CGRectIsEmpty(const CGRect& r) { return CGRectIsNull(r) || r.size.width == 0 || r.size.height == 0; }

CGRect CGRectStandardize(const CGRect& r) {
    if (CGRectIsNull(r)) return CGRectNull();
    CGRect s = r;
    if (s.size.width < 0) { s.origin.x += s.size.width; s.size.width = -s.size.width; }
    if (s.size.height < 0) { s.origin.y += s.size.height; s.size.height = -s.size.height; }
    return s;
}

CGFloat CGRectGetMinX(const CGRect& r) { return CGRectStandardize(r).origin.x; }
CGFloat CGRectGetMinY(const CGRect& r) { return CGRectStandardize(r).origin.y; }
CGFloat CGRectGetMaxX(const CGRect& r) { const CGRect s = CGRectStandardize(r); return s.origin.x + s.size.width; }
CGFloat CGRectGetMaxY(const CGRect& r) { const CGRect s = CGRectStandardize(r); return s.origin.y + s.size.height; }
CGFloat CGRectGetMidX(const CGRect& r) { const CGRect s = CGRectStandardize(r); return s.origin.x + s.size.width / 2; }
CGFloat CGRectGetMidY(const CGRect& r) { const CGRect s = CGRectStandardize(r); return s.origin.y + s.size.height / 2; }
CGFloat CGRectGetWidth(const CGRect& r) { return std::fabs(r.size.width); }
CGFloat CGRectGetHeight(const CGRect& r) { return std::fabs(r.size.height); }

bool CGRectContainsPoint(const CGRect& r, CGPoint p) {
    if (CGRectIsNull(r)) return false;
    const CGRect s = CGRectStandardize(r);
    return p.x >= s.origin.x && p.x < s.origin.x + s.size.width && p.y >= s.origin.y && p.y < s.origin.y + s.size.height;
}

bool CGRectContainsRect(const CGRect& outer, const CGRect& inner) {
    if (CGRectIsNull(outer) || CGRectIsNull(inner)) return false;
    const CGRect o = CGRectStandardize(outer), i = CGRectStandardize(inner);
    return i.origin.x >= o.origin.x && i.origin.y >= o.origin.y &&
           i.origin.x + i.size.width <= o.origin.x + o.size.width &&
           i.origin.y + i.size.height <= o.origin.y + o.size.height;
}

CGRect CGRectIntersection(const CGRect& a, const CGRect& b) {
    if (CGRectIsNull(a) || CGRectIsNull(b)) return CGRectNull();
    const CGRect s = CGRectStandardize(a), t = CGRectStandardize(b);
    const CGFloat x0 = std::max(s.origin.x, t.origin.x), y0 = std::max(s.origin.y, t.origin.y);
    const CGFloat x1 = std::min(s.origin.x + s.size.width, t.origin.x + t.size.width);
    const CGFloat y1 = std::min(s.origin.y + s.size.height, t.origin.y + t.size.height);
    if (x1 < x0 || y1 < y0) return CGRectNull();
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}

bool CGRectIntersectsRect(const CGRect& a, const CGRect& b) { return !CGRectIsEmpty(CGRectIntersection(a, b)); }

CGRect CGRectUnion(const CGRect& a, const CGRect& b) {
    if (CGRectIsNull(a)) return CGRectStandardize(b);
    if (CGRectIsNull(b)) return CGRectStandardize(a);
    const CGRect s = CGRectStandardize(a), t = CGRectStandardize(b);
    const CGFloat x0 = std::min(s.origin.x, t.origin.x), y0 = std::min(s.origin.y, t.origin.y);
    const CGFloat x1 = std::max(s.origin.x + s.size.width, t.origin.x + t.size.width);
    const CGFloat y1 = std::max(s.origin.y + s.size.height, t.origin.y + t.size.height);
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}

CGRect CGRectInset(const CGRect& r, CGFloat dx, CGFloat dy) {
    if (CGRectIsNull(r)) return CGRectNull();
    const CGRect s = CGRectStandardize(r);
    const CGRect out{{s.origin.x + dx, s.origin.y + dy}, {s.size.width - 2 * dx, s.size.height - 2 * dy}};
    if (out.size.width < 0 || out.size.height < 0 || AnyNaN(out)) return CGRectNull();
    return out;
}

CGRect CGRectOffset(const CGRect& r, CGFloat dx, CGFloat dy) {
    if (CGRectIsNull(r)) return CGRectNull();
    CGRect s = CGRectStandardize(r);
    s.origin.x += dx;
    s.origin.y += dy;
    return s;
}

CGRect CGRectIntegral(const CGRect& r) {
    if (CGRectIsNull(r)) return CGRectNull();
    const CGRect s = CGRectStandardize(r);
    const CGFloat x0 = std::floor(s.origin.x), y0 = std::floor(s.origin.y);
    const CGFloat x1 = std::ceil(s.origin.x + s.size.width), y1 = std::ceil(s.origin.y + s.size.height);
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}

CGRect UIEdgeInsetsInsetRect(const CGRect& r, const UIEdgeInsets& in) {
    return {{r.origin.x + in.left, r.origin.y + in.top},
            {r.size.width - in.left - in.right, r.size.height - in.top - in.bottom}};
}

CGAffineTransform CGAffineTransformMake(CGFloat a, CGFloat b, CGFloat c, CGFloat d, CGFloat tx, CGFloat ty) {
    return {a, b, c, d, tx, ty};
}
CGAffineTransform CGAffineTransformMakeTranslation(CGFloat tx, CGFloat ty) { return {1, 0, 0, 1, tx, ty}; }
CGAffineTransform CGAffineTransformMakeScale(CGFloat sx, CGFloat sy) { return {sx, 0, 0, sy, 0, 0}; }
CGAffineTransform CGAffineTransformMakeRotation(CGFloat r) {
    const CGFloat c = std::cos(r), s = std::sin(r);
    return {c, s, -s, c, 0, 0};
}

CGAffineTransform CGAffineTransformConcat(const CGAffineTransform& t1, const CGAffineTransform& t2) {
    return {t1.a * t2.a + t1.b * t2.c, t1.a * t2.b + t1.b * t2.d,
            t1.c * t2.a + t1.d * t2.c, t1.c * t2.b + t1.d * t2.d,
            t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

CGAffineTransform CGAffineTransformTranslate(const CGAffineTransform& t, CGFloat tx, CGFloat ty) {
    return CGAffineTransformConcat(CGAffineTransformMakeTranslation(tx, ty), t);
}
CGAffineTransform CGAffineTransformScale(const CGAffineTransform& t, CGFloat sx, CGFloat sy) {
    return CGAffineTransformConcat(CGAffineTransformMakeScale(sx, sy), t);
}
CGAffineTransform CGAffineTransformRotate(const CGAffineTransform& t, CGFloat r) {
    return CGAffineTransformConcat(CGAffineTransformMakeRotation(r), t);
}

CGAffineTransform CGAffineTransformInvert(const CGAffineTransform& t) {
    const CGFloat det = t.a * t.d - t.b * t.c;
    if (det == 0 || !std::isfinite(det)) return t;
    return {t.d / det, -t.b / det, -t.c / det, t.a / det,
            (t.c * t.ty - t.d * t.tx) / det, (t.b * t.tx - t.a * t.ty) / det};
}

bool CGAffineTransformIsIdentity(const CGAffineTransform& t) { return t == CGAffineTransformIdentity; }

CGPoint CGPointApplyAffineTransform(CGPoint p, const CGAffineTransform& t) {
    return {t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}

CGSize CGSizeApplyAffineTransform(CGSize s, const CGAffineTransform& t) {
    return {t.a * s.width + t.c * s.height, t.b * s.width + t.d * s.height};
}

CGRect CGRectApplyAffineTransform(const CGRect& r, const CGAffineTransform& t) {
    if (CGRectIsNull(r)) return CGRectNull();
    const CGRect s = CGRectStandardize(r);
    const CGPoint corners[] = {s.origin, {s.origin.x + s.size.width, s.origin.y},
                               {s.origin.x, s.origin.y + s.size.height},
                               {s.origin.x + s.size.width, s.origin.y + s.size.height}};
    CGRect out = CGRectNull();
    for (const CGPoint& c : corners) {
        out = CGRectUnion(out, CGRect{CGPointApplyAffineTransform(c, t), {0, 0}});
    }
    return out;
}

namespace {

std::string Num(CGFloat v) {
    char buf[64];
    if (v == std::floor(v) && std::fabs(v) < 1e15) {
        std::snprintf(buf, sizeof buf, "%.0f", v == 0 ? 0.0 : v);
        return buf;
    }
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

// The numbers of a text like "{{1, 2}, {3, 4}}": each run between braces and commas is read
// as a number (0 when unreadable); count is how many the form has.
std::vector<CGFloat> Numbers(std::string_view text, size_t count) {
    std::vector<CGFloat> out;
    std::string field;
    auto flush = [&] {
        const std::string t = field;
        field.clear();
        const char* p = t.c_str();
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
        char* end = nullptr;
        double v = std::strtod(p, &end);
        if (end == p || std::isnan(v)) v = 0;
        out.push_back(v);
    };
    bool any = false;
    bool afterClose = false;  // the comma in "}, {" separates groups, not numbers
    for (char ch : text) {
        if (ch == '{' || ch == '}') {
            if (any) flush();
            any = false;
            afterClose = ch == '}';
        } else if (ch == ',') {
            if (any || !afterClose) flush();
            any = false;
            afterClose = false;
        } else {
            field.push_back(ch);
            if (ch != ' ' && ch != '\t' && ch != '\n' && ch != '\r') any = true;
        }
    }
    if (any) flush();
    out.resize(count, 0);
    return out;
}

}  // namespace

namespace {

// "{a, b}", built by appending (g++ 12 warns wrongly about a literal + a temporary string).
std::string Pair(const std::string& a, const std::string& b) {
    std::string out("{");
    out.append(a).append(", ").append(b).append("}");
    return out;
}

}  // namespace

std::string StringFromCGPoint(CGPoint p) { return Pair(Num(p.x), Num(p.y)); }
std::string StringFromCGSize(CGSize s) { return Pair(Num(s.width), Num(s.height)); }
std::string StringFromCGRect(const CGRect& r) { return Pair(StringFromCGPoint(r.origin), StringFromCGSize(r.size)); }

CGPoint CGPointFromString(std::string_view text) {
    const auto n = Numbers(text, 2);
    return {n[0], n[1]};
}
CGSize CGSizeFromString(std::string_view text) {
    const auto n = Numbers(text, 2);
    return {n[0], n[1]};
}
CGRect CGRectFromString(std::string_view text) {
    const auto n = Numbers(text, 4);
    return {{n[0], n[1]}, {n[2], n[3]}};
}

}  // namespace zmplatform
