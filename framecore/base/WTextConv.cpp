#include "framecore/base/WTextConv.h"

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <iconv.h>
#include <initializer_list>

namespace WBASELIB {

namespace {

// Size of one code unit of the named target code page: the terminator takes one of them.
int UnitSize(const char* codePage) {
    for (const char* name : {"UTF-32", "UTF32", "UCS-4", "UCS4", "WCHAR_T"})
        if (strcasestr(codePage, name))
            return 4;
    for (const char* name : {"UTF-16", "UTF16", "UCS-2", "UCS2", "UNICODE"})
        if (strcasestr(codePage, name))
            return 2;
    return 1;
}

// The empty text: a zero-filled buffer that holds at least one unit, result 1.
int WriteEmpty(void* out, int outBytes, int unit) {
    if (out == nullptr || outBytes < unit)
        return 0;
    std::memset(out, 0, static_cast<size_t>(outBytes));
    return 1;
}

}  // namespace

int StringConvert(const char* from, const char* to, const char* in, int inBytes, char* out, int outBytes) {
    if (from == nullptr || to == nullptr || in == nullptr || out == nullptr || inBytes < 0 || outBytes <= 0)
        return 0;
    const int unit = UnitSize(to);
    if (outBytes < unit)
        return 0;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return 0;
    std::memset(out, 0, static_cast<size_t>(outBytes));

    char* src = const_cast<char*>(in);
    size_t srcLeft = static_cast<size_t>(inBytes);
    char* dst = out;
    // Keep the last unit for the terminator, so the result is always terminated.
    size_t dstLeft = static_cast<size_t>(outBytes - unit);
    size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    bool ok = rc != static_cast<size_t>(-1);
    if (ok) {
        // Flush any shift state of stateful targets.
        ok = iconv(cd, nullptr, nullptr, &dst, &dstLeft) != static_cast<size_t>(-1);
    }
    iconv_close(cd);
    if (!ok)
        return 0;
    return static_cast<int>(dst - out);
}

int ConvertUnicodeToAnsi(const wchar_t* in, char* out, int outBytes) {
    if (in == nullptr || out == nullptr)
        return 0;
    if (*in == 0)
        return WriteEmpty(out, outBytes, 1);
    size_t n = std::wcslen(in);
    return StringConvert("UTF-32LE", "ASCII", reinterpret_cast<const char*>(in),
                         static_cast<int>(n * sizeof(wchar_t)), out, outBytes);
}

namespace {

int ToWide(const char* from, const char* in, wchar_t* out, int outChars) {
    if (in == nullptr || out == nullptr || outChars <= 0 || outChars > (1 << 28))
        return 0;
    int outBytes = outChars * static_cast<int>(sizeof(wchar_t));
    if (*in == 0)
        return WriteEmpty(out, outBytes, sizeof(wchar_t));
    int bytes = StringConvert(from, "UTF-32LE", in, static_cast<int>(std::strlen(in)),
                              reinterpret_cast<char*>(out), outBytes);
    return bytes / static_cast<int>(sizeof(wchar_t));
}

int NarrowToNarrow(const char* from, const char* to, const char* in, char* out, int outBytes) {
    if (in == nullptr || out == nullptr)
        return 0;
    if (*in == 0)
        return WriteEmpty(out, outBytes, 1);
    return StringConvert(from, to, in, static_cast<int>(std::strlen(in)), out, outBytes);
}

}  // namespace

int ConvertAnsiToUnicode(const char* in, wchar_t* out, int outChars) { return ToWide("GB2312", in, out, outChars); }

int ConvertUtf8ToUnicode(const char* in, wchar_t* out, int outChars) { return ToWide("UTF-8", in, out, outChars); }

int ConvertUnicodeToUtf8(const wchar_t* in, char* out, int outBytes) {
    if (in == nullptr || out == nullptr)
        return 0;
    if (*in == 0)
        return WriteEmpty(out, outBytes, 1);
    size_t n = std::wcslen(in);
    return StringConvert("UTF-32LE", "UTF-8", reinterpret_cast<const char*>(in),
                         static_cast<int>(n * sizeof(wchar_t)), out, outBytes);
}

int ConvertUtf8ToAnsi(const char* in, char* out, int outBytes) { return NarrowToNarrow("UTF-8", "GB2312", in, out, outBytes); }

int ConvertAnsiToUtf8(const char* in, char* out, int outBytes) { return NarrowToNarrow("ASCII", "UTF-8", in, out, outBytes); }

int ConvertAnsiToUnicode16(const char* in, uint16_t* out, int outChars) {
    if (in == nullptr || out == nullptr || outChars <= 0 || outChars > (1 << 29))
        return 0;
    int outBytes = outChars * 2;
    if (*in == 0)
        return WriteEmpty(out, outBytes, 2);
    int bytes = StringConvert("ASCII", "UTF-16LE", in, static_cast<int>(std::strlen(in)),
                              reinterpret_cast<char*>(out), outBytes);
    return bytes / 2;
}

uint32_t u16strlen(const uint16_t* text) {
    if (text == nullptr)
        return 0;
    uint32_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

char* _strupr(char* text) {
    if (text == nullptr)
        return nullptr;
    for (char* p = text; *p; ++p)
        if (*p >= 'a' && *p <= 'z')
            *p = static_cast<char>(*p - 'a' + 'A');
    return text;
}

char* _strlwr(char* text) {
    if (text == nullptr)
        return nullptr;
    for (char* p = text; *p; ++p)
        if (*p >= 'A' && *p <= 'Z')
            *p = static_cast<char>(*p - 'A' + 'a');
    return text;
}

// Lower-cases the ASCII letters in place. Working on the wide text directly keeps texts of any
// length and characters outside ASCII intact (a round trip through a narrow buffer would cut
// or lose them).
wchar_t* _wcslwr(wchar_t* text) {
    if (text == nullptr)
        return nullptr;
    for (wchar_t* p = text; *p; ++p)
        if (*p >= L'A' && *p <= L'Z')
            *p = static_cast<wchar_t>(*p - L'A' + L'a');
    return text;
}

bool IsValidUtf8(const char* text, size_t length) {
    if (text == nullptr) return length == 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
    while (i < length) {
        const unsigned char c = p[i];
        size_t follow;
        if (c < 0x80)
            follow = 0;
        else if (c >= 0xC2 && c <= 0xDF)
            follow = 1;
        else if (c >= 0xE0 && c <= 0xEF)
            follow = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            follow = 3;
        else
            return false;
        if (length - i - 1 < follow) return false;
        for (size_t k = 1; k <= follow; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
        }
        // Overlong forms, surrogates and values above U+10FFFF.
        if ((c == 0xE0 && p[i + 1] < 0xA0) || (c == 0xED && p[i + 1] > 0x9F) || (c == 0xF0 && p[i + 1] < 0x90) ||
            (c == 0xF4 && p[i + 1] > 0x8F))
            return false;
        i += follow + 1;
    }
    return true;
}

std::string Utf8Prefix(const std::string& text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut);
}

}  // namespace WBASELIB
