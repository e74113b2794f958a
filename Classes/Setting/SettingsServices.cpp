#include "Classes/Setting/SettingsServices.h"

#include <memory>

#include "Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h"
#include "Classes/Base/AppDelegateState.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/MeetingInside/MeetingInsideService/BaseUser.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/Utils/GlobalMethods/GlobalMethods.h"
#include "Classes/records/ClientConfigRecords.h"
#include "Classes/records/NetworkSettings.h"
#include "analytics/QPLAgent.h"
#include "platform/device/DeviceFacts.h"

namespace {

MeetingFrontService& Front() { return MeetingFrontService::instance(); }

bool CachedUnregistered() {
    LoginParamObj param;
    Front().getCachedLoginParam(&param);
    return param.bLoginWithUnRegister;
}

std::string CachedNickName() {
    LoginParamObj param;
    Front().getCachedLoginParam(&param);
    return param.strLastNickName.value_or(std::string());
}

SettingsServices& Installed() {
    static SettingsServices* services = new SettingsServices(SettingsServices::app());
    return *services;
}

template <class F>
void Keep(F& slot, F given) {
    if (given) slot = std::move(given);
}

}  // namespace

SettingsServices SettingsServices::app() {
    SettingsServices s;
    s.isCascadeServer = [] { return Front().isCascadeServer(); };
    s.bPublicLogin = [] { return Front().bPublicLogin(); };
    s.bSetAddress = [] { return Front().bSetAddress(); };
    s.serverType = [] { return Front().serverType; };
    s.currentVersion = [] {
        std::shared_ptr<ZMLoginServerInfo> info = Front().currentInfo();
        return info && info->version ? *info->version : std::string();
    };
    s.setCurrentServerType = [](uint64_t type) {
        if (std::shared_ptr<ZMLoginServerInfo> info = Front().currentInfo()) {
            info->serverType = type;
            Front().loginInfoDidChange();
        }
    };
    s.updateCurrentServerAddr = [](const std::string& a, const std::string& p) { Front().updateCurrentServerAddr(a, p); };
    s.resetServerAddrToDefault = [] { Front().resetServerAddrToDefault(); };
    s.resetServerAddressToOldAddress = [](const std::string& a, const std::string& p) {
        Front().resetServerAddressToOldAddress(a, p);
    };
    s.removeLoginServerAddress = [](const std::string& a, const std::string& p) { Front().removeLoginServerAddress(a, p); };
    s.requestEntranceConfig = [] { return Front().zm_requestEntranceConfig(); };
    s.loginWithUnRegister = [] { return CachedUnregistered(); };
    s.lastNickName = [] { return CachedNickName(); };
    s.accountAuthentication = [] { return MeetingManagerAdaptor::instance().getAccountAuthentication(); };
    s.isLocalUserListener = [] {
        std::shared_ptr<BaseUser> user = UsersService::shareInstance().localUser();
        return user && user->isListener();
    };
    s.loginOut = [] { return false; };
    s.isStandardEdition = [] { return GlobalMethods::isZBMeetingStand(); };
    s.isOnMeetingRoom = [] { return AppDelegateState::flags().isOnMeetingRoom; };
    s.isDoNotDisturbInMeeting = [] { return AppDelegateState::flags().doNotDisturbInMeeting; };
    s.setDoNotDisturbInMeeting = [](bool on) { AppDelegateState::flags().doNotDisturbInMeeting = on; };
    s.postEvent = [](const std::string& event) { analytics::QPLAgent::postEvent(event); };
    s.hasSimCard = [] {
        std::optional<zmplatform::Carrier> carrier = zmplatform::CarrierInfo::shared().subscriberCellularProvider();
        return carrier && carrier->mobileCountryCode && !carrier->mobileCountryCode->empty();
    };
    s.isEnableInterNet = [] { return NetworkConfigUtils::isEnableInterNet(); };
    return s;
}

SettingsServices& SettingsServices::current() { return Installed(); }

void SettingsServices::install(SettingsServices given) {
    SettingsServices s = app();
    Keep(s.isCascadeServer, std::move(given.isCascadeServer));
    Keep(s.bPublicLogin, std::move(given.bPublicLogin));
    Keep(s.bSetAddress, std::move(given.bSetAddress));
    Keep(s.serverType, std::move(given.serverType));
    Keep(s.currentVersion, std::move(given.currentVersion));
    Keep(s.setCurrentServerType, std::move(given.setCurrentServerType));
    Keep(s.updateCurrentServerAddr, std::move(given.updateCurrentServerAddr));
    Keep(s.resetServerAddrToDefault, std::move(given.resetServerAddrToDefault));
    Keep(s.resetServerAddressToOldAddress, std::move(given.resetServerAddressToOldAddress));
    Keep(s.removeLoginServerAddress, std::move(given.removeLoginServerAddress));
    Keep(s.requestEntranceConfig, std::move(given.requestEntranceConfig));
    Keep(s.loginWithUnRegister, std::move(given.loginWithUnRegister));
    Keep(s.lastNickName, std::move(given.lastNickName));
    Keep(s.accountAuthentication, std::move(given.accountAuthentication));
    Keep(s.isLocalUserListener, std::move(given.isLocalUserListener));
    Keep(s.loginOut, std::move(given.loginOut));
    Keep(s.isStandardEdition, std::move(given.isStandardEdition));
    Keep(s.isOnMeetingRoom, std::move(given.isOnMeetingRoom));
    Keep(s.isDoNotDisturbInMeeting, std::move(given.isDoNotDisturbInMeeting));
    Keep(s.setDoNotDisturbInMeeting, std::move(given.setDoNotDisturbInMeeting));
    Keep(s.postEvent, std::move(given.postEvent));
    Keep(s.hasSimCard, std::move(given.hasSimCard));
    Keep(s.isEnableInterNet, std::move(given.isEnableInterNet));
    Installed() = std::move(s);
}
