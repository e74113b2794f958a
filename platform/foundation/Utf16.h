// Text positions in UTF-16 units over UTF-8 text.
//
// The screens count text the way their platform does: lengths, indices and ranges in UTF-16
// units ("a😀b" is 4 units long), and "characters" as composed character sequences (extended
// grapheme clusters: a flag, a keycap, an emoji joined by zero-width joiners, a letter with its
// combining marks are one sequence each). Texts are kept as UTF-8; these helpers convert
// positions both ways. Bytes that are not valid UTF-8 count as one unit each (U+FFFD).
//
// Thread-safe (no shared state).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zmplatform {

// A range of UTF-16 units.
struct Utf16Range {
    size_t location = 0;
    size_t length = 0;
    // Saturates: a length running past the largest index (callers pass "to the end" that way)
    // never wraps round to an end before the location.
    size_t end() const { return length > SIZE_MAX - location ? SIZE_MAX : location + length; }
    bool operator==(const Utf16Range&) const = default;
};

class Utf16 {
public:
    // Number of UTF-16 units of the text.
    static size_t length(std::string_view utf8);
    // Byte offset of the unit at index; the text's size for an index at or past the end. An index
    // inside a surrogate pair gives the offset of its code point.
    static size_t offsetOfIndex(std::string_view utf8, size_t index);
    // Unit index of the code point at byte offset (an offset inside a code point counts as it).
    static size_t indexOfOffset(std::string_view utf8, size_t offset);
    // The UTF-16 unit at index (0 past the end).
    static char16_t unitAt(std::string_view utf8, size_t index);

    static std::u16string toUtf16(std::string_view utf8);
    // Lone surrogates become U+FFFD.
    static std::string toUtf8(std::u16string_view utf16);

    // The units of range, clamped to the text; a range that starts or ends inside a surrogate
    // pair takes the whole pair.
    static std::string substring(std::string_view utf8, Utf16Range range);

    // Unit indices where composed character sequences start, followed by the text's length:
    // {0, 1, 3, 4} for "a😀b".
    static std::vector<size_t> composedBoundaries(std::string_view utf8);
    // The sequence that holds the unit at index ({length, 0} past the end).
    static Utf16Range rangeOfComposedCharacterSequence(std::string_view utf8, size_t index);
    // The smallest range of whole sequences that covers range.
    static Utf16Range rangeOfComposedCharacterSequences(std::string_view utf8, Utf16Range range);
    // Number of composed character sequences.
    static size_t composedCount(std::string_view utf8);
};

// Decodes the code point at offset: its value (U+FFFD for a byte that does not start a valid
// sequence) and its length in bytes (at least 1).
struct Utf8Step {
    char32_t codePoint;
    size_t bytes;
};
Utf8Step DecodeUtf8(std::string_view utf8, size_t offset);

// Appends the UTF-8 bytes of one code point (1 to 4 bytes; the value is not checked).
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace zmplatform
