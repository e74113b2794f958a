// OpenGL ES for views: a view's GL drawable and the context that draws into it.
//
// EAGLDrawable is what a GL-backed view's layer gives a context: its size in device pixels (the
// view sets it from its bounds times its content scale), its drawable properties (retained
// backing, colour format) and, once something was presented, the presented image: the picture of
// the last present, read back as RGBA bytes with the first row on top. There is no screen: the
// presented image is what a screen would show.
//
// EAGLContext is an OpenGL ES 2 (or 3) context on the offscreen contexts of platform/gl.
// setCurrentContext makes it current on the calling thread (null detaches the calling thread's
// context). renderbufferStorage gives the bound renderbuffer RGBA8 storage of the drawable's
// size and remembers the drawable for that renderbuffer; presentRenderbuffer reads the bound
// renderbuffer back into its drawable's presented image.
//
// Threads and locks: a context is current on one thread at a time (platform/gl); its calls are
// made on the thread it is current on, one at a time. An EAGLDrawable may be read and set from
// any thread: one mutex of its own guards its size, properties and presented image; nothing is
// called while it is held.
#pragma once

#include <GLES3/gl3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gl/ESContext.h"

namespace zmplatform {

inline constexpr const char* kEAGLColorFormatRGBA8 = "EAGLColorFormatRGBA8";

struct PresentedImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width x height x 4, first row on top
    uint64_t sequence = 0;      // presents so far, this one included; 0 before the first
};

class EAGLDrawable {
public:
    EAGLDrawable() = default;
    EAGLDrawable(const EAGLDrawable&) = delete;
    EAGLDrawable& operator=(const EAGLDrawable&) = delete;

    // Device pixels; negative sizes count as 0.
    void setDrawableSize(int width, int height);
    void drawableSize(int* width, int* height) const;

    void setRetainedBacking(bool on);
    bool retainedBacking() const;
    void setColorFormat(std::string format);
    std::string colorFormat() const;

    // A copy of the last presented picture (empty, sequence 0, before the first present).
    PresentedImage presentedImage() const;
    uint64_t presentCount() const;

    // The context's hand-over of a presented picture.
    void storePresented(int width, int height, std::vector<uint8_t> rgba);

private:
    mutable std::mutex m_mutex;
    int m_width = 0;
    int m_height = 0;
    bool m_retainedBacking = false;
    std::string m_colorFormat = kEAGLColorFormatRGBA8;
    PresentedImage m_image;
};
using EAGLDrawableRef = std::shared_ptr<EAGLDrawable>;

enum class EAGLRenderingAPI : int { OpenGLES2 = 2, OpenGLES3 = 3 };

class EAGLContext {
public:
    // Creates the context; valid() tells whether that worked. It is not left current.
    explicit EAGLContext(EAGLRenderingAPI api);
    ~EAGLContext();
    EAGLContext(const EAGLContext&) = delete;
    EAGLContext& operator=(const EAGLContext&) = delete;

    bool valid() const { return m_valid; }
    EAGLRenderingAPI API() const { return m_api; }

    // Makes context current on the calling thread (null: detaches the calling thread's current
    // context); false when the context is invalid or cannot be made current here.
    static bool setCurrentContext(EAGLContext* context);
    // The context current on the calling thread, or null.
    static EAGLContext* currentContext();

    // With this context current: RGBA8 storage of the drawable's size for the renderbuffer bound
    // to target (GL_RENDERBUFFER). False without a drawable, a bound renderbuffer or on a GL error.
    bool renderbufferStorage(GLenum target, const EAGLDrawableRef& drawable);
    // With this context current: reads the bound renderbuffer back into the presented image of
    // the drawable it got its storage from. False when there is none or the read fails.
    bool presentRenderbuffer(GLenum target);

private:
    zmgl::ESContext m_gl;
    EAGLRenderingAPI m_api;
    bool m_valid = false;
    std::map<GLuint, std::weak_ptr<EAGLDrawable>> m_storage;  // renderbuffer -> its drawable
};

}  // namespace zmplatform
