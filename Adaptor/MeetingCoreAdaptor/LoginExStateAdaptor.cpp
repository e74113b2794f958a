#include "Adaptor/MeetingCoreAdaptor/LoginExStateAdaptor.h"

#include "Adaptor/MeetingCoreAdaptor/AdaptorTexts.h"

using meetingcoreadaptor::NewRoomArray;
using meetingcoreadaptor::NewText;
using meetingcoreadaptor::NewTextArray;

void CLoginServerExNotify::OnActionResult(int nResult) {
    Tell([nResult](LoginExStateDelegate& d) { d.OnActionResult(nResult); });
}

void CLoginServerExNotify::OnSessionClosed() {
    Tell([](LoginExStateDelegate& d) { d.OnSessionClosed(); });
}

void CLoginServerExNotify::OnSessionCreateFailed() {
    Tell([](LoginExStateDelegate& d) { d.OnSessionCreateFailed(); });
}

void CLoginServerExNotify::OnLoadRoomList(const std::list<RoomInfo>& rooms, bool) {
    Tell([&rooms](LoginExStateDelegate& d) { d.OnLoadRoomList(NewRoomArray(rooms)); });
}

void CLoginServerExNotify::OnNotNeedUpdate() { AnswerNotNeedUpdate(); }

void CLoginServerExNotify::OnNeedUpdate() { OnNeedUpdate(false, std::string(), std::list<std::string>()); }

void CLoginServerExNotify::OnLoadRoomFailed(int nResult) {
    Tell([nResult](LoginExStateDelegate& d) { d.OnLoadRoomFailed(nResult); });
}

bool CLoginServerExNotify::AnswerNotNeedUpdate() {
    return Ask([](LoginExStateDelegate& d) { return d.OnNotNeedUpdate(); });
}

bool CLoginServerExNotify::OnNeedUpdate(bool force, const std::string& version, const std::list<std::string>& urls) {
    return Ask([&](LoginExStateDelegate& d) { return d.OnNeedUpdate(force, NewText(version), NewTextArray(urls)); });
}

void LoginExStateAdaptor::setUICallback(std::weak_ptr<LoginExStateDelegate> delegate) {
    ArmState(ConfState_LoginFrontServer, std::move(delegate));
    if (m_pAction != nullptr) m_pAction->SetCallback(m_pNotify.get());
}

void LoginExStateAdaptor::loginServer() {
    if (m_pAction != nullptr) m_pAction->LoginServer();
}

void LoginExStateAdaptor::queryRoomList() {
    if (m_pAction != nullptr) m_pAction->QueryRoomList();
}

void LoginExStateAdaptor::cancelLogin() {
    if (m_pAction != nullptr) m_pAction->CancelLogin();
}

void LoginExStateAdaptor::startupRoom() {
    if (m_pAction != nullptr) m_pAction->StartupRoom();
}
