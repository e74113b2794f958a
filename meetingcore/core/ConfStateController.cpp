#include "meetingcore/core/ConfStateController.h"

#include <new>

#include "meetingcore/core/ConfStates.h"

#include "meetingcore/protocol/ConfProtocolLog.h"
#include "meetingcore/protocol/MsgMgr.h"

bool IsConfState(int nState) { return nState == 0 || (nState >= 2 && nState <= 9); }

ConfStateController::ConfStateController() { MsgMgr::getInstance()->addMsgHandler(this); }

ConfStateController::~ConfStateController() {
    MsgMgr::getInstance()->removeMsgHandler(this);
    WBASELIB::WAutoLock guard(&m_lock);
    for (auto& entry : m_states) delete entry.second;
    m_states.clear();
}

int ConfStateController::handleMsg(void* msg) {
    if (!msg || static_cast<MsgMgrRecord*>(msg)->nMsgID != MSGMGR_CONF_STATE) return 0;
    ConfState* state = getStateObj(m_curState);
    if (!state) {
        ConfProtocolLog("ConfStateController::handleMsg: no object for state %d.\n", static_cast<int>(m_curState));
        return 0;
    }
    return state->handleMsg(msg);
}

void ConfStateController::setCurState(int nState) {
    if (!IsConfState(nState)) return;
    m_curState = static_cast<ConfStateEnum>(nState);
}

ConfState* ConfStateController::getStateObj(int nState) {
    if (!IsConfState(nState)) return nullptr;
    WBASELIB::WAutoLock guard(&m_lock);
    auto it = m_states.find(nState);
    if (it != m_states.end()) return it->second;
    ConfState* state = StateObjAllocater(static_cast<ConfStateEnum>(nState));
    if (state) m_states[nState] = state;
    return state;
}

ConfState* ConfStateController::StateObjAllocater(ConfStateEnum eState) {
    switch (eState) {
    case ConfState_None: return new (std::nothrow) NoneConfState();
    case ConfState_Login: return new (std::nothrow) LoginConfState();
    case ConfState_SelectRoom: return new (std::nothrow) SelectRoomConfState();
    case ConfState_LoginFrontServer: return new (std::nothrow) LoginFrontServerConfState();
    case ConfState_StartupRoom: return new (std::nothrow) StartupRoomConfState();
    case ConfState_MainRoom: return new (std::nothrow) MainRoomConfState();
    case ConfState_GroupRoom: return new (std::nothrow) GroupRoomConfState();
    case ConfState_SwitchGroup: return new (std::nothrow) SwitchGroupConfState();
    case ConfState_SwitchMain: return new (std::nothrow) SwitchMainConfState();
    default: return nullptr;
    }
}
