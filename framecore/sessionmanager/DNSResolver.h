// A small cache of host-name resolutions in front of the system resolver. Names from address
// links become IPv4 addresses (for an IPv6 answer, its last four bytes, as a NAT64 gateway
// embeds an IPv4 address there). Answers are kept for five minutes.
//
// The lookup itself runs on a helper thread outside the cache lock, so one slow name never holds
// up the callers asking for other names; callers asking for the same name at the same time share
// one lookup; and every lookup can be bounded by a time-out, after which the caller goes on
// without the answer (the lookup finishes in the background and its answer is dropped).
#pragma once

#include <cstdint>
#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framecore/base/WAddress.h"
#include "framecore/sessionmanager/ServerAddr.h"

struct IWNetwork;
struct IConfigCenter;

constexpr uint32_t kDnsUnresolved = 0xFFFFFFFFu;
constexpr uint32_t kDnsCacheLifeMs = 300000;
constexpr uint32_t kDnsWaitForever = 0xFFFFFFFFu;

class DNSResolver {
public:
    // The system resolver by default.
    DNSResolver();
    virtual ~DNSResolver();
    DNSResolver(const DNSResolver&) = delete;
    DNSResolver& operator=(const DNSResolver&) = delete;

    void Init(IWNetwork* network, IConfigCenter* config);  // no effect
    bool Start() { return true; }

    // Replaces the name lookup (null restores the system resolver). The lookup writes the first
    // address found and answers true, or answers false when the name does not resolve.
    void SetLookup(WBASELIB::HostLookupFn lookup);

    // The IPv4 address of host: 0 for a null host; 0xFFFFFFFF when the name cannot be resolved
    // or the lookup takes longer than timeoutMs (a name cached earlier then keeps its last
    // address).
    uint32_t GetDomainIP(const char* host, uint32_t timeoutMs = kDnsWaitForever);

    // Marks every entry of list with the server's address as coming from a host name, and adds
    // the server unless an entry with its address, port and type exists.
    void UpdateDNSAddrItem(SESSIONSRVADDRITEM server, std::vector<ServerAddrInner>* list);

    // Resolves every host record into list. timeoutMs bounds the whole call: once it is spent,
    // names still unanswered are left out (cached answers are still used).
    void ResolvDomainIP(std::vector<DomainAddrItem>* hosts, std::vector<ServerAddrInner>* list, uint32_t timeoutMs);

    // Number of cached names (for tests and diagnostics).
    size_t CacheSize() const;

private:
    struct Entry {
        std::string host;
        uint32_t ip;
        uint32_t resolveTime;
    };
    enum class LookupResult { Resolved, Failed, TimedOut };

    // Runs the lookup on a helper thread (or joins the one running for the same name) and waits
    // until deadline (a tick count; ignored when unbounded). Resolved: *ip is the address,
    // 0xFFFFFFFF for an answer of a family other than IPv4 and IPv6.
    LookupResult Lookup(const std::string& host, bool bounded, uint32_t deadline, uint32_t* ip);
    // Caches (host, ip, now), replacing an entry of the same name.
    void Store(const std::string& host, uint32_t ip, bool keepOldIp);

    mutable std::mutex m_lock;  // guards the cache only; never held during a lookup
    std::list<Entry> m_cache;   // oldest first
    std::atomic<WBASELIB::HostLookupFn> m_lookup;
    // Lookups running now, by name; shared with their helper threads, which may outlive the
    // resolver.
    std::shared_ptr<struct DnsInflightTable> m_inflight;
};
