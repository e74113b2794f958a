#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <cstdint>
#include <string>
#include <vector>

#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/OEMInfoRecord.h"
#include "platform/foundation/Locale.h"
#include "tests/support/TestSupport.h"

namespace {

// A main bundle with an English and a Chinese table; the device language is pinned per test.
class CommonStringTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir.WriteFile("App/en.lproj/Localizable.strings",
                        "\"Hello\" = \"Hello\";\n"
                        "\"Exeption_Error\" = \"Unknown error\";\n"
                        "\"Client_Error_256\" = \"Client failure 256\";\n"
                        "\"ProductName\" = \"Quorvel Meeting\";\n"
                        "\"HotLine\" = \"400-000-0000\";\n"
                        "\"Version\" = \"V5.2\";\n");
        m_dir.WriteFile("App/zh-Hans.lproj/Localizable.strings",
                        "\"Hello\" = \"\xE4\xBD\xA0\xE5\xA5\xBD\";\n"
                        "\"DefaultLanguage\" = \"zh-Hans\";\n");
        m_path = (m_dir.path() / "App").string();
    }

    ZMCommonString make(const std::string& deviceLanguage) {
        return ZMCommonString(zmplatform::Bundle(m_path, {deviceLanguage}));
    }

    zmtest::TempDir m_dir;
    std::string m_path;
};

TEST(CommonStringKeys, ErrorCodesMapToMessageKeysByRange) {
    struct Case {
        bool custom;
        int64_t code;
        const char* key;
    } cases[] = {
        {false, 0, "Exeption_Error"},
        {false, 1, "File_Error_0001"},
        {false, 120, "File_Error_000120"},
        {false, 255, "File_Error_000255"},
        {false, 256, "Client_Error_256"},
        {false, 4096, "Client_Error_4096"},
        {false, 4097, "Protocol_Error_4097"},
        {false, INT64_MAX, "Protocol_Error_9223372036854775807"},
        {false, -1, "Exeption_Error"},
        {false, INT64_MIN, "Exeption_Error"},
        {true, 5, "Custom_Error_5"},
        {true, 20820, "Custom_Error_20820"},
        {true, INT64_MIN, "Custom_Error_-9223372036854775808"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZMCommonString::errorMessageKey(c.custom, c.code), c.key) << c.custom << " " << c.code;
}

TEST(CommonStringKeys, ChineseDeviceLanguagesAreNotEnglish) {
    struct Case {
        std::vector<std::string> languages;
        bool english;
    } cases[] = {
        {{"zh-Hans-CN"}, false}, {{"zh-Hant-TW"}, false}, {{"yue-Hant-HK"}, false},
        {{"zh-HK"}, false},      {{"zh-Hans"}, false},    {{"yue-Hans-CN"}, false},
        {{"en-US"}, true},       {{"ja-JP"}, true},       {{"zh"}, true},
        {{"zh-CN"}, true},       {{}, true},              {{"en-GB", "zh-Hans-CN"}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZMCommonString::isEnglishLanguageFor(c.languages), c.english)
            << (c.languages.empty() ? "(none)" : c.languages.front());
}

TEST_F(CommonStringTest, LanguageSwitchPinsTheTablesAndFallsBackToTheDeviceLanguage) {
    ZMCommonString strings = make("zh-Hans-CN");
    EXPECT_EQ(strings.ZMLocalizedString("Hello"), "\xE4\xBD\xA0\xE5\xA5\xBD");

    strings.initDefaultLanguage();
    EXPECT_EQ(strings.ZMLocalizedString("Hello"), "Hello");
    EXPECT_EQ(strings.languageBundlePath(), m_path + "/en.lproj");

    // A language without a folder, and codes that would name another folder, leave no language
    // bundle: the device's language serves again.
    for (const char* code : {"fr", "../App/en", "en.lproj/..", "/tmp/en", "", "zh-Hans/../en"}) {
        strings.onLanguage("en");
        strings.onLanguage(code);
        EXPECT_EQ(strings.languageBundlePath(), "") << code;
        EXPECT_EQ(strings.ZMLocalizedString("Hello"), "\xE4\xBD\xA0\xE5\xA5\xBD") << code;
    }
}

TEST_F(CommonStringTest, MissingKeysGiveTheKeyItself) {
    ZMCommonString strings = make("en");
    EXPECT_EQ(strings.ZMLocalizedString("SupportLanguage"), "SupportLanguage");
    strings.onLanguage("zh-Hans");
    // The Chinese table lacks "Exeption_Error": a pinned language does not borrow another's text.
    EXPECT_EQ(strings.ZMLocalizedString("Exeption_Error"), "Exeption_Error");
    EXPECT_EQ(strings.getDefaultLanguage(), "zh-Hans");
    strings.onLanguage("en");
    EXPECT_EQ(strings.getDefaultLanguage(), zmplatform::Locale::preferredLanguages().front());
}

TEST_F(CommonStringTest, OemInfoTakesEachTextAndLeavesOtherFieldsAlone) {
    ZMCommonString strings = make("en");
    tagOEMInfoObj oem;
    oem.sErrSrvAddr = "ftp.example";
    oem.sMsgBoxTitle = "kept";
    strings.fillOemInfo(oem);
    EXPECT_EQ(oem.sProductName, "Quorvel Meeting");
    EXPECT_EQ(oem.sHotLine, "400-000-0000");
    EXPECT_EQ(oem.sVersion, "V5.2");
    EXPECT_EQ(oem.sAboutInfo, "AboutInfo");  // no text: the key
    EXPECT_EQ(oem.sCopyRightURL, "CopyRightURL");
    EXPECT_EQ(oem.sErrSrvAddr, "ftp.example");
    EXPECT_EQ(oem.sMsgBoxTitle, "kept");
}

TEST_F(CommonStringTest, LanguageTableStopsAtTheFirstBadItem) {
    struct Case {
        const char* data;
        std::map<int64_t, ZMCommonString::LanguageEntry> table;
    } cases[] = {
        {"English|en|0;Chinese|zh-Hans|1", {{0, {"en", "English"}}, {1, {"zh-Hans", "Chinese"}}}},
        {"English|en|0;broken|x;Chinese|zh-Hans|1", {{0, {"en", "English"}}}},
        {"English|en|0;;Chinese|zh-Hans|1", {{0, {"en", "English"}}}},
        {"English|en|0;Chinese|zh-Hans|1|extra", {{0, {"en", "English"}}}},
        {"English|en|0;", {{0, {"en", "English"}}}},
        {"English|en|7x", {{7, {"en", "English"}}}},
        {"|en|", {{0, {"en", ""}}}},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        m_dir.WriteFile("Table" + std::to_string(&c - cases) + "/en.lproj/Localizable.strings",
                        std::string("\"LanguageData\" = \"") + c.data + "\";\n");
        ZMCommonString strings(
            zmplatform::Bundle((m_dir.path() / ("Table" + std::to_string(&c - cases))).string(), {"en"}));
        strings.resetLanguageDictionary();
        EXPECT_EQ(strings.languageDictionary(), c.table) << c.data;
    }
}

}  // namespace
