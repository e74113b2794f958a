#include "Adaptor/RolePermissionEngineManager/RolePermissionConverters.h"

#include "Classes/records/RecordConverters.h"

RolePermission PermissionFromNumber(int64_t number) {
    if (number < 0 || number >= static_cast<int64_t>(kNoPermission)) return kNoPermission;
    return static_cast<RolePermission>(number);
}

bool ConvertStringSetToStringSetObj(const std::set<std::string>& in, std::set<std::string>* out) {
    if (out == nullptr) return false;
    out->clear();
    for (const std::string& text : in) {
        std::string record;
        if (ConvertStdStringToNSString(text, &record) && !record.empty()) out->insert(record);
    }
    return true;
}

bool ConvertStringSetObjToStringSet(const std::set<std::string>* in, std::set<std::string>& out) {
    if (in == nullptr) return false;
    out = *in;
    return true;
}

bool ConvertRoleInfoObjArrayToRoleInfoList(const RoleInfoObjList* in, std::list<RoleInfo>& out) {
    if (in == nullptr) return false;
    for (const auto& role : *in) {
        if (role == nullptr) continue;
        RoleInfo core;
        core.code = role->code;
        core.permissions = role->permissions;
        out.push_back(std::move(core));
    }
    return true;
}

bool ConvertRoleInfoToRoleInfoObj(const RoleInfo& in, RoleInfoObj* out) {
    if (out == nullptr) return false;
    ConvertStdStringToNSString(in.code, &out->code);
    ConvertStringSetToStringSetObj(in.permissions, &out->permissions);
    return true;
}

bool ConvertRolePermissionInfoObjToRolePermissionInfo(const RolePermissionInfoObj* in, RolePermissionInfo& out) {
    if (in == nullptr) return false;
    out.rolePermissionType = PermissionFromNumber(in->rolePermissionType);
    out.code = in->code;
    out.parent = in->parent;
    out.sub = in->sub;
    return true;
}

bool ConvertPermissionInfoObjDictToPermissionInfoMap(const RolePermissionInfoObjDict* in,
                                                     std::map<std::string, RolePermissionInfo>& out) {
    if (in == nullptr) return false;
    for (const auto& [code, info] : *in) {
        if (info == nullptr) continue;
        ConvertRolePermissionInfoObjToRolePermissionInfo(info.get(), out[code]);
    }
    return true;
}

bool ConvertRolePermissionInfoToRolePermissionInfoObj(const RolePermissionInfo& in, RolePermissionInfoObj* out) {
    if (out == nullptr) return false;
    out->rolePermissionType = in.rolePermissionType;
    ConvertStdStringToNSString(in.code, &out->code);
    ConvertStdStringToNSString(in.parent, &out->parent);
    ConvertStringSetToStringSetObj(in.sub, &out->sub);
    return true;
}

bool ConvertPermissionInfoMapToPermissionInfoObjDict(const std::map<std::string, RolePermissionInfo>& in,
                                                     RolePermissionInfoObjDict* out) {
    if (out == nullptr) return false;
    out->clear();
    for (const auto& [code, info] : in) {
        std::string key;
        if (!ConvertStdStringToNSString(code, &key) || key.empty()) continue;
        auto obj = std::make_shared<RolePermissionInfoObj>();
        ConvertRolePermissionInfoToRolePermissionInfoObj(info, obj.get());
        (*out)[key] = obj;
    }
    return true;
}

bool ConvertRolePermissionDataObjToPair(const RolePermissionDataObj* in, RolePermissionGrant& out) {
    if (in == nullptr) return false;
    out = RolePermissionGrant(PermissionFromNumber(in->rolePermissionType), in->status);
    return true;
}

bool ConvertRolePermissionDataObjArrayToPairVector(const RolePermissionDataObjList* in,
                                                   std::list<RolePermissionGrant>& out) {
    if (in == nullptr) return false;
    for (const auto& data : *in) {
        RolePermissionGrant grant;
        if (ConvertRolePermissionDataObjToPair(data.get(), grant)) out.push_back(grant);
    }
    return true;
}

bool ConvertStringArrayToStringList(const std::vector<std::string>* in, std::list<std::string>& out) {
    if (in == nullptr) return false;
    out.insert(out.end(), in->begin(), in->end());
    return true;
}

bool ConvertStringArrayToStringVector(const std::vector<std::string>* in, std::vector<std::string>& out) {
    if (in == nullptr) return false;
    out.insert(out.end(), in->begin(), in->end());
    return true;
}

bool ConvertStringVectorToStringArray(const std::list<std::string>& in, std::vector<std::string>* out) {
    if (out == nullptr) return false;
    out->clear();
    for (const std::string& text : in) {
        std::string record;
        ConvertStdStringToNSString(text, &record);
        out->push_back(record);
    }
    return true;
}

bool ConvertNumberArrayToPermissionVector(const std::vector<int64_t>* in, std::list<RolePermission>& out) {
    if (in == nullptr) return false;
    for (int64_t number : *in) out.push_back(PermissionFromNumber(number));
    return true;
}

bool ConvertPermissionResultToNumberArray(const std::vector<uint8_t>& results, std::vector<int64_t>* out) {
    if (out == nullptr) return false;
    out->clear();
    for (uint8_t result : results) out->push_back(result != 0 ? 1 : 0);
    return true;
}
