#include "Adaptor/RolePermissionEngineManager/RolePermissionEngineAdaptor.h"

#include <cstdint>
#include <list>

#include "Classes/records/RecordConverters.h"
#include "meetingcore/core/ConfDataContainer.h"

namespace {

const char* RoleText(const RolePermissionEngineAdaptor::Role& role) {
    return role.has_value() ? role->c_str() : nullptr;
}

// A record's user id as the core's 32-bit one; none beyond 32 bits, which no room user has and
// which, cut short, would name another user (or, as 0, the local user).
std::optional<int32_t> RecordUserId(const RoomUserInfoObj* user) {
    if (user == nullptr || user->dwUserID > UINT32_MAX) return std::nullopt;
    return static_cast<int32_t>(static_cast<uint32_t>(user->dwUserID));
}

bool FillResults(int answer, std::vector<uint8_t>& bytes, std::vector<int64_t>* out) {
    if (answer == 0) return false;
    ConvertPermissionResultToNumberArray(bytes, out);
    return true;
}

}  // namespace

RolePermissionEngine* RolePermissionEngineAdaptor::rolePermissionEngine() const {
    if (m_engine != nullptr) return m_engine;
    return CConfDataContainer::getInstance().GetRolePermissionEngine();
}

bool RolePermissionEngineAdaptor::isRolePermissionEngineCompleted() const {
    RolePermissionEngine* engine = rolePermissionEngine();
    return engine != nullptr && engine->IsRolePermissionEngineCompleted();
}

RolePermissionEngine* RolePermissionEngineAdaptor::ReadyEngine() const {
    RolePermissionEngine* engine = rolePermissionEngine();
    return engine != nullptr && engine->IsRolePermissionEngineCompleted() ? engine : nullptr;
}

RoleInfoObjList RolePermissionEngineAdaptor::getRoleInfoList() const {
    RoleInfoObjList result;
    RolePermissionEngine* engine = rolePermissionEngine();
    if (engine == nullptr || engine->GetRoleInfoList() == nullptr) return result;
    const std::list<RoleInfo> copy = *engine->GetRoleInfoList();
    for (const RoleInfo& role : copy) {
        auto obj = std::make_shared<RoleInfoObj>();
        ConvertRoleInfoToRoleInfoObj(role, obj.get());
        result.push_back(obj);
    }
    return result;
}

RolePermissionInfoObjDict RolePermissionEngineAdaptor::getRolePermissionInfoMap() const {
    RolePermissionInfoObjDict result;
    RolePermissionEngine* engine = rolePermissionEngine();
    if (engine == nullptr || engine->GetRolePermissionMap() == nullptr) return result;
    const std::map<std::string, RolePermissionInfo> copy = *engine->GetRolePermissionMap();
    ConvertPermissionInfoMapToPermissionInfoObjDict(copy, &result);
    return result;
}

std::optional<std::string> RolePermissionEngineAdaptor::getRolePermissionStringWithType(int64_t permission) const {
    RolePermissionEngine* engine = ReadyEngine();
    if (engine == nullptr) return std::nullopt;
    const char* name = engine->GetRolePermissionString(PermissionFromNumber(permission));
    if (name == nullptr || *name == '\0') return std::nullopt;
    std::string text;
    if (!ConvertStdStringToNSString(name, &text)) return std::nullopt;
    return text;
}

bool RolePermissionEngineAdaptor::checkRolePermissionWithType(int64_t permission, const Role& role) const {
    RolePermissionEngine* engine = ReadyEngine();
    return engine != nullptr && engine->CheckRolePermission(PermissionFromNumber(permission), RoleText(role));
}

bool RolePermissionEngineAdaptor::checkUserPermissionWithType(int64_t permission, int32_t userID) const {
    RolePermissionEngine* engine = ReadyEngine();
    if (engine == nullptr) return false;
    // The engine keeps the room's decisions for a user after the user has left and lets them
    // answer before it looks the user up; a user not in the meeting holds nothing.
    CUserManager& users = CConfDataContainer::getInstance().GetUserManager();
    const uint32_t id = userID != 0 ? static_cast<uint32_t>(userID) : users.GetLocalUserID();
    if (users.GetUserObj(id) == nullptr) return false;
    return engine->CheckUserPermission(PermissionFromNumber(permission), static_cast<uint32_t>(userID));
}

bool RolePermissionEngineAdaptor::checkUserPermissionWithType(int64_t permission, const RoomUserInfoObj* user) const {
    const std::optional<int32_t> id = RecordUserId(user);
    return id.has_value() && checkUserPermissionWithType(permission, *id);
}

bool RolePermissionEngineAdaptor::checkRolePermissionWithRet(std::vector<int64_t>* out,
                                                             const std::vector<int64_t>& permissions,
                                                             const Role& role) const {
    if (out == nullptr) return false;
    out->clear();
    RolePermissionEngine* engine = ReadyEngine();
    if (engine == nullptr || permissions.empty()) return false;
    std::list<RolePermission> asked;
    ConvertNumberArrayToPermissionVector(&permissions, asked);
    std::vector<uint8_t> bytes(asked.size(), 0);
    return FillResults(engine->CheckRolePermission(bytes.data(), asked, RoleText(role)), bytes, out);
}

bool RolePermissionEngineAdaptor::checkUserPermissionWithRet(std::vector<int64_t>* out,
                                                             const std::vector<int64_t>& permissions,
                                                             int32_t userID) const {
    if (out == nullptr) return false;
    out->clear();
    RolePermissionEngine* engine = ReadyEngine();
    if (engine == nullptr || permissions.empty()) return false;
    std::list<RolePermission> asked;
    ConvertNumberArrayToPermissionVector(&permissions, asked);
    std::vector<uint8_t> bytes(asked.size(), 0);
    return FillResults(engine->CheckUserPermission(bytes.data(), asked, static_cast<uint32_t>(userID)), bytes, out);
}

bool RolePermissionEngineAdaptor::checkUserPermissionWithRet(std::vector<int64_t>* out,
                                                             const std::vector<int64_t>& permissions,
                                                             const RoomUserInfoObj* user) const {
    const std::optional<int32_t> id = RecordUserId(user);
    if (!id.has_value()) {
        if (out != nullptr) out->clear();
        return false;
    }
    return checkUserPermissionWithRet(out, permissions, *id);
}

void RolePermissionEngineAdaptor::updateInitCompletedWithRoleInfoList(const RoleInfoObjList& roles,
                                                                      const RolePermissionInfoObjDict& map) {
    RolePermissionEngine* engine = rolePermissionEngine();
    if (engine == nullptr) return;
    auto coreRoles = std::make_shared<std::list<RoleInfo>>();
    auto coreMap = std::make_shared<std::map<std::string, RolePermissionInfo>>();
    ConvertRoleInfoObjArrayToRoleInfoList(&roles, *coreRoles);
    ConvertPermissionInfoObjDictToPermissionInfoMap(&map, *coreMap);
    engine->UpdateInitCompleted(coreRoles, coreMap);
}

bool RolePermissionEngineAdaptor::updateRolePermissionWithRolePermissionData(const RolePermissionDataObj* data,
                                                                             const Role& role) {
    RolePermissionEngine* engine = ReadyEngine();
    RolePermissionGrant grant;
    if (engine == nullptr || !ConvertRolePermissionDataObjToPair(data, grant)) return false;
    return engine->UpdateRolePermission(grant, RoleText(role)) != 0;
}

bool RolePermissionEngineAdaptor::updateRolePermissionWithMultiRolePermissionData(
    const RolePermissionDataObjList& data, const std::vector<std::string>& roles) {
    RolePermissionEngine* engine = ReadyEngine();
    if (engine == nullptr || data.empty() || roles.empty()) return false;
    std::list<RolePermissionGrant> grants;
    std::list<std::string> codes;
    ConvertRolePermissionDataObjArrayToPairVector(&data, grants);
    ConvertStringArrayToStringList(&roles, codes);
    if (grants.empty()) return false;
    return engine->UpdateRolePermission(grants, codes) != 0;
}

std::vector<std::string> RolePermissionEngineAdaptor::getSystemRoleSet() const {
    std::vector<std::string> result;
    if (RolePermissionEngine* engine = rolePermissionEngine()) {
        const std::list<std::string> copy = engine->GetSystemRoleSet();
        ConvertStringVectorToStringArray(copy, &result);
    }
    return result;
}

std::vector<std::string> RolePermissionEngineAdaptor::getMeetingRoleSet() const {
    std::vector<std::string> result;
    if (RolePermissionEngine* engine = rolePermissionEngine()) {
        const std::list<std::string> copy = engine->GetMeetingRoleSet();
        ConvertStringVectorToStringArray(copy, &result);
    }
    return result;
}

void RolePermissionEngineAdaptor::initRolePermissionStringTable() {
    RolePermissionEngine::InitRolePermissionStringTable();
}

int64_t RolePermissionEngineAdaptor::getRolePermissionWithPer(const std::string& name) {
    return RolePermissionEngine::GetRolePermission(name);
}

bool RolePermissionEngineAdaptor::isSupperManagerWithRole(const std::string& role) {
    return RolePermissionEngine::IsSupperManager(role);
}

bool RolePermissionEngineAdaptor::isManagerWithRole(const std::string& role) {
    return RolePermissionEngine::IsSupperManager(role);
}

bool RolePermissionEngineAdaptor::isPresenterWithRole(const std::string& role) {
    return RolePermissionEngine::IsPresenter(role);
}
