#include "Adaptor/MeetingCoreAdaptor/SwitchRoomStateAdaptors.h"

#include "Classes/records/AppShell.h"

void SwitchGroupRoomNotify::enterIntoGroupRoomView() { debugPrint("SwitchGroupRoomNotify::enterIntoGroupRoomView"); }

void SwitchGroupRoomNotify::backToMainRoom() { debugPrint("SwitchGroupRoomNotify::backToMainRoom"); }

void SwitchMainRoomNotify::enterIntoMainRoomView() { debugPrint("SwitchMainRoomNotify::enterIntoMainRoomView"); }

void SwitchMainRoomNotify::backToGroupRoom() { debugPrint("SwitchMainRoomNotify::backToGroupRoom"); }

void SwitchGroupRoomStateAdaptor::setUICallback(std::weak_ptr<StartupRoomStateDelegate> delegate) {
    ArmState(ConfState_SwitchGroup, std::move(delegate));
    if (m_pAction != nullptr) m_pAction->SetCallback(m_pNotify.get());
}

void SwitchGroupRoomStateAdaptor::Switch() {
    if (m_pAction != nullptr) m_pAction->Switch();
}

void SwitchGroupRoomStateAdaptor::CancelSwitch() {
    if (m_pAction != nullptr) m_pAction->CancelSwitch();
}

void SwitchGroupRoomStateAdaptor::SwitchSuccess() {
    if (m_pAction != nullptr) m_pAction->SwitchSuccess();
}

void SwitchMainRoomStateAdaptor::setUICallback(std::weak_ptr<StartupRoomStateDelegate> delegate) {
    ArmState(ConfState_SwitchMain, std::move(delegate));
    if (m_pAction != nullptr) m_pAction->SetCallback(m_pNotify.get());
}

void SwitchMainRoomStateAdaptor::Switch() {
    if (m_pAction != nullptr) m_pAction->Switch();
}

void SwitchMainRoomStateAdaptor::CancelSwitch() {
    if (m_pAction != nullptr) m_pAction->CancelSwitch();
}

void SwitchMainRoomStateAdaptor::SwitchSuccess() {
    if (m_pAction != nullptr) m_pAction->SwitchSuccess();
}
