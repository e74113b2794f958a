#include "platform/foundation/Utf16.h"

#include <gtest/gtest.h>

using zmplatform::Utf16;
using zmplatform::Utf16Range;

namespace {

// Sample texts: "a😀b", a flag, a keycap, a family joined by zero-width joiners, a letter with
// a combining accent.
const std::string kFace = "a\xF0\x9F\x98\x80" "b";
const std::string kFlag = "\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3";              // U+1F1E8 U+1F1F3
const std::string kKeycap = "1\xEF\xB8\x8F\xE2\x83\xA3";                   // 1 U+FE0F U+20E3
const std::string kFamily = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
const std::string kAccent = "e\xCC\x81";                                   // e U+0301

}  // namespace

TEST(Utf16, LengthsAndPositionsCountUnits) {
    EXPECT_EQ(Utf16::length(kFace), 4u);
    EXPECT_EQ(Utf16::length(""), 0u);
    EXPECT_EQ(Utf16::length("\xE4\xB8\xAD"), 1u);  // one BMP ideograph, 3 bytes
    // Offsets of each unit of "a😀b": the second half of the pair points at the pair.
    const size_t offsets[] = {0, 1, 1, 5, 6, 6};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(Utf16::offsetOfIndex(kFace, i), offsets[i]) << i;
    const size_t indices[] = {0, 1, 1, 1, 1, 3, 4};
    for (size_t o = 0; o < 7; ++o) EXPECT_EQ(Utf16::indexOfOffset(kFace, o), indices[o]) << o;
    EXPECT_EQ(Utf16::unitAt(kFace, 1), 0xD83D);
    EXPECT_EQ(Utf16::unitAt(kFace, 2), 0xDE00);
    EXPECT_EQ(Utf16::unitAt(kFace, 3), u'b');
    EXPECT_EQ(Utf16::toUtf8(Utf16::toUtf16(kFace)), kFace);
    // A lone surrogate cannot be written as UTF-8.
    EXPECT_EQ(Utf16::toUtf8(u"x\xD83Dy"), "x\xEF\xBF\xBDy");
    // Bad bytes count one unit each and never run past the end.
    EXPECT_EQ(Utf16::length("\xF0\x9F"), 2u);
    EXPECT_EQ(Utf16::length("\xC0\x80"), 2u);  // overlong
}

TEST(Utf16, SubstringsNeverCutASurrogatePair) {
    struct Case { Utf16Range range; const char* expected; };
    const Case cases[] = {
        {{0, 1}, "a"},
        {{1, 2}, "\xF0\x9F\x98\x80"},
        {{1, 1}, "\xF0\x9F\x98\x80"},   // ends inside the pair
        {{2, 2}, "\xF0\x9F\x98\x80" "b"},  // starts inside the pair
        {{3, 9}, "b"},                  // clamped
        {{9, 1}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf16::substring(kFace, c.range), c.expected) << c.range.location << "," << c.range.length;
    }
}

// A range "to the end" given with the largest length reaches the end from any location.
TEST(Utf16, RangesOfAnyLengthAreClampedToTheText) {
    const size_t all = SIZE_MAX;
    EXPECT_EQ(Utf16::substring(kFace, {0, all}), kFace);
    EXPECT_EQ(Utf16::substring(kFace, {2, all}), "\xF0\x9F\x98\x80" "b");
    EXPECT_EQ(Utf16::substring(kFace, {3, all}), "b");
    EXPECT_EQ(Utf16::substring(kFace, {all, all}), "");
    EXPECT_EQ(Utf16::rangeOfComposedCharacterSequences(kFace, {2, all}), (Utf16Range{1, 3}));
    EXPECT_EQ(Utf16::rangeOfComposedCharacterSequences(kFace, {all, 1}), (Utf16Range{4, 0}));
}

TEST(Utf16, FlagsKeycapsAndJoinedEmojiAreSingleSequences) {
    struct Case { std::string text; size_t units; };
    const Case single[] = {{kFlag, 4}, {kKeycap, 3}, {kFamily, 8}, {kAccent, 2}, {"\xF0\x9F\x98\x80", 2}};
    for (const Case& c : single) {
        EXPECT_EQ(Utf16::length(c.text), c.units);
        EXPECT_EQ(Utf16::composedCount(c.text), 1u) << c.text;
        for (size_t i = 0; i < c.units; ++i) {
            EXPECT_EQ(Utf16::rangeOfComposedCharacterSequence(c.text, i), (Utf16Range{0, c.units})) << c.text << i;
        }
    }
    const std::string mixed = "x" + kFlag + kFlag + kKeycap + "y";
    EXPECT_EQ(Utf16::composedBoundaries(mixed), (std::vector<size_t>{0, 1, 5, 9, 12, 13}));
    EXPECT_EQ(Utf16::composedBoundaries(kFace), (std::vector<size_t>{0, 1, 3, 4}));
    EXPECT_EQ(Utf16::composedBoundaries(""), (std::vector<size_t>{0}));
    // A range inside sequences grows to whole ones.
    EXPECT_EQ(Utf16::rangeOfComposedCharacterSequences(mixed, {2, 5}), (Utf16Range{1, 8}));
    EXPECT_EQ(Utf16::rangeOfComposedCharacterSequences(mixed, {6, 0}), (Utf16Range{5, 0}));
    EXPECT_EQ(Utf16::rangeOfComposedCharacterSequence(mixed, 99), (Utf16Range{13, 0}));
}
