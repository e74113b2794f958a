#include "Classes/MeetingFront/MeetingFrontService/FrontServiceStageHost.h"

#include <mutex>
#include <utility>

#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/Utils/GlobalMethods/GlobalMethods.h"
#include "Classes/Utils/GlobalMethods/ZMDeployment.h"
#include "Classes/records/AppShell.h"

namespace {

std::mutex g_hooksLock;
FrontServiceStageHost::WebApiHooks g_hooks;

FrontServiceStageHost::WebApiHooks Hooks() {
    std::lock_guard<std::mutex> g(g_hooksLock);
    return g_hooks;
}

}  // namespace

void FrontServiceStageHost::setWebApiHooks(WebApiHooks hooks) {
    std::lock_guard<std::mutex> g(g_hooksLock);
    g_hooks = std::move(hooks);
}

std::vector<std::string> FrontServiceStageHost::analyticsServerArr() { return m_service.analyticsServerArr; }

void FrontServiceStageHost::setAnalyticsServerArr(std::vector<std::string> centres) {
    m_service.analyticsServerArr = std::move(centres);
}

std::vector<analytics::ServerResult> FrontServiceStageHost::analyticsSubServerArr() {
    return m_service.analyticsSubServerArr;
}

void FrontServiceStageHost::setAnalyticsSubServerArr(std::vector<analytics::ServerResult> results) {
    m_service.analyticsSubServerArr = std::move(results);
}

std::optional<std::string> FrontServiceStageHost::ZBPAccessStr() {
    if (m_service.ZBPAccessStr.empty()) return std::nullopt;
    return m_service.ZBPAccessStr;
}

void FrontServiceStageHost::setZBPAccessStr(std::optional<std::string> access) {
    m_service.ZBPAccessStr = access.value_or(std::string());
}

void FrontServiceStageHost::setH5AddressDict(zmplatform::Value::Dict pages) {
    m_service.h5AddressDict.clear();
    for (const auto& [page, url] : pages)
        if (url.type() == zmplatform::Value::Type::Text) m_service.h5AddressDict[page] = url.asText();
}

bool FrontServiceStageHost::bLoginByURL() { return m_service.bLoginByURL; }
std::vector<std::string> FrontServiceStageHost::addressList() { return m_service.addressList; }
std::vector<std::string> FrontServiceStageHost::portList() { return m_service.portList; }
int64_t FrontServiceStageHost::addressIndex() { return m_service.addressIndex; }
void FrontServiceStageHost::setAddressIndex(int64_t index) { m_service.addressIndex = index; }
bool FrontServiceStageHost::bSetAddress() { return m_service.bSetAddress(); }

uint64_t FrontServiceStageHost::serverType() {
    auto current = m_service.currentInfo();
    return current ? current->serverType : ZMLoginServerInfo::kTypePrivate;
}

void FrontServiceStageHost::storeEntranceAnswer(const std::string& version, uint64_t serverType) {
    if (auto current = m_service.currentInfo()) {
        current->version = version;
        current->serverType = serverType;
    }
    m_service.loginInfoDidChange();
}

void FrontServiceStageHost::moveToServer(const std::string& address, const std::string& port) {
    if (auto current = m_service.currentInfo()) {
        current->address = address;
        current->port = port;
    }
    // Also points the core's login cache at the record.
    m_service.loginInfoDidChange();
}

void FrontServiceStageHost::setLastCompanyId(const std::string& companyId) { m_service.setCurrentCompanyId(companyId); }

void FrontServiceStageHost::setUserInfo(std::shared_ptr<tagUserInfoObj> info) {
    m_service.setUserInfoObj(std::move(info));
}

void FrontServiceStageHost::queryUserInfo(std::function<void(std::shared_ptr<tagUserInfoObj>)> answered,
                                          std::function<void()> timedOut) {
    WebApiHooks hooks = Hooks();
    if (!hooks.queryUserInfo) {
        debugPrint("no web-API facade to ask for the user info");
        if (timedOut) timedOut();
        return;
    }
    hooks.queryUserInfo(std::move(answered), std::move(timedOut));
}

uint32_t FrontServiceStageHost::requestTimeOutMs() {
    WebApiHooks hooks = Hooks();
    return hooks.requestTimeOutMs ? hooks.requestTimeOutMs() : 15000;
}

void FrontServiceStageHost::reloadWebApi() {
    WebApiHooks hooks = Hooks();
    if (hooks.reload) hooks.reload();
}

std::optional<std::string> FrontServiceStageHost::editionAppKey() {
    std::string key = GlobalMethods::getAppkey();
    if (key.empty()) return std::nullopt;
    return key;
}

std::optional<std::string> FrontServiceStageHost::deploymentValue(const std::string& key) {
    return ZMDeployment::main().find(key);
}

std::string FrontServiceStageHost::currentLanguage() { return GlobalMethods::getCurrentLanguage(); }

zmplatform::UserDefaults& FrontServiceStageHost::defaults() { return m_service.defaults(); }

void FrontServiceStageHost::adaptorMade(const std::shared_ptr<EntranceConfigAdaptor>& entrance) {
    m_service.entranceConfigAction = entrance;
}

void FrontServiceStageHost::adaptorMade(const std::shared_ptr<ClientUpdateAdaptor>& update) {
    m_service.adaptor_ClientUpdate = update;
}
