// A drawing context over cairo, in points: the layers draw in it, renderInContext draws a layer
// tree in it, and ImageContext gives one whose drawing becomes an image (the bitmap contexts of
// the image operations). cairo() reaches the cairo context underneath for anything else.
//
// Not thread-safe: one thread draws in a context at a time.
#pragma once

#include <cairo.h>

#include <memory>
#include <vector>

#include "platform/quartz/Color.h"
#include "platform/quartz/Geometry.h"
#include "platform/quartz/Image.h"
#include "platform/quartz/Path.h"

namespace zmplatform {

class CGContext {
public:
    // Draws through cr (not owned); scale is how many device pixels a point is.
    explicit CGContext(cairo_t* cr, CGFloat scale = 1) : m_cr(cr), m_scale(scale) {}
    cairo_t* cairo() const { return m_cr; }
    CGFloat scale() const { return m_scale; }

    void saveGState() { cairo_save(m_cr); }
    void restoreGState() { cairo_restore(m_cr); }
    void translate(CGFloat tx, CGFloat ty) { cairo_translate(m_cr, tx, ty); }
    void scaleBy(CGFloat sx, CGFloat sy) { cairo_scale(m_cr, sx, sy); }
    void rotate(CGFloat radians) { cairo_rotate(m_cr, radians); }
    void concat(const CGAffineTransform& t);

    void setFillColor(const UIColor& c) { m_fill = c; }
    void setStrokeColor(const UIColor& c) { m_stroke = c; }
    void setLineWidth(CGFloat w) { cairo_set_line_width(m_cr, w); }
    void setLineJoin(CGLineJoin join);
    void setLineCap(CGLineCap cap);
    void setLineDash(const std::vector<CGFloat>& lengths, CGFloat phase = 0);
    // Fills, strokes and images drawn from now on cast a shadow: offset in points (y down),
    // blur as a layer's shadow radius, colour (a clear colour, or no call, casts none). Kept
    // until set again; saveGState / restoreGState do not cover it.
    void setShadow(CGSize offset, CGFloat blur, const UIColor& color = UIColor(0, 0, 0, 1.0 / 3));
    void clearShadow() { m_shadowColor = UIColor::clearColor(); }

    void addPath(const CGPath& path);
    void fillPath(bool evenOdd = false);
    void strokePath();
    void clip(bool evenOdd = false);
    void fillRect(const CGRect& r);
    void strokeRect(const CGRect& r);
    // The image stretched over rect, upright as its orientation says (draw a picture of the same
    // bitmap, orientation Up, for the stored pixels as they are).
    void drawImage(const UIImage& image, const CGRect& rect);

private:
    // Runs draw, through a group that casts the shadow when one is set.
    template <class F>
    void withShadow(F draw);

    cairo_t* m_cr;
    CGFloat m_scale;
    CGSize m_shadowOffset;
    CGFloat m_shadowBlur = 0;
    UIColor m_shadowColor = UIColor::clearColor();
    UIColor m_fill = UIColor::blackColor();
    UIColor m_stroke = UIColor::blackColor();
};

// A transparent bitmap of size points at scale, with a context whose origin is its top-left.
class ImageContext {
public:
    ImageContext(CGSize size, CGFloat scale = 1);
    ~ImageContext();
    ImageContext(const ImageContext&) = delete;
    ImageContext& operator=(const ImageContext&) = delete;

    CGContext& context() { return *m_context; }
    // The picture drawn so far, at the context's scale.
    UIImageRef makeImage();

private:
    Bitmap m_bitmap;
    CGFloat m_scale;
    cairo_surface_t* m_surface = nullptr;
    cairo_t* m_cr = nullptr;
    std::unique_ptr<CGContext> m_context;
};

// A cairo surface over an image's pixels (they stay the image's; cairo only reads them).
cairo_surface_t* CairoSurfaceOfImage(const UIImage& image);

}  // namespace zmplatform
