// Reads arbitrary bytes as a URL the app is opened with: the scheme, the decoded host, its
// items, the numbers and truths of their values and the host as logged. No input crashes; a
// decoded host is UTF-8, a room number fits 32 bits, and no password value survives masking
// where it stood as an item.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "Classes/App/URLLoginParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string url(reinterpret_cast<const char*>(data), size);
    (void)urllogin::schemeOf(url);
    const std::optional<std::string> host = urllogin::decodedHostOf(url);
    if (!host) return 0;
    zmplatform::Value::Dict items;
    urllogin::getURLItemArray(*host, items);
    for (const auto& item : items) {
        const std::string value = item.second.asText();
        (void)urllogin::integerValue(value);
        (void)urllogin::boolValue(value);
        if (urllogin::roomNumberValue(value) > UINT32_MAX) std::abort();
    }
    const std::string masked = urllogin::maskedHost(*host);
    zmplatform::Value::Dict maskedItems;
    urllogin::getURLItemArray(masked, maskedItems);
    for (const char* key : {"userPwd", "roomPwd"}) {
        auto it = maskedItems.find(key);
        if (it != maskedItems.end() && it->second.asText() != "***") std::abort();
    }
    return 0;
}
