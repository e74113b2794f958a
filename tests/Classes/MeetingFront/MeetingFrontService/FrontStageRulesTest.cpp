// The pre-login stages' rules on their own: entrance answers, retry endpoints, which fetched
// addresses are taken and how they rewrite the address tables, the platform-login check and the
// update dictionaries.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "Classes/MeetingFront/MeetingFrontService/FrontStageRules.h"
#include "tests/support/TestSupport.h"

namespace {

using analytics::ServerAddresses;
using analytics::ServerResult;
using zmplatform::Value;
namespace fs = frontstage;

ServerResult Result(const std::string& type, std::vector<ServerAddresses> addresses) {
    ServerResult r;
    r.type = type;
    r.addresses = std::move(addresses);
    return r;
}
ServerAddresses Address(const std::string& url, std::optional<Value::Dict> attrs = std::nullopt) {
    return ServerAddresses{url, std::move(attrs)};
}

TEST(FrontStageRules, EntranceAnswerAndRetryEndpoints) {
    EXPECT_EQ(fs::ServerTypeOfEntrance("public", false), 0u);
    EXPECT_EQ(fs::ServerTypeOfEntrance("public", true), 1u);
    EXPECT_EQ(fs::ServerTypeOfEntrance("private", false), 2u);
    EXPECT_EQ(fs::ServerTypeOfEntrance("", true), 2u);
    EXPECT_EQ(fs::SplitCentres(""), std::vector<std::string>{""});
    EXPECT_EQ(fs::SplitCentres("http://a;http://b"), (std::vector<std::string>{"http://a", "http://b"}));

    struct Case {
        std::vector<std::string> ports;
        size_t index;
        const char* port;
    } cases[] = {
        {{"1", "2", "3"}, 2, "3"},  // its own
        {{"1", "2"}, 2, "2"},       // the last given
        {{"1", ""}, 1, "1"},        // an empty one is no port
        {{}, 1, "1089"},            // none given
    };
    std::vector<std::string> addresses{"a", "b", "c"};
    for (const auto& c : cases) {
        fs::Endpoint e = fs::RetryEndpoint(addresses, c.ports, c.index);
        EXPECT_EQ(e.address, addresses[c.index]);
        EXPECT_EQ(e.port, c.port) << "index " << c.index;
    }
}

TEST(FrontStageRules, OnlyHttpUrlsWithAHostAreUsable) {
    struct Case {
        const char* url;
        bool usable;
    } cases[] = {
        {"http://127.0.0.1:8080", true}, {"https://cfg.example.test/x?y", true}, {"http://[::1]:80/", true},
        {"", false},                     {"/relative/path", false},             {"ftp://host/", false},
        {"http://", false},              {"http://:80/x", false},                {"http://user@host/", false},
        {"http://a b/", false},          {"file:///etc/passwd", false},          {"javascript:alert(1)", false},
    };
    for (const auto& c : cases) EXPECT_EQ(fs::IsUsableUrl(c.url), c.usable) << c.url;
}

TEST(FrontStageRules, PrivateSpliceAndApplyingResults) {
    Value::Dict mobileLogin{{"terminal", "MOBILE"}, {"page", "login"}};
    Value::Dict pcHelp{{"terminal", "PC"}, {"page", "help"}};
    std::vector<ServerResult> results{
        Result("INTERFACE_ROOM", {Address("/api/room")}),
        Result("OAUTH_GET_TOKEN", {Address("/oauth/token")}),
        Result("ANALYSIS_HOMEPAGE", {Address("http://stats.test/home")}),
        Result("MEETING_H5_PAGE", {Address("/h5/login", mobileLogin), Address("/h5/help", pcHelp)}),
        Result("ZBP_ACCESS", {Address("10.0.0.1:7000;10.0.0.2:7000")}),
        Result("ERR_HOMEPAGE", {Address("http://logs.test/up"), Address("http://logs.test/alt")}),
        Result("EMPTY_URL", {Address("")}),
        Result("NO_ADDRESS", {}),
        Result("BAD_URL", {Address("ftp://x/")}),
        // The private configuration addresses stay paths on the centre; one that would name
        // another host is no path.
        Result("PRIVATE_CONFIG_NETFEATURES", {Address("/cfg/net")}),
        Result("PRIVATE_CONFIG_CHECKUPDATE", {Address("@evil.test/update")}),
    };
    Value::Dict old{{"KEEP", "http://old.test"}, {"EMPTY_URL", "http://old.test/e"}};
    fs::AppliedAddresses a = fs::ApplyServerResults(results, old, true, "http://centre.test:88");
    const Value::Dict& u = a.frontUrls;
    EXPECT_EQ(u.at("INTERFACE_ROOM").asText(), "http://centre.test:88/api/room");
    EXPECT_EQ(u.at("OAUTH_GET_TOKEN").asText(), "http://centre.test:88/oauth/token");
    EXPECT_EQ(u.at("INTERFACE_HOMEPAGE").asText(), "http://centre.test:88");
    EXPECT_EQ(u.at("ANALYSIS_HOMEPAGE").asText(), "http://stats.test/home");
    EXPECT_EQ(u.at("KEEP").asText(), "http://old.test");
    EXPECT_EQ(u.at("EMPTY_URL").asText(), "http://old.test/e");
    EXPECT_EQ(u.count("NO_ADDRESS"), 0u);
    EXPECT_EQ(u.count("BAD_URL"), 0u);
    EXPECT_EQ(u.at("PRIVATE_CONFIG_NETFEATURES").asText(), "/cfg/net");
    EXPECT_EQ(u.count("PRIVATE_CONFIG_CHECKUPDATE"), 0u);
    // The web pages: only the mobile ones, prefixed like the interfaces; the result's own
    // first address stays relative and is not taken into the table.
    ASSERT_TRUE(a.h5);
    EXPECT_EQ(*a.h5, (Value::Dict{{"login", "http://centre.test:88/h5/login"}}));
    EXPECT_EQ(u.count("MEETING_H5_PAGE"), 0u);
    EXPECT_EQ(a.zbpAccess, "10.0.0.1:7000;10.0.0.2:7000");
    ASSERT_TRUE(a.errHomepage);
    EXPECT_EQ(a.errHomepage->size(), 2u);
    EXPECT_EQ(a.skipped.size(), 3u);
    EXPECT_EQ(a.taken, 7u);

    // A public server splices nothing.
    fs::AppliedAddresses p = fs::ApplyServerResults(
        {Result("INTERFACE_ROOM", {Address("http://api.test/room")}), Result("INTERFACE_REL", {Address("/rel")}),
         Result("PRIVATE_CONFIG_NETFEATURES", {Address("/cfg/net")})},
        {}, false, "http://centre.test");
    EXPECT_EQ(p.frontUrls.at("INTERFACE_ROOM").asText(), "http://api.test/room");
    EXPECT_EQ(p.frontUrls.count("INTERFACE_REL"), 0u);
    EXPECT_EQ(p.frontUrls.count("PRIVATE_CONFIG_NETFEATURES"), 0u);
    EXPECT_EQ(p.frontUrls.count("INTERFACE_HOMEPAGE"), 0u);
    EXPECT_FALSE(p.h5);
    EXPECT_FALSE(p.zbpAccess);
}

// A private server's relative addresses stay on the centre: a text that is no path would run
// into the centre's host name and is not taken.
TEST(FrontStageRules, OnlyPathsAreSplicedToTheCentre) {
    struct Case {
        const char* type;
        const char* url;
        const char* taken;  // nullptr: not taken
    } cases[] = {
        {"INTERFACE_ROOM", "/api/room", "http://centre.test/api/room"},
        {"INTERFACE_HOST", ".evil.test/api", nullptr},
        {"OAUTH_GET_TOKEN", "oauth/token", nullptr},
        {"INTERFACE_EMPTY", "", nullptr},
    };
    for (const auto& c : cases) {
        fs::AppliedAddresses a = fs::ApplyServerResults({Result(c.type, {Address(c.url)})}, {}, true, "http://centre.test");
        if (c.taken)
            EXPECT_EQ(a.frontUrls.at(c.type).asText(), c.taken);
        else
            EXPECT_EQ(a.frontUrls.count(c.type), 0u) << c.url;
    }
    Value::Dict mobile{{"terminal", "MOBILE"}, {"page", "help"}};
    fs::AppliedAddresses h = fs::ApplyServerResults({Result("MEETING_H5_PAGE", {Address(".evil.test/h5", mobile)})}, {},
                                                    true, "http://centre.test");
    EXPECT_TRUE(!h.h5 || h.h5->empty());
}

TEST(FrontStageRules, AddressFileRewrittenPrivatelyAndInPlace) {
    zmtest::TempDir dir;
    const char* xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root><OauthKey>old</OauthKey><OauthSecret>old</OauthSecret>"
        "<ConfigVersion>7</ConfigVersion><CollectHome>c</CollectHome>"
        "<OauthUrl><Url key=\"OAUTH_GET_TOKEN\">http://old/token</Url></OauthUrl>"
        "<InterfaceUrl><Url key=\"INTERFACE_ROOM\">http://old/room</Url><Url key=\"INTERFACE_OTHER\">http://old/o</Url>"
        "<Url key=\"INTERFACE_EMPTY\">http://old/e</Url></InterfaceUrl></root>";
    std::string path = dir.WriteFile("meetingMgrCfg.xml", xml).string();
    Value::Dict urls{{"OAUTH_GET_TOKEN", "http://new/token?a=1&b=<2>"},
                     {"INTERFACE_ROOM", "http://new/room"},
                     {"INTERFACE_EMPTY", ""},
                     {"ANALYSIS_HOMEPAGE", "http://stats/home"}};
    ASSERT_EQ(fs::RewriteMgrCfg(path, urls, {"k32", "client", "s3cr3t"}), fs::MgrCfgResult::Written);

    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Read back through the rewrite itself: the same file takes a second pass unchanged.
    std::string text = zmtest::ReadFile(path);
    for (const char* expected :
         {"<AppKey>k32</AppKey>", "<OauthKey>client</OauthKey>", "<OauthSecret>s3cr3t</OauthSecret>",
          "<ConfigVersion>7</ConfigVersion>", "<CollectHome>http://stats/home</CollectHome>",
          "<ConfigHome>http://stats/home</ConfigHome>", "<OpsHome>http://stats/home</OpsHome>",
          "key=\"OAUTH_GET_TOKEN\">http://new/token?a=1&amp;b=&lt;2&gt;</Url>", "key=\"INTERFACE_ROOM\">http://new/room<",
          "key=\"INTERFACE_OTHER\">http://old/o<", "key=\"INTERFACE_EMPTY\">http://old/e<"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;

    // Without "ANALYSIS_HOMEPAGE" the home elements stay.
    ASSERT_EQ(fs::RewriteMgrCfg(path, {{"INTERFACE_ROOM", "http://x/r"}}, {"k", "c", "s"}), fs::MgrCfgResult::Written);
    EXPECT_NE(zmtest::ReadFile(path).find("<OpsHome>http://stats/home</OpsHome>"), std::string::npos);

    struct Bad {
        const char* content;
        fs::MgrCfgResult result;
    } bad[] = {{nullptr, fs::MgrCfgResult::Unreadable},
               {"<root><unclosed></root>", fs::MgrCfgResult::Unreadable},
               {"<other/>", fs::MgrCfgResult::NoRoot}};
    for (const auto& b : bad) {
        zmtest::TempDir d;
        std::string p = b.content ? d.WriteFile("meetingMgrCfg.xml", b.content).string() : d.str() + "/missing.xml";
        EXPECT_EQ(fs::RewriteMgrCfg(p, urls, {"k", "c", "s"}), b.result) << (b.content ? b.content : "missing");
        if (b.content) {
            EXPECT_EQ(zmtest::ReadFile(p), b.content);
        }
    }
}

TEST(FrontStageRules, CheckZBPConfig) {
    const std::optional<std::string> none;
    const std::optional<std::string> empty = std::string();
    const std::optional<std::string> access = std::string("10.0.0.1:7000");
    struct Case {
        Value::Dict in;
        std::optional<std::string> zbp;
        bool accepted;
        Value::Dict out;  // compared when accepted
    } cases[] = {
        {{}, access, true, {{"zbp.login.enable", "0"}, {"zbp.ss.enable", "0"}}},
        {{{"zbp.login.enable", "yes"}, {"zbp.ss.enable", 1}, {"x", "y"}},
         access,
         true,
         {{"zbp.login.enable", "0"}, {"zbp.ss.enable", "0"}, {"x", "y"}}},
        {{{"zbp.login.enable", "1"}, {"zbp.ss.enable", "1"}},
         access,
         true,
         {{"zbp.login.enable", "1"}, {"zbp.ss.enable", "1"}}},
        {{{"zbp.login.enable", "0"}, {"zbp.ss.enable", "1"}}, access, false, {}},
        {{{"zbp.login.enable", "1"}, {"cascade.enable", "True"}}, none, false, {}},
        {{{"zbp.login.enable", "1"}}, empty, false, {}},
        {{{"zbp.login.enable", "0"}, {"zbp.ss.enable", "1"}}, none, false, {}},
        {{{"zbp.login.enable", "0"}, {"zbp.ss.enable", "0"}}, none, true, {{"zbp.login.enable", "0"}, {"zbp.ss.enable", "0"}}},
        {{{"cascade.enable", "True"}}, none, true, {{"cascade.enable", "True"}}},
    };
    int row = 0;
    for (auto& c : cases) {
        Value::Dict d = c.in;
        EXPECT_EQ(fs::CheckZBPConfig(d, c.zbp), c.accepted) << "row " << row;
        if (c.accepted) {
            EXPECT_EQ(d, c.out) << "row " << row;
        }
        ++row;
    }
}

TEST(FrontStageRules, UpdateDictionaries) {
    Value::Dict none = fs::NoUpdateDictionary();
    EXPECT_EQ(none.at("hasNewVersion").asInt(), 0);
    EXPECT_EQ(none.at("optionalUpdate").asInt(), 0);
    EXPECT_EQ(none.at("newVersion").asText(), "");
    EXPECT_EQ(none.size(), 6u);
    Value::Dict optional = fs::NeedUpdateDictionary(false, "9.1");
    EXPECT_EQ(optional.at("hasNewVersion").asInt(), 1);
    EXPECT_EQ(optional.at("optionalUpdate").asInt(), 1);
    EXPECT_EQ(optional.at("newVersion").asText(), "9.1");
    EXPECT_EQ(optional.at("updateUrl").asText(), "");
    EXPECT_EQ(fs::NeedUpdateDictionary(true, "9.1").at("optionalUpdate").asInt(), 0);
}

}  // namespace
