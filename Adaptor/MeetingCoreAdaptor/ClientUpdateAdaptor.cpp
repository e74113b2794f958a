#include "Adaptor/MeetingCoreAdaptor/ClientUpdateAdaptor.h"

#include "Adaptor/MeetingCoreAdaptor/AdaptorTexts.h"
#include "Classes/records/ClientConfigRecords.h"
#include "Classes/records/RecordConverters.h"

using meetingcoreadaptor::NewText;
using meetingcoreadaptor::NewTextArray;

void ClientUpdateNotify::OnCheckUpdateFail(int reason) {
    Tell([reason](ClientUpdateDelegate& d) { d.OnCheckUpdateFail(reason); });
}

void ClientUpdateNotify::OnNotNeedUpdate() {
    Tell([](ClientUpdateDelegate& d) { d.OnNotNeedUpdate(); });
}

void ClientUpdateNotify::OnNeedUpdate(int force, std::string newestVersion, const std::list<std::string>& downloadUrls) {
    Tell([&](ClientUpdateDelegate& d) { d.OnNeedUpdate(force != 0, NewText(newestVersion), NewTextArray(downloadUrls)); });
}

ClientUpdateAdaptor::~ClientUpdateAdaptor() {
    if (m_pAction != nullptr && m_pNotify && m_pAction->GetListener() == m_pNotify.get()) m_pAction->Stop();
    ReleaseNotify();
}

void ClientUpdateAdaptor::setUICallback(std::weak_ptr<ClientUpdateDelegate> delegate) {
    if (m_pAction == nullptr) m_pAction = &CConfDataContainer::getInstance().GetClientUpdate();
    ArmNotify(std::move(delegate));
}

bool ClientUpdateAdaptor::startUpdate(const LoginParamObj* login, const NetworkParamObj* network) {
    if (m_pAction == nullptr || !m_pNotify || login == nullptr || network == nullptr) return false;
    LoginParam coreLogin;
    NetworkParam coreNetwork;
    if (!ConvertObjToLoginParam(login, coreLogin) || !ConvertObjToNetworkParam(network, coreNetwork)) return false;
    m_pAction->StartUpdate(coreLogin, coreNetwork, m_pNotify.get());
    return true;
}

void ClientUpdateAdaptor::stop() {
    if (m_pAction != nullptr) m_pAction->Stop();
}

void ClientUpdateAdaptor::getDownloadUrl(std::vector<std::string>* urls) {
    if (urls == nullptr) return;
    if (m_pAction == nullptr) {
        urls->clear();
        return;
    }
    *urls = NewTextArray(m_pAction->lsDownloadUrl);
}

std::string ClientUpdateAdaptor::getLastVersion() { return m_pAction != nullptr ? NewText(m_pAction->strLastVersion) : ""; }

std::string ClientUpdateAdaptor::getMinVersion() { return m_pAction != nullptr ? NewText(m_pAction->strMinVersion) : ""; }
