// The pre-login stages' host over the front service: the service's fields and current record,
// the web-API facade's user-info query, time-out and reload (replaceable, see WebApiHooks), and
// the bundle's deployment file (ZMDeployment). Main thread, as every host.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/MeetingFront/MeetingFrontService/FrontPreLoginStages.h"

class MeetingFrontService;

class FrontServiceStageHost : public FrontStageHost {
public:
    // What the stages use of the web-API facade. The defaults (kept by setWebApiHooks({})):
    // no user info (the query times out at once, with a log line), 15 s, no reload.
    struct WebApiHooks {
        std::function<void(std::function<void(std::shared_ptr<tagUserInfoObj>)> answered,
                           std::function<void()> timedOut)>
            queryUserInfo;
        std::function<uint32_t()> requestTimeOutMs;
        std::function<void()> reload;
    };
    // Replaces the hooks of every host (any thread; called without a lock held).
    static void setWebApiHooks(WebApiHooks hooks);

    // The service must outlive the host (it owns the stages that own the host).
    explicit FrontServiceStageHost(MeetingFrontService& service) : m_service(service) {}

    std::vector<std::string> analyticsServerArr() override;
    void setAnalyticsServerArr(std::vector<std::string> centres) override;
    std::vector<analytics::ServerResult> analyticsSubServerArr() override;
    void setAnalyticsSubServerArr(std::vector<analytics::ServerResult> results) override;
    std::optional<std::string> ZBPAccessStr() override;
    void setZBPAccessStr(std::optional<std::string> access) override;
    void setH5AddressDict(zmplatform::Value::Dict pages) override;
    bool bLoginByURL() override;
    std::vector<std::string> addressList() override;
    std::vector<std::string> portList() override;
    int64_t addressIndex() override;
    void setAddressIndex(int64_t index) override;
    bool bSetAddress() override;
    uint64_t serverType() override;
    void storeEntranceAnswer(const std::string& version, uint64_t serverType) override;
    void moveToServer(const std::string& address, const std::string& port) override;
    void setLastCompanyId(const std::string& companyId) override;
    void setUserInfo(std::shared_ptr<tagUserInfoObj> info) override;
    void queryUserInfo(std::function<void(std::shared_ptr<tagUserInfoObj>)> answered,
                       std::function<void()> timedOut) override;
    uint32_t requestTimeOutMs() override;
    void reloadWebApi() override;
    std::optional<std::string> editionAppKey() override;
    std::optional<std::string> deploymentValue(const std::string& key) override;
    std::string currentLanguage() override;
    zmplatform::UserDefaults& defaults() override;
    // Shown as the service's entranceConfigAction and adaptor_ClientUpdate.
    void adaptorMade(const std::shared_ptr<EntranceConfigAdaptor>& entrance) override;
    void adaptorMade(const std::shared_ptr<ClientUpdateAdaptor>& update) override;

private:
    MeetingFrontService& m_service;
};
