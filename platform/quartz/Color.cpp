#include "platform/quartz/Color.h"

#include <algorithm>
#include <cmath>

namespace zmplatform {

UIColor UIColor::colorWithHSB(double h, double s, double v, double alpha) {
    h = h - std::floor(h);
    s = std::clamp(s, 0.0, 1.0);
    v = std::clamp(v, 0.0, 1.0);
    const double sector = h * 6;
    const int i = static_cast<int>(sector) % 6;
    const double f = sector - std::floor(sector);
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i) {
        case 0: return {v, t, p, alpha};
        case 1: return {q, v, p, alpha};
        case 2: return {p, v, t, alpha};
        case 3: return {p, q, v, alpha};
        case 4: return {t, p, v, alpha};
        default: return {v, p, q, alpha};
    }
}

uint32_t UIColor::premultipliedARGB() const {
    const double a = std::clamp(m_a, 0.0, 1.0);
    const auto ch = [a](double c) { return static_cast<uint32_t>(std::lround(std::clamp(c, 0.0, 1.0) * a * 255)); };
    return (static_cast<uint32_t>(std::lround(a * 255)) << 24) | (ch(m_r) << 16) | (ch(m_g) << 8) | ch(m_b);
}

}  // namespace zmplatform
