// The viewer's translating pixel buffer: the native format from a render header, translation
// of the host's formats, refused formats, resizing, and I420 frames.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ZODudu/ROdaVU/ios/PixerBufferIOS.h"
#include "ZODudu/ROdaVU/mem/PixerBufferMem.h"
#include "ZODudu/rfb/Exception.h"
#include "tests/ZODudu/ROdaVU/ViewFakes.h"

namespace {

using namespace viewtest;
using vncview::TranslatingPixelBuffer;

uint16_t Pixel16(TranslatingPixelBuffer& b, int x, int y) {
    uint16_t p;
    memcpy(&p, b.pixels() + (size_t(y) * b.width() + x) * 2, 2);
    return p;
}

TEST(NativeFormat, FromRenderHeaders) {
    struct Case {
        uint32_t compression;
        int bits;
        int bpp, depth, redMax, greenMax, blueMax, redShift, greenShift, blueShift;
    };
    const Case cases[] = {
        {0, 16, 16, 16, 31, 63, 31, 11, 5, 0},     // the GL render and the memory render: RGB565
        {3, 15, 16, 15, 31, 31, 31, 10, 5, 0},     // 5-5-5 bit fields
        {0, 32, 32, 24, 255, 255, 255, 16, 8, 0},  // 8-8-8 in 32 bits
        {0, 24, 32, 24, 255, 255, 255, 16, 8, 0},  // 24 bits rounded up
        {0, 8, 8, 8, 0, 0, 0, 0, 0, 0},            // palette depth
        // Masks of 0 (a FourCC, an odd bit count) end with shift 0 and maximum 0 instead of a
        // search for a set bit that never ends.
        {MakeFourCC('I', '4', '2', '0'), 16, 16, 0, 0, 0, 0, 0, 0, 0},
        {0, 12, 16, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bits " << c.bits << " compression " << c.compression);
        const rfb::PixelFormat pf = vncview::NativeFormatFromHeader(Header(c.compression, c.bits, 4, 4));
        EXPECT_EQ(pf.bpp, c.bpp);
        EXPECT_EQ(pf.depth, c.depth);
        EXPECT_FALSE(pf.bigEndian);
        EXPECT_EQ(pf.trueColour, c.bits > 8);
        EXPECT_EQ(pf.redMax, c.redMax);
        EXPECT_EQ(pf.greenMax, c.greenMax);
        EXPECT_EQ(pf.blueMax, c.blueMax);
        EXPECT_EQ(pf.redShift, c.redShift);
        EXPECT_EQ(pf.greenShift, c.greenShift);
        EXPECT_EQ(pf.blueShift, c.blueShift);
    }
}

class BufferTest : public testing::Test {
protected:
    // A 565 buffer of 8 x 4 with the given input format.
    void Make(const rfb::PixelFormat& in) {
        buf.setSize(8, 4);
        buf.setPF(in, Rgb565());
    }
    ModuleLog moduleLog;
    vncview::ios::PixerBufferIOS buf;
};

TEST_F(BufferTest, EqualInputFormatCopiesAsItIs) {
    Make(Rgb565());
    EXPECT_FALSE(buf.translating());
    EXPECT_EQ(buf.method(), TranslatingPixelBuffer::Method::None);
    std::vector<uint16_t> px(8 * 4);
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint16_t(i * 2111 + 7);
    buf.imageRect(buf.getRect(), px.data());
    EXPECT_EQ(memcmp(buf.pixels(), px.data(), px.size() * 2), 0);
}

TEST_F(BufferTest, TranslatesEachInputSizeThroughItsTable) {
    struct Case {
        const char* name;
        rfb::PixelFormat in;
        TranslatingPixelBuffer::Method method;
        size_t entries;
        uint32_t pixel;  // in the input format
        uint16_t expected;
    };
    const Case cases[] = {
        {"32-bit red", Rgb888(), TranslatingPixelBuffer::Method::PerChannel, 768, 0x00FF0000, 0xF800},
        {"32-bit mixed", Rgb888(), TranslatingPixelBuffer::Method::PerChannel, 768, 0x00804020,
         uint16_t((128 * 31 + 127) / 255 << 11 | (64 * 63 + 127) / 255 << 5 | (32 * 31 + 127) / 255)},
        {"16-bit 555 white", Rgb555(), TranslatingPixelBuffer::Method::WholePixel, 65536, 0x7FFF, 0xFFFF},
        {"16-bit 555 green", Rgb555(), TranslatingPixelBuffer::Method::WholePixel, 65536, 16u << 5,
         uint16_t((16 * 63 + 15) / 31 << 5)},
        {"8-bit bgr233 blue", Bgr233(), TranslatingPixelBuffer::Method::WholePixel, 256, 3u << 6, 0x001F},
        {"8-bit bgr233 red 5", Bgr233(), TranslatingPixelBuffer::Method::WholePixel, 256, 5u,
         uint16_t((5 * 31 + 3) / 7 << 11)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vncview::mem::PixerBufferMem b;
        b.setSize(8, 4);
        b.setPF(c.in, Rgb565());
        ASSERT_TRUE(b.translating());
        EXPECT_EQ(b.method(), c.method);
        EXPECT_EQ(b.tableEntries(), c.entries);
        // Every drawing operation takes input pixels.
        std::vector<uint8_t> rect(size_t(2 * 2) * (c.in.bpp / 8));
        for (int i = 0; i < 4; ++i) memcpy(rect.data() + i * (c.in.bpp / 8), &c.pixel, size_t(c.in.bpp / 8));
        b.imageRect(rfb::Rect(1, 1, 3, 3), rect.data());
        b.fillRect(rfb::Rect(5, 0, 6, 1), c.pixel);
        const uint8_t mask[2] = {0x80, 0x80};  // the left pixel of each row
        b.maskRect(rfb::Rect(6, 2, 8, 4), c.pixel, mask);
        EXPECT_EQ(Pixel16(b, 1, 1), c.expected);
        EXPECT_EQ(Pixel16(b, 2, 2), c.expected);
        EXPECT_EQ(Pixel16(b, 5, 0), c.expected);
        EXPECT_EQ(Pixel16(b, 6, 3), c.expected);
        EXPECT_EQ(Pixel16(b, 7, 3), 0) << "outside the mask";
        EXPECT_EQ(Pixel16(b, 0, 0), 0) << "outside every rectangle";
    }
}

TEST_F(BufferTest, TrueColourEightBitInputGetsAPalette) {
    Make(Bgr233());
    int r = -1, g = -1, b = -1;
    buf.getColour(7 | 7 << 3 | 3 << 6, &r, &g, &b);
    EXPECT_EQ(r, (3 + 7 * 65535) / 7);
    EXPECT_EQ(g, (3 + 7 * 65535) / 7);
    EXPECT_EQ(b, (1 + 3 * 65535) / 3);
    buf.getColour(0, &r, &g, &b);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(b, 0);
}

TEST_F(BufferTest, ColourMappedInputDrawsItsPaletteColours) {
    Make(ColourMapped8());
    buf.setColour(9, 65535, 0, 65535);
    const uint8_t px[2] = {9, 0};
    buf.imageRect(rfb::Rect(0, 0, 2, 1), px);
    EXPECT_EQ(Pixel16(buf, 0, 0), 0xF81F);
    EXPECT_EQ(Pixel16(buf, 1, 0), 0);
    // A later change of the colour applies to the next drawing.
    buf.setColour(9, 0, 65535, 0);
    buf.imageRect(rfb::Rect(0, 0, 2, 1), px);
    EXPECT_EQ(Pixel16(buf, 0, 0), 0x07E0);
}

TEST_F(BufferTest, RefusedFormatsChangeNothing) {
    Make(Rgb888());
    struct Case {
        const char* name;
        rfb::PixelFormat in;
        const char* error;  // null: refused without an exception
    };
    const Case cases[] = {
        {"big-endian 16", rfb::PixelFormat(16, 16, true, true, 31, 63, 31, 11, 5, 0), "Internal error: inPF is not native endian"},
        {"big-endian 32", rfb::PixelFormat(32, 24, true, true, 255, 255, 255, 16, 8, 0), "Internal error: inPF is not native endian"},
        {"shift past the pixel", rfb::PixelFormat(16, 16, false, true, 31, 63, 31, 16, 5, 0), "PixerBuffer: input format has bad colour fields"},
        {"maximum past 16 bits", rfb::PixelFormat(32, 24, false, true, 70000, 255, 255, 16, 8, 0), "PixerBuffer: input format has bad colour fields"},
        {"24 bits per pixel", rfb::PixelFormat(24, 24, false, true, 255, 255, 255, 16, 8, 0), "PixerBuffer: unsupported input bits per pixel"},
        {"colour map of 16 bits", rfb::PixelFormat(16, 16, false, false, 0, 0, 0, 0, 0, 0), "PixerBuffer: colour map of more than 8 bits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            buf.setPFIn(c.in);
            ADD_FAILURE() << "accepted";
        } catch (const rdr::Exception& e) {
            EXPECT_STREQ(e.str(), c.error);
        }
        try {
            buf.setPF(c.in, Rgb565());
            ADD_FAILURE() << "accepted";
        } catch (const rdr::Exception& e) {
            EXPECT_STREQ(e.str(), c.error);
        }
        EXPECT_TRUE(buf.getPFIn().equal(Rgb888()));
        EXPECT_EQ(buf.method(), TranslatingPixelBuffer::Method::PerChannel);
    }
    // An out format of 8 bits or less is ignored.
    buf.setPF(Rgb555(), Bgr233());
    EXPECT_TRUE(buf.getPF().equal(Rgb565()));
    EXPECT_TRUE(buf.getPFIn().equal(Rgb888()));
}

TEST_F(BufferTest, ResizeKeepsTheTopLeftAndANewNativeFormatClears) {
    Make(Rgb565());
    std::vector<uint16_t> px(8 * 4);
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint16_t(i + 1);
    buf.imageRect(buf.getRect(), px.data());

    buf.setSize(10, 3);  // wider, shorter
    ASSERT_EQ(buf.width(), 10);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(Pixel16(buf, x, y), x < 8 ? px[size_t(y) * 8 + x] : 0) << x << "," << y;
    buf.setSize(3, 5);  // narrower, taller
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(Pixel16(buf, x, y), y < 3 ? px[size_t(y) * 8 + x] : 0) << x << "," << y;

    buf.setPF(Rgb565(), Rgb888());
    ASSERT_EQ(buf.getPF().bpp, 32);
    EXPECT_EQ(buf.byteSize(), size_t(3 * 5 * 4));
    for (size_t i = 0; i < buf.byteSize(); ++i) ASSERT_EQ(buf.pixels()[i], 0) << i;
    EXPECT_EQ(buf.width(), 3);
    EXPECT_EQ(buf.height(), 5);
}

TEST_F(BufferTest, I420FramesConvertAndReconfigureOncePerSize) {
    buf.setSize(64, 32);
    buf.setPF(Rgb565(), Rgb565());
    const uint32_t i420 = MakeFourCC('I', '4', '2', '0');
    struct Step {
        rfb::Rect r;
        int setups;
    };
    const Step steps[] = {
        {rfb::Rect(0, 0, 16, 8), 1},   {rfb::Rect(16, 8, 32, 16), 1},  // same size elsewhere: no new set-up
        {rfb::Rect(0, 0, 32, 16), 2},  {rfb::Rect(32, 16, 64, 32), 2},
        {rfb::Rect(8, 8, 24, 16), 3},
    };
    int salt = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.r.tl.x << "," << s.r.tl.y << " " << s.r.width() << "x" << s.r.height());
        const int w = s.r.width(), h = s.r.height();
        const std::vector<uint8_t> picture = I420Picture(w, h, ++salt);
        std::vector<uint8_t> tagged(4);
        memcpy(tagged.data(), &i420, 4);
        tagged.insert(tagged.end(), picture.begin(), picture.end());
        buf.imageRectI420(s.r, tagged.data(), 0);
        EXPECT_EQ(buf.converterSetups(), s.setups);
        const std::vector<uint8_t> expected = Convert(Header(i420, 12, w, h),
                                                      Header(MakeFourCC('R', 'G', 'B', '6'), 16, w, h), false,
                                                      picture, w, w * 2, size_t(w) * h * 2);
        ASSERT_FALSE(expected.empty());
        for (int y = 0; y < h; ++y)
            ASSERT_EQ(memcmp(buf.pixels() + (size_t(s.r.tl.y + y) * 64 + s.r.tl.x) * 2, expected.data() + size_t(y) * w * 2,
                             size_t(w) * 2),
                      0)
                << "row " << y;
    }
    EXPECT_EQ(moduleLog.Count("TImage_Convert_SetFormat success"), 3);

    // A frame that does not lie inside the buffer draws nothing.
    std::vector<uint8_t> before(buf.pixels(), buf.pixels() + buf.byteSize());
    std::vector<uint8_t> big(4 + 32 * 64 * 3 / 2, 0x80);
    buf.imageRectI420(rfb::Rect(48, 0, 80, 64), big.data(), 0);
    EXPECT_EQ(memcmp(before.data(), buf.pixels(), before.size()), 0);
}

}  // namespace
