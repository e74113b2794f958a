// Test pictures for the video suites and the measure that judges what a scaler, converter or
// codec made of them. Pictures are planar I420 (a Y plane, then U and V planes of half the size
// rounded up), rows without padding. The camera's numbered test card is in
// platform/video/TestPattern.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zmtest {

struct I420Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> bytes;

    uint32_t ChromaWidth() const { return (width + 1) / 2; }
    uint32_t ChromaHeight() const { return (height + 1) / 2; }
    uint8_t* Y() { return bytes.data(); }
    uint8_t* U() { return Y() + size_t(width) * height; }
    uint8_t* V() { return U() + size_t(ChromaWidth()) * ChromaHeight(); }
    const uint8_t* Y() const { return bytes.data(); }
    const uint8_t* U() const { return Y() + size_t(width) * height; }
    const uint8_t* V() const { return U() + size_t(ChromaWidth()) * ChromaHeight(); }
};

// An empty picture of the size (all planes 0).
I420Picture MakeI420(uint32_t width, uint32_t height);
// Smooth content, easy to code and scale: diagonal luma and chroma ramps moved `phase` pixels to
// the right, so consecutive phases make a panning sequence.
I420Picture GradientPicture(uint32_t width, uint32_t height, uint32_t phase = 0);
// Hard edges: cells of `cell` pixels alternating between dark and light, with coloured chroma.
I420Picture CheckerPicture(uint32_t width, uint32_t height, uint32_t cell);
// Uniform noise in every plane, reproducible from the seed: the worst case for a codec.
I420Picture NoisePicture(uint32_t width, uint32_t height, uint32_t seed);

// Peak signal-to-noise ratio in dB of one plane against a reference (8-bit samples, rows of the
// given strides); +infinity when they are equal, 0 for an empty plane.
double PlanePsnr(const uint8_t* ref, size_t refStride, const uint8_t* out, size_t outStride, uint32_t width,
                 uint32_t height);
// Of the luma plane only, and over the samples of all three planes.
double PsnrY(const I420Picture& ref, const I420Picture& out);
double PsnrI420(const I420Picture& ref, const I420Picture& out);

}  // namespace zmtest
