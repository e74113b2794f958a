// The conversion kernels. One thread per source pixel (per luma pixel for YCbCr): thread (x, y)
// reads the source pixel at (x, y), turns it into RGB, and writes it where it belongs in the
// upright picture turned by the rotation in its rotation buffer, the output's rows stored bottom
// row first.
//
// Slots: "rgbaMirrorUpsideDown" source 0 (RGBA view of BGRA bytes), rotation buffer 0, output 1;
// "nv12MirrorUpsideDown" Y 0, CbCr 1, matrix buffer 0, rotation 1, output 2;
// "yuv420pMirrorUpsideDown" Y 0, Cb 1, Cr 2, matrix buffer 0, rotation 1, output 3.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "extension/MetalShaderManager.h"

namespace zmext {
namespace {

using zmmetal::KernelArguments;
using zmmetal::Texture;
using zmmetal::ThreadRange;

int32_t rotationOf(const zmmetal::Buffer* buffer) {
    int32_t r = 0;
    if (buffer && buffer->length() >= sizeof r) std::memcpy(&r, buffer->contents(), sizeof r);
    return (r == 90 || r == 180 || r == 270) ? r : 0;
}

// Where source pixel (x, y) of a w x h source lands in the output's memory.
struct Placement {
    int32_t rotate;
    int w, h, outH;
    inline void place(int x, int y, int& ox, int& oy) const {
        int u, v;
        switch (rotate) {
            case 90: u = y; v = w - 1 - x; break;
            case 180: u = w - 1 - x; v = h - 1 - y; break;
            case 270: u = h - 1 - y; v = x; break;
            default: u = x; v = y; break;
        }
        ox = u;
        oy = outH - 1 - v;  // bottom row first
    }
};

inline uint8_t clampByte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

struct Matrix {
    float m[12];
    float yOffset;
};

Matrix matrixOf(const zmmetal::Buffer* buffer) {
    Matrix mx{};
    if (buffer && buffer->length() >= sizeof mx.m)
        std::memcpy(mx.m, buffer->contents(), sizeof mx.m);
    else
        std::memcpy(mx.m, kHdtvConvertMatrix.data(), sizeof mx.m);
    mx.yOffset = mx.m[0] > 1.0f ? 16.0f / 255.0f : 0.0f;
    return mx;
}

inline void writeYCbCr(const Matrix& mx, uint8_t yb, uint8_t cbb, uint8_t crb, uint8_t* out) {
    const float y = yb / 255.0f - mx.yOffset, cb = cbb / 255.0f - 128.0f / 255.0f, cr = crb / 255.0f - 128.0f / 255.0f;
    const float r = mx.m[0] * y + mx.m[4] * cb + mx.m[8] * cr;
    const float g = mx.m[1] * y + mx.m[5] * cb + mx.m[9] * cr;
    const float b = mx.m[2] * y + mx.m[6] * cb + mx.m[10] * cr;
    out[0] = clampByte(b);
    out[1] = clampByte(g);
    out[2] = clampByte(r);
    out[3] = 255;
}

bool usable(const Texture* out, int w, int h, int32_t rotate) {
    if (!out) return false;
    const bool sideways = rotate == 90 || rotate == 270;
    return out->width() >= (sideways ? h : w) && out->height() >= (sideways ? w : h);
}

void rgbaKernel(const KernelArguments& a, const ThreadRange& r) {
    const Texture* src = a.textures[0].get();
    const Texture* out = a.textures[1].get();
    if (!src) return;
    const int32_t rotate = rotationOf(a.buffers[0].get());
    const int w = src->width(), h = src->height();
    if (!usable(out, w, h, rotate)) return;
    const Placement p{rotate, w, h, (rotate == 90 || rotate == 270) ? w : h};
    for (int y = r.y0; y < static_cast<int>(r.y1) && y < h; ++y) {
        const uint8_t* s = src->row(y);
        for (int x = r.x0; x < static_cast<int>(r.x1) && x < w; ++x) {
            int ox, oy;
            p.place(x, y, ox, oy);
            // The RGBA view reads the BGRA bytes in memory order; the BGRA output takes them so.
            std::memcpy(out->row(oy) + 4 * ox, s + 4 * x, 4);
        }
    }
}

template <bool BiPlanar>
void yuvKernel(const KernelArguments& a, const ThreadRange& r) {
    const Texture* luma = a.textures[0].get();
    const Texture* cbTex = a.textures[1].get();
    const Texture* crTex = BiPlanar ? nullptr : a.textures[2].get();
    const Texture* out = a.textures[BiPlanar ? 2 : 3].get();
    if (!luma || !cbTex || (!BiPlanar && !crTex)) return;
    const Matrix mx = matrixOf(a.buffers[0].get());
    const int32_t rotate = rotationOf(a.buffers[1].get());
    const int w = luma->width(), h = luma->height();
    if (!usable(out, w, h, rotate)) return;
    const Placement p{rotate, w, h, (rotate == 90 || rotate == 270) ? w : h};
    const int cw = cbTex->width(), ch = cbTex->height();
    for (int y = r.y0; y < static_cast<int>(r.y1) && y < h; ++y) {
        const uint8_t* ys = luma->row(y);
        const int cy = std::min(y / 2, ch - 1);
        const uint8_t* cbs = cbTex->row(cy);
        const uint8_t* crs = BiPlanar ? nullptr : crTex->row(std::min(cy, crTex->height() - 1));
        for (int x = r.x0; x < static_cast<int>(r.x1) && x < w; ++x) {
            const int cx = std::min(x / 2, cw - 1);
            const uint8_t cb = BiPlanar ? cbs[2 * cx] : cbs[cx];
            const uint8_t cr = BiPlanar ? cbs[2 * cx + 1] : crs[std::min(cx, crTex->width() - 1)];
            int ox, oy;
            p.place(x, y, ox, oy);
            writeYCbCr(mx, ys[x], cb, cr, out->row(oy) + 4 * ox);
        }
    }
}

}  // namespace

void registerExtensionKernels() {
    static std::once_flag once;
    std::call_once(once, [] {
        zmmetal::Device::registerKernel(kRgbaKernel, rgbaKernel);
        zmmetal::Device::registerKernel(kNv12Kernel, yuvKernel<true>);
        zmmetal::Device::registerKernel(kYuv420pKernel, yuvKernel<false>);
    });
}

}  // namespace zmext
