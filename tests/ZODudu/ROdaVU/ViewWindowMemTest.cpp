// The in-memory viewer window: a remote screen drawn into memory reaches the application's sink
// as even-sized I420 frames; the null window keeps only its format.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ZODudu/ROdaVU/mem/ViewWindowMem.h"
#include "tests/ZODudu/ROdaVU/ViewFakes.h"

namespace {

using namespace viewtest;

// An RGB565 screen whose every pixel differs from its neighbours, so a shifted row shows.
std::vector<uint16_t> Screen(int w, int h) {
    std::vector<uint16_t> px(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px[size_t(y) * w + x] = To565((x * 5) & 255, (y * 3) & 255, ((x + y) * 7) & 255);
    return px;
}

std::vector<uint8_t> ReferenceI420(const std::vector<uint16_t>& screen, int w, int h) {
    const int ew = w & ~1, eh = h & ~1;
    std::vector<uint8_t> src(reinterpret_cast<const uint8_t*>(screen.data()),
                             reinterpret_cast<const uint8_t*>(screen.data()) + screen.size() * 2);
    return Convert(Header(0, 16, w, h), Header(MakeFourCC('I', '4', '2', '0'), 12, ew, eh), true, src, w * 2, ew,
                   size_t(ew) * eh * 3 / 2);
}

class MemWindowTest : public testing::Test {
protected:
    // Size, format and one full-screen rectangle, as the connection draws a first update.
    void DrawScreen(vncview::CViewWindow& win, int w, int h, const std::vector<uint16_t>& px) {
        win.SetSize(w, h);
        win.SetPF(Rgb565());
        win.ImageRect(rfb::Rect(0, 0, w, h), const_cast<uint16_t*>(px.data()), 0);
        win.OnDraw();
    }
    ModuleLog moduleLog;
    CapturingSink sink;
};

TEST_F(MemWindowTest, OddScreenReachesTheSinkAsEvenI420Frames) {
    vncview::mem::CViewWindowMem win(nullptr, nullptr, &sink);
    const std::vector<uint16_t> px = Screen(1367, 769);
    DrawScreen(win, 1367, 769, px);
    ASSERT_EQ(sink.frames.size(), 1u);
    const Frame& f = sink.frames[0];
    EXPECT_EQ(f.width, 1366u);
    EXPECT_EQ(f.height, 768u);
    EXPECT_EQ(f.bytes, 1366u * 768 * 3 / 2);
    ASSERT_EQ(f.data.size(), size_t(f.bytes));
    const std::vector<uint8_t> expected = ReferenceI420(px, 1367, 769);
    ASSERT_EQ(expected.size(), f.data.size());
    EXPECT_TRUE(f.data == expected) << "differs from the reference conversion";
    EXPECT_TRUE(win.GetNativePF().equal(Rgb565()));

    // The next update changes one corner; the same converter and buffer take it.
    std::vector<uint16_t> next = px;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) next[size_t(y) * 1367 + x] = To565(255, 255, 255);
    std::vector<uint16_t> corner(100, To565(255, 255, 255));
    win.ImageRect(rfb::Rect(0, 0, 10, 10), corner.data(), 0);
    win.OnDraw();
    ASSERT_EQ(sink.frames.size(), 2u);
    EXPECT_TRUE(sink.frames[1].data == ReferenceI420(next, 1367, 769));
    EXPECT_EQ(win.render().converterSetups(), 1);
}

TEST_F(MemWindowTest, WithoutASinkItConvertsAndReportsButDeliversNothing) {
    vncview::mem::CViewWindowMem win(nullptr, nullptr, nullptr);
    const std::vector<uint16_t> px = Screen(64, 48);
    unsigned long long out1 = 0;
    long long out2 = 0;
    EXPECT_EQ(win.CheckViewSize(&out1, &out2), 0) << "nothing drawn yet";
    DrawScreen(win, 64, 48, px);
    ASSERT_NE(win.render().outputBuffer(), nullptr);
    const std::vector<uint8_t> expected = ReferenceI420(px, 64, 48);
    EXPECT_EQ(memcmp(win.render().outputBuffer(), expected.data(), expected.size()), 0);

    // The size is reported once per new destination: (width << 16) | height both times.
    EXPECT_EQ(win.CheckViewSize(&out1, &out2), 1);
    EXPECT_EQ(out1, (64ull << 16) | 48);
    EXPECT_EQ(out2, (64ll << 16) | 48);
    EXPECT_EQ(win.CheckViewSize(&out1, &out2), 0);
    win.SetSize(101, 31);
    EXPECT_EQ(win.CheckViewSize(&out1, &out2), 1);
    EXPECT_EQ(out1, (100ull << 16) | 30);
    EXPECT_EQ(moduleLog.Count("CViewWindowMem::View Size Changed,w = 100 100,h = 30 30."), 1);
    tagSIZE size;
    win.GetWindowSize(&size);
    EXPECT_EQ(size.cx, 100);
    EXPECT_EQ(size.cy, 30);
}

TEST_F(MemWindowTest, BadFormatsDeliverNothingUntilAGoodOne) {
    vncview::mem::CVncVideoRenderMem render;
    render.Init(nullptr);
    std::vector<uint8_t> px(8 * 8 * 2, 0x40);
    struct Case {
        const char* name;
        int w, h;
    };
    const Case cases[] = {{"width 0", 0, 8}, {"height 0", 8, 0}, {"one pixel wide", 1, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(render.SetVideoFormat(Header(0, 16, c.w, c.h)));
        render.Draw(px.data(), &sink);
        EXPECT_TRUE(sink.frames.empty());
    }
    EXPECT_EQ(moduleLog.Count("CVncVideoRenderMem::SetVideoFormat failed,invalid input format."), 3);
    EXPECT_TRUE(render.SetVideoFormat(Header(0, 16, 8, 8)));
    EXPECT_TRUE(render.SetVideoFormat(Header(0, 16, 8, 8)));
    EXPECT_EQ(moduleLog.Count("CVncVideoRenderMem::SetVideoFormat,format unchanged."), 1);
    render.Draw(px.data(), &sink);
    ASSERT_EQ(sink.frames.size(), 1u);
    EXPECT_EQ(sink.frames[0].bytes, 96u);
}

TEST_F(MemWindowTest, ScreenWithoutAnEvenPictureDeliversNothingAndReadsNoStalePicture) {
    // A screen one pixel wide or high has no even-sized picture: the render refuses the format.
    // It must not go on converting the previous, larger picture from the smaller buffer.
    vncview::mem::CViewWindowMem win(nullptr, nullptr, &sink);
    DrawScreen(win, 64, 48, Screen(64, 48));
    ASSERT_EQ(sink.frames.size(), 1u);
    const int sizes[][2] = {{1, 48}, {64, 1}, {1, 1}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(testing::Message() << s[0] << " x " << s[1]);
        win.SetSize(s[0], s[1]);
        std::vector<uint16_t> px = Screen(s[0], s[1]);
        win.ImageRect(rfb::Rect(0, 0, s[0], s[1]), px.data(), 0);
        win.OnDraw();
        EXPECT_EQ(sink.frames.size(), 1u);
    }
    DrawScreen(win, 64, 48, Screen(64, 48));
    EXPECT_EQ(sink.frames.size(), 2u);
}

TEST_F(MemWindowTest, NewParentDoesNotBringARefusedSizeBack) {
    // A 2 x 2 screen becomes 300 x 1 (no even picture): a new parent must not set the render up
    // at 2 x 2 again and deliver frames cut from the 300 x 1 picture.
    vncview::mem::CViewWindowMem win(nullptr, nullptr, &sink);
    DrawScreen(win, 2, 2, Screen(2, 2));
    ASSERT_EQ(sink.frames.size(), 1u);
    win.SetSize(300, 1);
    std::vector<uint16_t> px = Screen(300, 1);
    win.ImageRect(rfb::Rect(0, 0, 300, 1), px.data(), 0);
    int parent = 0;
    win.SetParentWnd(&parent);
    win.OnDraw();
    EXPECT_EQ(sink.frames.size(), 1u);
    DrawScreen(win, 4, 2, Screen(4, 2));
    ASSERT_EQ(sink.frames.size(), 2u);
    EXPECT_EQ(sink.frames[1].width, 4u);
}

TEST_F(MemWindowTest, NewParentRebuildsTheConversionAndRedraws) {
    vncview::mem::CViewWindowMem win(nullptr, nullptr, &sink);
    DrawScreen(win, 32, 16, Screen(32, 16));
    int parent = 0;
    win.SetParentWnd(&parent);
    EXPECT_EQ(win.render().converterSetups(), 2);
    ASSERT_EQ(sink.frames.size(), 2u);
    EXPECT_TRUE(sink.frames[0].data == sink.frames[1].data);
    win.SetParentWnd(&parent);  // the same handle: nothing
    EXPECT_EQ(sink.frames.size(), 2u);
}

TEST_F(MemWindowTest, PixelsThatBeginWithTheI420TagAreDrawnAsPixels) {
    // An 8-bit screen whose first four pixels happen to spell "I420": taken as a 4 x 1 frame
    // of a larger I420 picture it would be read far past the rectangle's 4 bytes.
    vncview::mem::CViewWindowMem win(nullptr, nullptr, &sink);
    win.SetSize(4, 2);
    win.SetPF(Bgr233());
    std::vector<uint8_t> row = {'I', '4', '2', '0'};
    win.ImageRect(rfb::Rect(0, 0, 4, 1), row.data(), 0);
    EXPECT_EQ(win.buffer().converterSetups(), 0);
    // 'I' = 0x49 in bgr233: red 1, green 1, blue 1.
    uint16_t first;
    memcpy(&first, win.buffer().pixels(), 2);
    EXPECT_EQ(first, uint16_t((31 + 3) / 7 << 11 | (63 + 3) / 7 << 5 | (31 + 1) / 3));
    // Marked as an I420 frame, the same call converts.
    std::vector<uint8_t> frame = {'I', '4', '2', '0'};
    const std::vector<uint8_t> picture = I420Picture(4, 2, 3);
    frame.insert(frame.end(), picture.begin(), picture.end());
    win.ImageRect(rfb::Rect(0, 0, 4, 2), frame.data(), vncview::kImageRectI420);
    EXPECT_EQ(win.buffer().converterSetups(), 1);
}

TEST(NullWindow, KeepsOnlyItsFormat) {
    vncview::mem::CViewWindowNull win(nullptr, nullptr);
    win.SetPF(Rgb888());
    EXPECT_TRUE(win.GetPF().equal(Rgb888()));
    EXPECT_TRUE(win.GetNativePF().equal(Rgb888()));
    std::vector<uint8_t> px(16 * 4, 1);
    win.SetSize(4, 4);
    win.ImageRect(rfb::Rect(0, 0, 4, 4), px.data(), 0);
    win.OnDraw();
    unsigned long long out1 = 7;
    long long out2 = 7;
    EXPECT_EQ(win.CheckViewSize(&out1, &out2), 0);
    EXPECT_EQ(out1, 7u);
    EXPECT_EQ(win.GetImage(), nullptr);
    EXPECT_EQ(win.GetPixelBuffer(), nullptr);
}

}  // namespace
