#include "ZODudu/WVideo/PreProcess/Filter/GLImageBeautyFilters.h"

#include <algorithm>
#include <cmath>

namespace WVideo {
namespace {

const char* const kComplexionFragmentShader =
    "precision highp float;\n"
    "varying vec2 textureCoordinate;\n"
    "uniform sampler2D inputTexture;\n"
    "uniform sampler2D grayTexture;\n"
    "uniform sampler2D lookupTexture;\n"
    "uniform float levelRangeInv;\n"
    "uniform float levelBlack;\n"
    "uniform float alpha;\n"
    "void main() {\n"
    "    vec3 c = texture2D(inputTexture, textureCoordinate).rgb;\n"
    "    c = clamp((c - vec3(levelBlack)) * levelRangeInv, 0.0, 1.0);\n"
    "    c.r = texture2D(grayTexture, vec2(c.r, 0.5)).r;\n"
    "    c.g = texture2D(grayTexture, vec2(c.g, 0.5)).g;\n"
    "    c.b = texture2D(grayTexture, vec2(c.b, 0.5)).b;\n"
    "    float blue = c.b * 15.0;\n"
    "    vec2 tile1;\n"
    "    tile1.y = floor(floor(blue) / 4.0);\n"
    "    tile1.x = floor(blue) - tile1.y * 4.0;\n"
    "    vec2 tile2;\n"
    "    tile2.y = floor(ceil(blue) / 4.0);\n"
    "    tile2.x = ceil(blue) - tile2.y * 4.0;\n"
    "    vec2 pos1 = tile1 * 0.25 + 0.5 / 64.0 + (0.25 - 1.0 / 64.0) * c.rg;\n"
    "    vec2 pos2 = tile2 * 0.25 + 0.5 / 64.0 + (0.25 - 1.0 / 64.0) * c.rg;\n"
    "    vec3 looked = mix(texture2D(lookupTexture, pos1).rgb, texture2D(lookupTexture, pos2).rgb, fract(blue));\n"
    "    gl_FragColor = vec4(mix(c, looked, alpha), 1.0);\n"
    "}\n";

const char* const kGaussPassVertexShader =
    "attribute vec4 aPosition;\n"
    "attribute vec4 aTextureCoord;\n"
    "uniform float texelWidthOffset;\n"
    "uniform float texelHeightOffset;\n"
    "varying vec2 blurCoordinates[11];\n"
    "void main() {\n"
    "    gl_Position = aPosition;\n"
    "    vec2 step = vec2(texelWidthOffset, texelHeightOffset);\n"
    "    blurCoordinates[0] = aTextureCoord.xy;\n"
    "    for (int i = 1; i <= 5; i++) {\n"
    "        blurCoordinates[2 * i - 1] = aTextureCoord.xy - float(i) * step;\n"
    "        blurCoordinates[2 * i] = aTextureCoord.xy + float(i) * step;\n"
    "    }\n"
    "}\n";

const char* const kGaussPassFragmentShader =
    "precision highp float;\n"
    "uniform sampler2D inputTexture;\n"
    "varying vec2 blurCoordinates[11];\n"
    "void main() {\n"
    "    vec4 centre = texture2D(inputTexture, blurCoordinates[0]);\n"
    "    vec3 sum = centre.rgb;\n"
    "    for (int i = 1; i < 11; i++) sum += texture2D(inputTexture, blurCoordinates[i]).rgb;\n"
    "    gl_FragColor = vec4(sum / 11.0, centre.a);\n"
    "}\n";

const char* const kHighPassFragmentShader =
    "precision highp float;\n"
    "varying vec2 textureCoordinate;\n"
    "uniform sampler2D inputTexture;\n"
    "uniform sampler2D blurTexture;\n"
    "void main() {\n"
    "    vec3 h = texture2D(inputTexture, textureCoordinate).rgb - texture2D(blurTexture, textureCoordinate).rgb;\n"
    "    gl_FragColor = vec4(clamp(2.0 * h * h * 24.0, 0.0, 1.0), 1.0);\n"
    "}\n";

const char* const kAdjustFragmentShader =
    "precision highp float;\n"
    "varying vec2 textureCoordinate;\n"
    "uniform sampler2D inputTexture;\n"
    "uniform sampler2D blurTexture;\n"
    "uniform sampler2D highPassBlurTexture;\n"
    "uniform float intensity;\n"
    "void main() {\n"
    "    vec4 input_ = texture2D(inputTexture, textureCoordinate);\n"
    "    vec4 blur = texture2D(blurTexture, textureCoordinate);\n"
    "    vec4 highPassBlur = texture2D(highPassBlurTexture, textureCoordinate);\n"
    "    float value = clamp((min(input_.b, blur.b) - 0.2) * 5.0, 0.0, 1.0);\n"
    "    float m = max(highPassBlur.r, max(highPassBlur.g, highPassBlur.b));\n"
    "    float strength = (1.0 - m / (m + 0.2)) * value * intensity;\n"
    "    gl_FragColor = vec4(mix(input_.rgb, blur.rgb, strength), 1.0);\n"
    "}\n";

const char* const kI420InputFragmentShader =
    "precision highp float;\n"
    "varying vec2 textureCoordinate;\n"
    "uniform sampler2D inputTexturey;\n"
    "uniform sampler2D inputTextureu;\n"
    "uniform sampler2D inputTexturev;\n"
    "void main() {\n"
    "    float y = texture2D(inputTexturey, textureCoordinate).r;\n"
    "    float u = texture2D(inputTextureu, textureCoordinate).r - 0.5;\n"
    "    float v = texture2D(inputTexturev, textureCoordinate).r - 0.5;\n"
    "    gl_FragColor = vec4(y + 1.13983 * v, y - 0.39465 * u - 0.58060 * v, y + 2.03211 * u, 1.0);\n"
    "}\n";

// Tone curve offsets: curve(i) = i + offset over [first, last].
struct CurveRun {
    int first;
    int last;
    int offset;
};
constexpr CurveRun kCurveRuns[] = {
    {0, 15, 0},    {16, 37, 1},   {38, 38, 2},   {39, 39, 1},   {40, 61, 2},   {62, 71, 3},   {72, 92, 4},
    {93, 100, 5},  {101, 108, 6}, {109, 110, 5}, {111, 112, 6}, {113, 176, 5}, {177, 177, 4}, {178, 178, 5},
    {179, 203, 4}, {204, 212, 3}, {213, 229, 2}, {230, 246, 1}, {247, 255, 0},
};

// Fixed entries of the whitening table: (red, green, blue) on 0..15 -> stored bytes.
struct TableAnchor {
    int r, g, b;
    uint8_t out[3];
};
constexpr TableAnchor kTableAnchors[] = {
    {0, 0, 0, {0, 0, 0}},          {0, 0, 1, {3, 4, 21}},         {8, 8, 8, {160, 170, 172}},
    {12, 8, 6, {219, 169, 147}},   {13, 9, 7, {228, 183, 163}},   {15, 0, 0, {251, 5, 23}},
    {0, 15, 0, {10, 233, 37}},     {0, 0, 15, {48, 57, 229}},     {15, 15, 0, {239, 251, 115}},
    {15, 15, 15, {242, 249, 251}},
};

size_t TableTexel(int r, int g, int b) {
    const int x = r + 16 * (b % 4);
    const int y = g + 16 * (b / 4);
    return size_t(y * 64 + x) * 4;
}

void BindUnit(int unit, GLuint texture, GLint sampler) {
    glActiveTexture(GL_TEXTURE0 + GLenum(unit));
    glBindTexture(GL_TEXTURE_2D, texture == kGLNone ? 0 : texture);
    if (sampler >= 0) glUniform1i(sampler, unit);
}

void UnbindUnits(int from, int to) {
    for (int unit = to; unit >= from; --unit) {
        glActiveTexture(GL_TEXTURE0 + GLenum(unit));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
}

}  // namespace

// ---- whitening ----

GLImageBeautyComplexionFilter::GLImageBeautyComplexionFilter(void* context)
    : GLImageFilter(context, kGLPlainVertexShader, kComplexionFragmentShader) {}

GLImageBeautyComplexionFilter::~GLImageBeautyComplexionFilter() {
    if (!MakeCurrent()) return;
    if (m_grayTexture != kGLNone) glDeleteTextures(1, &m_grayTexture);
    if (m_lookupTexture != kGLNone) glDeleteTextures(1, &m_lookupTexture);
}

std::vector<uint8_t> GLImageBeautyComplexionFilter::ToneCurveTexels() {
    std::vector<uint8_t> texels(256 * 4);
    for (const CurveRun& run : kCurveRuns) {
        for (int i = run.first; i <= run.last; ++i) {
            const uint8_t v = uint8_t(std::min(255, i + run.offset));
            texels[size_t(i) * 4 + 0] = v;
            texels[size_t(i) * 4 + 1] = v;
            texels[size_t(i) * 4 + 2] = v;
            texels[size_t(i) * 4 + 3] = 255;
        }
    }
    return texels;
}

std::vector<uint8_t> GLImageBeautyComplexionFilter::WhiteningTableTexels() {
    // Each channel lifted in the mid-tones (x + k x (1 - x)) and, towards the highlights, red
    // held back more than green and blue (- d x^3), so light tones turn slightly cooler.
    constexpr double kLift[3] = {0.38, 0.53, 0.55};
    constexpr double kHold[3] = {0.051, 0.024, 0.016};
    std::vector<uint8_t> texels(64 * 64 * 4);
    for (int b = 0; b < 16; ++b) {
        for (int g = 0; g < 16; ++g) {
            for (int r = 0; r < 16; ++r) {
                const double in[3] = {r / 15.0, g / 15.0, b / 15.0};
                const size_t at = TableTexel(r, g, b);
                for (int c = 0; c < 3; ++c) {
                    const double x = in[c];
                    const double y = x + kLift[c] * x * (1.0 - x) - kHold[c] * x * x * x;
                    texels[at + size_t(c)] = uint8_t(std::lround(std::clamp(y, 0.0, 1.0) * 255.0));
                }
                texels[at + 3] = 255;
            }
        }
    }
    for (const TableAnchor& a : kTableAnchors) {
        const size_t at = TableTexel(a.r, a.g, a.b);
        for (int c = 0; c < 3; ++c) texels[at + size_t(c)] = a.out[c];
    }
    return texels;
}

bool GLImageBeautyComplexionFilter::Init() {
    const bool built = GLImageFilter::Init();
    if (!MakeCurrent()) return built;
    if (m_program != kGLNone) {
        m_graySampler = glGetUniformLocation(m_program, "grayTexture");
        m_lookupSampler = glGetUniformLocation(m_program, "lookupTexture");
        m_levelRangeInv = glGetUniformLocation(m_program, "levelRangeInv");
        m_levelBlack = glGetUniformLocation(m_program, "levelBlack");
        m_alpha = glGetUniformLocation(m_program, "alpha");
    }
    if (m_grayTexture == kGLNone) m_grayTexture = CreateTexture(256, 1, ToneCurveTexels().data(), GL_LINEAR);
    if (m_lookupTexture == kGLNone) m_lookupTexture = CreateTexture(64, 64, WhiteningTableTexels().data(), GL_LINEAR);
    return built;
}

bool GLImageBeautyComplexionFilter::ReplaceLookupTable(const std::vector<uint8_t>& texels) {
    if (texels.size() != 64 * 64 * 4 || m_lookupTexture == kGLNone || !MakeCurrent()) return false;
    glBindTexture(GL_TEXTURE_2D, m_lookupTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

void GLImageBeautyComplexionFilter::BindExtras() {
    BindUnit(1, m_grayTexture, m_graySampler);
    BindUnit(2, m_lookupTexture, m_lookupSampler);
    if (m_levelRangeInv >= 0) glUniform1f(m_levelRangeInv, 1.0408159f);
    if (m_levelBlack >= 0) glUniform1f(m_levelBlack, 0.019607840f);
    if (m_alpha >= 0) glUniform1f(m_alpha, 0.5f);
}

void GLImageBeautyComplexionFilter::UnbindExtras() { UnbindUnits(1, 2); }

// ---- blur ----

GLImageGaussPassFilter::GLImageGaussPassFilter(void* context)
    : GLImageFilter(context, kGaussPassVertexShader, kGaussPassFragmentShader) {}

bool GLImageGaussPassFilter::Init() {
    const bool built = GLImageFilter::Init();
    if (m_program != kGLNone) {
        m_widthOffsetHandle = glGetUniformLocation(m_program, "texelWidthOffset");
        m_heightOffsetHandle = glGetUniformLocation(m_program, "texelHeightOffset");
    }
    return built;
}

void GLImageGaussPassFilter::SetDivisors(float widthDivisor, float heightDivisor) {
    m_texelWidthOffset = widthDivisor == 0.0f ? 0.0f : 1.0f / widthDivisor;
    m_texelHeightOffset = heightDivisor == 0.0f ? 0.0f : 1.0f / heightDivisor;
}

void GLImageGaussPassFilter::BindExtras() {
    if (m_widthOffsetHandle >= 0) glUniform1f(m_widthOffsetHandle, m_texelWidthOffset);
    if (m_heightOffsetHandle >= 0) glUniform1f(m_heightOffsetHandle, m_texelHeightOffset);
}

GLImageGaussianBlurFilter::GLImageGaussianBlurFilter(void* context)
    : GLImageFilter(context, kGLPlainVertexShader, kGLPassThroughFragmentShader) {
    m_passes[0] = std::make_unique<GLImageGaussPassFilter>(context);
    m_passes[1] = std::make_unique<GLImageGaussPassFilter>(context);
}

bool GLImageGaussianBlurFilter::Init() {
    const bool built = GLImageFilter::Init();
    const bool first = m_passes[0]->Init();
    const bool second = m_passes[1]->Init();
    return built && first && second;
}

void GLImageGaussianBlurFilter::SetPictureSize(int width, int height) {
    GLImageFilter::SetPictureSize(width, height);
    m_passes[0]->SetPictureSize(width, height);
    m_passes[1]->SetPictureSize(width, height);
}

void GLImageGaussianBlurFilter::InitFrameBuffer(int width, int height) {
    m_passes[0]->InitFrameBuffer(width, height);
    m_passes[1]->InitFrameBuffer(width, height);
    m_frameWidth = m_passes[1]->FrameWidth();
    m_frameHeight = m_passes[1]->FrameHeight();
}

GLuint GLImageGaussianBlurFilter::DrawToTexture(GLuint texture, const float* positions, const float* texCoords,
                                                const uint16_t* indices, VideoFrame* frame) {
    if (!m_filterEnable) return texture;
    const GLuint first = m_passes[0]->DrawToTexture(texture, positions, texCoords, indices);
    return m_passes[1]->DrawToTexture(first, positions, texCoords, indices, frame);
}

// ---- high pass ----

GLImageBeautyHighPassFilter::GLImageBeautyHighPassFilter(void* context)
    : GLImageFilter(context, kGLPlainVertexShader, kHighPassFragmentShader) {}

bool GLImageBeautyHighPassFilter::Init() {
    const bool built = GLImageFilter::Init();
    if (m_program != kGLNone) m_blurSampler = glGetUniformLocation(m_program, "blurTexture");
    return built;
}

void GLImageBeautyHighPassFilter::BindExtras() { BindUnit(1, m_blurTexture, m_blurSampler); }
void GLImageBeautyHighPassFilter::UnbindExtras() { UnbindUnits(1, 1); }

// ---- final mix ----

GLImageBeautyAdjustFilter::GLImageBeautyAdjustFilter(void* context)
    : GLImageFilter(context, kGLPlainVertexShader, kAdjustFragmentShader) {}

bool GLImageBeautyAdjustFilter::Init() {
    const bool built = GLImageFilter::Init();
    if (m_program != kGLNone) {
        m_blurSampler = glGetUniformLocation(m_program, "blurTexture");
        m_highPassBlurSampler = glGetUniformLocation(m_program, "highPassBlurTexture");
        m_intensityHandle = glGetUniformLocation(m_program, "intensity");
    }
    return built;
}

void GLImageBeautyAdjustFilter::BindExtras() {
    BindUnit(1, m_blurTexture, m_blurSampler);
    BindUnit(2, m_highPassBlurTexture, m_highPassBlurSampler);
    if (m_intensityHandle >= 0) glUniform1f(m_intensityHandle, m_intensity);
}

void GLImageBeautyAdjustFilter::UnbindExtras() { UnbindUnits(1, 2); }

// ---- input filters ----

std::shared_ptr<GLImageFilter> MakeRGBAInputFilter(void* context) {
    return std::make_shared<GLImageFilter>(context, kGLPlainVertexShader, kGLPassThroughFragmentShader);
}

std::shared_ptr<GLImageFilter> MakeI420InputFilter(void* context) {
    return std::make_shared<GLImageFilter>(context, kGLPlainVertexShader, kI420InputFragmentShader,
                                           GLInputFormat::I420);
}

std::shared_ptr<GLImageFilter> MakeShaderlessInputFilter(void* context) {
    return std::make_shared<GLImageFilter>(context, std::string(), std::string());
}

}  // namespace WVideo
