// The reply envelope, the error record, the token reader and the two text helpers.
#include <gtest/gtest.h>

#include <climits>
#include <ctime>

#include "clientcommon/MeetingManager/JsonToParam.h"
#include "clientcommon/MeetingManager/MeetingMgrRespondProcess.h"
#include "clientcommon/MeetingManager/RequestTask.h"

using namespace meetingmanager;

namespace {

struct EnvelopeCase {
    const char* name;
    std::string reply;
    int32_t code;
    const char* message;  // expected resMessage (starts as "old")
};

TEST(Envelope, ReadsCodeAndMessageOnlyWhenBothAreWellTyped) {
    const EnvelopeCase cases[] = {
        {"success", R"({"resCode":1,"resMessage":"ok"})", 1, "ok"},
        {"failure code", R"({"resCode":40001,"resMessage":"bad"})", 40001, "bad"},
        {"code as string", R"({"resCode":"1","resMessage":"ok"})", -1, "old"},
        {"no message", R"({"resCode":1})", -1, "old"},
        {"message not a string", R"({"resCode":1,"resMessage":5})", -1, "old"},
        {"code beyond 32 bits", R"({"resCode":4294967296,"resMessage":"x"})", -1, "old"},
        {"code as float", R"({"resCode":1.0,"resMessage":"x"})", -1, "old"},
        {"array root", R"([{"resCode":1,"resMessage":"ok"}])", -1, "old"},
        {"not json", "<html>502</html>", -1, "old"},
        {"empty", "", -1, "old"},
        {"trailing garbage", R"({"resCode":1,"resMessage":"ok"} x)", -1, "old"},
        {"NUL inside", std::string("{\"resCode\":1,\"resMessage\":\"ok\"}\0junk", 37), -1, "old"},
    };
    for (const auto& c : cases) {
        RespondInfo info;
        info.resMessage = "old";
        ZBMMJsonToParam::Format(c.reply, &info);
        EXPECT_EQ(info.resCode, c.code) << c.name;
        EXPECT_EQ(info.resMessage, c.message) << c.name;
    }
}

struct ErrorCase {
    const char* name;
    const char* reply;
    std::map<std::string, std::string> entries;
};

TEST(ErrorRecord, CollectsErrorTextsByTheirOwnNames) {
    const ErrorCase cases[] = {
        {"ErrorInfo object", R"({"resCode":3,"ErrorInfo":{"userStatus":"invalid_user_status","hint":"locked"}})",
         {{"userStatus", "invalid_user_status"}, {"hint", "locked"}}},
        {"non-string ErrorInfo values kept as JSON text", R"({"ErrorInfo":{"n":5,"b":true,"o":{"a":1}}})",
         {{"n", "5"}, {"b", "true"}, {"o", R"({"a":1})"}}},
        {"ErrorInfo of another type falls back to the OAuth members",
         R"({"ErrorInfo":"x","error":"invalid_grant"})", {{"error", "invalid_grant"}}},
        {"OAuth error with grant numbers",
         R"({"error":"invalid_grant","error_description":"Bad credentials","error_uri":"u",
             "responseInfo":{"code":1002,"loginErrorCount":3,"waitTime":60}})",
         {{"error", "invalid_grant"},
          {"error_description", "Bad credentials"},
          {"error_uri", "u"},
          {"grant_code", "1002"},
          {"grant_error_count", "3"},
          {"grant_wait_time", "60"}}},
        {"wrongly typed members add nothing",
         R"({"error":7,"error_description":null,"responseInfo":{"code":"1002","waitTime":1.5}})", {}},
        {"responseInfo not an object", R"({"responseInfo":[1]})", {}},
        {"not json", "{oops", {}},
        {"array root", R"([{"error":"x"}])", {}},
    };
    for (const auto& c : cases) {
        RespondErrorInfo info;
        ZBMMJsonToParam::Format(c.reply, &info);
        EXPECT_EQ(info.errInfo, c.entries) << c.name;
    }
}

TEST(ErrorRecord, DeeplyNestedErrorValueIsDroppedWithoutExhaustingTheStack) {
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    RespondErrorInfo info;
    ZBMMJsonToParam::Format(R"({"ErrorInfo":{"deep":)" + deep + R"(,"hint":"locked"}})", &info);
    EXPECT_EQ(info.errInfo["hint"], "locked");
    EXPECT_EQ(info.errInfo["deep"], "");
}

TEST(ErrorRecord, KeepsTheFirstValueOfAName) {
    RespondErrorInfo info;
    info.errInfo["error"] = "first";
    ZBMMJsonToParam::Format(R"({"error":"second","error_uri":"u"})", &info);
    EXPECT_EQ(info.errInfo["error"], "first");
    EXPECT_EQ(info.errInfo["error_uri"], "u");
}

TEST(EnvelopeCheck, FailureReadsErrorInfoOnlyWhenTheReplyCarriesIt) {
    CMeetingMgrRespondProcess* rp = CMeetingMgrRespondProcess::GetInstance();
    {
        RespondInfo rep;
        RespondErrorInfo err;
        EXPECT_TRUE(rp->OnRespondInfo(R"({"resCode":1,"resMessage":"ok","ErrorInfo":{"a":"b"}})", &rep, &err));
        EXPECT_TRUE(err.errInfo.empty());
    }
    {
        RespondInfo rep;
        RespondErrorInfo err;
        EXPECT_FALSE(rp->OnRespondInfo(R"({"resCode":5,"resMessage":"no","ErrorInfo":{"a":"b"}})", &rep, &err));
        EXPECT_EQ(rep.resCode, 5);
        EXPECT_EQ(err.errInfo.at("a"), "b");
    }
    {
        // Without an "ErrorInfo" member the OAuth-style members are not looked at.
        RespondInfo rep;
        RespondErrorInfo err;
        EXPECT_FALSE(rp->OnRespondInfo(R"({"resCode":5,"resMessage":"no","error":"x"})", &rep, &err));
        EXPECT_TRUE(err.errInfo.empty());
    }
    {
        // The standard handler always hands the record on; the caller judges by resCode.
        RespondInfo rep;
        RespondErrorInfo err;
        EXPECT_TRUE(rp->OnStandardRespondInfo("not json", &rep, &err));
        EXPECT_EQ(rep.resCode, -1);
    }
}

TEST(TokenReader, NeedsAllFourMembersWithTheirTypes) {
    RespondTokenInfo t;
    ZBMMJsonToParam::Format(R"({"access_token":"A","token_type":"bearer","expires_in":7200,"refresh_token":"R"})", &t);
    EXPECT_EQ(t.accessToken, "A");
    EXPECT_EQ(t.tokenType, "bearer");
    EXPECT_EQ(t.expiresIn, 7200);
    EXPECT_EQ(t.refreshToken, "R");

    const char* incomplete[] = {
        R"({"access_token":"A2","token_type":"bearer","expires_in":7200})",
        R"({"access_token":"A2","token_type":"bearer","expires_in":"7200","refresh_token":"R2"})",
        R"({"access_token":1,"token_type":"bearer","expires_in":7200,"refresh_token":"R2"})",
        R"(["access_token"])",
        "",
    };
    for (const char* reply : incomplete) {
        RespondTokenInfo u = t;
        ZBMMJsonToParam::Format(reply, &u);
        EXPECT_EQ(u.refreshToken, "") << reply;
        EXPECT_EQ(u.accessToken, "A") << reply;  // only the refresh token is emptied
    }
}

TEST(ConvertTime, ReadsSixFieldsAsLocalTime) {
    struct tm want = {};
    want.tm_year = 2021 - 1900;
    want.tm_mon = 2;
    want.tm_mday = 4;
    want.tm_hour = 5;
    want.tm_min = 6;
    want.tm_sec = 7;
    want.tm_isdst = -1;
    const time_t expected = mktime(&want);
    EXPECT_EQ(ConvertTime("2021-03-04 05:06:07"), expected);
    EXPECT_EQ(ConvertTime("2021-03-04-05-06-07-99"), expected);  // further pieces ignored
    EXPECT_EQ(ConvertTime("2021x-03-04 05:06:07.250"), expected);  // a field ends at its first non-digit
    // A field too large for an int is taken as the largest int, not wrapped.
    struct tm far = want;
    far.tm_year = INT_MAX - 1900;
    far.tm_isdst = -1;
    const time_t farExpected = mktime(&far);
    EXPECT_EQ(ConvertTime("99999999999999999999-03-04 05:06:07"), farExpected);
    EXPECT_EQ(ConvertTime("2021-03-04"), 0);
    EXPECT_EQ(ConvertTime(""), 0);
    EXPECT_EQ(ConvertTime(nullptr), 0);
}

TEST(Utf8ToUnicode, ConvertsWholeTextsAndLeavesNullsAlone) {
    std::wstring out = L"x";
    Utf8ToUnicode("", &out);
    EXPECT_EQ(out, L"");
    Utf8ToUnicode("K\xC3\xA4se \xE4\xBC\x9A", &out);
    EXPECT_EQ(out, std::wstring(L"K\u00e4se \u4f1a"));
    std::string longText(600, 'a');
    Utf8ToUnicode(longText.c_str(), &out);
    EXPECT_EQ(out.size(), 600u);
    out = L"keep";
    Utf8ToUnicode(nullptr, &out);
    EXPECT_EQ(out, L"keep");
    Utf8ToUnicode("a", nullptr);  // must not crash
}

TEST(RequestText, FormValuesArePercentEncoded) {
    EXPECT_EQ(FormText({{"user name", "a&b=c"}, {"pw", "100%+~._-"}, {"x", ""}}),
              "user%20name=a%26b%3Dc&pw=100%25%2B~._-&x=");
    EXPECT_EQ(FormEncode("\xE4\xBC\x9A"), "%E4%BC%9A");
    RequestParam p;
    p.urlSuffix = "/7";
    EXPECT_EQ(p.BuildForRefreshToken("r&t=1").formText, "grant_type=refresh_token&refresh_token=r%26t%3D1");
    EXPECT_EQ(p.urlSuffix, "/7");  // a builder writes only its own member
    EXPECT_EQ(p.BuildForAccessUser("bob", "p w", "password").formText, "grant_type=password&username=bob&password=p%20w");
}

TEST(RequestText, StatusComesOnlyFromAStatusLineAtTheStart) {
    const std::pair<const char*, uint32_t> cases[] = {
        {"HTTP/1.1 403 Forbidden\r\nContent-Type: x\r\n\r\n", 403},
        {"HTTP/1.1 401 Unauthorized\r\n", 401},
        {"HTTP/2 200\r\n", 200},
        {"HTTP/1.0 500", 500},
        {"X-Note: HTTP/1.1 403 Forbidden\r\n", 0},
        {"HTTP/1.1 4033 Bad\r\n", 0},
        {"HTTP/1.1 40", 0},
        {"", 0},
    };
    for (const auto& [text, status] : cases) EXPECT_EQ(StatusOfHeader(text), status) << text;
}

}  // namespace
