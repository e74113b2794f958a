#include "Classes/MeetingInside/PhoneCall/PhoneCallSearch.h"

#include <cstdint>

#include "platform/foundation/Utf16.h"

namespace phonecall {

namespace {

// Base letters of U+00C0..U+00FF and U+0100..U+017F; '*' keeps the letter (lower-cased).
constexpr char kLatin1[] = "aaaaaa*ceeeeiiiidnooooo*ouuuuy**aaaaaa*ceeeeiiiidnooooo*ouuuuy*y";
constexpr char kLatinA[] =
    "aaaaaa" "cccccccc" "dddd" "eeeeeeeeee" "gggggggg" "hhhh" "iiiiiiiiii" "**" "jj" "kkk" "llllllllll"
    "nnnnnnnnn" "oooooo" "**" "rrrrrr" "ssssssss" "tttttt" "uuuuuuuuuuuu" "ww" "yyy" "zzzzzz" "s";
static_assert(sizeof(kLatin1) == 65 && sizeof(kLatinA) == 129);

// The code point at text[i] (advancing i); a byte that starts no valid sequence stands for
// itself, so malformed text still folds to something that compares byte for byte.
uint32_t Next(const std::string& text, size_t& i, bool& valid) {
    const auto b = static_cast<unsigned char>(text[i]);
    size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    valid = len != 0 && i + len <= text.size();
    uint32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (size_t k = 1; valid && k < len; ++k) {
        const auto c = static_cast<unsigned char>(text[i + k]);
        if ((c & 0xC0) != 0x80) valid = false;
        cp = (cp << 6) | (c & 0x3F);
    }
    if (!valid) {
        ++i;
        return b;
    }
    i += len;
    return cp;
}

}  // namespace

std::string FoldForSearch(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        bool valid = true;
        uint32_t cp = Next(text, i, valid);
        if (!valid) {
            out += static_cast<char>(cp);
            continue;
        }
        if (cp >= 0x300 && cp <= 0x36F) continue;  // a combining accent
        if (cp >= 'A' && cp <= 'Z') {
            cp += 0x20;
        } else if (cp >= 0xC0 && cp <= 0xFF) {
            const char base = kLatin1[cp - 0xC0];
            if (base != '*') {
                cp = static_cast<unsigned char>(base);
            } else if (cp <= 0xDE && cp != 0xD7) {
                cp += 0x20;
            }
        } else if (cp >= 0x100 && cp <= 0x17F) {
            const char base = kLatinA[cp - 0x100];
            if (base != '*')
                cp = static_cast<unsigned char>(base);
            else if (cp % 2 == 0)
                cp += 1;
        }
        zmplatform::AppendUtf8(out, cp);
    }
    return out;
}

bool ContainsFolded(const std::string& haystack, const std::string& needle) {
    return FoldForSearch(haystack).find(FoldForSearch(needle)) != std::string::npos;
}

bool Matches(const PhoneCallModel& entry, const std::string& text) {
    return ContainsFolded(entry.name, text) || ContainsFolded(entry.phoneNumber, text);
}

}  // namespace phonecall
