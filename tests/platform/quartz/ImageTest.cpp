#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/Console.h"
#include "platform/foundation/Bundle.h"
#include "platform/quartz/Context.h"
#include "platform/quartz/Image.h"
#include "support/TestSupport.h"

using namespace zmplatform;

namespace {

std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(ZM_QUARTZ_FIXTURES) + "/" + name, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

Bitmap Gradient(int w, int h, bool translucent) {
    Bitmap bm(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t a = translucent ? static_cast<uint32_t>((x * 7 + y * 3) % 256) : 255;
            const uint32_t r = (x * 255 / w) * a / 255, g = (y * 255 / h) * a / 255;
            const uint32_t b = ((x + y) * 255 / (w + h)) * a / 255;
            bm.at(x, y) = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    return bm;
}

double Psnr(const Bitmap& a, const Bitmap& b) {
    double se = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        for (int s = 0; s < 24; s += 8) {
            const double d = double((a.pixels[i] >> s) & 0xFF) - double((b.pixels[i] >> s) & 0xFF);
            se += d * d;
        }
    }
    const double mse = se / (a.pixels.size() * 3.0);
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

std::vector<std::string> g_lines;
void Capture(const char* line) { g_lines.emplace_back(line); }

}  // namespace

TEST(Image, PngRoundTripsEveryPixelExactly) {
    for (bool translucent : {false, true}) {
        const UIImageRef image = UIImage::imageWithBitmap(Gradient(37, 19, translucent), 2);
        const std::string png = image->pngRepresentation();
        ASSERT_FALSE(png.empty());
        const UIImageRef back = UIImage::imageWithData(png, 2);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->bitmap(), image->bitmap()) << translucent;
        EXPECT_EQ(back->size(), CGSizeMake(18.5, 9.5));
        EXPECT_EQ(back->hasAlpha(), translucent);
    }
}

TEST(Image, JpegKeepsThePictureAbove35Decibels) {
    const Bitmap original = Gradient(160, 90, false);
    const std::string jpeg = UIImage::imageWithBitmap(original)->jpegRepresentation(0.9);
    ASSERT_FALSE(jpeg.empty());
    const UIImageRef back = UIImage::imageWithData(jpeg);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->pixelWidth(), 160);
    ASSERT_EQ(back->pixelHeight(), 90);
    EXPECT_GE(Psnr(original, back->bitmap()), 35.0);
    EXPECT_FALSE(back->hasAlpha());
}

TEST(Image, PaletteGreyAndSixteenBitPngsDecode) {
    const UIImageRef pal = UIImage::imageWithData(Fixture("palette.png"));
    ASSERT_TRUE(pal);
    ASSERT_EQ(pal->pixelWidth(), 4);
    EXPECT_EQ(pal->bitmap().at(0, 0), 0xFFFF0000u);
    EXPECT_EQ(pal->bitmap().at(1, 0), 0xFF00FF00u);
    EXPECT_EQ(pal->bitmap().at(2, 0), 0x80000080u);  // half-transparent blue, premultiplied
    EXPECT_EQ(pal->bitmap().at(3, 0), 0x00000000u);
    EXPECT_EQ(pal->bitmap().at(0, 1), 0x00000000u);

    const UIImageRef deep = UIImage::imageWithData(Fixture("rgba16.png"));
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->bitmap().at(0, 0), 0xFFFF0000u);
    EXPECT_EQ(deep->bitmap().at(1, 0) >> 24, 0x80u);
    EXPECT_EQ((deep->bitmap().at(1, 0) >> 8) & 0xFFFF, 0u);
    EXPECT_GE(deep->bitmap().at(1, 0) & 0xFF, 0x7Fu);

    const UIImageRef grey = UIImage::imageWithData(Fixture("grey.png"));
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->bitmap().at(0, 0), 0xFF000000u);
    EXPECT_EQ(grey->bitmap().at(1, 0), 0xFFFFFFFFu);
    const UIImageRef bits = UIImage::imageWithData(Fixture("grey1.png"));
    ASSERT_TRUE(bits);
    EXPECT_EQ(bits->bitmap().at(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(bits->bitmap().at(1, 0), 0xFF000000u);
}

// A 16-bit file without a gamma chunk holds sRGB values like an 8-bit one: 0x8080 is 0x80, not
// a linear value brightened on the way down. Interlaced files give the same pixels as plain ones.
TEST(Image, SixteenBitAndInterlacedPngsKeepTheirValues) {
    const UIImageRef deep = UIImage::imageWithData(Fixture("rgb16mid.png"));
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->bitmap().at(0, 0), 0xFF8040C0u);
    EXPECT_EQ(deep->bitmap().at(1, 0), 0xFF102030u);

    const UIImageRef laced = UIImage::imageWithData(Fixture("interlaced.png"));
    ASSERT_TRUE(laced);
    ASSERT_EQ(laced->pixelWidth(), 5);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(laced->bitmap().at(x, y), 0xFF000064u | uint32_t(x * 50) << 16 | uint32_t(y * 50) << 8) << x << "," << y;
        }
    }
}

TEST(Image, BadPicturesGiveNothingAndALogLine) {
    const std::string jpeg = UIImage::imageWithBitmap(Gradient(64, 64, false))->jpegRepresentation(0.8);
    std::string bogus = jpeg;  // a frame header with no components
    bogus[bogus.find("\xFF\xC0", 2) + 9] = 0;
    struct Case { const char* name; std::string bytes; };
    const Case cases[] = {
        {"truncated PNG", Fixture("truncated.png")},
        {"100-megapixel PNG header", Fixture("huge.png")},
        {"truncated JPEG", jpeg.substr(0, jpeg.size() / 2)},
        {"JPEG header only", jpeg.substr(0, 2)},
        {"JPEG frame without components", bogus},
        {"not a picture", "GIF89a...."},
        {"empty", ""},
    };
    ConsoleSetSink(Capture);
    for (const Case& c : cases) {
        g_lines.clear();
        EXPECT_FALSE(UIImage::imageWithData(c.bytes)) << c.name;
        ASSERT_EQ(g_lines.size(), 1u) << c.name;
        EXPECT_NE(g_lines[0].find("UIImage: cannot decode"), std::string::npos) << g_lines[0];
    }
    ConsoleSetSink(nullptr);
}

// Stray bytes between two header segments lose no pixel (libjpeg only warns about them, and
// some cameras write them): the picture is the same as without them.
TEST(Image, JpegStrayBytesBetweenSegmentsLoseNothing) {
    const std::string jpeg = UIImage::imageWithBitmap(Gradient(48, 32, false))->jpegRepresentation(0.8);
    const UIImageRef clean = UIImage::imageWithData(jpeg);
    ASSERT_TRUE(clean);
    std::string stray = jpeg;
    const size_t table = stray.find("\xFF\xDB");
    ASSERT_NE(table, std::string::npos);
    stray.insert(table, "\x12\x34");
    const UIImageRef back = UIImage::imageWithData(stray);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->bitmap(), clean->bitmap());
}

TEST(Image, ALargeJpegHeaderIsRefusedBeforeDecoding) {
    // A 9000 x 8000 JPEG (72 megapixels): the header is enough to refuse it.
    std::string jpeg = UIImage::imageWithBitmap(Gradient(16, 16, false))->jpegRepresentation(0.5);
    const size_t sof = jpeg.find("\xFF\xC0", 2);
    ASSERT_NE(sof, std::string::npos);
    jpeg[sof + 5] = static_cast<char>(8000 >> 8);
    jpeg[sof + 6] = static_cast<char>(8000 & 0xFF);
    jpeg[sof + 7] = static_cast<char>(9000 >> 8);
    jpeg[sof + 8] = static_cast<char>(9000 & 0xFF);
    Bitmap bm;
    std::string error;
    EXPECT_FALSE(DecodeJpeg(jpeg, bm, error));
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
    EXPECT_FALSE(DecodePng(Fixture("huge.png"), bm, error));
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
}

TEST(Image, NamedImagesPreferDoubleScaleAndMissingArtIsAPlaceholder) {
    zmtest::TempDir dir;
    const std::string red = UIImage::imageWithColor(UIColor::redColor(), {4, 4}, 2)->pngRepresentation();
    const std::string blue = UIImage::imageWithColor(UIColor::blueColor(), {4, 4}, 1)->pngRepresentation();
    auto write = [&](const std::string& name, const std::string& bytes) { dir.WriteFile(name, bytes); };
    write("BackArrow@2x.png", red);
    write("BackArrow.png", blue);
    write("Setting.png", blue);
    const Bundle bundle(dir.str(), {"en"});
    const UIImageRef back = UIImage::imageNamed("BackArrow", bundle);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->scale(), 2);
    EXPECT_EQ(back->size(), CGSizeMake(4, 4));
    EXPECT_EQ(back->bitmap().at(0, 0), 0xFFFF0000u);
    const UIImageRef setting = UIImage::imageNamed("Setting", bundle);
    ASSERT_TRUE(setting);
    EXPECT_EQ(setting->scale(), 1);
    EXPECT_FALSE(setting->isPlaceholder());
    EXPECT_EQ(UIImage::imageNamed("BackArrow@2x.png", bundle)->scale(), 2);

    ConsoleSetSink(Capture);
    g_lines.clear();
    const UIImageRef missing = UIImage::imageNamed("login_btn", bundle);
    ConsoleSetSink(nullptr);
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->isPlaceholder());
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_NE(g_lines[0].find("login_btn"), std::string::npos);
    EXPECT_TRUE(UIImage::imageNamed("../Setting", bundle)->isPlaceholder());  // ".." is refused
}

// A 3 x 2 picture with six colours drawn in each orientation: the upright pictures, written out
// letter by letter (A B C over D E F as stored).
TEST(Image, OrientationsDrawUpright) {
    const uint32_t kA = 0xFFFF0000, kB = 0xFF00FF00, kC = 0xFF0000FF, kD = 0xFFFFFF00, kE = 0xFF00FFFF,
                   kF = 0xFFFF00FF;
    Bitmap stored(3, 2);
    stored.pixels = {kA, kB, kC, kD, kE, kF};
    struct Case { UIImageOrientation orientation; int width; std::vector<uint32_t> upright; };
    const Case cases[] = {
        {UIImageOrientation::Up, 3, {kA, kB, kC, kD, kE, kF}},
        {UIImageOrientation::Down, 3, {kF, kE, kD, kC, kB, kA}},
        {UIImageOrientation::Left, 2, {kC, kF, kB, kE, kA, kD}},
        {UIImageOrientation::Right, 2, {kD, kA, kE, kB, kF, kC}},
        {UIImageOrientation::UpMirrored, 3, {kC, kB, kA, kF, kE, kD}},
        {UIImageOrientation::DownMirrored, 3, {kD, kE, kF, kA, kB, kC}},
        {UIImageOrientation::LeftMirrored, 2, {kF, kC, kE, kB, kD, kA}},
        {UIImageOrientation::RightMirrored, 2, {kA, kD, kB, kE, kC, kF}},
    };
    for (const Case& c : cases) {
        const UIImageRef image = UIImage::imageWithBitmap(stored, 1, c.orientation);
        const int o = static_cast<int>(c.orientation);
        EXPECT_EQ(image->imageOrientation(), c.orientation);
        EXPECT_EQ(image->size(), CGSizeMake(c.width, 6 / c.width)) << o;
        EXPECT_EQ(image->pixelWidth(), 3) << o;  // stored as it came
        ImageContext canvas(image->size(), 1);
        canvas.context().drawImage(*image, CGRectMake(0, 0, image->size().width, image->size().height));
        const Bitmap drawn = canvas.makeImage()->bitmap();
        EXPECT_EQ(drawn.pixels, c.upright) << o;
        // Redrawn upright at its own upright size, it is the same picture; at another size it
        // is an upright copy.
        EXPECT_EQ(image->resizedToSize(CGSizeMake(c.width, 6 / c.width)), image) << o;
        const UIImageRef upright = image->resizedToSize(CGSizeMake(2 * c.width, 12 / c.width));
        EXPECT_EQ(upright->imageOrientation(), UIImageOrientation::Up);
        EXPECT_EQ(upright->bitmap().at(0, 0), c.upright[0]) << o;
    }
}

TEST(Image, ColourImagesAndShrinking) {
    const UIImageRef dot = UIImage::imageWithColor(UIColor::greenColor());
    EXPECT_EQ(dot->size(), CGSizeMake(1, 1));
    EXPECT_EQ(dot->bitmap().at(0, 0), 0xFF00FF00u);
    const UIImageRef big = UIImage::imageWithColor(UIColor::blueColor(), {2000, 1000});
    const UIImageRef small = big->resizedToSize({200, 100});
    EXPECT_EQ(small->pixelWidth(), 200);
    EXPECT_EQ(small->pixelHeight(), 100);
    EXPECT_EQ(small->bitmap().at(199, 99), 0xFF0000FFu);
    EXPECT_EQ(big->resizedToSize({0, 100}), big);  // the same image, as the screens expect
    EXPECT_EQ(big->resizedToSize({2000, 1000}), big);
    const UIImageRef nine = dot->resizableImageWithCapInsets(UIEdgeInsetsMake(1, 2, 3, 4));
    EXPECT_EQ(nine->capInsets(), UIEdgeInsetsMake(1, 2, 3, 4));
    EXPECT_EQ(dot->capInsets(), UIEdgeInsets{});
}
