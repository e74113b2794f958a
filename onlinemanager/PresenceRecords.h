// Records shared by the presence component's objects: the connection properties and the input
// of the platform login. The result codes (ErrCode) and the tunnel kinds (TunnelType) live with
// the component's interface in IOnlineManager.h.
#pragma once

#include <cstdint>
#include <string>

#include "meetingcore/records/ConfRecords.h"
#include "onlinemanager/IOnlineManager.h"

namespace onlinemanager {

// Keys of the connection properties read through the platform login object.
enum ConnectProperty : int32_t {
    kPropertyOnline = 0,            // "true" after a successful login, "false" after a failure or logout
    kPropertyConflictCustom = 1,    // custom state of the terminal that holds the login
    kPropertyConflictDeviceId = 2,  // device id of the terminal that holds the login
};

// The input of the platform login.
struct LoginParam {
    uint32_t userId = 0;  // 0 is not a valid login
    uint32_t companyId = 0;
    bool bRegisterUser = false;
    std::string mutexTerminal;  // one login per account and mutex type
    zbmeeting::TerminalType terminalType = zbmeeting::TerminalType(0);
    std::string deviceId;
    std::string appId;
    std::string token;
    // A session address, or the access-server list when it starts with "http://" or "https://".
    std::string serverAddrLink;
};

// An id (or other unsigned number) in decimal text: only a text that starts with an ASCII digit and is
// all digits up to its end counts, and its value must fit 32 bits unsigned; anything else is 0.
uint32_t ParseDecimalU32(const char* text);

}  // namespace onlinemanager
