// Who may do what in a meeting. Every user has a role (a code such as "presenter" or "admin"),
// every role a set of permission codes, and the room can grant or withdraw single permissions
// of single users. RolePermissionEngine holds the room's roles (shared with the message parser
// that builds them) and the per-user exceptions, and answers whether a user or a role may do a
// thing X, X being a RolePermission: the number of a permission code such as "KickUser".
//
// Permission numbers come from one process-wide table: number 0 is the empty code, 1 to 91 the
// codes the client knows ("Audio" ... "ConfigEnableAssistUser", "KickUser" is 67), and a code
// the room sends that is not listed yet is appended and keeps its number for the life of the
// process (an engine's Init keeps them: the numbers the screens hold keep their meaning across
// group-room switches). The table is safe to use from any thread; texts it hands out stay valid.
//
// A user may do X when the room granted X to that user, or, without a decision of the room for
// that user, when one of the user's roles has it, tried in this order: the user's own role; the
// roles "presenter" then "old_presenter" while the user presents (bDataState 2); "data_sharer"
// while the user shares data (bDataSharer 2); "admin" for a chair (bUserRight 3) or a manager
// (bManager 2); "super" for a super manager (bSuperManager 2). Users come from the data
// container's room users; user id 0 and a null user record mean the local user. Everything
// unknown (numbers outside the table, the empty code, unknown roles and users, an engine
// without roles) answers "not allowed".
//
// The engine itself is used on the conference core's main thread only; no lock.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "meetingcore/records/ConfRecords.h"
#include "meetingcore/records/PermissionRecords.h"

class CConfDataContainer;

// A permission and whether it is granted (true) or withdrawn.
typedef std::pair<RolePermission, bool> RolePermissionGrant;

// A room's decision for one user and one permission.
enum PermissionState : int32_t {
    PERMISSION_WITHDRAWN = 0,
    PERMISSION_GRANTED = 1,
    PERMISSION_BY_ROLE = 2,   // no decision of its own: the user's roles decide
};

class IRolePermissionEngine {
public:
    virtual ~IRolePermissionEngine() = default;
    // Whether the room's roles have arrived.
    virtual bool IsRolePermissionEngineCompleted() = 0;
    // The roles of the room that are system roles / meeting roles of the room's own (see
    // RolePermissionEngine); built once from the role list.
    virtual const std::list<std::string>& GetSystemRoleSet() = 0;
    virtual const std::list<std::string>& GetMeetingRoleSet() = 0;
    // The code of a number; null for the empty code, a number outside the table, or an engine
    // without container or roles.
    virtual const char* GetRolePermissionString(RolePermission permission) = 0;
    // Whether the role (null: the local user's) has the permission.
    virtual bool CheckRolePermission(RolePermission permission, const char* roleCode) = 0;
    // results[i] = whether the role has permissions[i]; the caller gives one byte per entry.
    // 0 for null results, an empty list or an unknown role.
    virtual int CheckRolePermission(uint8_t* results, const std::list<RolePermission>& permissions,
                                    const char* roleCode) = 0;
    // Whether the user (id 0: the local user) may do it. Pass ids as uint32_t: a plain 0 would
    // also name the null record of the next form.
    virtual bool CheckUserPermission(RolePermission permission, uint32_t userID) = 0;
    // The same for a user record (null: the local user).
    virtual bool CheckUserPermission(RolePermission permission, const RoomUserInfo* user) = 0;
    // results[i] = whether the user may do permissions[i]. 0 for null results or a user not in
    // the room; 1 for an empty list.
    virtual int CheckUserPermission(uint8_t* results, const std::list<RolePermission>& permissions,
                                    uint32_t userID) = 0;
    virtual int CheckUserPermission(uint8_t* results, const std::list<RolePermission>& permissions,
                                    const RoomUserInfo* user) = 0;
};

class RolePermissionEngine : public IRolePermissionEngine {
public:
    // Rebuilds the process-wide table with the known codes only; numbers appended since are
    // given out anew.
    static void InitRolePermissionStringTable();
    // The number of the code; a code not in the table is appended and gets the next number.
    static RolePermission GetRolePermission(const std::string& code);
    // Exactly "super" / exactly "presenter" or "old_presenter".
    static bool IsSupperManager(const std::string& roleCode);
    static bool IsPresenter(const std::string& roleCode);

    RolePermissionEngine() = default;
    RolePermissionEngine(const RolePermissionEngine&) = delete;
    RolePermissionEngine& operator=(const RolePermissionEngine&) = delete;
    ~RolePermissionEngine() override = default;

    // Serves this container (its room users): empty roles and tree; 0 for a null container.
    int Init(CConfDataContainer* container);
    // The room's roles and permission tree (shared, not copied); the engine is complete.
    void UpdateInitCompleted(const RoleInfoListPtr& roles, const RolePermissionMapPtr& tree);
    // Drops every user's exceptions.
    void Release();

    // Grants or withdraws a permission of a role (null: the local user's); 0 when the role is
    // unknown or the permission has no code.
    int UpdateRolePermission(const RolePermissionGrant& grant, const char* roleCode);
    // Each grant with a code, applied to each known role of the list; 0 for an empty list.
    int UpdateRolePermission(const std::list<RolePermissionGrant>& grants, const std::list<std::string>& roleCodes);
    static void UpdateRolePermission(std::set<std::string>& permissions, const std::string& code, bool granted);
    // The room changed a role's permission; nothing when the role is unknown.
    void OnUpdateRolePermission(const std::string& roleCode, const std::string& permissionCode, bool granted);
    // The room's decision for one user (PermissionState; other values change nothing).
    void OnUpdateUserPermission(uint32_t userID, const std::string& permissionCode, int32_t state);

    // For each entry whose byte is 2 (every entry when all is set): whether the role has it.
    int VerifyRolePermission(uint8_t* results, const std::list<RolePermission>& permissions, const RoleInfo& role,
                             bool all);
    // The room's decision for the user: PermissionState (PERMISSION_BY_ROLE when there is none).
    int32_t VerifyUserPermissionAward(RolePermission permission, uint32_t userID);
    // What the user's roles allow (the order at the top of this file); false for a null user.
    bool VerifyUserRolePermission(RolePermission permission, const RoomUserInfo* user);

    // The room's roles and permission tree as last given (null before Init).
    const RoleInfoListPtr& GetRoleInfoList() const { return m_roles; }
    const RolePermissionMapPtr& GetRolePermissionMap() const { return m_tree; }

    bool IsRolePermissionEngineCompleted() override;
    const std::list<std::string>& GetSystemRoleSet() override;
    const std::list<std::string>& GetMeetingRoleSet() override;
    const char* GetRolePermissionString(RolePermission permission) override;
    bool CheckRolePermission(RolePermission permission, const char* roleCode) override;
    int CheckRolePermission(uint8_t* results, const std::list<RolePermission>& permissions,
                            const char* roleCode) override;
    bool CheckUserPermission(RolePermission permission, uint32_t userID) override;
    bool CheckUserPermission(RolePermission permission, const RoomUserInfo* user) override;
    int CheckUserPermission(uint8_t* results, const std::list<RolePermission>& permissions,
                            uint32_t userID) override;
    int CheckUserPermission(uint8_t* results, const std::list<RolePermission>& permissions,
                            const RoomUserInfo* user) override;

private:
    bool HasRoles() const { return m_pContainer != nullptr && m_roles != nullptr; }
    RoleInfo* FindRole(const std::string& code) const;
    // The role code, or the local user's role for null.
    std::string RoleCodeOr(const char* roleCode) const;
    // Whether the role of that code has the permission code.
    bool RoleHas(const char* roleCode, const std::string& permissionCode) const;
    bool UserDecision(RolePermission permission, uint32_t userID, const RoomUserInfo* user);

    CConfDataContainer* m_pContainer = nullptr;
    std::list<std::string> m_lsSystemRole;
    std::list<std::string> m_lsMeetingRole;
    bool m_bInitCompleted = false;
    RoleInfoListPtr m_roles;
    RolePermissionMapPtr m_tree;
    std::map<uint32_t, std::map<std::string, bool>> m_mapUserPermission;
};
