// Feeds arbitrary datagrams to the server selector's ping socket while an ordering waits for
// three servers, as replies from them or from elsewhere. Input: records of one control byte
// (low two bits: which server's address and port it comes from, or another address; next two:
// which server the record's address field names, when the record is stamped; next three: the
// datagram's length beyond 10) and that many bytes. The ordering then ends on the driven clock
// and must hold exactly the servers asked for; a server from whose address and port nothing
// came must hold the no-answer value, whatever the others sent in its name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framecore/base/WTime.h"
#include "framecore/sessionmanager/MsgWriter.h"
#include "framecore/sessionmanager/ServerSelector.h"
#include "framecore/sessionmanager/SessionPacket.h"
#include "tests/framecore/sessionmanager/FakeNetwork.h"
#include "tests/framecore/sessionmanager/SelectorTestSupport.h"
#include "tests/framecore/sessionmanager/SessionTestSupport.h"

namespace {

const char* const kLink = "UDP:10.0.0.1:80;UDP:10.0.0.2:81;KCP:10.0.0.3:82";
const uint16_t kPorts[] = {80, 81, 82, 9};

// The scripted socket layer without its record of sent datagrams, which would only grow.
struct QuietNetwork : sesstest::FakeNetwork {
    uint32_t UDP_Send(uint32_t, char*, int32_t, uint32_t, uint16_t) override { return 0; }
};

// A started selector, and a thread of its own that runs one ordering at a time.
struct Selector {
    QuietNetwork net;
    TestPool pool;
    sesstest::NetworkSendAdapter adapter{&net};
    CMsgWriter writer;
    WBASELIB::WElementAllocator<WBASE_MSG> msgPool{64};
    CServerSelector sel;
    uint32_t sock = 0;

    Selector() {
        WBASELIB::TestClock::Install(true);
        net.DisablePing(true);  // only session pings answer
        if (!writer.Init(&adapter, pool.get()) || !sel.Init(&net, &writer, &msgPool, nullptr) || !sel.Start())
            std::abort();
        sock = sel.GetPingSocket();
        if (sock == 0) std::abort();
        std::thread([this] { SortLoop(); }).detach();
    }
    void Wake() {
        WBASE_NOTIFY n = net.Udp(sock).notify;
        WBASELIB::DeliverNotify(&n, WNET_EVENT_UDP_RECV_COMPLETE, sock);
    }
    void BeginSort() {
        std::lock_guard<std::mutex> g(lock);
        sorting = true;
        changed.notify_all();
    }
    // The number of servers the ordering returned.
    size_t EndSort() {
        std::unique_lock<std::mutex> g(lock);
        changed.wait(g, [this] { return !sorting; });
        return sorted;
    }

private:
    void SortLoop() {
        for (;;) {
            {
                std::unique_lock<std::mutex> g(lock);
                changed.wait(g, [this] { return sorting; });
            }
            std::vector<ServerAddrItem> out;
            const bool ok = sel.ParseAndSortServer(kLink, out, SESSION_ADDR_UDP | SESSION_ADDR_KCP, true);
            std::lock_guard<std::mutex> g(lock);
            sorted = ok ? out.size() : 0;
            sorting = false;
            changed.notify_all();
        }
    }
    std::mutex lock;
    std::condition_variable changed;
    bool sorting = false;
    size_t sorted = 0;
};

uint32_t Server(int i) { return i < 3 ? sesstest::Ip(("10.0.0." + std::to_string(i + 1)).c_str()) : sesstest::Ip("10.9.9.9"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Selector* s = new Selector;
    // Measurements of the last input are an hour old: every server is pinged again.
    WBASELIB::TestClock::Advance(CServerSelector::kPingCacheLifeMs + 1);
    const uint32_t sent = WBASELIB::GetTickCount();
    s->BeginSort();
    while (s->sel.PingsInFlight() < 3) std::this_thread::yield();
    WBASELIB::TestClock::Advance(40);

    // Read before queueing: the selector may take the first datagrams at once.
    const size_t freedBefore = s->net.Freed();
    size_t queued = 0;
    bool heard[3] = {false, false, false};
    for (size_t at = 0; at < size;) {
        const uint8_t control = data[at++];
        const size_t length = std::min<size_t>(10 + (control >> 4 & 7), size - at);
        std::string bytes(reinterpret_cast<const char*>(data + at), length);
        at += length;
        const int from = control & 3;
        if ((control & 0x80) && bytes.size() >= kSessionPingSize) {
            // A well-formed reply naming a server and echoing a time since the ping.
            auto* b = reinterpret_cast<uint8_t*>(bytes.data());
            zmsession::PutBE16(b, uint16_t(bytes.size()));
            b[4] = uint8_t(SESSION_PACKET_PING_REP << 4 | kSessionProtocolVersion);
            zmsession::PutBE32(b + 5, Server(control >> 2 & 3));
            zmsession::PutBE32(b + 9, sent + s->sel.PingStampKey() + (b[9] & 0x3F));
        }
        if (from < 3) heard[from] = true;
        s->net.QueueEvent(s->sock, WNET_EVENT_UDP_RECV_COMPLETE, bytes, Server(from), kPorts[from]);
        ++queued;
    }
    s->Wake();
    while (s->net.Freed() < freedBefore + queued) std::this_thread::yield();

    // Servers that did not answer get the no-answer value; the ordering ends.
    WBASELIB::TestClock::Advance(CServerSelector::kPingTimeoutMs);
    s->Wake();
    if (s->EndSort() != 3) std::abort();
    for (const ServerAddrInner& cached : s->sel.GetPingCache()) {
        for (int i = 0; i < 3; ++i)
            if (cached.dwIP == Server(i) && !heard[i] && cached.dwPingValue != CServerSelector::kPingTimeoutMs) std::abort();
    }
    return 0;
}
