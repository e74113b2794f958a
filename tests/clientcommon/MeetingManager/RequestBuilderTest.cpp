// What the request builders write into a parameter record: suffix, form pairs (decoded as a
// server decodes them) and JSON text. Every row starts from a record that already holds
// values, so members a builder must not touch show up in the expectations.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "clientcommon/MeetingManager/MeetingMgrDataContainer.h"
#include "clientcommon/MeetingManager/MeetingMgrDefine.h"
#include "tests/clientcommon/MeetingManager/RequestTestUtil.h"
#include "tests/peers/webapi/FakeWebApi.h"
#include "tests/support/TestSupport.h"

using namespace meetingmanager;
using reqtest::Pairs;

namespace {

const std::string kPrevSuffix = "/prev";
const Pairs kPrevForm = {{"prev", "1"}};
const std::string kPrevJson = R"({"prev":1})";

// A value that breaks an unescaped form: separators, a plus, a blank and non-ASCII text.
const std::string kTricky = "a&b=c d+%é自";
const std::string kLong(300, 'm');

struct BuilderCase {
    const char* name;
    std::function<void(RequestParam&)> build;
    std::string suffix;
    Pairs form;
    std::string json;
};

class Builders : public ::testing::TestWithParam<BuilderCase> {
protected:
    static void SetUpTestSuite() {
        static zmtest::TempDir dir;
        std::string path =
            dir.WriteFile("meetingMgrCfg.xml", zmtest::MeetingMgrConfigXml("key", "secret", {}, {}, {{1033, "en-us"}},
                                                                            "CH01"))
                .string();
        ASSERT_TRUE(CMeetingMgrDataContainer::GetInstance()->InitWithConfig(path));
    }
};

TEST_P(Builders, WriteTheirMembersOnly) {
    const BuilderCase& c = GetParam();
    RequestParam p;
    p.urlSuffix = kPrevSuffix;
    p.formText = "prev=1";
    p.jsonText = kPrevJson;
    c.build(p);
    EXPECT_EQ(p.urlSuffix, c.suffix);
    bool ok = false;
    EXPECT_EQ(reqtest::DecodeForm(p.formText, &ok), c.form) << p.formText;
    EXPECT_TRUE(ok) << "form text not cleanly encoded: " << p.formText;
    EXPECT_EQ(p.jsonText, c.json);
}

std::string CaseName(const ::testing::TestParamInfo<BuilderCase>& info) { return info.param.name; }

// Account, registration and user requests.
INSTANTIATE_TEST_SUITE_P(
    Account, Builders,
    ::testing::Values(
        BuilderCase{"MobileCodeForRegisterWithTemplate",
                    [](RequestParam& p) { p.BuildForQueryMobileCodeWithRegister(kTricky, 1); }, kPrevSuffix,
                    {{"mobile", kTricky}, {"contentTemplate", "password"}}, kPrevJson},
        BuilderCase{"MobileCodeForRegisterPlain", [](RequestParam& p) { p.BuildForQueryMobileCodeWithRegister("138", 0); },
                    kPrevSuffix, {{"mobile", "138"}}, kPrevJson},
        BuilderCase{"MobileCodeForRegisterUnknownTemplateEmptiesTheForm",
                    [](RequestParam& p) { p.BuildForQueryMobileCodeWithRegister("138", 2); }, kPrevSuffix, {},
                    kPrevJson},
        BuilderCase{"MobileCodeForLoginKeepsALongNumberWhole",
                    [](RequestParam& p) { p.BuildForQueryMobileCodeWithLogin(kLong); }, kPrevSuffix,
                    {{"mobile", kLong}, {"sendType", "login"}}, kPrevJson},
        BuilderCase{"CheckMobileCode", [](RequestParam& p) { p.BuildForCheckMobileCode("/13800", "12&3"); }, "/13800",
                    {{"code", "12&3"}}, kPrevJson},
        BuilderCase{"RegUserAddsTheChannelCode",
                    [](RequestParam& p) { p.BuildForRegUser("Zoë", "p&ss=wörd", kTricky, "138", "ACME & Co"); },
                    kPrevSuffix,
                    {{"userName", "Zoë"},
                     {"password", "p&ss=wörd"},
                     {"displayName", kTricky},
                     {"mobile", "138"},
                     {"companyName", "ACME & Co"},
                     {"agentCode", "CH01"}},
                    kPrevJson},
        BuilderCase{"RegUserV2", [](RequestParam& p) { p.BuildForRegUserV2("138", "9=9", "Ann", std::string(600, 'c')); },
                    kPrevSuffix,
                    {{"mobile", "138"},
                     {"verifyCode", "9=9"},
                     {"displayName", "Ann"},
                     {"companyName", std::string(600, 'c')},
                     {"clientSource", "iOS 自注册"},
                     {"agentCode", "CH01"}},
                    kPrevJson},
        BuilderCase{"MobileAvailableForRegister", [](RequestParam& p) { p.BuildForCheckMobileAVailable("138", true); },
                    kPrevSuffix, {{"type", "register"}, {"mobile", "138"}}, kPrevJson},
        BuilderCase{"MobileAvailableForLogin", [](RequestParam& p) { p.BuildForCheckMobileAVailable("1&2", false); },
                    kPrevSuffix, {{"type", "login"}, {"mobile", "1&2"}}, kPrevJson},
        BuilderCase{"ThirdLoginQQ", [](RequestParam& p) { p.BuildForThirdLogin(0, "open=id", "tok&en"); }, kPrevSuffix,
                    {{"grant_type", "third_party_qq"}, {"username", "open=id"}, {"password", "tok&en"}}, kPrevJson},
        BuilderCase{"ThirdLoginWeChat", [](RequestParam& p) { p.BuildForThirdLogin(1, "u", "p"); }, kPrevSuffix,
                    {{"grant_type", "third_party_wx"}, {"username", "u"}, {"password", "p"}}, kPrevJson},
        // An unknown provider must not leave earlier credentials in the record to be sent.
        BuilderCase{"ThirdLoginUnknownProviderWithinTheTable", [](RequestParam& p) { p.BuildForThirdLogin(2, "u", "p"); },
                    kPrevSuffix, {}, kPrevJson},
        BuilderCase{"ThirdLoginUnknownProviderAboveTheTable", [](RequestParam& p) { p.BuildForThirdLogin(16, "u", "p"); },
                    kPrevSuffix, {}, kPrevJson},
        BuilderCase{"BindUserInfo", [](RequestParam& p) { p.BuildForBindUserInfo(7, "open&id", 2, "t=k"); }, "7",
                    {{"bindingValue", "open&id"}, {"bindingType", "2"}, {"thirdPartyToken", "t=k"}}, kPrevJson},
        BuilderCase{"BindUserInfoLargestUserIdStaysUnsigned",
                    [](RequestParam& p) { p.BuildForBindUserInfo(4294967295u, "v", -1, ""); }, "4294967295",
                    {{"bindingValue", "v"}, {"bindingType", "-1"}, {"thirdPartyToken", ""}}, kPrevJson},
        BuilderCase{"EditUserInfoOrdersThePairs",
                    [](RequestParam& p) { p.BuildForEditUserInfo("/42", 1, "N&n", "T", "M", "E=e", kTricky); }, "/42",
                    {{"sex", "1"}, {"tel", "T"}, {"mobile", "M"}, {"email", "E=e"}, {"nickName", "N&n"},
                     {"address", kTricky}},
                    kPrevJson}),
    CaseName);

// Room, schedule and join-record requests.
INSTANTIATE_TEST_SUITE_P(
    Room, Builders,
    ::testing::Values(
        BuilderCase{"SearchScheduleEscapesAsJson",
                    [](RequestParam& p) { p.BuildForSearchSchedule("a\"b&c=d é", 7, 1, 20); }, kPrevSuffix, kPrevForm,
                    R"({"roomName":"a\"b&c=d é","recentDays":7,"currentPage":1,"pageSize":20})"},
        BuilderCase{"SearchScheduleNegativeNumbers", [](RequestParam& p) { p.BuildForSearchSchedule("", -1, 0, -5); },
                    kPrevSuffix, kPrevForm, R"({"roomName":"","recentDays":-1,"currentPage":0,"pageSize":-5})"},
        BuilderCase{"SearchMeetingRoom", [](RequestParam& p) { p.BuildForSearchMeetingRoom(kTricky, 0, 50); },
                    kPrevSuffix, {{"roomName", kTricky}, {"curPage", "0"}, {"pageSize", "50"}, {"typeStatus", "1"}},
                    kPrevJson},
        BuilderCase{"CreateMeetingRoom",
                    [](RequestParam& p) { p.BuildForQueryCreateMeetingRoom("R&D", 1, 100, 1, "p=w&d", 0, "ch&air"); },
                    kPrevSuffix,
                    {{"roomName", "R&D"},
                     {"verifyMode", "1"},
                     {"maxUserCount", "100"},
                     {"ifRoomPwd", "1"},
                     {"password", "p=w&d"},
                     {"ifChairPwd", "0"},
                     {"chairPassword", "ch&air"}},
                    kPrevJson},
        BuilderCase{"EditMeetingRoomUnsignedRoomId",
                    [](RequestParam& p) { p.BuildForQueryEditMeetingRoom(4000000000u, "会议室", 2, 10, 0, "", 1, "c"); },
                    kPrevSuffix,
                    {{"roomId", "4000000000"},
                     {"roomName", "会议室"},
                     {"verifyMode", "2"},
                     {"maxUserCount", "10"},
                     {"ifRoomPwd", "0"},
                     {"password", ""},
                     {"ifChairPwd", "1"},
                     {"chairPassword", "c"}},
                    kPrevJson},
        BuilderCase{"RemoveMeetingRoom", [](RequestParam& p) { p.BuildForQueryRemoveMeetingRoom(4294967295u); },
                    kPrevSuffix, {{"roomId", "4294967295"}}, kPrevJson},
        BuilderCase{"QueryMeetingRoomInfo", [](RequestParam& p) { p.BuildForQueryQueryMeetingRoomInfo(42); },
                    kPrevSuffix, {{"roomId", "42"}}, kPrevJson},
        BuilderCase{"ReportJoinMeeting", [](RequestParam& p) { p.BuildForReportJoinMeeting("x&y=z\"\\"); },
                    kPrevSuffix, kPrevForm, R"({"joinValue":"x&y=z\"\\"})"},
        BuilderCase{"QueryJoinMeetingReplacesTheSuffix", [](RequestParam& p) { p.BuildForQueryJoinMeeting(10); },
                    "?size=10", kPrevForm, "{}"},
        BuilderCase{"RemoveJoinMeeting", [](RequestParam& p) { p.BuildForRemoveJoinMeeting(5); }, "/5", kPrevForm,
                    "{}"},
        // Clearing after a removal on the same record must clear all, not remove record 5.
        BuilderCase{"ClearJoinMeetingAfterARemoval",
                    [](RequestParam& p) { p.BuildForRemoveJoinMeeting(5).BuildForClearJoinMeeting(); }, "", kPrevForm,
                    "{}"}),
    CaseName);

// Platform authorisation requests.
INSTANTIATE_TEST_SUITE_P(
    Paas, Builders,
    ::testing::Values(BuilderCase{"AnonymousUser", [](RequestParam& p) { p.BuildForQueryAnonymousPaasAuthInfo(42); },
                                  "?userId=42", kPrevForm, kPrevJson},
                      BuilderCase{"AnonymousUserLargestId",
                                  [](RequestParam& p) { p.BuildForQueryAnonymousPaasAuthInfo(4294967295u); },
                                  "?userId=4294967295", kPrevForm, kPrevJson}),
    CaseName);

// Instant meeting requests.
INSTANTIATE_TEST_SUITE_P(
    Instant, Builders,
    ::testing::Values(
        BuilderCase{"CreateWithoutUsersOrPasswords",
                    [](RequestParam& p) { p.BuildForCreateInstantMeetingRoom("Room", 1, {}, 2, 0, "", ""); },
                    kPrevSuffix, kPrevForm, R"({"meetingName":"Room","verifyMode":1,"meetingTemplate":0,"meetingType":2})"},
        BuilderCase{"CreateWithEverything",
                    [](RequestParam& p) {
                        p.BuildForCreateInstantMeetingRoom("", -1, {7, 4294967295u}, 3, 4, "p\"w&=", "自");
                    },
                    kPrevSuffix, kPrevForm,
                    R"({"meetingName":"","verifyMode":-1,"userList":[7,4294967295],"meetingTemplate":4,)"
                    R"("meetingType":3,"password":"p\"w&=","chairPassword":"自"})"},
        BuilderCase{"QueryAll", [](RequestParam& p) { p.BuildForQueryAllInstantMeeting(InstantMeetingType(2)); },
                    "?meetingType=2", kPrevForm, kPrevJson},
        BuilderCase{"QueryAllNegativeType",
                    [](RequestParam& p) { p.BuildForQueryAllInstantMeeting(InstantMeetingType(-1)); },
                    "?meetingType=-1", kPrevForm, kPrevJson},
        BuilderCase{"AddUsers", [](RequestParam& p) { p.BuildForAddInstantMeetingUser({7, 9, 4294967295u}); },
                    kPrevSuffix, kPrevForm, "[7,9,4294967295]"},
        BuilderCase{"AddNoUsers", [](RequestParam& p) { p.BuildForAddInstantMeetingUser({}); }, kPrevSuffix, kPrevForm,
                    "[]"}),
    CaseName);

}  // namespace
