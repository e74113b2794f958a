// The record a session queues for its application, the event codes, the session states and
// how a session tells its application that events are waiting.
#pragma once

#include <cstdint>

#include "framecore/base/WBaseMsg.h"
#include "framecore/wnetwork/WNetworkDef.h"

struct IWBuffer;

enum SESSION_EVENT_CODE : uint32_t {
    SESSION_EVENT_ACCEPTED = 4096,
    SESSION_EVENT_CREATED = 4097,
    SESSION_EVENT_CREATEFAIL = 4098,
    SESSION_EVENT_CLOSED = 4099,
    SESSION_EVENT_DATA = 4100,
    SESSION_EVENT_RECONNECTING = 4101,
    SESSION_EVENT_RECONNECTED = 4102,
    SESSION_EVENT_SENDREADY = 4103,
    // Never queued: sent to the KCP update notify only.
    SESSION_EVENT_KCPUPDATE = 4104,
    // Never queued: network-type change, sent to network-type listeners.
    SESSION_EVENT_NETTYPE = 4105,
};

// One session event. The leading four fields are what older callers read as SESSION_EVENT.
struct SESSION_EVENT2 {
    uint32_t nEvent;
    uint16_t nSessionID;
    uint8_t* pData;
    uint32_t nDataLen;
    uint64_t qwUserData1;
    uint64_t qwUserData2;
    uint32_t nSockID;
    bool bTcp;
    WNET_EVENT* pSockEvent;  // still holds the payload (a plain UDP datagram), or null
    IWBuffer* pBuffer;       // holds the payload (packet, decrypted or KCP copy), or null
};

enum SessionState : uint32_t {
    SESSION_STATE_CONNECTING = 0,
    SESSION_STATE_CREATED = 1,
    SESSION_STATE_DISCONNECTED = 2,
    SESSION_STATE_RECONNECTING = 3,
    SESSION_STATE_CLOSED = 4,
};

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
