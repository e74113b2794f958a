// The view the video renders draw into: a view whose content is an OpenGL ES 2 renderbuffer (the
// EAGL drawable of platform/view, sized from the bounds times the content scale). Each I420 frame
// is uploaded as three one-channel textures (Y, U, V on texture units 3, 4, 5), turned to RGB by
// the BT.601 limited-range shader and drawn into the bounds by the fill mode:
//   0 stretched over the view, 1 aspect fill (cropped), 2 aspect fit (bars in the background
//   colour), 3 a 4:3 box fitted into the view.
// The rotation code picks the texture coordinates (textureCoordinatesForRotation): 0 upright,
// 1 turned 90 degrees counter-clockwise, 2 turned 90 degrees clockwise, 3 flipped top to bottom,
// 4 mirrored left to right, 5 transposed, 6 turned 180 degrees; codes 1, 2 and 5 swap the
// picture's sides. Textures are re-made only when the frame size changes, the geometry is
// recomputed only when the bounds, the picture size or the fill mode change.
//
// Threads and locks. Every GL call runs on the queue of the view's own OpenGLESContext (draws from
// the render threads, set-up from the creating thread, frame changes from the main thread); every
// call waits for its block. The view's own content is the last presented picture (drawRect, main
// thread, reads the drawable under the drawable's own mutex), so a picture of the window shows the
// video as the screen would; each present asks the main thread for one redraw (m_redrawAsked
// coalesces them: at most one is queued at a time). Attaching to a parent (setParentView) adds the view on the main
// thread, never from inside the queue, so that an attach and a frame change (main thread, then
// the queue) cannot wait on each other. m_stateMutex guards the fill mode, the rotation, the
// background colour and the bounds as the main thread last saw them; it is taken inside queue
// blocks and never held while waiting for the queue or the main thread. Tree and frame changes are
// main-thread work, as for any view; a parent set from another thread is attached through the
// main queue (at once, on the calling thread, when no main loop runs).
#pragma once

#include <GLES3/gl3.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "ZODudu/WVideo/Render/OpenGLESContext.h"
#include "platform/uikit/UIView.h"
#include "platform/view/EAGLContext.h"

namespace wvideo {

class VideoRenderEx : public zmplatform::UIView {
public:
    // initWithFrame: the view of frame's size with its set-up done.
    explicit VideoRenderEx(const zmplatform::CGRect& frame);
    ~VideoRenderEx() override;

    static std::shared_ptr<VideoRenderEx> initWithFrame(const zmplatform::CGRect& frame);
    // A view of the parent's bounds, attached to it and cleaned.
    static std::shared_ptr<VideoRenderEx> initWithParentView(zmplatform::UIView* parent);

    // Draws one I420 frame of size (whole pixels) from data, which is consumed. Refused (false,
    // logged, nothing drawn) when a side is not above 0 or data is shorter than w x h x 3 / 2; false
    // too when nothing could be drawn (no context or program, no framebuffer, a GL error).
    bool renderTextures(std::vector<uint8_t> data, zmplatform::CGSize size);

    // Remembers parent, becomes its subview filling its bounds (main thread, see above), then
    // shows an empty picture until the next frame. A null parent only cleans.
    void setParentView(zmplatform::UIView* parent);
    zmplatform::UIView* parentView() const;
    // Clears to the background colour and presents.
    void clean();

    // A mode other than the current one is stored and marks the geometry for recomputing.
    void setFillMode(int mode);
    int fillMode() const;
    bool bFillModeChanged() const;
    void setBFillModeChanged(bool changed);
    void setBackgroundColorRed(float red, float green, float blue, float alpha);
    // The index is not used. A new code re-applies the picture size to the geometry.
    void setInputRotation(int rotation, int index);
    int inputRotation() const;
    // Stores size (sides swapped for codes 1, 2, 5) as the picture size; a new one recomputes
    // the geometry.
    void setInputSize(zmplatform::CGSize size);
    zmplatform::CGSize inputImageSize();

    // The renderbuffer's size once made, else maximumOutputSize.
    zmplatform::CGSize sizeInPixels();
    // The bounds size times the content scale.
    zmplatform::CGSize maximumOutputSize() const;

    void recalculateViewGeometry();
    void createDisplayFramebuffer();
    // Deletes the framebuffer, the renderbuffer and the textures.
    void destroyDisplayFramebuffer();
    // Creates the framebuffer when absent, binds it and sets the viewport; false without one.
    bool setDisplayFramebuffer();
    void presentFramebuffer();
    void setupTextures(const uint8_t* data, zmplatform::CGSize size);
    void updateTextures(const uint8_t* data, zmplatform::CGSize size);
    // Eight floats: (s, t) for bottom-left, bottom-right, top-left, top-right; t = 0 is the
    // frame's first row.
    static const float* textureCoordinatesForRotation(int rotation);

    // Follows the superview's bounds.
    void layoutSubviews() override;
    // The last presented picture over the bounds (nothing before the first present).
    void drawRect(zmplatform::CGContext& ctx, const zmplatform::CGRect& rect) override;

    // The bounds as the main thread last saw them (readable from any thread).
    zmplatform::CGRect viewBounds() const;
    // The view's GL layer: its drawable, with the presented image.
    const zmplatform::EAGLDrawableRef& drawable() const { return m_drawable; }
    OpenGLESContext& glContext() { return *m_context; }
    bool hasDisplayProgram();

    // For tests and diagnostics.
    // The quad: (-ws, -hs), (ws, -hs), (-ws, hs), (ws, hs).
    std::array<float, 8> imageVertices();
    int geometryComputations() const { return m_geometryComputations.load(); }
    int textureSetups() const { return m_textureSetups.load(); }
    int textureUpdates() const { return m_textureUpdates.load(); }
    int framebufferCreations() const { return m_framebufferCreations.load(); }
    int framesDrawn() const { return m_framesDrawn.load(); }
    // Frames drawn by every render of the process so far (the app's run summary).
    static uint64_t totalFramesDrawn() { return s_totalFramesDrawn.load(std::memory_order_relaxed); }
    // Replaces the framebuffer status the draw acts on (given the real one); null restores it.
    void setFramebufferStatusProbe(std::function<GLenum(GLenum)> probe);

private:
    void commonInit();
    void frameChanged();
    void attachOnMainThread(zmplatform::UIView* parent);
    // Queue-only helpers.
    void createFramebufferOnQueue();
    void destroyFramebufferOnQueue();
    void setupTexturesOnQueue(const uint8_t* data, int width, int height);
    void updateTexturesOnQueue(const uint8_t* data, int width, int height);
    void setInputSizeOnQueue(zmplatform::CGSize size);
    void recalculateOnQueue();

    std::unique_ptr<OpenGLESContext> m_context;
    zmplatform::EAGLDrawableRef m_drawable = std::make_shared<zmplatform::EAGLDrawable>();
    uint64_t m_frameObserver = 0;

    // Guarded by m_stateMutex.
    mutable std::mutex m_stateMutex;
    int m_inputRotation = 0;
    int m_fillMode = 1;
    bool m_fillModeChanged = true;
    float m_background[4] = {0, 0, 0, 1};
    zmplatform::CGRect m_seenBounds;  // the bounds as the main thread last saw them
    std::weak_ptr<zmplatform::Object> m_parent;
    zmplatform::UIView* m_parentView = nullptr;
    std::function<GLenum(GLenum)> m_statusProbe;

    // Queue-only.
    GLuint m_displayRenderbuffer = 0;
    GLuint m_displayFramebuffer = 0;
    zmgl::GLProgram* m_displayProgram = nullptr;
    GLint m_positionAttribute = 0;
    GLint m_textureCoordinateAttribute = 1;
    zmplatform::CGSize m_inputImageSize;
    std::array<float, 8> m_imageVertices{-1, -1, 1, -1, -1, 1, 1, 1};
    GLuint m_textureIds[3] = {0, 0, 0};
    int m_textureWidth = 0;   // the frame size the textures hold
    int m_textureHeight = 0;
    zmplatform::CGRect m_oldRect;
    zmplatform::CGSize m_oldImageSize;
    int m_createBufferCount = 0;
    zmplatform::CGSize m_sizeInPixels;

    std::atomic<int> m_geometryComputations{0};
    std::atomic<int> m_textureSetups{0};
    std::atomic<int> m_textureUpdates{0};
    std::atomic<int> m_framebufferCreations{0};
    std::atomic<int> m_framesDrawn{0};
    std::atomic<bool> m_redrawAsked{false};
    static inline std::atomic<uint64_t> s_totalFramesDrawn{0};
};

// The first of the three texture units (Y; U and V follow).
extern GLenum begin_text;

}  // namespace wvideo
