// Text helpers shared by the screens: blank tests, URL queries, version order, MD5, percent
// escapes, the app's folders, a small file writer, a cache lookup, the first letter for an
// index and a random identifier. Texts are UTF-8; "characters" are those of Utf16.h. Pure
// functions apart from the folder and file helpers; thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ZMStringUtils {

// Every character is a blank (tab, space and the other Unicode spaces) or a line break
// (U+000A to U+000D, U+0085, U+2028, U+2029); true for the empty text.
bool isWhitespaceAndNewlines(const std::string& text);
// Empty, or nothing left once blanks are trimmed from both ends (line breaks are content).
bool isEmptyOrWhitespace(const std::string& text);

// The pairs of a query ("a=1&b=2;c=3"): blanks and line breaks before a pair are skipped, pairs
// end at "&" or ";", a pair without exactly one "=" or with an escape that does not decode is
// left out, a later key replaces an earlier one; "+" stays "+". Linear in the text's length.
std::map<std::string, std::string> queryDictionary(const std::string& text);
// The text with the pairs appended as a query, after "?" (or "&" when the text has a "?"). In
// values "?" becomes "%3F" and "=" "%3D"; keys go as they are.
std::string stringByAddingQueryDictionary(const std::string& text,
                                          const std::vector<std::pair<std::string, std::string>>& pairs);

// -1 when version is earlier than other, 0 the same, 1 later. A version is a release part with
// an optional pre-release number after "a" ("2.1a3"); release parts compare by their
// dot-separated numbers (1.10 after 1.9; a missing number counts as 0), then a release comes
// after its pre-releases, which compare by their numbers.
int versionStringCompare(const std::string& version, const std::string& other);

// The MD5 digest of the text as 32 lower-case hexadecimal digits.
std::string md5Hash(const std::string& text);

// Percent-encodes every byte but ASCII letters, digits, "-", ".", "_" and "~".
std::string URLEncodedString(const std::string& text);
// Decodes every percent escape; nullopt for a "%" without two hexadecimal digits after it or
// bytes that are not UTF-8. "+" stays "+".
std::optional<std::string> URLDecodedString(const std::string& text);

// The first character of the text's index spelling: a Latin letter made a capital; for an
// ideograph (U+4E00 to U+9FA5) the first letter of its pinyin (ZMPinyin.h), "" when GB2312
// gives it none; other characters as they are. "" for the empty text.
std::string chineseFirstLetter(const std::string& text);

// A new random identifier (version 4, variant 1).
std::array<uint8_t, 16> generateGuid();

// The user's Documents folder; nullopt when there is none to name.
std::optional<std::string> documentsPath();
// Documents/"imageCache", "fileCache", "actionCache", made with the folders above them on every
// call (a failure to make them is not reported).
std::string imageCachePath();
std::string fileCachePath();
std::string actionCachePath();

// Writes data as the whole content of folder/fileName, making the folder when missing; true
// when the file holds exactly data afterwards. A file name that is empty, holds "/" or is "."
// or ".." is refused (false), as is an empty folder.
bool writeFileAtPath(const std::string& folder, const std::string& fileName, const std::string& data);

// The cache file of key ("&amp" read as "&", the name its md5Hash) in cachePath: when it
// exists, data takes its content and the answer is true; otherwise false, data untouched.
bool isCacheExist(const std::string& key, const std::string& cachePath, std::string& data);

// "yyyy-MM-dd", then " HH:mm:ss" with includeTime, of the date in the local time zone.
std::string stringWithTimeIntervalSince1970(double seconds, bool includeTime = true);

}  // namespace ZMStringUtils
