#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ZODudu/WVideo/PreProcess/Filter/GLImageBeautyFilters.h"
#include "tests/ZODudu/WVideo/VideoLogCapture.h"
#include "tests/platform/gl/GLTestSupport.h"

namespace {

using namespace WVideo;
using Pixels = std::vector<uint8_t>;

using gltest::kQuadIndices;
using gltest::kQuadPositions;
using gltest::kQuadTexCoords;

// The identity colour table: texel (x, y) holds its own red, green and blue index times 17.
Pixels IdentityTable() {
    Pixels table(64 * 64 * 4);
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

const uint8_t* TableEntry(const Pixels& table, int r, int g, int b) {
    return &table[size_t((g + 16 * (b / 4)) * 64 + r + 16 * (b % 4)) * 4];
}

// A filter sized to one picture, drawing in the test's context; the frame's read back.
template <typename Filter>
std::unique_ptr<Filter> Sized(void* context, int width, int height) {
    auto filter = std::make_unique<Filter>(context);
    filter->Init();
    filter->SetPictureSize(width, height);
    filter->InitFrameBuffer(width, height);
    return filter;
}

Pixels DrawAndRead(GLImageFilter& filter, GLuint input, int width, int height) {
    GLuint out = filter.DrawToTexture(input, kQuadPositions, kQuadTexCoords, kQuadIndices);
    EXPECT_NE(out, input) << "the filter drew";
    return gltest::ReadTexture(out, width, height);
}

class BeautyFilters : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(gl.ok); }
    void* Context() { return &gl.context; }
    gltest::ScopedContext gl;
};

TEST_F(BeautyFilters, WhiteningTablesHoldTheFixedEntries) {
    const Pixels curve = GLImageBeautyComplexionFilter::ToneCurveTexels();
    ASSERT_EQ(curve.size(), 256u * 4);
    const std::pair<int, int> curvePoints[] = {{0, 0},     {15, 15},   {16, 17},   {38, 40},   {39, 40},
                                               {40, 42},   {62, 65},   {93, 98},   {101, 107}, {109, 114},
                                               {128, 133}, {177, 181}, {178, 183}, {204, 207}, {213, 215},
                                               {246, 247}, {247, 247}, {255, 255}};
    for (auto [in, out] : curvePoints) {
        EXPECT_EQ(curve[size_t(in) * 4], out) << in;
        EXPECT_EQ(curve[size_t(in) * 4 + 2], out) << in;
        EXPECT_EQ(curve[size_t(in) * 4 + 3], 255) << in;
    }

    struct Anchor {
        int r, g, b;
        uint8_t out[3];
    };
    const Anchor anchors[] = {
        {0, 0, 0, {0, 0, 0}},        {0, 0, 1, {3, 4, 21}},       {8, 8, 8, {160, 170, 172}},
        {12, 8, 6, {219, 169, 147}}, {13, 9, 7, {228, 183, 163}}, {15, 0, 0, {251, 5, 23}},
        {0, 15, 0, {10, 233, 37}},   {0, 0, 15, {48, 57, 229}},   {15, 15, 0, {239, 251, 115}},
        {15, 15, 15, {242, 249, 251}},
    };
    // What the GPU holds, read back from the filter's table texture.
    auto whitening = Sized<GLImageBeautyComplexionFilter>(Context(), 8, 8);
    const Pixels stored = gltest::ReadTexture(whitening->LookupTexture(), 64, 64);
    ASSERT_EQ(stored, GLImageBeautyComplexionFilter::WhiteningTableTexels());
    for (const Anchor& a : anchors) {
        const uint8_t* t = TableEntry(stored, a.r, a.g, a.b);
        EXPECT_EQ(Pixels(t, t + 4), (Pixels{a.out[0], a.out[1], a.out[2], 255})) << a.r << "," << a.g << "," << a.b;
    }
    // The other entries: lighter mid-tones, and highlights no warmer than they came in.
    for (int i = 3; i <= 12; ++i) {
        const uint8_t* t = TableEntry(stored, i, i, i);
        for (int c = 0; c < 3; ++c) EXPECT_GT(t[c], i * 17) << "grey " << i << " channel " << c;
    }
    for (int i = 10; i <= 15; ++i) {
        const uint8_t* t = TableEntry(stored, i, i, i);
        EXPECT_GE(t[2], t[0]) << "grey " << i;
    }
}

TEST_F(BeautyFilters, WhiteningKeepsBlackAndLiftsGreyThroughTheCurve) {
    auto whitening = Sized<GLImageBeautyComplexionFilter>(Context(), 8, 8);
    GLuint black = gltest::MakeTexture(8, 8, gltest::Flat(8, 8, 0, 0, 0));
    const Pixels blackOut = DrawAndRead(*whitening, black, 8, 8);
    for (size_t i = 0; i < blackOut.size(); i += 4)
        ASSERT_EQ(Pixels(&blackOut[i], &blackOut[i] + 4), (Pixels{0, 0, 0, 255})) << i / 4;

    // With the identity table only the levels and the curve act: 128 -> 128 -> 133.
    ASSERT_TRUE(whitening->ReplaceLookupTable(IdentityTable()));
    GLuint grey = gltest::MakeTexture(8, 8, gltest::Flat(8, 8, 128, 128, 128));
    const Pixels greyOut = DrawAndRead(*whitening, grey, 8, 8);
    for (size_t i = 0; i < greyOut.size(); ++i) EXPECT_NEAR(greyOut[i], i % 4 == 3 ? 255 : 133, 1) << i;
    EXPECT_FALSE(whitening->ReplaceLookupTable(Pixels(16)));

    // The built-in table lifts the mid-grey further.
    auto builtIn = Sized<GLImageBeautyComplexionFilter>(Context(), 8, 8);
    const Pixels lifted = DrawAndRead(*builtIn, grey, 8, 8);
    EXPECT_GT(lifted[0], 136);
    glDeleteTextures(1, &black);
    glDeleteTextures(1, &grey);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(BeautyFilters, BlurAveragesElevenTapsInEachDirection) {
    constexpr int kSize = 32;
    struct Case {
        const char* name;
        bool column;           // a white column, else a white row, through the middle
        float widthDivisor0;   // of the first pass
        float heightDivisor0;
    };
    // The first pass blurs along its divisor, the second across; a line along the first pass's
    // direction stays a line until the second pass spreads it.
    const Case cases[] = {{"vertical pass first, column", true, 0.0f, float(kSize)},
                          {"vertical pass first, row", false, 0.0f, float(kSize)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pixels line = gltest::Flat(kSize, kSize, 0, 0, 0);
        for (int i = 0; i < kSize; ++i) {
            const int x = c.column ? kSize / 2 : i;
            const int y = c.column ? i : kSize / 2;
            uint8_t* p = &line[size_t(y * kSize + x) * 4];
            p[0] = p[1] = p[2] = 220;
        }
        GLuint input = gltest::MakeTexture(kSize, kSize, line);
        GLImageGaussianBlurFilter blur(Context());
        blur.Init();
        blur.SetPictureSize(kSize, kSize);
        blur.Pass(0).SetDivisors(c.widthDivisor0, c.heightDivisor0);
        blur.Pass(1).SetDivisors(float(kSize), 0.0f);
        blur.InitFrameBuffer(kSize, kSize);
        EXPECT_FLOAT_EQ(blur.Pass(0).TexelHeightOffset(), 1.0f / kSize);
        EXPECT_FLOAT_EQ(blur.Pass(0).TexelWidthOffset(), 0.0f);
        // Both passes: column -> 11 columns of 20; row -> 11 rows by 11 columns averaging... each
        // pass averages 11 samples, so a row through both gives 220 / 11 = 20 in 11 rows.
        const Pixels out = DrawAndRead(blur, input, kSize, kSize);
        for (int y = 4; y < kSize - 4; ++y) {
            for (int x = 4; x < kSize - 4; ++x) {
                const int d = c.column ? x - kSize / 2 : y - kSize / 2;
                const int expected = d >= -5 && d <= 5 ? 20 : 0;
                ASSERT_NEAR(out[size_t(y * kSize + x) * 4], expected, 1) << "x " << x << " y " << y;
                ASSERT_EQ(out[size_t(y * kSize + x) * 4 + 3], 255);
            }
        }
        // The first pass alone: the column is untouched by a vertical blur, the row spread.
        const Pixels first = gltest::ReadTexture(blur.Pass(0).FrameBufferTexture(), kSize, kSize);
        const int mid = kSize / 2;
        const uint8_t onLine = first[size_t(mid * kSize + mid) * 4];
        EXPECT_NEAR(onLine, c.column ? 220 : 20, 1);
        glDeleteTextures(1, &input);
    }
}

TEST_F(BeautyFilters, HighPassSquaresTheDetail) {
    struct Case {
        uint8_t input, blur, expected;
    };
    // clamp(2 h h 24): h = 0 -> 0; 26 / 255 -> 0.499; 13 / 255 -> 0.125; 80 / 255 -> 1 (clamped); the sign of h
    // does not matter.
    const Case cases[] = {{100, 100, 0}, {126, 100, 127}, {100, 126, 127}, {113, 100, 32}, {180, 100, 255}};
    auto highPass = Sized<GLImageBeautyHighPassFilter>(Context(), 4, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.input) << " against " << int(c.blur));
        GLuint input = gltest::MakeTexture(4, 4, gltest::Flat(4, 4, c.input, c.input, c.input));
        GLuint blur = gltest::MakeTexture(4, 4, gltest::Flat(4, 4, c.blur, 0, c.blur));
        highPass->SetBlurTexture(blur);
        const Pixels out = DrawAndRead(*highPass, input, 4, 4);
        const double h = (int(c.input) - int(c.blur)) / 255.0;
        const int expectedGreen = int(std::min(1.0, 48.0 * (c.input / 255.0) * (c.input / 255.0)) * 255.0 + 0.5);
        EXPECT_NEAR(out[0], c.expected, 2) << "h " << h;
        EXPECT_NEAR(out[1], expectedGreen, 2);
        EXPECT_NEAR(out[2], c.expected, 2);
        EXPECT_EQ(out[3], 255);
        glDeleteTextures(1, &input);
        glDeleteTextures(1, &blur);
    }
}

TEST_F(BeautyFilters, AdjustSmoothsBrightFlatRegionsOnly) {
    struct Case {
        const char* name;
        uint8_t input, blur, highPass;
        float intensity;
        uint8_t expected;
    };
    // value = clamp((min(in.b, blur.b) - 0.2) * 5, 0, 1); strength = (1 - m / (m + 0.2)) * value
    // * intensity; out = mix(in, blur, strength).
    const Case cases[] = {
        {"intensity 0 keeps the whitened picture", 200, 100, 0, 0.0f, 200},
        {"bright and flat, full strength", 200, 100, 0, 1.0f, 104},
        {"blue below 0.2 in the picture is not smoothed", 40, 200, 0, 1.0f, 40},
        {"blue below 0.2 in the blur is not smoothed", 200, 40, 0, 1.0f, 200},
        {"detail of 0.2 halves the strength", 200, 100, 51, 1.0f, 152},
        {"level 3 intensity", 200, 100, 0, 0.4f, 162},
    };
    auto adjust = Sized<GLImageBeautyAdjustFilter>(Context(), 4, 4);
    EXPECT_FLOAT_EQ(adjust->Intensity(), 0.5f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GLuint input = gltest::MakeTexture(4, 4, gltest::Flat(4, 4, c.input, c.input, c.input));
        GLuint blur = gltest::MakeTexture(4, 4, gltest::Flat(4, 4, c.blur, c.blur, c.blur));
        GLuint detail = gltest::MakeTexture(4, 4, gltest::Flat(4, 4, 0, c.highPass, 0));
        adjust->SetBlurTexture(blur);
        adjust->SetHighPassBlurTexture(detail);
        adjust->SetIntensity(c.intensity);
        const Pixels out = DrawAndRead(*adjust, input, 4, 4);
        for (size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], i % 4 == 3 ? 255 : c.expected, 2) << i;
        glDeleteTextures(1, &input);
        glDeleteTextures(1, &blur);
        glDeleteTextures(1, &detail);
    }
}

TEST_F(BeautyFilters, ReadBackFillsOnlyAFrameThatHoldsThePicture) {
    auto pass = std::make_unique<GLImageFilter>(Context(), kGLPlainVertexShader, kGLPassThroughFragmentShader);
    pass->Init();
    pass->SetPictureSize(4, 2);
    pass->InitFrameBuffer(4, 2);
    Pixels picture = gltest::Flat(4, 2, 10, 20, 30);
    picture[4] = 200;  // the second pixel of the first row
    GLuint input = gltest::MakeTexture(4, 2, picture);
    Pixels memory(4 * 2 * 4 + 1, 0xEE);
    VideoFrame frame{};
    frame.width = 4;
    frame.height = 2;
    frame.data = memory.data();
    frame.length = 4 * 2 * 4 - 1;  // one byte short
    pass->SetReadBack(true);
    pass->DrawToTexture(input, kQuadPositions, kQuadTexCoords, kQuadIndices, &frame);
    EXPECT_EQ(memory, Pixels(memory.size(), 0xEE));

    frame.length = 4 * 2 * 4;
    pass->DrawToTexture(input, kQuadPositions, kQuadTexCoords, kQuadIndices, &frame);
    // Memory order; one draw turns the rows over (the quad's texture coordinates run from the
    // top), so a chain of two draws leaves a picture upright.
    Pixels turned(picture.begin() + 16, picture.end());
    turned.insert(turned.end(), picture.begin(), picture.begin() + 16);
    EXPECT_EQ(Pixels(memory.begin(), memory.end() - 1), turned);
    EXPECT_EQ(memory.back(), 0xEE);
    glDeleteTextures(1, &input);
}

TEST_F(BeautyFilters, FilterThatCannotDrawReturnsItsInput) {
    wvideotest::VideoLogCapture log;
    GLuint input = gltest::MakeTexture(4, 4, gltest::Flat(4, 4, 1, 2, 3));

    auto disabled = Sized<GLImageBeautyHighPassFilter>(Context(), 4, 4);
    disabled->SetEnable(false);
    EXPECT_EQ(disabled->DrawToTexture(input, kQuadPositions, kQuadTexCoords, kQuadIndices), input);

    auto unsized = std::make_unique<GLImageBeautyHighPassFilter>(Context());
    unsized->Init();
    EXPECT_EQ(unsized->DrawToTexture(input, kQuadPositions, kQuadTexCoords, kQuadIndices), input);
    EXPECT_EQ(unsized->DrawToTexture(kGLNone, kQuadPositions, kQuadTexCoords, kQuadIndices), kGLNone);
    EXPECT_EQ(log.Count("mFrameBuffers["), 2);

    // No shaders: never initialised, never drawn.
    auto shaderless = MakeShaderlessInputFilter(Context());
    EXPECT_FALSE(shaderless->Init());
    EXPECT_FALSE(shaderless->IsInitialized());
    shaderless->InitFrameBuffer(4, 4);
    EXPECT_EQ(shaderless->DrawToTexture(input, kQuadPositions, kQuadTexCoords, kQuadIndices), input);

    // A link failure: counted as initialised, no program, the linker's log in the video log.
    ::testing::internal::CaptureStdout();
    GLImageFilter unlinked(Context(), kGLPlainVertexShader,
                           "precision mediump float;\nvarying vec3 textureCoordinate;\n"
                           "void main() { gl_FragColor = vec4(textureCoordinate, 1.0); }\n");
    unlinked.Init();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(log.Count("Error linking program:\n"), 1) << log.All();
    EXPECT_TRUE(unlinked.IsInitialized());
    EXPECT_EQ(unlinked.Program(), kGLNone);
    glDeleteTextures(1, &input);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(BeautyFilters, DestructionDeletesEveryObjectInTheFilterContext) {
    gltest::UseSoftwareRasteriser();
    for (int kind = 0; kind < 5; ++kind) {
        SCOPED_TRACE(kind);
        ASSERT_TRUE(gl.context.makeContext());
        std::shared_ptr<GLImageFilter> filter;
        switch (kind) {
        case 0: filter = Sized<GLImageBeautyComplexionFilter>(Context(), 8, 8); break;
        case 1: filter = Sized<GLImageGaussianBlurFilter>(Context(), 8, 8); break;
        case 2: filter = Sized<GLImageBeautyHighPassFilter>(Context(), 8, 8); break;
        case 3: filter = Sized<GLImageBeautyAdjustFilter>(Context(), 8, 8); break;
        default:
            filter = MakeI420InputFilter(Context());
            filter->Init();
            filter->InitFrameBuffer(8, 8);
        }
        std::vector<GLuint> programs, textures, framebuffers;
        auto collect = [&](GLImageFilter& f) {
            programs.push_back(f.Program());
            textures.push_back(f.FrameBufferTexture());
            framebuffers.push_back(f.FrameBuffer());
        };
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
        for (GLuint p : programs) ASSERT_TRUE(glIsProgram(p));
        for (GLuint t : textures) ASSERT_TRUE(glIsTexture(t));
        for (GLuint f : framebuffers) ASSERT_TRUE(glIsFramebuffer(f));

        // Another context is current when the filter goes: it deletes in its own.
        gltest::ScopedContext other;
        ASSERT_TRUE(other.ok);
        filter.reset();
        ASSERT_TRUE(gl.context.makeContext());
        for (GLuint p : programs) EXPECT_FALSE(glIsProgram(p)) << p;
        for (GLuint t : textures) EXPECT_FALSE(glIsTexture(t)) << t;
        for (GLuint f : framebuffers) EXPECT_FALSE(glIsFramebuffer(f)) << f;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

}  // namespace
