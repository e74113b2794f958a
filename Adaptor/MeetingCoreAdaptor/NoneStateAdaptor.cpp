#include "Adaptor/MeetingCoreAdaptor/NoneStateAdaptor.h"

void NoneStateNotify::enterIntoLoginView() {
    Tell([](NoneStateDelegate& d) { d.enterIntoLoginView(); });
}

NoneStateAdaptor::~NoneStateAdaptor() {
    if (m_pAction != nullptr && m_pNotify && m_pAction->m_pCallBack == m_pNotify.get())
        m_pAction->m_pCallBack = nullptr;
    ReleaseNotify();
}

void NoneStateAdaptor::setUICallback(std::weak_ptr<NoneStateDelegate> delegate) {
    ArmState(ConfState_None, std::move(delegate));
    if (m_pAction != nullptr) m_pAction->m_pCallBack = m_pNotify.get();
}

void NoneStateAdaptor::StartLoginServer() {
    if (m_pAction != nullptr) m_pAction->UseAcountLogin();
}
