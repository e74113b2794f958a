#include "platform/foundation/Utf16.h"

#include <unicode/ubrk.h>
#include <unicode/utypes.h>

#include <algorithm>

namespace zmplatform {

Utf8Step DecodeUtf8(std::string_view s, size_t i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80) return {c, 1};
    size_t n = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if ((c & 0xE0) == 0xC0) { n = 2; cp = c & 0x1F; min = 0x80; }
    else if ((c & 0xF0) == 0xE0) { n = 3; cp = c & 0x0F; min = 0x800; }
    else if ((c & 0xF8) == 0xF0) { n = 4; cp = c & 0x07; min = 0x10000; }
    else return {0xFFFD, 1};
    if (i + n > s.size()) return {0xFFFD, 1};
    for (size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return {0xFFFD, 1};
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0xFFFD, 1};
    return {cp, n};
}

namespace {

size_t UnitsOf(char32_t cp) { return cp >= 0x10000 ? 2 : 1; }

}  // namespace

size_t Utf16::length(std::string_view s) {
    size_t units = 0;
    for (size_t i = 0; i < s.size();) {
        const Utf8Step st = DecodeUtf8(s, i);
        units += UnitsOf(st.codePoint);
        i += st.bytes;
    }
    return units;
}

size_t Utf16::offsetOfIndex(std::string_view s, size_t index) {
    size_t units = 0;
    for (size_t i = 0; i < s.size();) {
        const Utf8Step st = DecodeUtf8(s, i);
        const size_t next = units + UnitsOf(st.codePoint);
        if (index < next) return i;
        units = next;
        i += st.bytes;
    }
    return s.size();
}

size_t Utf16::indexOfOffset(std::string_view s, size_t offset) {
    size_t units = 0;
    for (size_t i = 0; i < s.size();) {
        const Utf8Step st = DecodeUtf8(s, i);
        if (offset < i + st.bytes) return units;
        units += UnitsOf(st.codePoint);
        i += st.bytes;
    }
    return units;
}

char16_t Utf16::unitAt(std::string_view s, size_t index) {
    size_t units = 0;
    for (size_t i = 0; i < s.size();) {
        const Utf8Step st = DecodeUtf8(s, i);
        const char32_t cp = st.codePoint;
        if (cp >= 0x10000) {
            if (index == units) return static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            if (index == units + 1) return static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
            units += 2;
        } else {
            if (index == units) return static_cast<char16_t>(cp);
            units += 1;
        }
        i += st.bytes;
    }
    return 0;
}

std::u16string Utf16::toUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const Utf8Step st = DecodeUtf8(s, i);
        const char32_t cp = st.codePoint;
        if (cp >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += st.bytes;
    }
    return out;
}

std::string Utf16::toUtf8(std::u16string_view u) {
    std::string out;
    out.reserve(u.size());
    for (size_t i = 0; i < u.size(); ++i) {
        char32_t cp = u[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (u[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string Utf16::substring(std::string_view s, Utf16Range range) {
    const size_t begin = offsetOfIndex(s, range.location);
    // An end inside a surrogate pair takes the pair: the offset after the unit before the end.
    size_t end = range.length == 0 ? begin : offsetOfIndex(s, range.end() - 1);
    if (range.length != 0 && end < s.size()) end += DecodeUtf8(s, end).bytes;
    return std::string(s.substr(begin, std::max(begin, end) - begin));
}

std::vector<size_t> Utf16::composedBoundaries(std::string_view s) {
    const std::u16string u = toUtf16(s);
    std::vector<size_t> out;
    if (u.empty()) {
        out.push_back(0);
        return out;
    }
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* it = ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar*>(u.data()),
                                   static_cast<int32_t>(u.size()), &status);
    if (U_FAILURE(status) || !it) {
        // Without ICU's data every code point is its own sequence.
        for (size_t i = 0; i < u.size(); ++i) {
            if (!(u[i] >= 0xDC00 && u[i] <= 0xDFFF && i > 0)) out.push_back(i);
        }
        out.push_back(u.size());
        return out;
    }
    for (int32_t p = ubrk_first(it); p != UBRK_DONE; p = ubrk_next(it)) out.push_back(static_cast<size_t>(p));
    ubrk_close(it);
    return out;
}

Utf16Range Utf16::rangeOfComposedCharacterSequence(std::string_view s, size_t index) {
    const std::vector<size_t> b = composedBoundaries(s);
    if (index >= b.back()) return {b.back(), 0};
    const auto next = std::upper_bound(b.begin(), b.end(), index);
    return {*(next - 1), *next - *(next - 1)};
}

Utf16Range Utf16::rangeOfComposedCharacterSequences(std::string_view s, Utf16Range range) {
    const std::vector<size_t> b = composedBoundaries(s);
    const size_t total = b.back();
    const size_t from = std::min(range.location, total);
    const size_t to = std::min(range.end(), total);
    const size_t start = *(std::upper_bound(b.begin(), b.end(), from) - 1);
    size_t end = start;
    if (to > from) end = *std::lower_bound(b.begin(), b.end(), to);
    return {start, std::max(start, end) - start};
}

size_t Utf16::composedCount(std::string_view s) { return composedBoundaries(s).size() - 1; }

}  // namespace zmplatform
