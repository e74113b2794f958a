// Session parameter ids, and how a session tells its application that events are waiting.
// The event record, event codes and session states are those of ISessionManager2.h.
#pragma once

#include <cstdint>

#include "framecore/base/WBaseMsg.h"
#include "framecore/sessionmanager/ISessionManager2.h"
#include "framecore/wnetwork/WNetworkDef.h"

// Session parameter ids of SetSessionParam / GetSessionParam.
enum SESSION_PARAM_ID : int32_t {
    SESSION_PARAM_SO_SNDBUF = 4096,
    SESSION_PARAM_SEND_BUFFER = 4097,
    SESSION_PARAM_ACK_BUFFER_LIMIT = 4098,
    SESSION_PARAM_SO_RCVBUF = 4101,
    SESSION_PARAM_RECV_BUFFER = 4102,
    SESSION_PARAM_TIMEOUT = 4112,
};

namespace zmsession {

// Delivers (event, value) through notify: mode 5 calls the callback, mode 6 sends a System V
// message. Logs "Failed to notify session event,..." and returns false when neither works.
bool SessionNotify(const WBASE_NOTIFY& notify, uint16_t value, int32_t event);

}  // namespace zmsession
