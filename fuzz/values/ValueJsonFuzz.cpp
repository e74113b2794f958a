// Feeds arbitrary bytes to the JSON reader of the property-list values (server replies and
// stored settings reach it). What it accepts must write back, read back to the same value and
// write to the same text again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    zmplatform::Error error;
    std::optional<zmplatform::Value> value = zmplatform::Value::fromJson(text, &error);
    if (!value) {
        if (error.domain().empty()) std::abort();  // a refusal always says why
        return 0;
    }
    for (bool pretty : {false, true}) {
        std::optional<std::string> json = value->toJson(pretty);
        if (!json) std::abort();
        std::optional<zmplatform::Value> back = zmplatform::Value::fromJson(*json);
        if (!back || !(*back == *value)) std::abort();
        if (back->toJson(pretty) != json) std::abort();
    }
    return 0;
}
