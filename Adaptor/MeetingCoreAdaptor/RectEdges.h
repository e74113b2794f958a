// A rectangle's edge, a double of the screens' geometry, as the core's 32-bit signed edge: cut
// towards zero, held at the 32-bit bounds past them, 0 for a value that is not a number (a
// layout that divided by a zero size), so no conversion is undefined.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace meetingcoreadaptor {

inline int32_t CutEdge(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

}  // namespace meetingcoreadaptor
