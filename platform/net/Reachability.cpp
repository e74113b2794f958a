#include "platform/net/Reachability.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "platform/Console.h"
#include "platform/MainLoop.h"
#include "platform/reactive/Subject.h"

namespace zmplatform {

namespace {

bool IsLinkLocal(const sockaddr* address) {
    if (address->sa_family == AF_INET) {
        const uint32_t ip = ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
        return (ip & 0xFFFF0000u) == 0xA9FE0000u;  // 169.254.0.0/16
    }
    if (address->sa_family == AF_INET6) {
        const uint8_t* ip = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr.s6_addr;
        return ip[0] == 0xFE && (ip[1] & 0xC0) == 0x80;  // fe80::/10
    }
    return true;
}

bool NameStartsWith(const std::string& name, const char* prefix) { return name.rfind(prefix, 0) == 0; }

int KindOf(const std::string& sysRoot, const NetworkInterface& interface) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path(sysRoot) / interface.name;
    if (std::filesystem::exists(folder / "wireless", error) || std::filesystem::exists(folder / "phy80211", error))
        return kReachabilityViaWiFi;
    for (const char* prefix : {"wwan", "ppp", "rmnet"}) {
        if (NameStartsWith(interface.name, prefix))
            return kReachabilityViaWWAN;
    }
    return kReachabilityViaWiFi;
}

}  // namespace

std::vector<NetworkInterface> ListNetworkInterfaces() {
    std::map<std::string, NetworkInterface> byName;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return {};
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_name)
            continue;
        NetworkInterface& interface = byName[entry->ifa_name];
        interface.name = entry->ifa_name;
        interface.up = interface.up || (entry->ifa_flags & IFF_UP);
        interface.running = interface.running || (entry->ifa_flags & IFF_RUNNING);
        interface.loopback = interface.loopback || (entry->ifa_flags & IFF_LOOPBACK);
        if (entry->ifa_addr && (entry->ifa_addr->sa_family == AF_INET || entry->ifa_addr->sa_family == AF_INET6) &&
            !IsLinkLocal(entry->ifa_addr))
            interface.hasAddress = true;
    }
    ::freeifaddrs(list);
    std::vector<NetworkInterface> interfaces;
    for (auto& [name, interface] : byName)
        interfaces.push_back(std::move(interface));
    return interfaces;
}

int ProbeReachability(const std::string& sysRoot, const std::vector<NetworkInterface>& interfaces) {
    int best = kReachabilityNotReachable;
    for (const NetworkInterface& interface : interfaces) {
        if (!interface.up || !interface.running || interface.loopback || !interface.hasAddress)
            continue;
        best = std::max(best, KindOf(sysRoot, interface));
    }
    return best;
}

namespace reachability_detail {

struct State : std::enable_shared_from_this<State> {
    ReachabilityManager::Options options;
    std::atomic<int> status{kReachabilityUnknown};
    std::atomic<bool> available{true};
    rx::Subject<int> changes;

    std::mutex startStopMutex;  // held through a whole startMonitoring or stopMonitoring
    std::mutex mutex;
    std::shared_ptr<ReachabilityManager::StatusCallback> callback;
    std::thread monitor;
    int wakeFd = -1;

    // On the main loop: makes status current when it changed and tells who listens.
    void Deliver(int newStatus) {
        if (status.exchange(newStatus) == newStatus)
            return;
        std::shared_ptr<ReachabilityManager::StatusCallback> call;
        {
            std::lock_guard<std::mutex> lock(mutex);
            call = callback;
        }
        if (call && *call)
            (*call)(newStatus);
        changes.sendNext(newStatus);
    }

    void Report(int newStatus) {
        std::weak_ptr<State> weak = weak_from_this();
        MainLoop::PostToMain([weak, newStatus] {
            if (auto self = weak.lock())
                self->Deliver(newStatus);
        });
    }

    int Probe() const { return ProbeReachability(options.sysRoot, ListNetworkInterfaces()); }

    void Listen(int netlinkFd, int stopFd) {
        char buffer[16384];
        for (;;) {
            pollfd fds[2] = {{netlinkFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (fds[1].revents)
                break;
            // A batch of changes (or an overrun, ENOBUFS) is read whole, then probed once.
            while (::recv(netlinkFd, buffer, sizeof buffer, MSG_DONTWAIT) > 0 || errno == ENOBUFS || errno == EINTR) {
            }
            Report(Probe());
        }
        ::close(netlinkFd);
    }
};

}  // namespace reachability_detail

namespace {

std::mutex g_sharedReachabilityMutex;
std::shared_ptr<ReachabilityManager> g_sharedReachability;

int OpenRouteNetlink() {
    int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0)
        return -1;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

}  // namespace

std::shared_ptr<ReachabilityManager> ReachabilityManager::shared() {
    std::lock_guard<std::mutex> lock(g_sharedReachabilityMutex);
    if (!g_sharedReachability)
        g_sharedReachability = std::make_shared<ReachabilityManager>();
    return g_sharedReachability;
}

void ReachabilityManager::setShared(std::shared_ptr<ReachabilityManager> manager) {
    std::shared_ptr<ReachabilityManager> old;
    std::lock_guard<std::mutex> lock(g_sharedReachabilityMutex);
    old.swap(g_sharedReachability);
    g_sharedReachability = std::move(manager);
}

ReachabilityManager::ReachabilityManager() : ReachabilityManager(Options()) {}

ReachabilityManager::ReachabilityManager(Options options) : m_state(std::make_shared<reachability_detail::State>()) {
    m_state->options = std::move(options);
}

ReachabilityManager::~ReachabilityManager() { ReachabilityManager::stopMonitoring(); }

int ReachabilityManager::status() const { return m_state->status.load(); }

int ReachabilityManager::probe() const { return m_state->Probe(); }

bool ReachabilityManager::monitoringAvailable() const { return m_state->available.load(); }

void ReachabilityManager::startMonitoring() {
    // Two starts at once would both find no thread and both make one.
    std::lock_guard<std::mutex> starting(m_state->startStopMutex);
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        if (m_state->monitor.joinable())
            return;
    }
    // Opened before the probe, so that no change between the two goes unheard.
    int netlinkFd = -1;
    if (m_state->options.netlink)
        netlinkFd = OpenRouteNetlink();
    else
        errno = EAFNOSUPPORT;
    if (netlinkFd < 0) {
        m_state->available.store(false);
        ConsoleWrite(std::string("reachability: monitoring unavailable, netlink cannot be opened: ") +
                     std::strerror(errno));
        report(m_state->Probe());
        return;
    }
    const int stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd < 0) {
        ::close(netlinkFd);
        m_state->available.store(false);
        report(m_state->Probe());
        return;
    }
    report(m_state->Probe());
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->wakeFd = stopFd;
    m_state->monitor = std::thread([state = m_state, netlinkFd, stopFd] { state->Listen(netlinkFd, stopFd); });
}

void ReachabilityManager::stopMonitoring() {
    std::lock_guard<std::mutex> stopping(m_state->startStopMutex);
    std::thread monitor;
    int stopFd;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        monitor.swap(m_state->monitor);
        stopFd = m_state->wakeFd;
        m_state->wakeFd = -1;
    }
    if (!monitor.joinable())
        return;
    const uint64_t one = 1;
    (void)!::write(stopFd, &one, sizeof one);
    monitor.join();
    ::close(stopFd);
}

void ReachabilityManager::setStatusChangeCallback(StatusCallback callback) {
    auto shared = callback ? std::make_shared<StatusCallback>(std::move(callback)) : nullptr;
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->callback = std::move(shared);
}

rx::Signal<int> ReachabilityManager::statusSignal() const { return m_state->changes.signal(); }

void ReachabilityManager::report(int status) { m_state->Report(status); }

FakeReachability::FakeReachability(int initial) : ReachabilityManager(Options{"", false}), m_initial(initial) {}

}  // namespace zmplatform
