// Reading a fuzz input as a script: one byte at a time, 0 once the input is used up.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zmfuzz {

struct ByteReader {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    bool More() const { return pos < size; }
    uint8_t Byte() { return pos < size ? data[pos++] : 0; }
};

}  // namespace zmfuzz
