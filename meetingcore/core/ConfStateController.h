// The conference state machine's controller: which conference state is current, the state
// objects (made on first use, owned), and the dispatch of the state-event message 1125 to the
// current state. Registered on the hub for its whole life. Main thread only.
//
// Lock: guards the state objects; StateObjAllocater runs with it held and must not reach
// back into the controller from another thread.
#pragma once

#include <cstdint>
#include <map>

#include "framecore/base/WLock.h"
#include "framecore/framework/MsgHandler.h"

enum ConfStateEnum : int32_t {
    ConfState_None = 0,
    ConfState_Login = 2,
    ConfState_SelectRoom = 3,
    ConfState_LoginFrontServer = 4,
    ConfState_StartupRoom = 5,
    ConfState_MainRoom = 6,
    ConfState_GroupRoom = 7,
    ConfState_SwitchGroup = 8,
    ConfState_SwitchMain = 9,
};

// True for the numbers that name a state (0 and 2 to 9).
bool IsConfState(int nState);

// The base of the conference states. A state is never registered on the hub itself; the
// controller hands it the 1125 messages while it is current.
class ConfState : public MsgHandler {
public:
    virtual ConfStateEnum getThisConfStateEnum() = 0;
};

class ConfStateController : public MsgHandler {
public:
    ConfStateController();
    ~ConfStateController() override;
    ConfStateController(const ConfStateController&) = delete;
    ConfStateController& operator=(const ConfStateController&) = delete;

    // 1125: the state current at delivery time handles it; any other message returns 0.
    int handleMsg(void* msg) override;
    // Makes the state current; a number that names no state (the entrance processor's 11
    // among them) is ignored.
    void setCurState(int nState);
    ConfStateEnum getCurState() const { return m_curState; }
    // The state object, made on first use; null for a number that names no state or when
    // no object can be made for it.
    ConfState* getStateObj(int nState);

protected:
    // Makes the object of a state (ConfStates.h) for 0 and 2 to 9; null for any other number
    // or when it cannot be allocated. Virtual for tests that put states of their own.
    virtual ConfState* StateObjAllocater(ConfStateEnum eState);

private:
    ConfStateEnum m_curState = ConfState_None;
    std::map<int, ConfState*> m_states;
    WBASELIB::WLock m_lock;
};
