#include "meetingcore/core/RolePermissionEngine.h"

#include <strings.h>
#include <vector>

#include "meetingcore/core/ConfDataContainer.h"
#include "meetingcore/records/RolePermissionTable.h"

namespace {

const std::string* PermissionCodeOf(RolePermission permission) {
    return meetingcore::RolePermissionTable::CodeOf(permission);
}

bool IsSystemRoleCode(const std::string& code, bool withDataSharer) {
    for (const char* name : {"old_presenter", "presenter", "admin", "super", "chairman"}) {
        if (strcasecmp(code.c_str(), name) == 0)
            return true;
    }
    return withDataSharer && strcasecmp(code.c_str(), "data_sharer") == 0;
}

bool RoleCodeListHolds(const std::list<std::string>& list, const std::string& text) {
    for (const std::string& entry : list) {
        if (entry == text)
            return true;
    }
    return false;
}

}  // namespace

void RolePermissionEngine::InitRolePermissionStringTable() {
    meetingcore::RolePermissionTable::Rebuild();
}

RolePermission RolePermissionEngine::GetRolePermission(const std::string& code) {
    return meetingcore::RolePermissionTable::NumberOf(code);
}

bool RolePermissionEngine::IsSupperManager(const std::string& roleCode) {
    return roleCode == "super";
}

bool RolePermissionEngine::IsPresenter(const std::string& roleCode) {
    return roleCode == "old_presenter" || roleCode == "presenter";
}

int RolePermissionEngine::Init(CConfDataContainer* container) {
    if (container == nullptr)
        return 0;
    // The table is not rebuilt: codes appended at run time keep their numbers.
    m_pContainer = container;
    m_roles = std::make_shared<std::list<RoleInfo>>();
    m_tree = std::make_shared<std::map<std::string, RolePermissionInfo>>();
    return 1;
}

void RolePermissionEngine::UpdateInitCompleted(const RoleInfoListPtr& roles, const RolePermissionMapPtr& tree) {
    m_roles = roles;
    m_tree = tree;
    m_bInitCompleted = true;
}

bool RolePermissionEngine::IsRolePermissionEngineCompleted() {
    return m_bInitCompleted;
}

void RolePermissionEngine::Release() {
    m_mapUserPermission.clear();
}

RoleInfo* RolePermissionEngine::FindRole(const std::string& code) const {
    if (m_roles == nullptr)
        return nullptr;
    for (RoleInfo& role : *m_roles) {
        if (role.code == code)
            return &role;
    }
    return nullptr;
}

std::string RolePermissionEngine::RoleCodeOr(const char* roleCode) const {
    if (roleCode != nullptr)
        return roleCode;
    const RoomUserInfo* local = m_pContainer != nullptr ? m_pContainer->GetUserManager().GetLocalUser() : nullptr;
    return local != nullptr ? local->strRole : std::string();
}

bool RolePermissionEngine::RoleHas(const char* roleCode, const std::string& permissionCode) const {
    const RoleInfo* role = FindRole(roleCode);
    return role != nullptr && role->permissions.count(permissionCode) != 0;
}

const char* RolePermissionEngine::GetRolePermissionString(RolePermission permission) {
    if (!HasRoles())
        return nullptr;
    const std::string* code = PermissionCodeOf(permission);
    return code != nullptr && !code->empty() ? code->c_str() : nullptr;
}

bool RolePermissionEngine::CheckRolePermission(RolePermission permission, const char* roleCode) {
    const char* code = GetRolePermissionString(permission);
    return code != nullptr && RoleHas(RoleCodeOr(roleCode).c_str(), code);
}

int RolePermissionEngine::CheckRolePermission(uint8_t* results, const std::list<RolePermission>& permissions,
                                              const char* roleCode) {
    if (!HasRoles() || results == nullptr || permissions.empty())
        return 0;
    const RoleInfo* role = FindRole(RoleCodeOr(roleCode));
    if (role == nullptr)
        return 0;
    return VerifyRolePermission(results, permissions, *role, true);
}

int RolePermissionEngine::VerifyRolePermission(uint8_t* results, const std::list<RolePermission>& permissions,
                                               const RoleInfo& role, bool all) {
    size_t i = 0;
    for (RolePermission permission : permissions) {
        if (all || results[i] == PERMISSION_BY_ROLE) {
            const std::string* code = PermissionCodeOf(permission);
            results[i] = code != nullptr && !code->empty() && role.permissions.count(*code) != 0 ? 1 : 0;
        }
        ++i;
    }
    return 1;
}

int32_t RolePermissionEngine::VerifyUserPermissionAward(RolePermission permission, uint32_t userID) {
    auto user = m_mapUserPermission.find(userID);
    const std::string* code = PermissionCodeOf(permission);
    if (user == m_mapUserPermission.end() || code == nullptr)
        return PERMISSION_BY_ROLE;
    auto decision = user->second.find(*code);
    if (decision == user->second.end())
        return PERMISSION_BY_ROLE;
    return decision->second ? PERMISSION_GRANTED : PERMISSION_WITHDRAWN;
}

bool RolePermissionEngine::VerifyUserRolePermission(RolePermission permission, const RoomUserInfo* user) {
    if (user == nullptr)
        return false;
    const std::string* code = PermissionCodeOf(permission);
    if (code == nullptr || code->empty())
        return false;
    if (RoleHas(user->strRole.c_str(), *code))
        return true;
    if (user->bDataState == 2 && (RoleHas("presenter", *code) || RoleHas("old_presenter", *code)))
        return true;
    if (user->bDataSharer == 2 && RoleHas("data_sharer", *code))
        return true;
    if ((user->bUserRight == 3 || user->bManager == 2) && RoleHas("admin", *code))
        return true;
    return user->bSuperManager == 2 && RoleHas("super", *code);
}

bool RolePermissionEngine::UserDecision(RolePermission permission, uint32_t userID, const RoomUserInfo* user) {
    switch (VerifyUserPermissionAward(permission, userID)) {
        case PERMISSION_GRANTED:
            return true;
        case PERMISSION_WITHDRAWN:
            return false;
        default:
            return VerifyUserRolePermission(permission, user);
    }
}

bool RolePermissionEngine::CheckUserPermission(RolePermission permission, uint32_t userID) {
    if (!HasRoles() || PermissionCodeOf(permission) == nullptr)
        return false;
    CUserManager& users = m_pContainer->GetUserManager();
    if (userID == 0)
        userID = users.GetLocalUserID();
    return UserDecision(permission, userID, users.GetUserObj(userID));
}

bool RolePermissionEngine::CheckUserPermission(RolePermission permission, const RoomUserInfo* user) {
    if (user == nullptr)
        return CheckUserPermission(permission, 0u);
    if (!HasRoles() || PermissionCodeOf(permission) == nullptr)
        return false;
    return UserDecision(permission, user->dwUserID, user);
}

int RolePermissionEngine::CheckUserPermission(uint8_t* results, const std::list<RolePermission>& permissions,
                                              uint32_t userID) {
    if (m_pContainer == nullptr)
        return 0;
    CUserManager& users = m_pContainer->GetUserManager();
    const RoomUserInfo* user = users.GetUserObj(userID != 0 ? userID : users.GetLocalUserID());
    if (user == nullptr)
        return 0;
    return CheckUserPermission(results, permissions, user);
}

int RolePermissionEngine::CheckUserPermission(uint8_t* results, const std::list<RolePermission>& permissions,
                                              const RoomUserInfo* user) {
    if (user == nullptr || m_pContainer == nullptr || (results == nullptr && !permissions.empty()))
        return 0;
    size_t i = 0;
    for (RolePermission permission : permissions)
        results[i++] = UserDecision(permission, user->dwUserID, user) ? 1 : 0;
    return 1;
}

int RolePermissionEngine::UpdateRolePermission(const RolePermissionGrant& grant, const char* roleCode) {
    const char* code = GetRolePermissionString(grant.first);
    if (code == nullptr)
        return 0;
    RoleInfo* role = FindRole(RoleCodeOr(roleCode));
    if (role == nullptr)
        return 0;
    UpdateRolePermission(role->permissions, code, grant.second);
    return 1;
}

int RolePermissionEngine::UpdateRolePermission(const std::list<RolePermissionGrant>& grants,
                                               const std::list<std::string>& roleCodes) {
    if (!HasRoles() || grants.empty() || roleCodes.empty())
        return 0;
    for (const std::string& roleCode : roleCodes) {
        RoleInfo* role = FindRole(roleCode);
        if (role == nullptr)
            continue;
        for (const RolePermissionGrant& grant : grants) {
            if (const char* code = GetRolePermissionString(grant.first))
                UpdateRolePermission(role->permissions, code, grant.second);
        }
    }
    return 1;
}

void RolePermissionEngine::UpdateRolePermission(std::set<std::string>& permissions, const std::string& code,
                                                bool granted) {
    if (granted)
        permissions.insert(code);
    else
        permissions.erase(code);
}

void RolePermissionEngine::OnUpdateRolePermission(const std::string& roleCode, const std::string& permissionCode,
                                                  bool granted) {
    if (RoleInfo* role = FindRole(roleCode))
        UpdateRolePermission(role->permissions, permissionCode, granted);
}

void RolePermissionEngine::OnUpdateUserPermission(uint32_t userID, const std::string& permissionCode, int32_t state) {
    std::map<std::string, bool>& decisions = m_mapUserPermission[userID];
    if (state == PERMISSION_GRANTED || state == PERMISSION_WITHDRAWN)
        decisions[permissionCode] = state == PERMISSION_GRANTED;
    else if (state == PERMISSION_BY_ROLE)
        decisions.erase(permissionCode);
}

const std::list<std::string>& RolePermissionEngine::GetSystemRoleSet() {
    if (m_lsSystemRole.empty() && m_roles != nullptr) {
        for (const RoleInfo& role : *m_roles) {
            if (IsSystemRoleCode(role.code, false))
                m_lsSystemRole.push_back(role.code);
        }
    }
    return m_lsSystemRole;
}

const std::list<std::string>& RolePermissionEngine::GetMeetingRoleSet() {
    if (!m_lsMeetingRole.empty() || m_roles == nullptr)
        return m_lsMeetingRole;
    for (const RoleInfo& role : *m_roles) {
        if (!IsSystemRoleCode(role.code, true))
            m_lsMeetingRole.push_back(role.code);
        else if (!RoleCodeListHolds(m_lsSystemRole, role.code))
            m_lsSystemRole.push_back(role.code);
    }
    return m_lsMeetingRole;
}
