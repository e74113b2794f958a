#include <gtest/gtest.h>

#include <libyuv/convert.h>
#include <libyuv/convert_argb.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "ZODudu/WVideo/PreProcess/Filter/GLImageBeautyFilters.h"
#include "ZODudu/WVideo/PreProcess/Filter/OpenglesUtil.h"
#include "tests/ZODudu/WVideo/VideoLogCapture.h"
#include "tests/platform/gl/GLTestSupport.h"

namespace {

using namespace WVideo;
using Bytes = std::vector<uint8_t>;

// The video processor's output buffer: 32-bit pixels of up to 1920 x 1080.
constexpr uint32_t kOutputBytes = 8294400;

Bytes IdentityTexels() {
    Bytes table(64 * 64 * 4);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            uint8_t* t = &table[size_t(y * 64 + x) * 4];
            t[0] = uint8_t((x % 16) * 17);
            t[1] = uint8_t((y % 16) * 17);
            t[2] = uint8_t((4 * (y / 16) + x / 16) * 17);
            t[3] = 255;
        }
    }
    return table;
}

// A 32-bit camera frame (in) over its own buffer, and the processor's output buffer (out).
struct FramePair {
    FramePair(uint32_t width, uint32_t height, uint32_t fourcc, Bytes pixels)
        : camera(std::move(pixels)), output(kOutputBytes, 0) {
        in = VideoFrame{};
        in.width = width;
        in.height = height;
        in.fourcc = fourcc;
        in.data = camera.data();
        in.length = uint32_t(camera.size());
        out = VideoFrame{};
        out.width = width;
        out.height = height;
        out.fourcc = kFourCCI420;
        out.data = output.data();
        out.length = uint32_t(output.size());
    }
    Bytes camera;
    Bytes output;
    VideoFrame in;
    VideoFrame out;
};

Bytes FlatBGRA(int width, int height, uint8_t b, uint8_t g, uint8_t r) {
    return gltest::Flat(width, height, b, g, r);  // memory order B, G, R, A
}

Bytes ToI420(const Bytes& bgra, int width, int height) {
    Bytes i420(size_t(width * height * 3 / 2));
    uint8_t* y = i420.data();
    uint8_t* u = y + width * height;
    uint8_t* v = u + width * height / 4;
    libyuv::ARGBToI420(bgra.data(), width * 4, y, width, u, width / 2, v, width / 2, width, height);
    return i420;
}

void ExpectNear(const uint8_t* actual, const Bytes& expected, int tolerance) {
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_NEAR(actual[i], expected[i], tolerance) << "byte " << i;
}

class BeautyProcess : public ::testing::Test {
protected:
    void SetUp() override {
        gltest::UseSoftwareRasteriser();
        process = std::make_unique<OpenglesProcess>();
        ASSERT_NE(process->ContextHandle(), nullptr);
    }
    std::unique_ptr<OpenglesProcess> process;
};

TEST_F(BeautyProcess, LevelThreeCameraFrameBuildsTheChainAndLeavesAsI420) {
    FramePair f(640, 480, kFourCCRGB, FlatBGRA(640, 480, 90, 120, 200));
    EXPECT_EQ(process->SetBeautyLevel(3), 1);
    ASSERT_EQ(process->RunPreprocessWithOpengl(&f.in, &f.out), 1);

    for (BEAUTY_FILTER_TYPE slot = 0; slot < kBeautyFilterSlots; ++slot) {
        const bool used = slot >= 2 && slot != 7 && slot != 8;
        EXPECT_EQ(process->Filter(slot) != nullptr, used) << "slot " << slot;
    }
    for (BEAUTY_FILTER_TYPE slot : {BEAUTY_FILTER_COMPLEXION, BEAUTY_FILTER_ADJUST, BEAUTY_FILTER_INPUT}) {
        EXPECT_EQ(process->Filter(slot)->FrameWidth(), 640) << slot;
        EXPECT_EQ(process->Filter(slot)->FrameHeight(), 480) << slot;
    }
    for (BEAUTY_FILTER_TYPE slot : {BEAUTY_FILTER_GAUSSIAN_BLUR, BEAUTY_FILTER_GAUSSIAN_BLUR2}) {
        auto* blur = dynamic_cast<GLImageGaussianBlurFilter*>(process->Filter(slot).get());
        ASSERT_NE(blur, nullptr);
        for (int pass : {0, 1}) {
            EXPECT_EQ(blur->Pass(pass).FrameWidth(), 448);
            EXPECT_EQ(blur->Pass(pass).FrameHeight(), 336);
            EXPECT_EQ(blur->Pass(pass).PictureWidth(), 640);
        }
        EXPECT_FLOAT_EQ(blur->Pass(0).TexelHeightOffset(), 1.0f / 336);
        EXPECT_FLOAT_EQ(blur->Pass(0).TexelWidthOffset(), 0.0f);
        EXPECT_FLOAT_EQ(blur->Pass(1).TexelWidthOffset(), 1.0f / 448);
    }
    EXPECT_EQ(process->Filter(BEAUTY_FILTER_HIGH_PASS)->FrameWidth(), 448);
    EXPECT_EQ(process->Filter(BEAUTY_FILTER_HIGH_PASS)->FrameHeight(), 336);
    EXPECT_TRUE(process->Filter(BEAUTY_FILTER_ADJUST)->ReadBack());
    // The level set before the first frame reached the final mix made at that frame.
    auto* adjust = dynamic_cast<GLImageBeautyAdjustFilter*>(process->Filter(BEAUTY_FILTER_ADJUST).get());
    ASSERT_NE(adjust, nullptr);
    EXPECT_FLOAT_EQ(adjust->Intensity(), 0.4f);

    EXPECT_EQ(f.in.fourcc, kFourCCI420);
    EXPECT_EQ(f.in.length, 460800u);
    EXPECT_EQ(f.in.data, f.camera.data());
    EXPECT_EQ(f.out.data, f.camera.data());
    EXPECT_EQ(process->ChainBuilds(), 1);
}

TEST_F(BeautyProcess, FlatGreyLeavesAsTheWhitenedGrey) {
    process->SetWhiteningLookupTable(IdentityTexels());
    for (int level : {3, 5}) {
        SCOPED_TRACE(level);
        FramePair f(64, 48, kFourCCRGB, FlatBGRA(64, 48, 128, 128, 128));
        process->SetBeautyLevel(level);
        ASSERT_EQ(process->RunPreprocessWithOpengl(&f.in, &f.out), 1);
        // Blur and high pass change nothing on a flat picture: only the curve's +5 remains.
        ExpectNear(f.camera.data(), ToI420(FlatBGRA(64, 48, 133, 133, 133), 64, 48), 2);
    }
}

TEST_F(BeautyProcess, PlanarInputKeepsItsColours) {
    process->SetWhiteningLookupTable(IdentityTexels());
    process->SetBeautyLevel(0);
    // Primaries pass levels and curve unchanged; with the identity table the picture comes back.
    struct Case {
        const char* name;
        uint8_t b, g, r;
    };
    const Case cases[] = {{"red", 0, 0, 255}, {"blue", 255, 0, 0}, {"yellow", 0, 255, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes planar = ToI420(FlatBGRA(32, 16, c.b, c.g, c.r), 32, 16);
        Bytes buffer = planar;
        FramePair f(32, 16, kFourCCI420, buffer);
        ASSERT_EQ(process->RunPreprocessWithOpengl(&f.in, &f.out), 1);
        EXPECT_EQ(f.in.fourcc, kFourCCI420);
        EXPECT_EQ(f.in.length, planar.size());
        ExpectNear(f.camera.data(), planar, 3);
    }
}

TEST_F(BeautyProcess, ThirtyTwoBitFourCCsConvertFromAPictureOfTheirOwn) {
    process->SetWhiteningLookupTable(IdentityTexels());
    process->SetBeautyLevel(4);
    constexpr int kW = 64, kH = 64;
    Bytes picture(size_t(kW * kH * 4));
    std::mt19937 rng(7);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = i % 4 == 3 ? 255 : uint8_t(40 + rng() % 180);

    // The camera's form: read back into the output buffer, converted into the frame.
    FramePair camera(kW, kH, kFourCCRGB, picture);
    ASSERT_EQ(process->RunPreprocessWithOpengl(&camera.in, &camera.out), 1);
    const Bytes expected(camera.camera.begin(), camera.camera.begin() + kW * kH * 3 / 2);
    for (uint32_t fourcc : {kFourCCBGRA, kFourCCRGBA}) {
        FramePair f(kW, kH, fourcc, picture);
        f.out.data = nullptr;  // not needed: the frame's own buffer holds the picture
        f.out.length = 0;
        ASSERT_EQ(process->RunPreprocessWithOpengl(&f.in, &f.out), 1);
        EXPECT_EQ(Bytes(f.camera.begin(), f.camera.begin() + kW * kH * 3 / 2), expected);
        EXPECT_EQ(f.out.data, f.camera.data());
    }
}

// Mean difference of horizontally neighbouring luma samples over rows [from, to).
double LumaContrast(const uint8_t* y, int width, int from, int to) {
    double sum = 0;
    int n = 0;
    for (int row = from; row < to; ++row) {
        for (int x = 4; x + 1 < width - 4; ++x) {
            sum += std::abs(int(y[row * width + x]) - int(y[row * width + x + 1]));
            ++n;
        }
    }
    return sum / n;
}

TEST_F(BeautyProcess, DetailStopsSmoothingWhereItIsAndThePictureStaysUpright) {
    // Top half bright and flat, bottom half a fine bright checker: the detail map must fall on
    // the checker (which then keeps most of its contrast), and the top must stay on top.
    constexpr int kW = 64, kH = 64;
    Bytes picture = FlatBGRA(kW, kH, 200, 200, 200);
    for (int y = kH / 2; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const uint8_t v = (x + y) % 2 ? 150 : 250;
            uint8_t* p = &picture[size_t(y * kW + x) * 4];
            p[0] = p[1] = p[2] = v;
        }
    }
    const Bytes original = ToI420(picture, kW, kH);
    process->SetWhiteningLookupTable(IdentityTexels());
    process->SetBeautyLevel(5);
    FramePair f(kW, kH, kFourCCRGB, picture);
    ASSERT_EQ(process->RunPreprocessWithOpengl(&f.in, &f.out), 1);
    const double before = LumaContrast(original.data(), kW, kH / 2 + 8, kH - 4);
    const double after = LumaContrast(f.camera.data(), kW, kH / 2 + 8, kH - 4);
    EXPECT_GT(before, 60.0);
    EXPECT_GT(after, 0.5 * before) << "the checker was smoothed as if it were flat";
    EXPECT_LT(LumaContrast(f.camera.data(), kW, 4, kH / 2 - 8), 1.0) << "the flat half moved";
}

TEST_F(BeautyProcess, SizeChangeRebuildsTheChainOnce) {
    for (auto [w, h, builds] : {std::tuple{64, 48, 1}, {64, 48, 1}, {128, 72, 2}, {128, 72, 2}}) {
        FramePair f(w, h, kFourCCRGB, FlatBGRA(w, h, 100, 100, 100));
        process->SetBeautyLevel(2);
        ASSERT_EQ(process->RunPreprocessWithOpengl(&f.in, &f.out), 1);
        EXPECT_EQ(process->ChainBuilds(), builds);
        EXPECT_EQ(process->Filter(BEAUTY_FILTER_COMPLEXION)->FrameWidth(), w);
        auto* blur = dynamic_cast<GLImageGaussianBlurFilter*>(process->Filter(BEAUTY_FILTER_GAUSSIAN_BLUR).get());
        EXPECT_EQ(blur->Pass(1).FrameWidth(), int(0.7f * float(w)));
        EXPECT_EQ(blur->Pass(1).FrameHeight(), int(0.7f * float(h)));
        auto* adjust = dynamic_cast<GLImageBeautyAdjustFilter*>(process->Filter(BEAUTY_FILTER_ADJUST).get());
        EXPECT_FLOAT_EQ(adjust->Intensity(), 0.2f);
    }
}

TEST_F(BeautyProcess, BeautyLevelsGiveTheirIntensities) {
    const std::pair<int, float> levels[] = {{0, 0.0f}, {1, 0.1f},  {2, 0.2f}, {3, 0.4f},
                                            {4, 0.45f}, {5, 0.65f}, {9, 0.1f}, {-1, 0.1f}};
    FramePair f(16, 16, kFourCCRGB, FlatBGRA(16, 16, 1, 2, 3));
    ASSERT_EQ(process->RunPreprocessWithOpengl(&f.in, &f.out), 1);
    auto* adjust = dynamic_cast<GLImageBeautyAdjustFilter*>(process->Filter(BEAUTY_FILTER_ADJUST).get());
    ASSERT_NE(adjust, nullptr);
    for (auto [level, intensity] : levels) {
        EXPECT_EQ(process->SetBeautyLevel(level), 1);
        EXPECT_FLOAT_EQ(process->Intensity(), intensity) << level;
        EXPECT_FLOAT_EQ(adjust->Intensity(), intensity) << level;
    }
}

TEST_F(BeautyProcess, FramesItCannotTakePassUnchanged) {
    wvideotest::VideoLogCapture log;
    struct Case {
        const char* name;
        uint32_t width, height, fourcc;
        size_t inBytes;
        uint32_t outBytes;
    };
    const Case cases[] = {
        {"zero width", 0, 16, kFourCCRGB, 1024, kOutputBytes},
        {"zero height", 16, 0, kFourCCRGB, 1024, kOutputBytes},
        {"NV21", 16, 16, kFourCCNV21, 1024, kOutputBytes},
        {"H.264", 16, 16, kFourCCH264, 1024, kOutputBytes},
        {"YUY2", 16, 16, kFourCCYUY2, 1024, kOutputBytes},
        {"32-bit frame shorter than its picture", 16, 16, kFourCCRGB, 1023, kOutputBytes},
        {"planar frame shorter than its picture", 16, 16, kFourCCI420, 383, kOutputBytes},
        {"output buffer too small", 16, 16, kFourCCRGB, 1024, 1023},
        {"above 1920 x 1080", 1920, 1088, kFourCCRGB, 1920u * 1088 * 4, kOutputBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes camera(c.inBytes, 0x5A);
        Bytes output(c.outBytes, 0xA5);
        VideoFrame in{};
        in.width = c.width;
        in.height = c.height;
        in.fourcc = c.fourcc;
        in.data = camera.data();
        in.length = uint32_t(camera.size());
        VideoFrame out = in;
        out.data = output.data();
        out.length = c.outBytes;
        const VideoFrame before = in;
        EXPECT_EQ(process->RunPreprocessWithOpengl(&in, &out), 0);
        EXPECT_EQ(std::memcmp(&in, &before, sizeof in), 0);
        EXPECT_EQ(out.data, output.data());
        EXPECT_EQ(camera, Bytes(c.inBytes, 0x5A));
        EXPECT_EQ(output, Bytes(c.outBytes, 0xA5));
    }
    EXPECT_EQ(process->RunPreprocessWithOpengl(nullptr, nullptr), 0);
    EXPECT_EQ(log.Count("passed without beauty"), 1) << "logged once";
    EXPECT_EQ(process->ChainBuilds(), 0);
}

TEST_F(BeautyProcess, ConstructionFramesAndTeardownMayUseDifferentThreads) {
    FramePair f(32, 32, kFourCCRGB, FlatBGRA(32, 32, 60, 90, 160));
    int result = 0;
    std::thread([&] {
        process->SetBeautyLevel(3);
        result = process->RunPreprocessWithOpengl(&f.in, &f.out);
    }).join();
    EXPECT_EQ(result, 1);
    FramePair g(32, 32, kFourCCRGB, FlatBGRA(32, 32, 60, 90, 160));
    EXPECT_EQ(process->RunPreprocessWithOpengl(&g.in, &g.out), 1);
    EXPECT_EQ(g.camera, f.camera);
    std::thread([&] { process.reset(); }).join();
}

TEST_F(BeautyProcess, TeardownDeletesEveryObjectWithItsContextCurrent) {
    FramePair f(32, 24, kFourCCRGB, FlatBGRA(32, 24, 60, 90, 160));
    process->SetBeautyLevel(3);
    ASSERT_EQ(process->RunPreprocessWithOpengl(&f.in, &f.out), 1);
    std::vector<GLuint> programs, textures, framebuffers;
    auto collect = [&](GLImageFilter& filter) {
        if (filter.Program() != kGLNone) programs.push_back(filter.Program());
        textures.push_back(filter.FrameBufferTexture());
        framebuffers.push_back(filter.FrameBuffer());
    };
    for (BEAUTY_FILTER_TYPE slot : {2, 3, 4, 5, 6, 9}) {
        auto filter = process->Filter(slot);
        ASSERT_NE(filter, nullptr) << slot;
        if (auto* blur = dynamic_cast<GLImageGaussianBlurFilter*>(filter.get())) {
            collect(blur->Pass(0));
            collect(blur->Pass(1));
            programs.push_back(blur->Program());
        } else {
            collect(*filter);
        }
        if (auto* whitening = dynamic_cast<GLImageBeautyComplexionFilter*>(filter.get())) {
            textures.push_back(whitening->GrayTexture());
            textures.push_back(whitening->LookupTexture());
        }
    }
    textures.push_back(process->InputTexture());
    EXPECT_EQ(programs.size(), 10u);  // whitening, 2 x (blur + 2 passes), high pass, mix, input

    {
        // Another context current on the thread does not take the deletions.
        gltest::ScopedContext other;
        ASSERT_TRUE(other.ok);
        process->ReleaseChain();
    }
    ASSERT_EQ(IOSImgProcess_MakeContext(process->ContextHandle()), 1);
    for (GLuint p : programs) EXPECT_FALSE(glIsProgram(p)) << p;
    for (GLuint t : textures) EXPECT_FALSE(glIsTexture(t)) << t;
    for (GLuint fb : framebuffers) EXPECT_FALSE(glIsFramebuffer(fb)) << fb;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    IOSImgProcess_Destroy(process->ContextHandle());
}

}  // namespace
