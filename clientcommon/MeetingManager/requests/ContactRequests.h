// Contact groups and the user lists behind them: records and readers. The requests are
// methods of CMeetingFrontManager (defined in ContactRequests.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "clientcommon/MeetingManager/MeetingMgrDefine.h"

namespace meetingmanager {

// One contact user.
struct OnlineUserInfo {
    int32_t ID = 0;
    int32_t deptId = 0;
    uint32_t sortId = 0;
    std::wstring name;
    std::wstring nickname;
    std::wstring depName;
    uint32_t typeFlag = 0;  // a ContactUserType
    uint32_t status = 0;
};

struct OnlineUserList {
    RespondInfo rep;
    std::vector<OnlineUserInfo> userList;
};

// Kind of a contact group as the reader stores it.
enum ContactGroupKind : uint32_t {
    ContactGroupCollection = 0,
    ContactGroupGroup = 1,
    ContactGroupExternal = 2,
    // A "type" text the client does not know.
    ContactGroupUnknown = 0xFFFFFFFFu,
};

// One contact group.
struct GroupInfo {
    int32_t ID = 0;
    std::wstring name;
    uint32_t type = ContactGroupUnknown;  // a ContactGroupKind
    int32_t count = 0;
    std::vector<uint32_t> userList;
};

struct GroupList {
    RespondInfo rep;
    std::vector<GroupInfo> groupList;
    int32_t totalCount = 0;
};

namespace ZBMMJsonToParam {

// A "result" array of users: an element counts when it is an object with the texts
// "displayName" and "userName" and the integer "userId"; others are passed over. A "result"
// that is not an array makes the record invalid (resCode -1); a reply without it leaves the
// record as it is.
OnlineUserList* Format(const std::string& reply, OnlineUserList* list, ContactUserType type);

// A "result" array of groups: an element counts when it has the text "name", the integer
// "id" and the text "type". Same rules for "result" as the user list.
GroupList* Format(const std::string& reply, GroupList* list);

}  // namespace ZBMMJsonToParam

}  // namespace meetingmanager
