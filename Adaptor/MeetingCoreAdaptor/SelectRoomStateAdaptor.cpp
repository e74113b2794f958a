#include "Adaptor/MeetingCoreAdaptor/SelectRoomStateAdaptor.h"

#include "Adaptor/MeetingCoreAdaptor/AdaptorTexts.h"

void CSelectRoomNotify::OnActionResult(int nResult) {
    Tell([nResult](SelectRoomStateDelegate& d) { d.OnActionResult(nResult); });
}

void CSelectRoomNotify::OnSessionClosed() {
    Tell([](SelectRoomStateDelegate& d) { d.OnSessionClosed(); });
}

void CSelectRoomNotify::LoadRoomList(const std::list<RoomInfo>& rooms, bool) {
    Tell([&rooms](SelectRoomStateDelegate& d) { d.LoadRoomList(meetingcoreadaptor::NewRoomArray(rooms)); });
}

void CSelectRoomNotify::ResetRoomList() {
    Tell([](SelectRoomStateDelegate& d) { d.ResetRoomList(); });
}

void SelectRoomStateAdaptor::setUICallback(std::weak_ptr<SelectRoomStateDelegate> delegate) {
    ArmState(ConfState_SelectRoom, std::move(delegate));
    if (m_pAction != nullptr) m_pAction->SetCallback(m_pNotify.get());
}

void SelectRoomStateAdaptor::StartSelectRoom() {
    if (m_pAction != nullptr) m_pAction->SelectRoom();
}

void SelectRoomStateAdaptor::SelectedRoom() {
    if (m_pAction != nullptr) m_pAction->SelectedRoom();
}

void SelectRoomStateAdaptor::CancelSelectRoom() {
    if (m_pAction != nullptr) m_pAction->CancelSelectRoom();
}
