#include "platform/quartz/Path.h"

#include <algorithm>
#include <cmath>

#include "platform/quartz/CairoSupport.h"

namespace zmplatform {

namespace {

constexpr CGFloat kPi = 3.14159265358979323846;
// Control-point distance of a cubic curve that follows a quarter circle of radius 1.
constexpr CGFloat kKappa = 0.5522847498307936;

CGPoint Lerp(CGPoint a, CGPoint b, CGFloat t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

}  // namespace

void CGPath::ensureStart(CGPoint p) {
    if (!m_hasCurrent) moveTo(p);
}

void CGPath::moveTo(CGPoint p) {
    m_elements.push_back({CGPathElementType::MoveTo, {p}});
    m_current = m_subpathStart = p;
    m_hasCurrent = true;
}

void CGPath::addLineTo(CGPoint p) {
    ensureStart(p);
    m_elements.push_back({CGPathElementType::LineTo, {p}});
    m_current = p;
}

void CGPath::addQuadCurveTo(CGPoint control, CGPoint end) {
    ensureStart(control);
    m_elements.push_back({CGPathElementType::QuadCurveTo, {control, end}});
    m_current = end;
}

void CGPath::addCurveTo(CGPoint c1, CGPoint c2, CGPoint end) {
    ensureStart(c1);
    m_elements.push_back({CGPathElementType::CurveTo, {c1, c2, end}});
    m_current = end;
}

void CGPath::addArc(CGPoint c, CGFloat r, CGFloat start, CGFloat end, bool clockwise) {
    const CGPoint first{c.x + r * std::cos(start), c.y + r * std::sin(start)};
    if (m_hasCurrent) addLineTo(first);
    else moveTo(first);
    CGFloat sweep = end - start;
    if (clockwise) {
        while (sweep < 0) sweep += 2 * kPi;
        if (sweep > 2 * kPi) sweep = std::fmod(sweep, 2 * kPi);
    } else {
        while (sweep > 0) sweep -= 2 * kPi;
        if (sweep < -2 * kPi) sweep = std::fmod(sweep, 2 * kPi);
    }
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (kPi / 2) - 1e-9)));
    const CGFloat step = sweep / pieces;
    const CGFloat k = 4.0 / 3.0 * std::tan(step / 4);
    CGFloat a = start;
    for (int i = 0; i < pieces; ++i) {
        const CGFloat b = a + step;
        const CGPoint p0{c.x + r * std::cos(a), c.y + r * std::sin(a)};
        const CGPoint p3{c.x + r * std::cos(b), c.y + r * std::sin(b)};
        const CGPoint c1{p0.x - k * r * std::sin(a), p0.y + k * r * std::cos(a)};
        const CGPoint c2{p3.x + k * r * std::sin(b), p3.y - k * r * std::cos(b)};
        addCurveTo(c1, c2, p3);
        a = b;
    }
}

void CGPath::addRect(const CGRect& rect) {
    const CGRect r = CGRectStandardize(rect);
    if (CGRectIsNull(r)) return;
    moveTo(r.origin);
    addLineTo({r.origin.x + r.size.width, r.origin.y});
    addLineTo({r.origin.x + r.size.width, r.origin.y + r.size.height});
    addLineTo({r.origin.x, r.origin.y + r.size.height});
    closeSubpath();
}

void CGPath::addEllipseInRect(const CGRect& rect) {
    const CGRect r = CGRectStandardize(rect);
    if (CGRectIsNull(r)) return;
    const CGFloat rx = r.size.width / 2, ry = r.size.height / 2;
    const CGFloat cx = r.origin.x + rx, cy = r.origin.y + ry;
    const CGFloat kx = rx * kKappa, ky = ry * kKappa;
    moveTo({cx + rx, cy});
    addCurveTo({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry});
    addCurveTo({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy});
    addCurveTo({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry});
    addCurveTo({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy});
    closeSubpath();
}

void CGPath::addRoundedRect(const CGRect& rect, CGFloat radius, unsigned corners) {
    const CGRect r = CGRectStandardize(rect);
    if (CGRectIsNull(r)) return;
    radius = std::clamp(radius, 0.0, std::min(r.size.width, r.size.height) / 2);
    if (!(radius > 0) || (corners & kCGRectAllCorners) == 0) {
        addRect(r);
        return;
    }
    const CGFloat x0 = r.origin.x, y0 = r.origin.y, x1 = x0 + r.size.width, y1 = y0 + r.size.height;
    // Each corner's own radius: 0 where it stays square.
    const CGFloat tl = corners & kCGRectMinXMinYCorner ? radius : 0, tr = corners & kCGRectMaxXMinYCorner ? radius : 0;
    const CGFloat bl = corners & kCGRectMinXMaxYCorner ? radius : 0, br = corners & kCGRectMaxXMaxYCorner ? radius : 0;
    moveTo({x0 + tl, y0});
    addLineTo({x1 - tr, y0});
    if (tr > 0) addCurveTo({x1 - tr + tr * kKappa, y0}, {x1, y0 + tr - tr * kKappa}, {x1, y0 + tr});
    addLineTo({x1, y1 - br});
    if (br > 0) addCurveTo({x1, y1 - br + br * kKappa}, {x1 - br + br * kKappa, y1}, {x1 - br, y1});
    addLineTo({x0 + bl, y1});
    if (bl > 0) addCurveTo({x0 + bl - bl * kKappa, y1}, {x0, y1 - bl + bl * kKappa}, {x0, y1 - bl});
    addLineTo({x0, y0 + tl});
    if (tl > 0) addCurveTo({x0, y0 + tl - tl * kKappa}, {x0 + tl - tl * kKappa, y0}, {x0 + tl, y0});
    closeSubpath();
}

void CGPath::closeSubpath() {
    if (!m_hasCurrent) return;
    m_elements.push_back({CGPathElementType::CloseSubpath, {}});
    m_current = m_subpathStart;
}

CGRect CGPath::boundingBox() const {
    CGRect box = CGRectNull();
    for (const CGPathElement& e : m_elements) {
        const int n = e.type == CGPathElementType::CurveTo ? 3 : e.type == CGPathElementType::QuadCurveTo ? 2
                    : e.type == CGPathElementType::CloseSubpath ? 0 : 1;
        for (int i = 0; i < n; ++i) box = CGRectUnion(box, CGRect{e.points[i], {0, 0}});
    }
    return box;
}

CGRect CGPath::pathBoundingBox() const {
    CGRect box = CGRectNull();
    CGPoint cur;
    auto add = [&](CGPoint p) { box = CGRectUnion(box, CGRect{p, {0, 0}}); };
    for (const CGPathElement& e : m_elements) {
        switch (e.type) {
            case CGPathElementType::MoveTo:
            case CGPathElementType::LineTo:
                add(e.points[0]);
                cur = e.points[0];
                break;
            case CGPathElementType::QuadCurveTo:
            case CGPathElementType::CurveTo: {
                const bool cubic = e.type == CGPathElementType::CurveTo;
                for (int i = 1; i <= 64; ++i) {
                    const CGFloat t = i / 64.0;
                    if (cubic) {
                        const CGPoint a = Lerp(cur, e.points[0], t), b = Lerp(e.points[0], e.points[1], t),
                                      c = Lerp(e.points[1], e.points[2], t);
                        add(Lerp(Lerp(a, b, t), Lerp(b, c, t), t));
                    } else {
                        add(Lerp(Lerp(cur, e.points[0], t), Lerp(e.points[0], e.points[1], t), t));
                    }
                }
                cur = e.points[cubic ? 2 : 1];
                break;
            }
            case CGPathElementType::CloseSubpath:
                break;
        }
    }
    return box;
}

bool CGPath::containsPoint(CGPoint p, bool evenOdd) const {
    if (m_elements.empty()) return false;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(s);
    CairoAppendPath(cr, *this);
    cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    const bool in = cairo_in_fill(cr, p.x, p.y);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return in;
}

CGPath CGPath::applying(const CGAffineTransform& t) const {
    CGPath out = *this;
    for (CGPathElement& e : out.m_elements) {
        for (CGPoint& p : e.points) p = CGPointApplyAffineTransform(p, t);
    }
    out.m_current = CGPointApplyAffineTransform(m_current, t);
    out.m_subpathStart = CGPointApplyAffineTransform(m_subpathStart, t);
    return out;
}

bool CGPath::operator==(const CGPath& o) const {
    if (m_elements.size() != o.m_elements.size()) return false;
    for (size_t i = 0; i < m_elements.size(); ++i) {
        const CGPathElement &a = m_elements[i], &b = o.m_elements[i];
        if (a.type != b.type) return false;
        for (int k = 0; k < 3; ++k) {
            if (!(a.points[k] == b.points[k])) return false;
        }
    }
    return true;
}

UIBezierPath UIBezierPath::bezierPathWithRect(const CGRect& r) {
    UIBezierPath p;
    p.m_path.addRect(r);
    return p;
}
UIBezierPath UIBezierPath::bezierPathWithOvalInRect(const CGRect& r) {
    UIBezierPath p;
    p.m_path.addEllipseInRect(r);
    return p;
}
UIBezierPath UIBezierPath::bezierPathWithRoundedRect(const CGRect& r, CGFloat radius) {
    UIBezierPath p;
    p.m_path.addRoundedRect(r, radius);
    return p;
}
UIBezierPath UIBezierPath::bezierPathWithArcCenter(CGPoint c, CGFloat radius, CGFloat s, CGFloat e, bool cw) {
    UIBezierPath p;
    p.m_path.addArc(c, radius, s, e, cw);
    return p;
}

void CairoAppendPath(cairo_t* cr, const CGPath& path) {
    for (const CGPathElement& e : path.elements()) {
        switch (e.type) {
            case CGPathElementType::MoveTo: cairo_move_to(cr, e.points[0].x, e.points[0].y); break;
            case CGPathElementType::LineTo: cairo_line_to(cr, e.points[0].x, e.points[0].y); break;
            case CGPathElementType::QuadCurveTo: {
                double x0 = 0, y0 = 0;
                cairo_get_current_point(cr, &x0, &y0);
                const CGPoint c = e.points[0], p = e.points[1];
                cairo_curve_to(cr, x0 + 2.0 / 3 * (c.x - x0), y0 + 2.0 / 3 * (c.y - y0),
                               p.x + 2.0 / 3 * (c.x - p.x), p.y + 2.0 / 3 * (c.y - p.y), p.x, p.y);
                break;
            }
            case CGPathElementType::CurveTo:
                cairo_curve_to(cr, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x,
                               e.points[2].y);
                break;
            case CGPathElementType::CloseSubpath: cairo_close_path(cr); break;
        }
    }
}

void CairoSetColor(cairo_t* cr, const UIColor& c) { cairo_set_source_rgba(cr, c.red(), c.green(), c.blue(), c.alpha()); }

cairo_matrix_t CairoMatrix(const CGAffineTransform& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    return m;
}

}  // namespace zmplatform
