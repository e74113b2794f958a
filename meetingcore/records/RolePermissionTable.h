// The process-wide table of permission codes: the index of a code is its RolePermission number.
// Number 0 is the empty code, 1 to 91 the codes the client knows ("Audio" ... "KickUser" 67 ...
// "ConfigEnableAssistUser"); a code not listed yet is appended and keeps its number until the
// table is rebuilt. The message parser numbers the codes it reads with it, the role-permission
// engine answers with it. Safe from any thread; a text handed out stays valid for the process.
#pragma once

#include <string>

#include "meetingcore/records/PermissionRecords.h"

namespace meetingcore {

class RolePermissionTable {
public:
    // Rebuilds the table with the known codes only; numbers appended since are given out anew.
    static void Rebuild();
    // The number of the code; a code not in the table is appended and gets the next number.
    static RolePermission NumberOf(const std::string& code);
    // The code of a number; null outside the table.
    static const std::string* CodeOf(RolePermission permission);
};

}  // namespace meetingcore
