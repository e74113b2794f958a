#include "platform/quartz/Context.h"

#include <algorithm>
#include <cmath>

#include "platform/quartz/CairoSupport.h"

namespace zmplatform {

void CGContext::concat(const CGAffineTransform& t) {
    const cairo_matrix_t m = CairoMatrix(t);
    cairo_transform(m_cr, &m);
}

void CGContext::setLineJoin(CGLineJoin join) {
    cairo_set_line_join(m_cr, join == CGLineJoin::Round ? CAIRO_LINE_JOIN_ROUND
                              : join == CGLineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL : CAIRO_LINE_JOIN_MITER);
}

void CGContext::setLineCap(CGLineCap cap) {
    cairo_set_line_cap(m_cr, cap == CGLineCap::Round ? CAIRO_LINE_CAP_ROUND
                             : cap == CGLineCap::Square ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_BUTT);
}

void CGContext::setLineDash(const std::vector<CGFloat>& lengths, CGFloat phase) {
    // cairo refuses negative lengths and an all-zero pattern; such a pattern draws solid.
    const bool usable = std::all_of(lengths.begin(), lengths.end(), [](CGFloat l) { return l >= 0 && std::isfinite(l); }) &&
                        std::any_of(lengths.begin(), lengths.end(), [](CGFloat l) { return l > 0; });
    if (!usable) {
        cairo_set_dash(m_cr, nullptr, 0, 0);
        return;
    }
    cairo_set_dash(m_cr, lengths.data(), static_cast<int>(lengths.size()), phase);
}

void CGContext::setShadow(CGSize offset, CGFloat blur, const UIColor& color) {
    m_shadowOffset = offset;
    m_shadowBlur = std::isfinite(blur) ? std::max(0.0, blur) : 0;
    m_shadowColor = color;
}

template <class F>
void CGContext::withShadow(F draw) {
    if (m_shadowColor.alpha() <= 0) {
        draw();
        return;
    }
    cairo_push_group(m_cr);  // the current path is kept
    draw();
    cairo_pattern_t* body = cairo_pop_group(m_cr);
    CairoPaintShadow(m_cr, body, nullptr, m_shadowOffset, m_shadowBlur, m_shadowColor);
    cairo_set_source(m_cr, body);
    cairo_paint(m_cr);
    cairo_pattern_destroy(body);
}

void CGContext::addPath(const CGPath& path) { CairoAppendPath(m_cr, path); }

void CGContext::fillPath(bool evenOdd) {
    withShadow([&] {
        cairo_set_fill_rule(m_cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        CairoSetColor(m_cr, m_fill);
        cairo_fill(m_cr);
    });
}

void CGContext::strokePath() {
    withShadow([&] {
        CairoSetColor(m_cr, m_stroke);
        cairo_stroke(m_cr);
    });
}

void CGContext::clip(bool evenOdd) {
    cairo_set_fill_rule(m_cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_clip(m_cr);
}

void CGContext::fillRect(const CGRect& r) {
    const CGRect s = CGRectStandardize(r);
    if (CGRectIsNull(s)) return;
    cairo_rectangle(m_cr, s.origin.x, s.origin.y, s.size.width, s.size.height);
    fillPath();
}

void CGContext::strokeRect(const CGRect& r) {
    const CGRect s = CGRectStandardize(r);
    if (CGRectIsNull(s)) return;
    cairo_rectangle(m_cr, s.origin.x, s.origin.y, s.size.width, s.size.height);
    strokePath();
}

cairo_surface_t* CairoSurfaceOfImage(const UIImage& image) {
    const Bitmap& bm = image.bitmap();
    return cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(bm.pixels.data())),
                                               CAIRO_FORMAT_ARGB32, bm.width, bm.height, bm.width * 4);
}

namespace {

// Stored pixels to upright pixels.
void OrientationMatrix(const UIImage& image, cairo_matrix_t* m) {
    const double w = image.pixelWidth(), h = image.pixelHeight();
    switch (image.imageOrientation()) {
        case UIImageOrientation::Up: cairo_matrix_init(m, 1, 0, 0, 1, 0, 0); break;
        case UIImageOrientation::Down: cairo_matrix_init(m, -1, 0, 0, -1, w, h); break;
        case UIImageOrientation::Left: cairo_matrix_init(m, 0, -1, 1, 0, 0, w); break;
        case UIImageOrientation::Right: cairo_matrix_init(m, 0, 1, -1, 0, h, 0); break;
        case UIImageOrientation::UpMirrored: cairo_matrix_init(m, -1, 0, 0, 1, w, 0); break;
        case UIImageOrientation::DownMirrored: cairo_matrix_init(m, 1, 0, 0, -1, 0, h); break;
        case UIImageOrientation::LeftMirrored: cairo_matrix_init(m, 0, -1, -1, 0, h, w); break;
        case UIImageOrientation::RightMirrored: cairo_matrix_init(m, 0, 1, 1, 0, 0, 0); break;
    }
}

}  // namespace

void CGContext::drawImage(const UIImage& image, const CGRect& rect) {
    const CGRect r = CGRectStandardize(rect);
    if (CGRectIsEmpty(r)) return;
    cairo_surface_t* s = CairoSurfaceOfImage(image);
    withShadow([&] {
        cairo_save(m_cr);
        cairo_rectangle(m_cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
        cairo_clip(m_cr);
        cairo_translate(m_cr, r.origin.x, r.origin.y);
        const CGSize upright = image.size();
        cairo_scale(m_cr, r.size.width / (upright.width * image.scale()), r.size.height / (upright.height * image.scale()));
        cairo_matrix_t turn;
        OrientationMatrix(image, &turn);
        cairo_transform(m_cr, &turn);
        cairo_set_source_surface(m_cr, s, 0, 0);
        cairo_pattern_set_extend(cairo_get_source(m_cr), CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(cairo_get_source(m_cr), CAIRO_FILTER_GOOD);
        cairo_paint(m_cr);
        cairo_restore(m_cr);
    });
    cairo_surface_destroy(s);
}

ImageContext::ImageContext(CGSize size, CGFloat scale)
    : m_bitmap(std::max(1, static_cast<int>(std::ceil(size.width * scale))),
               std::max(1, static_cast<int>(std::ceil(size.height * scale)))),
      m_scale(scale > 0 ? scale : 1) {
    m_surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(m_bitmap.pixels.data()),
                                                    CAIRO_FORMAT_ARGB32, m_bitmap.width, m_bitmap.height,
                                                    m_bitmap.width * 4);
    m_cr = cairo_create(m_surface);
    cairo_scale(m_cr, m_scale, m_scale);
    m_context = std::make_unique<CGContext>(m_cr, m_scale);
}

ImageContext::~ImageContext() {
    cairo_destroy(m_cr);
    cairo_surface_destroy(m_surface);
}

UIImageRef ImageContext::makeImage() {
    cairo_surface_flush(m_surface);
    return UIImage::imageWithBitmap(m_bitmap, m_scale);
}

}  // namespace zmplatform
