// Feeds arbitrary bytes to the string-table reader (the bundle's ".strings" files).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/foundation/StringsFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    zmplatform::Error error;
    if (!zmplatform::ParseStringsFile(bytes, &error) && error.info("line").asInt() < 1) std::abort();
    return 0;
}
