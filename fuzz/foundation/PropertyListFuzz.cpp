// Feeds arbitrary text to the XML property-list reader (bundle resources and the key-value
// store's file). What it accepts and can write must read back to the same value and write to
// the same text again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/foundation/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using zmplatform::PropertyList;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    zmplatform::Error error;
    std::optional<zmplatform::Value> value = PropertyList::fromXml(text, &error);
    if (!value) {
        if (error.domain() != PropertyList::kErrorDomain || error.info("line").asInt() < 1) std::abort();
        return 0;
    }
    std::optional<std::string> xml = PropertyList::toXml(*value);
    if (!xml) return 0;  // texts with control characters cannot be written
    std::optional<zmplatform::Value> back = PropertyList::fromXml(*xml);
    if (!back || PropertyList::toXml(*back) != xml) std::abort();
    return 0;
}
