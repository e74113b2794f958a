// The whiteboard's worker thread: every session event, server message, file event and core
// operation is posted to it as a message record and handled there, one at a time, in the order
// posted.
//
// Message ids: 6001 the whiteboard session's notification (second parameter: the session id),
// 6002 file-manager notifications (first: the event, second: (high word << 16) | transfer id),
// 6003 local conversion notifications, 6004 the core's own operations.
//
// Notification records handed out by Get*Notify carry a token of this dispatcher, not its
// address: a notification that arrives after the dispatcher is gone (the session layer may still
// call once after a session was closed) finds no dispatcher and is dropped.
//
// Locks: the token registry's lock (this file) is held while a notification is posted, and is
// taken before the record pool's and the queue's own locks, which call nothing, and the module
// log's (a lost message is logged). Handlers run on the dispatcher thread with no lock held; they
// may post.
#pragma once

#include <atomic>
#include <cstdint>

#include "framecore/base/WBaseMsg.h"
#include "framecore/base/WElementAllocator.h"
#include "framecore/base/WMsgQueue.h"
#include "framecore/base/WThread.h"

namespace multiwhiteboard {

constexpr uint32_t WB_MSG_SESSION = 6001;
constexpr uint32_t WB_MSG_FILEMANAGER = 6002;
constexpr uint32_t WB_MSG_LOCALCONVERT = 6003;
constexpr uint32_t WB_MSG_OPERATE = 6004;
constexpr uint32_t WB_DISPATCHER_QUEUE = 1000;

// A dispatcher message record.
struct HandlerMsg {
    uint32_t msgId = 0;
    uint64_t param1 = 0;
    int64_t param2 = 0;
    uint64_t param3 = 0;
};

class ISessionMsgHandler {
public:
    virtual void OnSessionMessage(uint16_t sessionId) = 0;
    virtual ~ISessionMsgHandler() = default;
};
class IFileMangerMsgHandler {
public:
    virtual void OnFileManagerMessage(HandlerMsg* msg) = 0;
    virtual ~IFileMangerMsgHandler() = default;
};
class ILocalConvertMsgHander {
public:
    virtual void OnLocalConvertMessage(HandlerMsg* msg) = 0;
    virtual ~ILocalConvertMsgHander() = default;
};
class IOperateMsgHandler {
public:
    virtual void OnOperateMessage(HandlerMsg* msg) = 0;
    virtual ~IOperateMsgHandler() = default;
};

class ISessionMsgDispatcher {
public:
    virtual void GetSessionNotify(WBASE_NOTIFY& out) = 0;
    virtual void SetSessionMsgHandler(ISessionMsgHandler* handler) = 0;
    virtual ~ISessionMsgDispatcher() = default;
};
class IFileManagerMsgDispatcher {
public:
    virtual void GetFileManagerNotify(WBASE_NOTIFY& out) = 0;
    virtual void SetFileManagerMsgHandler(IFileMangerMsgHandler* handler) = 0;
    virtual ~IFileManagerMsgDispatcher() = default;
};
class ILocalConvertMsgDispatcher {
public:
    virtual void GetLocalConvertNotify(WBASE_NOTIFY& out) = 0;
    virtual void SetLocalConvertMsgHandler(ILocalConvertMsgHander* handler) = 0;
    virtual ~ILocalConvertMsgDispatcher() = default;
};
class IOperateMsgDispatcher {
public:
    virtual void GetOperateNotify(WBASE_NOTIFY& out) = 0;
    virtual void SetOperateMsgHandler(IOperateMsgHandler* handler) = 0;
    virtual ~IOperateMsgDispatcher() = default;
};

class MsgDispatcher : protected WBASELIB::WThread,
                      public ISessionMsgDispatcher,
                      public IFileManagerMsgDispatcher,
                      public ILocalConvertMsgDispatcher,
                      public IOperateMsgDispatcher {
public:
    // Starts the thread.
    MsgDispatcher();
    // Stops the thread and waits for it (also when the thread itself asked it to stop); records
    // still queued go back to the pool unseen.
    ~MsgDispatcher() override;
    MsgDispatcher(const MsgDispatcher&) = delete;
    MsgDispatcher& operator=(const MsgDispatcher&) = delete;

    void GetSessionNotify(WBASE_NOTIFY& out) override { FillNotify(out, WB_MSG_SESSION); }
    void GetFileManagerNotify(WBASE_NOTIFY& out) override { FillNotify(out, WB_MSG_FILEMANAGER); }
    void GetLocalConvertNotify(WBASE_NOTIFY& out) override { FillNotify(out, WB_MSG_LOCALCONVERT); }
    void GetOperateNotify(WBASE_NOTIFY& out) override { FillNotify(out, WB_MSG_OPERATE); }

    // A null handler leaves the one set. Set handlers before posting what they handle.
    void SetSessionMsgHandler(ISessionMsgHandler* handler) override;
    void SetFileManagerMsgHandler(IFileMangerMsgHandler* handler) override;
    void SetLocalConvertMsgHandler(ILocalConvertMsgHander* handler) override;
    void SetOperateMsgHandler(IOperateMsgHandler* handler) override;

    // Queues a message from any thread. 0 for an id outside 6001..6004 and, logged, when no
    // record can be had or the queue is full (1000 waiting) or stopped: the message is lost,
    // and a poster that hands a payload with it frees that payload itself.
    int PostMessage(uint32_t msgId, uint64_t param1, int64_t param2, uint64_t param3);
    // Stops the thread and waits for it (from the thread itself it only asks).
    void StopDispatcher();

    // The notification records' callback: posts (message id, event, parameter, extra) to the
    // dispatcher its token names; 1.
    static int Callback(uint32_t msgId, uint64_t event, int64_t param, uint32_t extra, uint64_t token);

protected:
    uint32_t ThreadProcEx() override;
    // Also wakes the body from its wait on the message queue.
    void SetStop() override;

private:
    void FillNotify(WBASE_NOTIFY& out, uint32_t msgId);
    int handleMsg(HandlerMsg* msg);

    uint64_t m_token = 0;
    WBASELIB::WElementAllocator<HandlerMsg> m_pool{100};
    WBASELIB::WMsgQueue<HandlerMsg> m_queue{WB_DISPATCHER_QUEUE};
    std::atomic<bool> m_stopped{false};
    std::atomic<ISessionMsgHandler*> m_session{nullptr};
    std::atomic<IFileMangerMsgHandler*> m_fileManager{nullptr};
    std::atomic<ILocalConvertMsgHander*> m_localConvert{nullptr};
    std::atomic<IOperateMsgHandler*> m_operate{nullptr};
};

}  // namespace multiwhiteboard
