// A page's message body as the page host reads it: parsed into a message, written back as the
// reply text, which must parse again to the same message and hold no raw line separator.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Classes/Base/TQProtocolModel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TQProtocolModel model = TQProtocolModel::initWithString(text);
    std::optional<std::string> json = model.toJson();
    if (!json) return 0;
    if (json->find("\xE2\x80\xA8") != std::string::npos || json->find("\xE2\x80\xA9") != std::string::npos) __builtin_trap();
    TQProtocolModel again = TQProtocolModel::initWithString(*json);
    if (again.page != model.page || again.identity != model.identity || again.type != model.type) __builtin_trap();
    if (TQProtocolModel::fromValue(model.toValue()).toJson() != json) __builtin_trap();
    return 0;
}
