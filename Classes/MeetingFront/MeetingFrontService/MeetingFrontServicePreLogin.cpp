// The front service's pre-login stages: its signals are those of FrontPreLoginStages over the
// service itself.
#include <memory>

#include "Classes/MeetingFront/MeetingFrontService/FrontPreLoginStages.h"
#include "Classes/MeetingFront/MeetingFrontService/FrontServiceStageHost.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"

using zmplatform::rx::Signal;
using zmplatform::rx::Unit;

FrontPreLoginStages& MeetingFrontService::preLoginStages() {
    if (!m_preLoginStages)
        m_preLoginStages = std::make_shared<FrontPreLoginStages>(std::make_shared<FrontServiceStageHost>(*this));
    return *m_preLoginStages;
}

Signal<Unit> MeetingFrontService::zm_requestEntranceConfig() { return preLoginStages().zm_requestEntranceConfig(); }
Signal<Unit> MeetingFrontService::zm_fetchServerAddr() { return preLoginStages().zm_fetchServerAddr(); }
Signal<Unit> MeetingFrontService::zm_fetchLocalFeature() { return preLoginStages().zm_fetchLocalFeature(); }
Signal<Unit> MeetingFrontService::zm_fetchNetFeature() { return preLoginStages().zm_fetchNetFeature(); }
Signal<zmplatform::Value::Dict> MeetingFrontService::zm_checkUpdate() { return preLoginStages().zm_checkUpdate(); }
void MeetingFrontService::zm_updateLocalURL() { preLoginStages().zm_updateLocalURL(); }
bool MeetingFrontService::checkZBPConfig(zmplatform::Value::Dict& features) {
    return preLoginStages().checkZBPConfig(features);
}
