// Expected TLV bytes spelled out in tests: one element on the wire and a joined message.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace qostest {

using Bytes = std::vector<uint8_t>;

inline Bytes Element(uint8_t tag, const Bytes& value) {
    const uint32_t n = static_cast<uint32_t>(value.size());
    Bytes out(5 + value.size());
    out[0] = tag;
    out[1] = uint8_t(n >> 24);
    out[2] = uint8_t(n >> 16);
    out[3] = uint8_t(n >> 8);
    out[4] = uint8_t(n);
    std::copy(value.begin(), value.end(), out.begin() + 5);
    return out;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace qostest
