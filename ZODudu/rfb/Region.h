// A set of pixels as non-overlapping rectangles in banded order, held in one libX11 region (the
// region functions need no display). Banded order: rectangles sorted by top edge; those with the
// same top edge form a band, share the bottom edge, and are sorted by left edge without touching.
//
// The X region keeps coordinates in 16 bits: a rectangle with a corner outside -32768..32767
// entering a region, or a move that would take a region out of that range, throws rdr::Exception
// "Region: coordinates out of range" and leaves the region as it was.
#pragma once

#include <vector>

#include "ZODudu/rfb/Rect.h"

struct _XRegion;

namespace rfb {

class Region {
public:
    Region();
    explicit Region(const Rect& r);
    Region(const Region& r);
    ~Region();
    Region& operator=(const Region& src);

    void clear();
    void reset(const Rect& r);
    void translate(const Point& delta);
    // Clears the region, then adds the rectangles one by one (empty ones count as nothing).
    void setOrderedRects(const std::vector<Rect>& rects);

    void copyFrom(const Region& src);
    void assign_intersect(const Region& r);
    void assign_union(const Region& r);
    void assign_subtract(const Region& r);
    Region intersect(const Region& r) const;
    Region union_(const Region& r) const;
    Region subtract(const Region& r) const;

    bool equals(const Region& r) const;
    bool is_empty() const;
    int numRects() const;
    // The extents; an empty rectangle for an empty region.
    Rect get_bounding_rect() const;

    // The rectangles in drawing order: bands from the top (topdown) or the bottom, each band's
    // rectangles from the left (left2right) or the right. With maxArea > 0 each rectangle is cut
    // into horizontal strips of maxArea / width rows (the whole height when that is 0), top
    // first. Returns whether any rectangle was given.
    bool get_rects(std::vector<Rect>* rects, bool left2right = true, bool topdown = true,
                   int maxArea = 0) const;

private:
    _XRegion* xrgn;
};

}  // namespace rfb
