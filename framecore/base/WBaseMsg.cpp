#include "framecore/base/WBaseMsg.h"

#include <sys/ipc.h>
#include <sys/msg.h>

#include <cstring>

namespace WBASELIB {

namespace {

struct NotifyMsgBuf {
    long mtype;
    char mtext[WBASE_NOTIFY_MSGTEXT_LEN];
};

}  // namespace

bool DeliverNotify(const WBASE_NOTIFY* notify, uint64_t event, int64_t source) {
    if (!notify) return false;
    switch (notify->nNotifyMode) {
        case WBASE_NOTIFYMODE_CALLBACK:
            if (!notify->pCallback) return false;
            return (notify->pCallback(notify->nMsgID, event, source, 0, notify->dwUserData) & 1) != 0;
        case WBASE_NOTIFYMODE_MSGQUEUE: {
            if (notify->msgQueue.nQueueID == -1) return false;
            NotifyMsgBuf buf;
            std::memset(&buf, 0, sizeof(buf));
            buf.mtype = notify->msgQueue.nMsgType;
            int64_t ev = static_cast<int64_t>(event);
            uint64_t src = static_cast<uint64_t>(source);
            std::memcpy(buf.mtext, &ev, sizeof(ev));
            std::memcpy(buf.mtext + sizeof(ev), &src, sizeof(src));
            return msgsnd(notify->msgQueue.nQueueID, &buf, WBASE_NOTIFY_MSGTEXT_LEN, IPC_NOWAIT) == 0;
        }
        default:
            return false;
    }
}

}  // namespace WBASELIB
