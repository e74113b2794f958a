// The company's department tree and its users: records and readers. The requests are methods
// of CMeetingFrontManager (defined in DepartmentRequests.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "clientcommon/MeetingManager/MeetingMgrDefine.h"
#include "clientcommon/MeetingManager/requests/ContactRequests.h"

namespace meetingmanager {

struct DeptInfo {
    int32_t ID = 0;
    std::wstring name;
    int32_t parent_id = 0;
};

// One department with its sub-departments in reply order. A node owns its children.
struct DeptNode {
    DeptInfo data;
    std::vector<DeptNode> children;
};

struct DeptList {
    RespondInfo rep;
    DeptNode root;
    int32_t totalCount = 0;
    int32_t totalUserCount = 0;
};

struct PageUserList {
    RespondInfo rep;
    int32_t currentPage = 0;
    int32_t pageSize = 0;
    int32_t totalRowsAmount = 0;
    std::vector<OnlineUserInfo> userList;
};

// How many levels of "subDepartments" the tree reader follows below the root. A reply nested
// deeper is refused as a whole (resCode -1, empty tree) rather than read in part.
constexpr int kMaxDeptTreeDepth = 128;

namespace ZBMMJsonToParam {

// The tree under "result". A root lacking the integer "depId", the text "depName" or the
// integer "parentDepId", or a tree deeper than kMaxDeptTreeDepth, makes the record invalid.
DeptList* Format(const std::string& reply, DeptList* list);

// A page of company users under "result" ("currentPage", "pageSize", "totalRowsAmount",
// "items"). Users carry typeFlag ContactUserCompany and their "depId".
PageUserList* Format(const std::string& reply, PageUserList* page);

}  // namespace ZBMMJsonToParam

}  // namespace meetingmanager
