// The pre-login stages of the sign-in and join chains, as cold signals: the entrance
// configuration request, the server-address fetch, the local and network feature fetches and
// the update check. The front service owns one FrontPreLoginStages and hands out its signals.
//
// What the stages read and write of the front service, the web-API facade and the deployment
// data goes through a FrontStageHost. Every host call is made on the main thread; the stages
// hop there themselves, so a host needs no lock of its own.
//
// Threads: the entrance request and the login server's update check run on the main thread
// (their core answers come there). The blocking work (the analytics agent's discovery, feature
// and version queries) runs on a background lane of its own per subscription, whatever thread
// subscribed, so a stage subscribed on the main loop still completes. A wait for the account's
// user info never blocks a thread: the facade's answer, its time-out callback for that request
// and a bound of the host's request time-out (whichever comes first) carry the stage on.
//
// Disposing a subscription ends its observations, its timer and its core request; blocking
// queries already running finish on their lane and their results go nowhere.
//
// Lock: m_lock guards the adaptors' creation only (taken on the main thread; never held while
// calling out).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/ClientUpdateAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/EntranceConfigAdaptor.h"
#include "Classes/MeetingFront/MeetingFrontService/FrontStageRules.h"
#include "analytics/ServerDiscovery.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/reactive/Lifetime.h"
#include "platform/reactive/Signal.h"

namespace zmplatform {
class UserDefaults;
}  // namespace zmplatform

class ClientConfigObj;
class LoginParamObj;
class NetworkParamObj;
class tagUserInfoObj;

// What the stages need of the front service, the facade and the deployment data. Main thread.
class FrontStageHost {
public:
    virtual ~FrontStageHost() = default;

    // Configuration centres of the entrance answer; sub-server results of the fetch.
    virtual std::vector<std::string> analyticsServerArr() = 0;
    virtual void setAnalyticsServerArr(std::vector<std::string> centres) = 0;
    virtual std::vector<analytics::ServerResult> analyticsSubServerArr() = 0;
    virtual void setAnalyticsSubServerArr(std::vector<analytics::ServerResult> results) = 0;
    virtual std::optional<std::string> ZBPAccessStr() = 0;
    virtual void setZBPAccessStr(std::optional<std::string> access) = 0;
    virtual void setH5AddressDict(zmplatform::Value::Dict pages) = 0;

    // A URL-scheme login's addresses and the one being tried.
    virtual bool bLoginByURL() = 0;
    virtual std::vector<std::string> addressList() = 0;
    virtual std::vector<std::string> portList() = 0;
    virtual int64_t addressIndex() = 0;
    virtual void setAddressIndex(int64_t index) = 0;

    // The current login-server record: whether it is user-set, its server type (2 without a
    // record); the entrance answer's version and type written in (then loginInfoDidChange);
    // a retry's address and port written in, the login cache pointed at them (then
    // loginInfoDidChange); the company id written in.
    virtual bool bSetAddress() = 0;
    virtual uint64_t serverType() = 0;
    virtual void storeEntranceAnswer(const std::string& version, uint64_t serverType) = 0;
    virtual void moveToServer(const std::string& address, const std::string& port) = 0;
    virtual void setLastCompanyId(const std::string& companyId) = 0;
    virtual void setUserInfo(std::shared_ptr<tagUserInfoObj> info) = 0;

    // The web-API facade: the account's user info, answered on the main thread with the record
    // (null for none) or by timedOut (this request's own time-out). Either may never come.
    virtual void queryUserInfo(std::function<void(std::shared_ptr<tagUserInfoObj>)> answered,
                               std::function<void()> timedOut) = 0;
    virtual uint32_t requestTimeOutMs() = 0;
    // The facade reads the rewritten address tables again.
    virtual void reloadWebApi() = 0;

    // The deployment data: the edition's app key, values of the deployment file by key
    // (FrontStageRules.h), the current language code. None when missing.
    virtual std::optional<std::string> editionAppKey() = 0;
    virtual std::optional<std::string> deploymentValue(const std::string& key) = 0;
    virtual std::string currentLanguage() = 0;

    // The core's records through the data container (defaults read ConfDataContainerAdaptor).
    virtual bool readClientConfig(ClientConfigObj* config);
    virtual void loginParamFromCache(LoginParamObj* login);
    virtual void networkParamFromCache(NetworkParamObj* network);
    virtual uint64_t currentRoomCompanyId();
    // Where "meetingMgrCfg.xml" lives (default: the documents folder).
    virtual std::string addressFilePath();
    // The user defaults that hold "MeetingFrontURL" (default: the app's).
    virtual zmplatform::UserDefaults& defaults();
    // The adaptors the stages made (each once, kept for reuse), for the service to show.
    virtual void adaptorMade(const std::shared_ptr<EntranceConfigAdaptor>& /*entrance*/) {}
    virtual void adaptorMade(const std::shared_ptr<ClientUpdateAdaptor>& /*update*/) {}
};

class FrontPreLoginStages : public EntranceConfigDelegate,
                            public ClientUpdateDelegate,
                            public std::enable_shared_from_this<FrontPreLoginStages> {
public:
    using Unit = zmplatform::rx::Unit;
    template <class T>
    using Signal = zmplatform::rx::Signal<T>;

    static constexpr const char* kErrorDomain = "MeetingFrontErrorDomain";
    static constexpr const char* kEntranceTimerName = "EntranceConfigTimer";
    static constexpr uint32_t kEntranceTimePerAddressMs = 15000;
    static constexpr const char* kFrontUrlKey = "MeetingFrontURL";
    static constexpr const char* kAddressFileName = "meetingMgrCfg.xml";

    explicit FrontPreLoginStages(std::shared_ptr<FrontStageHost> host);
    ~FrontPreLoginStages() override;

    // Completes when the login server answered with a version and centres; fails with 666.
    Signal<Unit> zm_requestEntranceConfig();
    // Completes when the sub-server addresses were fetched and applied (or, on a private server,
    // when there is no centre); fails with 667.
    Signal<Unit> zm_fetchServerAddr();
    // Completes once the local features were asked for (or there is nothing to ask). Never fails.
    Signal<Unit> zm_fetchLocalFeature();
    // Completes when the network features are applied (or skipped); fails with 673.
    Signal<Unit> zm_fetchNetFeature();
    // Sends one update dictionary and completes. Never fails.
    Signal<zmplatform::Value::Dict> zm_checkUpdate();

    // Applies analyticsSubServerArr to the local address tables (main thread).
    void zm_updateLocalURL();
    // The rules' check over the host's platform access address.
    bool checkZBPConfig(zmplatform::Value::Dict& features);

    void zm_initEntranceConfigAction();
    void zm_initUpdateAction();
    std::shared_ptr<EntranceConfigAdaptor> entranceConfigAction() const;
    std::shared_ptr<ClientUpdateAdaptor> adaptor_ClientUpdate() const;

    // Delegate methods: they do nothing but tell their observers.
    void OnEntranceConfigRep(const std::string& platformType, const std::string& version,
                             const std::string& configCenterAddr) override;
    void OnEntranceConfigFailed(int64_t reason) override;
    void OnNotNeedUpdate() override;
    void OnNeedUpdate(bool force, const std::string& version, const std::vector<std::string>& urls) override;
    void OnCheckUpdateFail(int64_t reason) override;

    zmplatform::rx::EventStream<std::string, std::string, std::string> OnEntranceConfigRepEvents;
    zmplatform::rx::EventStream<int64_t> OnEntranceConfigFailedEvents;
    zmplatform::rx::EventStream<> OnNotNeedUpdateEvents;
    zmplatform::rx::EventStream<bool, std::string, std::vector<std::string>> OnNeedUpdateEvents;
    zmplatform::rx::EventStream<int64_t> OnCheckUpdateFailEvents;

    static zmplatform::Error frontError(int64_t code, const std::string& textKey, uint64_t messageType = 0);

private:
    struct CompanyWait;
    // Finds the company id of the network features and the update check: the account's user
    // info or the current room's. Calls done on the main thread once: with the id, or with none
    // when the info did not come (timedOut tells whether that was a time-out).
    void FindCompanyId(std::function<void(std::optional<int64_t> companyId, bool timedOut)> done);
    void CheckUpdateHTTP(const zmplatform::rx::Subscriber<zmplatform::Value::Dict>& s);
    zmplatform::rx::Disposable CheckUpdateTCP(const zmplatform::rx::Subscriber<zmplatform::Value::Dict>& s);
    void FetchNetFeatureWithCompany(const zmplatform::rx::Subscriber<Unit>& s, int64_t companyId,
                                    bool accountUser);
    std::optional<std::string> PrivateAppKey();
    // The deployment values the address file needs for this kind of server; none (each missing
    // one logged by its key) when one is missing.
    std::optional<frontstage::MgrCfgKeys> AddressFileKeys(bool privateServer);

    std::shared_ptr<FrontStageHost> m_host;
    mutable std::mutex m_lock;
    std::shared_ptr<EntranceConfigAdaptor> m_entrance;
    std::shared_ptr<ClientUpdateAdaptor> m_update;
    std::shared_ptr<zmplatform::SerialQueue> m_retryQueue;
    // The request (entrance) and check (update) started last: an earlier one's disposal leaves
    // the core request, the adaptor and the named timer to the one that replaced it.
    std::atomic<uint64_t> m_entranceGeneration{0};
    // Fails the entrance request under way, when a newer one replaces it (main thread).
    std::function<void()> m_endEntrance;
    std::atomic<uint64_t> m_updateGeneration{0};
    // Ends the login server's update check under way with no update, when a newer one replaces
    // it (main thread).
    std::function<void()> m_endUpdate;
};
