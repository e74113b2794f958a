#include "clientcommon/MeetingManager/requests/DepartmentRequests.h"

#include "clientcommon/MeetingManager/MeetingFrontManager.h"
#include "clientcommon/MeetingManager/requests/JsonRead.h"

namespace meetingmanager {

namespace rf = jsonread;

namespace {

const RequestSpec kDepartments = {&RequestApiUrl::QUERY_COMPANY_DEPARTMENTS, webrequest::REQUEST_GET, false,
                                  BodySource::None,                          SenderKind::NeedToken,   true};
const RequestSpec kDeptUsers = {&RequestApiUrl::QUERY_DEPARTMENTS_USERS, webrequest::REQUEST_GET, true,
                                BodySource::None,                        SenderKind::NeedToken,   true};
const RequestSpec kCompanyUsers = {&RequestApiUrl::QUERY_COMPANY_USERS, webrequest::REQUEST_GET, true,
                                   BodySource::None,                    SenderKind::NeedToken,   true};

bool IsDepartment(const rf::Value& v) {
    return rf::Int(v, "depId", nullptr) && rf::Text(v, "depName", nullptr) && rf::Int(v, "parentDepId", nullptr);
}

// Reads one department and, level by level, its sub-departments into node. An element that is
// not a department leaves its node as it was (still a child of its parent). False when the
// tree goes deeper than kMaxDeptTreeDepth levels below the root.
bool GetSubDepartments(const rf::Value& value, DeptNode* node, int depth) {
    if (!node || !value.IsObject() || !IsDepartment(value)) return true;
    rf::Int(value, "depId", &node->data.ID);
    rf::Int(value, "parentDepId", &node->data.parent_id);
    rf::WideText(value, "depName", &node->data.name);
    const rf::Value* subs = rf::Find(value, "subDepartments");
    if (!subs || !subs->IsArray() || subs->Empty()) return true;
    if (depth >= kMaxDeptTreeDepth) return false;
    node->children.reserve(subs->Size());
    for (const rf::Value& e : subs->GetArray()) {
        node->children.emplace_back();
        if (!GetSubDepartments(e, &node->children.back(), depth + 1)) return false;
    }
    return true;
}

}  // namespace

RequestParam& RequestParam::BuildForQueryCompanyUser(uint32_t currentPage, uint32_t pageSize) {
    urlSuffix = "?currentPage=" + std::to_string(currentPage) + "&pageSize=" + std::to_string(pageSize);
    return *this;
}

namespace ZBMMJsonToParam {

DeptList* Format(const std::string& reply, DeptList* list) {
    if (!list) return list;
    rapidjson::Document doc;
    const rf::Value* result = rf::RootMember(reply, &doc, "result");
    if (!result) return list;
    if (!result->IsObject() || !IsDepartment(*result)) {
        list->rep.resCode = -1;
        return list;
    }
    DeptNode tree;
    if (!GetSubDepartments(*result, &tree, 0)) {
        list->rep.resCode = -1;  // nested beyond any real organisation: refused whole
        return list;
    }
    list->root = std::move(tree);
    return list;
}

PageUserList* Format(const std::string& reply, PageUserList* page) {
    if (!page) return page;
    rapidjson::Document doc;
    const rf::Value* result = rf::RootMember(reply, &doc, "result");
    if (!result) return page;
    int32_t current = 0, size = 0, rows = 0;
    const rf::Value* items = rf::Find(*result, "items");
    if (!result->IsObject() || !rf::Int(*result, "currentPage", &current) || !items ||
        !rf::Int(*result, "pageSize", &size) || !rf::Int(*result, "totalRowsAmount", &rows)) {
        page->rep.resCode = -1;
        return page;
    }
    page->currentPage = current;
    page->pageSize = size;
    page->totalRowsAmount = rows;
    if (!items->IsArray()) return page;
    for (const rf::Value& e : items->GetArray()) {
        OnlineUserInfo user;
        if (!rf::Int(e, "depId", &user.deptId) || !rf::WideText(e, "displayName", &user.nickname) ||
            !rf::Int(e, "userId", &user.ID) || !rf::WideText(e, "userName", &user.name))
            continue;
        rf::Uint(e, "sorting", &user.sortId);
        user.typeFlag = ContactUserCompany;
        page->userList.push_back(std::move(user));
    }
    return page;
}

}  // namespace ZBMMJsonToParam

uint32_t CMeetingFrontManager::QueryDeptInfo(std::function<void(uint32_t, const DeptList&)> callback) {
    return MakeRequest<DeptList>(kDepartments, RequestParam(), &CMeetingMgrRespondProcess::OnQueryDeptInfo,
                                 std::move(callback));
}

uint32_t CMeetingFrontManager::QueryDeptUser(uint32_t deptId,
                                             std::function<void(uint32_t, const OnlineUserList&)> callback) {
    RequestParam p;
    p.urlSuffix = rf::NumberPath(deptId, "/users");
    return MakeRequest<OnlineUserList>(kDeptUsers, p, &CMeetingMgrRespondProcess::OnQueryDeptUser,
                                       std::move(callback));
}

uint32_t CMeetingFrontManager::QueryCompanyUser(const RequestParam& param,
                                                std::function<void(uint32_t, const PageUserList&)> callback) {
    return MakeRequest<PageUserList>(kCompanyUsers, param, &CMeetingMgrRespondProcess::OnQueryCompanyUser,
                                     std::move(callback));
}

}  // namespace meetingmanager
