#include "tests/peers/confroom/StateRoadBridge.h"

#include "meetingcore/core/ConfStates.h"

namespace zmpeer {

namespace {

template <class State>
State* StateOf(ConfStateController& ctl, ConfStateEnum state) {
    return static_cast<State*>(ctl.getStateObj(state));
}

// Each of the six states gets this callback (null takes it away).
void Give(ConfStateController& ctl, StateRoadBridge* bridge) {
    StateOf<NoneConfState>(ctl, ConfState_None)->m_pCallBack = bridge;
    StateOf<LoginConfState>(ctl, ConfState_Login)->SetCallback(bridge);
    StateOf<StartupRoomConfState>(ctl, ConfState_StartupRoom)->SetCallback(bridge);
    StateOf<MainRoomConfState>(ctl, ConfState_MainRoom)->SetCallBack(bridge);
    StateOf<SwitchGroupConfState>(ctl, ConfState_SwitchGroup)->SetCallback(bridge);
    StateOf<SwitchMainConfState>(ctl, ConfState_SwitchMain)->SetCallback(bridge);
}

}  // namespace

void StateRoadBridge::Attach(ConfStateController& ctl) { Give(ctl, this); }

void StateRoadBridge::Detach(ConfStateController& ctl) {
    Give(ctl, nullptr);
    if (CLoginServerAction* a = StateOf<LoginConfState>(ctl, ConfState_Login)->GetAction()) a->Done();
    if (CStartupRoomAction* a = StateOf<StartupRoomConfState>(ctl, ConfState_StartupRoom)->GetAction()) a->Done();
    if (CSwitchGroupRoomAction* a = StateOf<SwitchGroupConfState>(ctl, ConfState_SwitchGroup)->GetAction()) a->Done();
}

}  // namespace zmpeer
