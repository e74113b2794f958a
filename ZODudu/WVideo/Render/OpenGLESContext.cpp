#include "ZODudu/WVideo/Render/OpenGLESContext.h"

#include <cmath>

#include "ZODudu/WVideo/WVideo.h"

namespace wvideo {

namespace {
constexpr const char* kContextSource = "ZODudu/WVideo/Render/OpenGLESContext";
}  // namespace

OpenGLESContext::OpenGLESContext() : m_queue(kQueueLabel) {
    m_queue.sync([this] {
        if (!m_context) {
            auto context = std::make_unique<zmplatform::EAGLContext>(zmplatform::EAGLRenderingAPI::OpenGLES2);
            if (!context->valid()) {
                WVIDEO_LOG(kContextSource, "Unable to create an OpenGL ES 2.0 context.\n");
                return;
            }
            m_context = std::move(context);
        }
        if (!zmplatform::EAGLContext::setCurrentContext(m_context.get())) return;
        glDisable(GL_DEPTH_TEST);
        zmplatform::EAGLContext::setCurrentContext(nullptr);
    });
}

OpenGLESContext::~OpenGLESContext() {
    runSynchronouslyOnVideoProcessingQueue([this] {
        m_currentProgram = nullptr;
        m_programs.clear();
    });
    m_queue.sync([this] { m_context.reset(); });
}

bool OpenGLESContext::runSynchronouslyOnVideoProcessingQueue(const std::function<void()>& block) {
    if (!block) return false;
    if (m_queue.queue().isCurrent()) {
        block();
        return true;
    }
    bool ran = false;
    m_queue.sync([&] {
        if (!m_context || !zmplatform::EAGLContext::setCurrentContext(m_context.get())) return;
        block();
        ran = true;
        zmplatform::EAGLContext::setCurrentContext(nullptr);
    });
    return ran;
}

void OpenGLESContext::useImageProcessingContext() {
    if (m_context && zmplatform::EAGLContext::currentContext() != m_context.get()) {
        zmplatform::EAGLContext::setCurrentContext(m_context.get());
    }
}

void OpenGLESContext::setActiveShaderProgram(zmgl::GLProgram* program) {
    useImageProcessingContext();
    if (program != nullptr && program != m_currentProgram) {
        m_currentProgram = program;
        program->use();
    }
}

zmgl::GLProgram* OpenGLESContext::programForVertexShaderString(const std::string& vertex,
                                                               const std::string& fragment) {
    const std::string key = "V: " + vertex + " - F: " + fragment;
    zmgl::GLProgram* made = nullptr;
    runSynchronouslyOnVideoProcessingQueue([&] {
        auto it = m_programs.find(key);
        if (it != m_programs.end()) {
            made = it->second.get();
            return;
        }
        auto program = std::make_unique<zmgl::GLProgram>(vertex, fragment);
        made = program.get();
        m_programs[key] = std::move(program);
    });
    return made;
}

void OpenGLESContext::removeProgram(zmgl::GLProgram* program) {
    runSynchronouslyOnVideoProcessingQueue([&] {
        if (m_currentProgram == program) m_currentProgram = nullptr;
        for (auto it = m_programs.begin(); it != m_programs.end(); ++it) {
            if (it->second.get() == program) {
                m_programs.erase(it);
                break;
            }
        }
    });
}

bool OpenGLESContext::presentBufferForDisplay() {
    return m_context && m_context->presentRenderbuffer(GL_RENDERBUFFER);
}

int OpenGLESContext::maximumTextureSizeForThisDevice() {
    if (m_maxTextureSize == 0) {
        runSynchronouslyOnVideoProcessingQueue([this] {
            GLint value = 0;
            glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
            m_maxTextureSize = value;
        });
    }
    return m_maxTextureSize;
}

int OpenGLESContext::maximumTextureUnitsForThisDevice() {
    if (m_maxTextureUnits == 0) {
        runSynchronouslyOnVideoProcessingQueue([this] {
            GLint value = 0;
            glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &value);
            m_maxTextureUnits = value;
        });
    }
    return m_maxTextureUnits;
}

zmplatform::CGSize OpenGLESContext::sizeThatFitsWithinATextureForSize(zmplatform::CGSize size) {
    const double maxSize = maximumTextureSizeForThisDevice();
    if (size.width < maxSize && size.height < maxSize) return size;
    zmplatform::CGSize adjusted;
    if (size.width > size.height) {
        adjusted.width = maxSize;
        adjusted.height = std::floor(maxSize / size.width * size.height);
    } else {
        adjusted.height = maxSize;
        adjusted.width = std::floor(maxSize / size.height * size.width);
    }
    return adjusted;
}

}  // namespace wvideo
