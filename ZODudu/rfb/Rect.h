// Screen geometry: points and rectangles in pixels. A rectangle's bottom-right corner lies just
// outside it, so width = br.x - tl.x; a rectangle without positive width and height is empty.
#pragma once

#include <algorithm>

namespace rfb {

struct Point {
    Point() = default;
    Point(int x_, int y_) : x(x_), y(y_) {}
    bool equals(const Point& p) const { return x == p.x && y == p.y; }
    Point translate(const Point& p) const { return Point(x + p.x, y + p.y); }
    Point negate() const { return Point(-x, -y); }
    int x = 0;
    int y = 0;
};

struct Rect {
    Rect() = default;
    Rect(const Point& tl_, const Point& br_) : tl(tl_), br(br_) {}
    Rect(int x1, int y1, int x2, int y2) : tl(x1, y1), br(x2, y2) {}
    void setXYWH(int x, int y, int w, int h) {
        tl = Point(x, y);
        br = Point(x + w, y + h);
    }
    int width() const { return br.x - tl.x; }
    int height() const { return br.y - tl.y; }
    bool is_empty() const { return width() <= 0 || height() <= 0; }
    // Pixels covered; 0 for an empty rectangle. Wide enough for any two int sides.
    long long area() const { return is_empty() ? 0 : (long long)width() * height(); }
    bool equals(const Rect& r) const { return tl.equals(r.tl) && br.equals(r.br); }
    // The overlap; an empty rectangle at (0, 0) when there is none.
    Rect intersect(const Rect& r) const {
        Rect result(std::max(tl.x, r.tl.x), std::max(tl.y, r.tl.y), std::min(br.x, r.br.x),
                    std::min(br.y, r.br.y));
        return result.is_empty() ? Rect() : result;
    }
    Rect translate(const Point& p) const { return Rect(tl.translate(p), br.translate(p)); }
    // Whether every pixel of this rectangle lies in r (an empty rectangle lies in any).
    bool enclosed_by(const Rect& r) const {
        return is_empty() || (tl.x >= r.tl.x && tl.y >= r.tl.y && br.x <= r.br.x && br.y <= r.br.y);
    }
    bool contains(const Point& p) const { return p.x >= tl.x && p.y >= tl.y && p.x < br.x && p.y < br.y; }
    Point tl;
    Point br;
};

}  // namespace rfb
