#include "Classes/Utils/Category/ZMPinyin.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "Classes/Utils/Category/ZMPinyinTables.h"
#include "platform/foundation/Utf16.h"

namespace ZMPinyin {

char hanziFirstLetter(char16_t unit) {
    if (unit < 0x4E00 || unit > 0x9FA5) return '#';
    return ZMPinyinTables::kHanziInitials[unit - 0x4E00];
}

std::string syllableForGBCode(unsigned code) {
    if (code >= 1601 && code <= 5589) {
        const ZMPinyinTables::Level1Start* end = ZMPinyinTables::kLevel1 + ZMPinyinTables::kLevel1Count;
        const ZMPinyinTables::Level1Start* it = std::upper_bound(
            ZMPinyinTables::kLevel1, end, code,
            [](unsigned c, const ZMPinyinTables::Level1Start& s) { return c < s.code; });
        return it == ZMPinyinTables::kLevel1 ? std::string() : std::string((it - 1)->syllable);
    }
    if (code >= 5601 && code <= 8794) {
        const unsigned row = code / 100, cell = code % 100;
        if (cell < 1 || cell > 94) return std::string();
        return ZMPinyinTables::kLevel2[(row - 56) * 94 + cell - 1];
    }
    return std::string();
}

namespace {

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};

std::string ToGb18030(std::string_view text) {
    const std::u16string units = zmplatform::Utf16::toUtf16(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterCloser> gb(ucnv_open("GB18030", &status));
    if (U_FAILURE(status)) return std::string();
    std::string bytes(units.size() * 4 + 4, '\0');
    const int32_t n = ucnv_fromUChars(gb.get(), bytes.data(), static_cast<int32_t>(bytes.size()),
                                      reinterpret_cast<const UChar*>(units.data()), static_cast<int32_t>(units.size()),
                                      &status);
    if (U_FAILURE(status)) return std::string();
    bytes.resize(static_cast<size_t>(n));
    return bytes;
}

}  // namespace

std::optional<std::string> pinyinFromChiniseString(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const std::string bytes = ToGb18030(text);
    std::string out;
    const size_t n = bytes.size();
    for (size_t i = 0; i < n;) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out += static_cast<char>(b >= 0x60 ? b - 32 : b);
            ++i;
            continue;
        }
        if (b == 0x80 || b == 0xFF || i + 1 >= n) {  // no lead byte, or one cut off at the end
            ++i;
            continue;
        }
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        if (second >= 0x30 && second <= 0x39) {  // a four-byte sequence: nothing in GB2312
            i += std::min<size_t>(4, n - i);
            continue;
        }
        if (b >= 0xA1 && second >= 0xA1) out += syllableForGBCode((b - 0xA0) * 100u + (second - 0xA0));
        i += 2;
    }
    return out;
}

char sortSectionTitle(std::string_view text) {
    if (text.empty()) return '#';
    const char16_t unit = zmplatform::Utf16::unitAt(text, 0);
    if (unit >= 'A' && unit <= 'Z') return static_cast<char>(unit);
    if (unit >= 'a' && unit <= 'z') return static_cast<char>(unit - 32);
    const char letter = hanziFirstLetter(unit);
    return letter == '#' ? '#' : static_cast<char>(letter - 32);
}

}  // namespace ZMPinyin
