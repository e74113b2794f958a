// Requests of the account, room, platform-authorisation and instant-meeting families through
// the whole engine against the fake web API: method, address, credentials, body on the wire,
// and the parsed record in the callback.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "clientcommon/MeetingManager/MainThreadWndProcess.h"
#include "clientcommon/MeetingManager/MeetingFrontManager.h"
#include "clientcommon/MeetingManager/MeetingMgrDataContainer.h"
#include "clientcommon/MeetingManager/MeetingMgrTokenManager.h"
#include "clientcommon/WebRequest/WebRequestImp.h"
#include "framecore/base/WBase64.h"
#include "tests/clientcommon/MeetingManager/RequestTestUtil.h"
#include "tests/peers/webapi/FakeWebApi.h"
#include "tests/clientcommon/MeetingManager/WireTestUtil.h"
#include "tests/support/TestSupport.h"

using namespace meetingmanager;
using wiretest::Got;
using wiretest::Basic;
using reqtest::Ok;
using reqtest::Pairs;
using zmtest::ScriptedReply;

namespace {

Pairs Form(const std::string& text) {
    bool ok = false;
    Pairs pairs = reqtest::DecodeForm(text, &ok);
    EXPECT_TRUE(ok) << text;
    return pairs;
}

const std::string kClientBasic = "Basic " + Basic("client-id:client-s3cret");

class Wire : public wiretest::EngineFixture {
protected:
    Wire() : EngineFixture("pa&ss=wörd") {}

    void SetUp() override {
        const std::string base = api.BaseUrl();
        ASSERT_NO_FATAL_FAILURE(
            StartEngine({{RequestApiUrl::QUERY_DEMO, base + "/demo"},
                         {RequestApiUrl::CREATE_USER, base + "/users"},
                         {RequestApiUrl::CHECK_MOBILE_AVAILABLE, base + "/mobile"},
                         {RequestApiUrl::QUERY_USER_INFO, base + "/me"},
                         {RequestApiUrl::EDIT_USER_INFO, base + "/me/edit"},
                         {RequestApiUrl::CREATE_MEETING_ROOM, base + "/rooms/create"},
                         {RequestApiUrl::QUERY_MEETING_ROOM_SAMPLE_INFO, base + "/rooms/sample"},
                         {RequestApiUrl::JOIN_MEETING_RECORD, base + "/joins"},
                         {RequestApiUrl::QUERY_ANONYMOUS_PAAS_AUTH_INFO, base + "/paas/anonymous"},
                         {RequestApiUrl::INSTANT_MEETING, base + "/instant"},
                         {RequestApiUrl::ADD_INSTANT_MEETING_USER, base + "/instant"}},
                        {{1033, "en-us"}}));
    }
};

// A guest joins a room by its number: the room summary and the anonymous platform credentials
// go out with the client's credentials alone, without a login and without waiting for a token.
TEST_F(Wire, JoinByRoomNumberUsesClientCredentialsOnly) {
    api.SetReply("/rooms/sample", ScriptedReply{200, Ok(R"("roomInfo":{"roomId":42,"roomName":"Daily","meetingType":2})")});
    api.SetReply("/paas/anonymous", ScriptedReply{200, Ok(R"("result":{"appId":"app","token":"pt"})")});
    Got<RoomSampleInfo> sample;
    Got<PaasAuthInfo> paas;
    RequestParam p;
    ASSERT_NE(fm.QueryMeetingRoomSampleInfo(p.BuildForQueryQueryMeetingRoomInfo(42), sample.Callback(&fm)), 0u);
    ASSERT_NE(fm.QueryAnonymousPaasAuthInfo(RequestParam().BuildForQueryAnonymousPaasAuthInfo(4000000000u),
                                            paas.Callback(&fm)),
              0u);
    ASSERT_TRUE(Pump([&] { return sample.calls == 1 && paas.calls == 1; }));
    EXPECT_EQ(sample.value.rep.resCode, 1);
    EXPECT_EQ(sample.value.roomId, 42);
    EXPECT_EQ(sample.value.roomName, "Daily");
    EXPECT_EQ(paas.value.appId, "app");
    EXPECT_EQ(paas.value.terminalInfo.size(), 10u);

    auto s = api.RequestsTo("/rooms/sample");
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].method, "POST");
    EXPECT_EQ(Form(s[0].body), (Pairs{{"roomId", "42"}}));
    EXPECT_EQ(s[0].Header("Authorization"), kClientBasic);
    EXPECT_EQ(s[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    auto a = api.RequestsTo("/paas/anonymous");
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].method, "GET");
    EXPECT_EQ(a[0].query, "userId=4000000000");
    EXPECT_EQ(a[0].Header("Authorization"), kClientBasic);
    for (const auto& r : {s[0], a[0]}) EXPECT_FALSE(r.HasHeader("Client-Id"));
    EXPECT_EQ(api.Count("/oauth/token"), 0u);
}

// Registration posts its form with Basic credentials; separators and non-ASCII text in the
// name and password reach the server intact. A GET form travels in the query.
TEST_F(Wire, BasicPostAndGetCarryEncodedForms) {
    api.SetReply("/users", ScriptedReply{200, Ok(R"("productName":"Trial","roomId":7)")});
    api.SetReply("/mobile", ScriptedReply{200, R"({"resCode":0,"resMessage":"bound"})"});
    api.SetReply("/demo", ScriptedReply{200, Ok(R"("roomInfo":{"roomId":3,"password":"demo"})")});
    Got<ProductInfo> reg;
    Got<MobileAvailable> mobile;
    Got<DemoRoomInfo> demo;
    RequestParam p;
    p.BuildForRegUser("Zoë & Ann=1", "p&ss=wörd 自", "Zoë", "+86 138", "ACME");
    fm.RegUser(p, reg.Callback(&fm));
    fm.CheckMobileAvailable(RequestParam().BuildForCheckMobileAVailable("+86 1&2", false), mobile.Callback(&fm));
    fm.QueryDemoRoomInfo(demo.Callback(&fm));
    ASSERT_TRUE(Pump([&] { return reg.calls == 1 && mobile.calls == 1 && demo.calls == 1; }));

    EXPECT_EQ(reg.value.rep.resCode, 1);
    EXPECT_EQ(reg.value.productName, "Trial");
    EXPECT_EQ(reg.value.roomId, 7);
    EXPECT_FALSE(mobile.value.hadBind);
    EXPECT_EQ(mobile.value.rep.resCode, 0);
    EXPECT_EQ(demo.value.roomPwd, "demo");

    auto r = api.RequestsTo("/users");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].method, "POST");
    EXPECT_EQ(r[0].Header("Authorization"), kClientBasic);
    EXPECT_EQ(Form(r[0].body), (Pairs{{"userName", "Zoë & Ann=1"},
                                      {"password", "p&ss=wörd 自"},
                                      {"displayName", "Zoë"},
                                      {"mobile", "+86 138"},
                                      {"companyName", "ACME"},
                                      {"agentCode", "CH01"}}));
    auto m = api.RequestsTo("/mobile");
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].method, "GET");
    EXPECT_EQ(Form(m[0].query), (Pairs{{"type", "login"}, {"mobile", "+86 1&2"}}));
    auto d = api.RequestsTo("/demo");
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].method, "GET");
    EXPECT_EQ(d[0].query, "");
}

// Requests that wait for the token stay queued until the login, then go out with the bearer
// token: PUT, DELETE, GET and JSON POSTs.
TEST_F(Wire, BearerRequestsWaitForTheTokenThenUseTheirMethods) {
    api.SetReply("/me/edit/9", ScriptedReply{200, Ok("")});
    api.SetReply("/joins/5", ScriptedReply{200, Ok("")});
    api.SetReply("/joins", ScriptedReply{200, Ok(R"("result":[{"id":5,"roomName":"A","joinValue":"v","joinTime":"t"}])")});
    api.SetReply("/me", ScriptedReply{200, Ok(R"("userInfo":{"userName":"alice","userLevel":"1","userId":9,"sex":"f","displayName":"Al","depName":"D"})")});
    api.SetReply("/instant", ScriptedReply{200, Ok(R"("result":{"meetingName":"Now","roomId":42,"creatorId":9,"verifyMode":0,"maxUserCount":10,"meetingTemplate":1,"inviteCode":"I","userInfos":[]})")});
    api.SetReply("/instant/42/users", ScriptedReply{200, Ok("")});

    Got<RespondInfo> edit, remove, add;
    Got<JoinMeetingInfo> joins;
    Got<UserInfo> me;
    Got<InstantRoomDetailInfo> instant;
    fm.EditUserInfo(RequestParam().BuildForEditUserInfo("/9", 1, "N&n", "T", "M", "e=mail", "自"), edit.Callback(&fm));
    fm.DeleteJoinMeeting(RequestParam().BuildForRemoveJoinMeeting(5), remove.Callback(&fm));
    fm.QueryJoinMeeting(RequestParam().BuildForQueryJoinMeeting(10), joins.Callback(&fm));
    fm.QueryUserInfo(me.Callback(&fm));
    fm.CreateInstantMeeting(RequestParam().BuildForCreateInstantMeetingRoom("Now & then", 0, {7}, 2, 1, "", ""),
                            instant.Callback(&fm));
    fm.AddInstantMeetingUser(42, RequestParam().BuildForAddInstantMeetingUser({7, 9}), add.Callback(&fm));
    Pump([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(api.Requests().size(), 0u) << "sent before the token was there";

    LoginOk("A1", "R1");
    ASSERT_TRUE(Pump([&] {
        return edit.calls == 1 && remove.calls == 1 && joins.calls == 1 && me.calls == 1 && instant.calls == 1 &&
               add.calls == 1;
    }));
    EXPECT_EQ(edit.value.resCode, 1);
    EXPECT_EQ(remove.value.resCode, 1);
    ASSERT_EQ(joins.value.joinMeetingRecordList.size(), 1u);
    EXPECT_EQ(joins.value.joinMeetingRecordList[0].recordId, 5);
    EXPECT_EQ(me.value.displayName, "Al");
    EXPECT_EQ(instant.value.info.roomId, 42u);
    EXPECT_EQ(add.value.resCode, 1);

    struct Expect {
        const char* path;
        const char* method;
        std::string query;
        const char* body;  // null: not checked (the fake server reads no body of a GET)
        const char* contentType;
    };
    const Expect expected[] = {
        {"/me/edit/9", "PUT", "", "sex=1&tel=T&mobile=M&email=e%3Dmail&nickName=N%26n&address=%E8%87%AA",
         "application/x-www-form-urlencoded"},
        {"/joins/5", "DELETE", "", "{}", "application/json"},
        {"/joins", "GET", "size=10", nullptr, "application/x-www-form-urlencoded"},
        {"/me", "GET", "", "", "application/x-www-form-urlencoded"},
        {"/instant", "POST", "",
         R"({"meetingName":"Now & then","verifyMode":0,"userList":[7],"meetingTemplate":1,"meetingType":2})",
         "application/json"},
        {"/instant/42/users", "POST", "", "[7,9]", "application/json"},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.path);
        auto got = api.RequestsTo(e.path);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].method, e.method);
        EXPECT_EQ(got[0].query, e.query);
        if (e.body) {
            EXPECT_EQ(got[0].body, e.body);
        }
        if (got[0].method == "GET") {
            EXPECT_FALSE(got[0].HasHeader("Content-Length")) << "a GET carries no body";
        }
        EXPECT_EQ(got[0].Header("Content-Type"), e.contentType);
        EXPECT_EQ(got[0].Header("Authorization"), "bearer A1");
        EXPECT_EQ(got[0].Header("Client-Id"), "client-id");
    }
}

// Clearing the join history after removing one record still clears everything.
TEST_F(Wire, ClearingTheJoinHistoryGoesToTheBareAddress) {
    LoginOk();
    api.SetReply("/joins", ScriptedReply{200, Ok("")});
    RequestParam p;
    p.BuildForRemoveJoinMeeting(5);
    Got<RespondInfo> cleared;
    fm.DeleteJoinMeeting(p.BuildForClearJoinMeeting(), cleared.Callback(&fm));
    ASSERT_TRUE(Pump([&] { return cleared.calls == 1; }));
    EXPECT_EQ(cleared.value.resCode, 1);
    auto got = api.RequestsTo("/joins");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, "DELETE");
    EXPECT_EQ(api.Count("/joins/5"), 0u);
}

// A failure envelope reaches the callback with its code, and its error texts through
// GetErrorInfo; the record's members stay as created.
TEST_F(Wire, AFailureReplyKeepsTheRecordEmptyAndReportsItsErrors) {
    LoginOk();
    api.SetReply("/rooms/create",
                 ScriptedReply{409, R"({"resCode":40901,"resMessage":"exists","ErrorInfo":{"roomName":"taken"},)"
                                    R"("roomInfo":{"roomId":1,"roomName":"R","curUserCount":0,"maxUserCount":5,)"
                                    R"("verifyMode":"1","ifChairPwd":"0","ifRoomPwd":"0","userRight":"c"}})"});
    Got<RoomDetailInfo> room;
    fm.CreateMeetingRoom(RequestParam().BuildForQueryCreateMeetingRoom("R", 1, 5, 0, "", 0, ""), room.Callback(&fm));
    ASSERT_TRUE(Pump([&] { return room.calls == 1; }));
    EXPECT_EQ(room.value.rep.resCode, 40901);
    EXPECT_EQ(room.value.info.roomId, 0);
    EXPECT_EQ(room.error.httpStatus, 409u);
    EXPECT_EQ(room.error.errInfo["roomName"], "taken");
}

TEST_F(Wire, PasswordsAndTokensNeverReachTheLog) {
    setenv("ZM_MEETINGMGR_LOG", "1", 1);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(fm.Init(&web, path, 1033));
    LoginOk("ACCESS-XYZ", "REFRESH-XYZ");
    api.SetReply("/users", ScriptedReply{200, Ok(R"("productName":"P","roomId":1)")});
    api.SetReply("/rooms/create", ScriptedReply{200, Ok("")});
    Got<ProductInfo> reg;
    Got<RoomDetailInfo> room;
    fm.RegUser(RequestParam().BuildForRegUser("bob", "REG-PW", "Bob", "1", "C"), reg.Callback(&fm));
    fm.CreateMeetingRoom(RequestParam().BuildForQueryCreateMeetingRoom("R", 1, 5, 1, "ROOM-PW", 1, "CHAIR-PW"),
                         room.Callback(&fm));
    const bool done = Pump([&] { return reg.calls == 1 && room.calls == 1; });
    std::string log = testing::internal::GetCapturedStderr();
    unsetenv("ZM_MEETINGMGR_LOG");
    ASSERT_TRUE(done);
    EXPECT_NE(log.find("OauthKey :client-id"), std::string::npos) << "the module log was not captured";
    for (const std::string& secret : {std::string("REG-PW"), std::string("ROOM-PW"), std::string("CHAIR-PW"),
                                      std::string("ACCESS-XYZ"), std::string("REFRESH-XYZ"),
                                      std::string("client-s3cret"), Basic("client-id:client-s3cret")})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

}  // namespace
