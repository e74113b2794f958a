// Chinese names spelled in Latin letters, for ordering and indexing.
//
// hanziFirstLetter gives the lower-case initial of an ideograph's Hanyu Pinyin reading from a
// table keyed by code point (U+4E00 to U+9FA5). The syllables come from GB2312 instead: the
// level-1 characters by the greatest syllable start not above their row-cell code, the level-2
// characters by a table per code. The two may keep different readings of one character:
// 长 has the initial "z" but the syllable "CHANG".
//
// Pure functions over constant tables (ZMPinyinTables.h); callable from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ZMPinyin {

// The lower-case initial of the ideograph's reading, or '#' for a unit outside U+4E00 to U+9FA5.
char hanziFirstLetter(char16_t unit);

// The syllable of a GB2312 row-cell code (row * 100 + cell) in capitals: codes 1601 to 5589 and
// 5601 to 8794; "" for every other code and for level-2 characters without an entry.
std::string syllableForGBCode(unsigned code);

// The UTF-8 text spelled in capital pinyin syllables without separators, from its GB 18030
// encoding: bytes below 0x80 are kept, those from 0x60 less 32 (letters become capitals, "{"
// and "}" become "[" and "]"); a GB2312 character gives its syllable, a GB2312 symbol nothing.
// Every other GB 18030 sequence (two or four bytes, characters outside GB2312 and replaced
// bytes of text that is not UTF-8) gives nothing. nullopt for the empty text.
std::optional<std::string> pinyinFromChiniseString(std::string_view text);

// The section of a name: its first unit when a Latin letter, in capitals; for an ideograph its
// initial in capitals; "#" otherwise (also for the empty text).
char sortSectionTitle(std::string_view text);

}  // namespace ZMPinyin
