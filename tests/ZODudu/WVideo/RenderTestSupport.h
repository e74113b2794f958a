// What the render suites share: Mesa's software rasteriser, a clean device description, I420
// frames of flat or block colours and the presented image's pixels.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "ZODudu/WVideo/Render/VideoRenderEx.h"
#include "platform/video/PlatformInfo.h"

namespace rendertest {

inline void UseSoftwareRasteriser() {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("LP_NUM_THREADS", "0", 0);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
}

struct Yuv {
    uint8_t y, u, v;
};

// An I420 frame (chroma of w/2 x h/2) of one colour.
inline std::vector<uint8_t> FlatFrame(int width, int height, Yuv c) {
    const size_t luma = size_t(width) * size_t(height);
    std::vector<uint8_t> f(luma + 2 * (luma / 4));
    std::fill(f.begin(), f.begin() + luma, c.y);
    std::fill(f.begin() + luma, f.begin() + luma + luma / 4, c.u);
    std::fill(f.begin() + luma + luma / 4, f.end(), c.v);
    return f;
}

// An I420 frame whose four quadrants have the luma values (top-left, top-right, bottom-left,
// bottom-right) on neutral chroma.
inline std::vector<uint8_t> QuadrantFrame(int width, int height, const uint8_t (&luma)[4]) {
    std::vector<uint8_t> f = FlatFrame(width, height, {0, 128, 128});
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int q = (y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1);
            f[size_t(y) * size_t(width) + size_t(x)] = luma[q];
        }
    }
    return f;
}

// BT.601 limited range to RGB, clamped.
inline void ExpectedRgb(Yuv c, int rgb[3]) {
    const double y = 1.1643 * (c.y - 16.0), u = c.u - 128.0, v = c.v - 128.0;
    const double r = y + 1.5958 * v, g = y - 0.39173 * u - 0.81290 * v, b = y + 2.017 * u;
    const double values[3] = {r, g, b};
    for (int i = 0; i < 3; ++i) rgb[i] = int(std::lround(std::clamp(values[i], 0.0, 255.0)));
}

inline const uint8_t* Pixel(const zmplatform::PresentedImage& image, int x, int y) {
    return &image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
}

// A buffer of n bytes that ends where an unreadable page begins: a read past its end faults at once.
class GuardedBuffer {
public:
    explicit GuardedBuffer(size_t n) : m_page(size_t(sysconf(_SC_PAGESIZE))) {
        m_pages = (n + m_page - 1) / m_page + 1;
        void* at = mmap(nullptr, m_pages * m_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (at == MAP_FAILED) return;
        m_base = static_cast<uint8_t*>(at);
        mprotect(m_base + (m_pages - 1) * m_page, m_page, PROT_NONE);
        m_data = m_base + (m_pages - 1) * m_page - n;
        std::fill(m_data, m_data + n, uint8_t(128));
    }
    ~GuardedBuffer() {
        if (m_base != nullptr) munmap(m_base, m_pages * m_page);
    }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;
    uint8_t* data() const { return m_data; }

private:
    size_t m_page;
    size_t m_pages = 0;
    uint8_t* m_base = nullptr;
    uint8_t* m_data = nullptr;
};

// A device of scale 1 with a 1920 x 1080 screen for every test.
class RenderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        UseSoftwareRasteriser();
        zmplatform::PlatformInfo::shared().reset();
        zmplatform::PlatformInfo::shared().setScreenScale(1);
    }
    void TearDown() override { zmplatform::PlatformInfo::shared().reset(); }
};

}  // namespace rendertest
