// The web result converters: each one's field map from a filled core structure (with the
// values whose widening shows a fault), the list, map and tree rules callers rely on, the wide
// texts, null records, and a department tree deeper than a call stack.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Adaptor/MeetingmanagerAdaptor/WebResultConverters.h"

namespace mm = meetingmanager;

namespace {

// Collects the fields whose converted value is not the expected one.
class Got {
public:
    template <class A, class B>
    void eq(const char* field, const A& actual, const B& expected) {
        if (!(actual == expected)) {
            std::ostringstream line;
            line << field << " = " << Show(actual) << ", expected " << Show(expected) << "; ";
            wrong += line.str();
        }
    }
    std::string wrong;

private:
    template <class V>
    static std::string Show(const V& value) {
        std::ostringstream s;
        if constexpr (std::is_same_v<V, std::optional<std::string>>)
            s << (value ? "\"" + *value + "\"" : std::string("none"));
        else if constexpr (std::is_same_v<V, bool>)
            s << (value ? "true" : "false");
        else if constexpr (std::is_integral_v<V> && sizeof(V) == 1)
            s << static_cast<int>(value);
        else if constexpr (std::is_convertible_v<V, std::string>)
            s << '"' << std::string(value) << '"';
        else
            s << testing::PrintToString(value);
        return s.str();
    }
};

mm::RespondInfo Header(int32_t code, const char* message) {
    mm::RespondInfo rep;
    rep.resCode = code;
    rep.resMessage = message;
    return rep;
}

// 2040-01-02 03:04:05 UTC: beyond what 32 signed bits of seconds hold.
constexpr int64_t kAfter2038 = 2209086245;
constexpr int32_t kAllOnes = -1;  // 4294967295 where the web client reads the field as unsigned

struct MapRow {
    const char* converter;
    std::function<void(Got&)> check;
};

const MapRow kFieldMaps[] = {
    {"ConvertRespondInfoToObj",
     [](Got& g) {
         tagRespondInfoObj r;
         ASSERT_TRUE(ConvertRespondInfoToObj(Header(-1, "unreadable reply"), &r));
         g.eq("nCode", r.nCode, int64_t{-1});
         g.eq("strMessage", r.strMessage, "unreadable reply");
     }},
    {"ConvertRespondErrorInfoToObj",
     [](Got& g) {
         mm::RespondErrorInfo in;
         in.curlCode = 9998;
         in.errInfo = {{"error", "invalid_grant"}, {"error_description", "invalid_user_status"}};
         tagRespondErrorInfoObj r;
         ASSERT_TRUE(ConvertRespondErrorInfoToObj(in, &r));
         g.eq("curlCode", r.curlCode, int64_t{9998});
         g.eq("errInfo", r.errInfo, in.errInfo);
     }},
    {"ConvertUserFunctionToObj",
     [](Got& g) {
         mm::UserFunction in;
         in.rep = Header(1, "ok");
         in.userFunction = {"meeting_now", "", "online_call"};
         tagUserFunctionObj r;
         ASSERT_TRUE(ConvertUserFunctionToObj(in, &r));
         g.eq("rep.nCode", r.rep->nCode, int64_t{1});
         g.eq("userFunction", r.userFunction, std::vector<std::string>{"meeting_now", "", "online_call"});
         g.eq("isMeetingNow", r.isMeetingNow(), true);
         g.eq("isScheduleMeeting", r.isScheduleMeeting(), false);
     }},
    {"ConvertUserLevelToObj",
     [](Got& g) {
         mm::UserLevel in;
         in.rep = Header(1, "ok");
         in.userLevel = 255;
         tagUserLevelObj r;
         ASSERT_TRUE(ConvertUserLevelToObj(in, &r));
         g.eq("rep.strMessage", r.rep->strMessage, "ok");
         g.eq("userLevel", r.userLevel, uint8_t{255});
     }},
    {"ConvertRemindMessageToObj",
     [](Got& g) {
         mm::RemindMessage in;
         in.rep = Header(1, "reply message");
         in.remindInfo = "Your licence ends soon";
         in.telephone = "+86 10 5555 0100";
         tagRemindMessageObj r;
         ASSERT_TRUE(ConvertRemindMessageToObj(in, &r));
         g.eq("rep.strMessage", r.rep->strMessage, "reply message");
         g.eq("resMessage", r.resMessage, "");
         g.eq("remindInfo", r.remindInfo, "Your licence ends soon");
         g.eq("telephone", r.telephone, "+86 10 5555 0100");
     }},
    {"ConvertUserInfoToObj",
     [](Got& g) {
         mm::UserInfo in;
         in.rep = Header(1, "ok");
         in.userName = "li.wei";
         in.userPwd = "pw";
         in.userLevel = "3";
         in.userId = kAllOnes;
         in.telephone = "010-1";
         in.mobile = "139";
         in.sex = "1";
         in.email = "li@example.com";
         in.displayName = "李伟";
         in.companyId = 2000000001;
         in.address = "Road 1";
         in.depName = "Sales";
         tagUserInfoObj r;
         ASSERT_TRUE(ConvertUserInfoToObj(in, &r));
         g.eq("rep.nCode", r.rep->nCode, int64_t{1});
         g.eq("userId", r.userId, int64_t{4294967295});
         g.eq("companyId", r.companyId, int64_t{2000000001});
         g.eq("userName", r.userName, "li.wei");
         g.eq("userPwd", r.userPwd, "pw");
         g.eq("userLevel", r.userLevel, "3");
         g.eq("telephone", r.telephone, "010-1");
         g.eq("mobile", r.mobile, "139");
         g.eq("sex", r.sex, "1");
         g.eq("email", r.email, "li@example.com");
         g.eq("displayName", r.displayName, "李伟");
         g.eq("address", r.address, "Road 1");
         g.eq("depName", r.depName, "Sales");
     }},
    {"ConvertMobileAvailableToObj",
     [](Got& g) {
         mm::MobileAvailable in;
         in.rep = Header(1, "bound");
         in.hadBind = true;
         tagMobileAvailableObj r;
         ASSERT_TRUE(ConvertMobileAvailableToObj(in, &r));
         g.eq("hadBind", r.hadBind, true);
         g.eq("rep.strMessage", r.rep->strMessage, "bound");
     }},
    {"ConvertProductInfoToObj",
     [](Got& g) {
         mm::ProductInfo in;
         in.rep = Header(1, "ok");
         in.productName = "Cloud meeting";
         in.roomId = -2;
         tagProductInfoObj r;
         ASSERT_TRUE(ConvertProductInfoToObj(in, &r));
         g.eq("productName", r.productName, "Cloud meeting");
         g.eq("roomId", r.roomId, int64_t{4294967294});
         g.eq("rep.nCode", r.rep->nCode, int64_t{1});
     }},
    {"ConvertPaasAuthInfoToObj",
     [](Got& g) {
         mm::PaasAuthInfo in;
         in.rep = Header(1, "ok");
         in.appId = "app-7";
         in.token = "t0ken";
         in.terminalInfo = {{"D1", 3}, {"iOS", 2}, {"X9", kAllOnes}};
         tagPaasAuthInfoObj r;
         r.terminalInfo = {{"Old", 5}, {"iOS", 9}};
         ASSERT_TRUE(ConvertPaasAuthInfoToObj(in, &r));
         g.eq("appId", r.appId, "app-7");
         g.eq("token", r.token, "t0ken");
         // Set over what the map held, not emptied first.
         g.eq("terminalInfo", r.terminalInfo,
              std::map<std::string, int64_t>{{"D1", 3}, {"Old", 5}, {"X9", 4294967295}, {"iOS", 2}});
     }},
    {"ConvertMeetingRoomInfoToObj",
     [](Got& g) {
         mm::RoomBaseInfo in;
         in.roomId = kAllOnes;
         in.nodeID = "7";
         in.roomName = "Board room";
         in.curUserCount = 3;
         in.maxUserCount = 25;
         in.userId = 11;
         in.inviteCode = "555";
         TagRoomInfoObj r;
         r.userRight = "kept";
         ASSERT_TRUE(ConvertMeetingRoomInfoToObj(in, &r));
         g.eq("roomId", r.roomId, int64_t{4294967295});
         g.eq("nodeID", r.nodeID, "7");
         g.eq("roomName", r.roomName, "Board room");
         g.eq("curUserCount", r.curUserCount, int64_t{3});
         g.eq("maxUserCount", r.maxUserCount, int64_t{25});
         g.eq("userId", r.userId, int64_t{11});
         g.eq("userRight", r.userRight, "kept");
     }},
    {"ConvertRoomListToObj",
     [](Got& g) {
         mm::RoomList in;
         in.rep = Header(1, "ok");
         in.totalCount = 40;
         in.roomList.resize(2);
         in.roomList[0].roomId = 1;
         in.roomList[1].roomId = 2;
         in.roomList[1].nodeID = "9";
         tagRoomListObj r;
         ASSERT_TRUE(ConvertRoomListToObj(in, &r));
         g.eq("totalCount", r.totalCount, int64_t{40});
         g.eq("rooms", r.roomList.size(), 2u);
         if (r.roomList.size() == 2) {
             g.eq("roomList[0].roomId", r.roomList[0]->roomId, int64_t{1});
             g.eq("roomList[0].nodeID", r.roomList[0]->nodeID, "1");
             g.eq("roomList[1].roomId", r.roomList[1]->roomId, int64_t{2});
             g.eq("roomList[1].nodeID", r.roomList[1]->nodeID, "9");
         }
     }},
    {"ConvertRoomDetailInfoToObj",
     [](Got& g) {
         mm::RoomDetailInfo in;
         in.rep = Header(1, "ok");
         in.info.roomId = 901;
         in.info.roomName = "Board room";
         in.verifyMode = 2;
         in.ifChairPwd = 1;
         in.ifRoomPwd = kAllOnes;
         in.regUserAttendURL = "https://example.com/r";
         in.nonRegUserAttendURL = "https://example.com/n";
         in.userRight = "owner";
         tagRoomDetailInfoObj r;
         const TagRoomInfoObj* info = r.info.get();
         ASSERT_TRUE(ConvertRoomDetailInfoToObj(in, &r));
         g.eq("info in place", r.info.get(), info);
         g.eq("info.roomId", r.info->roomId, int64_t{901});
         g.eq("info.roomName", r.info->roomName, "Board room");
         g.eq("info.nodeID", r.info->nodeID, "1");  // the detail carries none
         g.eq("info.userRight", r.info->userRight, "");
         g.eq("verifyMode", r.verifyMode, int64_t{2});
         g.eq("ifChairPwd", r.ifChairPwd, int64_t{1});
         g.eq("ifRoomPwd", r.ifRoomPwd, int64_t{4294967295});
         g.eq("regUserAttendURL", r.regUserAttendURL, "https://example.com/r");
         g.eq("nonRegUserAttendURL", r.nonRegUserAttendURL, "https://example.com/n");
         g.eq("userRight", r.userRight, "owner");
     }},
    {"ConvertDemoRoomInfoToObj",
     [](Got& g) {
         mm::DemoRoomInfo in;
         in.rep = Header(1, "ok");
         in.roomId = 8888;
         in.roomPwd = "demo";
         tagDemoRoomInfoObj r;
         ASSERT_TRUE(ConvertDemoRoomInfoToObj(in, &r));
         g.eq("roomId", r.roomId, int64_t{8888});
         g.eq("roomPwd", r.roomPwd, "demo");
     }},
    {"ConvertRoomSampleInfoToObj",
     [](Got& g) {
         mm::RoomSampleInfo in;
         in.rep = Header(1, "ok");
         in.roomId = 123456789;
         in.companyId = kAllOnes;
         in.meetingType = -1;
         in.roomName = "Town hall";
         in.roomDesc = "All hands";
         tagRoomSampleInfoObj r;
         ASSERT_TRUE(ConvertRoomSampleInfoToObj(in, &r));
         g.eq("roomId", r.roomId, int64_t{123456789});
         g.eq("companyId", r.companyId, int64_t{4294967295});
         g.eq("meetingType", r.meetingType, uint64_t{18446744073709551615u});
         g.eq("roomName", r.roomName, "Town hall");
         g.eq("roomDesc", r.roomDesc, "All hands");
         in.meetingType = 3;
         ConvertRoomSampleInfoToObj(in, &r);
         g.eq("meetingType 3", r.meetingType, uint64_t{3});
     }},
    {"ConvertInstantRoomDetailInfoToObj",
     [](Got& g) {
         mm::InstantRoomDetailInfo in;
         in.rep = Header(1, "ok");
         in.info.meetingName = "Quick call";
         in.info.roomId = 77;
         in.info.creatorId = 4000000000u;
         in.info.verifyMode = 1;
         in.info.maxUserCount = 50;
         in.info.meetingTemplate = 3;
         in.info.meetingCreateTime = static_cast<int32_t>(UINT32_C(3000000000));
         in.info.createTime = "2065-01-24 05:20:00";
         in.info.inviteCode = "31415926";
         in.info.userInfoList.resize(2);
         in.info.userInfoList[0].userName = L"wang";
         in.info.userInfoList[0].nickName = L"王芳";
         in.info.userInfoList[1].userName = L"zhao";
         tagInstantRoomDetailInfoObj r;
         ASSERT_TRUE(ConvertInstantRoomDetailInfoToObj(in, &r));
         g.eq("rep.nCode", r.rep->nCode, int64_t{1});
         g.eq("info.meetingName", r.info->meetingName, "Quick call");
         g.eq("info.roomId", r.info->roomId, uint64_t{0});
         g.eq("info.creatorId", r.info->creatorId, int64_t{4000000000});
         g.eq("info.verifyMode", r.info->verifyMode, int64_t{1});
         g.eq("info.maxUserCount", r.info->maxUserCount, int64_t{50});
         g.eq("info.meetingTemplate", r.info->meetingTemplate, int64_t{3});
         g.eq("info.meetingCreateTime", r.info->meetingCreateTime, int64_t{3000000000});
         g.eq("info.inviteCode", r.info->inviteCode, "31415926");
         g.eq("invitees", r.info->userInfoList.size(), 2u);
         if (r.info->userInfoList.size() == 2) {
             g.eq("userInfoList[0].userName", r.info->userInfoList[0]->userName, "wang");
             g.eq("userInfoList[0].nickName", r.info->userInfoList[0]->nickName, "王芳");
             g.eq("userInfoList[1].userName", r.info->userInfoList[1]->userName, "zhao");
             g.eq("userInfoList[1].nickName", r.info->userInfoList[1]->nickName, "");
         }
     }},
    {"ConvertInstantRoomListToObj",
     [](Got& g) {
         mm::InstantRoomList in;
         in.rep = Header(1, "ok");
         in.totalCount = 6;
         in.meetingType = 2;
         in.roomList.resize(2);
         in.roomList[0].inviteCode = "1";
         in.roomList[1].inviteCode = "2";
         tagInstantRoomListObj r;
         ASSERT_TRUE(ConvertInstantRoomListToObj(in, &r));
         g.eq("totalCount", r.totalCount, int64_t{6});
         g.eq("rooms", r.roomList.size(), 2u);
         if (r.roomList.size() == 2)
             g.eq("roomList[1].inviteCode", r.roomList[1]->inviteCode, "2");
     }},
    {"ConvertScheduleListToObj",
     [](Got& g) {
         mm::ScheduleList in;
         in.rep = Header(1, "ok");
         in.recentDays = 7;
         in.pageSize = 20;
         in.totalCount = 41;
         in.scheduleList.resize(1);
         in.scheduleList[0].roomId = kAllOnes;
         in.scheduleList[0].roomName = "Planning";
         in.scheduleList[0].hopeStartTime = kAfter2038;
         in.scheduleList[0].hopeEndTime = kAfter2038 + 3600;
         in.scheduleList[0].inviteCode = "2718";
         tagScheduleListObj r;
         ASSERT_TRUE(ConvertScheduleListToObj(in, &r));
         g.eq("recentDays", r.recentDays, int64_t{7});
         g.eq("pageSize", r.pageSize, int64_t{20});
         g.eq("totalCount", r.totalCount, int64_t{41});
         g.eq("entries", r.scheduleList.size(), 1u);
         if (r.scheduleList.size() == 1) {
             const tagScheduleInfoObj& s = *r.scheduleList[0];
             g.eq("roomId", s.roomId, int64_t{4294967295});
             g.eq("roomName", s.roomName, "Planning");
             g.eq("hopeStartTime", s.hopeStartTime, kAfter2038);
             g.eq("hopeEndTime", s.hopeEndTime, kAfter2038 + 3600);
             g.eq("inviteCode", s.inviteCode, "2718");
         }
     }},
    {"ConvertOnlineUserListToObj",
     [](Got& g) {
         mm::OnlineUserList in;
         in.rep = Header(1, "ok");
         in.userList.resize(1);
         mm::OnlineUserInfo& u = in.userList[0];
         u.ID = kAllOnes;
         u.deptId = 0;
         u.sortId = 4;
         u.name = L"zhang.san";
         u.nickname = L"张三";
         u.typeFlag = mm::ContactUserDepartment;
         u.status = 0;
         tagOnlineUserListObj r;
         ASSERT_TRUE(ConvertOnlineUserListToObj(in, &r));
         g.eq("users", r.userList.size(), 1u);
         if (r.userList.size() == 1) {
             const tagOnlineUserInfoObj& c = *r.userList[0];
             g.eq("ID", c.ID, int64_t{4294967295});
             g.eq("name", c.name, "zhang.san");
             g.eq("nickname", c.nickname, "张三");
             g.eq("depName", c.depName, "");
             g.eq("typeFlag", c.typeFlag, int64_t{8});
             g.eq("sortId", c.sortId, int64_t{4});
             g.eq("deptId", c.deptId, int64_t{0});
         }
     }},
    {"ConvertPageUserListToObj",
     [](Got& g) {
         mm::PageUserList in;
         in.rep = Header(1, "ok");
         in.currentPage = 2;
         in.pageSize = 50;
         in.totalRowsAmount = 5000;
         in.userList.resize(1);
         in.userList[0].ID = 42;
         in.userList[0].deptId = 3001;
         in.userList[0].typeFlag = mm::ContactUserCompany;
         in.userList[0].status = 7;
         tagPageUserListObj r;
         ASSERT_TRUE(ConvertPageUserListToObj(in, &r));
         g.eq("currentPage", r.currentPage, int64_t{2});
         g.eq("pageSize", r.pageSize, int64_t{50});
         g.eq("totalRowsAmount", r.totalRowsAmount, int64_t{5000});
         g.eq("users", r.userList.size(), 1u);
         if (r.userList.size() == 1) {
             g.eq("deptId", r.userList[0]->deptId, int64_t{3001});
             g.eq("typeFlag", r.userList[0]->typeFlag, int64_t{16});
             g.eq("status", r.userList[0]->status, uint64_t{7});
         }
     }},
    {"ConvertGroupListToObj",
     [](Got& g) {
         mm::GroupList in;
         in.rep = Header(1, "ok");
         in.totalCount = 0;
         in.groupList.resize(1);
         in.groupList[0].ID = -5;
         in.groupList[0].name = L"Project A";
         in.groupList[0].type = mm::ContactGroupGroup;
         in.groupList[0].count = 12;
         in.groupList[0].userList = {1, 2, 3};
         tagGroupListObj r;
         ASSERT_TRUE(ConvertGroupListToObj(in, &r));
         g.eq("groups", r.groupList.size(), 1u);
         if (r.groupList.size() == 1) {
             const tagGroupInfoObj& grp = *r.groupList[0];
             g.eq("ID", grp.ID, int32_t{-5});
             g.eq("name", grp.name, "Project A");
             g.eq("type", grp.type, uint64_t{1});
             g.eq("count", grp.count, int64_t{12});
             g.eq("userList", grp.userList.size(), 0u);
         }
     }},
    {"ConvertPageRecordFileListToObj",
     [](Got& g) {
         mm::PageRecordFileList in;
         in.rep = Header(1, "ok");
         in.currentPage = 1;
         in.pageSize = 10;
         in.totalRowsAmount = 31;
         in.recordFileInfoList.resize(1);
         mm::RecordFileInfo& f = in.recordFileInfoList[0];
         f.rescId = kAllOnes;
         f.roomId = 901;
         f.roomName = L"Board room";
         f.rescTitle = L"季度回顾";
         f.rescPath = L"/rec/1.mp4";
         f.nickname = L"li";
         f.deptName = L"Sales";
         f.startTime = L"2026-01-02 10:00:00";
         f.endTime = L"2026-01-02 11:00:00";
         f.recordDuration = L"01:00:00";
         f.videoType = 1;
         f.taskState = 2;
         f.videoDuration = 3600;
         f.recordUserType = 4;
         f.shareId = 5;
         f.owner = 6;
         tagPageRecordFileListObj r;
         ASSERT_TRUE(ConvertPageRecordFileListToObj(in, &r));
         g.eq("currentPage", r.currentPage, int64_t{1});
         g.eq("pageSize", r.pageSize, int64_t{10});
         g.eq("totalRowsAmount", r.totalRowsAmount, int64_t{31});
         g.eq("files", r.recordFileInfoList.size(), 1u);
         if (r.recordFileInfoList.size() == 1) {
             const tagRecordFileInfoObj& o = *r.recordFileInfoList[0];
             g.eq("rescId", o.rescId, int64_t{4294967295});
             g.eq("roomId", o.roomId, int64_t{901});
             g.eq("roomName", o.roomName, "Board room");
             g.eq("rescTitle", o.rescTitle, "季度回顾");
             g.eq("rescPath", o.rescPath, "/rec/1.mp4");
             g.eq("nickname", o.nickname, "li");
             g.eq("deptName", o.deptName, "Sales");
             g.eq("startTime", o.startTime, "2026-01-02 10:00:00");
             g.eq("endTime", o.endTime, "2026-01-02 11:00:00");
             g.eq("recordDuration", o.recordDuration, "01:00:00");
             g.eq("videoType", o.videoType, int64_t{1});
             g.eq("taskState", o.taskState, int64_t{2});
             g.eq("videoDuration", o.videoDuration, int64_t{3600});
             g.eq("recordUserType", o.recordUserType, int64_t{4});
             g.eq("shareId", o.shareId, int64_t{5});
             g.eq("owner", o.owner, int64_t{6});
         }
     }},
    {"ConvertJoinMeetingInfoToObj",
     [](Got& g) {
         mm::JoinMeetingInfo in;
         in.rep = Header(1, "ok");
         in.joinMeetingRecordList.resize(1);
         in.joinMeetingRecordList[0].recordId = kAllOnes;
         in.joinMeetingRecordList[0].joinValue = "987654321";
         in.joinMeetingRecordList[0].roomName = "Weekly sync";
         in.joinMeetingRecordList[0].joinTime = "2026-03-04 09:00:00";
         tagJoinMeetingInfoObj r;
         ASSERT_TRUE(ConvertJoinMeetingInfoToObj(in, &r));
         g.eq("entries", r.joinMeetingRecordList.size(), 1u);
         if (r.joinMeetingRecordList.size() == 1) {
             const tagJoinMeetingRecordObj& e = *r.joinMeetingRecordList[0];
             g.eq("recordId", e.recordId, int64_t{4294967295});
             g.eq("joinValue", e.joinValue, std::optional<std::string>("987654321"));
             g.eq("roomName", e.roomName, std::optional<std::string>("Weekly sync"));
             g.eq("joinTime", e.joinTime, std::optional<std::string>("2026-03-04 09:00:00"));
         }
     }},
    {"ConvertObjToProductLogParam",
     [](Got& g) {
         tagProductLogParamObj r;
         r.userName = "li.wei";
         r.productName = "iOS";
         r.productVersion = "3.2.1";
         r.devId = "dev-1";
         r.userId = 4294967297;
         r.displayName = "李伟";
         r.roomId = -1;
         r.downloadUrl = "ftp://logs/1.zip";
         r.logName.reset();
         r.logType = 1;
         r.createTime = "2026/12/16 22:00:00";
         mm::ProductLogParam out;
         out.logName = "core's name";
         ASSERT_TRUE(ConvertObjToProductLogParam(&r, &out));
         g.eq("userId", out.userId, uint32_t{1});
         g.eq("roomId", out.roomId, uint32_t{4294967295u});
         g.eq("logType", out.logType, uint32_t{1});
         g.eq("userName", out.userName, "li.wei");
         g.eq("productName", out.productName, "iOS");
         g.eq("productVersion", out.productVersion, "3.2.1");
         g.eq("devId", out.devId, "dev-1");
         g.eq("displayName", out.displayName, "李伟");
         g.eq("downloadUrl", out.downloadUrl, "ftp://logs/1.zip");
         g.eq("logName", out.logName, "core's name");
         g.eq("createTime", out.createTime, "2026/12/16 22:00:00");
     }},
};

}  // namespace

TEST(WebResultConverters, EachConverterCarriesItsFields) {
    for (const MapRow& row : kFieldMaps) {
        SCOPED_TRACE(row.converter);
        Got got;
        row.check(got);
        EXPECT_EQ(got.wrong, "");
    }
}

TEST(WebResultConverters, ListsAndMapsKeepTheirOwnRules) {
    // Only the room list is emptied first.
    mm::RoomList rooms;
    rooms.roomList.resize(2);
    rooms.roomList[0].roomName = "A";
    rooms.roomList[1].roomName = "B";
    tagRoomListObj roomRecord;
    for (int i = 0; i < 3; ++i)
        roomRecord.roomList.push_back(std::make_shared<TagRoomInfoObj>());
    ASSERT_TRUE(ConvertRoomListToObj(rooms, &roomRecord));
    ASSERT_EQ(roomRecord.roomList.size(), 2u);
    EXPECT_EQ(roomRecord.roomList[0]->roomName, "A");
    EXPECT_EQ(roomRecord.roomList[1]->roomName, "B");

    mm::OnlineUserList users;
    users.userList.resize(2);
    tagOnlineUserListObj userRecord;
    userRecord.userList.push_back(std::make_shared<tagOnlineUserInfoObj>());
    ConvertOnlineUserListToObj(users, &userRecord);
    EXPECT_EQ(userRecord.userList.size(), 3u);

    // The error map holds only the new entries; an empty value stays an empty text.
    mm::RespondErrorInfo error;
    error.curlCode = 0xFFFFFFFFu;
    error.errInfo = {{"error", "invalid_grant"}, {"error_uri", ""}, {"grant_wait_time", "30"}};
    tagRespondErrorInfoObj errorRecord;
    errorRecord.errInfo = {{"old", "entry"}, {"error", "stale"}};
    ASSERT_TRUE(ConvertRespondErrorInfoToObj(error, &errorRecord));
    EXPECT_EQ(errorRecord.curlCode, -1);
    const std::map<std::string, std::string> expected = {
        {"error", "invalid_grant"}, {"error_uri", ""}, {"grant_wait_time", "30"}};
    EXPECT_EQ(errorRecord.errInfo, expected);

    // Text lists are emptied first.
    mm::UserFunction functions;
    functions.userFunction = {"online_call"};
    tagUserFunctionObj functionRecord;
    functionRecord.userFunction = {"stale", "old"};
    ConvertUserFunctionToObj(functions, &functionRecord);
    EXPECT_EQ(functionRecord.userFunction, std::vector<std::string>{"online_call"});
}

TEST(WebResultConverters, CoreTextsThatAreEmptyOrNotUtf8LeaveTheRecordText) {
    // A room detail whose room has no node id keeps "1"; one that is not UTF-8 keeps it too.
    for (const char* nodeId : {"", "\xc3", "\xff\xfe"}) {
        SCOPED_TRACE(testing::PrintToString(nodeId));
        mm::RoomDetailInfo detail;
        detail.info.nodeID = nodeId;
        detail.info.roomName = "\xed\xa0\x80";  // an encoded surrogate
        tagRoomDetailInfoObj record;
        record.info->roomName = "kept";
        ASSERT_TRUE(ConvertRoomDetailInfoToObj(detail, &record));
        EXPECT_EQ(record.info->nodeID, "1");
        EXPECT_EQ(record.info->roomName, "kept");
    }
    mm::UserInfo user;
    user.rep = Header(1, "");
    user.displayName = "\xc0\xaf";  // overlong
    tagUserInfoObj userRecord;
    userRecord.displayName = "Before";
    userRecord.rep->strMessage = "earlier";
    ConvertUserInfoToObj(user, &userRecord);
    EXPECT_EQ(userRecord.displayName, "Before");
    EXPECT_EQ(userRecord.rep->strMessage, "earlier");
}

TEST(WebResultConverters, WideTextsArriveCutToWholeCharacters) {
    const std::wstring three(86, L'\x4e2d');  // 中, three bytes in UTF-8
    std::string three85;
    for (int i = 0; i < 85; ++i)
        three85 += "中";
    const struct {
        const char* what;
        std::wstring wide;
        std::string expected;
    } cases[] = {
        {"85 three-byte characters, 255 bytes", three.substr(0, 85), three85},
        {"86 three-byte characters", three, three85},
        {"empty", L"", ""},
        {"ends before a surrogate", std::wstring(L"ab") + wchar_t(0xD800) + L"cd", "ab"},
        {"ends before a value above 0x10FFFF", std::wstring(L"xy") + wchar_t(0x110000) + L"z", "xy"},
        {"a negative value", std::wstring(L"q") + static_cast<wchar_t>(-1), "q"},
        {"four-byte characters up to 252 bytes", std::wstring(70, wchar_t(0x1F600)),
         [] {
             std::string s;
             for (int i = 0; i < 63; ++i)
                 s += "\xF0\x9F\x98\x80";
             return s;
         }()},
        {"up to the first zero", std::wstring(L"one\0two", 7), "one"},
        {"the highest code point", std::wstring(1, wchar_t(0x10FFFF)), "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string record = "previous";
        EXPECT_TRUE(ConvertWebWStringToNSString(c.wide, &record));
        EXPECT_EQ(record, c.expected);
    }
    // Through a converter: a contact's display name of 86 such characters keeps 85.
    mm::OnlineUserInfo contact;
    contact.nickname = three;
    tagOnlineUserInfoObj contactRecord;
    ConvertOnlineUserInfoToObj(contact, &contactRecord);
    EXPECT_EQ(contactRecord.nickname, three85);
    EXPECT_FALSE(ConvertWebWStringToNSString(three, nullptr));
}

namespace {

mm::DeptNode Dept(int32_t id, const wchar_t* name, int32_t parent) {
    mm::DeptNode node;
    node.data.ID = id;
    node.data.name = name;
    node.data.parent_id = parent;
    return node;
}

// The department tree as "id(children...)", from the records.
std::string Shape(const tagDeptNodeObj& node) {
    std::string text = std::to_string(node.data->ID) + ":" + node.data->name + "<" + std::to_string(node.data->parent_id);
    if (!node.children.empty()) {
        text += "(";
        for (size_t i = 0; i < node.children.size(); ++i)
            text += (i ? " " : "") + Shape(*node.children[i]);
        text += ")";
    }
    return text;
}

}  // namespace

TEST(WebResultConverters, DepartmentTreeKeepsItsShapeAndOrder) {
    mm::DeptList list;
    list.rep = Header(1, "ok");
    list.totalCount = 5;
    list.totalUserCount = 300;
    list.root = Dept(1, L"总部", 0);
    list.root.children.push_back(Dept(2, L"Sales", 1));
    list.root.children.push_back(Dept(3, L"R&D", 1));
    list.root.children[0].children.push_back(Dept(4, L"North", 2));
    list.root.children[1].children.push_back(Dept(5, L"Client", 3));
    list.root.children[1].children.push_back(Dept(6, L"Server", 3));
    tagDeptListObj record;
    const tagDeptNodeObj* root = record.root.get();
    ASSERT_TRUE(ConvertDeptListToObj(list, &record));
    EXPECT_EQ(record.root.get(), root);
    EXPECT_EQ(record.totalCount, 5);
    EXPECT_EQ(record.totalUserCount, 300);
    EXPECT_EQ(record.rep->nCode, 1);
    EXPECT_EQ(Shape(*record.root), "1:总部<0(2:Sales<1(4:North<2) 3:R&D<1(5:Client<3 6:Server<3))");
    // Leaves have an empty list of children, and every node its own data.
    const tagDeptNodeObj& leaf = *record.root->children[1]->children[1];
    EXPECT_TRUE(leaf.children.empty());
    ASSERT_NE(leaf.data, nullptr);
    EXPECT_NE(leaf.data, record.root->children[1]->children[0]->data);
}

TEST(WebResultConverters, DepartmentTreeDeeperThanTheStack) {
    // Far deeper than the web client reads, and than a call stack holds with one call per
    // level. The core's tree is taken apart level by level at the end, for the same reason.
    constexpr int kLevels = 300000;
    mm::DeptNode root = Dept(0, L"root", 0);
    mm::DeptNode* last = &root;
    for (int level = 1; level <= kLevels; ++level) {
        last->children.push_back(Dept(level, L"", level - 1));
        last = &last->children.back();
    }
    auto record = std::make_shared<tagDeptNodeObj>();
    ASSERT_TRUE(ConvertDeptNodeToObj(root, record.get()));
    const tagDeptNodeObj* node = record.get();
    int depth = 0;
    bool linked = true;
    while (!node->children.empty()) {
        linked = linked && node->children.size() == 1 && node->children[0]->data->parent_id == node->data->ID;
        node = node->children[0].get();
        ++depth;
    }
    EXPECT_TRUE(linked);
    EXPECT_EQ(depth, kLevels);
    EXPECT_EQ(node->data->ID, kLevels);
    record.reset();
    while (!root.children.empty()) {
        std::vector<mm::DeptNode> next = std::move(root.children[0].children);
        root.children = std::move(next);
    }
}

TEST(WebResultConverters, NullRecordsGetNothingWritten) {
    const std::vector<std::pair<const char*, std::function<bool()>>> calls = {
        {"RespondInfo", [] { return ConvertRespondInfoToObj({}, nullptr); }},
        {"RespondErrorInfo", [] { return ConvertRespondErrorInfoToObj({}, nullptr); }},
        {"UserFunction", [] { return ConvertUserFunctionToObj({}, nullptr); }},
        {"UserLevel", [] { return ConvertUserLevelToObj({}, nullptr); }},
        {"RemindMessage", [] { return ConvertRemindMessageToObj({}, nullptr); }},
        {"UserInfo", [] { return ConvertUserInfoToObj({}, nullptr); }},
        {"MobileAvailable", [] { return ConvertMobileAvailableToObj({}, nullptr); }},
        {"ProductInfo", [] { return ConvertProductInfoToObj({}, nullptr); }},
        {"PaasAuthInfo", [] { return ConvertPaasAuthInfoToObj({}, nullptr); }},
        {"MeetingRoomInfo", [] { return ConvertMeetingRoomInfoToObj({}, nullptr); }},
        {"RoomList", [] { return ConvertRoomListToObj({}, nullptr); }},
        {"RoomDetailInfo", [] { return ConvertRoomDetailInfoToObj({}, nullptr); }},
        {"DemoRoomInfo", [] { return ConvertDemoRoomInfoToObj({}, nullptr); }},
        {"RoomSampleInfo", [] { return ConvertRoomSampleInfoToObj({}, nullptr); }},
        {"InstantUserInfo", [] { return ConvertInstantUserInfoToObj({}, nullptr); }},
        {"InstantRoomInfo", [] { return ConvertInstantRoomInfoToObj({}, nullptr); }},
        {"InstantRoomDetailInfo", [] { return ConvertInstantRoomDetailInfoToObj({}, nullptr); }},
        {"InstantRoomList", [] { return ConvertInstantRoomListToObj({}, nullptr); }},
        {"ScheduleInfo", [] { return ConvertScheduleInfoToObj({}, nullptr); }},
        {"ScheduleList", [] { return ConvertScheduleListToObj({}, nullptr); }},
        {"OnlineUserInfo", [] { return ConvertOnlineUserInfoToObj({}, nullptr); }},
        {"OnlineUserList", [] { return ConvertOnlineUserListToObj({}, nullptr); }},
        {"PageUserList", [] { return ConvertPageUserListToObj({}, nullptr); }},
        {"GroupInfo", [] { return ConvertGroupInfoToObj({}, nullptr); }},
        {"GroupList", [] { return ConvertGroupListToObj({}, nullptr); }},
        {"DeptInfo", [] { return ConvertDeptInfoToObj({}, nullptr); }},
        {"DeptNode", [] { return ConvertDeptNodeToObj({}, nullptr); }},
        {"DeptList", [] { return ConvertDeptListToObj({}, nullptr); }},
        {"RecordFileInfo", [] { return ConvertRecordFileInfoToObj({}, nullptr); }},
        {"PageRecordFileList", [] { return ConvertPageRecordFileListToObj({}, nullptr); }},
        {"JoinMeetingRecord", [] { return ConvertJoinMeetingRecordToObj({}, nullptr); }},
        {"JoinMeetingInfo", [] { return ConvertJoinMeetingInfoToObj({}, nullptr); }},
        {"ProductLogParam without a record",
         [] {
             mm::ProductLogParam out;
             return ConvertObjToProductLogParam(nullptr, &out);
         }},
        {"ProductLogParam without a parameter",
         [] {
             tagProductLogParamObj in;
             return ConvertObjToProductLogParam(&in, nullptr);
         }},
    };
    for (const auto& [what, call] : calls) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(call());
    }

    // A record whose nested record was let go: the rest is still written, nothing crashes.
    mm::RoomDetailInfo detail;
    detail.verifyMode = 4;
    tagRoomDetailInfoObj holed;
    holed.info.reset();
    holed.rep.reset();
    EXPECT_TRUE(ConvertRoomDetailInfoToObj(detail, &holed));
    EXPECT_EQ(holed.verifyMode, 4);
    mm::DeptList tree;
    tree.root.children.resize(2);
    tagDeptListObj noRoot;
    noRoot.root.reset();
    EXPECT_TRUE(ConvertDeptListToObj(tree, &noRoot));
    tagDeptNodeObj noData;
    noData.data.reset();
    EXPECT_TRUE(ConvertDeptNodeToObj(tree.root, &noData));
    EXPECT_EQ(noData.children.size(), 2u);
}
