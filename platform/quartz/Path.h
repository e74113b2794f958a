// Paths: moves, lines, quadratic and cubic curves and closes, in points. Arcs, ovals and
// rounded rectangles are stored as cubic curves. UIBezierPath adds the stroke settings that
// go with a path (line width, joins, caps, dash pattern).
#pragma once

#include <vector>

#include "platform/quartz/Geometry.h"

namespace zmplatform {

// The corners of a rectangle by their place (y down: min y is the top).
enum CGRectCorner : unsigned {
    kCGRectMinXMinYCorner = 1,
    kCGRectMaxXMinYCorner = 2,
    kCGRectMinXMaxYCorner = 4,
    kCGRectMaxXMaxYCorner = 8,
    kCGRectAllCorners = 15,
};

enum class CGPathElementType { MoveTo, LineTo, QuadCurveTo, CurveTo, CloseSubpath };

struct CGPathElement {
    CGPathElementType type;
    CGPoint points[3];  // 1 for move and line, 2 for a quadratic curve, 3 for a cubic one
};

class CGPath {
public:
    void moveTo(CGPoint p);
    // Lines and curves without a current point start with a move to their first point.
    void addLineTo(CGPoint p);
    void addQuadCurveTo(CGPoint control, CGPoint end);
    void addCurveTo(CGPoint c1, CGPoint c2, CGPoint end);
    // An arc of the circle round center from startAngle to endAngle (radians, y down, so a
    // positive angle turns clockwise on screen); a line joins it to the current point.
    void addArc(CGPoint center, CGFloat radius, CGFloat startAngle, CGFloat endAngle, bool clockwise);
    void addRect(const CGRect& r);
    void addEllipseInRect(const CGRect& r);
    // Corner radius clamped to half the shorter side. corners: which ones are rounded (bits of
    // CGRectCorner), the others square.
    void addRoundedRect(const CGRect& r, CGFloat cornerRadius, unsigned corners = kCGRectAllCorners);
    void closeSubpath();

    bool isEmpty() const { return m_elements.empty(); }
    const std::vector<CGPathElement>& elements() const { return m_elements; }
    CGPoint currentPoint() const { return m_current; }
    // The box of every point, control points included; null for an empty path.
    CGRect boundingBox() const;
    // The box of the drawn outline (curves followed, control points not included).
    CGRect pathBoundingBox() const;
    // Whether p lies in the filled area (non-zero winding, or even-odd).
    bool containsPoint(CGPoint p, bool evenOdd = false) const;
    CGPath applying(const CGAffineTransform& t) const;

    bool operator==(const CGPath&) const;

private:
    void ensureStart(CGPoint p);

    std::vector<CGPathElement> m_elements;
    CGPoint m_current;
    CGPoint m_subpathStart;
    bool m_hasCurrent = false;
};

enum class CGLineJoin { Miter, Round, Bevel };
enum class CGLineCap { Butt, Round, Square };

class UIBezierPath {
public:
    UIBezierPath() = default;
    explicit UIBezierPath(CGPath path) : m_path(std::move(path)) {}

    static UIBezierPath bezierPathWithRect(const CGRect& r);
    static UIBezierPath bezierPathWithOvalInRect(const CGRect& r);
    static UIBezierPath bezierPathWithRoundedRect(const CGRect& r, CGFloat cornerRadius);
    static UIBezierPath bezierPathWithArcCenter(CGPoint c, CGFloat radius, CGFloat start, CGFloat end, bool clockwise);

    void moveToPoint(CGPoint p) { m_path.moveTo(p); }
    void addLineToPoint(CGPoint p) { m_path.addLineTo(p); }
    void addQuadCurveToPoint(CGPoint end, CGPoint control) { m_path.addQuadCurveTo(control, end); }
    void addCurveToPoint(CGPoint end, CGPoint c1, CGPoint c2) { m_path.addCurveTo(c1, c2, end); }
    void addArcWithCenter(CGPoint c, CGFloat radius, CGFloat start, CGFloat end, bool clockwise) {
        m_path.addArc(c, radius, start, end, clockwise);
    }
    void closePath() { m_path.closeSubpath(); }
    bool isEmpty() const { return m_path.isEmpty(); }
    CGPoint currentPoint() const { return m_path.currentPoint(); }
    // Control points included, as the platform's path bounds.
    CGRect bounds() const { return m_path.boundingBox(); }
    bool containsPoint(CGPoint p) const { return m_path.containsPoint(p, usesEvenOddFillRule); }
    const zmplatform::CGPath& cgPath() const { return m_path; }

    CGFloat lineWidth = 1;
    CGLineJoin lineJoinStyle = CGLineJoin::Miter;
    CGLineCap lineCapStyle = CGLineCap::Butt;
    CGFloat miterLimit = 10;
    bool usesEvenOddFillRule = false;

private:
    zmplatform::CGPath m_path;
};

}  // namespace zmplatform
