#include "Classes/MeetingFront/MeetingFrontService/FrontPreLoginStages.h"

#include <atomic>
#include <utility>

#include "Adaptor/MeetingCoreAdaptor/ConfConfigAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Classes/MeetingFront/MeetingFrontService/FeatureManager.h"
#include "Classes/records/AppShell.h"
#include "Classes/records/ClientConfigRecords.h"
#include "Classes/records/ConfigChannelAdapter.h"
#include "Classes/records/RoomRecords.h"
#include "Classes/records/WebRecords.h"
#include "analytics/Features.h"
#include "meetingcore/core/ConfConfig.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "analytics/QPLAgent.h"
#include "platform/dispatch/NamedTimers.h"
#include "platform/foundation/FileLocations.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/reactive/Scheduler.h"

using analytics::QPLAgent;
using zmplatform::DispatchQueue;
using zmplatform::Error;
using zmplatform::UserDefaults;
using zmplatform::Value;
using zmplatform::rx::Disposable;
using zmplatform::rx::Scheduler;
using zmplatform::rx::Subscriber;
using Dict = zmplatform::Value::Dict;

namespace {

constexpr const char* kEntranceFailed = "RequestEntranceConfigFailed";
constexpr const char* kFetchFailed = "FetchServerAddrFailed";
constexpr const char* kTimeOutHint = "TimeOutHint";
constexpr const char* kNetworkAbnormal = "theNetworkIsAbnormalPleaseCheckAndTryAgain";
constexpr const char* kZbpIncorrect = "configurationCenterNetworkFeatureConfiguredCIncorrectly";

// Runs block now on the main thread, else posts it there.
void OnMain(std::function<void()> block) {
    if (DispatchQueue::main().isCurrent())
        block();
    else
        DispatchQueue::main().async(std::move(block));
}

std::string TextAt(const Dict& dict, const char* key) {
    auto it = dict.find(key);
    return it != dict.end() && it->second.type() == Value::Type::Text ? it->second.asText() : std::string();
}

}  // namespace

// ---- Host defaults ---------------------------------------------------------------------

bool FrontStageHost::readClientConfig(ClientConfigObj* config) {
    auto adaptor = ConfDataContainerAdaptor::getInstance().config();
    // A container started without the bridge's start-up: its configuration read directly.
    if (!adaptor) {
        CConfConfig* core = CConfDataContainer::getInstance().GetConfConfig();
        if (!core) return false;
        adaptor = ConfConfigAdaptor::initWithConfig(core);
    }
    return adaptor && adaptor->ReadClientConfig(config);
}

void FrontStageHost::loginParamFromCache(LoginParamObj* login) {
    ConfDataContainerAdaptor::getInstance().getLoginParamFromCache(login);
}

void FrontStageHost::networkParamFromCache(NetworkParamObj* network) {
    ConfDataContainerAdaptor::getInstance().getNetworkParamFromCache(network);
}

uint64_t FrontStageHost::currentRoomCompanyId() {
    RoomInfoObj room;
    if (!ConfDataContainerAdaptor::getInstance().getCurrentRoomInfo(&room)) return 0;
    return room.dwCompanyID;
}

zmplatform::UserDefaults& FrontStageHost::defaults() { return UserDefaults::standard(); }

std::string FrontStageHost::addressFilePath() {
    return zmplatform::DocumentsDirectory() + "/" + FrontPreLoginStages::kAddressFileName;
}

// ---- Common ----------------------------------------------------------------------------

FrontPreLoginStages::FrontPreLoginStages(std::shared_ptr<FrontStageHost> host) : m_host(std::move(host)) {}

FrontPreLoginStages::~FrontPreLoginStages() = default;

Error FrontPreLoginStages::frontError(int64_t code, const std::string& textKey, uint64_t messageType) {
    return Error(kErrorDomain, code,
                 Dict{{Error::kLocalizedDescriptionKey, getCommonStringByKey(textKey)},
                      {"ZMViewControllerMessageTypeKey", messageType}});
}

std::optional<std::string> FrontPreLoginStages::PrivateAppKey() {
    auto key = m_host->deploymentValue(frontstage::kPrivateAppKeyKey);
    if (!key || key->empty()) {
        debugPrint(std::string("deployment value missing: ") + frontstage::kPrivateAppKeyKey);
        return std::nullopt;
    }
    return key;
}

std::shared_ptr<EntranceConfigAdaptor> FrontPreLoginStages::entranceConfigAction() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_entrance;
}

std::shared_ptr<ClientUpdateAdaptor> FrontPreLoginStages::adaptor_ClientUpdate() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_update;
}

std::optional<frontstage::MgrCfgKeys> FrontPreLoginStages::AddressFileKeys(bool privateServer) {
    std::optional<std::string> appKey = PrivateAppKey();
    const char* secretKey = privateServer ? frontstage::kPrivateOauthSecretKey : frontstage::kPublicOauthSecretKey;
    std::optional<std::string> secret = m_host->deploymentValue(secretKey);
    if (!secret || secret->empty()) debugPrint(std::string("deployment value missing: ") + secretKey);
    if (!appKey || !secret || secret->empty()) return std::nullopt;
    std::optional<std::string> oauthKey = m_host->deploymentValue(frontstage::kOauthKeyKey);
    return frontstage::MgrCfgKeys{*appKey, oauthKey && !oauthKey->empty() ? *oauthKey : frontstage::kDefaultOauthKey,
                                  *secret};
}

// ---- Entrance configuration ------------------------------------------------------------

void FrontPreLoginStages::OnEntranceConfigRep(const std::string& platformType, const std::string& version,
                                              const std::string& configCenterAddr) {
    OnEntranceConfigRepEvents.fire(platformType, version, configCenterAddr);
}

void FrontPreLoginStages::OnEntranceConfigFailed(int64_t reason) { OnEntranceConfigFailedEvents.fire(reason); }

void FrontPreLoginStages::zm_initEntranceConfigAction() {
    std::shared_ptr<EntranceConfigAdaptor> adaptor;
    bool made = false;
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (!m_entrance) {
            m_entrance = std::make_shared<EntranceConfigAdaptor>();
            made = true;
        }
        adaptor = m_entrance;
    }
    if (made) {
        adaptor->initWithUICallback(weak_from_this());
        m_host->adaptorMade(adaptor);
    } else {
        adaptor->cancelRequestEntranceConfig();
        adaptor->setUICallback(weak_from_this());
    }
}

FrontPreLoginStages::Signal<FrontPreLoginStages::Unit> FrontPreLoginStages::zm_requestEntranceConfig() {
    std::weak_ptr<FrontPreLoginStages> weak = weak_from_this();
    return Signal<Unit>::create([weak](const Subscriber<Unit>& s) -> Disposable {
        auto self = weak.lock();
        if (!self) {
            s.sendError(frontError(666, kEntranceFailed));
            return Disposable();
        }
        auto live = std::make_shared<std::atomic<bool>>(true);
        auto generation = std::make_shared<std::atomic<uint64_t>>(0);  // 0 until started
        zmplatform::rx::CompositeDisposable resources;
        resources.add(Disposable::create([weak, live, generation] {
            live->store(false);
            auto me = weak.lock();
            if (!me) return;
            OnMain([me, generation] {
                if (generation->load() == 0 || me->m_entranceGeneration.load() != generation->load()) return;
                zmplatform::NamedTimers::shared().cancel(kEntranceTimerName);
                if (auto a = me->entranceConfigAction()) a->cancelRequestEntranceConfig();
            });
        }));
        OnMain([weak, s, live, generation, resources] {
            auto self = weak.lock();
            if (!self || !live->load()) return;
            FrontStageHost& host = *self->m_host;
            // One request at a time: the one under way ends here, its disposal leaving the
            // adaptor and the timer to this one.
            generation->store(++self->m_entranceGeneration);
            std::function<void()> previous = std::move(self->m_endEntrance);
            self->m_endEntrance = [s] { s.sendError(frontError(666, kEntranceFailed)); };
            if (previous) previous();
            self->zm_initEntranceConfigAction();

            resources.add(self->OnEntranceConfigRepEvents.signal().subscribe(
                [weak, s, generation](const std::tuple<std::string, std::string, std::string>& answer) {
                    auto me = weak.lock();
                    if (!me || me->m_entranceGeneration.load() != generation->load()) return;
                    const auto& [type, version, centres] = answer;
                    FrontStageHost& h = *me->m_host;
                    std::vector<std::string> list = frontstage::SplitCentres(centres);
                    h.setAnalyticsServerArr(list);
                    h.storeEntranceAnswer(version, frontstage::ServerTypeOfEntrance(type, h.bSetAddress()));
                    if (version.empty() || list.empty())
                        s.sendError(frontError(666, kEntranceFailed));
                    else
                        s.sendCompleted();
                }));
            resources.add(self->OnEntranceConfigFailedEvents.signal().subscribe(
                [weak, s, live, generation](const std::tuple<int64_t>&) {
                    auto me = weak.lock();
                    if (!me || me->m_entranceGeneration.load() != generation->load()) return;
                    FrontStageHost& h = *me->m_host;
                    size_t next = static_cast<size_t>(h.addressIndex()) + 1;
                    if (h.bLoginByURL() && h.addressIndex() >= 0 && next < h.addressList().size()) {
                        std::shared_ptr<zmplatform::SerialQueue> queue;
                        {
                            std::lock_guard<std::mutex> g(me->m_lock);
                            if (!me->m_retryQueue)
                                me->m_retryQueue = std::make_shared<zmplatform::SerialQueue>("EntranceConfigRetry");
                            queue = me->m_retryQueue;
                        }
                        // The retry belongs to this request: once it ended (the time limit
                        // passed, or it was disposed) no other server is tried.
                        queue->async([weak, live, generation] {
                            DispatchQueue::main().async([weak, live, generation] {
                                auto me2 = weak.lock();
                                if (!me2 || !live->load() || me2->m_entranceGeneration.load() != generation->load())
                                    return;
                                FrontStageHost& h2 = *me2->m_host;
                                int64_t index = h2.addressIndex() + 1;
                                auto addresses = h2.addressList();
                                if (index < 0 || static_cast<size_t>(index) >= addresses.size()) return;
                                h2.setAddressIndex(index);
                                frontstage::Endpoint e =
                                    frontstage::RetryEndpoint(addresses, h2.portList(), static_cast<size_t>(index));
                                h2.moveToServer(e.address, e.port);
                                me2->zm_initEntranceConfigAction();
                                if (auto a = me2->entranceConfigAction()) a->startRequestEntranceConfig();
                            });
                        });
                        return;
                    }
                    h.setAnalyticsServerArr({});
                    s.sendError(frontError(666, kEntranceFailed));
                }));

            if (auto a = self->entranceConfigAction()) a->startRequestEntranceConfig();
            if (!live->load()) return;
            size_t count = host.addressList().size();
            uint32_t interval = kEntranceTimePerAddressMs * static_cast<uint32_t>(count == 0 ? 1 : count);
            zmplatform::NamedTimers::shared().start(kEntranceTimerName, interval, false, [weak, s] {
                if (auto me = weak.lock()) me->OnEntranceConfigFailed(0);
                s.sendError(frontError(666, kEntranceFailed));
            });
        });
        return resources.asDisposable();
    });
}

// ---- Server addresses ------------------------------------------------------------------

FrontPreLoginStages::Signal<FrontPreLoginStages::Unit> FrontPreLoginStages::zm_fetchServerAddr() {
    std::weak_ptr<FrontPreLoginStages> weak = weak_from_this();
    return Signal<Unit>::create([weak](const Subscriber<Unit>& s) -> Disposable {
        OnMain([weak, s] {
            auto self = weak.lock();
            if (!self || s.isDisposed()) return;
            FrontStageHost& host = *self->m_host;
            host.setAnalyticsSubServerArr({});
            host.setZBPAccessStr(std::nullopt);
            std::vector<std::string> centres = host.analyticsServerArr();
            bool privateServer = host.serverType() == 2;
            if (centres.empty()) {
                if (privateServer)
                    s.sendCompleted();
                else
                    s.sendError(frontError(667, kFetchFailed));
                return;
            }
            ClientConfigObj config;
            host.readClientConfig(&config);
            std::optional<std::string> appKey = privateServer ? self->PrivateAppKey() : host.editionAppKey();
            if (!appKey && !privateServer) debugPrint("deployment value missing: the edition's app key");
            // Nothing is asked for when the answer could not be applied.
            if (!appKey || !self->AddressFileKeys(privateServer)) {
                s.sendError(frontError(667, kFetchFailed));
                return;
            }
            std::string path = privateServer ? "/zmapi/servers/addresses" : "/conf/v2/servers/addresses";
            std::string version = config.strClientVersion;
            std::string product = config.strProductID;
            // The discovery blocks for its exchange: on a lane of its own, whoever subscribed.
            Scheduler::background().schedule([weak, s, centres, appKey, path, version, product] {
                std::vector<analytics::ServerResult> found;
                size_t answered = centres.size();
                for (size_t i = 0; i < centres.size() && !s.isDisposed(); i += 2) {
                    if (!frontstage::IsUsableUrl(centres[i])) {
                        debugPrint("configuration centre skipped, not an http(s) address: " + centres[i]);
                        continue;
                    }
                    auto list = QPLAgent::obtainServerAddressWithServerUrl(centres[i] + path, appKey, version, product,
                                                                           std::string());
                    if (list && std::holds_alternative<std::vector<analytics::ServerResult>>(*list))
                        found = std::get<std::vector<analytics::ServerResult>>(*list);
                    if (!found.empty()) {
                        answered = i;
                        break;
                    }
                }
                OnMain([weak, s, centres, found = std::move(found), answered] {
                    auto me = weak.lock();
                    if (!me || s.isDisposed()) return;
                    FrontStageHost& h = *me->m_host;
                    if (found.empty()) {
                        s.sendError(frontError(667, kFetchFailed));
                        return;
                    }
                    std::vector<std::string> ordered = centres;
                    if (answered < ordered.size()) std::swap(ordered[0], ordered[answered]);
                    h.setAnalyticsServerArr(ordered);
                    h.setAnalyticsSubServerArr(found);
                    me->zm_updateLocalURL();
                    s.sendCompleted();
                });
            });
        });
        return Disposable();
    });
}

void FrontPreLoginStages::zm_updateLocalURL() {
    FrontStageHost& host = *m_host;
    std::vector<analytics::ServerResult> results = host.analyticsSubServerArr();
    if (results.empty()) return;
    bool privateServer = host.serverType() == 2;
    std::vector<std::string> centres = host.analyticsServerArr();
    std::string first = centres.empty() ? std::string() : centres[0];

    UserDefaults& defaults = host.defaults();
    frontstage::AppliedAddresses applied =
        frontstage::ApplyServerResults(results, defaults.dictionary(kFrontUrlKey), privateServer, first);
    for (const std::string& skipped : applied.skipped)
        debugPrint("fetched address skipped, not an http(s) address: " + skipped);
    // Results without a usable address change nothing, not even the file's keys.
    if (applied.taken == 0) return;
    if (applied.zbpAccess) host.setZBPAccessStr(applied.zbpAccess);
    if (applied.h5) host.setH5AddressDict(*applied.h5);
    if (applied.errHomepage) frontstage::GiveLogUploadAddresses(*applied.errHomepage);

    // The address file holds the OAuth client's secret: written only with every deployment
    // value; the table does not depend on the file.
    if (std::optional<frontstage::MgrCfgKeys> keys = AddressFileKeys(privateServer)) {
        switch (frontstage::RewriteMgrCfg(host.addressFilePath(), applied.frontUrls, *keys)) {
            case frontstage::MgrCfgResult::Written:
                break;
            case frontstage::MgrCfgResult::Unreadable:
                debugPrint("address file not rewritten: it cannot be read");
                break;
            case frontstage::MgrCfgResult::NoRoot:
                debugPrint("address file not rewritten: it has no root element");
                break;
            case frontstage::MgrCfgResult::WriteFailed:
                debugPrint("address file not rewritten: it cannot be written");
                break;
        }
    }
    defaults.set(kFrontUrlKey, Value(applied.frontUrls));
    host.reloadWebApi();
}

// ---- Features --------------------------------------------------------------------------

bool FrontPreLoginStages::checkZBPConfig(Dict& features) {
    return frontstage::CheckZBPConfig(features, m_host->ZBPAccessStr());
}

FrontPreLoginStages::Signal<FrontPreLoginStages::Unit> FrontPreLoginStages::zm_fetchLocalFeature() {
    std::weak_ptr<FrontPreLoginStages> weak = weak_from_this();
    return Signal<Unit>::create([weak](const Subscriber<Unit>& s) -> Disposable {
        OnMain([weak, s] {
            auto self = weak.lock();
            if (!self || s.isDisposed()) return;
            FrontStageHost& host = *self->m_host;
            ClientConfigObj config;
            host.readClientConfig(&config);
            bool privateServer = host.serverType() == 2;
            Dict urls = host.defaults().dictionary(kFrontUrlKey);
            std::vector<std::string> centres = host.analyticsServerArr();
            analytics::LocalFeatureJSONModel model;
            if (privateServer) {
                std::string path = TextAt(urls, "PRIVATE_CONFIG_LOCALFEATURES");
                if (centres.empty() || path.empty()) {
                    s.sendCompleted();
                    return;
                }
                model.url = centres[0] + path;
                model.appkey = self->PrivateAppKey();
            } else {
                model.url = TextAt(urls, "CONFIG_QUERY_LOCALFEATURES");
                model.appkey = host.editionAppKey();
            }
            if (!model.appkey) {
                debugPrint("local features not asked for: an app key is missing from the deployment");
                s.sendCompleted();
                return;
            }
            if (!frontstage::IsUsableUrl(*model.url)) {
                debugPrint("local features not asked for: no usable address: " + *model.url);
                s.sendCompleted();
                return;
            }
            model.version = config.strClientVersion;
            Scheduler::background().schedule([s, model]() mutable {
                if (!s.isDisposed()) FeatureManager::localConfigFeature(model);
                s.sendCompleted();
            });
        });
        return Disposable();
    });
}

struct FrontPreLoginStages::CompanyWait {
    std::atomic<bool> done{false};
    std::function<void(std::optional<int64_t>, bool)> then;
    zmplatform::TimerToken bound;
    // The first of the answer, the request's time-out and the bound carries on; the rest do nothing.
    void Finish(std::optional<int64_t> id, bool timedOut) {
        if (done.exchange(true)) return;
        bound.cancel();
        auto call = std::move(then);
        then = nullptr;
        if (call) call(id, timedOut);
    }
};

void FrontPreLoginStages::FindCompanyId(std::function<void(std::optional<int64_t>, bool)> done) {
    std::weak_ptr<FrontPreLoginStages> weak = weak_from_this();
    OnMain([weak, done = std::move(done)]() mutable {
        auto self = weak.lock();
        if (!self) return;
        FrontStageHost& host = *self->m_host;
        LoginParamObj login;
        host.loginParamFromCache(&login);
        if (login.nUserLoginType != 1) {
            done(static_cast<int64_t>(host.currentRoomCompanyId()), false);
            return;
        }
        auto wait = std::make_shared<CompanyWait>();
        wait->then = std::move(done);
        wait->bound = DispatchQueue::main().after(host.requestTimeOutMs(), [wait] { wait->Finish(std::nullopt, true); });
        host.queryUserInfo(
            [weak, wait](std::shared_ptr<tagUserInfoObj> info) {
                if (wait->done.load()) return;
                auto me = weak.lock();
                if (me && info) me->m_host->setUserInfo(info);
                wait->Finish(info ? std::optional<int64_t>(info->companyId) : std::nullopt, false);
            },
            [wait] { wait->Finish(std::nullopt, true); });
    });
}

FrontPreLoginStages::Signal<FrontPreLoginStages::Unit> FrontPreLoginStages::zm_fetchNetFeature() {
    std::weak_ptr<FrontPreLoginStages> weak = weak_from_this();
    return Signal<Unit>::create([weak](const Subscriber<Unit>& s) -> Disposable {
        auto self = weak.lock();
        if (!self) {
            s.sendCompleted();
            return Disposable();
        }
        self->FindCompanyId([weak, s](std::optional<int64_t> companyId, bool timedOut) {
            auto me = weak.lock();
            if (!me || s.isDisposed()) return;
            // Without the account's company there is nothing to ask for: its features would be
            // another company's.
            if (!companyId) {
                if (timedOut)
                    s.sendError(frontError(673, kTimeOutHint));
                else
                    s.sendCompleted();
                return;
            }
            LoginParamObj login;
            me->m_host->loginParamFromCache(&login);
            me->FetchNetFeatureWithCompany(s, *companyId, login.nUserLoginType == 1);
        });
        return Disposable();
    });
}

void FrontPreLoginStages::FetchNetFeatureWithCompany(const Subscriber<Unit>& s, int64_t companyId, bool accountUser) {
    FrontStageHost& host = *m_host;
    host.setLastCompanyId(std::to_string(companyId));
    ClientConfigObj config;
    host.readClientConfig(&config);
    bool privateServer = host.serverType() == 2;
    Dict urls = host.defaults().dictionary(kFrontUrlKey);
    std::vector<std::string> centres = host.analyticsServerArr();
    analytics::LocalFeatureJSONModel model;
    if (privateServer) {
        std::string path = TextAt(urls, "PRIVATE_CONFIG_NETFEATURES");
        if (centres.empty() || path.empty()) {
            s.sendCompleted();
            return;
        }
        model.url = centres[0] + path;
        model.appkey = PrivateAppKey();
    } else {
        model.url = TextAt(urls, "CONFIG_QUERY_NETFEATURES");
        model.appkey = host.editionAppKey();
    }
    if (!model.appkey) {
        debugPrint("network features not asked for: an app key is missing from the deployment");
        s.sendError(frontError(673, kNetworkAbnormal));
        return;
    }
    // An address that is no web address is treated as a query that failed.
    if (!frontstage::IsUsableUrl(*model.url)) {
        debugPrint("network features not asked for: no usable address: " + *model.url);
        if (privateServer)
            s.sendCompleted();
        else
            s.sendError(frontError(673, kNetworkAbnormal));
        return;
    }
    model.version = config.strClientVersion;
    model.bpartnerId = static_cast<int32_t>(companyId);
    std::weak_ptr<FrontPreLoginStages> weak = weak_from_this();
    Scheduler::background().schedule([weak, s, model, privateServer, accountUser]() mutable {
        if (s.isDisposed()) return;
        FeatureManager::networkConfigureFeature(
            model, [weak, s, privateServer, accountUser](const std::optional<Dict>& answer,
                                                         const std::optional<Error>& error) {
                if (error) {
                    if (privateServer)
                        s.sendCompleted();
                    else
                        s.sendError(frontError(673, kNetworkAbnormal));
                    return;
                }
                // The platform access address is read on the main thread, where it is written.
                OnMain([weak, s, answer, accountUser] {
                    auto me = weak.lock();
                    if (!me || s.isDisposed()) return;
                    Dict copy = answer ? *answer : Dict();
                    if (!me->checkZBPConfig(copy)) {
                        s.sendError(frontError(673, kZbpIncorrect));
                        return;
                    }
                    ConfigChannelAdapter& channel = ConfigChannelAdapter::getInstance();
                    channel.clear();
                    if (answer) {
                        channel.setConfigDic(Value(copy));
                        if (accountUser) channel.saveNetFeatureWithDic(copy);
                    }
                    s.sendCompleted();
                });
            });
    });
}

// ---- Update check ----------------------------------------------------------------------

void FrontPreLoginStages::OnNotNeedUpdate() { OnNotNeedUpdateEvents.fire(); }

void FrontPreLoginStages::OnNeedUpdate(bool force, const std::string& version, const std::vector<std::string>& urls) {
    OnNeedUpdateEvents.fire(force, version, urls);
}

void FrontPreLoginStages::OnCheckUpdateFail(int64_t reason) { OnCheckUpdateFailEvents.fire(reason); }

void FrontPreLoginStages::zm_initUpdateAction() {
    std::shared_ptr<ClientUpdateAdaptor> adaptor;
    bool made = false;
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (!m_update) {
            m_update = std::make_shared<ClientUpdateAdaptor>();
            made = true;
        }
        adaptor = m_update;
    }
    if (made) {
        adaptor->initWithUICallback(weak_from_this());
        m_host->adaptorMade(adaptor);
    } else {
        adaptor->stop();
        adaptor->setUICallback(weak_from_this());
    }
}

FrontPreLoginStages::Signal<Dict> FrontPreLoginStages::zm_checkUpdate() {
    std::weak_ptr<FrontPreLoginStages> weak = weak_from_this();
    return Signal<Dict>::create([weak](const Subscriber<Dict>& s) -> Disposable {
        zmplatform::rx::CompositeDisposable resources;
        OnMain([weak, s, resources] {
            auto self = weak.lock();
            if (!self) {
                s.sendNext(frontstage::NoUpdateDictionary());
                s.sendCompleted();
                return;
            }
            if (s.isDisposed()) return;
            if (!self->m_host->analyticsSubServerArr().empty())
                self->CheckUpdateHTTP(s);
            else
                resources.add(self->CheckUpdateTCP(s));
        });
        return resources.asDisposable();
    });
}

void FrontPreLoginStages::CheckUpdateHTTP(const Subscriber<Dict>& s) {
    auto sendNone = [s] {
        s.sendNext(frontstage::NoUpdateDictionary());
        s.sendCompleted();
    };
    FrontStageHost& host = *m_host;
    bool privateServer = host.serverType() == 2;
    std::weak_ptr<FrontPreLoginStages> weak = weak_from_this();
    // Asks the update service once the partner id is known (main thread).
    auto ask = [weak, s, sendNone, privateServer](int64_t partnerId) {
        auto me = weak.lock();
        if (!me || s.isDisposed()) return;
        FrontStageHost& h = *me->m_host;
        ClientConfigObj config;
        h.readClientConfig(&config);
        Dict urls = h.defaults().dictionary(kFrontUrlKey);
        std::string url;
        std::optional<std::string> appKey;
        if (privateServer) {
            std::vector<std::string> centres = h.analyticsServerArr();
            std::string path = TextAt(urls, "PRIVATE_CONFIG_CHECKUPDATE");
            if (!centres.empty() && !path.empty()) url = centres[0] + path;
            appKey = me->PrivateAppKey();
        } else {
            url = TextAt(urls, "ANALYSIS_CHECK_UPDATE");
            appKey = h.editionAppKey();
            if (!appKey) debugPrint("update not asked for: the edition's app key is missing from the deployment");
        }
        if (!appKey || !frontstage::IsUsableUrl(url)) {
            if (appKey) debugPrint("update not asked for: no usable update address: " + url);
            sendNone();
            return;
        }
        std::string version = config.strClientVersion;
        std::string product = config.strProductID;
        std::string language = h.currentLanguage();
        Scheduler::background().schedule(
            [s, sendNone, url, appKey, version, product, language, partnerId, privateServer] {
                if (s.isDisposed()) return;
                auto answer = QPLAgent::updateInformationWithServerUrl(url, appKey, version,
                                                                       static_cast<uint64_t>(partnerId), language,
                                                                       product, privateServer);
                // Only an answer that says whether there is an update is one.
                if (!answer || answer->find("hasNewVersion") == answer->end()) {
                    sendNone();
                    return;
                }
                s.sendNext(*answer);
                s.sendCompleted();
            });
    };
    if (privateServer) {
        ask(0);
        return;
    }
    FindCompanyId([weak, s, sendNone, ask](std::optional<int64_t> companyId, bool) {
        auto me = weak.lock();
        if (!me || s.isDisposed()) return;
        if (!companyId) {
            sendNone();
            return;
        }
        me->m_host->setLastCompanyId(std::to_string(*companyId));
        if (*companyId == 0) {
            sendNone();
            return;
        }
        ask(*companyId);
    });
}

Disposable FrontPreLoginStages::CheckUpdateTCP(const Subscriber<Dict>& s) {
    FrontStageHost& host = *m_host;
    auto network = std::make_shared<NetworkParamObj>();
    auto login = std::make_shared<LoginParamObj>();
    host.networkParamFromCache(network.get());
    host.loginParamFromCache(login.get());
    auto sendNone = [s] {
        s.sendNext(frontstage::NoUpdateDictionary());
        s.sendCompleted();
    };
    // One check at a time: the one under way ends here with no update (its core request is
    // this one's now), its end leaving the adaptor to this one.
    const uint64_t generation = ++m_updateGeneration;
    std::function<void()> previous = std::move(m_endUpdate);
    m_endUpdate = sendNone;
    if (previous) previous();
    zm_initUpdateAction();
    zmplatform::rx::CompositeDisposable observations;
    observations.add(OnNeedUpdateEvents.signal().subscribe(
        [s](const std::tuple<bool, std::string, std::vector<std::string>>& need) {
            s.sendNext(frontstage::NeedUpdateDictionary(std::get<0>(need), std::get<1>(need)));
            s.sendCompleted();
        }));
    observations.add(OnNotNeedUpdateEvents.signal().subscribe([sendNone](const std::tuple<>&) { sendNone(); }));
    observations.add(OnCheckUpdateFailEvents.signal().subscribe([sendNone](const std::tuple<int64_t>&) { sendNone(); }));
    std::weak_ptr<FrontPreLoginStages> weak = weak_from_this();
    observations.add(Disposable::create([weak, generation] {
        auto me = weak.lock();
        if (!me) return;
        OnMain([me, generation] {
            if (me->m_updateGeneration.load() != generation) return;
            if (auto a = me->adaptor_ClientUpdate()) a->stop();
        });
    }));
    auto adaptor = adaptor_ClientUpdate();
    if (!adaptor || !adaptor->startUpdate(login.get(), network.get())) {
        debugPrint("the login server's update check could not start");
        sendNone();
    }
    return observations.asDisposable();
}
