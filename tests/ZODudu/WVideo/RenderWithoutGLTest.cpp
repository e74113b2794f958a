// The render view and renderer where no OpenGL ES context can be made (Mesa's drivers out of
// reach): the failure is told once, nothing is drawn and nothing breaks.
#include <gtest/gtest.h>

#include "ZODudu/WVideo/Render/IOSRenderView.h"
#include "ZODudu/WVideo/Render/VideoRenderEx.h"
#include "ZODudu/WVideo/Render/VideoRenderIOS.h"
#include "tests/ZODudu/WVideo/RenderTestSupport.h"
#include "tests/ZODudu/WVideo/VideoLogCapture.h"

namespace {

TEST(RenderWithoutGL, NothingIsDrawnAndNothingBreaks) {
    rendertest::UseSoftwareRasteriser();
    wvideotest::VideoLogCapture log;
    auto window = zmplatform::UIView::create(zmplatform::CGRect{{0, 0}, {32, 24}});
    auto view = wvideo::VideoRenderEx::initWithParentView(window.get());
    EXPECT_EQ(log.Count("Unable to create an OpenGL ES 2.0 context."), 1);
    EXPECT_FALSE(view->hasDisplayProgram());
    EXPECT_EQ(view->superview(), window.get());
    EXPECT_FALSE(view->renderTextures(rendertest::FlatFrame(16, 16, {128, 128, 128}), {16, 16}));
    view->setFillMode(2);
    view->clean();
    window->setFrame(zmplatform::CGRect{{0, 0}, {20, 20}});
    EXPECT_EQ(view->drawable()->presentCount(), 0u);

    wvideo::CVideoRenderIOS render;
    ASSERT_TRUE(render.Init(window.get()));
    tagBITMAPINFOHEADER format{};
    format.biWidth = 16;
    format.biHeight = 16;
    format.biBitCount = 12;
    format.biCompression = kFourCCI420;
    format.biSizeImage = 16 * 16 * 3 / 2;
    ASSERT_TRUE(render.SetSourceFormat(format));
    std::vector<uint8_t> frame = rendertest::FlatFrame(16, 16, {128, 128, 128});
    render.Draw(frame.data(), uint32_t(frame.size()));
    EXPECT_EQ(wvideo::IOSRenderView_View(render.View())->framesDrawn(), 0);
    tagRECT rect{};
    render.GetWinRect(&rect);
    EXPECT_EQ(rect.right, 20);
    render.Release();
}

}  // namespace
