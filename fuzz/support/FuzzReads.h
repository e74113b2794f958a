// Reading a fuzz input as a byte stream that arrives in reads, as TCP splits it: each read is
// one byte of length followed by that many bytes (cut short at the end of the input). joined
// holds the same bytes in one piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zmfuzz {

struct SplitReads {
    std::vector<std::vector<uint8_t>> reads;
    std::vector<uint8_t> joined;
};

inline SplitReads ReadsOf(const uint8_t* data, size_t size) {
    SplitReads out;
    size_t at = 0;
    while (at < size) {
        const size_t length = data[at++];
        const size_t take = length < size - at ? length : size - at;
        out.reads.emplace_back(data + at, data + at + take);
        out.joined.insert(out.joined.end(), data + at, data + at + take);
        at += take;
    }
    return out;
}

}  // namespace zmfuzz
