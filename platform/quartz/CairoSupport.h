// Internal: the quartz types handed to cairo.
#pragma once

#include <cairo.h>

#include "platform/quartz/Color.h"
#include "platform/quartz/Geometry.h"
#include "platform/quartz/Path.h"

namespace zmplatform {

void CairoAppendPath(cairo_t* cr, const CGPath& path);
void CairoSetColor(cairo_t* cr, const UIColor& color);
cairo_matrix_t CairoMatrix(const CGAffineTransform& t);
// Paints the shadow of body (a group of what was drawn, in cr's current coordinates), or of
// shape when given: its alpha blurred (radius: twice the standard deviation, in points), moved
// by offset (points, y down) and filled with color.
void CairoPaintShadow(cairo_t* cr, cairo_pattern_t* body, const CGPath* shape, CGSize offset, CGFloat radius,
                      const UIColor& color);

}  // namespace zmplatform
