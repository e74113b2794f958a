// Images: immutable pictures of premultiplied ARGB32 pixels (cairo's layout: one native-endian
// 32-bit word per pixel, alpha in the top byte), with a scale (pixels per point).
//
// Decoding: PNG (every colour type and depth libpng reads: palette, grey, 16-bit, with or
// without transparency) and JPEG (libjpeg; grey or colour). Bad input never ends the process:
// a truncated or corrupt file, an unknown format, or a picture above 64 megapixels (refused from
// its header, before its pixels are decoded) gives nullptr and one console line.
//
// Encoding: PNG keeps every pixel exactly (decode(encode(i)) == i); JPEG at a quality from 0 to
// 1 drops the alpha channel.
//
// Names: imageNamed looks in the bundle for "<name>@2x.png", "<name>.png", "<name>@3x.png",
// then the same with ".jpg" (a name with its own extension is looked up as it is, its "@Nx"
// giving the scale); missing art gives a placeholder picture (a grey and white checker,
// isPlaceholder() true) and a console line, so a screen still shows where the image belongs.
//
// Immutable once made, so images are shared freely between threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/quartz/Color.h"
#include "platform/quartz/Geometry.h"

namespace zmplatform {

class Bundle;

struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // width * height, rows top to bottom

    Bitmap() = default;
    Bitmap(int w, int h, uint32_t fill = 0) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    uint32_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    bool operator==(const Bitmap&) const = default;
};

// How the stored pixels are turned to be shown upright. Left: they are shown turned a quarter
// round anticlockwise; Right: clockwise; the mirrored ones are also flipped left to right.
// Decoded pictures are Up (no EXIF tag is read); image operations make the others.
enum class UIImageOrientation { Up = 0, Down = 1, Left = 2, Right = 3, UpMirrored = 4, DownMirrored = 5,
                                LeftMirrored = 6, RightMirrored = 7 };

// How a stretchable image fills a larger area: its cap insets stay, the middle stretches.
enum class UIImageResizingMode { Tile, Stretch };

class UIImage;
using UIImageRef = std::shared_ptr<const UIImage>;

class UIImage : public std::enable_shared_from_this<UIImage> {
public:
    // Pictures above this many pixels are refused before decoding.
    static constexpr uint64_t kMaxPixels = 64ull * 1000 * 1000;

    static UIImageRef imageWithBitmap(Bitmap bitmap, CGFloat scale = 1,
                                      UIImageOrientation orientation = UIImageOrientation::Up);
    // PNG or JPEG bytes; nullptr (logged) when they cannot be decoded.
    static UIImageRef imageWithData(std::string_view bytes, CGFloat scale = 1);
    // The file's scale comes from an "@2x" or "@3x" before its extension.
    static UIImageRef imageWithContentsOfFile(const std::string& path);
    static UIImageRef imageNamed(const std::string& name);
    static UIImageRef imageNamed(const std::string& name, const Bundle& bundle);
    // A picture of size points filled with colour.
    static UIImageRef imageWithColor(const UIColor& color, CGSize size = {1, 1}, CGFloat scale = 1);

    // Size in points, upright: the pixel size divided by the scale, width and height swapped
    // for the quarter-turn orientations.
    CGSize size() const;
    UIImageOrientation imageOrientation() const { return m_orientation; }
    CGFloat scale() const { return m_scale; }
    int pixelWidth() const { return m_bitmap.width; }
    int pixelHeight() const { return m_bitmap.height; }
    const Bitmap& bitmap() const { return m_bitmap; }
    // Whether any pixel is not opaque.
    bool hasAlpha() const;
    bool isPlaceholder() const { return m_placeholder; }

    // A stretchable copy: the insets (in points) stay, the middle stretches or tiles.
    UIImageRef resizableImageWithCapInsets(UIEdgeInsets insets,
                                           UIImageResizingMode mode = UIImageResizingMode::Stretch) const;
    UIEdgeInsets capInsets() const { return m_capInsets; }
    UIImageResizingMode resizingMode() const { return m_resizingMode; }

    // The picture redrawn upright at size points (scale 1); the same image when its width or
    // height is 0 or it already has that size.
    UIImageRef resizedToSize(CGSize size) const;

    std::string pngRepresentation() const;
    // quality from 0 to 1.
    std::string jpegRepresentation(double quality) const;

    UIImage(Bitmap bitmap, CGFloat scale) : m_bitmap(std::move(bitmap)), m_scale(scale > 0 ? scale : 1) {}

private:
    Bitmap m_bitmap;
    CGFloat m_scale = 1;
    UIEdgeInsets m_capInsets;
    UIImageResizingMode m_resizingMode = UIImageResizingMode::Stretch;
    UIImageOrientation m_orientation = UIImageOrientation::Up;
    bool m_placeholder = false;
};

// The codecs on their own: false, with the reason in error, when the bytes cannot be decoded.
bool DecodePng(std::string_view bytes, Bitmap& out, std::string& error);
bool DecodeJpeg(std::string_view bytes, Bitmap& out, std::string& error);
std::string EncodePng(const Bitmap& bitmap);
std::string EncodeJpeg(const Bitmap& bitmap, int quality);

}  // namespace zmplatform
