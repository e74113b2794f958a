// Hands arbitrary bytes to the access-server query as an access server's answer. The address
// it takes must come from the answer: never longer than it, and only from one with a code.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ZODudu/wmultiavmp/zbp_port/AccessQueryThread.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const std::string address = zbp_port::HttpClientRunner::ParseAnswer(body);
    if (address.size() > size) std::abort();
    // A usable answer names its code, literally or through escapes.
    if (!address.empty() && body.find("code") == std::string_view::npos && body.find('\\') == std::string_view::npos)
        std::abort();
    return 0;
}
