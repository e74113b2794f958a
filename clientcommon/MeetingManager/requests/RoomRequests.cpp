// Room, schedule and join-record requests: builders, reply readers, handlers and the front
// manager's methods.
#include "clientcommon/MeetingManager/requests/RoomRequests.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>

#include "clientcommon/MeetingManager/JsonToParam.h"
#include "clientcommon/MeetingManager/MeetingFrontManager.h"
#include "clientcommon/MeetingManager/MeetingMgrRespondProcess.h"
#include "clientcommon/MeetingManager/requests/JsonRead.h"

namespace meetingmanager {

using jsonread::Value;

// ---- Builders -------------------------------------------------------------------------------

std::string RequestParam::JsonToString(const rapidjson::Document& doc) const {
    rapidjson::StringBuffer buf;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buf);
    if (!doc.Accept(writer)) return std::string();
    return std::string(buf.GetString(), buf.GetSize());
}

RequestParam& RequestParam::BuildForSearchSchedule(const std::string& roomName, int recentDays, int currentPage,
                                                   int pageSize) {
    rapidjson::Document doc;
    doc.SetObject();
    auto& alloc = doc.GetAllocator();
    doc.AddMember("roomName", jsonread::TextValue(roomName, alloc), alloc);
    doc.AddMember("recentDays", recentDays, alloc);
    doc.AddMember("currentPage", currentPage, alloc);
    doc.AddMember("pageSize", pageSize, alloc);
    jsonText = JsonToString(doc);
    return *this;
}

RequestParam& RequestParam::BuildForSearchMeetingRoom(const std::string& roomName, int currentPage, int pageSize) {
    formText = FormText({{"roomName", roomName},
                         {"curPage", std::to_string(currentPage)},
                         {"pageSize", std::to_string(pageSize)},
                         {"typeStatus", "1"}});
    return *this;
}

RequestParam& RequestParam::BuildForQueryCreateMeetingRoom(const std::string& roomName, int verifyMode,
                                                           int maxUserCount, int ifRoomPwd,
                                                           const std::string& password, int ifChairPwd,
                                                           const std::string& chairPassword) {
    formText = FormText({{"roomName", roomName},
                         {"verifyMode", std::to_string(verifyMode)},
                         {"maxUserCount", std::to_string(maxUserCount)},
                         {"ifRoomPwd", std::to_string(ifRoomPwd)},
                         {"password", password},
                         {"ifChairPwd", std::to_string(ifChairPwd)},
                         {"chairPassword", chairPassword}});
    return *this;
}

RequestParam& RequestParam::BuildForQueryEditMeetingRoom(uint32_t roomId, const std::string& roomName,
                                                         int verifyMode, int maxUserCount, int ifRoomPwd,
                                                         const std::string& password, int ifChairPwd,
                                                         const std::string& chairPassword) {
    formText = FormText({{"roomId", std::to_string(roomId)},
                         {"roomName", roomName},
                         {"verifyMode", std::to_string(verifyMode)},
                         {"maxUserCount", std::to_string(maxUserCount)},
                         {"ifRoomPwd", std::to_string(ifRoomPwd)},
                         {"password", password},
                         {"ifChairPwd", std::to_string(ifChairPwd)},
                         {"chairPassword", chairPassword}});
    return *this;
}

RequestParam& RequestParam::BuildForQueryRemoveMeetingRoom(uint32_t roomId) {
    formText = FormText({{"roomId", std::to_string(roomId)}});
    return *this;
}

RequestParam& RequestParam::BuildForQueryQueryMeetingRoomInfo(uint32_t roomId) {
    formText = FormText({{"roomId", std::to_string(roomId)}});
    return *this;
}

RequestParam& RequestParam::BuildForReportJoinMeeting(const std::string& joinValue) {
    rapidjson::Document doc;
    doc.SetObject();
    doc.AddMember("joinValue", jsonread::TextValue(joinValue, doc.GetAllocator()), doc.GetAllocator());
    jsonText = JsonToString(doc);
    return *this;
}

RequestParam& RequestParam::BuildForQueryJoinMeeting(int count) {
    urlSuffix = "?size=" + std::to_string(count);
    jsonText = "{}";
    return *this;
}

RequestParam& RequestParam::BuildForRemoveJoinMeeting(int recordId) {
    urlSuffix = "/" + std::to_string(recordId);
    jsonText = "{}";
    return *this;
}

RequestParam& RequestParam::BuildForClearJoinMeeting() {
    // Clearing goes to the bare address; a record id left by an earlier removal would turn
    // "clear all" into the removal of that one record.
    urlSuffix.clear();
    jsonText = "{}";
    return *this;
}

// ---- Reply readers ----------------------------------------------------------------------------

namespace ZBMMJsonToParam {

void Format(const std::string& reply, ScheduleList* info) {
    if (!info) return;
    rapidjson::Document doc;
    const Value* result = jsonread::RequiredRootMember(reply, &doc, "result", &info->rep);
    if (!result) return;
    const Value* items = jsonread::Find(*result, "items");
    if (!items) return;  // also a "result" that is no object
    uint32_t days = 0, size = 0, total = 0;
    if (!jsonread::Uint(*result, "recentDays", &days) || !jsonread::Uint(*result, "pageSize", &size) ||
        !jsonread::Uint(*result, "totalRowsAmount", &total))
        return;
    info->recentDays = (int32_t)days;
    info->pageSize = (int32_t)size;
    info->totalCount = (int32_t)total;
    if (!items->IsArray()) return;
    for (const Value& v : items->GetArray()) {
        ScheduleInfo s;
        std::string start, end;
        if (!jsonread::Int(v, "roomId", &s.roomId) || !jsonread::Text(v, "roomName", &s.roomName) ||
            !jsonread::Text(v, "hopeStartTime", &start) || !jsonread::Text(v, "hopeEndTime", &end) ||
            !jsonread::Text(v, "inviteCode", &s.inviteCode))
            continue;
        s.hopeStartTime = (int64_t)ConvertTime(start.c_str());
        s.hopeEndTime = (int64_t)ConvertTime(end.c_str());
        info->scheduleList.push_back(std::move(s));
    }
}

void Format(const std::string& reply, RoomList* info) {
    if (!info) return;
    rapidjson::Document doc;
    int32_t total = 0;
    const Value* list = jsonread::RootMember(reply, &doc, "roomList");
    if (!list || !jsonread::Int(doc, "totalCount", &total)) {
        info->rep.resCode = -1;
        return;
    }
    info->totalCount = total;
    if (!list->IsArray()) return;
    for (const Value& v : list->GetArray()) {
        RoomBaseInfo r;
        if (!jsonread::Int(v, "curUserCount", &r.curUserCount) || !jsonread::Int(v, "maxUserCount", &r.maxUserCount) ||
            !jsonread::Int(v, "roomId", &r.roomId) || !jsonread::Text(v, "inviteCode", &r.inviteCode) ||
            !jsonread::Text(v, "roomName", &r.roomName))
            continue;
        jsonread::Int(v, "userId", &r.userId);
        jsonread::Text(v, "nodeId", &r.nodeID);
        info->roomList.push_back(std::move(r));
    }
}

void Format(const std::string& reply, RoomDetailInfo* info) {
    if (!info) return;
    rapidjson::Document doc;
    const Value* room = jsonread::RequiredRootMember(reply, &doc, "roomInfo", &info->rep);
    if (!room) return;
    RoomBaseInfo base;
    std::string verify, chairPwd, roomPwd, right;
    if (!jsonread::Int(*room, "roomId", &base.roomId) || !jsonread::Text(*room, "roomName", &base.roomName) ||
        !jsonread::Int(*room, "curUserCount", &base.curUserCount) ||
        !jsonread::Int(*room, "maxUserCount", &base.maxUserCount) || !jsonread::Text(*room, "verifyMode", &verify) ||
        !jsonread::Text(*room, "ifChairPwd", &chairPwd) || !jsonread::Text(*room, "ifRoomPwd", &roomPwd) ||
        !jsonread::Text(*room, "userRight", &right))
        return;  // also a "roomInfo" that is no object
    info->info.curUserCount = base.curUserCount;
    info->info.maxUserCount = base.maxUserCount;
    info->info.roomId = base.roomId;
    info->info.roomName = base.roomName;
    info->verifyMode = jsonread::DecimalOf(verify);
    info->ifChairPwd = jsonread::DecimalOf(chairPwd);
    info->ifRoomPwd = jsonread::DecimalOf(roomPwd);
    info->userRight = right;
    jsonread::Text(*room, "regUserAttendURL", &info->regUserAttendURL);
    jsonread::Text(*room, "nonRegUserAttendURL", &info->nonRegUserAttendURL);
    jsonread::Int(*room, "userId", &info->info.userId);
}

void Format(const std::string& reply, RoomSampleInfo* info) {
    if (!info) return;
    rapidjson::Document doc;
    const Value* room = jsonread::RequiredRootMember(reply, &doc, "roomInfo", &info->rep);
    if (!room) return;
    int32_t id = 0;
    if (!jsonread::Int(*room, "roomId", &id)) return;
    info->roomId = id;
    info->companyId = 0;
    info->meetingType = 0;
    jsonread::Int(*room, "companyId", &info->companyId);
    jsonread::Text(*room, "roomName", &info->roomName);
    jsonread::Text(*room, "roomDesc", &info->roomDesc);
    jsonread::Int(*room, "meetingType", &info->meetingType);
}

void Format(const std::string& reply, JoinMeetingInfo* info) {
    if (!info) return;
    rapidjson::Document doc;
    const Value* result = jsonread::RootMember(reply, &doc, "result");
    if (!result || !result->IsArray()) return;
    for (const Value& v : result->GetArray()) {
        JoinMeetingRecord r;
        if (!jsonread::Int(v, "id", &r.recordId) || !jsonread::Text(v, "roomName", &r.roomName) ||
            !jsonread::Text(v, "joinValue", &r.joinValue) || !jsonread::Text(v, "joinTime", &r.joinTime))
            continue;
        info->joinMeetingRecordList.push_back(std::move(r));
    }
}

}  // namespace ZBMMJsonToParam

// ---- Handlers ---------------------------------------------------------------------------------

bool CMeetingMgrRespondProcess::OnMeetingScheduleList(const std::string& reply, ScheduleList* record,
                                                      RespondErrorInfo* error) {
    return OnRecord(reply, record, error);
}
bool CMeetingMgrRespondProcess::OnMeetingRoomList(const std::string& reply, RoomList* record,
                                                  RespondErrorInfo* error) {
    return OnRecord(reply, record, error);
}
bool CMeetingMgrRespondProcess::OnQueryMeetingRoom(const std::string& reply, RoomDetailInfo* record,
                                                   RespondErrorInfo* error) {
    return OnRecord(reply, record, error);
}
bool CMeetingMgrRespondProcess::OnQueryMeetingRoomSample(const std::string& reply, RoomSampleInfo* record,
                                                         RespondErrorInfo* error) {
    return OnRecord(reply, record, error);
}
bool CMeetingMgrRespondProcess::OnQueryJoinMeeting(const std::string& reply, JoinMeetingInfo* record,
                                                   RespondErrorInfo* error) {
    return OnRecord(reply, record, error);
}

// ---- Front manager ----------------------------------------------------------------------------

namespace {
using webrequest::REQUEST_DELETE;
using webrequest::REQUEST_GET;
using webrequest::REQUEST_POST;
namespace K = RequestApiUrl;
constexpr BodySource kForm = BodySource::Form, kJson = BodySource::Json, kNone = BodySource::None;
constexpr SenderKind kClient = SenderKind::NotNeedToken, kBearer = SenderKind::NeedToken;

const RequestSpec kQueryScheduleList = {&K::QUERY_MEETING_SCHEDULE_PAGE, REQUEST_POST, false, kJson, kBearer, true};
const RequestSpec kQueryAllMeetingRoom = {&K::QUERY_ALL_MEETING_ROOM, REQUEST_POST, false, kForm, kBearer, true};
const RequestSpec kQueryAllManagerMeetingRoom = {&K::QUERY_ALL_MANAGER_MEETING_ROOM, REQUEST_POST, false, kForm,
                                                 kBearer, true};
const RequestSpec kCreateMeetingRoom = {&K::CREATE_MEETING_ROOM, REQUEST_POST, false, kForm, kBearer, true};
const RequestSpec kEditMeetingRoom = {&K::EDIT_MEETING_ROOM, REQUEST_POST, false, kForm, kBearer, true};
const RequestSpec kRemoveMeetingRoom = {&K::REMOVE_MEETING_ROOM, REQUEST_POST, false, kForm, kBearer, true};
const RequestSpec kQueryMeetingRoomInfo = {&K::QUERY_MEETING_ROOM_INFO, REQUEST_POST, false, kForm, kBearer, true};
const RequestSpec kQueryMeetingRoomSampleInfo = {&K::QUERY_MEETING_ROOM_SAMPLE_INFO, REQUEST_POST, false, kForm,
                                                 kClient, false};
const RequestSpec kReportJoinMeeting = {&K::JOIN_MEETING_RECORD, REQUEST_POST, false, kJson, kBearer, true};
// A GET carries no body: the builder's "{}" stays unsent.
const RequestSpec kQueryJoinMeeting = {&K::JOIN_MEETING_RECORD, REQUEST_GET, true, kNone, kBearer, true};
const RequestSpec kDeleteJoinMeeting = {&K::JOIN_MEETING_RECORD, REQUEST_DELETE, true, kJson, kBearer, true};
}  // namespace

using RP = CMeetingMgrRespondProcess;

uint32_t CMeetingFrontManager::QueryScheduleList(const RequestParam& param,
                                                 std::function<void(uint32_t, const ScheduleList&)> callback) {
    return MakeRequest<ScheduleList>(kQueryScheduleList, param, &RP::OnMeetingScheduleList, std::move(callback));
}
uint32_t CMeetingFrontManager::QueryAllMeetingRoom(const RequestParam& param,
                                                   std::function<void(uint32_t, const RoomList&)> callback) {
    return MakeRequest<RoomList>(kQueryAllMeetingRoom, param, &RP::OnMeetingRoomList, std::move(callback));
}
uint32_t CMeetingFrontManager::QueryAllManagerMeetingRoom(const RequestParam& param,
                                                          std::function<void(uint32_t, const RoomList&)> callback) {
    return MakeRequest<RoomList>(kQueryAllManagerMeetingRoom, param, &RP::OnMeetingRoomList, std::move(callback));
}
uint32_t CMeetingFrontManager::CreateMeetingRoom(const RequestParam& param,
                                                 std::function<void(uint32_t, const RoomDetailInfo&)> callback) {
    return MakeRequest<RoomDetailInfo>(kCreateMeetingRoom, param, &RP::OnCreateMeetingRoom, std::move(callback));
}
uint32_t CMeetingFrontManager::EditMeetingRoom(const RequestParam& param,
                                               std::function<void(uint32_t, const RoomDetailInfo&)> callback) {
    return MakeRequest<RoomDetailInfo>(kEditMeetingRoom, param, &RP::OnEditMeetingRoom, std::move(callback));
}
uint32_t CMeetingFrontManager::RemoveMeetingRoom(const RequestParam& param,
                                                 std::function<void(uint32_t, const RespondInfo&)> callback) {
    return MakeRequest<RespondInfo>(kRemoveMeetingRoom, param, &RP::OnRemoveMeetingRoom, std::move(callback));
}
uint32_t CMeetingFrontManager::QueryMeetingRoomInfo(const RequestParam& param,
                                                    std::function<void(uint32_t, const RoomDetailInfo&)> callback) {
    return MakeRequest<RoomDetailInfo>(kQueryMeetingRoomInfo, param, &RP::OnQueryMeetingRoom, std::move(callback));
}
uint32_t CMeetingFrontManager::QueryMeetingRoomSampleInfo(
    const RequestParam& param, std::function<void(uint32_t, const RoomSampleInfo&)> callback) {
    return MakeRequest<RoomSampleInfo>(kQueryMeetingRoomSampleInfo, param, &RP::OnQueryMeetingRoomSample,
                                       std::move(callback));
}
uint32_t CMeetingFrontManager::ReportJoinMeeting(const RequestParam& param,
                                                 std::function<void(uint32_t, const RespondInfo&)> callback) {
    return MakeRequest<RespondInfo>(kReportJoinMeeting, param, &RP::OnStandardRespondInfo, std::move(callback));
}
uint32_t CMeetingFrontManager::QueryJoinMeeting(const RequestParam& param,
                                                std::function<void(uint32_t, const JoinMeetingInfo&)> callback) {
    return MakeRequest<JoinMeetingInfo>(kQueryJoinMeeting, param, &RP::OnQueryJoinMeeting, std::move(callback));
}
uint32_t CMeetingFrontManager::DeleteJoinMeeting(const RequestParam& param,
                                                 std::function<void(uint32_t, const RespondInfo&)> callback) {
    return MakeRequest<RespondInfo>(kDeleteJoinMeeting, param, &RP::OnStandardRespondInfo, std::move(callback));
}

}  // namespace meetingmanager
