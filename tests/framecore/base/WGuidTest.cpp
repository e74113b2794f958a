#include "framecore/base/WGuid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

using namespace WBASELIB;

namespace {
const _GUID kGuid = {0x1A2B3C4D, 0x5E6F, 0x0708, {0x90, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67}};
const char kText[] = "{1a2b3c4d-5e6f-0708-90ab-cdef01234567}";
}  // namespace

TEST(Guid, TextFormNeedsRoomForTerminator) {
    char narrow[64];
    std::memset(narrow, 'x', sizeof(narrow));
    EXPECT_EQ(StringFromGUID2(kGuid, narrow, 38), 0);
    EXPECT_EQ(narrow[0], 'x');
    EXPECT_EQ(StringFromGUID2(kGuid, narrow, 39), 38);
    EXPECT_STREQ(narrow, kText);
    EXPECT_EQ(StringFromGUID2(kGuid, static_cast<char*>(nullptr), 64), 0);

    wchar_t wide[39];
    EXPECT_EQ(StringFromGUID2(kGuid, wide, 39), 38);
    EXPECT_EQ(std::wstring(wide), L"{1a2b3c4d-5e6f-0708-90ab-cdef01234567}");
    EXPECT_EQ(StringFromGUID2(kGuid, wide, 38), 0);
}

TEST(Guid, ParsesEitherCaseAndLowersTheText) {
    wchar_t text[] = L"{1A2B3C4D-5E6F-0708-90AB-CDEF01234567}";
    _GUID g = GUID_NULL;
    EXPECT_EQ(GUIDFromString(text, &g), 0);
    EXPECT_EQ(g, kGuid);
    EXPECT_EQ(std::wstring(text), L"{1a2b3c4d-5e6f-0708-90ab-cdef01234567}");
}

TEST(Guid, RejectsTextsThatAreNotTheTextForm) {
    const wchar_t* bad[] = {
        L"1a2b3c4d-5e6f-0708-90ab-cdef01234567",     // no braces, 36 characters
        L"{1a2b3c4d-5e6f-0708-90ab-cdef012345678}",  // too long
        L"",
        L"{1a2b3c4d-5e6f-0708-90ab-cdef0123456g}",   // bad hex digit
        L"{1a2b3c4d+5e6f-0708-90ab-cdef01234567}",   // bad separator
        L"(1a2b3c4d-5e6f-0708-90ab-cdef01234567)",   // bad braces
        L"{ 1a2b3c4-5e6f-0708-90ab-cdef01234567}",   // space inside a field
    };
    for (const wchar_t* b : bad) {
        std::wstring copy(b);
        _GUID g = kGuid;
        EXPECT_EQ(GUIDFromString(copy.data(), &g), 1) << std::string(copy.begin(), copy.end());
        EXPECT_EQ(g, kGuid);
    }
    wchar_t text[] = L"{1a2b3c4d-5e6f-0708-90ab-cdef01234567}";
    _GUID g;
    EXPECT_EQ(GUIDFromString(nullptr, &g), E_INVALIDARG);
    EXPECT_EQ(GUIDFromString(text, nullptr), E_INVALIDARG);
}

TEST(Guid, CreatedIdentifiersAreRandomInEveryByte) {
    EXPECT_EQ(CoCreateGuid(nullptr), E_POINTER);
    // Over many identifiers every one of the 16 byte positions takes many different values, and
    // no identifier repeats.
    std::set<std::string> seen;
    std::set<uint8_t> perByte[16];
    for (int i = 0; i < 256; ++i) {
        _GUID g;
        ASSERT_EQ(CoCreateGuid(&g), S_OK);
        seen.insert(std::string(reinterpret_cast<const char*>(&g), sizeof(g)));
        const auto* bytes = reinterpret_cast<const uint8_t*>(&g);
        for (int b = 0; b < 16; ++b)
            perByte[b].insert(bytes[b]);
    }
    EXPECT_EQ(seen.size(), 256u);
    for (int b = 0; b < 16; ++b)
        EXPECT_GT(perByte[b].size(), 64u) << "byte " << b;
}

TEST(Guid, TextRoundTrip) {
    for (int i = 0; i < 32; ++i) {
        _GUID g, back = GUID_NULL;
        ASSERT_EQ(CoCreateGuid(&g), S_OK);
        wchar_t text[39];
        ASSERT_EQ(StringFromGUID2(g, text, 39), 38);
        ASSERT_EQ(GUIDFromString(text, &back), 0);
        EXPECT_EQ(back, g);
    }
}
