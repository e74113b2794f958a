#include "Classes/records/NetworkSettings.h"

#include "platform/net/Reachability.h"

using zmplatform::ReachabilityManager;
using zmplatform::UserDefaults;
using zmplatform::Value;

namespace {

constexpr int64_t kNotReachable = 0;
constexpr int64_t kViaWWAN = 1;
constexpr int64_t kViaWiFi = 2;

constexpr int64_t kPolicyOnlyWiFi = 0;
constexpr int64_t kPolicyWiFiAndWWAN = 1;
constexpr int64_t kPolicyNever = 2;

int64_t ProbeNow() {
    std::shared_ptr<ReachabilityManager> manager = ReachabilityManager::shared();
    return manager ? manager->probe() : kNotReachable;
}

}  // namespace

// ---- NetworkConfigUtils ----

int64_t NetworkConfigUtils::networkConfig() { return UserDefaults::standard().integer(kNetworkPolicyKey); }

bool NetworkConfigUtils::isNeverNetworkConfig() { return networkConfig() == kPolicyNever; }
bool NetworkConfigUtils::isWiFiAndWWANNetworkConfig() { return networkConfig() == kPolicyWiFiAndWWAN; }
bool NetworkConfigUtils::isOnlyWiFiNetworkConfig() { return networkConfig() == kPolicyOnlyWiFi; }

bool NetworkConfigUtils::isEnableWWAN() { return ProbeNow() == kViaWWAN; }
bool NetworkConfigUtils::isEnableWiFi() { return ProbeNow() == kViaWiFi; }
bool NetworkConfigUtils::isEnableInterNet() {
    const int64_t kind = ProbeNow();
    return kind == kViaWWAN || kind == kViaWiFi;
}

bool NetworkConfigUtils::isRecieveData() {
    const int64_t policy = networkConfig();
    if (policy == kPolicyNever)
        return false;
    return !(policy == kPolicyOnlyWiFi && isEnableWWAN());
}

bool NetworkConfigUtils::isWWEnterWithWWAN() { return isWiFiAndWWANNetworkConfig() && isEnableWWAN(); }
bool NetworkConfigUtils::isOWEnterWithWWAN() { return isOnlyWiFiNetworkConfig() && isEnableWWAN(); }
bool NetworkConfigUtils::isOWEnterWithWWANHint() {
    return isOWEnterWithWWAN() && NetworkConfManager::instance().owEnterWithWWANHint();
}
bool NetworkConfigUtils::isOWCameraClickedHint() {
    return isOWEnterWithWWAN() && NetworkConfManager::instance().cameraBtnClickedHint();
}

void NetworkConfigUtils::switchBeforeNetworkStyle() {
    const int64_t kind = ProbeNow();
    if (kind == kViaWiFi)
        NetworkConfManager::instance().setSwitchBeforeStyle(1);
    else if (kind == kViaWWAN)
        NetworkConfManager::instance().setSwitchBeforeStyle(0);
}

// ---- NetworkConfManager ----

NetworkConfManager& NetworkConfManager::instance() {
    static NetworkConfManager* manager = new NetworkConfManager();
    return *manager;
}

// ---- ZMNetworking ----

namespace {

// Never destroyed, so that a late call on another thread at exit finds them.
std::mutex& s_mutex = *new std::mutex;
std::shared_ptr<ZMNetworking>& s_instance = *new std::shared_ptr<ZMNetworking>;  // guarded by s_mutex

}  // namespace

std::shared_ptr<ZMNetworking> ZMNetworking::shareInstance() {
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        if (s_instance)
            return s_instance;
    }
    // Made and bound with no lock held; when another thread got there first, its instance is
    // taken and this one dropped (outside the lock).
    std::shared_ptr<ZMNetworking> made(new ZMNetworking());
    made->bindModel();
    std::shared_ptr<ZMNetworking> current;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        if (!s_instance)
            s_instance = made;
        current = s_instance;
    }
    return current;
}

void ZMNetworking::destroy() {
    std::shared_ptr<ZMNetworking> dropped;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        dropped.swap(s_instance);
    }
}

ZMNetworking::~ZMNetworking() {
    m_disposables.dispose();
    m_policyObservation.reset();
}

void ZMNetworking::bindModel() {
    std::call_once(m_bound, [this] {
        std::weak_ptr<ZMNetworking> weak = weak_from_this();
        m_policyObservation = UserDefaults::standard().observe(NetworkConfigUtils::kNetworkPolicyKey,
                                                               [weak](const Value& value) {
                                                                   if (auto self = weak.lock())
                                                                       self->localSetting = value.asInt();
                                                               });
        std::shared_ptr<ReachabilityManager> manager = ReachabilityManager::shared();
        if (!manager)
            return;
        currentNetwork = manager->status();
        m_disposables.add(manager->statusSignal().subscribe([weak](const int& status) {
            if (auto self = weak.lock())
                self->currentNetwork = status;
        }));
        manager->startMonitoring();
    });
}

void ZMNetworking::monitorReachabilityStatusChange() {
    std::call_once(m_monitored, [this] {
        std::weak_ptr<ZMNetworking> weak = weak_from_this();
        m_disposables.add(currentNetwork.signal()
                              .skip(2)
                              .filter([](const int64_t& kind) { return kind == kViaWWAN || kind == kViaWiFi; })
                              .distinctUntilChanged()
                              .subscribe([weak](const int64_t& kind) {
                                  if (auto self = weak.lock())
                                      self->OnNetworkChange(kind);
                              }));
        m_disposables.add(localSetting.signal().distinctUntilChanged().subscribe([weak](const int64_t& policy) {
            if (auto self = weak.lock())
                self->OnPolicyChange(policy);
        }));
    });
}

void ZMNetworking::OnNetworkChange(int64_t network) {
    switch (localSetting.get()) {
    case kPolicyOnlyWiFi:
        if (network == kViaWWAN) {
            netWorkSettingTips = 4;
        } else {
            netWorkSettingTips = 5;
            networkSettingReceive = true;
        }
        break;
    case kPolicyWiFiAndWWAN:
        if (network == kViaWWAN)
            netWorkSettingTips = 2;
        networkSettingReceive = true;
        break;
    case kPolicyNever:
        netWorkSettingTips = 1;
        networkSettingReceive = false;
        break;
    default:
        break;
    }
}

void ZMNetworking::OnPolicyChange(int64_t policy) {
    if (policy != kPolicyOnlyWiFi) {
        networkSettingReceive = policy != kPolicyNever;
        return;
    }
    const int64_t network = currentNetwork.get();
    if (network == kViaWWAN)
        networkSettingReceive = false;
    else if (network == kViaWiFi)
        networkSettingReceive = true;
}

bool ZMNetworking::judgeNetworkAvailable() {
    switch (localSetting.get()) {
    case kPolicyOnlyWiFi:
        if (currentNetwork.get() == kViaWiFi)
            return true;
        netWorkSettingTips = 3;
        networkSettingReceive = false;
        return false;
    case kPolicyNever:
        netWorkSettingTips = 1;
        networkSettingReceive = false;
        return false;
    default:
        return true;
    }
}
