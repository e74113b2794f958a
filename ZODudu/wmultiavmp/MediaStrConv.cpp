#include "ZODudu/wmultiavmp/MediaStrConv.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The low 32 bits of the leading number, which is what atoi gives on this platform for every
// text, without its undefined overflow.
uint32_t LeadingNumber(const char* text) {
    if (text == nullptr || *text == '\0') return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(std::strtoll(text, nullptr, 10)));
}

}  // namespace

uint8_t Str2Byte(const char* text) { return static_cast<uint8_t>(LeadingNumber(text)); }

uint32_t Str2ZbUint32(const char* text) { return LeadingNumber(text); }

std::string ZbUint162Str(uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%d", int(value));
    return text;
}

std::string ZbUint322Str(uint32_t value) {
    char text[12];
    std::snprintf(text, sizeof text, "%u", value);
    return text;
}
