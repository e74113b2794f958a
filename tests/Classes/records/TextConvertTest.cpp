// The shared conversions every adaptor uses: texts in both widths, text and id lists, colours
// and GUID texts.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "Classes/records/RecordConverters.h"

namespace {

// 255 or 300 characters of a two-byte letter, so a cut inside a character shows.
std::string Letters(size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += "\xC3\xA9";  // é
    return text;
}

std::wstring WideLetters(size_t count) { return std::wstring(count, L'\u00E9'); }

TEST(TextConvertTest, CoreTextsIntoRecordTexts) {
    struct Case {
        const char* name;
        std::string core;
        bool replaces;
    };
    const Case cases[] = {
        {"plain", "x", true},
        {"empty", "", false},
        {"cut two-byte character", "ab\xC3", false},
        {"stray continuation byte", "\x80" "abc", false},
        {"overlong slash", "\xC0\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"four-byte character", "\xF0\x9F\x98\x80", true},
        {"255 characters", Letters(255), true},
        {"300 characters", Letters(300), true},
        {"embedded zero", std::string("a\0b", 3), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string record = "abc";
        EXPECT_TRUE(ConvertStdStringToNSString(c.core, &record));
        EXPECT_EQ(record, c.replaces ? c.core : "abc");

        std::optional<std::string> optional = std::string("abc");
        EXPECT_TRUE(ConvertStdStringToNSString(c.core, &optional));
        EXPECT_EQ(*optional, c.replaces ? c.core : "abc");
    }
    std::optional<std::string> absent;
    EXPECT_FALSE(ConvertStdStringToNSString(std::string("x"), &absent));
    EXPECT_FALSE(absent.has_value());
    EXPECT_FALSE(ConvertStdStringToNSString(std::string("x"), static_cast<std::string*>(nullptr)));
    std::string record = "abc";
    EXPECT_TRUE(ConvertStdStringToNSString(static_cast<const char*>(nullptr), &record));
    EXPECT_EQ(record, "abc");
}

TEST(TextConvertTest, RecordTextsIntoCoreTexts) {
    std::string core = "old";
    std::string empty;
    EXPECT_TRUE(ConvertNSStringToStdString(&empty, core));
    EXPECT_EQ(core, "");  // an empty record text does empty the core text
    core = "old";
    EXPECT_FALSE(ConvertNSStringToStdString(static_cast<const std::string*>(nullptr), core));
    std::optional<std::string> absent;
    EXPECT_FALSE(ConvertNSStringToStdString(&absent, core));
    EXPECT_EQ(core, "old");
    std::optional<std::string> present = Letters(300);
    EXPECT_TRUE(ConvertNSStringToStdString(&present, core));
    EXPECT_EQ(core, Letters(300));
}

TEST(TextConvertTest, WideTexts) {
    struct Case {
        const char* name;
        std::wstring wide;
        std::optional<std::string> utf8;  // none: the wide text has no UTF-8 form
    };
    const Case cases[] = {
        {"empty", L"", std::string()},
        {"ascii", L"abc", std::string("abc")},
        {"255 characters", WideLetters(255), Letters(255)},
        {"300 characters", WideLetters(300), Letters(300)},
        {"beyond the basic plane", std::wstring(1, static_cast<wchar_t>(0x1F600)), std::string("\xF0\x9F\x98\x80")},
        {"lone surrogate", std::wstring(L"a") + static_cast<wchar_t>(0xD800), std::nullopt},
        {"above U+10FFFF", std::wstring(1, static_cast<wchar_t>(0x110000)), std::nullopt},
        {"negative unit", std::wstring(1, static_cast<wchar_t>(-1)), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string record = "keep";
        bool filled = c.utf8.has_value() && !c.utf8->empty();
        EXPECT_EQ(ConvertWStringToNSString(c.wide, &record), filled);
        EXPECT_EQ(record, filled ? *c.utf8 : "keep");
        EXPECT_EQ(ConvertWStringToNSString(c.wide.c_str(), &record), filled);

        std::string utf8 = "keep";
        EXPECT_EQ(ConvertWStringToUtf8(c.wide, &utf8), c.utf8.has_value());
        EXPECT_EQ(utf8, c.utf8.value_or("keep"));
        if (c.utf8.has_value()) {
            std::wstring back = L"keep";
            EXPECT_TRUE(ConvertUtf8ToWString(*c.utf8, &back));
            EXPECT_EQ(back, c.wide);
        }
    }
    std::wstring wide = L"keep";
    EXPECT_FALSE(ConvertUtf8ToWString("ab\xC3", &wide));
    EXPECT_FALSE(ConvertUtf8ToWString("\xED\xA0\x80", &wide));
    EXPECT_EQ(wide, L"keep");
    std::string record = "keep";
    EXPECT_FALSE(ConvertWStringToNSString(static_cast<const wchar_t*>(nullptr), &record));
    EXPECT_EQ(record, "keep");
    EXPECT_FALSE(ConvertWStringToNSString(L"x", static_cast<std::string*>(nullptr)));
}

TEST(TextConvertTest, ListsAppendToTheCoreAndReplaceTheRecord) {
    std::vector<std::string> record = {"stale"};
    ASSERT_TRUE(ConvertStringListToArray(std::list<std::string>{"a", "", "c"}, &record));
    EXPECT_EQ(record, (std::vector<std::string>{"a", "", "c"}));
    ASSERT_TRUE(ConvertStringListToArray(std::vector<std::string>{"\xFF", "d"}, &record));
    EXPECT_EQ(record, (std::vector<std::string>{"", "d"}));  // an invalid text arrives empty, still in place
    record = {"e", "\xC3"};
    ASSERT_TRUE(ConvertStringListToArray(record, &record));
    EXPECT_EQ(record, (std::vector<std::string>{"e", ""}));

    std::list<std::string> core = {"kept"};
    const std::vector<std::string> three = {"x", "y", "z"};
    ASSERT_TRUE(ConvertArrayToStringList(&three, core));
    EXPECT_EQ(core, (std::list<std::string>{"kept", "x", "y", "z"}));
    EXPECT_FALSE(ConvertArrayToStringList(nullptr, core));
    EXPECT_EQ(core.size(), 4u);
    std::vector<std::string> same = {"a", "b"};
    ASSERT_TRUE(ConvertArrayToStringList(&same, same));
    EXPECT_EQ(same, (std::vector<std::string>{"a", "b", "a", "b"}));

    std::vector<uint64_t> ids = {9};
    ASSERT_TRUE(ConvertUIntVectorToArray({0xFFFFFFFFu, 2}, &ids));
    EXPECT_EQ(ids, (std::vector<uint64_t>{0xFFFFFFFFull, 2}));
    std::vector<int32_t> values = {7};
    const std::vector<int64_t> numbers = {-1, 0x100000005LL};
    ASSERT_TRUE(ConvertArrayToIntVector(&numbers, values));
    EXPECT_EQ(values, (std::vector<int32_t>{7, -1, 5}));
    EXPECT_FALSE(ConvertUIntVectorToArray({1}, nullptr));
}

TEST(TextConvertTest, Colours) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        zmplatform::UIColor colour;
        uint32_t ref;
    };
    const Case cases[] = {
        {"red", zmplatform::UIColor::redColor(), 0xFFu},
        {"blue", zmplatform::UIColor::blueColor(), 0xFF0000u},
        {"mid grey", zmplatform::UIColor(0.5, 0.5, 0.5, 1), 0x7F7F7Fu},
        {"white with alpha 0", zmplatform::UIColor(1, 1, 1, 0), 0xFFFFFFu},
        {"above one stays in its byte", zmplatform::UIColor(2.0, 0, 0, 1), 0xFFu},
        {"negative is 0", zmplatform::UIColor(-0.5, 1, 0, 1), 0xFF00u},
        {"NaN is 0", zmplatform::UIColor(nan, nan, 1, 1), 0xFF0000u},
        {"infinity", zmplatform::UIColor(0, std::numeric_limits<double>::infinity(), 0, 1), 0xFF00u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConvertUIColorToColorRef(c.colour), c.ref);
    }
}

TEST(TextConvertTest, GuidTexts) {
    const _GUID sample = {0x0A1B2C3D, 0x0004, 0x0005, {0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D}};
    std::string text;
    ASSERT_TRUE(ConvertGuidToNSString(sample, &text));
    EXPECT_EQ(text, "0a1b2c3d,0004,0005,06,07,08,09,0a,0b,0c,0d");
    ConvertGuidToNSString(sample, &text);  // appends
    EXPECT_EQ(text.size(), 2 * 42u);
    EXPECT_TRUE(ConvertGuidToNSString(sample, nullptr));

    std::string zero;
    ConvertGuidToNSString(GUID_NULL, &zero);
    EXPECT_EQ(zero, "00000000,0000,0000,00,00,00,00,00,00,00,00");

    struct Case {
        const char* name;
        std::string text;
        _GUID guid;
    };
    const Case cases[] = {
        {"zero text", zero, GUID_NULL},
        {"sample", "0a1b2c3d,0004,0005,06,07,08,09,0a,0b,0c,0d", sample},
        {"wide fields keep their low bits", "1ffffffff,12345,0,0,0,0,0,0,0,0,1ff",
         {0xFFFFFFFF, 0x2345, 0, {0, 0, 0, 0, 0, 0, 0, 0xFF}}},
        {"white space, 0x, upper case, stop at junk", " 0xABz,\t0X1,x,,  ,7g,0,0,0,0,0",
         {0xAB, 1, 0, {0, 0, 7, 0, 0, 0, 0, 0}}},
        {"braced and dashed form is not this format", "{0a1b2c3d-0004-0005-0607-08090a0b0c0d}", GUID_NULL},
        {"ten fields", "1,2,3,4,5,6,7,8,9,a", GUID_NULL},
        {"empty", "", GUID_NULL},
        {"twelve fields: the twelfth is ignored", "1,2,3,4,5,6,7,8,9,a,b,c", {1, 2, 3, {4, 5, 6, 7, 8, 9, 0xa, 0xb}}},
        {"very long digits", std::string(5000, 'f') + ",0,0,0,0,0,0,0,0,0,0", {0xFFFFFFFF, 0, 0, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _GUID guid = sample;
        EXPECT_TRUE(ConvertNSStringToGuid(&c.text, guid));
        EXPECT_TRUE(IsEqualGUID(guid, c.guid));
    }
    _GUID guid = sample;
    EXPECT_TRUE(ConvertNSStringToGuid(nullptr, guid));
    EXPECT_TRUE(IsEqualGUID(guid, GUID_NULL));
}

}  // namespace
