#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/quartz/CairoSupport.h"

namespace zmplatform {

namespace {

// Three box blurs of the alpha surface in place: close to a Gaussian of standard deviation
// sigma pixels.
void BlurAlpha(cairo_surface_t* surface, double sigma) {
    if (sigma < 0.5) return;
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    // A window wider than the surface is as wide as the surface: the shadow is spread thin
    // either way, and a caller's huge radius costs no more than the picture.
    const double wanted = std::sqrt(12 * sigma * sigma / 3 + 1) / 2 - 0.5;
    const int r = std::max(1, static_cast<int>(std::lround(std::min<double>(wanted, std::max(w, h)))));
    std::vector<int> line(static_cast<size_t>(std::max(w, h)));
    const auto pass = [&](int count, int length, auto at) {
        for (int i = 0; i < count; ++i) {
            for (int k = 0; k < length; ++k) line[k] = at(i, k);
            int sum = 0;
            for (int k = -r; k <= r; ++k) sum += line[std::clamp(k, 0, length - 1)];
            for (int k = 0; k < length; ++k) {
                at(i, k) = static_cast<unsigned char>((sum + r) / (2 * r + 1));
                sum += line[std::min(k + r + 1, length - 1)] - line[std::max(k - r, 0)];
            }
        }
    };
    for (int round = 0; round < 3; ++round) {
        pass(h, w, [&](int y, int x) -> unsigned char& { return data[y * stride + x]; });
        pass(w, h, [&](int x, int y) -> unsigned char& { return data[y * stride + x]; });
    }
    cairo_surface_mark_dirty(surface);
}

}  // namespace

void CairoPaintShadow(cairo_t* cr, cairo_pattern_t* body, const CGPath* shape, CGSize offset, CGFloat radius,
                      const UIColor& color) {
    double x0, y0, x1, y1;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    cairo_restore(cr);
    const int w = static_cast<int>(std::ceil(x1 - x0)), h = static_cast<int>(std::ceil(y1 - y0));
    if (w <= 0 || h <= 0 || color.alpha() <= 0) return;
    // The shape in device pixels over the clip's extents; the blur may reach beyond what is
    // drawn, and the clip keeps what falls outside anyway.
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t* mc = cairo_create(mask);
    cairo_translate(mc, -x0, -y0);
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    cairo_transform(mc, &m);  // the mask's coordinates are the caller's, as the body's pattern expects
    if (shape) {
        CairoAppendPath(mc, *shape);
        cairo_fill(mc);
    } else {
        cairo_set_source(mc, body);
        cairo_paint(mc);
    }
    cairo_destroy(mc);
    // The blur and the offset scale with the current transform.
    const double unit = std::sqrt(std::fabs(m.xx * m.yy - m.xy * m.yx));
    BlurAlpha(mask, radius / 2 * unit);
    double dx = offset.width, dy = offset.height;
    cairo_user_to_device_distance(cr, &dx, &dy);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    CairoSetColor(cr, color);
    cairo_mask_surface(cr, mask, x0 + dx, y0 + dy);
    cairo_restore(cr);
    cairo_surface_destroy(mask);
}

}  // namespace zmplatform
