// Records of the room's role-permission model and of simultaneous interpretation, as the
// room server announces them: roles with the permission codes granted to them, the tree of
// permission codes, and the interpreters with their languages.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>

// The number that stands for a permission code (its index in the process-wide code table).
typedef uint32_t RolePermission;

// One role of the room and the permission codes granted to it.
struct RoleInfo {
    std::string code;
    std::set<std::string> permissions;
};

// One node of the permission tree.
struct RolePermissionInfo {
    RolePermission rolePermissionType = 0;
    std::string code;
    std::string parent;          // code of the parent permission; empty at the top
    std::set<std::string> sub;   // codes of the sub-permissions
};

// The room's roles in room order, and its permission tree by code; the message parser builds
// them, the role-permission engine and the bridge share them.
typedef std::shared_ptr<std::list<RoleInfo>> RoleInfoListPtr;
typedef std::shared_ptr<std::map<std::string, RolePermissionInfo>> RolePermissionMapPtr;

// A language an interpreter works from or into.
struct TranslateLanguage {
    std::string lan_code;
    std::string lan_desc;
};

// One interpreter of the room.
struct TranslateInfo {
    TranslateLanguage src_lan;
    TranslateLanguage dst_lan;
    uint32_t user_id = 0;
};
