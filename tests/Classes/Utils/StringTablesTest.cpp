#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/foundation/StringsFile.h"

// The app bundle's string tables: every language holds the same keys, and a text that is a format
// carries the same conversions in every language (a missing or different one garbles or crashes the
// formatted message).
namespace {

const char* const kLanguages[] = {"en", "zh-Hans"};

std::string AppTableBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

zmplatform::StringsTable LoadAppTable(const std::string& language) {
    const std::string path = std::string(ZM_APP_BUNDLE_SOURCE) + "/" + language + ".lproj/Localizable.strings";
    const std::string bytes = AppTableBytes(path);
    EXPECT_FALSE(bytes.empty()) << path;
    zmplatform::Error error;
    auto table = zmplatform::ParseStringsFile(bytes, &error);
    EXPECT_TRUE(table.has_value()) << path << ": " << error.localizedDescription();
    // The parser keeps the last of a repeated key; in our own tables a repeat is a slip.
    std::vector<std::string> keys;
    const std::regex entry(R"re(^\s*"((?:[^"\\]|\\.)*)"\s*=)re", std::regex::multiline);
    for (std::sregex_iterator it(bytes.begin(), bytes.end(), entry), end; it != end; ++it) keys.push_back((*it)[1]);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end()) << path << " repeats a key";
    return table.value_or(zmplatform::StringsTable{});
}

// The conversions of a format text ("%@", "%zd", "%1$@" ...), sorted so that positional ones may
// move; "%%" is a literal percent sign.
std::vector<std::string> FormatConversions(const std::string& text) {
    static const std::regex kConversion(R"(%(?:\d+\$)?[-+ #0]*\d*(?:\.\d+)?(?:hh|h|ll|l|q|z|t|j)?[@dDiuUxXoOfFeEgGcCsSpaA%])");
    std::vector<std::string> out;
    for (std::sregex_iterator it(text.begin(), text.end(), kConversion), end; it != end; ++it)
        if (it->str() != "%%") out.push_back(it->str());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(AppStringTables, EveryLanguageHoldsTheSameKeysAndTheSameFormatConversions) {
    const zmplatform::StringsTable english = LoadAppTable(kLanguages[0]);
    ASSERT_GT(english.size(), 200u);
    for (const char* language : kLanguages) {
        if (language == kLanguages[0]) continue;
        const zmplatform::StringsTable other = LoadAppTable(language);
        for (const auto& [key, text] : english) {
            auto it = other.find(key);
            if (it == other.end()) {
                ADD_FAILURE() << language << " lacks \"" << key << "\"";
                continue;
            }
            EXPECT_FALSE(it->second.empty()) << language << " \"" << key << "\" is empty";
            EXPECT_EQ(FormatConversions(text), FormatConversions(it->second)) << language << " \"" << key << "\"";
        }
        for (const auto& entry : other)
            EXPECT_TRUE(english.count(entry.first)) << "en lacks \"" << entry.first << "\" of " << language;
    }
}

TEST(AppStringTables, ConversionsAreFoundWhereverTheyStand) {
    EXPECT_EQ(FormatConversions("%@ to %@ (private) %@"), (std::vector<std::string>{"%@", "%@", "%@"}));
    EXPECT_EQ(FormatConversions("%zd people, 100%%"), (std::vector<std::string>{"%zd"}));
    EXPECT_EQ(FormatConversions("%2$@ / %1$@"), (std::vector<std::string>{"%1$@", "%2$@"}));
    EXPECT_NE(FormatConversions("%ld items"), FormatConversions("%d items"));
}
