#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <gtest/gtest.h>
#include <libyuv/convert.h>

#include <memory>
#include <random>
#include <vector>

#include "ZODudu/WVideo/PreProcess/Filter/GLImageOesFilters.h"
#include "ZODudu/WVideo/PreProcess/Filter/OpenglesUtil.h"
#include "tests/ZODudu/WVideo/VideoLogCapture.h"
#include "tests/platform/gl/GLTestSupport.h"

namespace {

using namespace WVideo;
using Pixels = std::vector<uint8_t>;

using gltest::kQuadIndices;
using gltest::kQuadPositions;
using gltest::kQuadTexCoords;

// A camera texture: an RGBA picture behind an EGL image, bound as an external texture.
class CameraTexture {
public:
    CameraTexture(int width, int height, const Pixels& pixels) {
        auto createImage = reinterpret_cast<PFNEGLCREATEIMAGEKHRPROC>(eglGetProcAddress("eglCreateImageKHR"));
        using BindImage = void (*)(GLenum target, void* image);
        auto bindImage = reinterpret_cast<BindImage>(eglGetProcAddress("glEGLImageTargetTexture2DOES"));
        m_destroyImage = reinterpret_cast<PFNEGLDESTROYIMAGEKHRPROC>(eglGetProcAddress("eglDestroyImageKHR"));
        m_source = gltest::MakeTexture(width, height, pixels);
        m_display = eglGetCurrentDisplay();
        m_image = createImage(m_display, eglGetCurrentContext(), EGL_GL_TEXTURE_2D_KHR,
                              reinterpret_cast<EGLClientBuffer>(uintptr_t(m_source)), nullptr);
        glGenTextures(1, &m_external);
        glBindTexture(kGLTextureExternalOES, m_external);
        bindImage(kGLTextureExternalOES, m_image);
        glTexParameteri(kGLTextureExternalOES, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(kGLTextureExternalOES, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindTexture(kGLTextureExternalOES, 0);
    }
    ~CameraTexture() {
        glDeleteTextures(1, &m_external);
        m_destroyImage(m_display, m_image);
        glDeleteTextures(1, &m_source);
    }
    GLuint name() const { return m_external; }
    bool ok() const { return m_image != EGL_NO_IMAGE_KHR && glGetError() == GL_NO_ERROR; }

private:
    PFNEGLDESTROYIMAGEKHRPROC m_destroyImage;
    EGLDisplay m_display;
    EGLImageKHR m_image;
    GLuint m_source = 0;
    GLuint m_external = 0;
};

// Pixels of one colour each, as letters: a 2 x 2 picture A B / C D in memory order.
const uint8_t kColours[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};

Pixels Picture(const std::vector<int>& letters) {
    Pixels p;
    for (int l : letters) p.insert(p.end(), kColours[l], kColours[l] + 4);
    return p;
}

std::vector<int> Letters(const Pixels& p) {
    std::vector<int> letters;
    for (size_t i = 0; i < p.size(); i += 4) {
        int found = -1;
        for (int l = 0; l < 4; ++l)
            if (std::equal(kColours[l], kColours[l] + 4, &p[i])) found = l;
        letters.push_back(found);
    }
    return letters;
}

class CameraTextureFilters : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(gl.ok); }
    void* Context() { return &gl.context; }
    gltest::ScopedContext gl;
};

constexpr int A = 0, B = 1, C = 2, D = 3;

TEST_F(CameraTextureFilters, ReadMirrorsTheCameraPicture) {
    CameraTexture camera(2, 2, Picture({A, B, C, D}));
    ASSERT_TRUE(camera.ok());
    GLImageOesReadFilter read(Context());
    ASSERT_TRUE(read.Init());
    read.SetPictureSize(2, 2);
    read.InitFrameBuffer(2, 2);
    const GLuint out = read.DrawToTexture(camera.name(), kQuadPositions, kQuadTexCoords, kQuadIndices);
    // Left and right swapped; the quad turns the rows over as every draw does.
    EXPECT_EQ(Letters(gltest::ReadTexture(out, 2, 2)), (std::vector<int>{D, C, B, A}));
}

TEST_F(CameraTextureFilters, ReadMovesItsViewportOnceTheMarkerShows) {
    struct Case {
        int width, height;
        uint8_t green;
        int shift;
    };
    const Case cases[] = {{352, 288, 0x87, 119}, {288, 352, 0x87, 119}, {352, 288, 0x86, 0}, {320, 240, 0x87, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " green " << int(c.green));
        CameraTexture camera(c.width, c.height, gltest::Flat(c.width, c.height, 10, c.green, 10));
        ASSERT_TRUE(camera.ok());
        GLImageOesReadFilter read(Context());
        read.Init();
        read.SetPictureSize(c.width, c.height);
        read.InitFrameBuffer(c.width, c.height);
        EXPECT_EQ(read.ViewportShift(), 0);
        read.DrawToTexture(camera.name(), kQuadPositions, kQuadTexCoords, kQuadIndices);
        EXPECT_EQ(read.ViewportShift(), c.shift);
    }
}

TEST_F(CameraTextureFilters, RenderRotatesFlipsAndCrops) {
    wvideotest::VideoLogCapture log;
    CameraTexture camera(2, 2, Picture({A, B, C, D}));
    ASSERT_TRUE(camera.ok());
    GLImageOesRenderFilter render(Context());
    ASSERT_TRUE(render.Init());
    render.SetPictureSize(2, 2);
    render.InitFrameBufferEncode(2, 2);
    EXPECT_EQ(log.Count("GLImageOesRenderFilter m_matrixHandle["), 1);
    EXPECT_EQ(log.Count("initFrameBufferEncode:mFrameWidth[2],mFrameHeight[2],FboId["), 1);
    auto draw = [&] { return Letters(gltest::ReadTexture(render.DrawToTexture(camera.name(), kQuadPositions, kQuadTexCoords, kQuadIndices), 2, 2)); };

    // Rotation 0 turns the quad by pi; a flip of both axes undoes it, leaving a plain draw.
    struct FlipCase {
        int flip;
        std::vector<int> expected;
    };
    const FlipCase flips[] = {{kGLFlipNone, {B, A, D, C}},
                              {kGLFlipHorizontal, {A, B, C, D}},
                              {kGLFlipVertical, {D, C, B, A}},
                              {kGLFlipBoth, {C, D, A, B}}};
    for (const FlipCase& f : flips) {
        render.SetFlip(f.flip);
        EXPECT_EQ(draw(), f.expected) << "flip " << f.flip;
    }
    // 90 and 270 turn the picture a quarter either way: half a turn apart.
    render.SetFlip(kGLFlipNone);
    render.SetRotation(90);
    const std::vector<int> quarter = draw();
    render.SetRotation(270);
    const std::vector<int> threeQuarters = draw();
    EXPECT_EQ(quarter, (std::vector<int>{threeQuarters[3], threeQuarters[2], threeQuarters[1], threeQuarters[0]}));
    EXPECT_NE(quarter, (std::vector<int>{B, A, D, C}));

    // A region of interest of the picture fills the target: the left column of A B / C D, then
    // the half turn.
    render.SetRotation(0);
    render.SetRegionOfInterest(0, 0, 1, 2);
    EXPECT_EQ(draw(), (std::vector<int>{A, A, C, C}));
    render.SetRegionOfInterest(1, 0, 1, 2);
    EXPECT_EQ(draw(), (std::vector<int>{B, B, D, D}));
    render.SetRegionOfInterest(0, 1, 2, 1);
    EXPECT_EQ(draw(), (std::vector<int>{D, C, D, C}));
}

TEST_F(CameraTextureFilters, RendYUVSwapsItsTargetForQuarterTurnsAndReadsBack) {
    for (auto [degrees, w, h] : {std::tuple{0, 8, 4}, {90, 4, 8}, {180, 8, 4}, {270, 4, 8}}) {
        SCOPED_TRACE(degrees);
        CameraTexture camera(8, 4, gltest::Flat(8, 4, 40, 80, 120));
        GLImageOesRendYUVFilter filter(Context());
        filter.Init();
        filter.SetPictureSize(8, 4);
        filter.SetRotationDegrees(degrees);
        filter.InitFrameBufferEncode(8, 4);
        EXPECT_EQ(filter.FrameWidth(), w);
        EXPECT_EQ(filter.FrameHeight(), h);
        filter.SetReadBack(true);
        Pixels memory(8 * 4 * 4, 0);
        VideoFrame frame{};
        frame.data = memory.data();
        frame.length = uint32_t(memory.size());
        filter.DrawToTexture(camera.name(), kQuadPositions, kQuadTexCoords, kQuadIndices, &frame);
        EXPECT_EQ(memory, gltest::Flat(8, 4, 40, 80, 120));
    }
}

TEST_F(CameraTextureFilters, ReadI420PacksThePlanesOnTheGpu) {
    constexpr int kW = 16, kH = 8;
    Pixels picture(kW * kH * 4);
    std::mt19937 rng(3);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = i % 4 == 3 ? 255 : uint8_t(rng());
    GLuint input = gltest::MakeTexture(kW, kH, picture);
    GLImageOesReadI420Filter pack(Context());
    ASSERT_TRUE(pack.Init());
    pack.SetPictureSize(kW, kH);
    pack.InitFrameBuffer(kW, kH);
    pack.SetReadBack(true);
    Pixels planes(kW * kH * 3 / 2 + 1, 0xEE);
    VideoFrame frame{};
    frame.data = planes.data();
    frame.length = uint32_t(planes.size() - 1);
    pack.DrawToTexture(input, kQuadPositions, kQuadTexCoords, kQuadIndices, &frame);
    EXPECT_EQ(planes.back(), 0xEE);

    Pixels expected(kW * kH * 3 / 2);
    uint8_t* y = expected.data();
    uint8_t* u = y + kW * kH;
    uint8_t* v = u + kW * kH / 4;
    libyuv::ABGRToI420(picture.data(), kW * 4, y, kW, u, kW / 2, v, kW / 2, kW, kH);
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_NEAR(planes[i], expected[i], 2) << "byte " << i;

    // A frame too short for the planes is left alone.
    Pixels shortFrame(kW * kH * 3 / 2 - 1, 0xEE);
    frame.data = shortFrame.data();
    frame.length = uint32_t(shortFrame.size());
    pack.DrawToTexture(input, kQuadPositions, kQuadTexCoords, kQuadIndices, &frame);
    EXPECT_EQ(shortFrame, Pixels(shortFrame.size(), 0xEE));
    glDeleteTextures(1, &input);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(CameraTextureSlots, TheProcessorCreatesThemOnRequest) {
    gltest::UseSoftwareRasteriser();
    OpenglesProcess process;
    VideoFrame frame{};
    frame.width = 32;
    frame.height = 16;
    for (BEAUTY_FILTER_TYPE slot : {BEAUTY_FILTER_OES_READ, BEAUTY_FILTER_OES_RENDER, BEAUTY_FILTER_OES_REND_YUV,
                                    BEAUTY_FILTER_OES_READ_I420}) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(process.AddFilterInner(&frame, slot), 1);
        auto filter = process.Filter(slot);
        ASSERT_NE(filter, nullptr);
        EXPECT_TRUE(filter->IsInitialized());
        EXPECT_NE(filter->Program(), kGLNone);
        EXPECT_EQ(filter->FrameWidth(), 32);
        EXPECT_EQ(filter->ReadBack(), slot == BEAUTY_FILTER_OES_REND_YUV || slot == BEAUTY_FILTER_OES_READ_I420);
        EXPECT_EQ(process.RemoveFilterInner(slot), 1);
        EXPECT_EQ(process.Filter(slot), nullptr);
    }
    EXPECT_EQ(process.AddFilterInner(&frame, 10), 0);
    EXPECT_EQ(process.AddFilterInner(&frame, -1), 0);
}

}  // namespace
