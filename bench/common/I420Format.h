// The format record of an I420 picture, as the benchmarks open the codecs with it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ZODudu/WVideo/VideoParam.h"

namespace zmbench {

// A width x height I420 picture: 12 bits a pixel, the record's size 40 as the codecs check.
inline tagBITMAPINFOHEADER I420Format(int width, int height) {
    tagBITMAPINFOHEADER f{};
    f.biSize = 40;
    f.biWidth = width;
    f.biHeight = height;
    f.biPlanes = 1;
    f.biBitCount = 12;
    f.biCompression = kFourCCI420;
    f.biSizeImage = uint32_t(size_t(width) * size_t(height) * 3 / 2);
    return f;
}

}  // namespace zmbench
