#include "ZODudu/WVideo/PreProcess/Filter/GLImageFilter.h"

#include <cstdio>
#include <cstring>

#include "ZODudu/WVideo/WVideo.h"
#include "platform/gl/ESContext.h"

namespace WVideo {
namespace {

constexpr const char* kFilterSource = "ZODudu/WVideo/PreProcess/Filter/GLImageFilter";

GLuint CompileShader(GLenum type, const std::string& source) {
    GLuint shader = glCreateShader(type);
    if (shader == 0) return 0;
    const GLchar* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status != GL_TRUE) {
        GLint length = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
        std::string log(length > 0 ? size_t(length) : 0, '\0');
        if (length > 0) glGetShaderInfoLog(shader, length, nullptr, log.data());
        WVIDEO_LOG(kFilterSource, "compile shader failed: %s", log.c_str());
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

const char* const kGLPlainVertexShader =
    "attribute vec4 aPosition;\n"
    "attribute vec4 aTextureCoord;\n"
    "varying vec2 textureCoordinate;\n"
    "void main() {\n"
    "    gl_Position = aPosition;\n"
    "    textureCoordinate = aTextureCoord.xy;\n"
    "}\n";

const char* const kGLPassThroughFragmentShader =
    "precision mediump float;\n"
    "varying vec2 textureCoordinate;\n"
    "uniform sampler2D inputTexture;\n"
    "void main() {\n"
    "    gl_FragColor = texture2D(inputTexture, textureCoordinate);\n"
    "}\n";

GLImageFilter::GLImageFilter(void* context, std::string vertexShader, std::string fragmentShader,
                             GLInputFormat inputFormat, GLenum inputTarget)
    : m_vertexShader(std::move(vertexShader)),
      m_fragmentShader(std::move(fragmentShader)),
      m_context(context),
      m_inputFormat(inputFormat),
      m_inputTarget(inputTarget) {}

GLImageFilter::~GLImageFilter() {
    if (!MakeCurrent()) return;  // without its context nothing of it exists in GL
    if (m_program != kGLNone) glDeleteProgram(m_program);
    m_program = kGLNone;
    DeleteFrameBuffer();
    if (m_pbo[0] != 0) glDeleteBuffers(2, m_pbo);
}

bool GLImageFilter::MakeCurrent() const { return m_context != nullptr && IOSImgProcess_MakeContext(m_context) == 1; }

bool GLImageFilter::Init() {
    if (m_vertexShader.empty() || m_fragmentShader.empty()) return false;
    if (!MakeCurrent()) return false;
    GLuint vertex = CompileShader(GL_VERTEX_SHADER, m_vertexShader);
    GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, m_fragmentShader);
    if (vertex != 0 && fragment != 0) {
        GLuint program = glCreateProgram();
        glAttachShader(program, vertex);
        glAttachShader(program, fragment);
        glLinkProgram(program);
        GLint linked = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (linked != GL_TRUE) {
            GLint length = 0;
            glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
            std::string log(length > 0 ? size_t(length) : 0, '\0');
            if (length > 0) glGetProgramInfoLog(program, length, nullptr, log.data());
            WVIDEO_LOG(kFilterSource, "Error linking program:\n%s\n", log.c_str());
            glDeleteProgram(program);
        } else {
            m_program = program;
            glDetachShader(program, vertex);
            glDetachShader(program, fragment);
        }
    }
    if (vertex != 0) glDeleteShader(vertex);
    if (fragment != 0) glDeleteShader(fragment);
    if (m_program != kGLNone) {
        m_positionHandle = glGetAttribLocation(m_program, "aPosition");
        m_texCoordHandle = glGetAttribLocation(m_program, "aTextureCoord");
        if (m_inputFormat == GLInputFormat::I420) {
            m_samplers[0] = glGetUniformLocation(m_program, "inputTexturey");
            m_samplers[1] = glGetUniformLocation(m_program, "inputTextureu");
            m_samplers[2] = glGetUniformLocation(m_program, "inputTexturev");
        } else {
            m_samplers[0] = glGetUniformLocation(m_program, "inputTexture");
        }
    }
    m_isInitialized = true;
    WVIDEO_LOG(kFilterSource, "initProgramHandle[%d],glGetError[%0x]", int(m_program), unsigned(glGetError()));
    return m_program != kGLNone;
}

void GLImageFilter::SetPictureSize(int width, int height) {
    m_pictureWidth = width;
    m_pictureHeight = height;
}

GLuint GLImageFilter::CreateTexture(int width, int height, const void* pixels, GLint filter) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

void GLImageFilter::DeleteFrameBuffer() {
    if (m_fboTextureId != kGLNone) glDeleteTextures(1, &m_fboTextureId);
    if (m_fboId != kGLNone) glDeleteFramebuffers(1, &m_fboId);
    m_fboTextureId = kGLNone;
    m_fboId = kGLNone;
    m_frameBufferCreated = false;
}

void GLImageFilter::InitFrameBuffer(int width, int height) {
    if (width <= 0 || height <= 0) return;
    if (m_frameBufferCreated && (width != m_frameWidth || height != m_frameHeight)) DeleteFrameBuffer();
    if (m_frameBufferCreated) return;
    m_frameWidth = width;
    m_frameHeight = height;
    m_fboTextureId = CreateTexture(width, height, nullptr, GL_LINEAR);
    glGenFramebuffers(1, &m_fboId);
    glBindFramebuffer(GL_FRAMEBUFFER, m_fboId);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_fboTextureId, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    m_frameBufferCreated = true;
    WVIDEO_LOG(kFilterSource, "mFrameWidth[%d],mFrameHeight[%d],FboId[%d],FboTextureId[%d]", m_frameWidth,
               m_frameHeight, int(m_fboId), int(m_fboTextureId));
}

bool GLImageFilter::Drawable(bool needFrameBuffer) const {
    return m_isInitialized && m_filterEnable && (!needFrameBuffer || m_frameBufferCreated);
}

void GLImageFilter::Draw(const GLuint* textures, int count, const float* positions, const float* texCoords,
                         const uint16_t* indices) {
    glUseProgram(m_program == kGLNone ? 0 : m_program);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    if (m_positionHandle >= 0) {
        glVertexAttribPointer(GLuint(m_positionHandle), 2, GL_FLOAT, GL_FALSE, 0, positions);
        glEnableVertexAttribArray(GLuint(m_positionHandle));
    }
    if (m_texCoordHandle >= 0) {
        glVertexAttribPointer(GLuint(m_texCoordHandle), 2, GL_FLOAT, GL_FALSE, 0, texCoords);
        glEnableVertexAttribArray(GLuint(m_texCoordHandle));
    }
    for (int i = 0; i < count; ++i) {
        glActiveTexture(GL_TEXTURE0 + GLenum(i));
        glBindTexture(i == 0 ? m_inputTarget : GL_TEXTURE_2D, textures[i]);
        if (m_samplers[i] >= 0) glUniform1i(m_samplers[i], i);
    }
    BindExtras();
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, indices);
    if (m_positionHandle >= 0) glDisableVertexAttribArray(GLuint(m_positionHandle));
    if (m_texCoordHandle >= 0) glDisableVertexAttribArray(GLuint(m_texCoordHandle));
    UnbindExtras();
    for (int i = count - 1; i >= 0; --i) {
        glActiveTexture(GL_TEXTURE0 + GLenum(i));
        glBindTexture(i == 0 ? m_inputTarget : GL_TEXTURE_2D, 0);
    }
    glUseProgram(0);
    AfterDraw();
}

int GLImageFilter::DrawOnTarget(GLuint texture, const float* positions, const float* texCoords,
                                const uint16_t* indices) {
    if (!Drawable(false) || texture == kGLNone) return 0;
    SetViewport(m_pictureWidth, m_pictureHeight);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    Draw(&texture, 1, positions, texCoords, indices);
    return 1;
}

int GLImageFilter::DrawOnTargetReadBack(GLuint texture, const float* positions, const float* texCoords,
                                        const uint16_t* indices, VideoFrame* frame) {
    if (!Drawable(true) || texture == kGLNone) return 0;
    glBindFramebuffer(GL_FRAMEBUFFER, m_fboId);
    SetViewport(m_frameWidth, m_frameHeight);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    Draw(&texture, 1, positions, texCoords, indices);
    const uint32_t size = uint32_t(m_frameWidth) * uint32_t(m_frameHeight) * 4;
    if (m_readBack && m_readBackGate >= 21 && frame != nullptr && frame->data != nullptr && frame->length >= size) {
        if (size != m_nPboImgSize) {
            if (m_pbo[0] == 0) glGenBuffers(2, m_pbo);
            for (GLuint pbo : m_pbo) {
                glBindBuffer(GL_PIXEL_PACK_BUFFER, pbo);
                glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(size), nullptr, GL_STREAM_READ);
            }
            glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
            m_nPboImgSize = size;
            m_pboCount = 0;
            WVIDEO_LOG(kFilterSource, "glGetError[%d],m_nEncodeWidthReal:%d,m_nEncodeHeightReal:%d,m_nPboImgSize[%d]",
                       int(glGetError()), m_frameWidth, m_frameHeight, int(m_nPboImgSize));
        }
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, m_pbo[m_pboCount % 2]);
        glReadPixels(0, 0, m_frameWidth, m_frameHeight, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, m_pbo[(m_pboCount + 1) % 2]);
        const void* mapped = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(size), GL_MAP_READ_BIT);
        if (mapped != nullptr) {
            std::memcpy(frame->data, mapped, size);
            glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
            glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        } else {
            glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
            glReadPixels(0, 0, m_frameWidth, m_frameHeight, GL_RGBA, GL_UNSIGNED_BYTE, frame->data);
        }
        ++m_pboCount;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return 1;
}

GLuint GLImageFilter::DrawToTexture(GLuint texture, const float* positions, const float* texCoords,
                                    const uint16_t* indices, VideoFrame* frame) {
    if (texture == kGLNone || texture == 0) return texture;
    if (!Drawable(true)) {
        WVIDEO_LOG(kFilterSource, "mFrameBuffers[%d],mIsInitialized[%d],mFilterEnable[%d]", int(m_fboId),
                   int(m_isInitialized), int(m_filterEnable));
        return texture;
    }
    SetViewport(m_frameWidth, m_frameHeight);
    glBindFramebuffer(GL_FRAMEBUFFER, m_fboId);
    Draw(&texture, 1, positions, texCoords, indices);
    const uint32_t size = uint32_t(m_frameWidth) * uint32_t(m_frameHeight) * 4;
    if (frame != nullptr && m_readBack && frame->data != nullptr && frame->length >= size) {
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, m_frameWidth, m_frameHeight, GL_RGBA, GL_UNSIGNED_BYTE, frame->data);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return m_fboTextureId;
}

GLuint GLImageFilter::DrawPlanesToTexture(GLuint y, GLuint u, GLuint v, const float* positions,
                                          const float* texCoords, const uint16_t* indices, VideoFrame* frame) {
    if (y == kGLNone || u == kGLNone || v == kGLNone) return y;
    if (!Drawable(true)) {
        WVIDEO_LOG(kFilterSource, "mFrameBuffers[%d],mIsInitialized[%d],mFilterEnable[%d]", int(m_fboId),
                   int(m_isInitialized), int(m_filterEnable));
        return y;
    }
    const GLuint planes[3] = {y, u, v};
    SetViewport(m_frameWidth, m_frameHeight);
    glBindFramebuffer(GL_FRAMEBUFFER, m_fboId);
    Draw(planes, 3, positions, texCoords, indices);
    const uint32_t size = uint32_t(m_frameWidth) * uint32_t(m_frameHeight) * 4;
    if (frame != nullptr && m_readBack && frame->data != nullptr && frame->length >= size) {
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, m_frameWidth, m_frameHeight, GL_RGBA, GL_UNSIGNED_BYTE, frame->data);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return m_fboTextureId;
}

}  // namespace WVideo
