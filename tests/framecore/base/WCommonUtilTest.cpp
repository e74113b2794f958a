#include "framecore/base/WCommonUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace commonutil;

TEST(CommonUtil, ReplaceAll) {
    struct Case {
        const char* text;
        const char* pattern;
        const char* replacement;
        const char* result;
        unsigned count;
    };
    const Case cases[] = {
        {"a-b-c", "-", "+", "a+b+c", 2},
        {"aaaa", "aa", "a", "aa", 2},  // the result is not searched again
        {"abc", "b", "bb", "abbc", 1}, // a replacement containing the pattern terminates
        {"ab", "abc", "x", "ab", 0},
        {"", "a", "b", "", 0},
        {"abc", "", "x", "abc", 0},    // empty pattern: nothing to replace
        {"2020-01-02T10:00:00", "T", " ", "2020-01-02 10:00:00", 1},
    };
    for (const Case& c : cases) {
        std::string text(c.text);
        EXPECT_EQ(ReplaceAll(&text, c.pattern, c.replacement), c.count) << c.text << " / " << c.pattern;
        EXPECT_EQ(text, c.result);
    }
    EXPECT_EQ(ReplaceAll(nullptr, "a", "b"), 0u);
}

TEST(CommonUtil, SplitString) {
    struct Case {
        const char* text;
        const char* separator;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"2020-01-02", "-", {"2020", "01", "02"}},
        {"a--b", "-", {"a", "", "b"}},
        {"a-", "-", {"a", ""}},
        {"-a", "-", {"", "a"}},
        {"abc", "-", {"abc"}},
        {"a, b", ", ", {"a", "b"}},
        {"abc", "", {"abc"}},  // empty separator: one piece
    };
    for (const Case& c : cases) {
        std::vector<std::string> pieces = {"stale"};
        EXPECT_EQ(SplitString(c.text, c.separator, &pieces), c.pieces.size()) << c.text;
        EXPECT_EQ(pieces, c.pieces) << c.text;
    }
    std::vector<std::string> kept = {"kept"};
    EXPECT_EQ(SplitString("", "-", &kept), 0u);
    EXPECT_EQ(kept, std::vector<std::string>{"kept"});
    EXPECT_EQ(SplitString("a-b", "-", nullptr), 0u);
}

TEST(CommonUtil, NumberAndGuidText) {
    std::string s = "old";
    ToAString(-42, &s);
    EXPECT_EQ(s, "-42");
    ToAString(4294967295u, &s);
    EXPECT_EQ(s, "4294967295");
    std::wstring w;
    ToWString(7u, &w);
    EXPECT_EQ(w, L"7");

    const GUID g = {0xA1B2C3D4, 0x0E0F, 0x1A2B, {0xC0, 0xFF, 0xEE, 0x00, 0x11, 0x22, 0x33, 0x44}};
    GUID2String(g, &s);
    EXPECT_EQ(s, "{a1b2c3d4-0e0f-1a2b-c0ff-ee0011223344}");

    struct Case {
        const char* text;
        int value;
    };
    const Case cases[] = {
        {"123", 123},   {"  -17xyz", -17}, {"+5", 5},     {"abc", 0},
        {"", 0},        {"2147483647", 2147483647},      {"-2147483648", -2147483647 - 1},
        {"2147483648", 0}, {"99999999999999999999999", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AStringToInt(c.text), c.value) << c.text;
        EXPECT_EQ(ToInt(c.text), c.value) << c.text;
    }
}

TEST(CommonUtil, PresenceStatusText) {
    std::string status;
    EXPECT_TRUE(PaasStatusUtil::Make(PAAS_STATUS_IN_MEETING, &status));
    EXPECT_EQ(status, "1");
    status = "4";
    EXPECT_TRUE(PaasStatusUtil::Make(PAAS_STATUS_IN_MEETING, &status));
    EXPECT_EQ(status, "5");
    EXPECT_FALSE(PaasStatusUtil::Make(PAAS_STATUS_IN_MEETING, nullptr));

    struct Case {
        const char* status;
        unsigned state;
        bool exists;
    };
    const Case cases[] = {
        {"5", 4, true}, {"5", 2, false}, {"-1", 1, false}, {"", 1, false},
        {"abc", 1, false}, {"99999999999", 1, false}, {"1", 1, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PaasStatusUtil::Exist(c.status, static_cast<PaasOnlineStatus>(c.state)), c.exists) << c.status;

    status = "5";
    EXPECT_TRUE(PaasStatusUtil::Remove(static_cast<PaasOnlineStatus>(4), &status));
    EXPECT_EQ(status, "");
    status = "1";
    EXPECT_TRUE(PaasStatusUtil::RemoveForPrivate(PAAS_STATUS_IN_MEETING, &status));
    EXPECT_EQ(status, "");
    EXPECT_FALSE(PaasStatusUtil::Remove(PAAS_STATUS_IN_MEETING, nullptr));
    status = "3";
    EXPECT_FALSE(PaasStatusUtil::MakeForPrivate(PAAS_STATUS_IN_MEETING, &status));
    EXPECT_EQ(status, "3");
}

TEST(CommonUtil, GetHost) {
    struct Case {
        const char* url;
        bool ok;
        const char* host;
        unsigned port;
    };
    const Case cases[] = {
        {"HTTPS://Srv1:8443/api/x", true, "srv1:8443", 443},
        {"ftp://files.example/https/doc", true, "files.example", 443},  // "https" anywhere counts
        {"http://a.example", true, "a.example", 80},
        {"host.example/path", true, "host.example", 80},
        {"http:///path", false, "", 80},
    };
    for (const Case& c : cases) {
        std::string host = "x";
        unsigned port = 1;
        EXPECT_EQ(HostResolveManager::GetHost(c.url, &host, &port), c.ok) << c.url;
        EXPECT_EQ(host, c.host) << c.url;
        EXPECT_EQ(port, c.port) << c.url;
    }
    std::string host = "untouched";
    unsigned port = 9;
    EXPECT_FALSE(HostResolveManager::GetHost("", &host, &port));
    EXPECT_EQ(host, "untouched");
    EXPECT_EQ(port, 9u);
}

TEST(CommonUtil, HostResolveTables) {
    HostResolveManager* m = HostResolveManager::GetInstance();
    EXPECT_EQ(m, HostResolveManager::GetInstance());
    m->Release();

    EXPECT_FALSE(m->AddHostResolve("https://api.example/x", 0, "10.0.0.1"));
    EXPECT_FALSE(m->AddHostResolve("https://api.example/x", 443, ""));
    EXPECT_FALSE(m->AddHostResolve("", 443, "10.0.0.1"));
    EXPECT_FALSE(m->AddHostResolve("http:///x", 443, "10.0.0.1"));
    EXPECT_TRUE(m->GetHostResolves("api.example", 443).empty());

    EXPECT_TRUE(m->AddHostResolve("https://API.example/x", 443, "10.0.0.1"));
    EXPECT_TRUE(m->AddHostResolve("api.example", 443, "10.0.0.2"));
    EXPECT_TRUE(m->AddHostResolve("api.example", 443, "10.0.0.1"));
    EXPECT_EQ(m->GetHostResolves("api.example", 443), (std::set<std::string>{"10.0.0.1", "10.0.0.2"}));

    m->SetUrlResolve("https://api.example/login", "api.example:443:10.0.0.1");
    std::string value;
    ASSERT_TRUE(m->GetUrlResolve("api.example", 443, &value));
    EXPECT_EQ(value, "api.example:443:10.0.0.1");
    VerifyUrlResolveUtil("https://api.example/other").ResetUrlResolve();
    ASSERT_TRUE(m->GetUrlResolve("api.example", 443, &value));
    EXPECT_EQ(value, "");

    m->Release();
    EXPECT_TRUE(m->GetHostResolves("api.example", 443).empty());
    EXPECT_TRUE(m->GetUrlResolve("api.example", 443, &value));  // the URL table stays
}
