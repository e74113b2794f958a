#include "clientcommon/MeetingManager/requests/ContactRequests.h"


#include "clientcommon/MeetingManager/MeetingFrontManager.h"
#include "clientcommon/MeetingManager/requests/JsonRead.h"

namespace meetingmanager {

namespace rf = jsonread;

namespace {

const RequestSpec kQueryGroups = {&RequestApiUrl::GROUPS, webrequest::REQUEST_GET, true,
                                  BodySource::None,       SenderKind::NeedToken,   true};
const RequestSpec kCreateGroup = {&RequestApiUrl::GROUPS, webrequest::REQUEST_POST, false,
                                  BodySource::Json,       SenderKind::NeedToken,    true};
const RequestSpec kRemoveGroup = {&RequestApiUrl::GROUPS, webrequest::REQUEST_DELETE, true,
                                  BodySource::None,       SenderKind::NeedToken,      true};
const RequestSpec kModifyGroup = {&RequestApiUrl::GROUPS, webrequest::REQUEST_PUT, true,
                                  BodySource::Json,       SenderKind::NeedToken,   true};
const RequestSpec kAddGroupUser = {&RequestApiUrl::GROUPS, webrequest::REQUEST_POST, true,
                                   BodySource::Json,       SenderKind::NeedToken,    true};
const RequestSpec kRemoveGroupUser = {&RequestApiUrl::GROUPS, webrequest::REQUEST_DELETE, true,
                                      BodySource::Json,       SenderKind::NeedToken,      true};
const RequestSpec kExternalUsers = {&RequestApiUrl::QUERY_COMPANY_USERS, webrequest::REQUEST_POST, false,
                                    BodySource::None,                    SenderKind::NeedToken,    true};

// "[5,6,7]"; the empty text for no numbers.
std::string NumberList(const std::vector<uint32_t>& numbers) {
    if (numbers.empty()) return std::string();
    std::string out = "[";
    for (size_t i = 0; i < numbers.size(); ++i) {
        if (i) out += ',';
        out += std::to_string(numbers[i]);
    }
    return out + "]";
}

// A copy of the parameter whose suffix is the group path "/<paramId>" plus tail.
RequestParam GroupPath(const RequestParam& param, const char* tail) {
    RequestParam p = param;
    p.urlSuffix = rf::NumberPath(param.paramId, tail);
    return p;
}

// The "result" array of a list reply; null when there is none. A "result" of another kind
// marks the list invalid, a reply without one leaves it as it is.
const rf::Value* ResultArray(const std::string& reply, rapidjson::Document* doc, RespondInfo* rep) {
    const rf::Value* result = rf::RootMember(reply, doc, "result");
    if (!result || result->IsArray()) return result;
    rep->resCode = -1;
    return nullptr;
}

}  // namespace

// Builders.

RequestParam& RequestParam::BuildForQueryGroupInfo(QueryContactGroupType kind) {
    switch (kind) {
    case QueryContactGroupCollection: urlSuffix = "?type=Collection"; break;
    case QueryContactGroupGroup: urlSuffix = "?type=Group"; break;
    case QueryContactGroupExternal: urlSuffix = "?type=External"; break;
    default: urlSuffix.clear(); break;
    }
    return *this;
}

RequestParam& RequestParam::BuildForQueryGroupUser(uint32_t groupId) {
    // Group numbers are unsigned: 4294967295 stays itself rather than turning into -1.
    urlSuffix = rf::NumberPath(groupId, "/users");
    return *this;
}

RequestParam& RequestParam::BuildForCreateUserGroup(const std::string& name, const std::vector<uint32_t>& userIds,
                                                    const std::string& type) {
    rapidjson::Document doc(rapidjson::kObjectType);
    auto& a = doc.GetAllocator();
    if (!userIds.empty()) doc.AddMember("userIds", rf::UintArray(userIds, a), a);
    if (!name.empty()) doc.AddMember("name", rf::TextValue(name, a), a);
    doc.AddMember("type", rf::TextValue(type, a), a);
    jsonText = JsonToString(doc);
    return *this;
}

RequestParam& RequestParam::BuildForModifyUserGroup(uint32_t groupId, const std::string& name,
                                                    const std::vector<uint32_t>& userIds) {
    paramId = groupId;
    rapidjson::Document doc(rapidjson::kObjectType);
    auto& a = doc.GetAllocator();
    if (!userIds.empty()) doc.AddMember("userIds", rf::UintArray(userIds, a), a);
    if (!name.empty()) doc.AddMember("name", rf::TextValue(name, a), a);
    jsonText = JsonToString(doc);
    return *this;
}

RequestParam& RequestParam::BuildForAddGroupUser(uint32_t groupId, const std::vector<uint32_t>& userIds) {
    paramId = groupId;
    jsonText = NumberList(userIds);
    return *this;
}

RequestParam& RequestParam::BuildForRemoveGroupUser(uint32_t groupId, const std::vector<uint32_t>& userIds) {
    return BuildForAddGroupUser(groupId, userIds);
}

// Readers.

namespace ZBMMJsonToParam {

OnlineUserList* Format(const std::string& reply, OnlineUserList* list, ContactUserType type) {
    if (!list) return list;
    rapidjson::Document doc;
    const rf::Value* result = ResultArray(reply, &doc, &list->rep);
    if (!result) return list;
    for (const rf::Value& e : result->GetArray()) {
        OnlineUserInfo user;
        if (!rf::WideText(e, "displayName", &user.nickname) || !rf::Int(e, "userId", &user.ID) ||
            !rf::WideText(e, "userName", &user.name))
            continue;
        rf::Uint(e, "sorting", &user.sortId);
        user.typeFlag = type;
        list->userList.push_back(std::move(user));
    }
    return list;
}

GroupList* Format(const std::string& reply, GroupList* list) {
    if (!list) return list;
    rapidjson::Document doc;
    const rf::Value* result = ResultArray(reply, &doc, &list->rep);
    if (!result) return list;
    for (const rf::Value& e : result->GetArray()) {
        GroupInfo group;
        std::string type;
        if (!rf::WideText(e, "name", &group.name) || !rf::Int(e, "id", &group.ID) || !rf::Text(e, "type", &type))
            continue;
        if (type == "Collection")
            group.type = ContactGroupCollection;
        else if (type == "Group")
            group.type = ContactGroupGroup;
        else if (type == "External")
            group.type = ContactGroupExternal;
        rf::Int(e, "userNum", &group.count);
        list->groupList.push_back(std::move(group));
    }
    return list;
}

}  // namespace ZBMMJsonToParam

// Handlers.

namespace {
bool UserList(CMeetingMgrRespondProcess* rp, const std::string& reply, OnlineUserList* list, RespondErrorInfo* error,
              ContactUserType type) {
    if (!list) return false;
    if (rp->OnRespondInfo(reply, &list->rep, error)) ZBMMJsonToParam::Format(reply, list, type);
    return true;
}
}  // namespace

bool CMeetingMgrRespondProcess::OnQueryCollectionUser(const std::string& reply, OnlineUserList* list,
                                                      RespondErrorInfo* error) {
    return UserList(this, reply, list, error, ContactUserCollection);
}

bool CMeetingMgrRespondProcess::OnQueryGroupUser(const std::string& reply, OnlineUserList* list,
                                                 RespondErrorInfo* error) {
    return UserList(this, reply, list, error, ContactUserGroup);
}

bool CMeetingMgrRespondProcess::OnQueryExternalUser(const std::string& reply, OnlineUserList* list,
                                                    RespondErrorInfo* error) {
    return UserList(this, reply, list, error, ContactUserExternal);
}

bool CMeetingMgrRespondProcess::OnQueryDeptUser(const std::string& reply, OnlineUserList* list,
                                                RespondErrorInfo* error) {
    return UserList(this, reply, list, error, ContactUserDepartment);
}

// Requests.

uint32_t CMeetingFrontManager::QueryCollectionUser(const RequestParam& param,
                                                   std::function<void(uint32_t, const OnlineUserList&)> callback) {
    return MakeRequest<OnlineUserList>(kQueryGroups, param, &CMeetingMgrRespondProcess::OnQueryCollectionUser,
                                       std::move(callback));
}

uint32_t CMeetingFrontManager::QueryGroupInfo(const RequestParam& param,
                                              std::function<void(uint32_t, const GroupList&)> callback) {
    return MakeRequest<GroupList>(kQueryGroups, param, &CMeetingMgrRespondProcess::OnQueryGroupInfo,
                                  std::move(callback));
}

uint32_t CMeetingFrontManager::QueryGroupUser(const RequestParam& param,
                                              std::function<void(uint32_t, const OnlineUserList&)> callback) {
    return MakeRequest<OnlineUserList>(kQueryGroups, param, &CMeetingMgrRespondProcess::OnQueryGroupUser,
                                       std::move(callback));
}

uint32_t CMeetingFrontManager::CreateUserGroup(const RequestParam& param,
                                               std::function<void(uint32_t, const RespondInfo&)> callback) {
    return MakeRequest<RespondInfo>(kCreateGroup, param, &CMeetingMgrRespondProcess::OnCreateUserGroup,
                                    std::move(callback));
}

uint32_t CMeetingFrontManager::RemoveUserGroup(uint32_t groupId,
                                               std::function<void(uint32_t, const RespondInfo&)> callback) {
    RequestParam p;
    p.paramId = groupId;
    return MakeRequest<RespondInfo>(kRemoveGroup, GroupPath(p, ""), &CMeetingMgrRespondProcess::OnRemoveUserGroup,
                                    std::move(callback));
}

uint32_t CMeetingFrontManager::ModifyUserGroup(const RequestParam& param,
                                               std::function<void(uint32_t, const RespondInfo&)> callback) {
    return MakeRequest<RespondInfo>(kModifyGroup, GroupPath(param, ""),
                                    &CMeetingMgrRespondProcess::OnModifyUserGroup, std::move(callback));
}

uint32_t CMeetingFrontManager::AddGroupUser(const RequestParam& param,
                                            std::function<void(uint32_t, const RespondInfo&)> callback) {
    return MakeRequest<RespondInfo>(kAddGroupUser, GroupPath(param, "/users"),
                                    &CMeetingMgrRespondProcess::OnAddGroupUser, std::move(callback));
}

uint32_t CMeetingFrontManager::RemoveGroupUser(const RequestParam& param,
                                               std::function<void(uint32_t, const RespondInfo&)> callback) {
    return MakeRequest<RespondInfo>(kRemoveGroupUser, GroupPath(param, "/users"),
                                    &CMeetingMgrRespondProcess::OnRemoveGroupUser, std::move(callback));
}

uint32_t CMeetingFrontManager::QueryExternalUser(std::function<void(uint32_t, const OnlineUserList&)> callback) {
    return MakeRequest<OnlineUserList>(kExternalUsers, RequestParam(), &CMeetingMgrRespondProcess::OnQueryExternalUser,
                                       std::move(callback));
}

}  // namespace meetingmanager
