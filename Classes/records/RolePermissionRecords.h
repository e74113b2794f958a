// The meeting's roles and permissions as the app holds them: a role with the permission codes it
// carries, the definition of one permission (its number, code, parent and sub-permissions), and
// one permission switched on or off. The role-permission engine adaptor converts them to and
// from the conference core's RoleInfo, RolePermissionInfo and (number, flag) pairs. Record rules:
// ClientConfigRecords.h.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>

// One role of the meeting's role table.
class RoleInfoObj {
public:
    std::string code;                   // "presenter", "admin", "super", ... or a meeting's own role
    std::set<std::string> permissions;  // the permission codes the role carries
};

// The definition of one permission.
class RolePermissionInfoObj {
public:
    RolePermissionInfoObj() = default;
    RolePermissionInfoObj(int64_t type, std::string permissionCode, std::string parentCode)
        : rolePermissionType(type), code(std::move(permissionCode)), parent(std::move(parentCode)) {}

    int64_t rolePermissionType = 0;  // the permission number
    std::string code;
    std::string parent;              // empty for a top-level permission
    std::set<std::string> sub;       // codes of the permissions under this one
};

// One permission granted (status true) or withdrawn.
class RolePermissionDataObj {
public:
    int64_t rolePermissionType = 0;
    bool status = false;
};
