#include "Classes/Utils/Category/ZMImageOps.h"

#include <algorithm>
#include <cmath>

#include "platform/Console.h"
#include "platform/quartz/Context.h"
#include "platform/quartz/Layer.h"
#include "platform/quartz/Path.h"
#include "platform/uikit/UIApplication.h"

namespace zmimage {

using namespace zmplatform;

namespace {

// A size a canvas can be made of: finite, positive and within the decoder's pixel bound.
bool Drawable(CGSize s, CGFloat scale = 1) {
    if (!std::isfinite(s.width) || !std::isfinite(s.height) || s.width <= 0 || s.height <= 0) return false;
    const double w = std::ceil(s.width * scale), h = std::ceil(s.height * scale);
    return w * h <= static_cast<double>(UIImage::kMaxPixels);
}

CGSize PixelSize(const UIImage& image) {
    const CGSize s = image.size();
    return {s.width * image.scale(), s.height * image.scale()};
}

}  // namespace

UIImageRef zm_imageByColor(const UIColor& color, CGSize size) {
    if (!Drawable(size)) return nullptr;
    return UIImage::imageWithColor(color, size, 1);
}

UIImageRef zm_resizableImageWithName(const std::string& name) {
    UIImageRef image = UIImage::imageNamed(name);
    if (!image) return nullptr;
    const CGSize s = image->size();
    return image->resizableImageWithCapInsets({s.height / 2, s.width / 2, s.height / 2, s.width / 2},
                                              UIImageResizingMode::Stretch);
}

UIImageRef zm_circleImageWithOriginalImage(const UIImageRef& image) {
    if (!image) return nullptr;
    const CGSize s = image->size();
    const CGFloat scale = UIScreen::mainScreen().scale();
    if (!Drawable(s, scale)) return nullptr;
    ImageContext canvas(s, scale);
    CGPath path;
    path.addRoundedRect({{0, 0}, s}, std::min(s.width, s.height) / 2);
    canvas.context().addPath(path);
    canvas.context().clip();
    canvas.context().drawImage(*image, {{0, 0}, s});
    return canvas.makeImage();
}

UIImageRef zm_imageByView(const UIView& view) {
    const CGSize s = view.bounds().size;
    if (!Drawable(s)) return nullptr;
    ImageContext canvas(s, 1);
    view.layer()->renderInContext(canvas.context());
    return canvas.makeImage();
}

UIImageRef imageWithAlpha(const UIImageRef& image) {
    // Every picture here is kept with an alpha channel; an opaque one is returned as it is.
    return image;
}

UIImageRef transparentBorderImage(const UIImageRef& image, unsigned border) {
    if (!image) return nullptr;
    const CGSize p = PixelSize(*image);
    const CGSize grown{p.width + 2.0 * border, p.height + 2.0 * border};
    if (!Drawable(grown)) return nullptr;
    ImageContext canvas(grown, 1);
    canvas.context().drawImage(*image, {{CGFloat(border), CGFloat(border)}, p});
    return canvas.makeImage();
}

UIImageRef imageWithShadow(const UIImageRef& image, const UIColor* color, CGSize offset, CGFloat blur) {
    if (!image) return nullptr;
    if (offset.width == 0 && offset.height == 0 && blur == 0) return image;
    if (!std::isfinite(offset.width) || !std::isfinite(offset.height) || !std::isfinite(blur) || blur < 0)
        return nullptr;
    const CGSize p = PixelSize(*image);
    const CGFloat growX = std::max(std::fabs(offset.width), blur * 2);
    const CGFloat growY = std::max(std::fabs(offset.height), blur * 2);
    const CGSize canvasSize{p.width + growX * 2, p.height + growY * 2};
    if (!Drawable(canvasSize)) return nullptr;
    ImageContext canvas(canvasSize, 1);
    canvas.context().setShadow(offset, blur, color ? *color : UIColor(0, 0, 0, 1));
    canvas.context().drawImage(*image, {{growX, growY}, p});
    return canvas.makeImage();
}

std::vector<uint8_t> newBorderMask(unsigned border, CGSize size) {
    if (!Drawable(size)) return {};
    const int w = static_cast<int>(std::ceil(size.width)), h = static_cast<int>(std::ceil(size.height));
    std::vector<uint8_t> mask(static_cast<size_t>(w) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x >= static_cast<int64_t>(border) && y >= static_cast<int64_t>(border) &&
                x < w - static_cast<int64_t>(border) && y < h - static_cast<int64_t>(border))
                mask[static_cast<size_t>(y) * w + x] = 255;
    return mask;
}

UIImageRef maskWithColor(const UIImageRef& image, const UIColor& color) {
    return maskWithColor(image, color, UIColor(0, 0, 0, 1), {0, 0}, 0);
}

UIImageRef maskWithColor(const UIImageRef& image, const UIColor& color, const UIColor& shadowColor, CGSize shadowOffset,
                         CGFloat shadowBlur) {
    if (!image || !std::isfinite(shadowBlur) || shadowBlur < 0 || !std::isfinite(shadowOffset.width) ||
        !std::isfinite(shadowOffset.height))
        return nullptr;
    const CGSize s = image->size();
    const CGSize canvasSize{s.width + 10, s.height + 10};
    if (!Drawable(s) || !Drawable(canvasSize)) return nullptr;
    // The silhouette: the colour where the image is, as opaque as the image there.
    Bitmap silhouette = image->bitmap();
    const uint32_t a0 = static_cast<uint32_t>(std::lround(std::clamp(color.alpha(), 0.0, 1.0) * 255));
    for (uint32_t& px : silhouette.pixels) {
        const uint32_t a = (px >> 24) * a0 / 255;
        auto ch = [&](double c) { return static_cast<uint32_t>(std::lround(std::clamp(c, 0.0, 1.0) * a)); };
        px = (a << 24) | (ch(color.red()) << 16) | (ch(color.green()) << 8) | ch(color.blue());
    }
    UIImageRef shape = UIImage::imageWithBitmap(std::move(silhouette), image->scale(), image->imageOrientation());
    ImageContext canvas(canvasSize, 1);
    if (shadowOffset.width != 0 || shadowOffset.height != 0 || shadowBlur != 0)
        canvas.context().setShadow(shadowOffset, shadowBlur, shadowColor);
    canvas.context().drawImage(*shape, {{5, 5}, s});
    return canvas.makeImage();
}

void addRoundedRectToPath(const CGRect& rect, CGPath& path, CGFloat ovalWidth, CGFloat ovalHeight) {
    if (ovalWidth == 0 || ovalHeight == 0) {
        path.addRect(rect);
        return;
    }
    // Corner arcs of the oval size, drawn as a rounded rectangle of the smaller radius when
    // the oval is not round.
    const CGFloat radius = std::min({ovalWidth / 2, ovalHeight / 2, rect.size.width / 2, rect.size.height / 2});
    path.addRoundedRect(rect, std::max<CGFloat>(0, radius));
}

UIImageRef imageWithRadius(const UIImageRef& image, CGFloat radius, CGFloat width, CGFloat height) {
    if (!image || !std::isfinite(radius) || radius < 0 || !Drawable({width, height})) return nullptr;
    ImageContext canvas({width, height}, 1);
    CGPath path;
    path.addRoundedRect({{0, 0}, {width, height}}, std::min({radius, width / 2, height / 2}));
    canvas.context().addPath(path);
    canvas.context().clip();
    canvas.context().drawImage(*image, {{0, 0}, image->size()});
    return canvas.makeImage();
}

UIImageRef imageWithRadiusBorder(const UIImageRef& image, CGFloat radius, CGFloat borderWidth, const UIColor& color) {
    if (!image || !std::isfinite(radius) || !std::isfinite(borderWidth) || radius < 0 || borderWidth < 0) return nullptr;
    const CGSize s = image->size();
    const CGSize outer{s.width + 2 * borderWidth, s.height + 2 * borderWidth};
    if (!Drawable(s) || !Drawable(outer)) return nullptr;
    ImageContext canvas(outer, 1);
    CGContext& ctx = canvas.context();
    CGPath ring;
    ring.addRoundedRect({{0, 0}, outer}, std::min({radius, outer.width / 2, outer.height / 2}));
    ctx.addPath(ring);
    ctx.clip();
    ctx.setFillColor(color);
    ctx.fillRect({{0, 0}, outer});
    CGPath inner;
    const CGFloat innerRadius = std::max<CGFloat>(0, std::min({radius - borderWidth, s.width / 2, s.height / 2}));
    inner.addRoundedRect({{borderWidth, borderWidth}, s}, innerRadius);
    ctx.addPath(inner);
    ctx.clip();
    ctx.drawImage(*image, {{borderWidth, borderWidth}, s});
    return canvas.makeImage();
}

UIImageRef roundedCornerImage(const UIImageRef& image, int cornerSize, int borderSize) {
    if (!image || cornerSize < 0 || borderSize < 0) return nullptr;
    const CGSize p = PixelSize(*image);
    if (!Drawable(p) || borderSize * 2.0 >= p.width || borderSize * 2.0 >= p.height) return nullptr;
    ImageContext canvas(p, 1);
    const CGRect inner{{CGFloat(borderSize), CGFloat(borderSize)}, {p.width - 2.0 * borderSize, p.height - 2.0 * borderSize}};
    CGPath path;
    addRoundedRectToPath(inner, path, cornerSize, cornerSize);
    canvas.context().addPath(path);
    canvas.context().clip();
    canvas.context().drawImage(*image, {{0, 0}, p});
    return canvas.makeImage();
}

UIImageRef croppedImage(const UIImageRef& image, const CGRect& rect) {
    if (!image) return nullptr;
    if (!std::isfinite(rect.origin.x) || !std::isfinite(rect.origin.y) || !std::isfinite(rect.size.width) ||
        !std::isfinite(rect.size.height))
        return nullptr;
    const CGSize p = PixelSize(*image);
    const CGRect r = CGRectIntersection(CGRectStandardize(rect), {{0, 0}, p});
    const CGRect whole = CGRectIntegral(r);
    if (CGRectIsNull(r) || CGRectIsEmpty(whole)) return nullptr;
    ImageContext canvas(whole.size, 1);
    canvas.context().drawImage(*image, {{-whole.origin.x, -whole.origin.y}, p});
    return canvas.makeImage();
}

CGAffineTransform transformForOrientation(UIImageOrientation o, CGSize size) {
    CGAffineTransform t = CGAffineTransformIdentity;
    switch (o) {
        case UIImageOrientation::Down:
        case UIImageOrientation::DownMirrored:
            t = CGAffineTransformTranslate(t, size.width, size.height);
            t = CGAffineTransformRotate(t, M_PI);
            break;
        case UIImageOrientation::Left:
        case UIImageOrientation::LeftMirrored:
            t = CGAffineTransformTranslate(t, size.width, 0);
            t = CGAffineTransformRotate(t, M_PI_2);
            break;
        case UIImageOrientation::Right:
        case UIImageOrientation::RightMirrored:
            t = CGAffineTransformTranslate(t, 0, size.height);
            t = CGAffineTransformRotate(t, -M_PI_2);
            break;
        default: break;
    }
    switch (o) {
        case UIImageOrientation::UpMirrored:
        case UIImageOrientation::DownMirrored:
            t = CGAffineTransformTranslate(t, size.width, 0);
            t = CGAffineTransformScale(t, -1, 1);
            break;
        case UIImageOrientation::LeftMirrored:
        case UIImageOrientation::RightMirrored:
            t = CGAffineTransformTranslate(t, size.height, 0);
            t = CGAffineTransformScale(t, -1, 1);
            break;
        default: break;
    }
    return t;
}

UIImageRef resizedImage(const UIImageRef& image, CGSize newSize, CGInterpolationQuality) {
    if (!image) return nullptr;
    const CGSize whole{std::floor(newSize.width), std::floor(newSize.height)};
    if (!Drawable(whole)) return nullptr;
    // The context draws the stored pixels turned by the image's orientation, so the result
    // is upright.
    ImageContext canvas(whole, 1);
    canvas.context().drawImage(*image, {{0, 0}, whole});
    return canvas.makeImage();
}

UIImageRef resizedImageWithContentMode(const UIImageRef& image, UIViewContentMode mode, CGSize bounds,
                                       CGInterpolationQuality quality) {
    if (!image) return nullptr;
    const CGSize s = image->size();
    if (!Drawable(s) || !std::isfinite(bounds.width) || !std::isfinite(bounds.height) || bounds.width <= 0 ||
        bounds.height <= 0)
        return nullptr;
    const CGFloat h = bounds.width / s.width, v = bounds.height / s.height;
    CGFloat ratio;
    if (mode == UIViewContentMode::ScaleAspectFill)
        ratio = std::max(h, v);
    else if (mode == UIViewContentMode::ScaleAspectFit)
        ratio = std::min(h, v);
    else {
        ConsoleWrite("Unsupported content mode: " + std::to_string(static_cast<int>(mode)));
        return nullptr;
    }
    // A side that scales below half a pixel keeps one: a thin strip still gives a picture.
    return resizedImage(image, {std::max<CGFloat>(1, std::round(s.width * ratio)), std::max<CGFloat>(1, std::round(s.height * ratio))},
                        quality);
}

UIImageRef resizeImageWithNewSize(const UIImageRef& image, CGSize newSize) {
    if (!image) return nullptr;
    const CGSize s = image->size();
    if (s.width == 0 || s.height == 0 || (s.width == newSize.width && s.height == newSize.height)) return image;
    if (!Drawable(newSize)) return nullptr;
    ImageContext canvas(newSize, 1);
    canvas.context().drawImage(*image, {{0, 0}, newSize});
    return canvas.makeImage();
}

UIImageRef thumbnailImage(const UIImageRef& image, int size, unsigned border, int cornerRadius,
                          CGInterpolationQuality quality) {
    if (!image || size <= 0 || cornerRadius < 0) return nullptr;
    UIImageRef filled = resizedImageWithContentMode(image, UIViewContentMode::ScaleAspectFill,
                                                    {CGFloat(size), CGFloat(size)}, quality);
    if (!filled) return nullptr;
    const CGSize p = PixelSize(*filled);
    const CGRect square{{std::round((p.width - size) / 2), std::round((p.height - size) / 2)}, {CGFloat(size), CGFloat(size)}};
    UIImageRef thumb = croppedImage(filled, square);
    if (!thumb) return nullptr;
    if (border) thumb = transparentBorderImage(thumb, border);
    if (!thumb) return nullptr;
    return roundedCornerImage(thumb, cornerRadius, static_cast<int>(border));
}

UIImageRef rotate(const UIImageRef& image, int orientation) {
    if (!image || orientation <= static_cast<int>(UIImageOrientation::Up) ||
        orientation > static_cast<int>(UIImageOrientation::RightMirrored))
        return nullptr;
    // The receiver upright first, then shown with the orientation and drawn upright again.
    UIImageRef upright = image->imageOrientation() == UIImageOrientation::Up
                             ? image
                             : resizedImage(image, PixelSize(*image), CGInterpolationQuality::Default);
    if (!upright) return nullptr;
    UIImageRef turned =
        UIImage::imageWithBitmap(upright->bitmap(), 1, static_cast<UIImageOrientation>(orientation));
    return resizedImage(turned, turned->size(), CGInterpolationQuality::Default);
}

}  // namespace zmimage
