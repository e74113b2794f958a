// Writes Classes/Utils/Category/ZMPinyinTables.cpp: the initial of every ideograph U+4E00 to
// U+9FA5, the level-1 syllable starts of GB2312 and the syllable of every level-2 GB2312
// character. Readings come from ICU's Han-Latin transliteration (Debian's libicu data); the
// choices in PinyinChoices.h override it where a character has several readings or none.
//
// Build and run from the worktree's top folder:
//   g++ -std=c++20 -O1 tools/pinyin-tables/gen_pinyin_tables.cpp -o /tmp/gen_pinyin_tables \
//       $(pkg-config --cflags --libs icu-i18n icu-uc)
//   /tmp/gen_pinyin_tables > Classes/Utils/Category/ZMPinyinTables.cpp
#include <unicode/translit.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "PinyinChoices.h"

namespace {

std::unique_ptr<icu::Transliterator> g_toLatin;

// The first reading ICU gives, in capitals without tone marks; "" when it has none.
std::string Reading(UChar32 cp) {
    icu::UnicodeString text(cp);
    g_toLatin->transliterate(text);
    std::string utf8;
    text.toUTF8String(utf8);
    std::string out;
    for (char c : utf8) {
        if (c >= 'a' && c <= 'z') out += static_cast<char>(c - 32);
        else if (c >= 'A' && c <= 'Z') out += c;
        else break;  // a blank or another mark ends the first reading
    }
    // The transliteration leaves a character it cannot read as it is: no Latin letter then.
    const bool latinOnly = utf8.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ '") == std::string::npos;
    return latinOnly ? out : std::string();
}

std::vector<std::string> Split(const std::string& text, const std::string& sep) {
    std::vector<std::string> parts;
    size_t at = 0;
    for (;;) {
        const size_t next = text.find(sep, at);
        parts.push_back(text.substr(at, next - at));
        if (next == std::string::npos) break;
        at = next + sep.size();
    }
    return parts;
}

std::vector<UChar32> CodePoints(const std::string& utf8) {
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
    std::vector<UChar32> out;
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) out.push_back(text.char32At(i));
    return out;
}

// "长 CHANG, 沈 SHEN" and "茈 呲 祠 CI": characters before the last word take it.
std::map<UChar32, std::string> Choices(const char* list) {
    std::map<UChar32, std::string> out;
    for (const std::string& row : Split(list, ", ")) {
        std::vector<std::string> words = Split(row, " ");
        const std::string value = words.back();
        words.pop_back();
        for (const std::string& w : words)
            for (UChar32 cp : CodePoints(w)) out[cp] = value;
    }
    return out;
}

// The code point of a GB2312 row-cell code; 0 when the pair decodes to nothing.
UChar32 FromGb(UConverter* gb, int code) {
    const char bytes[2] = {static_cast<char>(code / 100 + 0xA0), static_cast<char>(code % 100 + 0xA0)};
    UChar units[4];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(gb, units, 4, bytes, 2, &status);
    if (U_FAILURE(status) || n != 1 || units[0] == 0xFFFD) return 0;
    return units[0];
}

}  // namespace

int main() {
    UErrorCode status = U_ZERO_ERROR;
    g_toLatin.reset(icu::Transliterator::createInstance("Han-Latin; Latin-ASCII", UTRANS_FORWARD, status));
    if (U_FAILURE(status)) {
        std::fprintf(stderr, "no Han-Latin transliteration: %s\n", u_errorName(status));
        return 1;
    }
    UConverter* gb = ucnv_open("GB18030", &status);
    if (U_FAILURE(status)) return 1;

    // Initials.
    const std::map<UChar32, std::string> initialChoices = Choices(kInitialChoices);
    std::string initials;
    int unread = 0;
    for (UChar32 cp = 0x4E00; cp <= 0x9FA5; ++cp) {
        std::string letter;
        if (auto it = initialChoices.find(cp); it != initialChoices.end()) letter = it->second;
        else letter = Reading(cp);
        char c = letter.empty() ? 0 : static_cast<char>(letter[0] | 0x20);
        if (c < 'a' || c > 'z') {
            // No reading known: the initial of the character filed before it, so that every entry
            // is a letter and rare variants sit beside their neighbours.
            c = initials.empty() ? 'y' : initials.back();
            ++unread;
        }
        initials += c;
    }

    // Level-2 syllables.
    const std::map<UChar32, std::string> level2Choices = Choices(kLevel2Readings);
    std::map<UChar32, bool> without;
    for (UChar32 cp : CodePoints(kLevel2WithoutEntry)) without[cp] = true;
    std::vector<std::string> level2;
    int level2Empty = 0;
    for (int row = 56; row <= 87; ++row)
        for (int cell = 1; cell <= 94; ++cell) {
            const UChar32 cp = FromGb(gb, row * 100 + cell);
            std::string syllable;
            if (cp == 0 || without.count(cp)) syllable.clear();
            else if (auto it = level2Choices.find(cp); it != level2Choices.end()) syllable = it->second;
            else syllable = Reading(cp);
            level2Empty += syllable.empty();
            level2.push_back(syllable);
        }
    ucnv_close(gb);

    std::fprintf(stderr, "initials without a reading: %d; level-2 without entry: %d\n", unread, level2Empty);

    std::ostringstream out;
    out << "// Generated by tools/pinyin-tables/gen_pinyin_tables.cpp from ICU's Han-Latin transliteration\n"
           "// and the reading choices of tools/pinyin-tables/PinyinChoices.h. Do not edit by hand.\n"
           "#include \"Classes/Utils/Category/ZMPinyinTables.h\"\n\n"
           "namespace ZMPinyinTables {\n\n"
           "const char kHanziInitials[kHanziCount + 1] =\n";
    for (size_t i = 0; i < initials.size(); i += 100) out << "    \"" << initials.substr(i, 100) << "\"\n";
    out << "    ;\n\nconst Level1Start kLevel1[kLevel1Count] = {\n";
    int count = 0;
    for (const std::string& row : Split(kLevel1Starts, ", ")) {
        const std::vector<std::string> w = Split(row, " ");
        out << "    {" << w[1] << ", \"" << w[0] << "\"},\n";
        ++count;
    }
    out << "};\n\nconst char* const kLevel2[kLevel2Count] = {\n";
    for (size_t i = 0; i < level2.size(); i += 10) {
        out << "   ";
        for (size_t k = i; k < i + 10 && k < level2.size(); ++k) out << " \"" << level2[k] << "\",";
        out << "\n";
    }
    out << "};\n\n}  // namespace ZMPinyinTables\n";
    if (count != 395 || level2.size() != 3008) {
        std::fprintf(stderr, "unexpected table sizes %d %zu\n", count, level2.size());
        return 1;
    }
    std::fputs(out.str().c_str(), stdout);
    return 0;
}
