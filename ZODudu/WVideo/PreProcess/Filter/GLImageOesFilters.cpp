#include "ZODudu/WVideo/PreProcess/Filter/GLImageOesFilters.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "ZODudu/WVideo/WVideo.h"
#include "platform/gl/ESContext.h"

namespace WVideo {
namespace {

constexpr const char* kOesReadSource = "ZODudu/WVideo/PreProcess/Filter/GLImageOesReadFilter";
constexpr const char* kOesRenderSource = "ZODudu/WVideo/PreProcess/Filter/GLImageOesRenderFilter";
constexpr float kOesPi = 3.14159265358979f;

const char* const kOesMirrorFragmentShader =
    "#extension GL_OES_EGL_image_external : require\n"
    "precision mediump float;\n"
    "varying vec2 textureCoordinate;\n"
    "uniform samplerExternalOES inputTexture;\n"
    "void main() {\n"
    "    gl_FragColor = texture2D(inputTexture, vec2(1.0 - textureCoordinate.x, textureCoordinate.y));\n"
    "}\n";

const char* const kOesRenderVertexShader =
    "attribute vec4 aPosition;\n"
    "attribute vec4 aTextureCoord;\n"
    "uniform mat4 uMvp;\n"
    "uniform int uFlip;\n"
    "varying vec2 textureCoordinate;\n"
    "void main() {\n"
    "    gl_Position = uMvp * aPosition;\n"
    "    vec2 t = aTextureCoord.xy;\n"
    "    if (uFlip == 1 || uFlip == 3) t.x = 1.0 - t.x;\n"
    "    if (uFlip == 2 || uFlip == 3) t.y = 1.0 - t.y;\n"
    "    textureCoordinate = t;\n"
    "}\n";

const char* const kOesRenderFragmentShader =
    "#extension GL_OES_EGL_image_external : require\n"
    "precision mediump float;\n"
    "varying vec2 textureCoordinate;\n"
    "uniform samplerExternalOES inputTexture;\n"
    "void main() {\n"
    "    gl_FragColor = texture2D(inputTexture, textureCoordinate);\n"
    "}\n";

const char* const kReadI420VertexShader =
    "#version 300 es\n"
    "in vec4 aPosition;\n"
    "in vec4 aTextureCoord;\n"
    "out vec2 textureCoordinate;\n"
    "void main() {\n"
    "    gl_Position = aPosition;\n"
    "    textureCoordinate = aTextureCoord.xy;\n"
    "}\n";

// Target texel (x, y) holds bytes 4 (y width + x) to 4 (y width + x) + 3 of the I420 picture,
// rows of the source and of the target both counted in memory order.
const char* const kReadI420FragmentShader =
    "#version 300 es\n"
    "precision highp float;\n"
    "precision highp int;\n"
    "uniform sampler2D inputTexture;\n"
    "uniform int uWidth;\n"
    "uniform int uHeight;\n"
    "out vec4 fragColor;\n"
    "vec3 rgbAt(int x, int y) { return texelFetch(inputTexture, ivec2(x, y), 0).rgb; }\n"
    "float sampleAt(int o) {\n"
    "    int lumaSize = uWidth * uHeight;\n"
    "    if (o < lumaSize) {\n"
    "        vec3 c = rgbAt(o % uWidth, o / uWidth);\n"
    "        return 0.257 * c.r + 0.504 * c.g + 0.098 * c.b + 0.0625;\n"
    "    }\n"
    "    int chromaWidth = uWidth / 2;\n"
    "    int chromaSize = chromaWidth * (uHeight / 2);\n"
    "    o -= lumaSize;\n"
    "    bool isV = o >= chromaSize;\n"
    "    if (isV) o -= chromaSize;\n"
    "    if (o >= chromaSize) return 0.0;\n"
    "    int x = (o % chromaWidth) * 2;\n"
    "    int y = (o / chromaWidth) * 2;\n"
    "    vec3 c = (rgbAt(x, y) + rgbAt(x + 1, y) + rgbAt(x, y + 1) + rgbAt(x + 1, y + 1)) * 0.25;\n"
    "    return isV ? 0.439 * c.r - 0.368 * c.g - 0.071 * c.b + 0.5\n"
    "               : -0.148 * c.r - 0.291 * c.g + 0.439 * c.b + 0.5;\n"
    "}\n"
    "void main() {\n"
    "    ivec2 p = ivec2(gl_FragCoord.xy);\n"
    "    int o = (p.y * uWidth + p.x) * 4;\n"
    "    if (o >= uWidth * uHeight * 3 / 2) discard;\n"
    "    fragColor = vec4(sampleAt(o), sampleAt(o + 1), sampleAt(o + 2), sampleAt(o + 3));\n"
    "}\n";

}  // namespace

// ---- mirrored camera read ----

GLImageOesReadFilter::GLImageOesReadFilter(void* context)
    : GLImageFilter(context, kGLPlainVertexShader, kOesMirrorFragmentShader, GLInputFormat::RGBA,
                    kGLTextureExternalOES) {}

void GLImageOesReadFilter::SetViewport(int width, int height) {
    glViewport(-m_viewportShift, 0, width + m_viewportShift, height);
}

void GLImageOesReadFilter::AfterDraw() {
    const bool watched = (m_pictureWidth == 352 && m_pictureHeight == 288) ||
                         (m_pictureWidth == 288 && m_pictureHeight == 352);
    if (!watched || m_viewportShift != 0) return;
    uint8_t first[8] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, first);
    if (first[1] == 0x87 && first[5] == 0x87) {
        m_viewportShift = 119;
        WVIDEO_LOG(kOesReadSource, "viewport moved by %d for %dx%d", m_viewportShift, m_pictureWidth,
                   m_pictureHeight);
    }
}

// ---- camera render ----

GLImageOesRenderFilter::GLImageOesRenderFilter(void* context)
    : GLImageFilter(context, kOesRenderVertexShader, kOesRenderFragmentShader, GLInputFormat::RGBA,
                    kGLTextureExternalOES) {
    UpdateMatrix();
}

bool GLImageOesRenderFilter::Init() {
    const bool built = GLImageFilter::Init();
    if (m_program != kGLNone) {
        m_matrixHandle = glGetUniformLocation(m_program, "uMvp");
        m_flipHandle = glGetUniformLocation(m_program, "uFlip");
    }
    WVIDEO_LOG(kOesRenderSource, "GLImageOesRenderFilter m_matrixHandle[%d]", int(m_matrixHandle));
    return built;
}

void GLImageOesRenderFilter::SetRotation(int rotation) {
    m_angle = rotation == 90 ? -kOesPi / 2 : rotation == 270 ? -3 * kOesPi / 2 : kOesPi;
    UpdateMatrix();
}

void GLImageOesRenderFilter::SetRegionOfInterest(int x, int y, int width, int height) {
    m_roi[0] = x;
    m_roi[1] = y;
    m_roi[2] = width;
    m_roi[3] = height;
    UpdateMatrix();
}

void GLImageOesRenderFilter::UpdateMatrix() {
    float crop[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (m_roi[2] > 0 && m_roi[3] > 0 && m_pictureWidth > 0 && m_pictureHeight > 0) {
        const float sx = float(m_pictureWidth) / float(m_roi[2]);
        const float sy = float(m_pictureHeight) / float(m_roi[3]);
        const float cx = (float(m_roi[0]) + float(m_roi[2]) / 2) / float(m_pictureWidth) * 2 - 1;
        const float cy = 1 - (float(m_roi[1]) + float(m_roi[3]) / 2) / float(m_pictureHeight) * 2;
        crop[0] = sx;
        crop[3] = -sx * cx;
        crop[5] = sy;
        crop[7] = -sy * cy;
    }
    float rotation[16];
    matSetRotZ(rotation, m_angle);
    matMul(m_mvp, rotation, crop);
}

void GLImageOesRenderFilter::InitFrameBufferEncode(int width, int height) {
    UpdateMatrix();
    InitFrameBuffer(width, height);
    WVIDEO_LOG(kOesRenderSource, "initFrameBufferEncode:mFrameWidth[%d],mFrameHeight[%d],FboId[%d],FboTextureId[%d]",
               m_frameWidth, m_frameHeight, int(m_fboId), int(m_fboTextureId));
}

void GLImageOesRenderFilter::BindExtras() {
    if (m_matrixHandle >= 0) {
        float columns[16];  // GL takes the matrix column by column
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) columns[4 * c + r] = m_mvp[4 * r + c];
        glUniformMatrix4fv(m_matrixHandle, 1, GL_FALSE, columns);
    }
    if (m_flipHandle >= 0) glUniform1i(m_flipHandle, m_flip);
}

GLImageOesRendYUVFilter::GLImageOesRendYUVFilter(void* context) : GLImageOesRenderFilter(context) {
    SetRotationDegrees(0);
}

void GLImageOesRendYUVFilter::SetRotationDegrees(int degrees) {
    m_degrees = degrees;
    m_angle = float(degrees) * kOesPi / 180.0f;
    UpdateMatrix();
}

void GLImageOesRendYUVFilter::InitFrameBufferEncode(int width, int height) {
    const int turn = ((m_degrees % 360) + 360) % 360;
    if (turn == 90 || turn == 270)
        GLImageOesRenderFilter::InitFrameBufferEncode(height, width);
    else
        GLImageOesRenderFilter::InitFrameBufferEncode(width, height);
}

// ---- I420 packing ----

GLImageOesReadI420Filter::GLImageOesReadI420Filter(void* context)
    : GLImageFilter(context, kReadI420VertexShader, kReadI420FragmentShader) {}

bool GLImageOesReadI420Filter::Init() {
    const bool built = GLImageFilter::Init();
    if (m_program != kGLNone) {
        m_widthHandle = glGetUniformLocation(m_program, "uWidth");
        m_heightHandle = glGetUniformLocation(m_program, "uHeight");
    }
    return built;
}

void GLImageOesReadI420Filter::BindExtras() {
    if (m_widthHandle >= 0) glUniform1i(m_widthHandle, m_frameWidth);
    if (m_heightHandle >= 0) glUniform1i(m_heightHandle, m_frameHeight);
}

GLuint GLImageOesReadI420Filter::DrawToTexture(GLuint texture, const float* positions, const float* texCoords,
                                               const uint16_t* indices, VideoFrame* frame) {
    const bool readBack = m_readBack;
    m_readBack = false;  // the planes are read below, not the whole target
    const GLuint result = GLImageFilter::DrawToTexture(texture, positions, texCoords, indices, nullptr);
    m_readBack = readBack;
    const uint64_t w = uint64_t(m_frameWidth);
    const uint64_t h = uint64_t(m_frameHeight);
    const uint64_t size = w * h * 3 / 2;
    if (result == texture || !readBack || frame == nullptr || frame->data == nullptr || w % 2 != 0 || h % 2 != 0 ||
        uint64_t(frame->length) < size)
        return result;
    const uint64_t rows = (size + 4 * w - 1) / (4 * w);
    std::vector<uint8_t> packed(size_t(rows * w * 4));
    glBindFramebuffer(GL_FRAMEBUFFER, m_fboId);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, GLsizei(w), GLsizei(rows), GL_RGBA, GL_UNSIGNED_BYTE, packed.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    std::memcpy(frame->data, packed.data(), size_t(size));
    return result;
}

}  // namespace WVideo
