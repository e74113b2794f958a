#include "platform/view/EAGLContext.h"

#include <cstring>

#include "platform/Console.h"

namespace zmplatform {

void EAGLDrawable::setDrawableSize(int width, int height) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_width = width > 0 ? width : 0;
    m_height = height > 0 ? height : 0;
}

void EAGLDrawable::drawableSize(int* width, int* height) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (width != nullptr) *width = m_width;
    if (height != nullptr) *height = m_height;
}

void EAGLDrawable::setRetainedBacking(bool on) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_retainedBacking = on;
}

bool EAGLDrawable::retainedBacking() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_retainedBacking;
}

void EAGLDrawable::setColorFormat(std::string format) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_colorFormat = std::move(format);
}

std::string EAGLDrawable::colorFormat() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_colorFormat;
}

PresentedImage EAGLDrawable::presentedImage() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_image;
}

uint64_t EAGLDrawable::presentCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_image.sequence;
}

void EAGLDrawable::storePresented(int width, int height, std::vector<uint8_t> rgba) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_image.width = width;
    m_image.height = height;
    m_image.rgba = std::move(rgba);
    ++m_image.sequence;
}

namespace {
thread_local EAGLContext* t_current = nullptr;
}  // namespace

EAGLContext::EAGLContext(EAGLRenderingAPI api) : m_api(api) {
    EAGLContext* previous = currentContext();
    m_valid = m_gl.initWithFrame(zmgl::Rect{}, api == EAGLRenderingAPI::OpenGLES2 ? 2 : 3);
    // initWithFrame left the new context current: give the thread its previous one back.
    m_gl.destroyContext();
    if (previous != nullptr) setCurrentContext(previous);
}

EAGLContext::~EAGLContext() {
    if (t_current == this) t_current = nullptr;
}

bool EAGLContext::setCurrentContext(EAGLContext* context) {
    if (context == nullptr) {
        if (t_current != nullptr) t_current->m_gl.destroyContext();
        t_current = nullptr;
        return true;
    }
    if (!context->m_valid || !context->m_gl.makeContext()) return false;
    t_current = context;
    return true;
}

EAGLContext* EAGLContext::currentContext() {
    // Another library may have made its own context current on this thread since.
    if (t_current != nullptr && !t_current->m_gl.isCurrent()) t_current = nullptr;
    return t_current;
}

bool EAGLContext::renderbufferStorage(GLenum target, const EAGLDrawableRef& drawable) {
    if (!drawable || target != GL_RENDERBUFFER || currentContext() != this) return false;
    GLint bound = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &bound);
    if (bound == 0) return false;
    int width = 0, height = 0;
    drawable->drawableSize(&width, &height);
    while (glGetError() != GL_NO_ERROR) {
    }
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    if (glGetError() != GL_NO_ERROR) return false;
    m_storage[GLuint(bound)] = drawable;
    return true;
}

bool EAGLContext::presentRenderbuffer(GLenum target) {
    if (target != GL_RENDERBUFFER || currentContext() != this) return false;
    GLint bound = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &bound);
    auto it = m_storage.find(GLuint(bound));
    if (bound == 0 || it == m_storage.end()) return false;
    EAGLDrawableRef drawable = it->second.lock();
    if (!drawable) {
        m_storage.erase(it);
        return false;
    }
    GLint width = 0, height = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
    if (width <= 0 || height <= 0) return false;

    // Read through a framebuffer of our own, so the caller's bindings stay as they were.
    GLint previousFramebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
    GLint previousAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &previousAlignment);
    GLuint fb = 0;
    glGenFramebuffers(1, &fb);
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, GLuint(bound));
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    std::vector<uint8_t> pixels;
    if (ok) {
        pixels.resize(size_t(width) * size_t(height) * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        ok = glGetError() == GL_NO_ERROR;
        glPixelStorei(GL_PACK_ALIGNMENT, previousAlignment);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previousFramebuffer));
    glDeleteFramebuffers(1, &fb);
    if (!ok) {
        ConsoleWrite("EAGLContext: the presented renderbuffer could not be read back");
        return false;
    }
    // GL's rows run bottom-up; the presented image has its first row on top.
    const size_t row = size_t(width) * 4;
    std::vector<uint8_t> top(pixels.size());
    for (GLint y = 0; y < height; ++y) {
        std::memcpy(&top[size_t(y) * row], &pixels[size_t(height - 1 - y) * row], row);
    }
    drawable->storePresented(width, height, std::move(top));
    return true;
}

}  // namespace zmplatform
