// Replies read into the result records of the account, room, platform-authorisation and
// instant-meeting requests, through the handlers the requests use (envelope check first).
// Each record is rendered as one line so a table row shows the whole outcome.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <sstream>
#include <string>

#include "clientcommon/MeetingManager/MeetingFrontManager.h"
#include "clientcommon/MeetingManager/MeetingMgrRespondProcess.h"
#include "tests/clientcommon/MeetingManager/RequestTestUtil.h"

using namespace meetingmanager;
using reqtest::Ok;

namespace {

std::string Wide(const std::wstring& w) {
    std::ostringstream o;
    for (wchar_t c : w) {
        if (c < 128)
            o << (char)c;
        else
            o << "\\u" << std::hex << (uint32_t)c << std::dec;
    }
    return o.str();
}

std::string Describe(const DemoRoomInfo& r) {
    std::ostringstream o;
    o << "rc=" << r.rep.resCode << " id=" << r.roomId << " pwd=" << r.roomPwd;
    return o.str();
}
std::string Describe(const ProductInfo& r) {
    std::ostringstream o;
    o << "rc=" << r.rep.resCode << " product=" << r.productName << " id=" << r.roomId;
    return o.str();
}
std::string Describe(const MobileAvailable& r) {
    std::ostringstream o;
    o << "rc=" << r.rep.resCode << " bound=" << r.hadBind;
    return o.str();
}
std::string Describe(const UserLevel& r) {
    std::ostringstream o;
    o << "rc=" << r.rep.resCode << " level=" << (int)r.userLevel;
    return o.str();
}
std::string Describe(const UserFunction& r) {
    std::ostringstream o;
    o << "rc=" << r.rep.resCode << " [";
    for (const auto& f : r.userFunction) o << f << ";";
    o << "]";
    return o.str();
}
std::string Describe(const RemindMessage& r) {
    std::ostringstream o;
    o << "rc=" << r.rep.resCode << " remind=" << r.remindInfo << " tel=" << r.telephone;
    return o.str();
}
std::string Describe(const UserInfo& r) {
    std::ostringstream o;
    o << "rc=" << r.rep.resCode << " " << r.userName << "|" << r.userPwd << "|" << r.userLevel << "|" << r.userId
      << "|" << r.telephone << "|" << r.mobile << "|" << r.sex << "|" << r.email << "|" << r.displayName << "|"
      << r.companyId << "|" << r.address << "|" << r.depName;
    return o.str();
}
std::string Describe(const BindInfo& r) {
    std::ostringstream o;
    o << "rc=" << r.rep.resCode << " [";
    for (const auto& b : r.bindList) o << b.id << ":" << b.bindType << ":" << b.bindingValue << ":" << b.thirdPartyToken << ";";
    o << "]";
    return o.str();
}
std::string Describe(const ScheduleList& r) {
    std::ostringstream o;
    o << "rc=" << r.rep.resCode << " days=" << r.recentDays << " size=" << r.pageSize << " total=" << r.totalCount
      << " [";
    for (const auto& s : r.scheduleList)
        o << s.roomId << ":" << s.roomName << ":" << s.hopeStartTime << ":" << s.hopeEndTime << ":" << s.inviteCode << ";";
    o << "]";
    return o.str();
}
std::string Describe(const RoomBaseInfo& b) {
    std::ostringstream o;
    o << b.roomId << ":" << b.roomName << ":" << b.curUserCount << "/" << b.maxUserCount << ":u" << b.userId << ":"
      << b.nodeID << ":" << b.inviteCode;
    return o.str();
}
std::string Describe(const RoomList& r) {
    std::ostringstream o;
    o << "rc=" << r.rep.resCode << " total=" << r.totalCount << " [";
    for (const auto& b : r.roomList) o << Describe(b) << ";";
    o << "]";
    return o.str();
}
std::string Describe(const RoomDetailInfo& r) {
    std::ostringstream o;
    o << "rc=" << r.rep.resCode << " " << Describe(r.info) << " v=" << r.verifyMode << " c=" << r.ifChairPwd
      << " p=" << r.ifRoomPwd << " right=" << r.userRight << " reg=" << r.regUserAttendURL
      << " nonreg=" << r.nonRegUserAttendURL;
    return o.str();
}
std::string Describe(const RoomSampleInfo& r) {
    std::ostringstream o;
    o << "rc=" << r.rep.resCode << " id=" << r.roomId << " company=" << r.companyId << " type=" << r.meetingType
      << " name=" << r.roomName << " desc=" << r.roomDesc;
    return o.str();
}
std::string Describe(const JoinMeetingInfo& r) {
    std::ostringstream o;
    o << "rc=" << r.rep.resCode << " [";
    for (const auto& j : r.joinMeetingRecordList) o << j.recordId << ":" << j.roomName << ":" << j.joinValue << ":" << j.joinTime << ";";
    o << "]";
    return o.str();
}
std::string Describe(const PaasAuthInfo& r) {
    std::ostringstream o;
    o << "rc=" << r.rep.resCode << " app=" << r.appId << " token=" << r.token << " {";
    for (const auto& [k, v] : r.terminalInfo) o << k << ":" << v << ",";
    o << "}";
    return o.str();
}
std::string Describe(const InstantRoomInfo& i) {
    std::ostringstream o;
    o << i.meetingName << ":" << i.roomId << ":c" << i.creatorId << ":v" << i.verifyMode << ":m" << i.maxUserCount
      << ":t" << i.meetingTemplate << ":" << i.meetingCreateTime << ":" << i.createTime << ":" << i.inviteCode << " users[";
    for (const auto& u : i.userInfoList) o << u.userId << "=" << Wide(u.userName) << "/" << Wide(u.nickName) << ",";
    o << "]";
    return o.str();
}
std::string Describe(const InstantRoomDetailInfo& r) {
    return "rc=" + std::to_string(r.rep.resCode) + " " + Describe(r.info);
}
std::string Describe(const InstantRoomList& r) {
    std::ostringstream o;
    o << "rc=" << r.rep.resCode << " type=" << r.meetingType << " total=" << r.totalCount << " {";
    for (const auto& i : r.roomList) o << Describe(i) << ";";
    o << "}";
    return o.str();
}

using Reader = std::function<std::string(const std::string&)>;

template <class T>
Reader Via(bool (CMeetingMgrRespondProcess::*handler)(const std::string&, T*, RespondErrorInfo*)) {
    return [handler](const std::string& reply) {
        T record;
        RespondErrorInfo error;
        EXPECT_TRUE((CMeetingMgrRespondProcess::GetInstance()->*handler)(reply, &record, &error));
        return Describe(record);
    };
}

using RP = CMeetingMgrRespondProcess;
const Reader kDemo = Via<DemoRoomInfo>(&RP::OnQueryDemoRoomInfo);
const Reader kProduct = Via<ProductInfo>(&RP::OnCreateUser);
const Reader kMobile = Via<MobileAvailable>(&RP::OnCheckMobileAvailable);
const Reader kLevel = Via<UserLevel>(&RP::OnQueryUserLevel);
const Reader kFunction = Via<UserFunction>(&RP::OnQueryUserFunction);
const Reader kRemind = Via<RemindMessage>(&RP::OnQuertRemindMessage);
const Reader kUser = Via<UserInfo>(&RP::OnQueryUserInfo);
const Reader kBind = Via<BindInfo>(&RP::OnQueryBindInfo);
const Reader kSchedule = Via<ScheduleList>(&RP::OnMeetingScheduleList);
const Reader kRooms = Via<RoomList>(&RP::OnMeetingRoomList);
const Reader kRoom = Via<RoomDetailInfo>(&RP::OnQueryMeetingRoom);
const Reader kSample = Via<RoomSampleInfo>(&RP::OnQueryMeetingRoomSample);
const Reader kJoin = Via<JoinMeetingInfo>(&RP::OnQueryJoinMeeting);
const Reader kPaas = Via<PaasAuthInfo>(&RP::OnQueryPaasAuthInfo);
const Reader kInstant = Via<InstantRoomDetailInfo>(&RP::OnCreateInstantMeeting);
const Reader kInstantList = Via<InstantRoomList>(&RP::OnQueryAllInstantMeeting);

const std::string kFail = R"({"resCode":7,"resMessage":"no","ErrorInfo":{"e":"x"},)";
const std::string kUserOk =
    R"("userInfo":{"userName":"ann","userLevel":"2","userId":9,"sex":"f","displayName":"Ann","depName":"R&D")";
const std::string kPresets = "{Android:2,K4:3,M5:1,MAC:1,P9:1,PC:1,R7:1,R8:1,TV:1,iOS:2,}";
const std::string kRoomFields =
    R"("meetingName":"M","roomId":42,"creatorId":7,"verifyMode":1,"maxUserCount":50,"meetingTemplate":2,"inviteCode":"IC")";
std::string InstantRoom(const std::string& extra) { return "{" + kRoomFields + "," + extra + "}"; }
const std::string kDeep = std::string(200000, '[') + std::string(200000, ']');

struct RecordCase {
    const char* name;
    Reader read;
    std::string reply;
    std::string expected;
};

class Records : public ::testing::TestWithParam<RecordCase> {
protected:
    static void SetUpTestSuite() {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

TEST_P(Records, ReadIntoTheRecord) {
    const RecordCase& c = GetParam();
    EXPECT_EQ(c.read(c.reply), c.expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(All, Records, ::testing::Values(
    // Envelope failures and replies that are no JSON object leave every member as created.
    RecordCase{"FailedEnvelopeTouchesOnlyTheHeader", kDemo, kFail + R"("roomInfo":{"roomId":5,"password":"x"}})", "rc=7 id=0 pwd="},
    RecordCase{"RootArray", kUser, "[1,2]", "rc=-1 |||0||||||0||"},
    RecordCase{"NotJson", kRooms, "<html>", "rc=-1 total=0 []"},
    RecordCase{"ResCodeAsText", kMobile, R"({"resCode":"1","resMessage":"ok"})", "rc=-1 bound=0"},
    RecordCase{"DeeplyNestedReply", kRooms, Ok(R"("roomList":)" + kDeep + R"(,"totalCount":1)"), "rc=1 total=1 []"},

    RecordCase{"DemoRoom", kDemo, Ok(R"("roomInfo":{"roomId":5,"password":"pw"})"), "rc=1 id=5 pwd=pw"},
    RecordCase{"DemoRoomWithoutPassword", kDemo, Ok(R"("roomInfo":{"roomId":5})"), "rc=1 id=0 pwd="},
    RecordCase{"DemoRoomNotAnObject", kDemo, Ok(R"("roomInfo":[5])"), "rc=1 id=0 pwd="},
    RecordCase{"DemoRoomMissing", kDemo, Ok(""), "rc=-1 id=0 pwd="},
    RecordCase{"Product", kProduct, Ok(R"("productName":"Pro","roomId":77)"), "rc=1 product=Pro id=77"},
    RecordCase{"ProductRoomIdAsText", kProduct, Ok(R"("productName":"Pro","roomId":"77")"), "rc=-1 product= id=0"},
    RecordCase{"MobileAvailableOnSuccess", kMobile, Ok(""), "rc=1 bound=1"},
    RecordCase{"MobileAvailableOnFailure", kMobile, R"({"resCode":0,"resMessage":"taken"})", "rc=0 bound=0"},
    RecordCase{"UserLevelText", kLevel, Ok(R"("userLevel":"3")"), "rc=1 level=3"},
    RecordCase{"UserLevelKeepsLowByte", kLevel, Ok(R"("userLevel":"300")"), "rc=1 level=44"},
    RecordCase{"UserLevelHugeText", kLevel, Ok(R"("userLevel":"99999999999999999999999")"), "rc=1 level=255"},
    RecordCase{"UserLevelNumber", kLevel, Ok(R"("userLevel":3)"), "rc=1 level=255"},
    RecordCase{"UserLevelMissing", kLevel, Ok(""), "rc=1 level=255"},
    RecordCase{"UserFunctionsSkipNonText", kFunction, Ok(R"("result":["a",1,{"x":1},null,"b"])"), "rc=1 [a;b;]"},
    RecordCase{"UserFunctionsNotArray", kFunction, Ok(R"("result":"a")"), "rc=1 []"},
    RecordCase{"Remind", kRemind, Ok(R"("remindInfo":"soon","telephone":5)"), "rc=1 remind=soon tel="},
    RecordCase{"UserInfoFull", kUser, Ok(kUserOk + R"(,"password":"pw","telephone":"t","mobile":"m","address":"a","email":"e","companyId":3})"),
               "rc=1 ann|pw|2|9|t|m|f|e|Ann|3|a|R&D"},
    RecordCase{"UserInfoOptionalOfWrongType", kUser, Ok(kUserOk + R"(,"companyId":"3","email":1})"), "rc=1 ann||2|9|||f||Ann|0||R&D"},
    RecordCase{"UserInfoWithoutDepName", kUser,
               Ok(R"("userInfo":{"userName":"ann","userLevel":"2","userId":9,"sex":"f","displayName":"Ann"})"), "rc=-1 |||0||||||0||"},
    RecordCase{"UserInfoNegativeIdIsAnInteger", kUser, Ok(R"("userInfo":{"userName":"a","userLevel":"1","userId":-4,"sex":"m","displayName":"A","depName":"D"})"),
               "rc=1 a||1|-4|||m||A|0||D"},
    RecordCase{"UserInfoMissing", kUser, Ok(""), "rc=1 |||0||||||0||"},
    RecordCase{"BindItems", kBind,
               Ok(R"("items":[{"id":1,"type":2,"bindingValue":"qq","thirdPartyToken":"t"},{"id":2,"bindingValue":"wx"},)"
                  R"(7,{"id":3,"type":1,"bindType":5,"bindingValue":"x","thirdPartyToken":9}])"),
               "rc=1 [1:2:qq:t;3:5:x:;]"},
    RecordCase{"BindItemsNotArray", kBind, Ok(R"("items":{"id":1})"), "rc=1 []"},

    RecordCase{"Schedules", kSchedule,
               Ok(R"("result":{"recentDays":7,"pageSize":20,"totalRowsAmount":2,"items":[)"
                  R"({"roomId":1,"roomName":"A","hopeStartTime":"2026-01-02 03:04:05","hopeEndTime":"2026-01-02 04:00:00","inviteCode":"c1"},)"
                  R"({"roomId":2,"roomName":"B","hopeStartTime":5,"hopeEndTime":"x","inviteCode":"c2"},"junk"]})"),
               "rc=1 days=7 size=20 total=2 [1:A:1767323045:1767326400:c1;]"},
    RecordCase{"SchedulesNegativeCounter", kSchedule,
               Ok(R"("result":{"recentDays":7,"pageSize":20,"totalRowsAmount":-1,"items":[{"roomId":1,"roomName":"A","hopeStartTime":"","hopeEndTime":"","inviteCode":""}]})"),
               "rc=1 days=0 size=0 total=0 []"},
    RecordCase{"SchedulesResultNotObject", kSchedule, Ok(R"("result":[1])"), "rc=1 days=0 size=0 total=0 []"},
    RecordCase{"SchedulesWithoutResult", kSchedule, Ok(""), "rc=-1 days=0 size=0 total=0 []"},
    RecordCase{"Rooms", kRooms,
               Ok(R"("totalCount":3,"roomList":[{"roomId":1,"roomName":"A","curUserCount":2,"maxUserCount":9,"inviteCode":"i","userId":4,"nodeId":"n"},)"
                  R"({"roomId":"12","roomName":"B","curUserCount":0,"maxUserCount":9,"inviteCode":"j"},[],)"
                  R"({"roomId":3,"roomName":"C","curUserCount":0,"maxUserCount":5,"inviteCode":"k","userId":"4","nodeId":1}])"),
               "rc=1 total=3 [1:A:2/9:u4:n:i;3:C:0/5:u0::k;]"},
    RecordCase{"RoomsWithoutTotal", kRooms, Ok(R"("roomList":[{"roomId":1,"roomName":"A","curUserCount":2,"maxUserCount":9,"inviteCode":"i"}])"),
               "rc=-1 total=0 []"},
    RecordCase{"RoomDetail", kRoom,
               Ok(R"("roomInfo":{"roomId":8,"roomName":"R","curUserCount":1,"maxUserCount":9,"verifyMode":"2","ifChairPwd":"1","ifRoomPwd":"0",)"
                  R"("userRight":"chair","regUserAttendURL":"r","nonRegUserAttendURL":"n","userId":6,"inviteCode":"ignored"})"),
               "rc=1 8:R:1/9:u6:: v=2 c=1 p=0 right=chair reg=r nonreg=n"},
    RecordCase{"RoomDetailVerifyModeAsNumber", kRoom,
               Ok(R"("roomInfo":{"roomId":8,"roomName":"R","curUserCount":1,"maxUserCount":9,"verifyMode":1,"ifChairPwd":"1","ifRoomPwd":"0","userRight":"c"})"),
               "rc=1 0::0/0:u0:: v=0 c=0 p=0 right= reg= nonreg="},
    RecordCase{"RoomDetailWithoutRoomInfo", kRoom, Ok(""), "rc=-1 0::0/0:u0:: v=0 c=0 p=0 right= reg= nonreg="},
    RecordCase{"RoomSampleIdOnly", kSample, Ok(R"("roomInfo":{"roomId":12})"), "rc=1 id=12 company=0 type=0 name= desc="},
    RecordCase{"RoomSampleFull", kSample, Ok(R"("roomInfo":{"roomId":12,"companyId":3,"roomName":"N","roomDesc":"D","meetingType":2})"),
               "rc=1 id=12 company=3 type=2 name=N desc=D"},
    RecordCase{"RoomSampleIdAsText", kSample, Ok(R"("roomInfo":{"roomId":"12","roomName":"N"})"), "rc=1 id=0 company=0 type=0 name= desc="},
    RecordCase{"RoomSampleWithoutRoomInfo", kSample, Ok(""), "rc=-1 id=0 company=0 type=0 name= desc="},
    RecordCase{"JoinRecords", kJoin,
               Ok(R"("result":[{"id":1,"roomName":"A","joinValue":"v","joinTime":"2026-01-02 03:04:05"},{"id":2,"roomName":"B","joinValue":"w"},null])"),
               "rc=1 [1:A:v:2026-01-02 03:04:05;]"},
    RecordCase{"JoinRecordsNotArray", kJoin, Ok(R"("result":{"id":1})"), "rc=1 []"},

    RecordCase{"PaasWithExclusionGroup", kPaas,
               Ok(R"("result":{"appId":"app","token":"tk","exclusionGroup":{"iOS":1,"X1":4,"Bad":"2","Big":4294967295}})"),
               "rc=1 app=app token=tk {Android:2,K4:3,M5:1,MAC:1,P9:1,PC:1,R7:1,R8:1,TV:1,X1:4,iOS:1,}"},
    RecordCase{"PaasEmptyGroup", kPaas, Ok(R"("result":{"appId":"a","token":"t","exclusionGroup":{}})"), "rc=1 app=a token=t " + kPresets},
    RecordCase{"PaasGroupArray", kPaas, Ok(R"("result":{"appId":"a","token":"t","exclusionGroup":[1]})"), "rc=1 app=a token=t " + kPresets},
    RecordCase{"PaasTokenAsNumber", kPaas, Ok(R"("result":{"appId":"a","token":5})"), "rc=-1 app= token= {}"},
    RecordCase{"PaasWithoutResult", kPaas, Ok(""), "rc=1 app= token= {}"},

    RecordCase{"InstantRoom", kInstant,
               Ok(R"("result":)" + InstantRoom(R"("createTime":"2026-05-06 07:08:09","userInfos":[{"userId":1,"userName":"Zoë","displayName":"Z"},)"
                                                R"({"userId":-2,"userName":"n","displayName":"N"},{"userId":3,"userName":"c"},5,{"userId":4,"userName":"d","displayName":"D"}])") + ""),
               "rc=1 M:42:c7:v1:m50:t2:1778051289:2026-05-06 07:08:09:IC users[1=Zo\\ueb/Z,4=d/D,]"},
    RecordCase{"InstantRoomUsersNullAndNoCreateTime", kInstant, Ok(R"("result":)" + InstantRoom(R"("userInfos":null)")),
               "rc=1 M:42:c7:v1:m50:t2:0::IC users[]"},
    RecordCase{"InstantRoomTextCutAtNul", kInstant, Ok(R"("result":)" + InstantRoom(R"("userInfos":{},"createTime":"x\u0000y")")),
               "rc=1 M:42:c7:v1:m50:t2:0:x:IC users[]"},
    RecordCase{"InstantRoomWithoutUserInfos", kInstant, Ok(R"("result":{)" + kRoomFields + "}"), "rc=-1 :0:c0:v0:m0:t0:0:: users[]"},
    RecordCase{"InstantRoomNegativeVerifyMode", kInstant,
               Ok(R"("result":{"meetingName":"M","roomId":42,"creatorId":7,"verifyMode":-1,"maxUserCount":50,"meetingTemplate":2,"inviteCode":"IC","userInfos":[]})"),
               "rc=-1 :0:c0:v0:m0:t0:0:: users[]"},
    RecordCase{"InstantRoomWithoutResult", kInstant, Ok(""), "rc=1 :0:c0:v0:m0:t0:0:: users[]"},
    RecordCase{"InstantListArray", kInstantList,
               Ok(R"("result":[)" + InstantRoom(R"("userInfos":[])") + R"(,{"meetingName":"N","userInfos":[]},7,)" +
                  InstantRoom(R"("userInfos":[],"inviteCode":"J")") + "]"),
               "rc=1 type=1 total=0 {M:42:c7:v1:m50:t2:0::IC users[];M:42:c7:v1:m50:t2:0::IC users[];}"},
    RecordCase{"InstantListItems", kInstantList, Ok(R"("result":{"meetingType":3,"items":[)" + InstantRoom(R"("userInfos":[])") + "]}"),
               "rc=1 type=3 total=0 {M:42:c7:v1:m50:t2:0::IC users[];}"},
    RecordCase{"InstantListTypeAsText", kInstantList, Ok(R"("result":{"meetingType":"3","items":[)" + InstantRoom(R"("userInfos":[])") + "]}"),
               "rc=1 type=1 total=0 {}"},
    RecordCase{"InstantListItemsNotArray", kInstantList, Ok(R"("result":{"meetingType":3,"items":{}})"), "rc=1 type=3 total=0 {}"},
    RecordCase{"InstantListWithoutResult", kInstantList, Ok(""), "rc=-1 type=0 total=0 {}"}
), [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST(RecordLimits, LongTextsAreKeptWhole) {
    const std::string longName(1 << 20, 'n');
    RoomSampleInfo sample;
    RespondErrorInfo error;
    CMeetingMgrRespondProcess::GetInstance()->OnQueryMeetingRoomSample(
        Ok(R"("roomInfo":{"roomId":1,"roomName":")" + longName + R"("})"), &sample, &error);
    EXPECT_EQ(sample.roomName, longName);

    // Wide names are converted whole, past any fixed buffer size.
    InstantRoomDetailInfo room;
    const std::string longUser(1000, 'u');
    CMeetingMgrRespondProcess::GetInstance()->OnCreateInstantMeeting(
        Ok(R"("result":)" + InstantRoom(R"("userInfos":[{"userId":1,"userName":")" + longUser +
                                        R"(","displayName":"d"}])")),
        &room, &error);
    ASSERT_EQ(room.info.userInfoList.size(), 1u);
    EXPECT_EQ(room.info.userInfoList[0].userName, std::wstring(1000, L'u'));
}

TEST(RecordLimits, AFailedEnvelopeHandsItsErrorTextsOn) {
    RoomList rooms;
    RespondErrorInfo error;
    CMeetingMgrRespondProcess::GetInstance()->OnMeetingRoomList(kFail + R"("totalCount":1,"roomList":[]})", &rooms,
                                                                &error);
    EXPECT_EQ(rooms.rep.resCode, 7);
    EXPECT_EQ(rooms.rep.resMessage, "no");
    EXPECT_EQ(error.errInfo.at("e"), "x");
    EXPECT_EQ(rooms.totalCount, 0);
}

}  // namespace
