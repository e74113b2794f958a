#include "ZODudu/rfb/Region.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
// Xregion.h describes the region record (its rectangles and extents) that Xutil.h keeps opaque.
#include <X11/Xregion.h>

#include <climits>
#include <new>

#include "ZODudu/rfb/Exception.h"

namespace rfb {

namespace {

_XRegion* newRegion() {
    _XRegion* r = XCreateRegion();
    if (!r) throw std::bad_alloc();
    return r;
}

bool inRange(long v) { return v >= SHRT_MIN && v <= SHRT_MAX; }

void checkRange(long x1, long y1, long x2, long y2) {
    if (!inRange(x1) || !inRange(y1) || !inRange(x2) || !inRange(y2))
        throw rdr::Exception("Region: coordinates out of range");
}

// dest := dest united with the (non-empty, range-checked) rectangle.
void unionRect(_XRegion* dest, const Rect& r) {
    if (r.is_empty()) return;
    checkRange(r.tl.x, r.tl.y, r.br.x, r.br.y);
    XRectangle xr;
    xr.x = short(r.tl.x);
    xr.y = short(r.tl.y);
    xr.width = (unsigned short)r.width();
    xr.height = (unsigned short)r.height();
    XUnionRectWithRegion(&xr, dest, dest);
}

}  // namespace

Region::Region() : xrgn(newRegion()) {}

Region::Region(const Rect& r) : xrgn(newRegion()) {
    try {
        unionRect(xrgn, r);
    } catch (...) {
        XDestroyRegion(xrgn);
        throw;
    }
}

Region::Region(const Region& r) : xrgn(newRegion()) { XUnionRegion(xrgn, r.xrgn, xrgn); }

Region::~Region() { XDestroyRegion(xrgn); }

Region& Region::operator=(const Region& src) {
    copyFrom(src);
    return *this;
}

void Region::clear() {
    _XRegion* empty = newRegion();
    XDestroyRegion(xrgn);
    xrgn = empty;
}

void Region::reset(const Rect& r) {
    Region fresh(r);
    copyFrom(fresh);
}

void Region::translate(const Point& delta) {
    if (is_empty()) return;
    const BOX& e = xrgn->extents;
    checkRange(long(e.x1) + delta.x, long(e.y1) + delta.y, long(e.x2) + delta.x, long(e.y2) + delta.y);
    XOffsetRegion(xrgn, delta.x, delta.y);
}

void Region::setOrderedRects(const std::vector<Rect>& rects) {
    Region fresh;
    for (const Rect& r : rects) unionRect(fresh.xrgn, r);
    copyFrom(fresh);
}

void Region::copyFrom(const Region& src) {
    if (&src == this) return;
    _XRegion* copy = newRegion();
    XUnionRegion(copy, src.xrgn, copy);
    XDestroyRegion(xrgn);
    xrgn = copy;
}

void Region::assign_intersect(const Region& r) { XIntersectRegion(xrgn, r.xrgn, xrgn); }
void Region::assign_union(const Region& r) { XUnionRegion(xrgn, r.xrgn, xrgn); }
void Region::assign_subtract(const Region& r) { XSubtractRegion(xrgn, r.xrgn, xrgn); }

Region Region::intersect(const Region& r) const {
    Region result;
    XIntersectRegion(xrgn, r.xrgn, result.xrgn);
    return result;
}

Region Region::union_(const Region& r) const {
    Region result;
    XUnionRegion(xrgn, r.xrgn, result.xrgn);
    return result;
}

Region Region::subtract(const Region& r) const {
    Region result;
    XSubtractRegion(xrgn, r.xrgn, result.xrgn);
    return result;
}

bool Region::equals(const Region& r) const { return XEqualRegion(xrgn, r.xrgn); }
bool Region::is_empty() const { return XEmptyRegion(xrgn); }
int Region::numRects() const { return int(xrgn->numRects); }

Rect Region::get_bounding_rect() const {
    if (is_empty()) return Rect();
    const BOX& e = xrgn->extents;
    return Rect(e.x1, e.y1, e.x2, e.y2);
}

bool Region::get_rects(std::vector<Rect>* rects, bool left2right, bool topdown, int maxArea) const {
    rects->clear();
    const long n = xrgn->numRects;
    rects->reserve(size_t(n));
    const BOX* boxes = xrgn->rects;

    auto emit = [&](const BOX& b) {
        const Rect r(b.x1, b.y1, b.x2, b.y2);
        if (maxArea <= 0) {
            rects->push_back(r);
            return;
        }
        int stripHeight = maxArea / r.width();
        // Capped at the height, so stepping past the bottom cannot overflow.
        if (stripHeight == 0 || stripHeight > r.height()) stripHeight = r.height();
        for (int y = r.tl.y; y < r.br.y; y += stripHeight)
            rects->push_back(Rect(r.tl.x, y, r.br.x, std::min(y + stripHeight, r.br.y)));
    };

    // Bands are runs of boxes with the same top edge.
    long band = topdown ? 0 : n - 1;
    while (band >= 0 && band < n) {
        long first = band, last = band;
        if (topdown) {
            while (last + 1 < n && boxes[last + 1].y1 == boxes[first].y1) ++last;
            band = last + 1;
        } else {
            while (first - 1 >= 0 && boxes[first - 1].y1 == boxes[last].y1) --first;
            band = first - 1;
        }
        if (left2right) {
            for (long i = first; i <= last; ++i) emit(boxes[i]);
        } else {
            for (long i = last; i >= first; --i) emit(boxes[i]);
        }
    }
    return !rects->empty();
}

}  // namespace rfb
