#include "Adaptor/MeetingCoreAdaptor/LoginStateAdaptor.h"

#include "Adaptor/MeetingCoreAdaptor/AdaptorTexts.h"

using meetingcoreadaptor::NewText;
using meetingcoreadaptor::NewTextArray;

void CLoginServerNotify::OnActionResult(int nResult) {
    Tell([nResult](LoginStateDelegate& d) { d.OnActionResult(nResult); });
}

void CLoginServerNotify::OnSessionClosed() {
    Tell([](LoginStateDelegate& d) { d.OnSessionClosed(); });
}

void CLoginServerNotify::OnSessionCreateFailed() {
    Tell([](LoginStateDelegate& d) { d.OnSessionCreateFailed(); });
}

void CLoginServerNotify::OnNotNeedUpdate() { AnswerNotNeedUpdate(); }

void CLoginServerNotify::OnNeedUpdate() { OnNeedUpdate(false, std::string(), std::list<std::string>()); }

bool CLoginServerNotify::AnswerNotNeedUpdate() {
    return Ask([](LoginStateDelegate& d) { return d.OnNotNeedUpdate(); });
}

bool CLoginServerNotify::OnNeedUpdate(bool force, const std::string& version, const std::list<std::string>& urls) {
    return Ask([&](LoginStateDelegate& d) { return d.OnNeedUpdate(force, NewText(version), NewTextArray(urls)); });
}

void LoginStateAdaptor::setUICallback(std::weak_ptr<LoginStateDelegate> delegate) {
    ArmState(ConfState_Login, std::move(delegate));
    if (m_pAction != nullptr) m_pAction->SetCallback(m_pNotify.get());
}

void LoginStateAdaptor::loginServer() {
    if (m_pAction != nullptr) m_pAction->LoginServer();
}

void LoginStateAdaptor::cancelLogin() {
    if (m_pAction != nullptr) m_pAction->CancelLogin();
}
