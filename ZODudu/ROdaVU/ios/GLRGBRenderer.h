// The view that shows the viewer's RGB565 picture: a UIView whose content is an OpenGL ES
// framebuffer (an offscreen context of platform/gl with a renderbuffer the size of the view in
// device pixels). Frames are uploaded into a texture on the caller's thread (the viewer's) and
// drawn, scaled into the view, on the main thread at each tick of its display link (a timer of
// the main loop; tests may call displayLinkCallBack themselves).
//
// Scaling modes: 3 (the default) the whole frame, aspect kept, centred on black; 2 the frame
// stretched over the whole view; any other mode one frame pixel per device pixel, centred.
// The frame's first row is drawn at the top.
//
// Threads and locks: one lock, the render lock, guards every GL call and the GL state. The
// upload and the display link only try it and drop their work when it is busy (the next frame
// or tick draws again); layout, clean-up and the test read-back wait for it. The context is
// made current on the thread that holds the lock and released before the lock is given up, so
// either thread may use it next. Everything else (creation, parent, layout, clean) is
// main-thread work, as for any view; getWindowSize and render may be called from any thread.
// Nothing is called out while the lock is held.
#pragma once

#include <GLES3/gl3.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/gl/ESContext.h"
#include "platform/uikit/UIView.h"

namespace vncview::ios {

class GLRGBRenderer : public zmplatform::UIView {
public:
    // Use the factories; a renderer that failed its set-up is never handed out.
    explicit GLRGBRenderer(const zmplatform::CGRect& frame);
    ~GLRGBRenderer() override;

    // A renderer of frame's size, or null when its GL objects could not be set up.
    static std::shared_ptr<GLRGBRenderer> initWithFrame(const zmplatform::CGRect& frame);
    // A renderer of the parent's bounds (not yet added to it); useRGB is not used.
    static std::shared_ptr<GLRGBRenderer> initWithParentView(zmplatform::UIView* parent, bool useRGB);

    // Becomes a subview of parent filling its bounds, following its size. From another thread
    // the change is queued to the main loop.
    void setParentView(zmplatform::UIView* parent);
    // The view's size in device pixels; always true.
    bool getWindowSize(int* width, int* height) const;
    // Uploads one RGB565 frame of width x height pixels (rows packed). Dropped when the render
    // lock is busy, when length is below width x height x 2 or without a context.
    void render(const unsigned char* pixels, zmplatform::CGSize size, int length);
    // Draws the latest frame into the view when one (or a layout) is waiting; under the lock.
    void render();
    void layoutSubviews() override;
    // One display refresh: draws unless the lock is busy.
    void displayLinkCallBack();
    // Stops the display link and deletes every GL object and the context.
    void clean();

    uint64_t scalingMode() const { return m_scalingMode.load(); }
    // Takes effect with the next frame or layout.
    void setScalingMode(uint64_t mode);
    // Device pixels per point (the main screen's scale at creation).
    double contentScaleFactor() const { return m_scale; }

    // For tests and diagnostics.
    // The view's picture as RGBA bytes, first row on top; false without a context.
    bool readPixels(std::vector<uint8_t>* rgba, int* width, int* height);
    // The size of the frame last uploaded (0 x 0 before one); waits for the lock as readPixels does.
    void videoSize(int* width, int* height);
    int textureAllocations() const { return m_textureAllocations.load(); }
    int quadBuilds() const { return m_quadBuilds.load(); }
    int presentations() const { return m_presentations.load(); }
    int droppedUploads() const { return m_droppedUploads.load(); }
    std::mutex& renderLock() { return m_renderLock; }

    // The reference a view handle stands for (ViewRenderIOS.h): kept by the view itself until
    // released, on the main thread.
    void retainHandle() { m_handleRef = std::static_pointer_cast<GLRGBRenderer>(ref()); }
    void releaseHandle() { m_handleRef.reset(); }

private:
    bool commonInit();
    bool compileShaderString(GLuint* shader, GLenum type, const char* source);
    bool linkProgram(GLuint program);
    bool validateProgram(GLuint program);
    bool loaderShaders();
    void buildVAOWithHeight(float a, float b);
    // Renderbuffer storage for the current view size; under the lock, context current.
    void allocateDisplay();
    void deleteObjects();
    void publishWindowSize();

    std::shared_ptr<GLRGBRenderer> m_handleRef;
    std::mutex m_renderLock;
    std::unique_ptr<zmgl::ESContext> m_context;
    GLuint m_frameBuffer = 0;
    GLuint m_renderBuffer = 0;
    int m_displayWidth = 0;
    int m_displayHeight = 0;
    GLuint m_texture = 0;
    bool m_canRender = false;
    zmplatform::LoopTimerId m_displayLink = 0;
    zmplatform::LoopRef m_displayLoop;
    bool m_verticesChanged = false;
    GLuint m_program = 0;
    GLuint m_vao = 0;
    GLuint m_vbo = 0;
    float m_proj[16] = {};
    float m_rot[16] = {};
    float m_mvp[16] = {};
    GLint m_texturePlot = -1;
    int m_videoWidth = 0;
    int m_videoHeight = 0;
    GLint m_projectionMatrixPlot = -1;
    std::atomic<uint64_t> m_scalingMode{3};
    double m_scale = 1;

    std::atomic<int> m_windowWidth{0};
    std::atomic<int> m_windowHeight{0};
    std::atomic<int> m_textureAllocations{0};
    std::atomic<int> m_quadBuilds{0};
    std::atomic<int> m_presentations{0};
    std::atomic<int> m_droppedUploads{0};
};

}  // namespace vncview::ios
