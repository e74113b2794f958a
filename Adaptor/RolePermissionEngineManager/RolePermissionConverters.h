// Copies between the app's role-permission records (RolePermissionRecords.h) and the conference
// core's roles, permission definitions, permission sets and (number, flag) pairs. Plain
// functions: each answers false and writes nothing for a missing app-side argument, true
// otherwise. Texts follow RecordConverters.h: a core text that is empty or not UTF-8 does not
// reach a record (a set skips it). Permission numbers are 64-bit on the app side; one outside
// the core's 32-bit range becomes kNoPermission, which names no permission.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Classes/records/RolePermissionRecords.h"
#include "meetingcore/core/RolePermissionEngine.h"

using RoleInfoObjList = std::vector<std::shared_ptr<RoleInfoObj>>;
using RolePermissionInfoObjDict = std::map<std::string, std::shared_ptr<RolePermissionInfoObj>>;
using RolePermissionDataObjList = std::vector<std::shared_ptr<RolePermissionDataObj>>;

// A number outside every permission table.
constexpr RolePermission kNoPermission = 0xFFFFFFFFu;
RolePermission PermissionFromNumber(int64_t number);

// Appended to out in the array's order; missing records skipped.
bool ConvertRoleInfoObjArrayToRoleInfoList(const RoleInfoObjList* in, std::list<RoleInfo>& out);
bool ConvertRoleInfoToRoleInfoObj(const RoleInfo& in, RoleInfoObj* out);
// out is emptied first.
bool ConvertStringSetToStringSetObj(const std::set<std::string>& in, std::set<std::string>* out);
// out is emptied first.
bool ConvertStringSetObjToStringSet(const std::set<std::string>* in, std::set<std::string>& out);
// Keyed by the dictionary's key; missing records skipped.
bool ConvertPermissionInfoObjDictToPermissionInfoMap(const RolePermissionInfoObjDict* in,
                                                     std::map<std::string, RolePermissionInfo>& out);
bool ConvertRolePermissionInfoObjToRolePermissionInfo(const RolePermissionInfoObj* in, RolePermissionInfo& out);
// out is emptied first; one new record per entry, keyed by the entry's code.
bool ConvertPermissionInfoMapToPermissionInfoObjDict(const std::map<std::string, RolePermissionInfo>& in,
                                                     RolePermissionInfoObjDict* out);
bool ConvertRolePermissionInfoToRolePermissionInfoObj(const RolePermissionInfo& in, RolePermissionInfoObj* out);
bool ConvertRolePermissionDataObjToPair(const RolePermissionDataObj* in, RolePermissionGrant& out);
// Appended in the array's order; missing records skipped.
bool ConvertRolePermissionDataObjArrayToPairVector(const RolePermissionDataObjList* in,
                                                   std::list<RolePermissionGrant>& out);
// Appended in order.
bool ConvertStringArrayToStringList(const std::vector<std::string>* in, std::list<std::string>& out);
bool ConvertStringArrayToStringVector(const std::vector<std::string>* in, std::vector<std::string>& out);
// out is emptied first.
bool ConvertStringVectorToStringArray(const std::list<std::string>& in, std::vector<std::string>* out);
// Appended in order (PermissionFromNumber).
bool ConvertNumberArrayToPermissionVector(const std::vector<int64_t>* in, std::list<RolePermission>& out);
// out is emptied first, then one 1 or 0 per result byte.
bool ConvertPermissionResultToNumberArray(const std::vector<uint8_t>& results, std::vector<int64_t>* out);
