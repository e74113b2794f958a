#include "Adaptor/MeetingCoreAdaptor/StartUpRoomStateAdaptor.h"

#include "Adaptor/MeetingCoreAdaptor/AdaptorTexts.h"
#include "Adaptor/MeetingCoreAdaptor/SwitchRoomStateAdaptors.h"

namespace meetingcoreadaptor {

template <class CoreCallback>
bool StartupReportNotify<CoreCallback>::OnNeedUpdate(bool force, const std::string& version,
                                                      const std::list<std::string>& urls) {
    return Ask([&](StartupRoomStateDelegate& d) { return d.OnNeedUpdate(force, NewText(version), NewTextArray(urls)); });
}

template class StartupReportNotify<StartuptRoomConfStateCallback>;
template class StartupReportNotify<SwitchGroupConfStateCallback>;
template class StartupReportNotify<SwitchMainConfStateCallback>;

}  // namespace meetingcoreadaptor

void StartUpRoomStateAdaptor::setUICallback(std::weak_ptr<StartupRoomStateDelegate> delegate) {
    ArmState(ConfState_StartupRoom, std::move(delegate));
    if (m_pAction != nullptr) m_pAction->SetCallback(m_pNotify.get());
}

void StartUpRoomStateAdaptor::VeriyfyUser() {
    if (m_pAction != nullptr) m_pAction->VeriyfyUser();
}

void StartUpRoomStateAdaptor::StartupMeetingRoom() {
    if (m_pAction != nullptr) m_pAction->StartupMeetingRoom();
}

void StartUpRoomStateAdaptor::StartupMeetingRoomWhenUserSelectedRoom() {
    if (m_pAction != nullptr) m_pAction->StartupMeetingRoomWhenUserSelectedRoom();
}

void StartUpRoomStateAdaptor::StartupMeetingRoomWhenUpdateLater() {
    if (m_pAction != nullptr) m_pAction->StartupMeetingRoomWhenUpdateLater();
}

void StartUpRoomStateAdaptor::StartupMeetingRoomWhenInputRoomPassWord() {
    if (m_pAction != nullptr) m_pAction->StartupMeetingRoomWhenInputRoomPassWord(true);
}

void StartUpRoomStateAdaptor::CancelStartup() {
    if (m_pAction != nullptr) m_pAction->CancelStartup();
}

void StartUpRoomStateAdaptor::ExitStartupMeetingRoom() {
    if (m_pAction != nullptr) m_pAction->ExitStartupMeetingRoom();
}

void StartUpRoomStateAdaptor::StartupSuccess() {
    if (m_pAction != nullptr) m_pAction->StartupSuccess();
}
