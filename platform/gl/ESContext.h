// An offscreen OpenGL ES context for a picture-processing chain. There is no window and no
// display: the context lives on Mesa's surfaceless EGL platform, is made current without a
// surface, and renders only into framebuffer objects of its owner. Without a GPU Mesa's
// software rasteriser (llvmpipe) does the drawing.
//
// initWithFrame() creates the context (OpenGL ES 3 unless asked for 2) and makes it current on
// the calling thread; makeContext() makes it current on the calling thread; destroyContext()
// only detaches it from the calling thread, the context stays until the object goes.
//
// A context can be current on one thread at a time: a thread that is done with it detaches it
// (destroyContext()) before another thread makes it current. The object itself takes no locks;
// one thread at a time calls it. The process-wide EGL display is opened once, on first use, and
// kept open until the process ends.
#pragma once

#include <cstdint>

namespace zmgl {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

class ESContext {
public:
    ESContext() = default;
    // Destroys the context; it is first detached from the calling thread if current there.
    ~ESContext();
    ESContext(const ESContext&) = delete;
    ESContext& operator=(const ESContext&) = delete;

    // Keeps the frame, creates the context and makes it current. Logs "create context failed!"
    // and returns false when no context could be created (context() stays null), and logs
    // "set context failed!" and returns false when it cannot be made current.
    bool initWithFrame(const Rect& frame, int esMajorVersion = 3);

    // Makes the context current on the calling thread; false (logged) when there is no context
    // or EGL refuses, such as while another thread still has it current.
    bool makeContext();
    // Detaches the context from the calling thread when it is current here.
    void destroyContext();

    // The EGL context, or null when none was created.
    void* context() const { return m_context; }
    const Rect& frame() const { return m_frame; }
    // Whether this context is the calling thread's current one.
    bool isCurrent() const;

private:
    Rect m_frame;
    void* m_context = nullptr;
};

}  // namespace zmgl

// 4 x 4 single-precision matrices, row-major: element (r, c) at index 4r + c.
extern "C" {
// Rows (2n/(b-a), 0, 0, 0), (0, 2n/(d-c), 0, 0), (0, 0, (n+f)/(f-n), -2fn/(f-n)), (0, 0, 0, 1).
void matSetPerspective(float* m, float a, float b, float n, float f, float c, float d);
// Rotation about z by angle radians: rows (cos, -sin, 0, 0), (sin, cos, 0, 0), (0, 0, 1, 0),
// (0, 0, 0, 1).
void matSetRotZ(float* m, float angle);
// out = a x b; out must be neither a nor b.
void matMul(float* out, const float* a, const float* b);
}

// The processing chain's context handle: an ESContext behind a pointer, with C linkage.
extern "C" {
// Creates an ESContext of frame (0, 0, width, height) made current on the calling thread; the
// first argument is unused. Null when no context could be created.
void* IOSImgProcess_Create(void* unused, int width, int height);
// Makes the handle's context current on the calling thread; 1 on success, 0 otherwise.
int IOSImgProcess_MakeContext(void* handle);
// Detaches the handle's context from the calling thread; the context stays.
void IOSImgProcess_Destroy(void* handle);
// Deletes the handle and its context (null is ignored).
void IOSImgProcess_Release(void* handle);
}
