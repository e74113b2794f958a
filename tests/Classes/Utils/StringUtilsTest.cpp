#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <string>

#include "Classes/Utils/Category/ZMStringUtils.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace ZMStringUtils;
using Pairs = std::map<std::string, std::string>;

TEST(StringUtils, QueryParsing) {
    struct Case {
        std::string text;
        Pairs pairs;
    } cases[] = {
        {"a=1&b=2;c=3", {{"a", "1"}, {"b", "2"}, {"c", "3"}}},
        {"a=1=2", {}},
        {"novalue&b=2", {{"b", "2"}}},
        {"a=%zz&b=2", {{"b", "2"}}},
        {"a=%E4%BD%A0&b=%C3", {{"a", "\xE4\xBD\xA0"}}},
        {"a=&=b", {{"a", ""}, {"", "b"}}},
        {"a=1&a=2", {{"a", "2"}}},
        {"  \n a=1 &;&; b=x+y", {{"a", "1 "}, {"b", "x+y"}}},
        {"", {}},
        {"&&;;", {}},
        {"k%3Dx=v%26w", {{"k=x", "v&w"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(queryDictionary(c.text), c.pairs) << c.text;
}

TEST(StringUtils, QueryParsingOfAMegabyteTakesLinearTime) {
    std::string big;
    while (big.size() < (1 << 20)) big += "k" + std::to_string(big.size()) + "=v&";
    std::string pairless(1 << 20, ';');
    std::string blanks(1 << 20, ' ');
    const auto start = std::chrono::steady_clock::now();
    EXPECT_GT(queryDictionary(big).size(), 50000u);
    EXPECT_TRUE(queryDictionary(pairless).empty());
    EXPECT_TRUE(queryDictionary(blanks).empty());
    EXPECT_TRUE(queryDictionary(std::string(1 << 20, '=')).empty());
    // Quadratic work over a megabyte takes minutes; linear work well under this bound even
    // under a sanitizer on a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

TEST(StringUtils, QueryBuilding) {
    struct Case {
        std::string base;
        std::vector<std::pair<std::string, std::string>> pairs;
        std::string built;
    } cases[] = {
        {"http://h/p", {{"key", "a?b=c"}}, "http://h/p?key=a%3Fb%3Dc"},
        {"http://h/p?x=1", {{"k", "v"}, {"j", "w"}}, "http://h/p?x=1&k=v&j=w"},
        {"http://h/p", {}, "http://h/p?"},
        {"http://h/p?", {}, "http://h/p?&"},
        {"", {{"k=", "v"}}, "?k==v"},
    };
    for (const Case& c : cases) EXPECT_EQ(stringByAddingQueryDictionary(c.base, c.pairs), c.built) << c.base;
}

TEST(StringUtils, VersionOrder) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"2.1", "2.1a3", 1},        {"2.1a3", "2.1", -1},     {"2.1a3", "2.1a10", -1},
        {"1.10", "1.9", 1},         {"1.9", "1.10", -1},      {"2.1", "2.1", 0},
        {"2.1", "2.1.0", 0},        {"2.1.1", "2.1", 1},      {"10.0", "9.9.9", 1},
        {"5.2.0.12", "5.2.0.3", 1}, {"1.0a2", "1.0a2", 0},    {"1.0a", "1.0a0", 0},
        {"99999999999999999999999.1", "99999999999999999999998.9", 1},
        {"1.0b", "1.0c", -1},       {"", "0", 0},             {"1.1a2a9", "1.1a2a1", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(versionStringCompare(c.a, c.b), c.order) << c.a << " vs " << c.b;
        EXPECT_EQ(versionStringCompare(c.b, c.a), -c.order) << c.b << " vs " << c.a;
    }
}

TEST(StringUtils, PercentEncodingOfEachReservedCharacter) {
    const std::string reserved = "!*'();:@&=+$,/?%#[] ";
    for (char c : reserved) {
        char expected[4];
        std::snprintf(expected, sizeof expected, "%%%02X", static_cast<unsigned char>(c));
        EXPECT_EQ(URLEncodedString(std::string(1, c)), expected) << c;
        EXPECT_EQ(URLDecodedString(expected), std::string(1, c)) << c;
    }
    struct Case {
        std::string text;
        std::string encoded;
    } cases[] = {
        {"a b/c", "a%20b%2Fc"},
        {"-._~AZaz09", "-._~AZaz09"},
        {"\xE4\xBD\xA0", "%E4%BD%A0"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(URLEncodedString(c.text), c.encoded) << c.text;
        EXPECT_EQ(URLDecodedString(c.encoded), c.text) << c.encoded;
    }
}

TEST(StringUtils, PercentDecodingRefusesBadEscapesAndBadUtf8) {
    struct Case {
        std::string text;
        std::optional<std::string> decoded;
    } cases[] = {
        {"%", std::nullopt},          {"%G1", std::nullopt},       {"%4", std::nullopt},
        {"abc%", std::nullopt},       {"%C3", std::nullopt},       {"%FF", std::nullopt},
        {"%C0%AF", std::nullopt},     {"%ED%A0%80", std::nullopt}, {"%F4%90%80%80", std::nullopt},
        {"a+b", "a+b"},               {"%2B", "+"},                {"%e4%bd%a0", "\xE4\xBD\xA0"},
        {"%25G1", "%G1"},             {"%EF%BF%BD", "\xEF\xBF\xBD"}, {"%00", std::string(1, '\0')},
    };
    for (const Case& c : cases) EXPECT_EQ(URLDecodedString(c.text), c.decoded) << c.text;
}

TEST(StringUtils, BlankTests) {
    struct Case {
        std::string text;
        bool whitespaceAndNewlines;
        bool emptyOrWhitespace;
    } cases[] = {
        {"", true, true},
        {"\n", true, false},
        {" \t ", true, true},
        {" \r\n ", true, false},
        {"\xE3\x80\x80\xC2\xA0", true, true},  // ideographic and no-break spaces
        {"\xE2\x80\xA8", true, false},         // line separator
        {" a ", false, false},
        {"\xE2\x80\x8B", false, false},        // a zero-width space is no blank
        {"\xFF", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isWhitespaceAndNewlines(c.text), c.whitespaceAndNewlines) << c.text;
        EXPECT_EQ(isEmptyOrWhitespace(c.text), c.emptyOrWhitespace) << c.text;
    }
}

TEST(StringUtils, DigestFirstLetterAndIdentifier) {
    EXPECT_EQ(md5Hash(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5Hash("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6");
    struct Case {
        std::string text;
        std::string letter;
    } cases[] = {{"alice", "A"}, {"Bob", "B"}, {"9lives", "9"}, {"", ""}, {"\xF0\x9F\x98\x80x", "\xF0\x9F\x98\x80"}};
    for (const Case& c : cases) EXPECT_EQ(chineseFirstLetter(c.text), c.letter) << c.text;
    std::set<std::array<uint8_t, 16>> seen;
    for (int i = 0; i < 64; ++i) {
        const std::array<uint8_t, 16> id = generateGuid();
        EXPECT_EQ(id[6] >> 4, 4);
        EXPECT_EQ(id[8] >> 6, 2);
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 64u);
}

TEST(StringUtils, FileWriterReplacesContentAndRefusesOtherPlaces) {
    zmtest::TempDir dir;
    const std::string folder = (dir.path() / "cache" / "deep").string();
    EXPECT_TRUE(writeFileAtPath(folder, "a.txt", "a much longer old content"));
    EXPECT_TRUE(writeFileAtPath(folder, "a.txt", "new"));
    EXPECT_EQ(zmtest::ReadFile(folder + "/a.txt"), "new");  // no old tail left
    EXPECT_TRUE(writeFileAtPath(folder, "empty", ""));
    EXPECT_EQ(zmtest::ReadFile(folder + "/empty"), "");
    for (const char* name : {"", ".", "..", "../escape.txt", "sub/a.txt", "/etc/x"})
        EXPECT_FALSE(writeFileAtPath(folder, name, "x")) << name;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "cache" / "escape.txt"));
    // A folder in the file's place, and a file in the folder's place: the write fails and says so.
    std::filesystem::create_directories(folder + "/taken");
    EXPECT_FALSE(writeFileAtPath(folder, "taken", "x"));
    EXPECT_FALSE(writeFileAtPath(folder + "/a.txt", "b.txt", "x"));

    std::string data = "untouched";
    EXPECT_FALSE(isCacheExist("http://h/i?a=1&amp;b=2", folder, data));
    EXPECT_EQ(data, "untouched");
    ASSERT_TRUE(writeFileAtPath(folder, md5Hash("http://h/i?a=1&;b=2"), "picture"));
    EXPECT_TRUE(isCacheExist("http://h/i?a=1&amp;b=2", folder, data));
    EXPECT_EQ(data, "picture");
}

TEST(StringUtils, CacheFoldersAreMadeUnderDocuments) {
    zmtest::TempDir data;
    const char* old = std::getenv("ZM_DATA_DIR");
    const std::string saved = old ? old : "";
    ::setenv("ZM_DATA_DIR", data.str().c_str(), 1);
    EXPECT_EQ(documentsPath(), (data.path() / "Documents").string());
    for (const auto& [path, name] : {std::pair{imageCachePath(), "imageCache"}, std::pair{fileCachePath(), "fileCache"},
                                     std::pair{actionCachePath(), "actionCache"}}) {
        EXPECT_EQ(path, (data.path() / "Documents" / name).string());
        EXPECT_TRUE(std::filesystem::is_directory(path));
    }
    if (old) ::setenv("ZM_DATA_DIR", saved.c_str(), 1);
    else ::unsetenv("ZM_DATA_DIR");
}

}  // namespace
