// On which networks the app may receive media in meetings, and what the meeting screens derive
// from that choice and the current network.
//
// The policy is the user-defaults entry "configNetWorkSwith" (integer; missing, or of another
// type: 0): 0 Wi-Fi only, 1 Wi-Fi and mobile data, 2 never. A stored value outside 0-2 is
// "any other policy": it neither forbids nor hints.
//
// Network kinds: -1 undetermined, 0 not reachable, 1 mobile data, 2 Wi-Fi.
//
// Hint codes of ZMNetworking::netWorkSettingTips: 1 never receive, 2 allowed mobile data came
// up, 3 Wi-Fi only and no Wi-Fi at the check, 4 Wi-Fi only and the network went to mobile data,
// 5 Wi-Fi only and the network went to Wi-Fi.
//
// Threads: NetworkConfigUtils and NetworkConfManager may be used from any thread.
// ZMNetworking's properties may be read and observed from any thread; its observations run on
// the thread of the change (the main loop for network changes, the writer's thread for the
// policy). Locks: ZMNetworking's class lock (s_mutex) guards only which instance is current;
// it is held to read or replace that pointer, never while making, binding or dropping an
// instance, so observers may call shareInstance() and destroy().
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/foundation/UserDefaults.h"
#include "platform/reactive/Disposable.h"
#include "platform/reactive/Subject.h"

namespace zmplatform {
class ReachabilityManager;
}

class NetworkConfigUtils {
public:
    static constexpr const char* kNetworkPolicyKey = "configNetWorkSwith";

    static int64_t networkConfig();
    static bool isNeverNetworkConfig();
    static bool isWiFiAndWWANNetworkConfig();
    static bool isOnlyWiFiNetworkConfig();

    // Each asks a fresh probe of the shared reachability manager.
    static bool isEnableWWAN();
    static bool isEnableWiFi();
    static bool isEnableInterNet();

    // False with policy 2, or policy 0 on mobile data; true otherwise.
    static bool isRecieveData();
    static bool isWWEnterWithWWAN();
    static bool isOWEnterWithWWAN();
    static bool isOWEnterWithWWANHint();
    static bool isOWCameraClickedHint();
    // Remembers the network kind now: Wi-Fi 1, mobile data 0; without a network nothing changes.
    static void switchBeforeNetworkStyle();
};

class NetworkConfManager {
public:
    static NetworkConfManager& instance();

    bool owEnterWithWWANHint() const { return m_owEnterWithWWANHint.load(); }
    void setOwEnterWithWWANHint(bool on) { m_owEnterWithWWANHint.store(on); }
    bool cameraBtnClickedHint() const { return m_cameraBtnClickedHint.load(); }
    void setCameraBtnClickedHint(bool on) { m_cameraBtnClickedHint.store(on); }
    uint64_t switchBeforeStyle() const { return m_switchBeforeStyle.load(); }
    void setSwitchBeforeStyle(uint64_t style) { m_switchBeforeStyle.store(style); }

private:
    NetworkConfManager() = default;
    std::atomic<bool> m_owEnterWithWWANHint{true};
    std::atomic<bool> m_cameraBtnClickedHint{false};
    std::atomic<uint64_t> m_switchBeforeStyle{1};
};

// Follows the policy and the network and publishes the receive flag and the hint code. Every
// assignment of a property is published, also of an equal value. The app shell's status
// callback of the reachability manager is left in place: network changes are taken from the
// manager's statusSignal().
class ZMNetworking : public std::enable_shared_from_this<ZMNetworking> {
public:
    // The current instance, made (and bound) on first use and again after destroy().
    static std::shared_ptr<ZMNetworking> shareInstance();
    // Drops the current instance; its observations end when the last holder lets it go.
    static void destroy();

    ~ZMNetworking();
    ZMNetworking(const ZMNetworking&) = delete;
    ZMNetworking& operator=(const ZMNetworking&) = delete;

    const zmplatform::rx::Property<bool> networkSettingReceive{true};
    const zmplatform::rx::Property<int64_t> netWorkSettingTips{0};
    const zmplatform::rx::Property<int64_t> localSetting{0};
    const zmplatform::rx::Property<int64_t> currentNetwork{-1};

    // Follows the stored policy into localSetting and the manager's status into currentNetwork
    // and starts the manager's monitoring. Run by creation; later runs do nothing.
    void bindModel();
    // Starts deriving the hint codes and the receive flag from network and policy changes.
    void monitorReachabilityStatusChange();
    // Checks the policy against the current network; a hint when receiving is not allowed.
    bool judgeNetworkAvailable();

private:
    ZMNetworking() = default;

    void OnNetworkChange(int64_t network);
    void OnPolicyChange(int64_t policy);

    std::once_flag m_bound;
    std::once_flag m_monitored;
    zmplatform::DefaultsObservation m_policyObservation;  // written once, under m_bound
    zmplatform::rx::CompositeDisposable m_disposables;
};
