// The message record of worker threads and the notification record through which a
// component reports events to its user.
#pragma once

#include <cstdint>

// One thread message; always copied out of a queue whole.
struct WBASE_MSG {
    uint32_t nMsgID;
    uint64_t wParam;
    int64_t lParam;
};

// Quit, understood by every worker.
constexpr uint32_t WBASE_MSG_QUIT = 199;

// How a WBASE_NOTIFY delivers.
constexpr uint32_t WBASE_NOTIFYMODE_CALLBACK = 5;  // call pCallback
constexpr uint32_t WBASE_NOTIFYMODE_MSGQUEUE = 6;  // send a System V message without blocking

// Mode-5 callback: (record's message id, event, source, 0, record's user data).
// Bit 0 of the result set means delivered.
typedef int (*WBASE_NOTIFY_CALLBACK)(uint32_t nMsgID, uint64_t event, int64_t source, uint32_t reserved,
                                     uint64_t userData);

struct WBASE_NOTIFY_MSGQUEUE {
    int32_t nQueueID;  // -1 = none
    int32_t nMsgType;  // the System V message type
};

struct WBASE_NOTIFY {
    uint32_t nNotifyMode;
    union {
        WBASE_NOTIFY_CALLBACK pCallback;     // mode 5
        WBASE_NOTIFY_MSGQUEUE msgQueue;      // mode 6
    };
    uint32_t nMsgID;      // mode 5: first argument of the callback
    uint64_t dwUserData;  // mode 5: last argument of the callback
};
static_assert(sizeof(WBASE_NOTIFY) == 32, "WBASE_NOTIFY layout");

namespace WBASELIB {

// Bytes of message text a mode-6 delivery sends: the event (signed 64-bit), the source
// (unsigned 64-bit) and 4 bytes of zeros.
constexpr uint32_t WBASE_NOTIFY_MSGTEXT_LEN = 20;

// Delivers (event, source) through the record. True when delivered: mode 5 with a callback
// whose result has bit 0 set, or mode 6 with a queue id other than -1 whose send succeeded.
// A null record, any other mode, a missing target or a failed delivery gives false; the
// caller logs that where it cares.
bool DeliverNotify(const WBASE_NOTIFY* notify, uint64_t event, int64_t source);

}  // namespace WBASELIB
