#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Classes/Utils/Category/ZMImageOps.h"
#include "platform/video/PlatformInfo.h"

using namespace zmimage;
using namespace zmplatform;

namespace {

constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF;

UIImageRef Solid(int w, int h, uint32_t argb = kBlue) { return UIImage::imageWithBitmap(Bitmap(w, h, argb)); }

TEST(ImageOps, ColourImageAndSizes) {
    UIImageRef one = zm_imageByColor(UIColor(1, 0, 0, 1));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->pixelWidth(), 1);
    EXPECT_EQ(one->bitmap().at(0, 0), kRed);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (CGSize bad : {CGSize{0, 1}, CGSize{-1, 5}, CGSize{nan, 1}, CGSize{1e9, 1e9}})
        EXPECT_FALSE(zm_imageByColor(UIColor(1, 0, 0, 1), bad)) << bad.width;

    UIImageRef wide = Solid(200, 100);
    UIImageRef fit = resizedImageWithContentMode(wide, UIViewContentMode::ScaleAspectFit, {100, 100},
                                                 CGInterpolationQuality::High);
    UIImageRef fill = resizedImageWithContentMode(wide, UIViewContentMode::ScaleAspectFill, {100, 100},
                                                  CGInterpolationQuality::High);
    ASSERT_TRUE(fit && fill);
    EXPECT_EQ(fit->size(), (CGSize{100, 50}));
    EXPECT_EQ(fill->size(), (CGSize{200, 100}));
    // Any other mode: no image (the app goes on).
    EXPECT_FALSE(resizedImageWithContentMode(wide, UIViewContentMode::Center, {100, 100}, CGInterpolationQuality::High));
    EXPECT_FALSE(resizedImageWithContentMode(wide, UIViewContentMode::ScaleAspectFit, {nan, 100}, CGInterpolationQuality::High));

    // A side that scales below half a pixel keeps one pixel: a thin strip still gives a picture.
    struct Fit {
        int w, h;
        CGSize bounds, expected;
    };
    const Fit thin[] = {
        {10000, 1, {100, 100}, {100, 1}},
        {1, 10000, {100, 100}, {1, 100}},
        {3000, 2, {100, 100}, {100, 1}},
        {1, 1, {0.2, 0.2}, {1, 1}},
    };
    for (const Fit& f : thin) {
        UIImageRef out = resizedImageWithContentMode(Solid(f.w, f.h), UIViewContentMode::ScaleAspectFit, f.bounds,
                                                     CGInterpolationQuality::High);
        ASSERT_TRUE(out) << f.w << "x" << f.h;
        EXPECT_EQ(out->size(), f.expected) << f.w << "x" << f.h;
    }

    EXPECT_EQ(resizeImageWithNewSize(wide, {200, 100}), wide);
    EXPECT_EQ(imageWithShadow(wide, nullptr, {0, 0}, 0), wide);
    UIImageRef shadowed = imageWithShadow(Solid(10, 10), nullptr, {2, 0}, 3);
    ASSERT_TRUE(shadowed);
    EXPECT_EQ(shadowed->size(), (CGSize{22, 22}));
}

TEST(ImageOps, CropsAndBorders) {
    UIImageRef img = Solid(10, 10);
    struct Case {
        CGRect rect;
        CGSize size;  // {0, 0}: no image
    };
    const Case cases[] = {
        {{{2, 2}, {4, 3}}, {4, 3}},
        {{{8, 8}, {10, 10}}, {2, 2}},    // the overlap
        {{{-5, 0}, {7, 10}}, {2, 10}},
        {{{20, 20}, {5, 5}}, {0, 0}},    // misses
        {{{0, 0}, {0, 0}}, {0, 0}},
    };
    for (const auto& c : cases) {
        UIImageRef out = croppedImage(img, c.rect);
        if (c.size.width == 0) {
            EXPECT_FALSE(out) << c.rect.origin.x;
        } else {
            ASSERT_TRUE(out) << c.rect.origin.x;
            EXPECT_EQ(out->size(), c.size) << c.rect.origin.x;
        }
    }
    EXPECT_FALSE(roundedCornerImage(img, 4, 5));   // border leaves nothing
    EXPECT_FALSE(roundedCornerImage(img, -1, 0));
    UIImageRef bordered = transparentBorderImage(img, 2);
    ASSERT_TRUE(bordered);
    EXPECT_EQ(bordered->size(), (CGSize{14, 14}));
    EXPECT_EQ(bordered->bitmap().at(0, 0) >> 24, 0u);
    EXPECT_EQ(bordered->bitmap().at(7, 7), kBlue);
}

TEST(ImageOps, CircleCornersAreTransparent) {
    PlatformInfo::shared().setScreenScale(2);
    UIImageRef circle = zm_circleImageWithOriginalImage(Solid(20, 20));
    ASSERT_TRUE(circle);
    EXPECT_EQ(circle->pixelWidth(), 40);
    EXPECT_EQ(circle->bitmap().at(0, 0) >> 24, 0u);
    EXPECT_EQ(circle->bitmap().at(39, 39) >> 24, 0u);
    EXPECT_EQ(circle->bitmap().at(20, 20), kBlue);
    PlatformInfo::shared().reset();
}

// A 3 x 2 picture, blue with its top-left pixel red; where the red pixel lands once the
// picture is drawn upright for each orientation.
TEST(ImageOps, OrientationsByMarkedCorner) {
    Bitmap b(3, 2, kBlue);
    b.at(0, 0) = kRed;
    struct Case {
        UIImageOrientation o;
        int w, h, x, y;
    };
    const Case cases[] = {
        {UIImageOrientation::Up, 3, 2, 0, 0},
        {UIImageOrientation::Down, 3, 2, 2, 1},
        {UIImageOrientation::Left, 2, 3, 0, 2},
        {UIImageOrientation::Right, 2, 3, 1, 0},
        {UIImageOrientation::UpMirrored, 3, 2, 2, 0},
        {UIImageOrientation::DownMirrored, 3, 2, 0, 1},
        {UIImageOrientation::LeftMirrored, 2, 3, 1, 2},
        {UIImageOrientation::RightMirrored, 2, 3, 0, 0},
    };
    for (const auto& c : cases) {
        UIImageRef img = UIImage::imageWithBitmap(b, 1, c.o);
        UIImageRef up = resizedImage(img, img->size(), CGInterpolationQuality::None);
        ASSERT_TRUE(up);
        ASSERT_EQ(up->pixelWidth(), c.w) << int(c.o);
        ASSERT_EQ(up->pixelHeight(), c.h) << int(c.o);
        EXPECT_EQ(up->bitmap().at(c.x, c.y), kRed) << int(c.o);
        // rotate: draws the upright picture turned by the orientation.
        UIImageRef turned = rotate(UIImage::imageWithBitmap(b), int(c.o));
        if (c.o == UIImageOrientation::Up) {
            EXPECT_FALSE(turned);
        } else {
            ASSERT_TRUE(turned);
            EXPECT_EQ(turned->bitmap().at(c.x, c.y), kRed) << int(c.o);
        }
    }
    EXPECT_FALSE(rotate(UIImage::imageWithBitmap(b), 8));
    EXPECT_FALSE(rotate(UIImage::imageWithBitmap(b), -1));
}

}  // namespace

namespace {

TEST(ImageOps, MasksRingsSnapshotsAndThumbnails) {
    // A 4 x 4 picture whose left half is transparent.
    Bitmap half(4, 4, kBlue);
    for (int y = 0; y < 4; ++y) half.at(0, y) = half.at(1, y) = 0;
    UIImageRef masked = maskWithColor(UIImage::imageWithBitmap(half), UIColor(1, 0, 0, 1));
    ASSERT_TRUE(masked);
    EXPECT_EQ(masked->size(), (CGSize{14, 14}));
    EXPECT_EQ(masked->bitmap().at(5, 5) >> 24, 0u);      // transparent stays transparent
    EXPECT_EQ(masked->bitmap().at(8, 8), kRed);           // the silhouette in the colour
    EXPECT_EQ(masked->bitmap().at(2, 2) >> 24, 0u);       // the 5-point margin

    const std::vector<uint8_t> mask = newBorderMask(1, {4, 3});
    ASSERT_EQ(mask.size(), 12u);
    EXPECT_EQ(mask, (std::vector<uint8_t>{0, 0, 0, 0, 0, 255, 255, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(newBorderMask(1, {-1, 3}).empty());

    UIImageRef ring = imageWithRadiusBorder(Solid(20, 20), 10, 2, UIColor(1, 0, 0, 1));
    ASSERT_TRUE(ring);
    EXPECT_EQ(ring->size(), (CGSize{24, 24}));
    EXPECT_EQ(ring->bitmap().at(12, 0), kRed);   // the ring at the top
    EXPECT_EQ(ring->bitmap().at(12, 12), kBlue); // the picture inside
    EXPECT_EQ(ring->bitmap().at(0, 0) >> 24, 0u);
    UIImageRef clipped = imageWithRadius(Solid(10, 10), 3, 20, 20);
    ASSERT_TRUE(clipped);
    EXPECT_EQ(clipped->bitmap().at(5, 5), kBlue);
    EXPECT_EQ(clipped->bitmap().at(15, 15) >> 24, 0u);  // beyond the picture: transparent
    EXPECT_FALSE(imageWithRadius(Solid(10, 10), std::numeric_limits<double>::quiet_NaN(), 20, 20));
    EXPECT_FALSE(imageWithRadiusBorder(Solid(10, 10), 5, -1, UIColor(1, 0, 0, 1)));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (CGSize offset : {CGSize{nan, 0}, CGSize{0, std::numeric_limits<double>::infinity()}})
        EXPECT_FALSE(maskWithColor(Solid(4, 4), UIColor(1, 0, 0, 1), UIColor(0, 0, 0, 1), offset, 1)) << offset.width;

    UIImageRef rounded = roundedCornerImage(Solid(20, 20), 10, 0);
    ASSERT_TRUE(rounded);
    EXPECT_EQ(rounded->bitmap().at(0, 0) >> 24, 0u);
    EXPECT_EQ(rounded->bitmap().at(10, 10), kBlue);
    EXPECT_EQ(roundedCornerImage(Solid(20, 20), 0, 0)->bitmap().at(0, 0), kBlue);

    auto view = UIView::create<UIView>(CGRect{{0, 0}, {6, 4}});
    view->setBackgroundColor(UIColor(1, 0, 0, 1));
    UIImageRef snap = zm_imageByView(*view);
    ASSERT_TRUE(snap);
    EXPECT_EQ(snap->size(), (CGSize{6, 4}));
    EXPECT_EQ(snap->bitmap().at(3, 2), kRed);
    auto huge = UIView::create<UIView>(CGRect{{0, 0}, {1e6, 1e6}});
    EXPECT_FALSE(zm_imageByView(*huge));
    EXPECT_FALSE(zm_imageByView(*UIView::create<UIView>()));

    // Stretchable: half the height and width as caps (the placeholder is 8 x 8 points).
    UIImageRef stretch = zm_resizableImageWithName("NoSuchImage");
    ASSERT_TRUE(stretch);
    EXPECT_EQ(stretch->capInsets(), (UIEdgeInsets{4, 4, 4, 4}));
    EXPECT_EQ(stretch->resizingMode(), UIImageResizingMode::Stretch);

    UIImageRef thumb = thumbnailImage(Solid(300, 100), 50, 2, 8, CGInterpolationQuality::Medium);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->size(), (CGSize{54, 54}));
    EXPECT_EQ(thumb->bitmap().at(0, 0) >> 24, 0u);
    EXPECT_EQ(thumb->bitmap().at(27, 27), kBlue);
    EXPECT_FALSE(thumbnailImage(Solid(300, 100), 0, 0, 0, CGInterpolationQuality::Medium));
}

}  // namespace
