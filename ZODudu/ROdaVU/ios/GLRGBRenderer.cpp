#include "ZODudu/ROdaVU/ios/GLRGBRenderer.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/Console.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/uikit/UIApplication.h"

namespace vncview::ios {

using zmplatform::CGRect;
using zmplatform::CGSize;
using zmplatform::UIView;

namespace {

const char kVertexShader[] =
    "attribute vec4 position;    attribute vec2 texCoords;    varying vec2 _texcoord;        uniform mat4 "
    "viewProjectionMatrix;    void main(){        _texcoord = texCoords;    gl_Position = viewProjectionMatrix * "
    "position;    }";
const char kFragmentShader[] =
    "precision highp float;    uniform sampler2D sampler0;    varying highp vec2 _texcoord;    void main()    {        "
    "gl_FragColor = texture2D(sampler0, _texcoord);}";

constexpr uint32_t kDisplayLinkIntervalMs = 16;

void NSLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void NSLog(const char* format, ...) {
    char line[1024];
    va_list ap;
    va_start(ap, format);
    vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    zmplatform::ConsoleWrite(line);
}

// Holds the render lock and the context for one piece of GL work; gives both up at its end.
class CurrentContext {
public:
    explicit CurrentContext(zmgl::ESContext* context) : m_context(context) {
        m_current = m_context != nullptr && m_context->makeContext();
    }
    ~CurrentContext() {
        if (m_current) m_context->destroyContext();
    }
    explicit operator bool() const { return m_current; }

private:
    zmgl::ESContext* m_context;
    bool m_current = false;
};

}  // namespace

GLRGBRenderer::GLRGBRenderer(const CGRect& frame) : UIView(frame) {}

GLRGBRenderer::~GLRGBRenderer() {
    // As clean, without the lock: nobody else holds the view any more.
    if (m_displayLink != 0) m_displayLoop.CancelTimer(m_displayLink);
    m_displayLink = 0;
    if (m_context) {
        CurrentContext current(m_context.get());
        if (current) deleteObjects();
    }
    m_context.reset();
}

std::shared_ptr<GLRGBRenderer> GLRGBRenderer::initWithFrame(const CGRect& frame) {
    auto view = zmplatform::make<GLRGBRenderer>(frame);
    if (!view->commonInit()) return nullptr;
    return view;
}

std::shared_ptr<GLRGBRenderer> GLRGBRenderer::initWithParentView(UIView* parent, bool) {
    return initWithFrame(parent != nullptr ? parent->bounds() : zmplatform::CGRectZero);
}

void GLRGBRenderer::publishWindowSize() {
    const CGRect f = frame();
    m_windowWidth.store(int(f.size.width * m_scale));
    m_windowHeight.store(int(f.size.height * m_scale));
}

bool GLRGBRenderer::commonInit() {
    m_scale = zmplatform::UIScreen::mainScreen().scale();
    if (m_scale <= 0) m_scale = 1;
    publishWindowSize();
    std::lock_guard<std::mutex> lock(m_renderLock);
    m_context = std::make_unique<zmgl::ESContext>();
    if (!m_context->initWithFrame({0, 0, m_windowWidth.load(), m_windowHeight.load()}, 3)) {
        m_context.reset();
        return false;
    }
    auto fail = [this] {
        glBindVertexArray(0);
        if (m_frameBuffer != 0) glDeleteFramebuffers(1, &m_frameBuffer);
        if (m_renderBuffer != 0) glDeleteRenderbuffers(1, &m_renderBuffer);
        if (m_vbo != 0) glDeleteBuffers(1, &m_vbo);
        if (m_vao != 0) glDeleteVertexArrays(1, &m_vao);
        m_frameBuffer = m_renderBuffer = m_vbo = m_vao = 0;
        m_context->destroyContext();
        m_context.reset();
        return false;
    };
    glGenFramebuffers(1, &m_frameBuffer);
    glGenRenderbuffers(1, &m_renderBuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_frameBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, m_renderBuffer);
    allocateDisplay();
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_renderBuffer);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return fail();
    buildVAOWithHeight(1, 1);
    glBindVertexArray(m_vao);
    if (!loaderShaders()) return fail();
    // (Fixed-function texture enabling does not exist in OpenGL ES 3; sampling needs none.)
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glClearColor(0, 0, 0, 1);
    glClearDepthf(1);
    matSetPerspective(m_proj, -1, 1, 1, -1, -1, 1);
    matSetRotZ(m_rot, 0);
    matMul(m_mvp, m_rot, m_proj);
    glBindVertexArray(0);
    m_context->destroyContext();
    m_scalingMode.store(3);
    std::weak_ptr<GLRGBRenderer> weak = std::static_pointer_cast<GLRGBRenderer>(ref());
    m_displayLoop = zmplatform::MainLoop::Main();
    m_displayLink = m_displayLoop.AddTimer(kDisplayLinkIntervalMs, [weak] {
        if (auto view = weak.lock()) view->displayLinkCallBack();
    });
    return true;
}

void GLRGBRenderer::allocateDisplay() {
    const CGRect b = bounds();
    m_displayWidth = int(b.size.width * m_scale);
    m_displayHeight = int(b.size.height * m_scale);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGB565, m_displayWidth, m_displayHeight);
}

bool GLRGBRenderer::compileShaderString(GLuint* shader, GLenum type, const char* source) {
    *shader = glCreateShader(type);
    glShaderSource(*shader, 1, &source, nullptr);
    glCompileShader(*shader);
    GLint logLength = 0;
    glGetShaderiv(*shader, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength > 1) {
        std::string log(size_t(logLength), '\0');
        glGetShaderInfoLog(*shader, logLength, nullptr, log.data());
        NSLog("Shader compile log:\n%s", log.c_str());
    }
    GLint status = 0;
    glGetShaderiv(*shader, GL_COMPILE_STATUS, &status);
    if (status == 0) {
        glDeleteShader(*shader);
        *shader = 0;
        return false;
    }
    return true;
}

bool GLRGBRenderer::linkProgram(GLuint program) {
    glLinkProgram(program);
    GLint status = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    return status != 0;
}

bool GLRGBRenderer::validateProgram(GLuint program) {
    glValidateProgram(program);
    GLint logLength = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength > 1) {
        std::string log(size_t(logLength), '\0');
        glGetProgramInfoLog(program, logLength, nullptr, log.data());
        NSLog("Program validate log:\n%s", log.c_str());
    }
    GLint status = 0;
    glGetProgramiv(program, GL_VALIDATE_STATUS, &status);
    return status != 0;
}

bool GLRGBRenderer::loaderShaders() {
    m_program = glCreateProgram();
    GLuint vertex = 0, fragment = 0;
    if (!compileShaderString(&vertex, GL_VERTEX_SHADER, kVertexShader)) {
        NSLog("Failed to compile vertex shader");
        return false;
    }
    if (!compileShaderString(&fragment, GL_FRAGMENT_SHADER, kFragmentShader)) {
        NSLog("Failed to compile fragment shader");
        glDeleteShader(vertex);
        return false;
    }
    glAttachShader(m_program, vertex);
    glAttachShader(m_program, fragment);
    glBindAttribLocation(m_program, 0, "position");
    glBindAttribLocation(m_program, 1, "texCoords");
    if (!linkProgram(m_program)) {
        NSLog("Failed to link program: %u", m_program);
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        glDeleteProgram(m_program);
        m_program = 0;
        return false;
    }
    m_texturePlot = glGetUniformLocation(m_program, "sampler0");
    m_projectionMatrixPlot = glGetUniformLocation(m_program, "viewProjectionMatrix");
    glDetachShader(m_program, vertex);
    glDeleteShader(vertex);
    glDetachShader(m_program, fragment);
    glDeleteShader(fragment);
    return true;
}

void GLRGBRenderer::buildVAOWithHeight(float a, float b) {
    const GLfloat vertices[24] = {
        -a, -b, 0, 1, 0, 1,  //
        a,  -b, 0, 1, 1, 1,  //
        -a, b,  0, 1, 0, 0,  //
        a,  b,  0, 1, 1, 0,
    };
    if (m_vao == 0) glGenVertexArrays(1, &m_vao);
    glBindVertexArray(m_vao);
    if (m_vbo != 0) {
        glBindBuffer(GL_ARRAY_BUFFER, m_vbo);
        void* mapped = glMapBufferRange(GL_ARRAY_BUFFER, 0, sizeof vertices, GL_MAP_WRITE_BIT);
        if (mapped != nullptr) {
            memcpy(mapped, vertices, sizeof vertices);
            glUnmapBuffer(GL_ARRAY_BUFFER);
        }
    } else {
        glGenBuffers(1, &m_vbo);
        glBindBuffer(GL_ARRAY_BUFFER, m_vbo);
        glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);
    }
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<const void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<const void*>(16));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
    ++m_quadBuilds;
}

void GLRGBRenderer::setParentView(UIView* parent) {
    if (!zmplatform::DispatchQueue::main().isCurrent()) {
        std::weak_ptr<GLRGBRenderer> weak = std::static_pointer_cast<GLRGBRenderer>(ref());
        zmplatform::DispatchQueue::main().async([weak, parent] {
            if (auto view = weak.lock()) view->setParentView(parent);
        });
        return;
    }
    setAutoresizingMask(54);
    if (superview() != nullptr) removeFromSuperview();
    if (parent != nullptr) {
        parent->addSubview(ref());
        setFrame(parent->bounds());
    }
    publishWindowSize();
}

bool GLRGBRenderer::getWindowSize(int* width, int* height) const {
    *width = m_windowWidth.load();
    *height = m_windowHeight.load();
    return true;
}

void GLRGBRenderer::render(const unsigned char* pixels, CGSize size, int length) {
    std::unique_lock<std::mutex> lock(m_renderLock, std::try_to_lock);
    if (!lock.owns_lock()) {
        ++m_droppedUploads;
        return;
    }
    const int w = int(size.width), h = int(size.height);
    if (pixels == nullptr || w <= 0 || h <= 0 || length < 0 || size_t(length) < size_t(w) * size_t(h) * 2) return;
    CurrentContext current(m_context.get());
    if (!current) return;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    if (m_texture == 0 || m_videoWidth != w || m_videoHeight != h) {
        if (m_texture != 0) glDeleteTextures(1, &m_texture);
        glGenTextures(1, &m_texture);
        glBindTexture(GL_TEXTURE_2D, m_texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        m_videoWidth = w;
        m_videoHeight = h;
        while (glGetError() != GL_NO_ERROR) {
        }
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, w, h, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, nullptr);
        if (glGetError() != GL_NO_ERROR) {
            // Larger than the GL can hold: nothing to show.
            glDeleteTextures(1, &m_texture);
            m_texture = 0;
            m_videoWidth = m_videoHeight = 0;
            return;
        }
        ++m_textureAllocations;
        m_verticesChanged = true;
    }
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    // The upload is complete before another thread draws with the texture.
    glFinish();
    m_canRender = true;
}

void GLRGBRenderer::render() {
    if (!m_context || m_frameBuffer == 0 || m_renderBuffer == 0 || !m_canRender) return;
    if (m_displayWidth <= 0 || m_displayHeight <= 0 || m_videoWidth <= 0 || m_videoHeight <= 0) return;
    CurrentContext current(m_context.get());
    if (!current) return;
    glBindFramebuffer(GL_FRAMEBUFFER, m_frameBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, m_renderBuffer);
    glViewport(0, 0, m_displayWidth, m_displayHeight);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glUseProgram(m_program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glUniform1i(m_texturePlot, 0);
    if (m_verticesChanged) {
        const float sx = float(m_displayWidth) / float(m_videoWidth);
        const float sy = float(m_displayHeight) / float(m_videoHeight);
        const uint64_t mode = m_scalingMode.load();
        float a = 1, b = 1;
        if (mode != 2) {
            const float u = mode == 3 ? std::min(sx, sy) : 1.0f;
            a = float(m_videoWidth) * u / float(m_displayWidth);
            b = float(m_videoHeight) * u / float(m_displayHeight);
        }
        buildVAOWithHeight(a, b);
        m_verticesChanged = false;
    }
    glUniformMatrix4fv(m_projectionMatrixPlot, 1, GL_FALSE, m_mvp);
    glBindVertexArray(m_vao);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindVertexArray(0);
    // Presenting: the picture is in the renderbuffer once the GL is done with it.
    glFinish();
    if (glGetError() != GL_NO_ERROR) NSLog("Error:ES2Renderer presentRenderbuffer");
    ++m_presentations;
    m_canRender = false;
}

void GLRGBRenderer::layoutSubviews() {
    UIView::layoutSubviews();
    publishWindowSize();
    std::lock_guard<std::mutex> lock(m_renderLock);
    if (!m_context || m_frameBuffer == 0 || m_renderBuffer == 0) return;
    CurrentContext current(m_context.get());
    if (!current) return;
    glBindFramebuffer(GL_FRAMEBUFFER, m_frameBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, m_renderBuffer);
    allocateDisplay();
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_renderBuffer);
    if (m_texture != 0) m_canRender = true;
    m_verticesChanged = true;
}

void GLRGBRenderer::displayLinkCallBack() {
    std::unique_lock<std::mutex> lock(m_renderLock, std::try_to_lock);
    if (!lock.owns_lock()) return;
    render();
}

void GLRGBRenderer::setScalingMode(uint64_t mode) {
    m_scalingMode.store(mode);
    std::lock_guard<std::mutex> lock(m_renderLock);
    m_verticesChanged = true;
    if (m_texture != 0) m_canRender = true;
}

void GLRGBRenderer::deleteObjects() {
    if (m_program != 0) glDeleteProgram(m_program);
    if (m_frameBuffer != 0) glDeleteFramebuffers(1, &m_frameBuffer);
    if (m_renderBuffer != 0) glDeleteRenderbuffers(1, &m_renderBuffer);
    if (m_texture != 0) glDeleteTextures(1, &m_texture);
    if (m_vao != 0) glDeleteVertexArrays(1, &m_vao);
    if (m_vbo != 0) glDeleteBuffers(1, &m_vbo);
    m_program = m_frameBuffer = m_renderBuffer = m_texture = m_vao = m_vbo = 0;
}

void GLRGBRenderer::clean() {
    std::lock_guard<std::mutex> lock(m_renderLock);
    if (m_displayLink != 0) m_displayLoop.CancelTimer(m_displayLink);
    m_displayLink = 0;
    if (m_context) {
        CurrentContext current(m_context.get());
        if (current) deleteObjects();
    }
    m_context.reset();
    m_canRender = false;
}

void GLRGBRenderer::videoSize(int* width, int* height) {
    std::lock_guard<std::mutex> lock(m_renderLock);
    *width = m_videoWidth;
    *height = m_videoHeight;
}

bool GLRGBRenderer::readPixels(std::vector<uint8_t>* rgba, int* width, int* height) {
    std::lock_guard<std::mutex> lock(m_renderLock);
    if (!m_context || m_frameBuffer == 0) return false;
    CurrentContext current(m_context.get());
    if (!current) return false;
    const int w = m_displayWidth, h = m_displayHeight;
    std::vector<uint8_t> raw(size_t(w) * h * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, m_frameBuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    rgba->resize(raw.size());
    // GL's rows run bottom-up.
    for (int y = 0; y < h; ++y)
        memcpy(rgba->data() + size_t(y) * w * 4, raw.data() + size_t(h - 1 - y) * w * 4, size_t(w) * 4);
    *width = w;
    *height = h;
    return true;
}

}  // namespace vncview::ios
