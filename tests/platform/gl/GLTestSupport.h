// What the GL suites share: Mesa's software rasteriser drawing on the calling thread (also when
// the suite is run by hand, outside CTest, which sets the same variables), and a scoped offscreen
// context for a test's own drawing.
#pragma once

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/gl/ESContext.h"

namespace gltest {

inline void UseSoftwareRasteriser() {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("LP_NUM_THREADS", "0", 0);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
}

// The full-screen quad the filters draw: positions, texture coordinates from the top row down,
// two triangles.
inline constexpr float kQuadPositions[8] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr float kQuadTexCoords[8] = {0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f};
inline constexpr uint16_t kQuadIndices[6] = {0, 1, 2, 1, 3, 2};

// An ES 3 context of its own, current on the creating thread while the object lives.
class ScopedContext {
public:
    explicit ScopedContext(int width = 64, int height = 64) {
        UseSoftwareRasteriser();
        ok = context.initWithFrame(zmgl::Rect{0, 0, width, height});
    }
    zmgl::ESContext context;
    bool ok = false;
};

// An RGBA texture of width x height from pixels (nearest filtering).
inline GLuint MakeTexture(int width, int height, const std::vector<uint8_t>& pixels) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

// The RGBA bytes of a texture, read through a framebuffer of its own.
inline std::vector<uint8_t> ReadTexture(GLuint texture, int width, int height) {
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    return pixels;
}

// A flat picture of one RGBA colour.
inline std::vector<uint8_t> Flat(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = r;
        pixels[i + 1] = g;
        pixels[i + 2] = b;
        pixels[i + 3] = a;
    }
    return pixels;
}

}  // namespace gltest
