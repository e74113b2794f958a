// A telephone call-out user as the calling screens see it. Mirrors the core's CallUserInfo
// (meetingcore/records/ConfRecords.h). Record rules: ClientConfigRecords.h.
#pragma once

#include <cstdint>
#include <string>

class CallUserInfoObj {
public:
    uint64_t dwID = 0;  // key of the call list
    std::string strNickName;
    bool bSex = false;
    std::string strPhoneNumber;
    std::string strCallTime;
    int64_t callStatus = 0;  // the core's call state (800 none, 801 connected, ...)
    uint64_t dwAccountID = 0;
    uint64_t dwUserID = 0;
    uint64_t dwVirtualUserID = 0;
    bool bOnline = false;  // never filled from the core
    bool bVirtualUser = false;
    bool bOp = false;
};
