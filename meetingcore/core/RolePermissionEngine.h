// The process-wide table of permission codes. A permission code such as "KickUser" is known to
// the whole client by its number, the code's index in this table. The table starts with the
// codes the client knows; a code the room sends that is not listed yet is appended and keeps
// its number until the table is rebuilt.
#pragma once

#include <string>

#include "meetingcore/core/records/PermissionRecords.h"

class RolePermissionEngine {
public:
    // Rebuilds the table with the known codes only (number 0 is the empty code).
    static void InitRolePermissionStringTable();
    // The number of the code; a code not in the table is appended and gets the next number.
    static RolePermission GetRolePermission(const std::string& code);
    // The code of a number; empty for a number outside the table.
    static std::string GetRolePermissionCode(RolePermission permission);
};
