// The custom desktop of a screen-share host: its share rectangle, its pixel buffer and the
// owner's image source, on our server.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ZODudu/rfb/Region.h"
#include "ZODudu/rfb/SCustomDesktop.h"
#include "ZODudu/rfb/VNCServerST.h"

namespace {

using namespace rfb;

// The owner's picture: a size and pixels the test sets, and how often it was asked.
struct Source {
    int32_t width = 0, height = 0, stride = 0;
    std::vector<uint32_t> pixels;
    int calls = 0;
    bool none = false;  // answers null
    void set(int w, int h, int s, uint32_t base) {
        width = w;
        height = h;
        stride = s;
        pixels.assign(size_t(s) * h, 0);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) pixels[size_t(y) * s + x] = base + uint32_t(y * 1000 + x);
    }
};
Source* g_source = nullptr;

void* customDesktopSource(int32_t* w, int32_t* h, int32_t* stride) {
    g_source->calls++;
    if (g_source->none) return nullptr;
    *w = g_source->width;
    *h = g_source->height;
    *stride = g_source->stride;
    return g_source->pixels.data();
}

uint32_t pixelAt(PixelBuffer* pb, int x, int y) {
    int stride = 0;
    const uint8_t* p = pb->getPixels(Rect(x, y, x + 1, y + 1), &stride);
    return *reinterpret_cast<const uint32_t*>(p);
}

class CustomDesktopTest : public testing::Test {
protected:
    void SetUp() override { g_source = &source; }
    void TearDown() override { g_source = nullptr; }
    Source source;
};

TEST_F(CustomDesktopTest, SizeComesFromTheShareRectangle) {
    SCustomDesktop desktop;
    EXPECT_TRUE(desktop.getFbSize().equals(Point(0, 0)));
    {
        // Started, then given an empty share rectangle with no image source: an empty screen.
        SCustomDesktop empty;
        VNCServerST server("test", &empty);
        empty.start(&server);
        empty.setShareRect(Rect(0, 0, 50, 50));
        empty.setShareRect(Rect(0, 0, 0, 0));
        EXPECT_TRUE(empty.getFbSize().equals(Point(0, 0)));
        EXPECT_EQ(server.getPixelBuffer(), empty.getPixelBuffer());
        empty.stop();
        EXPECT_EQ(server.getPixelBuffer(), nullptr);
    }

    VNCServerST server("test", &desktop);
    desktop.start(&server);
    desktop.setShareRect(Rect(0, 0, 1080, 1920));
    PixelBuffer* first = desktop.getPixelBuffer();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(server.getPixelBuffer(), first);
    EXPECT_TRUE(desktop.getFbSize().equals(Point(1080, 1920)));
    EXPECT_EQ(first->getPF().bpp, 32);
    EXPECT_EQ(first->getPF().redShift, 16);
    desktop.setShareRect(Rect(0, 0, 1080, 1920));
    EXPECT_EQ(desktop.getPixelBuffer(), first);
    desktop.stop();
}

TEST_F(CustomDesktopTest, ImageSourceSetsShareAndSize) {
    source.set(800, 600, 800, 0x100000);
    SCustomDesktop desktop;
    desktop.setImageSource(customDesktopSource);
    VNCServerST server("test", &desktop);
    desktop.start(&server);
    EXPECT_TRUE(desktop.getShareRect().equals(Rect(0, 0, 800, 600)));
    EXPECT_TRUE(desktop.getFbSize().equals(Point(800, 600)));
    EXPECT_EQ(pixelAt(server.getPixelBuffer(), 799, 599), 0x100000u + 599 * 1000 + 799);

    // The same rectangle again makes no buffer and asks the source nothing.
    const int calls = source.calls;
    PixelBuffer* buffer = desktop.getPixelBuffer();
    desktop.setShareRect(Rect(0, 0, 800, 600));
    EXPECT_EQ(source.calls, calls);
    EXPECT_EQ(desktop.getPixelBuffer(), buffer);
    desktop.stop();
}

TEST_F(CustomDesktopTest, GrabCopiesWhatTheSourceHas) {
    source.set(40, 30, 48, 0x200000);  // rows padded to 48 pixels
    SCustomDesktop desktop;
    desktop.setImageSource(customDesktopSource);
    VNCServerST server("test", &desktop);
    desktop.start(&server);
    PixelBuffer* pb = desktop.getPixelBuffer();
    ASSERT_TRUE(desktop.getFbSize().equals(Point(40, 30)));
    EXPECT_EQ(pixelAt(pb, 39, 29), 0x200000u + 29 * 1000 + 39);

    // No picture: the pixels stay as they were.
    source.none = true;
    pb->grabRegion(Region(pb->getRect()));
    EXPECT_EQ(pixelAt(pb, 10, 5), 0x200000u + 5 * 1000 + 10);

    // A larger picture is copied as far as the buffer reaches, whatever region is asked for.
    source.none = false;
    source.set(100, 80, 100, 0x300000);
    pb->grabRegion(Region(Rect(0, 0, 1, 1)));
    EXPECT_TRUE(desktop.getFbSize().equals(Point(40, 30)));
    EXPECT_EQ(pixelAt(pb, 39, 29), 0x300000u + 29 * 1000 + 39);
    EXPECT_EQ(pixelAt(pb, 0, 0), 0x300000u);

    // A smaller one fills its own part only.
    source.set(10, 10, 10, 0x400000);
    pb->grabRegion(Region(pb->getRect()));
    EXPECT_EQ(pixelAt(pb, 9, 9), 0x400000u + 9 * 1000 + 9);
    EXPECT_EQ(pixelAt(pb, 20, 20), 0x300000u + 20 * 1000 + 20);
    desktop.stop();
}

TEST_F(CustomDesktopTest, NewShareRectangleResizesTheServedScreen) {
    SCustomDesktop desktop;
    VNCServerST server("test", &desktop);
    desktop.start(&server);
    EXPECT_TRUE(desktop.getFbSize().equals(Point(360, 640)));  // the default size
    desktop.setShareRect(Rect(0, 0, 200, 100));
    EXPECT_TRUE(desktop.getFbSize().equals(Point(200, 100)));
    EXPECT_EQ(server.getPixelBuffer(), desktop.getPixelBuffer());
    // A rectangle away from the corner: the buffer reaches its bottom-right corner from (0, 0).
    desktop.setShareRect(Rect(10, 20, 110, 70));
    EXPECT_TRUE(desktop.getFbSize().equals(Point(110, 70)));
    EXPECT_TRUE(desktop.getShareRect().equals(Rect(0, 0, 110, 70)));
    desktop.stop();
}

}  // namespace
