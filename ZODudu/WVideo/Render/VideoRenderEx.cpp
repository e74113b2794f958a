#include "ZODudu/WVideo/Render/VideoRenderEx.h"

#include <cmath>
#include <utility>

#include "ZODudu/WVideo/WVideo.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/quartz/Image.h"
#include "platform/video/PlatformInfo.h"

namespace wvideo {

GLenum begin_text = GL_TEXTURE3;

namespace {

constexpr const char* kViewSource = "ZODudu/WVideo/Render/VideoRenderEx";

const char* const kDisplayVertexShader =
    "attribute vec4 aPosition;\n"
    "attribute vec2 aTextureCoord;\n"
    "varying vec2 vTextureCoord;\n"
    "void main()\n"
    "{\n"
    "    gl_Position = aPosition;\n"
    "    vTextureCoord = aTextureCoord;\n"
    "}\n";

// BT.601, limited range.
const char* const kDisplayFragmentShader =
    "precision mediump float;\n"
    "varying vec2 vTextureCoord;\n"
    "uniform sampler2D Ytex;\n"
    "uniform sampler2D Utex;\n"
    "uniform sampler2D Vtex;\n"
    "void main()\n"
    "{\n"
    "    float y = texture2D(Ytex, vTextureCoord).a;\n"
    "    float u = texture2D(Utex, vTextureCoord).a;\n"
    "    float v = texture2D(Vtex, vTextureCoord).a;\n"
    "    y = 1.1643 * (y - 0.0625);\n"
    "    u = u - 0.5;\n"
    "    v = v - 0.5;\n"
    "    float r = y + 1.5958 * v;\n"
    "    float g = y - 0.39173 * u - 0.81290 * v;\n"
    "    float b = y + 2.017 * u;\n"
    "    gl_FragColor = vec4(r, g, b, 1.0);\n"
    "}\n";

constexpr float kRotations[7][8] = {
    {0, 1, 1, 1, 0, 0, 1, 0},  // 0 upright
    {0, 0, 0, 1, 1, 0, 1, 1},  // 1 turned 90 degrees counter-clockwise
    {1, 1, 1, 0, 0, 1, 0, 0},  // 2 turned 90 degrees clockwise
    {0, 0, 1, 0, 0, 1, 1, 1},  // 3 flipped top to bottom
    {1, 1, 0, 1, 1, 0, 0, 0},  // 4 mirrored left to right
    {1, 0, 1, 1, 0, 0, 0, 1},  // 5 transposed
    {1, 0, 0, 0, 1, 1, 0, 1},  // 6 turned 180 degrees
};

bool SwapsSides(int rotation) { return rotation == 1 || rotation == 2 || rotation == 5; }

// Runs fn on the main thread and waits: at once when this is the main thread or no main loop runs.
void RunOnMainThread(const std::function<void()>& fn) {
    const zmplatform::DispatchQueue main = zmplatform::DispatchQueue::main();
    if (!main.alive() || !main.sync(fn)) {
        if (!zmplatform::DispatchQueue::main().alive()) fn();
    }
}

}  // namespace

VideoRenderEx::VideoRenderEx(const zmplatform::CGRect& frame) : UIView(frame) { commonInit(); }

VideoRenderEx::~VideoRenderEx() {
    if (m_frameObserver != 0) removeFrameObserver(m_frameObserver);
    if (m_context) {
        m_context->runSynchronouslyOnVideoProcessingQueue([this] { destroyFramebufferOnQueue(); });
        m_context.reset();
    }
}

std::shared_ptr<VideoRenderEx> VideoRenderEx::initWithFrame(const zmplatform::CGRect& frame) {
    return create<VideoRenderEx>(frame);
}

std::shared_ptr<VideoRenderEx> VideoRenderEx::initWithParentView(zmplatform::UIView* parent) {
    // The parent's bounds are the main thread's to read.
    zmplatform::CGRect frame = zmplatform::CGRectZero;
    if (parent != nullptr) RunOnMainThread([&] { frame = parent->bounds(); });
    std::shared_ptr<VideoRenderEx> view = initWithFrame(frame);
    view->setParentView(parent);
    return view;
}

void VideoRenderEx::commonInit() {
    setContentScaleFactor(zmplatform::PlatformInfo::shared().screenScale());
    const zmplatform::CGRect b = bounds();
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_seenBounds = b;
        m_inputRotation = 0;
    }
    m_drawable->setRetainedBacking(false);
    m_drawable->setColorFormat(zmplatform::kEAGLColorFormatRGBA8);
    m_drawable->setDrawableSize(int(b.size.width * contentScaleFactor()), int(b.size.height * contentScaleFactor()));

    m_context = std::make_unique<OpenGLESContext>();
    m_context->runSynchronouslyOnVideoProcessingQueue([this] {
        m_context->useImageProcessingContext();
        zmgl::GLProgram* program = m_context->programForVertexShaderString(kDisplayVertexShader, kDisplayFragmentShader);
        if (program == nullptr) return;
        if (!program->initialized()) {
            program->addAttribute("aPosition");
            program->addAttribute("aTextureCoord");
            if (!program->link()) {
                WVIDEO_LOG(kViewSource, "Program link log: %s", program->programLog().value_or("").c_str());
                WVIDEO_LOG(kViewSource, "Fragment shader compile log: %s",
                           program->fragmentShaderLog().value_or("").c_str());
                WVIDEO_LOG(kViewSource, "Vertex shader compile log: %s", program->vertexShaderLog().value_or("").c_str());
                m_context->removeProgram(program);
                WVIDEO_LOG(kViewSource, "Filter shader link failed");
                return;
            }
        }
        m_displayProgram = program;
        m_positionAttribute = GLint(program->attributeIndex("aPosition"));
        m_textureCoordinateAttribute = GLint(program->attributeIndex("aTextureCoord"));
        m_context->setActiveShaderProgram(program);
        glUniform1i(GLint(program->uniformIndex("Ytex")), GLint(begin_text - GL_TEXTURE0));
        glUniform1i(GLint(program->uniformIndex("Utex")), GLint(begin_text - GL_TEXTURE0 + 1));
        glUniform1i(GLint(program->uniformIndex("Vtex")), GLint(begin_text - GL_TEXTURE0 + 2));
        glEnableVertexAttribArray(GLuint(m_positionAttribute));
        glEnableVertexAttribArray(GLuint(m_textureCoordinateAttribute));
    });
    setBackgroundColorRed(0, 0, 0, 1);
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_fillMode = 1;
        m_fillModeChanged = true;
    }
    createDisplayFramebuffer();
    m_frameObserver = addFrameObserver(
        [this](zmplatform::UIView&, const zmplatform::CGRect&, const zmplatform::CGRect&) { frameChanged(); });
}

bool VideoRenderEx::hasDisplayProgram() {
    bool has = false;
    m_context->runSynchronouslyOnVideoProcessingQueue([&] { has = m_displayProgram != nullptr; });
    return has;
}

// Main thread: the drawable follows the bounds, and the framebuffer is made anew for a size.
void VideoRenderEx::frameChanged() {
    const zmplatform::CGRect b = bounds();
    const double scale = contentScaleFactor();
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_seenBounds = b;
    }
    m_drawable->setDrawableSize(int(b.size.width * scale), int(b.size.height * scale));
    if (b.size.width == 0 || b.size.height == 0) return;
    m_context->runSynchronouslyOnVideoProcessingQueue([this] {
        destroyFramebufferOnQueue();
        createFramebufferOnQueue();
    });
}

void VideoRenderEx::layoutSubviews() {
    UIView::layoutSubviews();
    zmplatform::UIView* super = superview();
    if (super != nullptr && super->bounds() != bounds()) setFrame(super->bounds());
}

void VideoRenderEx::setParentView(zmplatform::UIView* parent) {
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_parentView = parent;
        m_parent = parent != nullptr ? parent->weak_from_this() : std::weak_ptr<zmplatform::Object>();
    }
    if (parent != nullptr) attachOnMainThread(parent);
    clean();
}

zmplatform::UIView* VideoRenderEx::parentView() const {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_parent.expired() ? nullptr : m_parentView;
}

// Outside the GL queue: the frame change it causes takes the queue from the main thread.
void VideoRenderEx::attachOnMainThread(zmplatform::UIView* parent) {
    std::shared_ptr<zmplatform::Object> keepParent = parent->weak_from_this().lock();
    const zmplatform::UIViewRef self = ref();
    RunOnMainThread([&] {
        setAutoresizingMask(zmplatform::UIViewAutoresizingFlexibleWidth | zmplatform::UIViewAutoresizingFlexibleHeight |
                            zmplatform::UIViewAutoresizingFlexibleRightMargin |
                            zmplatform::UIViewAutoresizingFlexibleBottomMargin);
        parent->addSubview(self);
        setFrame(parent->bounds());
    });
}

void VideoRenderEx::clean() {
    m_context->runSynchronouslyOnVideoProcessingQueue([this] {
        if (m_displayProgram == nullptr) return;
        m_context->setActiveShaderProgram(m_displayProgram);
        if (!setDisplayFramebuffer()) return;
        float bg[4];
        {
            std::lock_guard<std::mutex> lock(m_stateMutex);
            std::copy(std::begin(m_background), std::end(m_background), bg);
        }
        glClearColor(bg[0], bg[1], bg[2], bg[3]);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        presentFramebuffer();
    });
}

void VideoRenderEx::setFillMode(int mode) {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (mode == m_fillMode) return;
    m_fillMode = mode;
    m_fillModeChanged = true;
}

int VideoRenderEx::fillMode() const {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_fillMode;
}

bool VideoRenderEx::bFillModeChanged() const {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_fillModeChanged;
}

void VideoRenderEx::setBFillModeChanged(bool changed) {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_fillModeChanged = changed;
}

void VideoRenderEx::setBackgroundColorRed(float red, float green, float blue, float alpha) {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_background[0] = red;
    m_background[1] = green;
    m_background[2] = blue;
    m_background[3] = alpha;
}

void VideoRenderEx::setInputRotation(int rotation, int) {
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (rotation == m_inputRotation) return;
        m_inputRotation = rotation;
    }
    // A picture already shown takes its new sides at once.
    m_context->runSynchronouslyOnVideoProcessingQueue([this] {
        if (m_textureWidth > 0 && m_textureHeight > 0) setInputSizeOnQueue({double(m_textureWidth), double(m_textureHeight)});
    });
}

int VideoRenderEx::inputRotation() const {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_inputRotation;
}

void VideoRenderEx::setInputSize(zmplatform::CGSize size) {
    m_context->runSynchronouslyOnVideoProcessingQueue([&] { setInputSizeOnQueue(size); });
}

void VideoRenderEx::setInputSizeOnQueue(zmplatform::CGSize size) {
    if (SwapsSides(inputRotation())) std::swap(size.width, size.height);
    if (size == m_inputImageSize) return;
    m_inputImageSize = size;
    recalculateOnQueue();
}

zmplatform::CGSize VideoRenderEx::inputImageSize() {
    zmplatform::CGSize size = m_inputImageSize;
    m_context->runSynchronouslyOnVideoProcessingQueue([&] { size = m_inputImageSize; });
    return size;
}

zmplatform::CGRect VideoRenderEx::viewBounds() const {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_seenBounds;
}

zmplatform::CGSize VideoRenderEx::maximumOutputSize() const {
    zmplatform::CGRect b;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        b = m_seenBounds;
    }
    const double scale = contentScaleFactor();
    return {b.size.width * scale, b.size.height * scale};
}

zmplatform::CGSize VideoRenderEx::sizeInPixels() {
    zmplatform::CGSize size;
    m_context->runSynchronouslyOnVideoProcessingQueue([&] { size = m_sizeInPixels; });
    if (size.width == 0 && size.height == 0) return maximumOutputSize();
    return size;
}

void VideoRenderEx::recalculateViewGeometry() {
    m_context->runSynchronouslyOnVideoProcessingQueue([this] { recalculateOnQueue(); });
}

void VideoRenderEx::recalculateOnQueue() {
    zmplatform::CGRect b;
    int mode = 0;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (m_seenBounds == m_oldRect && m_inputImageSize == m_oldImageSize && !m_fillModeChanged) return;
        m_fillModeChanged = false;
        b = m_seenBounds;
        mode = m_fillMode;
    }
    m_oldRect = b;
    m_oldImageSize = m_inputImageSize;
    ++m_geometryComputations;

    const float W = float(b.size.width), H = float(b.size.height);
    const float w = float(m_inputImageSize.width), h = float(m_inputImageSize.height);
    WVIDEO_LOG(kViewSource, "View Width:%f, view height:%f, input width:%f, input height:%f.\n", double(W), double(H),
               double(w), double(h));
    float ws = 1, hs = 1;
    // Without a size on either side there is nothing to fit: the picture covers the view.
    if (W > 0 && H > 0 && w > 0 && h > 0) {
        const float aspect = 1.3333334f;
        switch (mode) {
            case 3:
                if (W / H < aspect) {
                    ws = 1;
                    hs = std::trunc(W / aspect) / H;
                } else {
                    ws = std::trunc(H * aspect) / W;
                    hs = 1;
                }
                break;
            case 2:
                if (w / h > W / H) {
                    ws = 1;
                    hs = (h * W) / (w * H);
                } else {
                    ws = (w * H) / (h * W);
                    hs = 1;
                }
                break;
            case 1:
                if (w / h > W / H) {
                    ws = (w * H) / (h * W);
                    hs = 1;
                } else {
                    ws = 1;
                    hs = (h * W) / (w * H);
                }
                break;
            default:
                break;
        }
    }
    WVIDEO_LOG(kViewSource, "Width scaling:%f, Height scaling:%f.\n", double(ws), double(hs));
    m_imageVertices = {-ws, -hs, ws, -hs, -ws, hs, ws, hs};
}

std::array<float, 8> VideoRenderEx::imageVertices() {
    std::array<float, 8> v = m_imageVertices;
    m_context->runSynchronouslyOnVideoProcessingQueue([&] { v = m_imageVertices; });
    return v;
}

void VideoRenderEx::createDisplayFramebuffer() {
    m_context->runSynchronouslyOnVideoProcessingQueue([this] { createFramebufferOnQueue(); });
}

void VideoRenderEx::createFramebufferOnQueue() {
    m_context->useImageProcessingContext();
    glGenFramebuffers(1, &m_displayFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_displayFramebuffer);
    glGenRenderbuffers(1, &m_displayRenderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, m_displayRenderbuffer);
    m_context->context()->renderbufferStorage(GL_RENDERBUFFER, m_drawable);
    GLint width = 0, height = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
    if (width == 0 || height == 0) {
        destroyFramebufferOnQueue();
        return;
    }
    m_sizeInPixels = {double(width), double(height)};
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_displayRenderbuffer);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        zmplatform::CGRect b;
        {
            std::lock_guard<std::mutex> lock(m_stateMutex);
            b = m_seenBounds;
        }
        WVIDEO_LOG(kViewSource, "Failure with display framebuffer generation for display of size: %f, %f",
                   b.size.width, b.size.height);
        destroyFramebufferOnQueue();
        return;
    }
    ++m_framebufferCreations;
}

void VideoRenderEx::destroyDisplayFramebuffer() {
    m_context->runSynchronouslyOnVideoProcessingQueue([this] { destroyFramebufferOnQueue(); });
}

void VideoRenderEx::destroyFramebufferOnQueue() {
    m_context->useImageProcessingContext();
    if (m_displayFramebuffer != 0) {
        glDeleteFramebuffers(1, &m_displayFramebuffer);
        m_displayFramebuffer = 0;
    }
    if (m_displayRenderbuffer != 0) {
        glDeleteRenderbuffers(1, &m_displayRenderbuffer);
        m_displayRenderbuffer = 0;
    }
    if (m_textureIds[0] != 0) {
        glDeleteTextures(3, m_textureIds);
        m_textureIds[0] = m_textureIds[1] = m_textureIds[2] = 0;
    }
    m_textureWidth = m_textureHeight = 0;
}

bool VideoRenderEx::setDisplayFramebuffer() {
    bool bound = false;
    m_context->runSynchronouslyOnVideoProcessingQueue([&] {
        if (m_displayFramebuffer == 0) createFramebufferOnQueue();
        if (m_displayFramebuffer == 0) return;
        glBindFramebuffer(GL_FRAMEBUFFER, m_displayFramebuffer);
        glViewport(0, 0, GLsizei(m_sizeInPixels.width), GLsizei(m_sizeInPixels.height));
        bound = true;
    });
    return bound;
}

void VideoRenderEx::presentFramebuffer() {
    m_context->runSynchronouslyOnVideoProcessingQueue([this] {
        glBindRenderbuffer(GL_RENDERBUFFER, m_displayRenderbuffer);
        m_context->presentBufferForDisplay();
    });
    // The window shows the new picture at its next commit.
    std::weak_ptr<zmplatform::Object> weak = weak_from_this();
    if (weak.expired() || m_redrawAsked.exchange(true)) return;
    const zmplatform::DispatchQueue main = zmplatform::DispatchQueue::main();
    const bool queued = main.alive() && main.async([weak] {
        auto self = std::static_pointer_cast<VideoRenderEx>(weak.lock());
        if (!self) return;
        self->m_redrawAsked.store(false);
        self->setNeedsDisplay();
    });
    if (!queued) m_redrawAsked.store(false);
}

void VideoRenderEx::drawRect(zmplatform::CGContext& ctx, const zmplatform::CGRect&) {
    const zmplatform::PresentedImage image = m_drawable->presentedImage();
    if (image.sequence == 0 || image.width <= 0 || image.height <= 0 ||
        image.rgba.size() < size_t(image.width) * size_t(image.height) * 4)
        return;
    zmplatform::Bitmap bitmap(image.width, image.height);
    const uint8_t* p = image.rgba.data();
    for (uint32_t& px : bitmap.pixels) {
        const uint32_t a = p[3];
        // Premultiplied ARGB, as the drawing context keeps pixels.
        px = (a << 24) | ((uint32_t(p[0]) * a / 255) << 16) | ((uint32_t(p[1]) * a / 255) << 8) | (uint32_t(p[2]) * a / 255);
        p += 4;
    }
    const zmplatform::CGRect b = bounds();
    const zmplatform::CGFloat scale = b.size.width > 0 ? zmplatform::CGFloat(image.width) / b.size.width : 1;
    const zmplatform::UIImageRef picture = zmplatform::UIImage::imageWithBitmap(std::move(bitmap), scale > 0 ? scale : 1);
    if (picture) ctx.drawImage(*picture, b);
}

void VideoRenderEx::setupTextures(const uint8_t* data, zmplatform::CGSize size) {
    if (data == nullptr) return;
    m_context->runSynchronouslyOnVideoProcessingQueue([&] { setupTexturesOnQueue(data, int(size.width), int(size.height)); });
}

void VideoRenderEx::updateTextures(const uint8_t* data, zmplatform::CGSize size) {
    if (data == nullptr) return;
    m_context->runSynchronouslyOnVideoProcessingQueue(
        [&] { updateTexturesOnQueue(data, int(size.width), int(size.height)); });
}

void VideoRenderEx::setupTexturesOnQueue(const uint8_t* data, int width, int height) {
    if (m_textureIds[0] != 0) glDeleteTextures(3, m_textureIds);
    glGenTextures(3, m_textureIds);
    if (m_displayProgram != nullptr) {
        m_context->setActiveShaderProgram(m_displayProgram);
        glUniform1i(GLint(m_displayProgram->uniformIndex("Ytex")), GLint(begin_text - GL_TEXTURE0));
        glUniform1i(GLint(m_displayProgram->uniformIndex("Utex")), GLint(begin_text - GL_TEXTURE0 + 1));
        glUniform1i(GLint(m_displayProgram->uniformIndex("Vtex")), GLint(begin_text - GL_TEXTURE0 + 2));
    }
    const int planeWidths[3] = {width, width / 2, width / 2};
    const int planeHeights[3] = {height, height / 2, height / 2};
    const size_t luma = size_t(width) * size_t(height);
    const size_t offsets[3] = {0, luma, luma + luma / 4};
    // Planes are packed rows of any width.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int i = 0; i < 3; ++i) {
        glActiveTexture(begin_text + GLenum(i));
        glBindTexture(GL_TEXTURE_2D, m_textureIds[i]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, planeWidths[i], planeHeights[i], 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                     data + offsets[i]);
    }
    m_textureWidth = width;
    m_textureHeight = height;
    ++m_textureSetups;
    setInputSizeOnQueue({double(width), double(height)});
}

void VideoRenderEx::updateTexturesOnQueue(const uint8_t* data, int width, int height) {
    if (m_textureIds[0] == 0 || width != m_textureWidth || height != m_textureHeight) {
        setupTexturesOnQueue(data, width, height);
        return;
    }
    const int planeWidths[3] = {width, width / 2, width / 2};
    const int planeHeights[3] = {height, height / 2, height / 2};
    const size_t luma = size_t(width) * size_t(height);
    const size_t offsets[3] = {0, luma, luma + luma / 4};
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int i = 0; i < 3; ++i) {
        glActiveTexture(begin_text + GLenum(i));
        glBindTexture(GL_TEXTURE_2D, m_textureIds[i]);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, planeWidths[i], planeHeights[i], GL_ALPHA, GL_UNSIGNED_BYTE,
                        data + offsets[i]);
    }
    ++m_textureUpdates;
}

const float* VideoRenderEx::textureCoordinatesForRotation(int rotation) {
    if (rotation < 1 || rotation > 6) rotation = 0;
    return kRotations[rotation];
}

void VideoRenderEx::setFramebufferStatusProbe(std::function<GLenum(GLenum)> probe) {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_statusProbe = std::move(probe);
}

bool VideoRenderEx::renderTextures(std::vector<uint8_t> data, zmplatform::CGSize size) {
    const int width = int(size.width), height = int(size.height);
    if (width <= 0 || height <= 0 || double(width) * double(height) * 3 * 0.5 > double(data.size())) {
        WVIDEO_LOG(kViewSource, "renderTextures data error,must yuv420! ");
        return false;
    }
    bool drawn = false;
    m_context->runSynchronouslyOnVideoProcessingQueue([&] {
        recalculateOnQueue();
        if (m_displayProgram == nullptr) return;
        m_context->setActiveShaderProgram(m_displayProgram);
        if (!setDisplayFramebuffer()) return;
        float bg[4];
        int rotation = 0;
        std::function<GLenum(GLenum)> probe;
        {
            std::lock_guard<std::mutex> lock(m_stateMutex);
            std::copy(std::begin(m_background), std::end(m_background), bg);
            rotation = m_inputRotation;
            probe = m_statusProbe;
        }
        glClearColor(bg[0], bg[1], bg[2], bg[3]);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        updateTexturesOnQueue(data.data(), width, height);

        // The geometry may have followed a new picture size.
        const std::array<float, 8> vertices = m_imageVertices;
        glVertexAttribPointer(GLuint(m_positionAttribute), 2, GL_FLOAT, GL_FALSE, 0, vertices.data());
        glVertexAttribPointer(GLuint(m_textureCoordinateAttribute), 2, GL_FLOAT, GL_FALSE, 0,
                              textureCoordinatesForRotation(rotation));

        GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        if (probe) status = probe(status);
        if (status == GL_FRAMEBUFFER_COMPLETE) {
            m_createBufferCount = 0;
        } else if (status == GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT && m_createBufferCount <= 9) {
            destroyFramebufferOnQueue();
            createFramebufferOnQueue();
            ++m_createBufferCount;
            // The new framebuffer starts without the textures: this frame is uploaded again.
            if (!setDisplayFramebuffer()) return;
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            updateTexturesOnQueue(data.data(), width, height);
        }
        bool failed = false;
        while (glGetError() != GL_NO_ERROR) failed = true;
        if (failed) {
            destroyFramebufferOnQueue();
            createFramebufferOnQueue();
            return;
        }
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        presentFramebuffer();
        drawn = true;
        ++m_framesDrawn;
        s_totalFramesDrawn.fetch_add(1, std::memory_order_relaxed);
    });
    return drawn;
}

}  // namespace wvideo
