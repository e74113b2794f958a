// Run with Mesa's drivers out of reach (see CMakeLists.txt): no GL context can be made.
#include <gtest/gtest.h>

#include <vector>

#include "ZODudu/WVideo/PreProcess/Filter/OpenglesUtil.h"
#include "platform/Console.h"
#include "platform/gl/ESContext.h"
#include "tests/ZODudu/WVideo/VideoLogCapture.h"

namespace {

using namespace WVideo;

void AttachConsole(bool attach) { zmplatform::ConsoleSetSink(attach ? &zmtest::LogCapture::Sink : nullptr); }

TEST(BeautyWithoutGL, ContextFailureIsReportedAndFramesPassUnchanged) {
    {
        zmtest::LogCapture console(&AttachConsole);
        zmgl::ESContext context;
        EXPECT_FALSE(context.initWithFrame(zmgl::Rect{0, 0, 16, 16}));
        EXPECT_EQ(context.context(), nullptr);
        EXPECT_FALSE(context.makeContext());
        EXPECT_EQ(console.Count("create context failed!"), 1);
        EXPECT_EQ(IOSImgProcess_Create(nullptr, 16, 16), nullptr);
    }

    wvideotest::VideoLogCapture log;
    OpenglesProcess process;
    EXPECT_EQ(process.ContextHandle(), nullptr);
    EXPECT_EQ(log.Count("create context failed!"), 1);
    std::vector<uint8_t> camera(32 * 32 * 4, 77);
    std::vector<uint8_t> output(32 * 32 * 4, 0);
    VideoFrame in{};
    in.width = 32;
    in.height = 32;
    in.fourcc = kFourCCRGB;
    in.data = camera.data();
    in.length = uint32_t(camera.size());
    VideoFrame out = in;
    out.data = output.data();
    out.length = uint32_t(output.size());
    process.SetBeautyLevel(3);
    EXPECT_EQ(process.RunPreprocessWithOpengl(&in, &out), 0);
    EXPECT_EQ(in.fourcc, kFourCCRGB);
    EXPECT_EQ(in.length, camera.size());
    EXPECT_EQ(out.data, output.data());
    EXPECT_EQ(camera, std::vector<uint8_t>(camera.size(), 77));
    EXPECT_EQ(process.Filter(BEAUTY_FILTER_COMPLEXION), nullptr);
    EXPECT_EQ(process.AddFilterInner(&in, BEAUTY_FILTER_COMPLEXION), 0);
}

}  // namespace
