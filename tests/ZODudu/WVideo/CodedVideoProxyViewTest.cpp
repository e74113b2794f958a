// The coded-video render proxy drawing through the platform renderer into a GL view (Mesa's
// software rasteriser): decoded pictures reach the view upright and in their colours.
#include <gtest/gtest.h>

#include "ZODudu/WVideo/Render/IOSRenderView.h"
#include "ZODudu/WVideo/Render/VideoRenderEx.h"
#include "ZODudu/WVideo/Render/VideoRenderIOS.h"
#include "ZODudu/WVideo/Render/render_proxy_coded_video.h"
#include "framecore/base/WTime.h"
#include "tests/ZODudu/WVideo/CodedVideoTestSupport.h"
#include "tests/ZODudu/WVideo/RenderTestSupport.h"

namespace {

class CodedProxyView : public rendertest::RenderFixture {
protected:
    void SetUp() override {
        rendertest::RenderFixture::SetUp();
        WBASELIB::TestClock::Install(true);
        WBASELIB::TestClock::Advance(100000);
    }
    void TearDown() override {
        WBASELIB::TestClock::Uninstall();
        rendertest::RenderFixture::TearDown();
    }
};

TEST_F(CodedProxyView, DecodedPicturesReachTheViewUpright) {
    const uint8_t luma[4] = {40, 110, 160, 220};
    zmtest::I420Picture picture = zmtest::MakeI420(64, 48);
    picture.bytes = rendertest::QuadrantFrame(64, 48, luma);
    codedtest::Stream stream(64, 48);
    ASSERT_TRUE(stream.Open());

    wvideo::BytesObjectPool pool;
    codedtest::OwnerEvents owner;
    auto window = zmplatform::UIView::create(zmplatform::CGRect{{0, 0}, {64, 48}});
    wvideo::RenderProxyCodecVideo proxy(4, window.get(), owner.Notify(), &pool, 12);
    proxy.SetDisplayMode(1);  // stretched over the view
    proxy.Open();
    auto* renderer = dynamic_cast<wvideo::CVideoRenderIOS*>(proxy.Renderer());
    ASSERT_NE(renderer, nullptr);
    auto view = wvideo::IOSRenderView_View(renderer->View());
    ASSERT_NE(view, nullptr);

    for (int i = 0; i < 3; ++i) {
        codedtest::Bytes frame = stream.EncodePicture(picture, false);
        VideoFrame f{};
        f.data = frame.data();
        f.length = uint32_t(frame.size());
        proxy.WriteFitAllType(&f);
        unsigned consumed = 0, next = 0;
        proxy.DoProcess(WBASELIB::GetTickCount(), &consumed, &next);
        WBASELIB::TestClock::Advance(66);
    }
    ASSERT_EQ(view->framesDrawn(), 3);
    EXPECT_EQ(owner.newPicture, 1);
    const zmplatform::PresentedImage image = view->drawable()->presentedImage();
    ASSERT_EQ(image.width, 64);
    const int at[4][2] = {{12, 10}, {52, 10}, {12, 38}, {52, 38}};
    for (int q = 0; q < 4; ++q) {
        int rgb[3];
        rendertest::ExpectedRgb({luma[q], 128, 128}, rgb);
        const uint8_t* p = rendertest::Pixel(image, at[q][0], at[q][1]);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], rgb[c], 12) << "quadrant " << q << " channel " << c;
    }
}

}  // namespace
