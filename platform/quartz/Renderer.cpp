#include "platform/quartz/Renderer.h"

#include <algorithm>
#include <cmath>

#include "platform/quartz/CairoSupport.h"
#include "platform/quartz/LayerInternal.h"

namespace zmplatform {

namespace {

void RoundedRectPath(cairo_t* cr, const CGRect& r, CGFloat radius, unsigned corners) {
    CGPath p;
    p.addRoundedRect(r, radius, corners);
    CairoAppendPath(cr, p);
}

struct Slice {
    double s0, s1, d0, d1;  // source pixels, destination points
};

// The three spans of one axis of a nine-slice drawing.
std::array<Slice, 3> Spans(double srcLen, double capA, double capB, double dstLen, double capScale) {
    double da = capA / capScale, db = capB / capScale;
    if (da + db > dstLen && da + db > 0) {
        const double k = dstLen / (da + db);
        da *= k;
        db *= k;
    }
    return {{{0, capA, 0, da}, {capA, srcLen - capB, da, dstLen - db}, {srcLen - capB, srcLen, dstLen - db, dstLen}}};
}

void DrawContents(cairo_t* cr, const CALayer& p) {
    const UIImage& image = *p.contents();
    const CGRect b = p.bounds();
    const double pw = image.pixelWidth(), ph = image.pixelHeight();
    cairo_surface_t* surface = CairoSurfaceOfImage(image);
    const UIEdgeInsets caps = image.capInsets();
    const CGRect cc = p.contentsCenter();
    const bool capped = !(caps == UIEdgeInsets{});
    const bool centred = !(cc == CGRect{{0, 0}, {1, 1}});
    if ((capped || centred) && p.contentsGravity() == CAContentsGravity::Resize) {
        double l, r, t, bt, capScale;
        if (capped) {
            l = caps.left * image.scale(); r = caps.right * image.scale();
            t = caps.top * image.scale(); bt = caps.bottom * image.scale();
            capScale = image.scale();
        } else {
            l = cc.origin.x * pw; r = (1 - cc.origin.x - cc.size.width) * pw;
            t = cc.origin.y * ph; bt = (1 - cc.origin.y - cc.size.height) * ph;
            capScale = p.contentsScale();
        }
        const auto xs = Spans(pw, std::max(0.0, l), std::max(0.0, r), b.size.width, capScale);
        const auto ys = Spans(ph, std::max(0.0, t), std::max(0.0, bt), b.size.height, capScale);
        for (const Slice& y : ys) {
            for (const Slice& x : xs) {
                if (x.s1 - x.s0 <= 0 || y.s1 - y.s0 <= 0 || x.d1 - x.d0 <= 0 || y.d1 - y.d0 <= 0) continue;
                cairo_save(cr);
                cairo_rectangle(cr, b.origin.x + x.d0, b.origin.y + y.d0, x.d1 - x.d0, y.d1 - y.d0);
                cairo_clip(cr);
                cairo_translate(cr, b.origin.x + x.d0, b.origin.y + y.d0);
                cairo_scale(cr, (x.d1 - x.d0) / (x.s1 - x.s0), (y.d1 - y.d0) / (y.s1 - y.s0));
                cairo_set_source_surface(cr, surface, -x.s0, -y.s0);
                cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
                cairo_paint(cr);
                cairo_restore(cr);
            }
        }
        cairo_surface_destroy(surface);
        return;
    }
    const double iw = pw / p.contentsScale(), ih = ph / p.contentsScale();
    CGRect d{{b.origin.x, b.origin.y}, {iw, ih}};
    const double bw = b.size.width, bh = b.size.height;
    switch (p.contentsGravity()) {
        case CAContentsGravity::Resize: d = b; break;
        case CAContentsGravity::ResizeAspect:
        case CAContentsGravity::ResizeAspectFill: {
            const double k = p.contentsGravity() == CAContentsGravity::ResizeAspect ? std::min(bw / pw, bh / ph)
                                                                                     : std::max(bw / pw, bh / ph);
            d.size = {pw * k, ph * k};
            d.origin = {b.origin.x + (bw - d.size.width) / 2, b.origin.y + (bh - d.size.height) / 2};
            break;
        }
        default: {
            const CAContentsGravity g = p.contentsGravity();
            const bool left = g == CAContentsGravity::Left || g == CAContentsGravity::TopLeft || g == CAContentsGravity::BottomLeft;
            const bool right = g == CAContentsGravity::Right || g == CAContentsGravity::TopRight || g == CAContentsGravity::BottomRight;
            const bool top = g == CAContentsGravity::Top || g == CAContentsGravity::TopLeft || g == CAContentsGravity::TopRight;
            const bool bottom = g == CAContentsGravity::Bottom || g == CAContentsGravity::BottomLeft || g == CAContentsGravity::BottomRight;
            d.origin.x = b.origin.x + (left ? 0 : right ? bw - iw : (bw - iw) / 2);
            d.origin.y = b.origin.y + (top ? 0 : bottom ? bh - ih : (bh - ih) / 2);
        }
    }
    if (d.size.width > 0 && d.size.height > 0) {
        cairo_save(cr);
        cairo_rectangle(cr, d.origin.x, d.origin.y, d.size.width, d.size.height);
        cairo_clip(cr);
        cairo_translate(cr, d.origin.x, d.origin.y);
        cairo_scale(cr, d.size.width / pw, d.size.height / ph);
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    cairo_surface_destroy(surface);
}

void DrawTree(cairo_t* cr, const CALayer& model, const CALayer& p, CGFloat scale);

// Background, contents, own drawing, sublayers, border.
void DrawBody(cairo_t* cr, const CALayer& model, const CALayer& p, CGFloat scale) {
    const CGRect b = p.bounds();
    const CGFloat radius = std::clamp(p.cornerRadius(), 0.0, std::min(b.size.width, b.size.height) / 2);
    if (p.backgroundColor().alpha() > 0) {
        RoundedRectPath(cr, b, radius, p.maskedCorners());
        CairoSetColor(cr, p.backgroundColor());
        cairo_fill(cr);
    }
    cairo_save(cr);
    if (p.masksToBounds()) {
        RoundedRectPath(cr, b, radius, p.maskedCorners());
        cairo_clip(cr);
    }
    if (p.contents() && p.contents()->pixelWidth() > 0) DrawContents(cr, p);
    {
        CGContext ctx(cr, scale);
        cairo_save(cr);
        p.drawContent(ctx);
        cairo_restore(cr);
    }
    for (const CALayerRef& sub : model.sublayers()) {
        const auto sp = sub->presentationLayer();
        if (sp->isHidden() || sp->opacity() <= 0) continue;
        cairo_save(cr);
        const cairo_matrix_t m = CairoMatrix(sp->transformToSuperlayer());
        cairo_transform(cr, &m);
        DrawTree(cr, *sub, *sp, scale);
        cairo_restore(cr);
    }
    cairo_restore(cr);
    if (p.borderWidth() > 0 && p.borderColor().alpha() > 0) {
        const CGFloat w = p.borderWidth();
        const CGRect inner = CGRectInset(b, w / 2, w / 2);
        if (!CGRectIsNull(inner)) {
            RoundedRectPath(cr, inner, std::max(0.0, radius - w / 2), p.maskedCorners());
            cairo_set_line_width(cr, w);
            CairoSetColor(cr, p.borderColor());
            cairo_stroke(cr);
        }
    }
}

void DrawShadow(cairo_t* cr, cairo_pattern_t* body, const CALayer& p) {
    const UIColor c = p.shadowColor();
    CairoPaintShadow(cr, body, p.shadowPath() ? &*p.shadowPath() : nullptr, p.shadowOffset(), p.shadowRadius(),
                     c.colorWithAlphaComponent(c.alpha() * p.shadowOpacity()));
}

void DrawTree(cairo_t* cr, const CALayer& model, const CALayer& p, CGFloat scale) {
    const bool shadow = p.shadowOpacity() > 0 && p.shadowColor().alpha() > 0;
    const bool group = p.opacity() < 1 || shadow;
    if (!group) {
        DrawBody(cr, model, p, scale);
        return;
    }
    cairo_push_group(cr);
    DrawBody(cr, model, p, scale);
    cairo_pattern_t* body = cairo_pop_group(cr);
    if (shadow) DrawShadow(cr, body, p);
    cairo_set_source(cr, body);
    cairo_paint_with_alpha(cr, p.opacity());
    cairo_pattern_destroy(body);
}

// True when the root's own background sets every pixel of a w x h picture to an opaque colour
// before anything else is drawn (shown, fully opaque, no shadow, square corners, bounds of whole
// pixels, and no animation that could change any of it by the time it is drawn): then the
// last frame's pixels need no clearing, none of them shows through.
bool CoversEveryPixel(const CALayer& root, CGFloat scale, int w, int h) {
    if (!root.runningAnimations().empty()) return false;
    const CGRect b = root.bounds();
    return !root.isHidden() && root.opacity() >= 1 && root.backgroundColor().alpha() >= 1 &&
           root.cornerRadius() <= 0 && !(root.shadowOpacity() > 0 && root.shadowColor().alpha() > 0) &&
           b.size.width * scale == w && b.size.height * scale == h;
}

}  // namespace

void RenderLayerTree(cairo_t* cr, const CALayer& layer, CGFloat scale) {
    const auto p = layer.presentationLayer();
    if (p->isHidden() || p->opacity() <= 0) return;
    cairo_save(cr);
    DrawTree(cr, layer, *p, scale);
    cairo_restore(cr);
}

void CALayer::renderInContext(CGContext& ctx) const {
    cairo_t* cr = ctx.cairo();
    cairo_save(cr);
    cairo_translate(cr, -m_bounds.origin.x, -m_bounds.origin.y);
    RenderLayerTree(cr, *this, ctx.scale());
    cairo_restore(cr);
}

const Bitmap& LayerRenderer::render(const CALayer& root) {
    const CGRect b = root.bounds();
    const int w = std::max(1, static_cast<int>(std::ceil(b.size.width * m_scale - 1e-9)));
    const int h = std::max(1, static_cast<int>(std::ceil(b.size.height * m_scale - 1e-9)));
    if (m_bitmap.width != w || m_bitmap.height != h) m_bitmap = Bitmap(w, h);
    else if (!CoversEveryPixel(root, m_scale, w, h)) std::fill(m_bitmap.pixels.begin(), m_bitmap.pixels.end(), 0u);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(m_bitmap.pixels.data()), CAIRO_FORMAT_ARGB32, w, h, w * 4);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, m_scale, m_scale);
    CGContext ctx(cr, m_scale);
    root.renderInContext(ctx);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    return m_bitmap;
}

UIImageRef RenderLayerImage(const CALayer& root, CGFloat scale) {
    LayerRenderer renderer(scale);
    return UIImage::imageWithBitmap(renderer.render(root), scale);
}

// The subclasses' drawing.

void CAShapeLayer::drawContent(CGContext& ctx) const {
    if (!m_path || m_path->isEmpty()) return;
    cairo_t* cr = ctx.cairo();
    if (m_fillColor.alpha() > 0) {
        cairo_new_path(cr);
        CairoAppendPath(cr, *m_path);
        cairo_set_fill_rule(cr, m_fillRule == CAFillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        CairoSetColor(cr, m_fillColor);
        cairo_fill(cr);
    }
    if (m_strokeColor.alpha() > 0 && m_lineWidth > 0) {
        cairo_new_path(cr);
        CairoAppendPath(cr, *m_path);
        ctx.setLineWidth(m_lineWidth);
        ctx.setLineJoin(m_join);
        ctx.setLineCap(m_cap);
        cairo_set_miter_limit(cr, m_miterLimit);
        ctx.setLineDash(m_dash, m_dashPhase);
        CairoSetColor(cr, m_strokeColor);
        cairo_stroke(cr);
    }
}

void CAGradientLayer::drawContent(CGContext& ctx) const {
    if (m_colors.empty()) return;
    cairo_t* cr = ctx.cairo();
    const CGRect b = bounds();
    const CGPoint s{b.origin.x + m_start.x * b.size.width, b.origin.y + m_start.y * b.size.height};
    const CGPoint e{b.origin.x + m_end.x * b.size.width, b.origin.y + m_end.y * b.size.height};
    cairo_pattern_t* pattern;
    if (m_type == CAGradientType::Radial) {
        const double rx = std::fabs(e.x - s.x), ry = std::fabs(e.y - s.y);
        if (rx <= 0 || ry <= 0) return;
        pattern = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
        cairo_matrix_t m;
        cairo_matrix_init_scale(&m, 1 / rx, 1 / ry);
        cairo_matrix_translate(&m, -s.x, -s.y);
        cairo_pattern_set_matrix(pattern, &m);
    } else {
        pattern = cairo_pattern_create_linear(s.x, s.y, e.x, e.y);
    }
    const size_t n = m_colors.size();
    for (size_t i = 0; i < n; ++i) {
        const double at = m_locations.size() == n ? m_locations[i] : (n == 1 ? 0 : double(i) / (n - 1));
        const UIColor& c = m_colors[i];
        cairo_pattern_add_color_stop_rgba(pattern, at, c.red(), c.green(), c.blue(), c.alpha());
    }
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    // The gradient is the layer's background: the corner radius rounds it as it rounds a
    // background colour, with or without a mask (sublayers and the shadow stay uncut).
    cairo_new_path(cr);
    RoundedRectPath(cr, b, std::clamp(cornerRadius(), 0.0, std::min(b.size.width, b.size.height) / 2), maskedCorners());
    cairo_set_source(cr, pattern);
    cairo_fill(cr);
    cairo_pattern_destroy(pattern);
}

}  // namespace zmplatform
