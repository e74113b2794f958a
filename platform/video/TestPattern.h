// Numbered test pictures in the camera's pixel formats: colour bars, a square that moves with the
// frame number, the frame number written in digits in the middle, and the same number as a
// strip of 32 black and white cells (most significant bit first) along the top, from which
// ReadPatternNumber reads it back, also after lossy coding.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zmplatform {

constexpr uint32_t FourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// BGRA is 32 bits a pixel, bytes B, G, R, A (FourCC 0); I420 three planes (Y, U, V); NV12 a Y
// plane and an interleaved UV plane. Chroma planes are half the size, rounded up.
enum class PixelFormat : uint32_t {
    BGRA = 0,
    I420 = FourCC('I', '4', '2', '0'),
    NV12 = FourCC('N', 'V', '1', '2'),
};

// Bytes of one picture; 0 for a zero side.
size_t PictureBytes(PixelFormat format, uint32_t width, uint32_t height);

// Writes picture `number` into out, which holds PictureBytes(format, width, height) bytes.
void DrawTestPattern(PixelFormat format, uint32_t width, uint32_t height, uint32_t number, uint8_t* out);

// The number in a picture's cell strip. Pictures narrower than 32 pixels or lower than 8 carry
// no strip: 0.
uint32_t ReadPatternNumber(PixelFormat format, uint32_t width, uint32_t height, const uint8_t* data);

}  // namespace zmplatform
