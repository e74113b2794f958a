// Image operations used by the screens: plain colour pictures, stretchable backgrounds, circle
// and rounded crops, view snapshots, shadows, borders, crops, orientation-aware resizes,
// thumbnails and turns. Every operation draws a new picture and leaves the receiver as it was.
// Bad input (a NaN, negative or zero size or radius, a crop that misses the image, a border
// that leaves nothing) gives no image (nullptr) rather than a picture of nothing. Pure; any
// thread (pictures are immutable).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/quartz/Color.h"
#include "platform/quartz/Geometry.h"
#include "platform/quartz/Image.h"
#include "platform/quartz/Path.h"
#include "platform/uikit/UIView.h"

namespace zmimage {

using zmplatform::CGAffineTransform;
using zmplatform::CGFloat;
using zmplatform::CGRect;
using zmplatform::CGSize;
using zmplatform::UIColor;
using zmplatform::UIImage;
using zmplatform::UIImageOrientation;
using zmplatform::UIImageRef;

enum class CGInterpolationQuality { Default, None, Low, Medium, High };

UIImageRef zm_imageByColor(const UIColor& color, CGSize size = {1, 1});
// The named image with cap insets of half its height and width, stretching (a missing name gives
// the platform's placeholder picture, made stretchable the same way).
UIImageRef zm_resizableImageWithName(const std::string& name);
// Clipped to a rounded rectangle over the whole image, radius half the shorter side, at the
// screen's scale, transparent outside.
UIImageRef zm_circleImageWithOriginalImage(const UIImageRef& image);
// The view's layer tree drawn into a picture of its bounds' size (scale 1).
UIImageRef zm_imageByView(const zmplatform::UIView& view);

// The image itself when it has alpha, else a copy that may carry it.
UIImageRef imageWithAlpha(const UIImageRef& image);
// Framed by a transparent border of border pixels.
UIImageRef transparentBorderImage(const UIImageRef& image, unsigned border);
// The receiver when offset and blur are all zero; else drawn with the shadow in a canvas
// grown by max(|offset|, 2 * blur) each way.
UIImageRef imageWithShadow(const UIImageRef& image, const UIColor* color, CGSize offset, CGFloat blur);
// A grey-level mask (0 black, 255 white) of size: black everywhere, white inside the rectangle
// inset by border; empty when the size is bad.
std::vector<uint8_t> newBorderMask(unsigned border, CGSize size);
// The image's silhouette filled with color, with the shadow, in a canvas 10 points larger each
// way (the silhouette 5 points in from each edge).
UIImageRef maskWithColor(const UIImageRef& image, const UIColor& color);
UIImageRef maskWithColor(const UIImageRef& image, const UIColor& color, const UIColor& shadowColor, CGSize shadowOffset,
                         CGFloat shadowBlur);
// Adds a rectangle with rounded corners of the oval size (a plain one when either is 0).
void addRoundedRectToPath(const CGRect& rect, zmplatform::CGPath& path, CGFloat ovalWidth, CGFloat ovalHeight);
// A width x height canvas clipped to a rounded rectangle of radius, the image at its own size
// from the top-left corner.
UIImageRef imageWithRadius(const UIImageRef& image, CGFloat radius, CGFloat width, CGFloat height);
// The image, its corners rounded by radius - borderWidth, inside a ring of color borderWidth wide.
UIImageRef imageWithRadiusBorder(const UIImageRef& image, CGFloat radius, CGFloat borderWidth, const UIColor& color);
// Rounded corners of cornerSize inside an inset of borderSize; 0 gives a plain rectangle.
UIImageRef roundedCornerImage(const UIImageRef& image, int cornerSize, int borderSize);
// The part inside rect (pixels), clamped to the image; nullptr when nothing is left.
UIImageRef croppedImage(const UIImageRef& image, const CGRect& rect);
// Redrawn upright at newSize pixels.
UIImageRef resizedImage(const UIImageRef& image, CGSize newSize, CGInterpolationQuality quality);
// Scaled by one factor to fit (ScaleAspectFit) or fill (ScaleAspectFill) bounds, at least one
// pixel each way; any other
// mode gives nullptr and a console line "Unsupported content mode: <n>".
UIImageRef resizedImageWithContentMode(const UIImageRef& image, zmplatform::UIViewContentMode mode, CGSize bounds,
                                       CGInterpolationQuality quality);
// The image itself when its width or height is 0 or it has that size already.
UIImageRef resizeImageWithNewSize(const UIImageRef& image, CGSize newSize);
// The transform that makes a picture of size with orientation upright.
CGAffineTransform transformForOrientation(UIImageOrientation orientation, CGSize size);
// A size x size thumbnail: aspect fill, centre crop, transparent border, rounded corners.
UIImageRef thumbnailImage(const UIImageRef& image, int size, unsigned border, int cornerRadius,
                          CGInterpolationQuality quality);
// Redrawn as the orientation turns it; Up and values outside the eight give nullptr.
UIImageRef rotate(const UIImageRef& image, int orientation);

}  // namespace zmimage
