#include "framecore/framework/MsgToUIThread.h"

#include <cassert>
#include <cstdint>
#include <cstring>

#include "platform/MainLoop.h"

namespace {

// The main loop as this thread last found it. A loop is the main loop from its start to its
// end, so a post the kept loop takes is one for the main loop; once that loop is gone the post
// fails and the thread asks for the main loop of the moment again. Saves the look-up (a global
// lock and a counted reference) on every post.
thread_local zmplatform::LoopRef t_mainLoop;

bool PostToMainLoop(zmplatform::LoopCall run, zmplatform::LoopCall drop, void* a, void* b) {
    if (t_mainLoop.PostCall(run, drop, a, b)) return true;
    t_mainLoop = zmplatform::MainLoop::Main();
    return t_mainLoop.PostCall(run, drop, a, b);
}

}  // namespace

bool UIThreadMsgHandler::sendMsgToMainThread(void* record) {
    if (!record) return false;
    // The drop call reads nothing of this object: a post holds no reference to it, so it may be
    // gone by the time a loop drops the post (see Retire).
    return PostToMainLoop(&UIThreadMsgHandler::RunPost, m_dropCall, this, record);
}

void UIThreadMsgHandler::RunPost(void* self, void* record) { static_cast<UIThreadMsgHandler*>(self)->handleMsg(record); }

void UIThreadMsgHandler::Delete(void* self, void*) { delete static_cast<UIThreadMsgHandler*>(self); }

void UIThreadMsgHandler::Retire() {
    // Every post of this object that can still run sits in the main loop of the moment: posts
    // go only to the main loop, and a loop that stopped being it is being destroyed and drops
    // what it holds unrun (their drop call, if any, does not touch this object). The deletion
    // queued there runs (or is dropped) after all of them.
    if (zmplatform::MainLoop::PostCallToMain(&UIThreadMsgHandler::Delete, &UIThreadMsgHandler::Delete, this, nullptr))
        return;
    delete this;
}

int UIThreadMsgHandler::handleMsg(void* record) {
    MsgHandler* handler = m_pMsgHandler.load();
    if (!handler || !record) return 0;
    uint32_t msgId = 0;
    std::memcpy(&msgId, record, sizeof(msgId));
    if (msgId == 0) return 0;
    return handler->handleMsg(record);
}

MsgToUIThread::MsgToUIThread(MsgHandler* handler) : MsgToUIThread(handler, nullptr) {}

MsgToUIThread::MsgToUIThread(MsgHandler* handler, void (*dropCall)(void*, void*))
    : m_pCell(new UIThreadMsgHandler*(new UIThreadMsgHandler(dropCall))) {
    (*m_pCell)->setPMsgHandler(handler);
}

MsgToUIThread::~MsgToUIThread() {
    const zmplatform::LoopRef main = zmplatform::MainLoop::Main();
    assert((!main.Alive() || main.IsLoopThread()) && "a main-thread bridge is destroyed on the main thread");
    if (*m_pCell) {
        (*m_pCell)->setPMsgHandler(nullptr);
        (*m_pCell)->Release();
        *m_pCell = nullptr;
    }
    delete m_pCell;
    m_pCell = nullptr;
}

bool MsgToUIThread::SendMsgToMainThread(void* record) {
    if (!m_pCell || !*m_pCell) return false;
    return (*m_pCell)->sendMsgToMainThread(record);
}
