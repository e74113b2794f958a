#include "Classes/MeetingInside/Chat/ChatText.h"

#include <initializer_list>

#include "Classes/records/AppShell.h"
#include "platform/foundation/Utf16.h"

namespace chat {

namespace {

bool Dropped(char32_t c) {
    if (c == U'\n' || c == U'\t') return false;
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return true;
    if (c == 0xFFFC) return true;
    if (c >= 0x202A && c <= 0x202E) return true;
    if (c >= 0x2066 && c <= 0x2069) return true;
    return false;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string SafeText(std::string_view text, size_t maxBytes) {
    static constexpr const char* kEllipsis = "\xE2\x80\xA6";
    std::string out;
    out.reserve(text.size() < maxBytes ? text.size() : maxBytes);
    for (size_t i = 0; i < text.size();) {
        const zmplatform::Utf8Step step = zmplatform::DecodeUtf8(text, i);
        i += step.bytes;
        if (Dropped(step.codePoint)) continue;
        std::string one;
        AppendUtf8(one, step.codePoint);
        if (out.size() + one.size() > maxBytes) {
            while (!out.empty() && out.size() + 3 > maxBytes) {
                // Back off whole characters until the ellipsis fits.
                size_t back = out.size() - 1;
                while (back > 0 && (static_cast<unsigned char>(out[back]) & 0xC0) == 0x80) --back;
                out.resize(back);
            }
            out += kEllipsis;
            return out;
        }
        out += one;
    }
    return out;
}

std::string FillFormat(const std::string& format, std::initializer_list<std::string> values) {
    std::string out;
    auto next = values.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '@') {
            if (next != values.end()) out += *next++;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

std::string Text(const std::string& key, const std::string& fallback) {
    std::string text = getCommonStringByKey(key);
    return text.empty() || text == key ? fallback : text;
}

}  // namespace chat
