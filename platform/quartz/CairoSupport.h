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

}  // namespace zmplatform
