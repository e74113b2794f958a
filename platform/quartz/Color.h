// Colours: red, green, blue and alpha components from 0 to 1 (sRGB, not premultiplied).
#pragma once

#include <cstdint>

namespace zmplatform {

class UIColor {
public:
    constexpr UIColor() = default;
    constexpr UIColor(double r, double g, double b, double a) : m_r(r), m_g(g), m_b(b), m_a(a) {}

    static constexpr UIColor colorWithRGBA(double r, double g, double b, double a) { return {r, g, b, a}; }
    static constexpr UIColor colorWithWhite(double white, double alpha) { return {white, white, white, alpha}; }
    // Hue, saturation and brightness from 0 to 1 (a hue outside wraps round).
    static UIColor colorWithHSB(double hue, double saturation, double brightness, double alpha);
    // From 0xRRGGBB.
    static constexpr UIColor colorWithRGB24(uint32_t rgb, double alpha = 1.0) {
        return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, alpha};
    }

    static constexpr UIColor clearColor() { return {0, 0, 0, 0}; }
    static constexpr UIColor blackColor() { return {0, 0, 0, 1}; }
    static constexpr UIColor whiteColor() { return {1, 1, 1, 1}; }
    static constexpr UIColor redColor() { return {1, 0, 0, 1}; }
    static constexpr UIColor greenColor() { return {0, 1, 0, 1}; }
    static constexpr UIColor blueColor() { return {0, 0, 1, 1}; }
    static constexpr UIColor grayColor() { return {0.5, 0.5, 0.5, 1}; }

    constexpr double red() const { return m_r; }
    constexpr double green() const { return m_g; }
    constexpr double blue() const { return m_b; }
    constexpr double alpha() const { return m_a; }
    constexpr UIColor colorWithAlphaComponent(double a) const { return {m_r, m_g, m_b, a}; }
    // The colour as one premultiplied ARGB32 pixel.
    uint32_t premultipliedARGB() const;

    constexpr bool operator==(const UIColor&) const = default;

private:
    double m_r = 0, m_g = 0, m_b = 0, m_a = 0;
};

}  // namespace zmplatform
