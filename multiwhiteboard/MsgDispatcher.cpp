#include "multiwhiteboard/MsgDispatcher.h"

#include <map>
#include <mutex>

#include "multiwhiteboard/WBLog.h"

namespace multiwhiteboard {

namespace {

constexpr uint32_t kWaitMs = 1000;

std::mutex g_liveLock;
std::map<uint64_t, MsgDispatcher*>& LiveDispatchers() {
    static auto* live = new std::map<uint64_t, MsgDispatcher*>();
    return *live;
}
uint64_t g_nextToken = 1;  // under g_liveLock

}  // namespace

MsgDispatcher::MsgDispatcher() {
    m_queue.SetAllocator(&m_pool);
    {
        std::lock_guard<std::mutex> guard(g_liveLock);
        m_token = g_nextToken++;
        LiveDispatchers()[m_token] = this;
    }
    StartThread();
}

MsgDispatcher::~MsgDispatcher() {
    {
        std::lock_guard<std::mutex> guard(g_liveLock);
        LiveDispatchers().erase(m_token);
    }
    // Also after a stop asked from the thread itself, which did not wait: the thread must be
    // gone before the queue and the pool are.
    m_stopped.store(true);
    StopThread();
}

void MsgDispatcher::FillNotify(WBASE_NOTIFY& out, uint32_t msgId) {
    out = WBASE_NOTIFY{};
    out.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    out.pCallback = &MsgDispatcher::Callback;
    out.nMsgID = msgId;
    out.dwUserData = m_token;
}

void MsgDispatcher::SetSessionMsgHandler(ISessionMsgHandler* handler) {
    if (handler != nullptr) m_session.store(handler);
}
void MsgDispatcher::SetFileManagerMsgHandler(IFileMangerMsgHandler* handler) {
    if (handler != nullptr) m_fileManager.store(handler);
}
void MsgDispatcher::SetLocalConvertMsgHandler(ILocalConvertMsgHander* handler) {
    if (handler != nullptr) m_localConvert.store(handler);
}
void MsgDispatcher::SetOperateMsgHandler(IOperateMsgHandler* handler) {
    if (handler != nullptr) m_operate.store(handler);
}

int MsgDispatcher::Callback(uint32_t msgId, uint64_t event, int64_t param, uint32_t extra, uint64_t token) {
    std::lock_guard<std::mutex> guard(g_liveLock);
    auto it = LiveDispatchers().find(token);
    if (it != LiveDispatchers().end()) it->second->PostMessage(msgId, event, param, extra);
    return 1;
}

int MsgDispatcher::PostMessage(uint32_t msgId, uint64_t param1, int64_t param2, uint64_t param3) {
    if (msgId < WB_MSG_SESSION || msgId > WB_MSG_OPERATE) return 0;
    HandlerMsg* msg = m_pool.Alloc();
    if (msg == nullptr) {
        WB_LOG("MsgDispatcher::PostMessage Fail,no record:%u.\n", msgId);
        return 0;
    }
    msg->msgId = msgId;
    msg->param1 = param1;
    msg->param2 = param2;
    msg->param3 = param3;
    if (m_stopped.load() || !m_queue.PushMsg(msg)) {
        m_pool.Free(msg);
        WB_LOG("MsgDispatcher::PostMessage Fail,message lost:%u,%llu,%lld.\n", msgId,
               static_cast<unsigned long long>(param1), static_cast<long long>(param2));
        return 0;
    }
    return 1;
}

void MsgDispatcher::StopDispatcher() {
    if (m_stopped.exchange(true)) return;
    StopThread();
}

void MsgDispatcher::SetStop() {
    WThread::SetStop();
    // A null entry ends the body's wait; when the queue is full the body is busy and reads the
    // stop flag after the message at hand.
    m_queue.PushMsg(nullptr);
}

uint32_t MsgDispatcher::ThreadProcEx() {
    while (!IsStopRequested()) {
        HandlerMsg* msg = m_queue.PopMsg(kWaitMs);
        if (msg != nullptr) handleMsg(msg);
    }
    return 0;
}

int MsgDispatcher::handleMsg(HandlerMsg* msg) {
    if (msg == nullptr) return 0;
    switch (msg->msgId) {
        case WB_MSG_SESSION:
            if (ISessionMsgHandler* h = m_session.load()) h->OnSessionMessage(static_cast<uint16_t>(msg->param2));
            break;
        case WB_MSG_FILEMANAGER:
            if (IFileMangerMsgHandler* h = m_fileManager.load()) h->OnFileManagerMessage(msg);
            break;
        case WB_MSG_LOCALCONVERT:
            if (ILocalConvertMsgHander* h = m_localConvert.load()) h->OnLocalConvertMessage(msg);
            break;
        case WB_MSG_OPERATE:
            if (IOperateMsgHandler* h = m_operate.load()) h->OnOperateMessage(msg);
            break;
        default:
            break;
    }
    m_pool.Free(msg);
    return 1;
}

}  // namespace multiwhiteboard
