// The on-screen renderer over the GL view: formats and their converter, frames that reach the
// view, moving to another window, display modes, geometry and the screen's size in inches.
#include <gtest/gtest.h>

#include <cstring>

#include "ZODudu/WVideo/Render/IOSRenderView.h"
#include "ZODudu/WVideo/Render/Renderers.h"
#include "ZODudu/WVideo/Render/VideoRenderEx.h"
#include "ZODudu/WVideo/Render/VideoRenderIOS.h"
#include "tests/ZODudu/WVideo/RenderTestSupport.h"
#include "tests/ZODudu/WVideo/VideoLogCapture.h"

namespace {

using wvideo::CVideoRenderIOS;
using wvideo::VideoRenderEx;
using zmplatform::CGRect;
using zmplatform::CGSize;

class VideoRenderer : public rendertest::RenderFixture {
protected:
    std::shared_ptr<zmplatform::UIView> window = zmplatform::UIView::create(CGRect{{0, 0}, {64, 48}});
    CVideoRenderIOS render;
    void TearDown() override {
        render.Release();
        rendertest::RenderFixture::TearDown();
    }
    std::shared_ptr<VideoRenderEx> View() const { return wvideo::IOSRenderView_View(render.View()); }
};

tagBITMAPINFOHEADER Format(int width, int height, uint32_t compression, int bits) {
    tagBITMAPINFOHEADER f{};
    f.biSize = 40;
    f.biWidth = width;
    f.biHeight = height;
    f.biPlanes = 1;
    f.biBitCount = uint16_t(bits);
    f.biCompression = compression;
    f.biSizeImage = uint32_t(width * height * bits / 8);
    return f;
}

TEST_F(VideoRenderer, I420FramesGoToTheViewWithoutAConverter) {
    ASSERT_TRUE(render.Init(window.get()));
    ASSERT_NE(View(), nullptr);
    EXPECT_EQ(View()->superview(), window.get());
    ASSERT_TRUE(render.SetSourceFormat(Format(320, 240, kFourCCI420, 12)));
    EXPECT_FALSE(render.HasConverter());
    EXPECT_EQ(render.OutputFormat().biSizeImage, 115200u);
    std::vector<uint8_t> frame = rendertest::FlatFrame(320, 240, {128, 128, 128});
    ASSERT_EQ(frame.size(), 115200u);
    render.Draw(frame.data(), 115200);
    render.Draw(frame.data(), 115200);
    EXPECT_EQ(View()->framesDrawn(), 2);
    EXPECT_EQ(View()->inputImageSize(), (CGSize{320, 240}));
}

TEST_F(VideoRenderer, BottomUpRgbIsConvertedAndShownUpright) {
    ASSERT_TRUE(render.Init(window.get()));
    render.SetDisplayMode(1);  // stretched over the view
    const int w = 16, h = 8;
    ASSERT_TRUE(render.SetSourceFormat(Format(w, h, 0, 24)));
    EXPECT_TRUE(render.HasConverter());
    EXPECT_TRUE(render.ConverterFlips());
    // Rows run bottom-up: the first four rows in memory are the picture's blue bottom half.
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (int row = 0; row < h; ++row) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgb[(size_t(row) * w + x) * 3];  // B, G, R
            p[0] = row < h / 2 ? 255 : 0;
            p[1] = 0;
            p[2] = row < h / 2 ? 0 : 255;
        }
    }
    render.Draw(rgb.data(), uint32_t(rgb.size()));
    ASSERT_EQ(View()->framesDrawn(), 1);
    const zmplatform::PresentedImage image = View()->drawable()->presentedImage();
    ASSERT_EQ(image.width, 64);
    const uint8_t* top = rendertest::Pixel(image, 32, 6);
    const uint8_t* bottom = rendertest::Pixel(image, 32, 42);
    EXPECT_GT(top[0], 200);
    EXPECT_LT(top[2], 60);
    EXPECT_GT(bottom[2], 200);
    EXPECT_LT(bottom[0], 60);
}

TEST_F(VideoRenderer, FormatChangesAndBadFormats) {
    ASSERT_TRUE(render.Init(window.get()));
    ASSERT_TRUE(render.SetSourceFormat(Format(32, 16, 0, 24)));
    void* converter = render.Converter();
    ASSERT_NE(converter, nullptr);
    // The same format again touches nothing.
    EXPECT_TRUE(render.SetSourceFormat(Format(32, 16, 0, 24)));
    EXPECT_EQ(render.Converter(), converter);
    // A side of 0 is refused and the format stays.
    EXPECT_FALSE(render.SetSourceFormat(Format(0, 16, kFourCCI420, 12)));
    EXPECT_FALSE(render.SetSourceFormat(Format(32, 0, kFourCCI420, 12)));
    EXPECT_EQ(render.SourceFormat().biCompression, 0u);
    EXPECT_EQ(render.Converter(), converter);
    // Back to I420: no converter.
    EXPECT_TRUE(render.SetSourceFormat(Format(32, 16, kFourCCI420, 12)));
    EXPECT_FALSE(render.HasConverter());
}

TEST_F(VideoRenderer, FramesOfAnotherLengthAreLoggedAndNotDrawn) {
    ASSERT_TRUE(render.Init(window.get()));
    ASSERT_TRUE(render.SetSourceFormat(Format(320, 240, kFourCCI420, 12)));
    wvideotest::VideoLogCapture log;
    std::vector<uint8_t> frame(115200 + 1, 128);
    render.Draw(frame.data(), 100);
    render.Draw(frame.data(), 115201);
    render.Draw(nullptr, 115200);
    EXPECT_EQ(View()->framesDrawn(), 0);
    EXPECT_EQ(log.Count("Draw input length not input nLength = 100,render biSizeImage = 115200.\n"), 1);
    EXPECT_EQ(log.Count("Draw input length not input nLength = 115201,render biSizeImage = 115200.\n"), 1);
}

// A format whose stated image size is not what its sides need (a source that counts the bytes it
// got) does not make the renderer read a picture's worth from a shorter frame.
TEST_F(VideoRenderer, AShortFrameIsNotReadPastItsEndWhateverTheFormatStates) {
    ASSERT_TRUE(render.Init(window.get()));
    const struct {
        int width, height;
        uint32_t length;
    } cases[] = {{640, 480, 100}, {640, 480, 460799}, {640, -480, 100}, {64, 48, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " in " << c.length);
        tagBITMAPINFOHEADER f = Format(c.width, c.height, kFourCCI420, 12);
        f.biSizeImage = c.length;
        render.SetSourceFormat(f);
        rendertest::GuardedBuffer frame(c.length);
        ASSERT_NE(frame.data(), nullptr);
        render.Draw(frame.data(), c.length);
        EXPECT_EQ(View()->framesDrawn(), 0);
    }
}

TEST_F(VideoRenderer, ANewWindowKeepsTheFormatAndStartsInAspectFill) {
    ASSERT_TRUE(render.Init(window.get()));
    ASSERT_TRUE(render.SetSourceFormat(Format(320, 240, kFourCCI420, 12)));
    render.SetDisplayMode(3);
    EXPECT_EQ(View()->fillMode(), 2);
    auto old = View();
    auto other = zmplatform::UIView::create(CGRect{{0, 0}, {40, 20}});
    render.SetRenderWnd(other.get());
    ASSERT_NE(View(), old);
    EXPECT_EQ(old->superview(), nullptr);
    EXPECT_TRUE(window->subviews().empty());
    EXPECT_EQ(View()->superview(), other.get());
    EXPECT_EQ(View()->fillMode(), 1);
    EXPECT_EQ(render.SourceFormat().biWidth, 320);
    std::vector<uint8_t> frame = rendertest::FlatFrame(320, 240, {128, 128, 128});
    render.Draw(frame.data(), 115200);
    EXPECT_EQ(View()->framesDrawn(), 1);
    EXPECT_EQ(View()->drawable()->presentedImage().width, 40);
}

TEST_F(VideoRenderer, DisplayModesPickTheViewsFillMode) {
    ASSERT_TRUE(render.Init(window.get()));
    const struct {
        int display, fill;
    } cases[] = {{3, 2}, {2, 1}, {1, 0}, {0, 0}, {7, 0}};
    for (const auto& c : cases) {
        render.SetDisplayMode(c.display);
        EXPECT_EQ(View()->fillMode(), c.fill) << c.display;
        EXPECT_EQ(render.DisplayMode(), c.display);
    }
}

TEST_F(VideoRenderer, RectanglesComeFromTheViewAndTheScreen) {
    tagRECT rect{7, 7, 7, 7};
    render.GetWinRect(&rect);
    render.GetDisplayRect(&rect);
    EXPECT_EQ(rect.right, 7) << "no view: untouched";
    std::vector<uint8_t> frame(16, 0);
    render.Draw(frame.data(), 16);  // nothing to draw into, nothing breaks

    ASSERT_TRUE(render.Init(window.get()));
    render.GetWinRect(&rect);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.right, 64);
    EXPECT_EQ(rect.bottom, 48);
    tagRECT draw{};
    render.GetDrawRect(&draw);
    EXPECT_EQ(draw.right, 64);
    zmplatform::PlatformInfo::shared().setBounds({0, 0, 375, 812});
    render.GetDisplayRect(&rect);
    EXPECT_EQ(rect.right, 375);
    EXPECT_EQ(rect.bottom, 812);
    tagPOINT org{3, 3};
    render.GetVideoOrg(&org);
    EXPECT_EQ(org.x, 0);
    EXPECT_EQ(org.y, 0);
    // The font height: the source height over the draw height, times the window height.
    ASSERT_TRUE(render.SetSourceFormat(Format(64, 96, kFourCCI420, 12)));
    EXPECT_EQ(render.GetFontH(), 96);

    render.Release();
    rect = tagRECT{7, 7, 7, 7};
    render.GetWinRect(&rect);
    EXPECT_EQ(rect.right, 7) << "after Release: untouched";
    EXPECT_TRUE(window->subviews().empty());
}

TEST_F(VideoRenderer, TheScreensSizeInInchesFollowsTheDevicesPixelDensity) {
    struct Case {
        zmplatform::DeviceIdiom idiom;
        const char* model;
        double scale;
        double nativeW, nativeH;
        float ppi;
    };
    const Case cases[] = {
        {zmplatform::DeviceIdiom::Phone, "iPhone10,3", 3, 1125, 2436, 458},
        {zmplatform::DeviceIdiom::Phone, "iPhone11,6", 3, 1242, 2688, 458},
        {zmplatform::DeviceIdiom::Phone, "iPhone8,2", 3, 1080, 1920, 401},
        {zmplatform::DeviceIdiom::Phone, "iPhone12,1", 2, 828, 1792, 326},
        {zmplatform::DeviceIdiom::Pad, "iPad4,7", 2, 1536, 2048, 326},
        {zmplatform::DeviceIdiom::Pad, "iPad6,3", 2, 1536, 2048, 264},
        {zmplatform::DeviceIdiom::Desktop, "x86_64", 1, 1920, 1080, 160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        zmplatform::PlatformInfo& info = zmplatform::PlatformInfo::shared();
        info.setIdiom(c.idiom);
        info.setMachineModel(c.model);
        info.setScreenScale(c.scale);
        info.setNativeBounds({0, 0, c.nativeW, c.nativeH});
        EXPECT_FLOAT_EQ(IOSRenderView_PixelsPerInch(), c.ppi);
        double w = 0, h = 0;
        render.GetMonitorSize(&w, &h);
        EXPECT_NEAR(w, c.nativeW / c.ppi, 1e-3);
        EXPECT_NEAR(h, c.nativeH / c.ppi, 1e-3);
    }
    zmplatform::PlatformInfo::shared().setIdiom(zmplatform::DeviceIdiom::Phone);
    zmplatform::PlatformInfo::shared().setMachineModel("iPhone10,3");
    zmplatform::PlatformInfo::shared().setNativeBounds({0, 0, 1125, 2436});
    double w = 0, h = 0;
    render.GetMonitorSize(&w, &h);
    EXPECT_NEAR(w, 2.456, 0.001);
    EXPECT_NEAR(h, 5.319, 0.001);
    render.GetMonitorSize(&w, nullptr);  // one pointer: nothing
}

}  // namespace
