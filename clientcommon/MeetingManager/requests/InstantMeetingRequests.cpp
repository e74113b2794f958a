// Instant meeting requests: create an instant room, list the user's instant rooms, add users
// to one.
#include "clientcommon/MeetingManager/requests/InstantMeetingRequests.h"

#include <cstdio>
#include <string>

#include "clientcommon/MeetingManager/JsonToParam.h"
#include "clientcommon/MeetingManager/MeetingFrontManager.h"
#include "clientcommon/MeetingManager/MeetingMgrRespondProcess.h"
#include "clientcommon/MeetingManager/requests/JsonRead.h"

namespace meetingmanager {

using jsonread::Value;

// ---- Builders -------------------------------------------------------------------------------

RequestParam& RequestParam::BuildForCreateInstantMeetingRoom(const std::string& roomName, int32_t verifyMode,
                                                             const std::vector<uint32_t>& userList,
                                                             int32_t meetingType, int32_t meetingTemplate,
                                                             const std::string& password,
                                                             const std::string& chairPassword) {
    rapidjson::Document doc;
    doc.SetObject();
    auto& alloc = doc.GetAllocator();
    doc.AddMember("meetingName", jsonread::TextValue(roomName, alloc), alloc);
    doc.AddMember("verifyMode", verifyMode, alloc);
    if (!userList.empty()) doc.AddMember("userList", jsonread::UintArray(userList, alloc), alloc);
    doc.AddMember("meetingTemplate", meetingTemplate, alloc);
    doc.AddMember("meetingType", meetingType, alloc);
    if (!password.empty()) doc.AddMember("password", jsonread::TextValue(password, alloc), alloc);
    if (!chairPassword.empty()) doc.AddMember("chairPassword", jsonread::TextValue(chairPassword, alloc), alloc);
    jsonText = JsonToString(doc);
    return *this;
}

RequestParam& RequestParam::BuildForQueryAllInstantMeeting(InstantMeetingType meetingType) {
    urlSuffix = "?meetingType=" + std::to_string((int32_t)meetingType);
    return *this;
}

RequestParam& RequestParam::BuildForAddInstantMeetingUser(const std::vector<uint32_t>& userList) {
    rapidjson::Document doc;
    doc.SetArray();
    for (uint32_t id : userList) doc.PushBack(id, doc.GetAllocator());
    jsonText = JsonToString(doc);
    return *this;
}

// ---- Reply readers ----------------------------------------------------------------------------

namespace {

// Reads one room from its "result" value; false, with info untouched, when a required member
// does not count.
bool ReadRoom(const Value& result, InstantRoomInfo* info) {
    InstantRoomInfo r;
    if (!jsonread::Text(result, "meetingName", &r.meetingName) || !jsonread::Uint(result, "creatorId", &r.creatorId) ||
        !jsonread::Uint(result, "verifyMode", &r.verifyMode) ||
        !jsonread::Uint(result, "maxUserCount", &r.maxUserCount) ||
        !jsonread::Uint(result, "meetingTemplate", &r.meetingTemplate) || !jsonread::Uint(result, "roomId", &r.roomId) ||
        !jsonread::Text(result, "inviteCode", &r.inviteCode) || !jsonread::Find(result, "userInfos"))
        return false;
    if (jsonread::Text(result, "createTime", &r.createTime))
        r.meetingCreateTime = (int32_t)(uint32_t)((uint64_t)ConvertTime(r.createTime.c_str()) & 0xFFFFFFFFu);
    const Value* users = jsonread::Find(result, "userInfos");
    if (users->IsArray()) {
        for (const Value& u : users->GetArray()) {
            InstantUserInfo user;
            std::string name, display;
            if (!jsonread::Text(u, "displayName", &display) || !jsonread::Uint(u, "userId", &user.userId) ||
                !jsonread::Text(u, "userName", &name))
                continue;
            Utf8ToUnicode(name.c_str(), &user.userName);
            Utf8ToUnicode(display.c_str(), &user.nickName);
            r.userInfoList.push_back(std::move(user));
        }
    }
    *info = std::move(r);
    return true;
}

}  // namespace

namespace ZBMMJsonToParam {

void Format(const std::string& reply, InstantRoomDetailInfo* info) {
    if (!info) return;
    rapidjson::Document doc;
    const Value* result = jsonread::RootMember(reply, &doc, "result");
    if (!result) return;
    if (!ReadRoom(*result, &info->info)) info->rep.resCode = -1;
}

void Format(const std::string& reply, InstantRoomList* info) {
    if (!info) return;
    rapidjson::Document doc;
    const Value* result = jsonread::RequiredRootMember(reply, &doc, "result", &info->rep);
    if (!result) return;
    const Value* list = nullptr;
    int32_t type = 0;
    if (result->IsArray()) {
        info->meetingType = 1;
        list = result;
    } else if (jsonread::Find(*result, "items") && jsonread::Int(*result, "meetingType", &type)) {
        info->meetingType = type;
        list = jsonread::Find(*result, "items");
    } else {
        info->meetingType = 1;
    }
    if (!list || !list->IsArray()) return;
    for (const Value& v : list->GetArray()) {
        InstantRoomInfo room;
        if (ReadRoom(v, &room)) info->roomList.push_back(std::move(room));
    }
}

}  // namespace ZBMMJsonToParam

// ---- Handlers ---------------------------------------------------------------------------------

bool CMeetingMgrRespondProcess::OnCreateInstantMeeting(const std::string& reply, InstantRoomDetailInfo* record,
                                                       RespondErrorInfo* error) {
    return OnRecord(reply, record, error);
}

bool CMeetingMgrRespondProcess::OnQueryAllInstantMeeting(const std::string& reply, InstantRoomList* record,
                                                         RespondErrorInfo* error) {
    return OnRecord(reply, record, error);
}

// ---- Front manager ----------------------------------------------------------------------------

namespace {
const RequestSpec kCreateInstantMeeting = {&RequestApiUrl::INSTANT_MEETING, webrequest::REQUEST_POST, false,
                                           BodySource::Json, SenderKind::NeedToken, true};
const RequestSpec kQueryAllInstantMeeting = {&RequestApiUrl::INSTANT_MEETING, webrequest::REQUEST_GET, true,
                                             BodySource::None, SenderKind::NeedToken, true};
const RequestSpec kAddInstantMeetingUser = {&RequestApiUrl::ADD_INSTANT_MEETING_USER, webrequest::REQUEST_POST, true,
                                            BodySource::Json, SenderKind::NeedToken, true};
}  // namespace

uint32_t CMeetingFrontManager::CreateInstantMeeting(
    const RequestParam& param, std::function<void(uint32_t, const InstantRoomDetailInfo&)> callback) {
    return MakeRequest<InstantRoomDetailInfo>(kCreateInstantMeeting, param,
                                              &CMeetingMgrRespondProcess::OnCreateInstantMeeting, std::move(callback));
}

uint32_t CMeetingFrontManager::QueryAllInstantMeeting(const RequestParam& param,
                                                      std::function<void(uint32_t, const InstantRoomList&)> callback) {
    return MakeRequest<InstantRoomList>(kQueryAllInstantMeeting, param,
                                        &CMeetingMgrRespondProcess::OnQueryAllInstantMeeting, std::move(callback));
}

uint32_t CMeetingFrontManager::AddInstantMeetingUser(uint32_t roomId, const RequestParam& param,
                                                     std::function<void(uint32_t, const RespondInfo&)> callback) {
    RequestParam withRoom = param;
    char suffix[32];
    std::snprintf(suffix, sizeof(suffix), "/%u/users", roomId);
    withRoom.urlSuffix = suffix;
    return MakeRequest<RespondInfo>(kAddInstantMeetingUser, withRoom, &CMeetingMgrRespondProcess::OnAddInstantMeetingUser,
                                    std::move(callback));
}

}  // namespace meetingmanager
