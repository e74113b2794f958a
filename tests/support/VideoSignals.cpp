#include "VideoSignals.h"

#include <cmath>
#include <limits>
#include <random>

namespace zmtest {

namespace {

struct SquaredError {
    double sum = 0;
    uint64_t samples = 0;
    void Add(const uint8_t* ref, size_t refStride, const uint8_t* out, size_t outStride, uint32_t w, uint32_t h) {
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const double d = double(ref[y * refStride + x]) - double(out[y * outStride + x]);
                sum += d * d;
            }
        samples += uint64_t(w) * h;
    }
    double Psnr() const {
        if (samples == 0) return 0;
        if (sum == 0) return std::numeric_limits<double>::infinity();
        return 10 * std::log10(255.0 * 255.0 * double(samples) / sum);
    }
};

bool SameSize(const I420Picture& a, const I420Picture& b) { return a.width == b.width && a.height == b.height; }

}  // namespace

I420Picture MakeI420(uint32_t width, uint32_t height) {
    I420Picture p;
    p.width = width;
    p.height = height;
    p.bytes.assign(size_t(width) * height + 2 * size_t(p.ChromaWidth()) * p.ChromaHeight(), 0);
    return p;
}

I420Picture GradientPicture(uint32_t width, uint32_t height, uint32_t phase) {
    I420Picture p = MakeI420(width, height);
    const double span = double(width) + height;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            p.Y()[size_t(y) * width + x] = uint8_t(16 + 219.0 * std::fmod((x + phase + y) / span, 1.0));
    for (uint32_t y = 0; y < p.ChromaHeight(); ++y)
        for (uint32_t x = 0; x < p.ChromaWidth(); ++x) {
            const size_t i = size_t(y) * p.ChromaWidth() + x;
            p.U()[i] = uint8_t(64 + 128.0 * (2 * x + phase) / (width + phase + 1));
            p.V()[i] = uint8_t(64 + 128.0 * (2 * y) / (height + 1));
        }
    return p;
}

I420Picture CheckerPicture(uint32_t width, uint32_t height, uint32_t cell) {
    I420Picture p = MakeI420(width, height);
    if (cell == 0) cell = 1;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            p.Y()[size_t(y) * width + x] = ((x / cell + y / cell) & 1) ? 220 : 30;
    for (uint32_t y = 0; y < p.ChromaHeight(); ++y)
        for (uint32_t x = 0; x < p.ChromaWidth(); ++x) {
            const bool light = ((2 * x / cell + 2 * y / cell) & 1) != 0;
            const size_t i = size_t(y) * p.ChromaWidth() + x;
            p.U()[i] = light ? 90 : 160;
            p.V()[i] = light ? 200 : 70;
        }
    return p;
}

I420Picture NoisePicture(uint32_t width, uint32_t height, uint32_t seed) {
    I420Picture p = MakeI420(width, height);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    for (uint8_t& b : p.bytes) b = uint8_t(byte(rng));
    return p;
}

double PlanePsnr(const uint8_t* ref, size_t refStride, const uint8_t* out, size_t outStride, uint32_t width,
                 uint32_t height) {
    SquaredError e;
    e.Add(ref, refStride, out, outStride, width, height);
    return e.Psnr();
}

double PsnrY(const I420Picture& ref, const I420Picture& out) {
    if (!SameSize(ref, out)) return 0;
    return PlanePsnr(ref.Y(), ref.width, out.Y(), out.width, ref.width, ref.height);
}

double PsnrI420(const I420Picture& ref, const I420Picture& out) {
    if (!SameSize(ref, out)) return 0;
    SquaredError e;
    e.Add(ref.Y(), ref.width, out.Y(), out.width, ref.width, ref.height);
    e.Add(ref.U(), ref.ChromaWidth(), out.U(), out.ChromaWidth(), ref.ChromaWidth(), ref.ChromaHeight());
    e.Add(ref.V(), ref.ChromaWidth(), out.V(), out.ChromaWidth(), ref.ChromaWidth(), ref.ChromaHeight());
    return e.Psnr();
}

}  // namespace zmtest
