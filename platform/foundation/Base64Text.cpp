#include "platform/foundation/Base64Text.h"

#include "framecore/base/WBase64.h"

namespace zmplatform {

std::string Base64Encode(const Value::Bytes& bytes) {
    if (bytes.empty())
        return std::string();
    std::string out(static_cast<size_t>(CBase64::GetEncodeLen(static_cast<int>(bytes.size()))) + 1, '\0');
    int n = CBase64::EncodeBase64(bytes.data(), static_cast<int>(bytes.size()),
                                  reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(out.size()));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

bool Base64Decode(std::string_view text, Value::Bytes& out) {
    out.clear();
    if (text.size() % 4 != 0)
        return false;
    if (text.empty())
        return true;
    out.assign(text.size() / 4 * 3 + 1, 0);
    int n = CBase64::DecodeBase64(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()),
                                  out.data(), static_cast<int>(out.size()));
    if (n < 0) {
        out.clear();
        return false;
    }
    out.resize(static_cast<size_t>(n));
    return true;
}

}  // namespace zmplatform
