// Whether and how the machine reaches a network: the status the meeting screens and the web
// client act on.
//
// Status: -1 not known yet, 0 not reachable, 1 over mobile data, 2 over Wi-Fi (or any other
// link). It is worked out from the interfaces (getifaddrs) and their kinds in a /sys/class/net
// tree: an interface counts when it is up and running, is no loopback and has an address that
// is not link-local. A wireless one ("wireless" or "phy80211" in its folder) gives 2; one named
// wwan*, ppp* or rmnet* gives 1; any other gives 2. The best interface decides.
//
// ReachabilityManager: startMonitoring() probes at once, then a thread of its own listens to
// the kernel's link and address changes (netlink) and probes again after each batch of them.
// Every status goes to the main loop (MainLoop.h) in the order found; there, one that differs
// from the current status becomes current, and then the status-change callback (one, replaced
// by each set) and the subscribers of statusSignal() get it, in that order. Where netlink
// cannot be opened the first probe is all there is: monitoringAvailable() is false and a
// console line says why.
//
// FakeReachability: a manager whose status the test or the shell sets by hand.
//
// Thread-safe. Locks, in this order: one that serializes startMonitoring and stopMonitoring
// (held while the thread is joined; the thread never takes it), then one for the callback and
// the monitor thread's handle. Neither is held while the callback runs, so the callback may
// start or stop monitoring.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/reactive/Signal.h"

namespace zmplatform {

enum ReachabilityStatus : int {
    kReachabilityUnknown = -1,
    kReachabilityNotReachable = 0,
    kReachabilityViaWWAN = 1,
    kReachabilityViaWiFi = 2,
};

struct NetworkInterface {
    std::string name;
    bool up = false;
    bool running = false;
    bool loopback = false;
    bool hasAddress = false;  // an address that is not link-local
};

// The interfaces as getifaddrs lists them, one entry per name.
std::vector<NetworkInterface> ListNetworkInterfaces();
// The status these interfaces give, their kinds read from sysRoot.
int ProbeReachability(const std::string& sysRoot, const std::vector<NetworkInterface>& interfaces);

namespace reachability_detail {
struct State;
}

class ReachabilityManager {
public:
    using StatusCallback = std::function<void(int status)>;

    struct Options {
        std::string sysRoot = "/sys/class/net";
        bool netlink = true;  // false: behave as where netlink cannot be opened
    };

    // The process's manager (made on first use); setShared replaces it (a fake, for the shell
    // and for tests).
    static std::shared_ptr<ReachabilityManager> shared();
    static void setShared(std::shared_ptr<ReachabilityManager> manager);

    ReachabilityManager();
    explicit ReachabilityManager(Options options);
    virtual ~ReachabilityManager();
    ReachabilityManager(const ReachabilityManager&) = delete;
    ReachabilityManager& operator=(const ReachabilityManager&) = delete;

    // The status the main loop last took (-1 before any); see probe() for the status now.
    int status() const;
    // Probes the interfaces now, on the calling thread.
    virtual int probe() const;
    bool isReachable() const { return status() == kReachabilityViaWWAN || status() == kReachabilityViaWiFi; }
    bool isReachableViaWWAN() const { return status() == kReachabilityViaWWAN; }
    bool isReachableViaWiFi() const { return status() == kReachabilityViaWiFi; }

    virtual void startMonitoring();
    virtual void stopMonitoring();
    // False once monitoring found netlink unavailable.
    bool monitoringAvailable() const;

    // The one callback for status changes; replaces the one set before (nullptr: none).
    void setStatusChangeCallback(StatusCallback callback);
    // Every status change, for any number of observers.
    rx::Signal<int> statusSignal() const;

protected:
    // Hands a status to the main loop (from any thread); see the header comment.
    void report(int status);

private:
    std::shared_ptr<reachability_detail::State> m_state;
};

class FakeReachability : public ReachabilityManager {
public:
    // The status it reports when monitoring starts.
    explicit FakeReachability(int initial = kReachabilityViaWiFi);
    void startMonitoring() override { report(m_initial.load()); }
    int probe() const override { return m_initial.load(); }
    void stopMonitoring() override {}
    // Reports status as if the network had changed.
    void setStatus(int status) {
        m_initial.store(status);
        report(status);
    }

private:
    std::atomic<int> m_initial;
};

}  // namespace zmplatform
