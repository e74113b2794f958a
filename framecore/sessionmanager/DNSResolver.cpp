#include "framecore/sessionmanager/DNSResolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <thread>

#include "framecore/base/WTime.h"
#include "framecore/sessionmanager/SessionLog.h"

namespace {

bool SystemLookup(const char* host, sockaddr_storage* out) {
    addrinfo* result = nullptr;
    if (getaddrinfo(host, nullptr, nullptr, &result) != 0 || result == nullptr) return false;
    std::memset(out, 0, sizeof(*out));
    if (result->ai_addr && result->ai_addrlen <= sizeof(*out)) {
        std::memcpy(out, result->ai_addr, result->ai_addrlen);
    } else {
        out->ss_family = AF_UNSPEC;
    }
    freeaddrinfo(result);
    return true;
}

// The IPv4 address of an answer: IPv4 itself, the last four bytes of IPv6, else unresolved.
uint32_t AddressOf(const sockaddr_storage& ss) {
    if (ss.ss_family == AF_INET) return reinterpret_cast<const sockaddr_in&>(ss).sin_addr.s_addr;
    if (ss.ss_family == AF_INET6) {
        uint32_t ip;
        std::memcpy(&ip, reinterpret_cast<const sockaddr_in6&>(ss).sin6_addr.s6_addr + 12, 4);
        return ip;
    }
    return kDnsUnresolved;
}

// A lookup running on a helper thread; shared so that callers that stop waiting leave the
// helper a valid place to write its answer.
struct PendingLookup {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    bool ok = false;
    sockaddr_storage addr{};
};

}  // namespace

struct DnsInflightTable {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<PendingLookup>> byName;
};

DNSResolver::DNSResolver() : m_lookup(&SystemLookup), m_inflight(std::make_shared<DnsInflightTable>()) {}

DNSResolver::~DNSResolver() = default;

void DNSResolver::Init(IWNetwork*, IConfigCenter*) {}

void DNSResolver::SetLookup(WBASELIB::HostLookupFn lookup) { m_lookup.store(lookup ? lookup : &SystemLookup); }

size_t DNSResolver::CacheSize() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_cache.size();
}

DNSResolver::LookupResult DNSResolver::Lookup(const std::string& host, bool bounded, uint32_t deadline,
                                              uint32_t* ip) {
    if (bounded && static_cast<int32_t>(deadline - WBASELIB::GetTickCount()) <= 0) return LookupResult::TimedOut;

    std::shared_ptr<PendingLookup> pending;
    {
        std::lock_guard<std::mutex> guard(m_inflight->lock);
        auto it = m_inflight->byName.find(host);
        if (it != m_inflight->byName.end()) {
            pending = it->second;
        } else {
            pending = std::make_shared<PendingLookup>();
            try {
                std::thread([pending, table = m_inflight, lookup = m_lookup.load(), name = host]() {
                    sockaddr_storage ss{};
                    const bool ok = lookup(name.c_str(), &ss);
                    {
                        std::lock_guard<std::mutex> t(table->lock);
                        auto found = table->byName.find(name);
                        if (found != table->byName.end() && found->second == pending) table->byName.erase(found);
                    }
                    std::lock_guard<std::mutex> g(pending->lock);
                    pending->ok = ok;
                    pending->addr = ss;
                    pending->finished = true;
                    pending->done.notify_all();
                }).detach();
            } catch (const std::system_error&) {
                return LookupResult::Failed;
            }
            m_inflight->byName.emplace(host, pending);
        }
    }

    std::unique_lock<std::mutex> guard(pending->lock);
    while (!pending->finished) {
        if (!bounded) {
            pending->done.wait(guard);
            continue;
        }
        const int32_t left = static_cast<int32_t>(deadline - WBASELIB::GetTickCount());
        if (left <= 0) return LookupResult::TimedOut;
        pending->done.wait_for(guard, std::chrono::milliseconds(WBASELIB::RealWaitSlice(static_cast<uint32_t>(left))));
    }
    if (!pending->ok) return LookupResult::Failed;
    *ip = AddressOf(pending->addr);
    return LookupResult::Resolved;
}

void DNSResolver::Store(const std::string& host, uint32_t ip, bool keepOldIp) {
    const uint32_t now = WBASELIB::GetTickCount();
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto& e : m_cache) {
        if (e.host == host) {
            if (!keepOldIp) e.ip = ip;
            e.resolveTime = now;
            return;
        }
    }
    m_cache.push_back(Entry{host, ip, now});
}

uint32_t DNSResolver::GetDomainIP(const char* host, uint32_t timeoutMs) {
    if (!host) return 0;
    const std::string name(host);
    const bool bounded = timeoutMs != kDnsWaitForever;
    const uint32_t deadline = WBASELIB::GetTickCount() + (bounded ? timeoutMs : 0);

    bool cached = false;
    uint32_t staleIp = kDnsUnresolved;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const uint32_t now = WBASELIB::GetTickCount();
        for (const auto& e : m_cache) {
            if (e.host != name) continue;
            if (now - e.resolveTime < kDnsCacheLifeMs) return e.ip;
            cached = true;
            staleIp = e.ip;
            break;
        }
    }

    uint32_t ip = kDnsUnresolved;
    if (cached) {
        const LookupResult r = Lookup(name, bounded, deadline, &ip);
        // A refresh that does not answer in time keeps the last known address for now; the
        // entry stays old, so the next caller tries again.
        if (r == LookupResult::TimedOut) return staleIp;
        if (r == LookupResult::Resolved) {
            // An answer of another family keeps the old address but still gives no address now.
            Store(name, ip, ip == kDnsUnresolved);
            ZMNET_LOG("Resolve Domain: %s,IP: %u.\n", host, ip);
            return ip;
        }
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_cache.remove_if([&](const Entry& e) { return e.host == name; });
        }
        ZMNET_LOG("Resolve Domain Failed: %s.\n", host);
    }

    if (Lookup(name, bounded, deadline, &ip) != LookupResult::Resolved) return kDnsUnresolved;
    Store(name, ip, false);
    ZMNET_LOG("Resolve Domain: %s,IP: %u.\n", host, ip);
    return ip;
}

void DNSResolver::UpdateDNSAddrItem(SESSIONSRVADDRITEM server, std::vector<ServerAddrInner>* list) {
    if (!list) return;
    bool exact = false;
    for (auto& item : *list) {
        if (item.dwIP != server.dwIP) continue;
        item.fromDomain = 1;
        if (item.wPort == server.wPort && item.wAddrType == server.wAddrType) exact = true;
    }
    if (exact) return;
    ServerAddrInner added;
    added.dwIP = server.dwIP;
    added.wPort = server.wPort;
    added.wAddrType = server.wAddrType;
    added.fromDomain = 1;
    list->push_back(added);
}

void DNSResolver::ResolvDomainIP(std::vector<DomainAddrItem>* hosts, std::vector<ServerAddrInner>* list,
                                 uint32_t timeoutMs) {
    if (!hosts || !list) return;
    const bool bounded = timeoutMs != kDnsWaitForever;
    const uint32_t deadline = WBASELIB::GetTickCount() + (bounded ? timeoutMs : 0);
    for (const auto& h : *hosts) {
        uint32_t left = kDnsWaitForever;
        if (bounded) {
            const int32_t rest = static_cast<int32_t>(deadline - WBASELIB::GetTickCount());
            left = rest > 0 ? static_cast<uint32_t>(rest) : 0;
        }
        const uint32_t ip = GetDomainIP(h.szDomain, left);
        if (ip == kDnsUnresolved || ip == 0) continue;
        UpdateDNSAddrItem(SESSIONSRVADDRITEM{ip, h.wPort, h.wAddrType}, list);
    }
}
