// The app's wrapper of the conference core's role-permission engine: permission checks for a
// role or a user, the role table and permission definitions as records, permission numbers
// turned into their names and back, and the classification of role codes.
//
// The engine is the one set with setRolePermissionEngine, or else the data container's current
// engine, taken at every call: the container makes a new engine for a breakout room, frees it on
// the way back and frees them all on release, so a kept pointer would outlive it (adaptors are
// held by the permission helpers between refreshes). Without an engine, or before the room's
// tables have arrived (the engine is complete), every check and update answers false, the name
// lookup nothing, and the lists are empty.
//
// Permission numbers are 64-bit; one outside the core's range names no permission (false).
// User ids are signed 32-bit; 0 stands for the local user.
//
// Threads: the engine belongs to the core's main thread, and so does this adaptor; no lock. The
// class operations over the name table (initRolePermissionStringTable, getRolePermissionWithPer)
// may be called from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Adaptor/RolePermissionEngineManager/RolePermissionConverters.h"
#include "Classes/records/RolePermissionRecords.h"
#include "Classes/records/RoomRecords.h"
#include "meetingcore/core/RolePermissionEngine.h"

class RolePermissionEngineAdaptor {
public:
    // A role code, or none for the local user's role.
    using Role = std::optional<std::string>;

    RolePermissionEngineAdaptor() = default;

    // The engine set here, or the container's current one; null when there is none.
    RolePermissionEngine* rolePermissionEngine() const;
    // Pins the adaptor to an engine the caller keeps alive; null goes back to the container's.
    void setRolePermissionEngine(RolePermissionEngine* engine) { m_engine = engine; }

    // Whether the role table and the permission definitions have arrived.
    bool isRolePermissionEngineCompleted() const;
    // A new record per role of the engine's table, in its order (roles with an empty code too).
    RoleInfoObjList getRoleInfoList() const;
    // The permission definitions, by code.
    RolePermissionInfoObjDict getRolePermissionInfoMap() const;
    // The permission's name; none for 0, a number outside the table, or an engine without its
    // container or role table.
    std::optional<std::string> getRolePermissionStringWithType(int64_t permission) const;

    bool checkRolePermissionWithType(int64_t permission, const Role& role = std::nullopt) const;
    // False for a user not in the meeting, also when the room decided that permission for them.
    bool checkUserPermissionWithType(int64_t permission, int32_t userID) const;
    // The record's dwUserID; false for a missing record or an id wider than 32 bits.
    bool checkUserPermissionWithType(int64_t permission, const RoomUserInfoObj* user) const;
    // Several permissions at once: out is emptied, then, when the answer is true, receives one
    // 1 or 0 per permission asked, in order. False (out left empty) for a missing out, an empty
    // list, an unknown role or user, or an engine without tables.
    bool checkRolePermissionWithRet(std::vector<int64_t>* out, const std::vector<int64_t>& permissions,
                                    const Role& role = std::nullopt) const;
    bool checkUserPermissionWithRet(std::vector<int64_t>* out, const std::vector<int64_t>& permissions,
                                    int32_t userID) const;
    bool checkUserPermissionWithRet(std::vector<int64_t>* out, const std::vector<int64_t>& permissions,
                                    const RoomUserInfoObj* user) const;

    // Replaces the engine's tables with these and marks it complete; nothing without an engine.
    void updateInitCompletedWithRoleInfoList(const RoleInfoObjList& roles, const RolePermissionInfoObjDict& map);
    // Grants (status true) or withdraws the permission in the role; false for an unknown role or
    // permission, a missing record, or an engine without tables.
    bool updateRolePermissionWithRolePermissionData(const RolePermissionDataObj* data, const Role& role = std::nullopt);
    // Every listed permission in every listed role that the table knows; false for an empty list.
    bool updateRolePermissionWithMultiRolePermissionData(const RolePermissionDataObjList& data,
                                                         const std::vector<std::string>& roles);
    std::vector<std::string> getSystemRoleSet() const;
    std::vector<std::string> getMeetingRoleSet() const;

    // The process-wide name table rebuilt with the 91 known names (numbers appended since are
    // given out anew).
    static void initRolePermissionStringTable();
    // The number of a name; a name not in the table is appended and keeps its new number.
    static int64_t getRolePermissionWithPer(const std::string& name);
    // Exactly "super".
    static bool isSupperManagerWithRole(const std::string& role);
    static bool isManagerWithRole(const std::string& role);
    // Exactly "presenter" or "old_presenter".
    static bool isPresenterWithRole(const std::string& role);

private:
    // The engine once it has its tables; null before.
    RolePermissionEngine* ReadyEngine() const;

    RolePermissionEngine* m_engine = nullptr;  // pinned engine, not owned
};
