#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileLocations.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/StringsFile.h"
#include "tests/platform/foundation/ConsoleCapture.h"
#include "tests/support/TestSupport.h"

using zmplatform::Bundle;
using zmplatform::Error;
using zmplatform::Locale;
using zmplatform::ParseStringsFile;
using zmplatform::StringsTable;

namespace {

// Sets environment variables for a scope and puts the old values back.
class ScopedEnv {
public:
    ScopedEnv(std::vector<std::pair<const char*, const char*>> vars) {
        for (auto [name, value] : vars) {
            const char* old = std::getenv(name);
            m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            if (value)
                ::setenv(name, value, 1);
            else
                ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        for (auto& [name, old] : m_saved) {
            if (old)
                ::setenv(name.c_str(), old->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// A bundle with English, Simplified and Traditional Chinese tables, a nested emoticon
// bundle and its information.
void WriteFixtureBundle(const zmtest::TempDir& dir) {
    dir.WriteFile("App/en.lproj/Localizable.strings",
                  "/* English */\n\"Join\" = \"Join\";\n\"Leave\" = \"Leave meeting\";\n\"OnlyEnglish\" = \"yes\";\n");
    dir.WriteFile("App/zh-Hans.lproj/Localizable.strings", "\"Join\" = \"加入\";\n// no Leave here\n");
    dir.WriteFile("App/zh-Hant.lproj/Localizable.strings", std::string("\xFF\xFE", 2) +
                                                                 std::string("\"\0J\0\"\0=\0\"\0\x5F\x86\"\0;\0", 16));
    dir.WriteFile("App/en.lproj/Errors.strings", "\"E1\" = \"Network error\";");
    dir.WriteFile("App/config.xml", "<root/>");
    dir.WriteFile("App/Emoticons.bundle/emoticons.plist",
                  "<plist><dict><key>packages</key><array><dict><key>id</key><string>default</string></dict>"
                  "</array></dict></plist>");
    dir.WriteFile("App/Info.plist", "<plist><dict><key>CFBundleIdentifier</key><string>test.app</string></dict></plist>");
    dir.WriteFile("App/fr.lproj/Localizable.strings", "\"Join\" = oops");
}

}  // namespace

TEST(StringsFile, ReadsEntriesEscapesCommentsAndEncodings) {
    const char* text =
        "/* header\n comment */\n"
        "\"quote\" = \"say \\\"hi\\\"\\n\\tnow\";  // trailing\n"
        "bare_key = bare.value;\n"
        "\"emoji\" = \"\\UD83D\\UDE00 \\u4F1A\";\n"
        "\"dup\" = \"1\"; \"dup\" = \"2\";\n";
    Error error;
    std::optional<StringsTable> table = ParseStringsFile(text, &error);
    ASSERT_TRUE(table) << error.localizedDescription();
    EXPECT_EQ((StringsTable{{"quote", "say \"hi\"\n\tnow"},
                            {"bare_key", "bare.value"},
                            {"emoji", "\xF0\x9F\x98\x80 会"},
                            {"dup", "2"}}),
              *table);
    // UTF-16 big-endian with its byte order mark, and UTF-8 with one.
    EXPECT_EQ((StringsTable{{"a", "b"}}), ParseStringsFile(std::string("\xFE\xFF\0\"\0a\0\"\0=\0b\0;", 14)));
    EXPECT_EQ((StringsTable{{"a", "b"}}), ParseStringsFile("\xEF\xBB\xBF\"a\" = \"b\";"));
    EXPECT_EQ(StringsTable{}, ParseStringsFile("  // nothing\n"));
}

TEST(StringsFile, BadTextIsRefusedNamingTheLine) {
    struct Case {
        const char* name;
        std::string text;
        int line;
        const char* says;
    };
    const Case cases[] = {
        {"no equals", "\"a\" = \"b\";\n\"c\" \"d\";", 2, "\"=\" expected"},
        {"no semicolon", "\"a\" = \"b\"\n\n\"c\" = \"d\";", 3, "\";\" expected"},
        {"open text", "\"a\" = \"b\";\n\"c\" = \"d;\n", 2, "text not closed"},
        {"open comment", "\n/* never closed", 2, "comment not closed"},
        {"bad escape", "\"a\" = \"\\q\";", 1, "bad escape"},
        {"short unicode escape", "\"a\" = \"\\U12\";", 1, "bad \\U escape"},
        {"lone surrogate", "\"a\" = \"\\UD800x\";", 1, "lone surrogate"},
        {"missing value", "\"a\" = ;", 1, "text expected"},
        {"odd UTF-16", std::string("\xFF\xFE\"", 3), 1, "invalid UTF-16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Error error;
        EXPECT_FALSE(ParseStringsFile(c.text, &error));
        EXPECT_EQ(c.line, error.info("line").asInt()) << error.localizedDescription();
        EXPECT_NE(std::string::npos, error.localizedDescription().find(c.says)) << error.localizedDescription();
    }
}

TEST(Bundle, LocalizedStringsFollowThePreferredLanguages) {
    zmtest::TempDir dir;
    WriteFixtureBundle(dir);
    const std::string app = (dir.path() / "App").string();
    struct Case {
        std::vector<std::string> languages;
        const char* key;
        const char* table;
        const char* expected;
    };
    const Case cases[] = {
        {{"zh-Hans-CN"}, "Join", "Localizable", "加入"},
        {{"zh-Hans-CN"}, "Leave", "Localizable", "Leave meeting"},  // falls back to English
        {{"zh-Hant-TW", "en"}, "J", "Localizable", "號"},
        {{"de-DE"}, "Join", "Localizable", "Join"},
        {{"en-GB"}, "E1", "Errors", "Network error"},
        {{"en"}, "Missing", "Localizable", "Missing"},      // the key itself
        {{"en"}, "Join", "NoSuchTable", "Join"},
        {{"fr"}, "OnlyEnglish", "Localizable", "yes"},      // a broken table counts as empty
        {{"en"}, "Join", "../en.lproj/Localizable", "Join"},
    };
    zmtest::ConsoleCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.expected, Bundle(app, c.languages).localizedString(c.key, c.table));
    }
    EXPECT_EQ(1, log.Count("fr.lproj/Localizable.strings is not used: line 1:"));
    EXPECT_EQ((std::vector<std::string>{"zh-Hans", "fr", "en", ""}), Bundle(app, {"zh-Hans-CN", "fr-FR"}).lookupOrder());
    // A bundle made of one language folder reads its tables directly.
    EXPECT_EQ("加入", Bundle(app + "/zh-Hans.lproj", {"en"}).localizedString("Join"));
}

TEST(Bundle, ResourcesNestedBundlesAndInformation) {
    zmtest::TempDir dir;
    WriteFixtureBundle(dir);
    const std::string app = (dir.path() / "App").string();
    Bundle bundle(app, {"en"});
    EXPECT_EQ(app + "/config.xml", bundle.pathForResource("config", "xml"));
    EXPECT_EQ(app + "/en.lproj/Errors.strings", bundle.pathForResource("Errors", "strings"));
    EXPECT_EQ("", bundle.pathForResource("missing", "xml"));
    for (auto [name, type, sub] : {std::tuple{"../App/config", "xml", ""}, std::tuple{"config", "xml", "a/../.."},
                                   std::tuple{"..", "", ""}, std::tuple{"config", "../xml", ""}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ("", bundle.pathForResource(name, type, sub));
    }
    std::optional<Bundle> emoticons = Bundle::withPath(bundle.pathForResource("Emoticons", "bundle"));
    ASSERT_TRUE(emoticons);
    EXPECT_NE("", emoticons->pathForResource("emoticons", "plist"));
    EXPECT_FALSE(Bundle::withPath(app + "/config.xml"));
    EXPECT_EQ("test.app", bundle.infoDictionary()["CFBundleIdentifier"].asText());
    EXPECT_EQ((std::vector<std::string>{"en", "fr", "zh-Hans", "zh-Hant"}), bundle.localizations());
}

TEST(Bundle, MainBundleFolderFromTheCommandLine) {
    const char* withValue[] = {"prog", "--bundle-dir", "/opt/app"};
    const char* joined[] = {"prog", "--bundle-dir=/opt/app"};
    const char* missing[] = {"prog", "--bundle-dir"};
    EXPECT_TRUE(Bundle::setMainPathFromArguments(3, withValue));
    EXPECT_TRUE(Bundle::setMainPathFromArguments(2, joined));
    EXPECT_FALSE(Bundle::setMainPathFromArguments(2, missing));
    EXPECT_EQ("/opt/app", Bundle::main().path());
}

TEST(Locale, PreferredLanguagesFromTheEnvironment) {
    struct Case {
        const char* preferred;
        const char* language;
        const char* lcAll;
        const char* lang;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"fr-FR, en", "de", nullptr, "de_DE.UTF-8", {"fr-FR", "en"}},
        {nullptr, "zh_CN:en_US", nullptr, "de_DE.UTF-8", {"zh-Hans-CN", "en-US", "de-DE"}},
        {nullptr, nullptr, nullptr, "zh_TW.UTF-8", {"zh-Hant-TW"}},
        {nullptr, nullptr, "zh_HK.UTF-8", "en_US", {"zh-Hant-HK"}},
        {nullptr, nullptr, nullptr, "zh_SG", {"zh-Hans-SG"}},
        {nullptr, nullptr, nullptr, "sr_RS@latin", {"sr-RS"}},
        {nullptr, nullptr, nullptr, "C", {"en"}},
        {nullptr, nullptr, nullptr, "POSIX", {"en"}},
        {nullptr, "en_GB:en_GB", nullptr, "en_GB.UTF-8", {"en-GB"}},
        {nullptr, nullptr, nullptr, nullptr, {"en"}},
        {"", nullptr, nullptr, "ja_JP.UTF-8", {"ja-JP"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang ? c.lang : "(none)");
        ScopedEnv env({{"ZM_PREFERRED_LANGUAGES", c.preferred},
                       {"LANGUAGE", c.language},
                       {"LC_ALL", c.lcAll},
                       {"LC_MESSAGES", nullptr},
                       {"LANG", c.lang}});
        EXPECT_EQ(c.expected, Locale::preferredLanguages());
    }
}

TEST(FileLocations, DataDocumentsAndCachesFolders) {
    {
        ScopedEnv env({{"ZM_DATA_DIR", "/data/zm"}, {"XDG_DATA_HOME", "/xdg"}});
        EXPECT_EQ("/data/zm", zmplatform::DataDirectory());
        EXPECT_EQ("/data/zm/Documents", zmplatform::DocumentsDirectory());
        EXPECT_EQ("/data/zm/Caches", zmplatform::CachesDirectory());
    }
    ScopedEnv env({{"ZM_DATA_DIR", nullptr}, {"XDG_DATA_HOME", "/xdg"}});
    EXPECT_EQ("/xdg/zmeeting", zmplatform::DataDirectory());
}
