// Feeds arbitrary bytes to the os-release reader of the device description (the file is the
// system's, read at start-up). The version it finds is one line of text, never longer than the
// input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/video/PlatformInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string version = zmplatform::PlatformInfo::VersionIdFromOsRelease(text);
    if (version.size() > size || version.find('\n') != std::string::npos) std::abort();
    return 0;
}
