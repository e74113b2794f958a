#include "platform/gl/ESContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cmath>
#include <cstdio>
#include <mutex>

#include "platform/Console.h"

namespace zmgl {
namespace {

void Log(const char* text) { zmplatform::ConsoleWrite(text); }

// The surfaceless display, opened on first use; EGL_NO_DISPLAY when Mesa's EGL is missing.
EGLDisplay SurfacelessDisplay() {
    static std::once_flag once;
    static EGLDisplay display = EGL_NO_DISPLAY;
    std::call_once(once, [] {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay == nullptr) return;
        EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d == EGL_NO_DISPLAY) return;
        EGLint major = 0, minor = 0;
        if (!eglInitialize(d, &major, &minor)) return;
        display = d;
    });
    return display;
}

}  // namespace

ESContext::~ESContext() {
    if (m_context == nullptr) return;
    EGLDisplay display = SurfacelessDisplay();
    destroyContext();
    eglDestroyContext(display, static_cast<EGLContext>(m_context));
    m_context = nullptr;
}

bool ESContext::initWithFrame(const Rect& frame, int esMajorVersion) {
    m_frame = frame;
    if (m_context == nullptr) {
        EGLDisplay display = SurfacelessDisplay();
        EGLContext ctx = EGL_NO_CONTEXT;
        if (display != EGL_NO_DISPLAY && eglBindAPI(EGL_OPENGL_ES_API)) {
            // No configuration: the context only ever draws into framebuffer objects.
            const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION, esMajorVersion == 2 ? 2 : 3, EGL_NONE};
            ctx = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attribs);
        }
        if (ctx == EGL_NO_CONTEXT) {
            Log("create context failed!");
            return false;
        }
        m_context = ctx;
    }
    if (!makeContext()) {
        Log("set context failed!");
        return false;
    }
    return true;
}

bool ESContext::makeContext() {
    if (m_context == nullptr) return false;
    EGLDisplay display = SurfacelessDisplay();
    if (eglGetCurrentContext() == static_cast<EGLContext>(m_context)) return true;
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(m_context))) {
        char line[96];
        std::snprintf(line, sizeof line, "ESContext makeContext failed: EGL error 0x%x", unsigned(eglGetError()));
        Log(line);
        return false;
    }
    return true;
}

void ESContext::destroyContext() {
    if (m_context == nullptr || !isCurrent()) return;
    eglMakeCurrent(SurfacelessDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

bool ESContext::isCurrent() const {
    return m_context != nullptr && eglGetCurrentContext() == static_cast<EGLContext>(m_context);
}

}  // namespace zmgl

extern "C" {

void matSetPerspective(float* m, float a, float b, float n, float f, float c, float d) {
    for (int i = 0; i < 16; ++i) m[i] = 0.0f;
    m[0] = 2.0f * n / (b - a);
    m[5] = 2.0f * n / (d - c);
    m[10] = (n + f) / (f - n);
    m[11] = -2.0f * f * n / (f - n);
    m[15] = 1.0f;
}

void matSetRotZ(float* m, float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    for (int i = 0; i < 16; ++i) m[i] = 0.0f;
    m[0] = c;
    m[1] = -s;
    m[4] = s;
    m[5] = c;
    m[10] = 1.0f;
    m[15] = 1.0f;
}

void matMul(float* out, const float* a, const float* b) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a[4 * r + k] * b[4 * k + c];
            out[4 * r + c] = sum;
        }
    }
}

}  // extern "C"

extern "C" {

void* IOSImgProcess_Create(void*, int width, int height) {
    auto* context = new zmgl::ESContext();
    if (!context->initWithFrame(zmgl::Rect{0, 0, width, height}) || context->context() == nullptr) {
        delete context;
        return nullptr;
    }
    return context;
}

int IOSImgProcess_MakeContext(void* handle) {
    return handle != nullptr && static_cast<zmgl::ESContext*>(handle)->makeContext() ? 1 : 0;
}

void IOSImgProcess_Destroy(void* handle) {
    if (handle != nullptr) static_cast<zmgl::ESContext*>(handle)->destroyContext();
}

void IOSImgProcess_Release(void* handle) { delete static_cast<zmgl::ESContext*>(handle); }

}  // extern "C"
