// Server selection. An address link ("protocol:host:port;..." with the protocols TCP, UDP,
// HTTP and KCP in any letter case, IPv6 hosts in brackets) is parsed into address records,
// host names are resolved, every server is measured by ping (the socket layer's ICMP ping and
// three session pings on the selector's own UDP socket), and the addresses are returned in the
// order in which they should be tried. Measurements are cached for an hour, so the next
// ordering of the same servers needs no ping.
//
// A session ping reply counts only when it comes from the address and port the ping went to,
// names that address inside, and echoes a send time between the ping and now. The time the
// selector's pings carry is its tick count plus a random key of the selector, so that a
// datagram forged with the server's address as its source cannot echo a fitting time without
// having seen a ping: a server echoes the value unchanged and never reads it. Anything else on
// the ping socket (late duplicates, replies from elsewhere) is dropped and only counted; the
// count is logged at most once per kIgnoredLogPeriodMs.
#pragma once

#include <cstdint>
#include <string>
#include <atomic>
#include <vector>

#include "framecore/base/WElementAllocator.h"
#include "framecore/base/WLock.h"
#include "framecore/base/WSemaphore.h"
#include "framecore/base/WThread.h"
#include "framecore/sessionmanager/DNSResolver.h"
#include "framecore/sessionmanager/ServerAddr.h"
#include "framecore/wnetwork/IWNetwork.h"

class CMsgWriter;
struct IConfigCenter;

// Why one address-link entry was not used.
enum class AddrEntryResult {
    Ok,
    NoColon,             // no ":" at all
    UnknownProtocol,     // not TCP, UDP, HTTP or KCP
    ProtocolNotAllowed,  // outside the caller's mask
    NoPort,              // no second ":"
    BadPort,             // not a decimal number from 1 to 65535
    EmptyHost,
    BadHost,             // brackets around something that is not an IPv6 address
    HostTooLong,         // a host name that does not fit the 260-byte field
};

const char* AddrEntryResultText(AddrEntryResult result);

// One entry of an address link, split and checked.
struct ParsedAddrEntry {
    uint16_t addrType = 0;
    uint16_t port = 0;
    bool numeric = false;  // host was a numeric address; else hostName holds a name
    uint32_t ip = 0;       // numeric hosts: IPv4, or the last four bytes of IPv6
    std::string hostName;
};

// Parses one entry (without its ";"); a null entry has no ":". Pure; any thread.
AddrEntryResult ParseAddrEntry(const char* entry, size_t length, uint32_t mask, ParsedAddrEntry* out);

// Thread messages of the selector.
constexpr uint32_t SELECTOR_MSG_PING_RESULT = 200;
constexpr uint32_t SELECTOR_MSG_PING_SOCKET = 201;
constexpr uint32_t SELECTOR_MSG_WAKEUP = 202;

// Locks: the sort lock (one ordering at a time; UpdateAbleConnected) is taken before the list
// lock (the cache, the pending, current and in-flight lists, the dropped-datagram count). No
// listener is called under either.
class CServerSelector : public WBASELIB::WThread {
public:
    static constexpr uint32_t kPingCacheLifeMs = 3600000;
    static constexpr uint32_t kPingTimeoutMs = 2000;  // value of a server that never answers
    static constexpr uint32_t kDnsTimeoutMs = 2000;
    static constexpr uint32_t kDefaultSortBoundMs = 5000;
    static constexpr uint16_t kPingSocketFirstPort = 3000;
    static constexpr uint16_t kPingSocketPorts = 50;
    static constexpr uint32_t kIgnoredLogPeriodMs = 10000;

    CServerSelector();
    ~CServerSelector() override;

    // False when any of the first three is null.
    bool Init(IWNetwork* network, CMsgWriter* writer, WBASELIB::WElementAllocator<WBASE_MSG>* pool,
              IConfigCenter* config);
    // Opens the ping socket and starts the thread and the resolver.
    bool Start();
    void Release();

    void CreateUdpSock();
    uint32_t GetPingSocket() const { return m_pingSocket; }

    // Parses text into out (emptied first). True when out is not empty afterwards.
    bool ParseServerAddr(const char* text, std::vector<ServerAddrInner>& out, uint32_t mask);
    // Orders list into out. Waits for the selector thread at most the sort bound; false (out
    // untouched) when the selector has no network, its thread is not running, or the bound
    // passes. An empty list gives true and leaves out as it was.
    bool SortServer(std::vector<ServerAddrInner>& list, std::vector<ServerAddrItem>& out, bool waitForAll);
    // Parse, then order; false when nothing usable was found or the ordering failed.
    bool ParseAndSortServer(const char* text, std::vector<ServerAddrItem>& out, uint32_t mask, bool waitForAll);

    // Feedback of a connect attempt to the server.
    void UpdateAbleConnected(const ServerAddrItem& server, bool able);
    void SetPreferAddr(uint32_t ip);
    uint32_t GetPreferAddr() const { return m_preferAddr.load(); }

    DNSResolver* GetResolver() { return m_resolver; }

    // Settings for embedding and tests.
    void SetSortBound(uint32_t ms) { m_sortBoundMs = ms; }
    void SetDnsTimeout(uint32_t ms) { m_dnsTimeoutMs = ms; }
    // Local address the ping socket binds to (0, the default, = any).
    void SetPingSocketAddress(uint32_t ip) { m_pingBindAddr = ip; }

    // A copy of the ping cache (tests and diagnostics).
    std::vector<ServerAddrInner> GetPingCache();
    size_t PingsInFlight();
    // Datagrams of the ping socket dropped since the selector was made.
    uint64_t IgnoredDatagrams() const { return m_ignoredTotal.load(); }
    // What the session pings carry in place of the tick count t: t + this key.
    uint32_t PingStampKey() const { return m_stampKey; }

    uint32_t ThreadProcEx() override;

    // The preference order of two records: true when a goes before b.
    static bool GoesBefore(const ServerAddrInner& a, const ServerAddrInner& b);
    // Stable insertion sort by GoesBefore. The domain rule is not transitive, so a library
    // sort (which needs a strict weak order) must not be used.
    static void SortByPreference(std::vector<ServerAddrInner>& list);

private:
    void CheckPingCacheTimeout();
    void CheckAndInitNewAddrItem();
    void SendPing(uint32_t ip, uint16_t port);
    void ProcessPingMsg(uint32_t ip);
    void ProcessSessionPingMsg(uint32_t sockId);
    void SavePingBackResult(uint32_t ip, uint32_t value);
    void CheckPingTimeOut();
    bool GetBestValue();
    void ReportIgnored(uint32_t now);
    void HandleMsg(const WBASE_MSG& msg);
    void ClosePingSocket();

    // A ping sent and not answered yet: the address, the port the session pings went to, and
    // when they were sent.
    struct PingInFlight {
        uint32_t ip;
        uint16_t port;
        uint32_t sent;
    };

    // Cleared by Release while an ordering on another thread may still look at it.
    std::atomic<IWNetwork*> m_network{nullptr};
    std::atomic<CMsgWriter*> m_writer{nullptr};
    WBASELIB::WLock m_sortLock;
    std::atomic<uint32_t> m_preferAddr{0};
    DNSResolver* m_resolver = nullptr;
    std::vector<ServerAddrInner> m_lsServerItem;  // ping cache
    std::vector<ServerAddrInner> m_pingPending;
    std::vector<ServerAddrInner> m_current;
    std::vector<PingInFlight> m_inFlight;
    WBASELIB::WLock m_listLock;
    bool m_sortWaiting = false;
    WBASELIB::WSemaphore* m_semaphore = nullptr;
    std::atomic<uint32_t> m_pingSocket{0};
    bool m_waitForAll = false;
    // Dropped datagrams not logged yet, and when the last such line was written (list lock).
    uint32_t m_ignored = 0;
    uint32_t m_ignoredLoggedAt = 0;
    bool m_ignoredLogged = false;
    std::atomic<uint64_t> m_ignoredTotal{0};

    std::atomic<uint32_t> m_sortBoundMs{kDefaultSortBoundMs};
    std::atomic<uint32_t> m_dnsTimeoutMs{kDnsTimeoutMs};
    uint32_t m_pingBindAddr = 0;
    const uint32_t m_stampKey;
};
