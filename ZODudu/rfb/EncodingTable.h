// The table behind the encoder and decoder registries: one factory slot per encoding number.
#pragma once

#include <cstdio>

#include "ZODudu/rfb/Encodings.h"
#include "ZODudu/rfb/Exception.h"

namespace rfb {

template <typename CreateFn>
class EncodingTable {
public:
    // An object with static storage is zero-initialised before any constructor runs.
    bool has(unsigned int n) const { return n <= unsigned(encodingMax) && slots[n] != nullptr; }
    CreateFn get(unsigned int n) const { return has(n) ? slots[n] : nullptr; }

    // kind names the table in the replacement line ("encoder"); rangeError is thrown for n of
    // 256 and above.
    void set(unsigned int n, CreateFn fn, const char* kind, const char* rangeError) {
        if (n > unsigned(encodingMax)) throw rdr::Exception(rangeError);
        if (slots[n])
            std::fprintf(stderr, "Replacing existing %s for encoding %s (%d)\n", kind, encodingName(n), int(n));
        slots[n] = fn;
    }

private:
    CreateFn slots[encodingMax + 1];
};

}  // namespace rfb
