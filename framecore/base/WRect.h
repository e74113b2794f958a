// A rectangle: window and drawing positions (left, top, right, bottom); a size (width, height).
#pragma once

#include <cstdint>

struct tagRECT {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

struct tagSIZE {
    int32_t cx = 0;
    int32_t cy = 0;
};
