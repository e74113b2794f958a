#include "framecore/framework/MsgToUIThread.h"

#include <cstdint>
#include <cstring>

#include "platform/MainLoop.h"

bool UIThreadMsgHandler::sendMsgToMainThread(void* record) {
    if (!record) return false;
    std::shared_ptr<UIThreadMsgHandler> self = shared_from_this();
    return zmplatform::MainLoop::PostToMain([self, record] { self->handleMsg(record); });
}

int UIThreadMsgHandler::handleMsg(void* record) {
    MsgHandler* handler = m_pMsgHandler.load();
    if (!handler || !record) return 0;
    uint32_t msgId = 0;
    std::memcpy(&msgId, record, sizeof(msgId));
    if (msgId == 0) return 0;
    return handler->handleMsg(record);
}

MsgToUIThread::MsgToUIThread(MsgHandler* handler)
    : m_pCell(std::make_unique<std::shared_ptr<UIThreadMsgHandler>>(std::make_shared<UIThreadMsgHandler>())) {
    (*m_pCell)->setPMsgHandler(handler);
}

MsgToUIThread::~MsgToUIThread() {
    if (m_pCell && *m_pCell) {
        (*m_pCell)->setPMsgHandler(nullptr);
        m_pCell->reset();
    }
    m_pCell.reset();
}

bool MsgToUIThread::SendMsgToMainThread(void* record) {
    if (!m_pCell || !*m_pCell) return false;
    return (*m_pCell)->sendMsgToMainThread(record);
}
