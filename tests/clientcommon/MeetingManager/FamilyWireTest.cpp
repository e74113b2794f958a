// Contact, department, live and recording requests through the whole engine against the fake
// web API: method, address, credentials and body on the wire, and the record in the callback.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "clientcommon/MeetingManager/MainThreadWndProcess.h"
#include "clientcommon/MeetingManager/MeetingFrontManager.h"
#include "clientcommon/MeetingManager/MeetingMgrDataContainer.h"
#include "clientcommon/WebRequest/WebRequestImp.h"
#include "framecore/base/WBase64.h"
#include "tests/peers/webapi/FakeWebApi.h"
#include "tests/clientcommon/MeetingManager/WireTestUtil.h"
#include "tests/support/TestSupport.h"

using namespace meetingmanager;
using wiretest::Got;
using wiretest::Basic;
using zmtest::ScriptedReply;

namespace {

const char* kOk = R"({"resCode":1,"resMessage":"ok"})";

class FamilyWire : public wiretest::EngineFixture {
protected:
    FamilyWire() : EngineFixture("pw") {}

    void SetUp() override {
        const std::string base = api.BaseUrl();
        ASSERT_NO_FATAL_FAILURE(StartEngine({{RequestApiUrl::GROUPS, base + "/groups"},
                                             {RequestApiUrl::QUERY_COMPANY_USERS, base + "/company/users"},
                                             {RequestApiUrl::QUERY_COMPANY_DEPARTMENTS, base + "/company/depts"},
                                             {RequestApiUrl::QUERY_DEPARTMENTS_USERS, base + "/depts"},
                                             {RequestApiUrl::LIVE_ROOM, base + "/live"},
                                             {RequestApiUrl::QUERY_LIVE_PRODUCT, base + "/live/product"},
                                             {RequestApiUrl::REPORT_PRODUCT_LOG, base + "/log"},
                                             {RequestApiUrl::REPORT_PRODUCT_LOG_OPEN, base + "/log/open"},
                                             {RequestApiUrl::RECORD_TASK_LIST, base + "/rec/list"},
                                             {RequestApiUrl::RECORD_SHARE_TASK_LIST, base + "/rec/shared"},
                                             {RequestApiUrl::RECORD_SHARE, base + "/rec/share"}}));
    }

    // The single request the server saw at path, with the bearer token of the login.
    zmtest::RecordedRequest Only(const std::string& at) {
        auto reqs = api.RequestsTo(at);
        EXPECT_EQ(reqs.size(), 1u) << at;
        if (reqs.empty()) return {};
        EXPECT_EQ(reqs[0].Header("Authorization"), "bearer A1") << at;
        return reqs[0];
    }
};

TEST_F(FamilyWire, ContactGroupRequests) {
    LoginOk();
    api.SetReply("/groups", ScriptedReply{200, R"({"resCode":1,"resMessage":"ok","result":[
        {"id":3,"name":"Team","type":"Group","userNum":2}]})"});
    api.SetReply("/groups/4294967295/users",
                 ScriptedReply{200, R"({"resCode":1,"resMessage":"ok","result":[
                     {"userId":8,"userName":"bo","displayName":"Bo"}]})"});
    for (const char* p : {"/groups/4294967295", "/groups/9", "/groups/9/users"}) api.SetReply(p, ScriptedReply{200, kOk});
    api.SetReply("/company/users", ScriptedReply{200, R"({"resCode":1,"resMessage":"ok","result":[
        {"userId":5,"userName":"ext","displayName":"Ext"}]})"});

    Got<GroupList> groups;
    Got<OnlineUserList> members, external;
    Got<RespondInfo> created, removed, modified, added, taken;
    fm.QueryGroupInfo(RequestParam().BuildForQueryGroupInfo(QueryContactGroupGroup), groups.Callback(&fm));
    fm.QueryGroupUser(RequestParam().BuildForQueryGroupUser(4294967295u), members.Callback(&fm));
    fm.CreateUserGroup(RequestParam().BuildForCreateUserGroup("A&B", {1, 2}, "Group"), created.Callback(&fm));
    fm.RemoveUserGroup(4294967295u, removed.Callback(&fm));
    fm.ModifyUserGroup(RequestParam().BuildForModifyUserGroup(9, "", {}), modified.Callback(&fm));
    fm.AddGroupUser(RequestParam().BuildForAddGroupUser(9, {5, 6}), added.Callback(&fm));
    ASSERT_TRUE(Pump([&] {
        return groups.calls && members.calls && created.calls && removed.calls && modified.calls && added.calls;
    }));
    fm.RemoveGroupUser(RequestParam().BuildForRemoveGroupUser(9, {6}), taken.Callback(&fm));
    fm.QueryExternalUser(external.Callback(&fm));
    ASSERT_TRUE(Pump([&] { return taken.calls && external.calls; }));

    ASSERT_EQ(groups.value.groupList.size(), 1u);
    EXPECT_EQ(groups.value.groupList[0].type, (uint32_t)ContactGroupGroup);
    ASSERT_EQ(members.value.userList.size(), 1u);
    EXPECT_EQ(members.value.userList[0].typeFlag, 2u);
    ASSERT_EQ(external.value.userList.size(), 1u);
    EXPECT_EQ(external.value.userList[0].typeFlag, 4u);
    for (auto* r : {&created, &removed, &modified, &added, &taken}) EXPECT_EQ(r->value.resCode, 1);

    auto reqs = api.RequestsTo("/groups");
    ASSERT_EQ(reqs.size(), 2u);
    for (const auto& r : reqs) {
        if (r.method == "GET") {
            EXPECT_EQ(r.query, "type=Group");
        } else {
            EXPECT_EQ(r.method, "POST");
            EXPECT_EQ(r.body, R"({"userIds":[1,2],"name":"A&B","type":"Group"})");
            EXPECT_EQ(r.Header("Content-Type"), "application/json");
        }
    }
    EXPECT_EQ(Only("/groups/4294967295/users").method, "GET");
    EXPECT_EQ(Only("/groups/4294967295").method, "DELETE");
    auto modify = Only("/groups/9");
    EXPECT_EQ(modify.method, "PUT");
    EXPECT_EQ(modify.body, "{}");
    auto users = api.RequestsTo("/groups/9/users");
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0].method, "POST");
    EXPECT_EQ(users[0].body, "[5,6]");
    EXPECT_EQ(users[1].method, "DELETE");
    EXPECT_EQ(users[1].body, "[6]");
    auto ext = Only("/company/users");
    EXPECT_EQ(ext.method, "POST");
    EXPECT_EQ(ext.body, "");
}

TEST_F(FamilyWire, DepartmentRequests) {
    LoginOk();
    api.SetReply("/company/depts", ScriptedReply{200, R"({"resCode":1,"resMessage":"ok","result":
        {"depId":1,"depName":"HQ","parentDepId":0,"subDepartments":[{"depId":2,"depName":"Ops","parentDepId":1}]}})"});
    api.SetReply("/depts/3000000000/users", ScriptedReply{200, R"({"resCode":1,"resMessage":"ok","result":[
        {"userId":8,"userName":"bo","displayName":"Bo","sorting":1}]})"});
    api.SetReply("/company/users", ScriptedReply{200, R"({"resCode":1,"resMessage":"ok","result":
        {"currentPage":2,"pageSize":50,"totalRowsAmount":51,"items":[
         {"depId":2,"userId":9,"userName":"cy","displayName":"Cy"}]}})"});
    Got<DeptList> tree;
    Got<OnlineUserList> deptUsers;
    Got<PageUserList> company;
    fm.QueryDeptInfo(tree.Callback(&fm));
    fm.QueryDeptUser(3000000000u, deptUsers.Callback(&fm));
    fm.QueryCompanyUser(RequestParam().BuildForQueryCompanyUser(2, 50), company.Callback(&fm));
    ASSERT_TRUE(Pump([&] { return tree.calls && deptUsers.calls && company.calls; }));

    EXPECT_EQ(tree.value.rep.resCode, 1);
    EXPECT_EQ(tree.value.root.data.name, L"HQ");
    ASSERT_EQ(tree.value.root.children.size(), 1u);
    EXPECT_EQ(tree.value.root.children[0].data.ID, 2);
    ASSERT_EQ(deptUsers.value.userList.size(), 1u);
    EXPECT_EQ(deptUsers.value.userList[0].typeFlag, 8u);
    EXPECT_EQ(deptUsers.value.userList[0].deptId, 0);
    EXPECT_EQ(company.value.currentPage, 2);
    ASSERT_EQ(company.value.userList.size(), 1u);
    EXPECT_EQ(company.value.userList[0].typeFlag, 16u);
    EXPECT_EQ(company.value.userList[0].deptId, 2);

    auto t = Only("/company/depts");
    EXPECT_EQ(t.method, "GET");
    EXPECT_EQ(t.query, "");
    EXPECT_EQ(Only("/depts/3000000000/users").method, "GET");
    auto c = Only("/company/users");
    EXPECT_EQ(c.method, "GET");
    EXPECT_EQ(c.query, "currentPage=2&pageSize=50");
}

TEST_F(FamilyWire, HostileDepartmentTreeIsRefused) {
    LoginOk();
    // Ten thousand departments, each the only sub-department of the one above.
    std::string nest;
    for (int i = 0; i < 10000; ++i) nest += R"({"depId":1,"depName":"d","parentDepId":0,"subDepartments":[)";
    for (int i = 0; i < 10000; ++i) nest += "]}";
    api.SetReply("/company/depts", ScriptedReply{200, R"({"resCode":1,"resMessage":"ok","result":)" + nest + "}"});
    Got<DeptList> tree;
    fm.QueryDeptInfo(tree.Callback(&fm));
    ASSERT_TRUE(Pump([&] { return tree.calls == 1; }));
    EXPECT_EQ(tree.value.rep.resCode, -1);
    EXPECT_TRUE(tree.value.root.children.empty());
}

TEST_F(FamilyWire, LiveRequests) {
    LoginOk();
    api.SetReply("/live/room/7", ScriptedReply{200, R"({"resCode":1,"resMessage":"ok","data":{"liveRoom":
        {"id":7,"liveName":"L","pushStreamType":"CLIENT"}}})"});
    api.SetReply("/live/start", ScriptedReply{200, kOk});
    api.SetReply("/live/stop", ScriptedReply{200, R"({"resCode":0,"resMessage":"not yours"})"});
    api.SetReply("/live/status", ScriptedReply{200, R"({"resCode":1,"resMessage":"ok","data":null})"});
    api.SetReply("/live/config", ScriptedReply{200, R"({"resCode":1,"resMessage":"ok","data":{"videoKbps":800.0}})"});
    api.SetReply("/live/push", ScriptedReply{200, R"({"resCode":1,"resMessage":"ok","data":"rtmp://p/x"})"});
    api.SetReply("/live/product", ScriptedReply{200, R"({"resCode":1,"resMessage":"ok","data":{"roomCount":3}})"});

    auto with = [](const char* suffix) {
        RequestParam p;
        p.urlSuffix = suffix;
        return p;
    };
    Got<LiveRoomInfo> room;
    Got<RespondInfo> start, stop;
    Got<LiveStatus> status;
    Got<LiveConfig> config;
    Got<LivePushUrl> push;
    Got<LiveProductInfo> product;
    fm.QueryLiveRoomInfo(with("/room/7"), room.Callback(&fm));
    fm.StartMeetingLive(with("/start"), start.Callback(&fm));
    fm.StopMeetingLive(with("/stop"), stop.Callback(&fm));
    fm.QueryLiveStatus(with("/status"), status.Callback(&fm));
    fm.QueryLiveConfig(with("/config"), config.Callback(&fm));
    fm.QueryLivePushUrl(with("/push"), push.Callback(&fm));
    fm.QueryLiveProductInfo(product.Callback(&fm));
    ASSERT_TRUE(Pump([&] {
        return room.calls && start.calls && stop.calls && status.calls && config.calls && push.calls && product.calls;
    }));

    EXPECT_EQ(room.value.id, 7);
    EXPECT_EQ(room.value.isClientPush, 1u);
    EXPECT_EQ(start.value.resCode, 1);
    EXPECT_EQ(stop.value.resCode, 0);
    EXPECT_EQ(stop.value.resMessage, "not yours");
    EXPECT_EQ(status.value.rep.resCode, 1);
    EXPECT_EQ(status.value.liveExists, 0u);
    EXPECT_FLOAT_EQ(config.value.videoKbps, 800.0f);
    EXPECT_EQ(push.value.pushUrl, "rtmp://p/x");
    EXPECT_EQ(product.value.roomCount, 3);

    const std::pair<const char*, const char*> methods[] = {
        {"/live/room/7", "GET"}, {"/live/start", "POST"}, {"/live/stop", "POST"},
        {"/live/status", "GET"}, {"/live/config", "GET"}, {"/live/push", "GET"},
        {"/live/product", "GET"}};
    for (const auto& [at, method] : methods) {
        auto r = Only(at);
        EXPECT_EQ(r.method, method) << at;
        EXPECT_EQ(r.body, "") << at;
        EXPECT_EQ(r.query, "") << at;
    }
}

TEST_F(FamilyWire, RecordRequests) {
    LoginOk();
    const char* page = R"({"resCode":1,"resMessage":"ok","result":{"page":1,"pageSize":10,"rowCount":1,
        "rescList":[{"rescId":5,"roomName":"R","vedioDuration":60}]}})";
    api.SetReply("/rec/list", ScriptedReply{200, page});
    api.SetReply("/rec/shared", ScriptedReply{200, page});
    api.SetReply("/rec/share", ScriptedReply{200, kOk});
    Got<PageRecordFileList> mine, shared;
    Got<RespondInfo> share;
    fm.QueryRecordFile(RequestParam().BuildForQueryRecordFile(1, 7), mine.Callback(&fm));
    fm.QueryRecordShareFile(RequestParam().BuildForQueryRecordFile(2, -1), shared.Callback(&fm));
    fm.ShareRecordFile(RequestParam().BuildForShareRecordFile(4, {5}, {6, 7}), share.Callback(&fm));
    ASSERT_TRUE(Pump([&] { return mine.calls && shared.calls && share.calls; }));
    ASSERT_EQ(mine.value.recordFileInfoList.size(), 1u);
    EXPECT_EQ(mine.value.recordFileInfoList[0].videoDuration, 60);
    EXPECT_EQ(shared.value.recordFileInfoList.size(), 1u);
    EXPECT_EQ(share.value.resCode, 1);
    const std::pair<const char*, const char*> bodies[] = {{"/rec/list", R"({"page":1,"recordState":7})"},
                                                          {"/rec/shared", R"({"page":2})"},
                                                          {"/rec/share", R"({"fromUserId":4,"rescIds":[5],"toUserIds":[6,7]})"}};
    for (const auto& [at, body] : bodies) {
        auto r = Only(at);
        EXPECT_EQ(r.method, "POST") << at;
        EXPECT_EQ(r.body, body) << at;
        EXPECT_EQ(r.Header("Content-Type"), "application/json") << at;
    }
}

TEST_F(FamilyWire, ProductLogWithAndWithoutAUser) {
    api.SetReply("/log", ScriptedReply{200, kOk});
    api.SetReply("/log/open", ScriptedReply{200, kOk});
    ProductLogParam log;
    log.displayName = "Tom & Jerry = friends";
    log.downloadUrl = "https://h/f?x=1&y=2";

    // No user: sent at once with the client's credentials, no login needed.
    Got<RespondInfo> open;
    ASSERT_NE(fm.ReportProductLog(RequestParam().BuildForReportProductLog(log), open.Callback(&fm)), 0u);
    ASSERT_TRUE(Pump([&] { return open.calls == 1; }));
    EXPECT_EQ(open.value.resCode, 1);
    auto o = api.RequestsTo("/log/open");
    ASSERT_EQ(o.size(), 1u);
    EXPECT_EQ(o[0].method, "POST");
    EXPECT_EQ(o[0].Header("Authorization"), "Basic " + Basic("client-id:client-s3cret"));
    EXPECT_EQ(o[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(o[0].body,
              "userName=&productName=&productVersion=&devId=&userId=0&displayName=Tom%20%26%20Jerry%20%3D%20friends"
              "&roomId=0&downloadUrl=https%3A%2F%2Fh%2Ff%3Fx%3D1%26y%3D2&logName=&logType=0&createTime=");

    // A user: waits for the token and goes to the signed-in address with it.
    log.userId = 42;
    Got<RespondInfo> signedIn;
    ASSERT_NE(fm.ReportProductLog(RequestParam().BuildForReportProductLog(log), signedIn.Callback(&fm)), 0u);
    EXPECT_FALSE(Pump([&] { return signedIn.calls == 1; }, std::chrono::milliseconds(100)));
    EXPECT_EQ(api.Count("/log"), 0u);
    LoginOk();
    ASSERT_TRUE(Pump([&] { return signedIn.calls == 1; }));
    EXPECT_EQ(signedIn.value.resCode, 1);
    auto s = Only("/log");
    EXPECT_NE(s.body.find("&userId=42&"), std::string::npos) << s.body;
    EXPECT_EQ(api.Count("/log/open"), 1u);
}

TEST_F(FamilyWire, EnvelopeFailureSkipsTheRecordReader) {
    LoginOk();
    api.SetReply("/company/depts",
                 ScriptedReply{500, R"({"resCode":-3,"resMessage":"busy","ErrorInfo":{"code":"E9"},
                                    "result":{"depId":1,"depName":"HQ","parentDepId":0}})"});
    Got<DeptList> tree;
    fm.QueryDeptInfo(tree.Callback(&fm));
    ASSERT_TRUE(Pump([&] { return tree.calls == 1; }));
    EXPECT_EQ(tree.value.rep.resCode, -3);
    EXPECT_EQ(tree.value.rep.resMessage, "busy");
    EXPECT_EQ(tree.value.root.data.ID, 0);
    EXPECT_EQ(tree.error.httpStatus, 500u);
    EXPECT_EQ(tree.error.errInfo["code"], "E9");
}

}  // namespace
