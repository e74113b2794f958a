// The GL view the renders draw into, on Mesa's software rasteriser: geometry of the fill modes,
// texture and framebuffer rules, frame checks, colours and orientation of the presented image,
// and attaching to a parent while the main thread changes frames.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

#include "ZODudu/WVideo/Render/IOSRenderView.h"
#include "ZODudu/WVideo/Render/VideoRenderEx.h"
#include "platform/MainLoop.h"
#include "platform/quartz/Renderer.h"
#include "tests/ZODudu/WVideo/RenderTestSupport.h"
#include "tests/ZODudu/WVideo/VideoLogCapture.h"

namespace {

using rendertest::FlatFrame;
using rendertest::RenderFixture;
using wvideo::VideoRenderEx;
using zmplatform::CGRect;
using zmplatform::CGSize;

class RenderView : public RenderFixture {};

std::shared_ptr<VideoRenderEx> MakeView(double width, double height) {
    auto view = VideoRenderEx::initWithFrame(CGRect{{0, 0}, {width, height}});
    EXPECT_TRUE(view->hasDisplayProgram());
    return view;
}

TEST_F(RenderView, FillModesScaleTheQuadIntoTheView) {
    struct Case {
        double viewW, viewH;
        int frameW, frameH;
        int mode;
        float ws, hs;
    };
    const Case cases[] = {
        {320, 480, 640, 480, 2, 1.0f, 0.5f},    // fit: bars above and below
        {320, 480, 640, 480, 1, 2.0f, 1.0f},    // fill: cropped at the sides
        {320, 480, 640, 480, 0, 1.0f, 1.0f},    // stretched
        {400, 400, 640, 480, 3, 1.0f, 0.75f},   // the 4:3 box in a square
        {800, 400, 640, 480, 3, 533.0f / 800.0f, 1.0f},  // the box in a wide view
        {480, 320, 320, 480, 2, 320.0f * 320 / (480.0f * 480), 1.0f},
        {480, 320, 320, 480, 7, 1.0f, 1.0f},    // an unknown mode stretches
    };
    // One view taking every size in turn: a new frame recomputes the geometry as a new view would.
    auto view = MakeView(16, 16);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.viewW << "x" << c.viewH << " mode " << c.mode);
        view->setFrame(CGRect{{0, 0}, {c.viewW, c.viewH}});
        view->setFillMode(c.mode);
        ASSERT_TRUE(view->renderTextures(FlatFrame(c.frameW, c.frameH, {128, 128, 128}), {double(c.frameW), double(c.frameH)}));
        const std::array<float, 8> v = view->imageVertices();
        const std::array<float, 8> want{-c.ws, -c.hs, c.ws, -c.hs, -c.ws, c.hs, c.ws, c.hs};
        for (int i = 0; i < 8; ++i) EXPECT_NEAR(v[i], want[i], 1e-5) << "vertex value " << i;
    }
}

TEST_F(RenderView, RotationSwapsTheSidesOfThePicture) {
    const struct {
        int code;
        double w, h;
    } cases[] = {{0, 640, 480}, {1, 480, 640}, {2, 480, 640}, {3, 640, 480}, {5, 480, 640}, {6, 640, 480}};
    {
        // Set before the first frame.
        auto view = MakeView(64, 48);
        view->setInputRotation(2, 0);
        ASSERT_TRUE(view->renderTextures(FlatFrame(640, 480, {128, 128, 128}), {640, 480}));
        EXPECT_EQ(view->inputImageSize(), (CGSize{480, 640}));
    }
    auto turning = MakeView(64, 48);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        turning->setInputRotation(c.code, 0);
        ASSERT_TRUE(turning->renderTextures(FlatFrame(640, 480, {128, 128, 128}), {640, 480}));
        EXPECT_EQ(turning->inputImageSize(), (CGSize{c.w, c.h}));
    }
    // A rotation given while a picture is shown takes effect with the same frames.
    auto view = MakeView(64, 48);
    ASSERT_TRUE(view->renderTextures(FlatFrame(640, 480, {128, 128, 128}), {640, 480}));
    view->setInputRotation(2, 0);
    EXPECT_EQ(view->inputImageSize(), (CGSize{480, 640}));
    ASSERT_TRUE(view->renderTextures(FlatFrame(640, 480, {128, 128, 128}), {640, 480}));
    EXPECT_EQ(view->textureSetups(), 1) << "the same frame size under a turn is updated in place";
}

TEST_F(RenderView, GeometryIsRecomputedOnlyForAChange) {
    auto view = MakeView(320, 480);
    const auto frame = [] { return FlatFrame(64, 48, {128, 128, 128}); };
    ASSERT_TRUE(view->renderTextures(frame(), {64, 48}));
    const int first = view->geometryComputations();
    view->setFillMode(2);
    EXPECT_TRUE(view->bFillModeChanged());
    ASSERT_TRUE(view->renderTextures(frame(), {64, 48}));
    EXPECT_EQ(view->geometryComputations(), first + 1);
    view->setFillMode(2);
    EXPECT_FALSE(view->bFillModeChanged());
    ASSERT_TRUE(view->renderTextures(frame(), {64, 48}));
    EXPECT_EQ(view->geometryComputations(), first + 1) << "the same mode again recomputes nothing";
    // A new picture size and new bounds each recompute once.
    ASSERT_TRUE(view->renderTextures(FlatFrame(32, 48, {128, 128, 128}), {32, 48}));
    EXPECT_EQ(view->geometryComputations(), first + 2);
    view->setFrame(CGRect{{0, 0}, {200, 100}});
    ASSERT_TRUE(view->renderTextures(FlatFrame(32, 48, {128, 128, 128}), {32, 48}));
    EXPECT_EQ(view->geometryComputations(), first + 3);
    EXPECT_EQ(view->sizeInPixels(), (CGSize{200, 100}));
}

TEST_F(RenderView, FramesShorterThanTheirSizeOrWithoutASideAreRefused) {
    auto view = MakeView(64, 48);
    wvideotest::VideoLogCapture log;
    const size_t exact = 640 * 480 * 3 / 2;
    const struct {
        size_t length;
        double w, h;
        bool drawn;
    } cases[] = {
        {exact - 1, 640, 480, false}, {exact, 640, 480, true}, {exact + 9, 640, 480, true},
        {exact, 0, 480, false},       {exact, 640, 0, false},  {exact, -640, 480, false},
        {0, 640, 480, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " bytes " << c.w << "x" << c.h);
        const int drawnBefore = view->framesDrawn();
        const uint64_t presentsBefore = view->drawable()->presentCount();
        const int refusedBefore = log.Count("renderTextures data error,must yuv420! ");
        std::vector<uint8_t> data(c.length, 128);
        EXPECT_EQ(view->renderTextures(std::move(data), {c.w, c.h}), c.drawn);
        EXPECT_EQ(view->framesDrawn(), drawnBefore + (c.drawn ? 1 : 0));
        EXPECT_EQ(view->drawable()->presentCount(), presentsBefore + (c.drawn ? 1 : 0));
        EXPECT_EQ(log.Count("renderTextures data error,must yuv420! "), refusedBefore + (c.drawn ? 0 : 1));
    }
}

TEST_F(RenderView, TexturesAreMadeForANewSizeAndUpdatedForTheSame) {
    auto view = MakeView(64, 48);
    ASSERT_TRUE(view->renderTextures(FlatFrame(640, 480, {128, 128, 128}), {640, 480}));
    EXPECT_EQ(view->textureSetups(), 1);
    EXPECT_EQ(view->textureUpdates(), 0);
    ASSERT_TRUE(view->renderTextures(FlatFrame(640, 480, {100, 128, 128}), {640, 480}));
    EXPECT_EQ(view->textureSetups(), 1);
    EXPECT_EQ(view->textureUpdates(), 1);
    ASSERT_TRUE(view->renderTextures(FlatFrame(320, 240, {128, 128, 128}), {320, 240}));
    EXPECT_EQ(view->textureSetups(), 2);
    EXPECT_EQ(view->inputImageSize(), (CGSize{320, 240}));
    // A new framebuffer (a frame change) drops the textures: the next frame makes them again.
    view->setFrame(CGRect{{0, 0}, {32, 24}});
    ASSERT_TRUE(view->renderTextures(FlatFrame(320, 240, {128, 128, 128}), {320, 240}));
    EXPECT_EQ(view->textureSetups(), 3);
    EXPECT_EQ(view->drawable()->presentedImage().width, 32);
}

TEST_F(RenderView, AMissingAttachmentRemakesTheFramebufferTenTimesInARow) {
    auto view = MakeView(32, 24);
    const auto frame = [] { return FlatFrame(32, 24, {128, 128, 128}); };
    ASSERT_TRUE(view->renderTextures(frame(), {32, 24}));
    const int start = view->framebufferCreations();
    view->setFramebufferStatusProbe([](GLenum) { return GLenum(GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT); });
    for (int i = 0; i < 14; ++i) EXPECT_TRUE(view->renderTextures(frame(), {32, 24})) << i;
    EXPECT_EQ(view->framebufferCreations(), start + 10);
    // A complete status starts the count again.
    view->setFramebufferStatusProbe(nullptr);
    ASSERT_TRUE(view->renderTextures(frame(), {32, 24}));
    EXPECT_EQ(view->framebufferCreations(), start + 10);
    view->setFramebufferStatusProbe([](GLenum) { return GLenum(GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT); });
    ASSERT_TRUE(view->renderTextures(frame(), {32, 24}));
    EXPECT_EQ(view->framebufferCreations(), start + 11);
    // Other statuses are left alone.
    view->setFramebufferStatusProbe([](GLenum) { return GLenum(GL_FRAMEBUFFER_UNSUPPORTED); });
    ASSERT_TRUE(view->renderTextures(frame(), {32, 24}));
    EXPECT_EQ(view->framebufferCreations(), start + 11);
}

TEST_F(RenderView, SolidColoursAreShownInTheirBt601Rgb) {
    const rendertest::Yuv colours[] = {
        {81, 90, 240},   // red
        {145, 54, 34},   // green
        {41, 240, 110},  // blue
        {16, 128, 128},  // black
        {235, 128, 128}, // white
        {128, 128, 128}, // grey
        {170, 166, 16},  // a yellow-ish one
    };
    auto view = MakeView(32, 24);
    view->setFillMode(0);
    for (const rendertest::Yuv& c : colours) {
        SCOPED_TRACE(testing::Message() << int(c.y) << "," << int(c.u) << "," << int(c.v));
        ASSERT_TRUE(view->renderTextures(FlatFrame(32, 24, c), {32, 24}));
        const zmplatform::PresentedImage image = view->drawable()->presentedImage();
        ASSERT_EQ(image.width, 32);
        ASSERT_EQ(image.height, 24);
        int want[3];
        rendertest::ExpectedRgb(c, want);
        int bad = 0;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                const uint8_t* p = rendertest::Pixel(image, x, y);
                for (int ch = 0; ch < 3; ++ch) bad += std::abs(int(p[ch]) - want[ch]) > 3 ? 1 : 0;
            }
        }
        const uint8_t* centre = rendertest::Pixel(image, 16, 12);
        EXPECT_EQ(bad, 0) << "centre " << int(centre[0]) << "," << int(centre[1]) << "," << int(centre[2]) << " want "
                          << want[0] << "," << want[1] << "," << want[2];
    }
}

TEST_F(RenderView, PicturesAreUprightOrTurnedAsTheirRotationCodeSays) {
    // The frame's quadrants: top-left white, top-right grey, the bottom black.
    const uint8_t luma[4] = {235, 128, 16, 16};
    const int W = 32, H = 16;
    enum { K = 0, G = 130, Wh = 255 };
    const struct {
        int code;
        int viewW, viewH;
        int tl, tr, bl, br;  // the red channel expected in the view's quadrants
    } cases[] = {
        {0, W, H, Wh, G, K, K},
        {1, H, W, G, K, Wh, K},   // counter-clockwise: the frame's top-right corner goes to the top-left
        {2, H, W, K, Wh, K, G},   // clockwise: the frame's top-left corner goes to the top-right
        {6, W, H, K, K, G, Wh},   // half a turn
        {9, W, H, Wh, G, K, K},   // unknown codes are upright
    };
    auto view = MakeView(W, H);
    view->setFillMode(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        view->setFrame(CGRect{{0, 0}, {double(c.viewW), double(c.viewH)}});
        view->setInputRotation(c.code, 0);
        ASSERT_TRUE(view->renderTextures(rendertest::QuadrantFrame(W, H, luma), {double(W), double(H)}));
        const zmplatform::PresentedImage image = view->drawable()->presentedImage();
        ASSERT_EQ(image.width, c.viewW);
        ASSERT_EQ(image.height, c.viewH);
        const int qx[2] = {c.viewW / 4, c.viewW * 3 / 4}, qy[2] = {c.viewH / 4, c.viewH * 3 / 4};
        const int want[4] = {c.tl, c.tr, c.bl, c.br};
        for (int q = 0; q < 4; ++q) {
            const uint8_t* p = rendertest::Pixel(image, qx[q % 2], qy[q / 2]);
            EXPECT_NEAR(int(p[0]), want[q], 4) << "quadrant " << q;
        }
    }
}

TEST_F(RenderView, FitBarsShowTheBackgroundColour) {
    auto view = MakeView(32, 32);
    view->setFillMode(2);
    view->setBackgroundColorRed(0, 0, 1, 1);
    ASSERT_TRUE(view->renderTextures(FlatFrame(32, 16, {235, 128, 128}), {32, 16}));
    const zmplatform::PresentedImage image = view->drawable()->presentedImage();
    const uint8_t* bar = rendertest::Pixel(image, 16, 2);
    const uint8_t* picture = rendertest::Pixel(image, 16, 16);
    EXPECT_EQ(bar[0], 0);
    EXPECT_EQ(bar[2], 255);
    EXPECT_GE(picture[0], 252);
    EXPECT_GE(picture[1], 252);
}

TEST_F(RenderView, AViewAttachedToAParentFillsItAndFollowsItsSize) {
    auto parent = zmplatform::UIView::create(CGRect{{0, 0}, {48, 32}});
    zmplatform::PlatformInfo::shared().setScreenScale(2);
    auto view = VideoRenderEx::initWithParentView(parent.get());
    EXPECT_EQ(view->superview(), parent.get());
    EXPECT_EQ(view->frame(), (CGRect{{0, 0}, {48, 32}}));
    EXPECT_EQ(view->contentScaleFactor(), 2);
    // Attaching shows an empty picture of the drawable's pixels.
    const zmplatform::PresentedImage cleaned = view->drawable()->presentedImage();
    EXPECT_EQ(cleaned.width, 96);
    EXPECT_EQ(cleaned.height, 64);
    EXPECT_EQ(cleaned.sequence, 1u);
    parent->setFrame(CGRect{{0, 0}, {24, 40}});
    EXPECT_EQ(view->frame(), (CGRect{{0, 0}, {24, 40}}));
    EXPECT_EQ(view->sizeInPixels(), (CGSize{48, 80}));
    ASSERT_TRUE(view->renderTextures(FlatFrame(16, 16, {128, 128, 128}), {16, 16}));
    EXPECT_EQ(view->drawable()->presentedImage().width, 48);
    EXPECT_EQ(view->autoresizingMask(), 54u);
}

// A picture of the window (what the app records and what its window shows) holds the video as
// presented, not the view's empty layer: the quadrants of the frame at the view's place, at the
// screen's scale, over the parent's own colour around it.
TEST_F(RenderView, APictureOfTheLayerTreeShowsThePresentedVideo) {
    zmplatform::PlatformInfo::shared().setScreenScale(2);
    auto root = zmplatform::UIView::create(CGRect{{0, 0}, {64, 48}});
    root->setBackgroundColor(zmplatform::UIColor::blueColor());
    auto tile = zmplatform::UIView::create(CGRect{{16, 8}, {32, 16}});
    root->addSubview(tile);
    auto view = VideoRenderEx::initWithParentView(tile.get());
    view->setFillMode(0);
    const uint8_t luma[4] = {235, 128, 16, 16};  // top-left white, top-right grey, the bottom black
    ASSERT_TRUE(view->renderTextures(rendertest::QuadrantFrame(32, 16, luma), {32, 16}));
    ASSERT_EQ(view->drawable()->presentedImage().width, 64);

    zmplatform::LayerRenderer renderer(2);
    const zmplatform::Bitmap& picture = renderer.render(*root->layer());
    ASSERT_EQ(picture.width, 128);
    ASSERT_EQ(picture.height, 96);
    auto red = [&](int x, int y) { return int((picture.at(x, y) >> 16) & 0xff); };
    auto blue = [&](int x, int y) { return int(picture.at(x, y) & 0xff); };
    // The tile spans (32, 16) to (96, 48) in pixels.
    EXPECT_NEAR(red(32 + 16, 16 + 8), 255, 4) << "top-left quadrant";
    EXPECT_NEAR(red(32 + 48, 16 + 8), 130, 4) << "top-right quadrant";
    EXPECT_NEAR(red(32 + 16, 16 + 24), 0, 4) << "bottom-left quadrant";
    EXPECT_NEAR(blue(32 + 48, 16 + 24), 0, 4) << "bottom-right quadrant";
    // Around the tile, the root's colour.
    EXPECT_EQ(blue(8, 8), 255);
    EXPECT_EQ(red(8, 8), 0);
}

// The renderer's thread attaches views while the main thread keeps changing the parent's size;
// neither may wait on the other.
TEST_F(RenderView, AttachingWhileTheMainThreadChangesFramesDoesNotStall) {
    std::promise<zmplatform::LoopRef> loopReady;
    std::shared_ptr<zmplatform::UIView> parent;
    std::atomic<bool> stop{false};
    std::thread mainThread([&] {
        zmplatform::MainLoop loop;
        parent = zmplatform::UIView::create(CGRect{{0, 0}, {40, 30}});
        loopReady.set_value(loop.Ref());
        int turn = 0;
        std::function<void()> resize = [&] {
            if (stop.load()) {
                loop.Quit();
                return;
            }
            ++turn;
            parent->setFrame(CGRect{{0, 0}, {double(40 + turn % 7), double(30 + turn % 5)}});
            loop.Post(resize);
        };
        loop.Post(resize);
        loop.Run();
        parent.reset();
    });
    zmplatform::LoopRef loop = loopReady.get_future().get();
    auto done = std::async(std::launch::async, [&] {
        for (int i = 0; i < 10; ++i) {
            void* handle = IOSRenderView_Create(parent.get());
            IOSRenderView_Draw(handle, FlatFrame(16, 16, {128, 128, 128}).data(), 16 * 16 * 3 / 2, 16, 16);
            IOSRenderView_SetParent(handle, parent.get());
            IOSRenderView_Destroy(handle);
        }
    });
    if (done.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
        std::fprintf(stderr, "attaching and a frame change waited on each other\n");
        std::_Exit(1);
    }
    stop = true;
    loop.Post([] {});
    mainThread.join();
}

}  // namespace
