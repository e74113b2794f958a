// A fetched page as the web view reads it: made valid UTF-8, then scanned for its title, text,
// scripts and links; what comes out must itself be valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/webkit/PageText.h"

using namespace zmplatform::webkit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string html = ValidUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    if (ValidUtf8(html) != html) __builtin_trap();
    PageContent page = ScanPage(html);
    if (ValidUtf8(page.title) != page.title || ValidUtf8(page.text) != page.text) __builtin_trap();
    for (const PageLink& link : page.links)
        if (ValidUtf8(link.href) != link.href || ValidUtf8(link.text) != link.text) __builtin_trap();
    return 0;
}
