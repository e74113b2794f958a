// Every request method of the front manager through the fake web API, one table row each:
// method, path, query, body, content type, credentials and whether it waits for a token.
// The request parameters are set directly (the builders have their own suites), so each row
// shows where the engine puts the suffix and which member it sends as the body.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>

#include "clientcommon/MeetingManager/MeetingFrontManager.h"
#include "clientcommon/MeetingManager/MeetingMgrRequestProcess.h"
#include "clientcommon/MeetingManager/RequestTaskMgr.h"
#include "tests/clientcommon/MeetingManager/WireTestUtil.h"

using namespace meetingmanager;
using zmtest::ScriptedReply;

namespace {

// Counts a callback of any result type.
struct Counter {
    std::atomic<int>* calls;
    template <class T>
    void operator()(uint32_t, const T&) const {
        ++*calls;
    }
};

using Call = uint32_t (*)(CMeetingFrontManager&, const RequestParam&, Counter);

enum class Body { None, Form, Json };
enum class Auth { Basic, Bearer };

struct Row {
    const char* name;
    Call call;
    const char* method;
    std::string key;     // the API key; the fake serves it under "/k/<key>"
    std::string suffix;  // what follows the key's address
    Body body;
    Auth auth;
    bool waitsForToken;
};

// The parameter every row is called with.
RequestParam Param(uint32_t paramId) {
    RequestParam p;
    p.urlSuffix = "/s";
    p.formText = "f=1&g=two";
    p.jsonText = R"({"j":1})";
    p.paramId = paramId;
    return p;
}

#define ROW_P(method) [](CMeetingFrontManager& fm, const RequestParam& p, Counter c) { return fm.method(p, c); }
#define ROW_0(method) [](CMeetingFrontManager& fm, const RequestParam&, Counter c) { return fm.method(c); }
#define ROW_ID(method) [](CMeetingFrontManager& fm, const RequestParam& p, Counter c) { return fm.method(p.paramId, c); }

const Row kRows[] = {
    // Account, registration and user requests.
    {"QueryDemoRoomInfo", ROW_0(QueryDemoRoomInfo), "GET", "INTERFACE_QUERY_DEMO", "", Body::None, Auth::Basic, false},
    {"QueryMobileCode", ROW_P(QueryMobileCode), "POST", "INTERFACE_QUERY_MOBILECODE", "", Body::Form, Auth::Basic, false},
    {"CheckMobileCode", ROW_P(CheckMobileCode), "POST", "INTERFACE_CHECK_MOBILECODE", "/s", Body::Form, Auth::Basic, false},
    {"RegUser", ROW_P(RegUser), "POST", "INTERFACE_CREATE_USER", "", Body::Form, Auth::Basic, false},
    {"RegUserV2", ROW_P(RegUserV2), "POST", "INTERFACE_CREATE_USER_V2", "", Body::Form, Auth::Basic, false},
    {"CheckMobileAvailable", ROW_P(CheckMobileAvailable), "GET", "INTERFACE_MOBLIE_AVAILABLE", "", Body::Form, Auth::Basic, false},
    {"AccessUser", ROW_P(AccessUser), "POST", "OAUTH_GET_TOKEN", "", Body::Form, Auth::Basic, false},
    {"BindUserInfo", ROW_P(BindUserInfo), "POST", "INTERFACE_CREATE_BINDINFO", "/s", Body::Form, Auth::Bearer, false},
    {"UnBindUserInfo", ROW_P(UnBindUserInfo), "DELETE", "INTERFACE_REMOVE_BINDINFO", "/s", Body::Form, Auth::Bearer, false},
    {"QueryBindInfo", ROW_P(QueryBindInfo), "GET", "INTERFACE_QUERY_BINDINFO", "/s", Body::Form, Auth::Bearer, false},
    {"QueryUserRight", ROW_0(QueryUserRight), "POST", "INTERFACE_QUERY_USERLEVEL", "", Body::None, Auth::Bearer, true},
    {"QueryUserFunction", ROW_0(QueryUserFunction), "GET", "INTERFACE_MEETING_FUNCTION", "", Body::None, Auth::Bearer, true},
    {"QueryRemindMessage", ROW_0(QueryRemindMessage), "POST", "INTERFACE_QUERY_REMINDMESSAGE", "", Body::None, Auth::Bearer, true},
    {"QueryUserInfo", ROW_0(QueryUserInfo), "GET", "INTERFACE_QUERY_USERINFO", "", Body::None, Auth::Bearer, true},
    {"EditUserInfo", ROW_P(EditUserInfo), "PUT", "INTERFACE_EDIT_USERINFO", "/s", Body::Form, Auth::Bearer, true},
    // Rooms, schedules and join records.
    {"QueryScheduleList", ROW_P(QueryScheduleList), "POST", "INTERFACE_MEETING_SCHEDULE_PAGE", "", Body::Json, Auth::Bearer, true},
    {"QueryAllMeetingRoom", ROW_P(QueryAllMeetingRoom), "POST", "INTERFACE_QUERY_ALLMEETINGROOM", "", Body::Form, Auth::Bearer, true},
    {"QueryAllManagerMeetingRoom", ROW_P(QueryAllManagerMeetingRoom), "POST", "INTERFACE_QUERY_ALLMANAGERMEEINGROOM", "",
     Body::Form, Auth::Bearer, true},
    {"CreateMeetingRoom", ROW_P(CreateMeetingRoom), "POST", "INTERFACE_CREATE_MEETINGROOM", "", Body::Form, Auth::Bearer, true},
    {"EditMeetingRoom", ROW_P(EditMeetingRoom), "POST", "INTERFACE_EDIT_MEETINGROOM", "", Body::Form, Auth::Bearer, true},
    {"RemoveMeetingRoom", ROW_P(RemoveMeetingRoom), "POST", "INTERFACE_REMOVE_MEETINGROOM", "", Body::Form, Auth::Bearer, true},
    {"QueryMeetingRoomInfo", ROW_P(QueryMeetingRoomInfo), "POST", "INTERFACE_QUERY_MEETINGROOMINFO", "", Body::Form,
     Auth::Bearer, true},
    {"QueryMeetingRoomSampleInfo", ROW_P(QueryMeetingRoomSampleInfo), "POST", "INTERFACE_QUERY_MEETINGROOMINFO_NEW", "",
     Body::Form, Auth::Basic, false},
    {"ReportJoinMeeting", ROW_P(ReportJoinMeeting), "POST", "INTERFACE_JOIN_MEETING_RECORD", "", Body::Json, Auth::Bearer, true},
    {"QueryJoinMeeting", ROW_P(QueryJoinMeeting), "GET", "INTERFACE_JOIN_MEETING_RECORD", "/s", Body::None, Auth::Bearer, true},
    {"DeleteJoinMeeting", ROW_P(DeleteJoinMeeting), "DELETE", "INTERFACE_JOIN_MEETING_RECORD", "/s", Body::Json, Auth::Bearer, true},
    // Platform authorisation.
    {"QueryRegisterPaasAuthInfo", ROW_0(QueryRegisterPaasAuthInfo), "GET", "INTERFACE_QUERY_REGISTER_PAAS_AUTH_INFO", "",
     Body::None, Auth::Bearer, true},
    {"QueryAnonymousPaasAuthInfo", ROW_P(QueryAnonymousPaasAuthInfo), "GET", "INTERFACE_QUERY_ANONYMOUS_PAAS_AUTH_INFO", "/s",
     Body::None, Auth::Basic, false},
    // Instant meetings.
    {"CreateInstantMeeting", ROW_P(CreateInstantMeeting), "POST", "INTERFACE_INSTANT_MEETING", "", Body::Json, Auth::Bearer, true},
    {"QueryAllInstantMeeting", ROW_P(QueryAllInstantMeeting), "GET", "INTERFACE_INSTANT_MEETING", "/s", Body::None, Auth::Bearer,
     true},
    {"AddInstantMeetingUser",
     [](CMeetingFrontManager& fm, const RequestParam& p, Counter c) { return fm.AddInstantMeetingUser(p.paramId, p, c); },
     "POST", "INTERFACE_ADD_INSTANT_MEETING_USER", "/7/users", Body::Json, Auth::Bearer, true},
    // Contact groups and lists.
    {"QueryCollectionUser", ROW_P(QueryCollectionUser), "GET", "INTERFACE_GROUPS", "/s", Body::None, Auth::Bearer, true},
    {"QueryGroupInfo", ROW_P(QueryGroupInfo), "GET", "INTERFACE_GROUPS", "/s", Body::None, Auth::Bearer, true},
    {"QueryGroupUser", ROW_P(QueryGroupUser), "GET", "INTERFACE_GROUPS", "/s", Body::None, Auth::Bearer, true},
    {"CreateUserGroup", ROW_P(CreateUserGroup), "POST", "INTERFACE_GROUPS", "", Body::Json, Auth::Bearer, true},
    {"RemoveUserGroup", ROW_ID(RemoveUserGroup), "DELETE", "INTERFACE_GROUPS", "/7", Body::None, Auth::Bearer, true},
    {"ModifyUserGroup", ROW_P(ModifyUserGroup), "PUT", "INTERFACE_GROUPS", "/7", Body::Json, Auth::Bearer, true},
    {"AddGroupUser", ROW_P(AddGroupUser), "POST", "INTERFACE_GROUPS", "/7/users", Body::Json, Auth::Bearer, true},
    {"RemoveGroupUser", ROW_P(RemoveGroupUser), "DELETE", "INTERFACE_GROUPS", "/7/users", Body::Json, Auth::Bearer, true},
    {"QueryExternalUser", ROW_0(QueryExternalUser), "POST", "INTERFACE_QUERY_COMPANY_USERS", "", Body::None, Auth::Bearer, true},
    // Department tree and company users.
    {"QueryDeptInfo", ROW_0(QueryDeptInfo), "GET", "INTERFACE_QUERY_COMPANY_DEPARTMENTS", "", Body::None, Auth::Bearer, true},
    {"QueryDeptUser", ROW_ID(QueryDeptUser), "GET", "INTERFACE_QUERY_DEPARTMENTS_USERS", "/7/users", Body::None, Auth::Bearer,
     true},
    {"QueryCompanyUser", ROW_P(QueryCompanyUser), "GET", "INTERFACE_QUERY_COMPANY_USERS", "/s", Body::None, Auth::Bearer, true},
    // Live streaming.
    {"QueryLiveRoomInfo", ROW_P(QueryLiveRoomInfo), "GET", "INTERFACE_LIVE_ROOM", "/s", Body::None, Auth::Bearer, true},
    {"StartMeetingLive", ROW_P(StartMeetingLive), "POST", "INTERFACE_LIVE_ROOM", "/s", Body::None, Auth::Bearer, true},
    {"StopMeetingLive", ROW_P(StopMeetingLive), "POST", "INTERFACE_LIVE_ROOM", "/s", Body::None, Auth::Bearer, true},
    {"QueryLiveStatus", ROW_P(QueryLiveStatus), "GET", "INTERFACE_LIVE_ROOM", "/s", Body::None, Auth::Bearer, true},
    {"QueryLiveConfig", ROW_P(QueryLiveConfig), "GET", "INTERFACE_LIVE_ROOM", "/s", Body::None, Auth::Bearer, true},
    {"QueryLivePushUrl", ROW_P(QueryLivePushUrl), "GET", "INTERFACE_LIVE_ROOM", "/s", Body::None, Auth::Bearer, true},
    {"QueryLiveProductInfo", ROW_0(QueryLiveProductInfo), "GET", "INTERFACE_QUERY_LIVE_PRODUCT", "", Body::None, Auth::Bearer,
     true},
    // Recordings and product logs.
    {"QueryRecordFile", ROW_P(QueryRecordFile), "POST", "INTERFACE_RECORD_TASK_LIST", "", Body::Json, Auth::Bearer, true},
    {"QueryRecordShareFile", ROW_P(QueryRecordShareFile), "POST", "INTERFACE_RECORD_SHARE_TASK_LIST", "", Body::Json,
     Auth::Bearer, true},
    {"ShareRecordFile", ROW_P(ShareRecordFile), "POST", "INTERFACE_RECORD_SHARE", "", Body::Json, Auth::Bearer, true},
    {"ReportProductLog (user)", ROW_P(ReportProductLog), "POST", "INTERFACE_REPORT_PRODUCT_LOG", "", Body::Form, Auth::Bearer,
     true},
    {"ReportProductLog (no user)",
     [](CMeetingFrontManager& fm, const RequestParam& p, Counter c) {
         RequestParam open = p;
         open.paramId = 0;
         return fm.ReportProductLog(open, c);
     },
     "POST", "INTERFACE_REPORT_PRODUCT_LOG_OPEN", "", Body::Form, Auth::Basic, false},
};

#undef ROW_P
#undef ROW_0
#undef ROW_ID

class Catalogue : public wiretest::EngineFixture {
protected:
    Catalogue() : EngineFixture("pw") {}

    void SetUp() override {
        std::map<std::string, std::string> urls;
        for (const Row& row : kRows)
            if (row.key != "OAUTH_GET_TOKEN") urls[row.key] = api.BaseUrl() + "/k/" + row.key;
        ASSERT_NO_FATAL_FAILURE(StartEngine(urls));
        api.SetFallback([](const zmtest::RecordedRequest&) {
            return ScriptedReply{200, R"({"resCode":1,"resMessage":"ok"})"};
        });
    }
};

TEST_F(Catalogue, EveryRequestGoesOutAsItsRowSays) {
    CMeetingMgrRequestProcess* rp = CMeetingMgrRequestProcess::GetInstance();
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        fm.Logout();
        api.ClearRequests();
        // Wait for the token? A pass over the queue runs after the push; a request that waits
        // is still in the queue once the request thread is idle again.
        std::atomic<int> calls{0};
        ASSERT_NE(row.call(fm, Param(7), Counter{&calls}), 0u);
        ASSERT_TRUE(zmtest::WaitUntil([&] { return rp->Idle(); }));
        const bool waited = CRequestTaskMgr::GetInstance()->WaitingCount() == 1;
        EXPECT_EQ(waited, row.waitsForToken);
        if (waited) ASSERT_NO_FATAL_FAILURE(LoginOk("TOKEN-A", "TOKEN-R"));
        ASSERT_TRUE(Pump([&] { return calls == 1; }));

        const std::string path = row.key == "OAUTH_GET_TOKEN" ? "/oauth/token" : "/k/" + row.key + row.suffix;
        auto seen = api.RequestsTo(path);
        ASSERT_EQ(seen.size(), 1u) << path;
        const zmtest::RecordedRequest& r = seen[0];
        EXPECT_EQ(r.method, row.method);
        const bool get = r.method == "GET";
        // A GET carries no body: a form goes into the query, anything else stays unsent.
        EXPECT_EQ(r.query, get && row.body == Body::Form ? "f=1&g=two" : "");
        if (get) {
            EXPECT_FALSE(r.HasHeader("Content-Length"));
        } else {
            EXPECT_EQ(r.body, row.body == Body::Form ? "f=1&g=two" : row.body == Body::Json ? R"({"j":1})" : "");
        }
        EXPECT_EQ(r.Header("Content-Type"),
                  row.body == Body::Json ? "application/json" : "application/x-www-form-urlencoded");
        EXPECT_EQ(r.Header("Accept-Language"), "en-us");
        if (row.auth == Auth::Basic) {
            EXPECT_EQ(r.Header("Authorization"), "Basic " + wiretest::Basic("client-id:client-s3cret"));
            EXPECT_FALSE(r.HasHeader("Client-Id"));
        } else {
            // Requests that do not wait carry whatever token is stored (none here).
            EXPECT_EQ(r.Header("Authorization"), row.waitsForToken ? "bearer TOKEN-A" : "bearer");
            EXPECT_EQ(r.Header("Client-Id"), "client-id");
        }
    }
}

}  // namespace
