// Reading the API address file and choosing the Accept-Language.
#include <gtest/gtest.h>

#include "clientcommon/MeetingManager/MeetingMgrDataContainer.h"
#include "tests/peers/webapi/FakeWebApi.h"
#include "tests/support/TestSupport.h"

using namespace meetingmanager;

namespace {

class ConfigFile : public ::testing::Test {
protected:
    std::string Write(const std::string& xml) { return m_dir.WriteFile("meetingMgrCfg.xml", xml).string(); }
    CMeetingMgrDataContainer* data = CMeetingMgrDataContainer::GetInstance();
    zmtest::TempDir m_dir;
};

TEST_F(ConfigFile, ReadsCredentialsAddressesAndLanguages) {
    std::string path = Write(zmtest::MeetingMgrConfigXml(
        "client-id", "s3cret", {{"OAUTH_GET_TOKEN", "http://127.0.0.1:1/oauth/token"}},
        {{"INTERFACE_QUERY_USERINFO", "http://127.0.0.1:1/user"}}, {{1033, "en-us"}, {2052, "zh-cn"}}, "CH7"));
    ASSERT_TRUE(data->InitWithConfig(path));
    RequestTokenParam cred;
    data->GetRequestTokenParam(&cred);
    EXPECT_EQ(cred.oauthKey, "client-id");
    EXPECT_EQ(cred.oauthSecret, "s3cret");
    EXPECT_EQ(data->GetChannelCoding(), "CH7");
    std::string url = "junk";
    EXPECT_TRUE(data->GetApiUrl("OAUTH_GET_TOKEN", &url));
    EXPECT_EQ(url, "http://127.0.0.1:1/oauth/token");
    EXPECT_TRUE(data->GetApiUrl("INTERFACE_QUERY_USERINFO", &url));
    EXPECT_EQ(url, "http://127.0.0.1:1/user");
    EXPECT_FALSE(data->GetApiUrl("INTERFACE_NOT_LISTED", &url));
    EXPECT_EQ(url, "");

    std::string lang;
    data->SetAcceptLanguage(2052);
    data->GetAcceptLanguage(&lang);
    EXPECT_EQ(lang, "zh-cn");
    data->SetAcceptLanguage(42);  // unknown: the item with the smallest id
    data->GetAcceptLanguage(&lang);
    EXPECT_EQ(lang, "en-us");
}

TEST_F(ConfigFile, FirstAddressOfAKeyWinsAndOnlyUrlChildrenOfOauthUrlCount) {
    std::string path = Write(R"(<root><OauthKey>k</OauthKey><OauthSecret>s</OauthSecret>
      <OauthUrl><Other key="A">http://x/other</Other><Url key="A">http://x/a1</Url><Url key="A">http://x/a2</Url></OauthUrl>
      <InterfaceUrl><Api key="B">http://x/b</Api><Url key="A">http://x/a3</Url><Url>http://x/nokey</Url></InterfaceUrl>
      <Language/></root>)");
    ASSERT_TRUE(data->InitWithConfig(path));
    std::string url;
    data->GetApiUrl("A", &url);
    EXPECT_EQ(url, "http://x/a1");
    data->GetApiUrl("B", &url);
    EXPECT_EQ(url, "http://x/b");
}

TEST_F(ConfigFile, RefusesFilesMissingWhatRequestsNeed) {
    struct Case {
        const char* name;
        std::string xml;
    };
    const Case cases[] = {
        {"not xml", "<root><OauthKey>k</Oauth"},
        {"empty file", ""},
        {"other root", "<config><OauthKey>k</OauthKey><OauthSecret>s</OauthSecret><Language/></config>"},
        {"no key", "<root><OauthSecret>s</OauthSecret><Language/></root>"},
        {"empty key", "<root><OauthKey></OauthKey><OauthSecret>s</OauthSecret><Language/></root>"},
        {"no secret", "<root><OauthKey>k</OauthKey><Language/></root>"},
        {"no language", "<root><OauthKey>k</OauthKey><OauthSecret>s</OauthSecret></root>"},
    };
    for (const auto& c : cases) EXPECT_FALSE(data->InitWithConfig(Write(c.xml))) << c.name;
    EXPECT_FALSE(data->InitWithConfig(m_dir.str() + "/missing.xml"));
    // A folder in the file's place (it would read as a file of impossible length).
    EXPECT_FALSE(data->InitWithConfig(m_dir.str()));
}

TEST_F(ConfigFile, LanguageItemsAreOnlyAddedAndIncompleteOnesSkipped) {
    ASSERT_TRUE(data->InitWithConfig(Write(R"(<root><OauthKey>k</OauthKey><OauthSecret>s</OauthSecret>
      <Language><LanguageItem id="7001" name="xx-first"/><LanguageItem name="no-id"/>
      <LanguageItem id="abc" name="bad-id"/><LanguageItem id="7002"/></Language></root>)")));
    ASSERT_TRUE(data->InitWithConfig(Write(R"(<root><OauthKey>k</OauthKey><OauthSecret>s</OauthSecret>
      <Language><LanguageItem id="7001" name="xx-second"/><LanguageItem id="7003" name="xx-third"/></Language></root>)")));
    std::string lang;
    data->SetAcceptLanguage(7001);
    data->GetAcceptLanguage(&lang);
    EXPECT_EQ(lang, "xx-first");  // the id read first keeps its text
    data->SetAcceptLanguage(7002);
    data->GetAcceptLanguage(&lang);
    EXPECT_NE(lang, "");  // the item without a name was skipped, so some other item answers
    data->SetAcceptLanguage(7003);
    data->GetAcceptLanguage(&lang);
    EXPECT_EQ(lang, "xx-third");
}

}  // namespace
