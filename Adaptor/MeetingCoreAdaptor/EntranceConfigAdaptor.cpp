#include "Adaptor/MeetingCoreAdaptor/EntranceConfigAdaptor.h"

#include "Adaptor/MeetingCoreAdaptor/AdaptorTexts.h"

using meetingcoreadaptor::NewText;

void EntranceConfigNotify::OnEntranceConfigFailed(int reason) {
    Tell([reason](EntranceConfigDelegate& d) { d.OnEntranceConfigFailed(reason); });
}

void EntranceConfigNotify::OnEntranceConfigRep(const char* platformType, const char* version,
                                               const char* configCenterAddr, const HostResolve&) {
    OnEntranceConfigRep(platformType, version, configCenterAddr);
}

void EntranceConfigNotify::OnEntranceConfigRep(const char* platformType, const char* version,
                                               const char* configCenterAddr) {
    Tell([&](EntranceConfigDelegate& d) {
        d.OnEntranceConfigRep(NewText(platformType), NewText(version), NewText(configCenterAddr));
    });
}

EntranceConfigAdaptor::~EntranceConfigAdaptor() {
    if (m_pAction != nullptr && m_pNotify && m_pAction->GetListener() == m_pNotify.get())
        m_pAction->CancelRequestEntranceConfig();
    ReleaseNotify();
}

void EntranceConfigAdaptor::setUICallback(std::weak_ptr<EntranceConfigDelegate> delegate) {
    if (m_pAction == nullptr) m_pAction = &CConfDataContainer::getInstance().GetEntranceConfig();
    ArmNotify(std::move(delegate));
}

bool EntranceConfigAdaptor::startRequestEntranceConfig() {
    if (m_pAction == nullptr || !m_pNotify) return false;
    return m_pAction->StartRequestEntranceConfig(m_pNotify.get()) != 0;
}

void EntranceConfigAdaptor::cancelRequestEntranceConfig() {
    if (m_pAction != nullptr) m_pAction->CancelRequestEntranceConfig();
}

void EntranceConfigAdaptor::requestEntranceConfigDone() {
    if (m_pAction != nullptr) m_pAction->RequestEntranceConfigDone();
}
