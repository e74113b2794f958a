#include "meetingcore/protocol/MsgMgr.h"

#include <algorithm>

#include "meetingcore/protocol/ConfProtocolLog.h"

MsgMgr* MsgMgr::getInstance() {
    static MsgMgr instance;
    return &instance;
}

MsgMgr::MsgMgr() : m_pBridge(new MsgToUIThread(this)) {}

MsgMgr::~MsgMgr() {
    // The bridge goes first: posts still queued on the main loop then find no handler.
    delete m_pBridge;
    m_pBridge = nullptr;
}

bool MsgMgr::sendMsg(uint32_t nMsgID, uint64_t wParam, int64_t lParam, int64_t lParam2) {
    if (nMsgID == 0) {
        ConfProtocolLog("MsgMgr::sendMsg: message id 0 refused.\n");
        return false;
    }
    MsgMgrRecord* record = m_pool.Alloc();
    if (!record) {
        ConfProtocolLog("MsgMgr::sendMsg: no record for message %u.\n", nMsgID);
        return false;
    }
    record->nMsgID = nMsgID;
    record->wParam = wParam;
    record->lParam = lParam;
    record->lParam2 = lParam2;
    if (!m_pBridge || !m_pBridge->SendMsgToMainThread(record)) {
        // Nobody runs the main thread: the record goes straight back to the pool.
        ConfProtocolLog("MsgMgr::sendMsg: message %u not posted, no main loop.\n", nMsgID);
        record->nMsgID = 0;
        m_pool.Free(record);
        return false;
    }
    return true;
}

void MsgMgr::addMsgHandler(MsgHandler* handler) {
    if (!handler) return;
    WBASELIB::WAutoLock guard(&m_lock);
    m_handlers.push_back(handler);
    ++m_generation;
}

void MsgMgr::removeMsgHandler(MsgHandler* handler) {
    WBASELIB::WAutoLock guard(&m_lock);
    auto end = std::remove(m_handlers.begin(), m_handlers.end(), handler);
    if (end == m_handlers.end()) return;
    m_handlers.erase(end, m_handlers.end());
    ++m_generation;
}

void MsgMgr::cloneMsgHandlerList(const HandlerList& source, HandlerList& destination) {
    destination.insert(destination.end(), source.begin(), source.end());
}

size_t MsgMgr::GetHandlerCount() {
    WBASELIB::WAutoLock guard(&m_lock);
    return m_handlers.size();
}

bool MsgMgr::IsRegistered(MsgHandler* handler) const {
    return std::find(m_handlers.begin(), m_handlers.end(), handler) != m_handlers.end();
}

int MsgMgr::handleMsg(void* record) {
    if (!record) return 0;
    MsgMgrRecord* msg = static_cast<MsgMgrRecord*>(record);
    int handled = 0;
    if (msg->nMsgID == MSGMGR_RUN_TASK) {
        // Tasks are for the hub alone; no handler sees a 1126 record.
        MsgMgrTask* task = reinterpret_cast<MsgMgrTask*>(static_cast<uintptr_t>(msg->wParam));
        if (task) {
            task->Run(msg);
            delete task;
            handled = 1;
        } else {
            ConfProtocolLog("MsgMgr::handleMsg: task message without a task.\n");
        }
    } else if (msg->nMsgID != 0) {
        WBASELIB::WAutoLock guard(&m_lock);
        // The outermost dispatch keeps one copy of the list and makes it anew only after the
        // list changed; a dispatch nested in a handler (which holds the recursive lock) gets
        // its own, as the outer one is still walking the kept copy.
        HandlerList nested;
        const bool outermost = m_nDispatchDepth == 0;
        HandlerList& handlers = outermost ? m_snapshot : nested;
        if (!outermost || m_snapshotGeneration != m_generation) {
            handlers.clear();
            cloneMsgHandlerList(m_handlers, handlers);
            if (outermost) m_snapshotGeneration = m_generation;
        }
        const uint64_t generation = m_generation;
        ++m_nDispatchDepth;
        for (size_t i = 0; i < handlers.size(); ++i) {
            MsgHandler* handler = handlers[i];
            // A handler unregistered by an earlier one during this record is skipped.
            if (m_generation != generation && !IsRegistered(handler)) continue;
            if (handler->handleMsg(msg) != 0) handled = 1;
        }
        --m_nDispatchDepth;
        if (!handled) ConfProtocolLog("MsgMgr::handleMsg: message %u taken by no handler.\n", msg->nMsgID);
    }
    msg->nMsgID = 0;
    m_pool.Free(msg);
    return handled;
}
