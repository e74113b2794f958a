#include "framecore/base/WTextConv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace WBASELIB;

namespace {

// "中文" in GB2312 and in UTF-8.
const char kGbChinese[] = "\xD6\xD0\xCE\xC4";
const char kUtf8Chinese[] = "\xE4\xB8\xAD\xE6\x96\x87";

// A buffer with guard bytes after it that must stay untouched.
template <typename T>
struct Guarded {
    explicit Guarded(size_t n) : storage(n + 8, static_cast<T>(0x5A)), size(n) {}
    T* data() { return storage.data(); }
    bool GuardIntact() const {
        for (size_t i = size; i < storage.size(); ++i)
            if (storage[i] != static_cast<T>(0x5A))
                return false;
        return true;
    }
    std::vector<T> storage;
    size_t size;
};

}  // namespace

TEST(TextConv, ConvertsBetweenUtf8WideAndGb2312) {
    wchar_t wide[16];
    EXPECT_EQ(ConvertUtf8ToUnicode(kUtf8Chinese, wide, 16), 2);
    EXPECT_EQ(std::wstring(wide), L"\u4E2D\u6587");

    char utf8[16];
    EXPECT_EQ(ConvertUnicodeToUtf8(L"\u4E2D\u6587\U0001F600", utf8, 16), 10);
    EXPECT_STREQ(utf8, "\xE4\xB8\xAD\xE6\x96\x87\xF0\x9F\x98\x80");

    EXPECT_EQ(ConvertAnsiToUnicode(kGbChinese, wide, 16), 2);
    EXPECT_EQ(std::wstring(wide), L"\u4E2D\u6587");

    char gb[16];
    EXPECT_EQ(ConvertUtf8ToAnsi(kUtf8Chinese, gb, 16), 4);
    EXPECT_STREQ(gb, kGbChinese);

    uint16_t u16[8];
    EXPECT_EQ(ConvertAnsiToUnicode16("Hi!", u16, 8), 3);
    EXPECT_EQ(u16[0], u'H');
    EXPECT_EQ(u16[2], u'!');
    EXPECT_EQ(u16strlen(u16), 3u);
    EXPECT_EQ(u16strlen(nullptr), 0u);
}

TEST(TextConv, AsciiDirectionsRejectOtherCharacters) {
    char out[16];
    EXPECT_EQ(ConvertUnicodeToAnsi(L"plain", out, 16), 5);
    EXPECT_STREQ(out, "plain");
    EXPECT_EQ(ConvertUnicodeToAnsi(L"caf\u00E9", out, 16), 0);
    EXPECT_EQ(ConvertAnsiToUtf8("plain", out, 16), 5);
    EXPECT_EQ(ConvertAnsiToUtf8(kGbChinese, out, 16), 0);
    uint16_t u16[8];
    EXPECT_EQ(ConvertAnsiToUnicode16(kGbChinese, u16, 8), 0);
}

TEST(TextConv, EmptyInputWritesEmptyTextAndAnswersOne) {
    wchar_t wide[4] = {L'x', L'x', L'x', L'x'};
    EXPECT_EQ(ConvertUtf8ToUnicode("", wide, 4), 1);
    EXPECT_EQ(wide[0], 0);
    char narrow[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(ConvertUnicodeToUtf8(L"", narrow, 4), 1);
    EXPECT_EQ(narrow[0], 0);
    EXPECT_EQ(ConvertUnicodeToAnsi(L"", narrow, 4), 1);
    EXPECT_EQ(ConvertAnsiToUnicode("", wide, 4), 1);
    EXPECT_EQ(ConvertUtf8ToAnsi("", narrow, 4), 1);
    EXPECT_EQ(ConvertAnsiToUtf8("", narrow, 4), 1);
    uint16_t u16[2] = {7, 7};
    EXPECT_EQ(ConvertAnsiToUnicode16("", u16, 2), 1);
    EXPECT_EQ(u16[0], 0);
}

TEST(TextConv, BadArgumentsAndInvalidInputFail) {
    char out[8];
    wchar_t wide[8];
    EXPECT_EQ(ConvertUtf8ToUnicode(nullptr, wide, 8), 0);
    EXPECT_EQ(ConvertUtf8ToUnicode("a", nullptr, 8), 0);
    EXPECT_EQ(ConvertUtf8ToUnicode("a", wide, 0), 0);
    EXPECT_EQ(ConvertUtf8ToUnicode("", wide, 0), 0);
    EXPECT_EQ(ConvertUnicodeToUtf8(L"a", out, 0), 0);
    EXPECT_EQ(ConvertUnicodeToUtf8(nullptr, out, 8), 0);
    EXPECT_EQ(StringConvert("NO-SUCH-CODE-PAGE", "UTF-8", "a", 1, out, 8), 0);
    EXPECT_EQ(StringConvert("UTF-8", "UTF-32LE", nullptr, 1, out, 8), 0);
    // Broken UTF-8 and a code point beyond the UTF-8 range.
    EXPECT_EQ(ConvertUtf8ToUnicode("ab\xC3", wide, 8), 0);
    EXPECT_EQ(ConvertUtf8ToUnicode("\xFF\xFE", wide, 8), 0);
    const wchar_t beyond[] = {L'a', static_cast<wchar_t>(0x110000), 0};
    EXPECT_EQ(ConvertUnicodeToUtf8(beyond, out, 8), 0);
    EXPECT_STREQ(out, "a");  // the prefix before the bad character stays, terminated
}

// A text that does not fit fails, keeps only whole characters, stays terminated and never
// writes past the given size.
TEST(TextConv, OutputIsBoundedAndTerminated) {
    struct Case {
        const char* utf8;
        int size;
        int result;
        const char* kept;
    };
    const Case cases[] = {
        {"abcd", 5, 4, "abcd"},  // exactly fits with its terminator
        {"abcd", 4, 0, "abc"},   // one byte short
        {"\xE4\xB8\xAD\xE6\x96\x87", 6, 0, "\xE4\xB8\xAD"},  // no half characters
        {"\xE4\xB8\xAD", 3, 0, ""},
        {"a", 1, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        wchar_t wide[16];
        ASSERT_GT(ConvertUtf8ToUnicode(c.utf8, wide, 16), 0);
        Guarded<char> out(static_cast<size_t>(c.size));
        EXPECT_EQ(ConvertUnicodeToUtf8(wide, out.data(), c.size), c.result);
        EXPECT_STREQ(out.data(), c.kept);
        EXPECT_TRUE(out.GuardIntact());
    }

    Guarded<wchar_t> wide(3);
    EXPECT_EQ(ConvertUtf8ToUnicode("abc", wide.data(), 3), 0);
    EXPECT_EQ(std::wstring(wide.data()), L"ab");
    EXPECT_TRUE(wide.GuardIntact());
    EXPECT_EQ(ConvertUtf8ToUnicode("ab", wide.data(), 3), 2);

    Guarded<uint16_t> u16(2);
    EXPECT_EQ(ConvertAnsiToUnicode16("ab", u16.data(), 2), 0);
    EXPECT_EQ(u16.data()[1], 0);
    EXPECT_TRUE(u16.GuardIntact());
}

TEST(TextConv, CaseMappingTouchesOnlyAsciiLetters) {
    char text[] = "MiXeD 123 \xC3\x84";
    EXPECT_STREQ(_strupr(text), "MIXED 123 \xC3\x84");
    EXPECT_STREQ(_strlwr(text), "mixed 123 \xC3\x84");
    EXPECT_EQ(_strupr(nullptr), nullptr);
    EXPECT_EQ(_strlwr(nullptr), nullptr);

    // Longer than any fixed narrow buffer and with characters outside ASCII: nothing is lost.
    std::wstring longText(600, L'A');
    longText += L"\u00C4\u4E2D";
    std::vector<wchar_t> buf(longText.begin(), longText.end());
    buf.push_back(0);
    EXPECT_EQ(_wcslwr(buf.data()), buf.data());
    EXPECT_EQ(std::wstring(buf.data()), std::wstring(600, L'a') + L"\u00C4\u4E2D");
    EXPECT_EQ(_wcslwr(nullptr), nullptr);
}

TEST(TextConv, Utf8ValidationIsStrict) {
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain", true},
        {"\xE4\xB8\xAD\xE6\x96\x87", true},         // two CJK characters
        {"\xF0\x9F\x98\x80", true},                   // beyond the BMP
        {"\xE4\xB8", false},                           // cut short
        {"\xC0\xAF", false},                           // overlong
        {"\xED\xA0\x80", false},                       // surrogate
        {"\xF4\x90\x80\x80", false},                  // above U+10FFFF
        {"\x80", false},                                // lone continuation byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsValidUtf8(c.text, std::strlen(c.text)), c.valid);
    }
    EXPECT_TRUE(IsValidUtf8(nullptr, 0));
    EXPECT_FALSE(IsValidUtf8(nullptr, 1));
}
