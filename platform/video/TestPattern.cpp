#include "platform/video/TestPattern.h"

#include <algorithm>
#include <vector>

namespace zmplatform {

namespace {

struct Rgb {
    uint8_t r, g, b;
};

constexpr Rgb kBars[8] = {{235, 235, 235}, {235, 235, 16}, {16, 235, 235}, {16, 235, 16},
                          {235, 16, 235},  {235, 16, 16},  {16, 16, 235},  {16, 16, 16}};
constexpr Rgb kWhite = {255, 255, 255};
constexpr Rgb kBlack = {0, 0, 0};
constexpr Rgb kBox = {40, 40, 40};
constexpr Rgb kSquare = {255, 128, 0};
constexpr uint32_t kCodeBits = 32;

// Digits 0-9 in a 3 x 5 grid, one row per 3 bits (top row first, leftmost column the high bit).
constexpr uint8_t kDigitRows[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

uint32_t ChromaSide(uint32_t side) { return side / 2 + side % 2; }

// Height of the cell strip: an eighth of the picture, at most 16 rows; 0 when there is none.
uint32_t StripRows(uint32_t width, uint32_t height) {
    if (width < kCodeBits || height < 8) return 0;
    return std::min<uint32_t>(16, height / 8);
}

class Canvas {
public:
    Canvas(uint32_t width, uint32_t height) : m_w(width), m_h(height), m_px(size_t(width) * height) {}
    void Fill(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, Rgb c) {
        for (uint32_t y = y0; y < std::min(y1, m_h); ++y)
            for (uint32_t x = x0; x < std::min(x1, m_w); ++x) m_px[size_t(y) * m_w + x] = c;
    }
    Rgb At(uint32_t x, uint32_t y) const { return m_px[size_t(y) * m_w + x]; }

private:
    uint32_t m_w, m_h;
    std::vector<Rgb> m_px;
};

void Paint(Canvas& canvas, uint32_t width, uint32_t height, uint32_t number) {
    for (uint32_t i = 0; i < 8; ++i) canvas.Fill(width * i / 8, 0, width * (i + 1) / 8, height, kBars[i]);

    const uint32_t side = std::max<uint32_t>(1, std::min(width, height) / 6);
    const uint32_t travel = width > side ? width - side : 1;
    const uint32_t sx = uint32_t(uint64_t(number) * 8 % travel);
    canvas.Fill(sx, height - side, sx + side, height, kSquare);

    // The number in digits, on a dark box in the middle.
    uint32_t digits[10];
    uint32_t count = 0;
    uint32_t n = number;
    do {
        digits[count++] = n % 10;
        n /= 10;
    } while (n != 0);
    const uint32_t scale = std::max<uint32_t>(1, std::min(width / (4 * count + 1), height / 7) / 2);
    const uint32_t boxW = (4 * count + 1) * scale;
    const uint32_t boxH = 7 * scale;
    const uint32_t bx = width > boxW ? (width - boxW) / 2 : 0;
    const uint32_t by = height > boxH ? (height - boxH) / 2 : 0;
    canvas.Fill(bx, by, bx + boxW, by + boxH, kBox);
    for (uint32_t d = 0; d < count; ++d) {
        const uint8_t* rows = kDigitRows[digits[count - 1 - d]];
        const uint32_t dx = bx + (1 + 4 * d) * scale;
        for (uint32_t row = 0; row < 5; ++row)
            for (uint32_t col = 0; col < 3; ++col)
                if (rows[row] & (4 >> col))
                    canvas.Fill(dx + col * scale, by + (1 + row) * scale, dx + (col + 1) * scale,
                                by + (2 + row) * scale, kWhite);
    }

    const uint32_t rows = StripRows(width, height);
    for (uint32_t bit = 0; bit < kCodeBits && rows != 0; ++bit) {
        const bool one = (number >> (kCodeBits - 1 - bit)) & 1;
        canvas.Fill(width * bit / kCodeBits, 0, width * (bit + 1) / kCodeBits, rows, one ? kWhite : kBlack);
    }
}

// Full-range BT.601.
uint8_t Clamp(double v) { return uint8_t(std::clamp(v + 0.5, 0.0, 255.0)); }
uint8_t LumaOf(Rgb c) { return Clamp(0.299 * c.r + 0.587 * c.g + 0.114 * c.b); }
uint8_t CbOf(Rgb c) { return Clamp(128 - 0.168736 * c.r - 0.331264 * c.g + 0.5 * c.b); }
uint8_t CrOf(Rgb c) { return Clamp(128 + 0.5 * c.r - 0.418688 * c.g - 0.081312 * c.b); }

}  // namespace

size_t PictureBytes(PixelFormat format, uint32_t width, uint32_t height) {
    if (width == 0 || height == 0) return 0;
    if (format == PixelFormat::BGRA) return size_t(width) * height * 4;
    return size_t(width) * height + 2 * size_t(ChromaSide(width)) * ChromaSide(height);
}

void DrawTestPattern(PixelFormat format, uint32_t width, uint32_t height, uint32_t number, uint8_t* out) {
    if (out == nullptr || width == 0 || height == 0) return;
    Canvas canvas(width, height);
    Paint(canvas, width, height, number);
    if (format == PixelFormat::BGRA) {
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                const Rgb c = canvas.At(x, y);
                uint8_t* p = out + (size_t(y) * width + x) * 4;
                p[0] = c.b;
                p[1] = c.g;
                p[2] = c.r;
                p[3] = 255;
            }
        return;
    }
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) out[size_t(y) * width + x] = LumaOf(canvas.At(x, y));
    const uint32_t cw = ChromaSide(width);
    const uint32_t ch = ChromaSide(height);
    uint8_t* chroma = out + size_t(width) * height;
    for (uint32_t y = 0; y < ch; ++y)
        for (uint32_t x = 0; x < cw; ++x) {
            const Rgb c = canvas.At(2 * x, 2 * y);
            const size_t i = size_t(y) * cw + x;
            if (format == PixelFormat::I420) {
                chroma[i] = CbOf(c);
                chroma[size_t(cw) * ch + i] = CrOf(c);
            } else {
                chroma[2 * i] = CbOf(c);
                chroma[2 * i + 1] = CrOf(c);
            }
        }
}

uint32_t ReadPatternNumber(PixelFormat format, uint32_t width, uint32_t height, const uint8_t* data) {
    const uint32_t rows = StripRows(width, height);
    if (data == nullptr || rows == 0) return 0;
    uint32_t number = 0;
    for (uint32_t bit = 0; bit < kCodeBits; ++bit) {
        const uint32_t x = (width * bit / kCodeBits + width * (bit + 1) / kCodeBits) / 2;
        const uint32_t y = rows / 2;
        uint32_t luma;
        if (format == PixelFormat::BGRA) {
            const uint8_t* p = data + (size_t(y) * width + x) * 4;
            luma = LumaOf(Rgb{p[2], p[1], p[0]});
        } else {
            luma = data[size_t(y) * width + x];
        }
        number = number << 1 | (luma >= 128 ? 1u : 0u);
    }
    return number;
}

}  // namespace zmplatform
